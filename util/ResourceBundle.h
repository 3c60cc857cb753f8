// Named data resources appended to an executable file: the executable's
// bytes, each resource's bytes, a directory (per entry: int32 name length,
// name bytes, int64 offset, int64 size) and a 24-byte trailer (int64
// directory offset, int64 entry count, the ASCII bytes "MIRVEXRS"). All
// numbers little-endian. A missing or damaged bundle holds no resource.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Stream.h"

namespace mirvex {

// Where the program finds its resources; tests hand them in directly.
class IResourceSource {
public:
    virtual ~IResourceSource() = default;
    // The resource's bytes, or none when it is missing.
    virtual std::optional<TBytes> Find(const std::string& name) const = 0;
};

class TMemoryResources : public IResourceSource {
public:
    std::map<std::string, TBytes> Items;
    std::optional<TBytes> Find(const std::string& name) const override;
};

// The bundle at the end of a file, read once.
class TFileResources : public IResourceSource {
public:
    // The program's own file when `path` is empty.
    explicit TFileResources(const std::string& path = std::string());
    std::optional<TBytes> Find(const std::string& name) const override;
    bool Valid() const { return m_valid; }
    // Where the executable part of the file ends (the whole file when it
    // carries no bundle).
    std::int64_t ProgramSize() const { return m_programSize; }

private:
    std::string m_path;
    bool m_valid = false;
    std::int64_t m_programSize = 0;
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> m_entries;  // offset, size
};

// Writes `target`: the executable part of `program` (an older bundle it
// carries is dropped, not stacked) followed by `resources`; the file gets
// the executable mode. Writes through a temporary file renamed over the
// target. Returns an error text, empty on success.
std::string WriteResourceBundle(const std::string& program, const std::map<std::string, TBytes>& resources,
                                const std::string& target);

}  // namespace mirvex

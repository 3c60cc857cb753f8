// Reading and writing the resource bundle.
#include "ResourceBundle.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "UtilsUnit.h"

namespace mirvex {
namespace {

constexpr char kMagic[8] = {'M', 'I', 'R', 'V', 'E', 'X', 'R', 'S'};
// The trailer holds two int64 fields and the eight magic bytes.
constexpr std::int64_t kTrailerSize = 24;
// These upper bounds on entry count and name length keep a damaged trailer from driving huge reads
// or allocations.
constexpr std::int64_t kMaxEntries = 4096;
constexpr std::int32_t kMaxNameLength = 1024;

// The value is little-endian: p[0] is the lowest byte, so bytes 10 02 00 00 00 00 00 00 give
// 0x0210, which is 528.
std::int64_t Int64At(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

void PutInt64(std::string& out, std::int64_t value) {
    const auto v = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutInt32(std::string& out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string SelfPath() {
    std::error_code ec;
    // This works on Linux only. On failure the path is empty, opening it fails and the bundle
    // stays invalid.
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

}  // namespace

std::optional<TBytes> TMemoryResources::Find(const std::string& name) const {
    const auto it = Items.find(name);
    if (it == Items.end()) return std::nullopt;
    return it->second;
}

// Every check below returns early, leaving m_valid false and the entries empty. m_programSize is
// then the whole file size, or 0 when the file cannot be opened.
TFileResources::TFileResources(const std::string& path) : m_path(path.empty() ? SelfPath() : path) {
    std::ifstream in(m_path, std::ios::binary | std::ios::ate);
    if (!in) return;
    const std::int64_t size = in.tellg();
    m_programSize = size;
    if (size < kTrailerSize) return;
    unsigned char trailer[kTrailerSize];
    in.seekg(size - kTrailerSize);
    if (!in.read(reinterpret_cast<char*>(trailer), kTrailerSize)) return;
    if (std::memcmp(trailer + 16, kMagic, 8) != 0) return;
    const std::int64_t directory = Int64At(trailer), count = Int64At(trailer + 8);
    const std::int64_t directoryEnd = size - kTrailerSize;
    // The directory must lie between the start of the file and the trailer.
    if (directory < 0 || directory > directoryEnd || count < 0 || count > kMaxEntries) return;
    // The directory is taken to be everything between its offset and the trailer, so extra bytes
    // after the last entry are caught below.
    std::string dir(static_cast<std::size_t>(directoryEnd - directory), '\0');
    in.seekg(directory);
    if (!in.read(dir.data(), static_cast<std::streamsize>(dir.size()))) return;
    std::size_t at = 0;
    std::int64_t lowest = directory;
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> entries;
    for (std::int64_t i = 0; i < count; ++i) {
        // Comparing by subtraction avoids overflow, since at never exceeds dir.size() here.
        if (dir.size() - at < 4) return;
        std::int32_t length = 0;
        // This assembles the little-endian int32 name length, highest byte first.
        for (int k = 3; k >= 0; --k) length = (length << 8) | static_cast<unsigned char>(dir[at + static_cast<std::size_t>(k)]);
        at += 4;
        if (length < 0 || length > kMaxNameLength || dir.size() - at < static_cast<std::size_t>(length) + 16) return;
        const std::string name = dir.substr(at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
        const auto* p = reinterpret_cast<const unsigned char*>(dir.data() + at);
        const std::int64_t offset = Int64At(p), length64 = Int64At(p + 8);
        at += 16;
        // Every resource lies between the program and the directory.
        if (offset < 0 || length64 < 0 || offset > directory || length64 > directory - offset) return;
        // A repeated name overwrites the earlier entry, so the last one wins.
        entries[name] = {offset, length64};
        // The lowest resource offset marks where the program ends. Take a 1000-byte program with
        // one 50-byte resource: the resource is at 1000 and the directory at 1050, so the program
        // size is 1000. With no entries, the program size is the directory offset.
        lowest = std::min(lowest, offset);
    }
    // Bytes left over mean the count and the directory disagree, so the whole bundle is rejected.
    if (at != dir.size()) return;
    m_entries = std::move(entries);
    m_programSize = lowest;
    m_valid = true;
}

std::optional<TBytes> TFileResources::Find(const std::string& name) const {
    if (!m_valid) return std::nullopt;
    const auto it = m_entries.find(name);
    if (it == m_entries.end()) return std::nullopt;
    // The file is reopened for each lookup; the offset and size were checked at construction.
    std::ifstream in(m_path, std::ios::binary);
    if (!in) return std::nullopt;
    TBytes bytes(static_cast<std::size_t>(it->second.second));
    in.seekg(it->second.first);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
    return bytes;
}

std::string WriteResourceBundle(const std::string& program, const std::map<std::string, TBytes>& resources,
                                const std::string& target) {
    // An invalid or absent bundle makes ProgramSize the whole file, so a plain executable is
    // copied entire. A valid bundle stops the copy at its first resource, dropping the old bundle.
    const TFileResources old(program);
    std::ifstream in(program, std::ios::binary);
    if (!in) return "cannot read the program " + program;
    std::string image(static_cast<std::size_t>(old.ProgramSize()), '\0');
    if (!in.read(image.data(), static_cast<std::streamsize>(image.size()))) return "cannot read the program " + program;
    std::string directory;
    // Resources are laid out in map order, sorted by name, each right after the previous one.
    // Offsets are counted from the start of the file.
    for (const auto& [name, bytes] : resources) {
        const auto offset = static_cast<std::int64_t>(image.size());
        image.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        PutInt32(directory, static_cast<std::int32_t>(name.size()));
        directory += name;
        PutInt64(directory, offset);
        PutInt64(directory, static_cast<std::int64_t>(bytes.size()));
    }
    const auto directoryOffset = static_cast<std::int64_t>(image.size());
    image += directory;
    PutInt64(image, directoryOffset);
    PutInt64(image, static_cast<std::int64_t>(resources.size()));
    image.append(kMagic, 8);
    // This uses the same temporary-file-and-rename scheme as TIniText::SaveToFile, so the target
    // is never left half-written.
    const std::string temp = target + ".tmp" + NewGuidText();
    if (!WriteFileBytes(temp, image.data(), image.size())) {
        std::remove(temp.c_str());
        return "cannot write " + target;
    }
    ::chmod(temp.c_str(), 0755);
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        return "cannot write " + target;
    }
    // An empty string means success.
    return std::string();
}

}  // namespace mirvex

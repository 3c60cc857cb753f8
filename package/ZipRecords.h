// What the container's reader, writer and salvager share about the zip
// records: field access, flags and entry names. Internal to package/.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "ZipArchive.h"
#include "util/Cp1251.h"

namespace mirvex {

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kZip64ExtraTag = 0x0001;
constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;
constexpr std::size_t kLocalHeaderSize = 30;
// Deflate cannot expand data by more than about 1032 times.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

inline std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t Get64(const std::uint8_t* p) { return Get32(p) | (std::uint64_t{Get32(p + 4)} << 32); }

inline TZipStatus Fail(TZipError code, std::string message) { return {code, std::move(message), 0}; }
// An Io failure with the errno of the call that just failed.
inline TZipStatus IoFail(std::string message) {
    const int error = errno;
    return {TZipError::Io, std::move(message), error};
}

inline bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The name as stored: OEM bytes, or UTF-8 with the language flag.
inline std::string EncodeName(std::string_view name, std::uint16_t& flags) {
    if (IsAscii(name)) {
        flags &= static_cast<std::uint16_t>(~kFlagUtf8);
        return std::string(name);
    }
    if (auto oem = Cp1251ToOem(name)) {
        flags &= static_cast<std::uint16_t>(~kFlagUtf8);
        return *oem;
    }
    flags |= kFlagUtf8;
    return Cp1251ToUtf8(name);
}

inline std::string DecodeName(std::string_view stored, std::uint16_t flags) {
    if (IsAscii(stored)) return std::string(stored);
    return (flags & kFlagUtf8) ? Utf8ToCp1251(stored) : OemToCp1251(stored);
}

}  // namespace mirvex

// Entries of a damaged archive found by their local headers.
#include <algorithm>
#include <cstring>

#include "ZipArchive.h"
#include "ZipRecords.h"

namespace mirvex {
namespace {

// The entry whose local header is at `at`, when it is whole; the offset
// right after its data in `next`.
bool ReadWholeEntry(TFileStream& file, std::uint64_t size, std::uint64_t at, TZipSalvaged& out, std::uint64_t& next) {
    // Fields are read at their local-header offsets; the position is set before the bounds check,
    // which only rejects and reads nothing.
    std::uint8_t h[kLocalHeaderSize];
    file.SetPosition(static_cast<std::int64_t>(at));
    if (at + kLocalHeaderSize > size || !file.ReadBuffer(h, sizeof h)) return false;
    TZipEntry& e = out.Entry;
    e.Flags = Get16(h + 6);
    e.Method = Get16(h + 8);
    e.DosTime = Get16(h + 10);
    e.DosDate = Get16(h + 12);
    e.Crc32 = Get32(h + 14);
    e.CompressedSize = Get32(h + 18);
    e.UncompressedSize = Get32(h + 22);
    e.LocalHeaderOffset = at;
    const std::size_t nameLength = Get16(h + 26), extraLength = Get16(h + 28);
    // Encrypted entries and entries whose sizes follow the data in a descriptor cannot be checked
    // from this header, so they are passed over.
    if (e.Flags & (kFlagEncrypted | kFlagStrongEncryption | kFlagDataDescriptor)) return false;
    if (e.Method != kZipStored && e.Method != kZipDeflated) return false;
    const std::uint64_t dataOffset = at + kLocalHeaderSize + nameLength + extraLength;
    if (dataOffset > size) return false;
    std::string nameAndExtra(nameLength + extraLength, '\0');
    if (!file.ReadBuffer(nameAndExtra.data(), static_cast<std::int64_t>(nameAndExtra.size()))) return false;
    // 0xFFFFFFFF in either size sends both to the zip64 extra field, which must hold at least the
    // two 64-bit sizes, uncompressed first.
    if (e.CompressedSize == 0xFFFFFFFF || e.UncompressedSize == 0xFFFFFFFF) {
        const std::string_view z = FindZipExtra(std::string_view(nameAndExtra).substr(nameLength), kZip64ExtraTag);
        if (z.size() < 16) return false;
        e.UncompressedSize = Get64(reinterpret_cast<const std::uint8_t*>(z.data()));
        e.CompressedSize = Get64(reinterpret_cast<const std::uint8_t*>(z.data()) + 8);
    }
    // `size - dataOffset` cannot wrap, since dataOffset <= size was checked above.
    if (nameLength == 0 || e.UncompressedSize > kMaxZipEntrySize || e.CompressedSize > size - dataOffset) return false;
    // Example: 10 compressed bytes may claim at most 10 * 1032 + 1024 = 11344 bytes of content.
    if (e.Method == kZipStored ? e.CompressedSize != e.UncompressedSize
                               : e.UncompressedSize > e.CompressedSize * kMaxDeflateRatio + 1024)
        return false;
    e.Name = DecodeName(std::string_view(nameAndExtra).substr(0, nameLength), e.Flags);
    TBytes data(static_cast<std::size_t>(e.CompressedSize));
    if (!file.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()))) return false;
    if (e.Method == kZipStored) {
        out.Content = std::move(data);
    } else {
        // The limit is exactly the claimed size, so only a stream that ends with that many bytes
        // passes.
        TInflater inflater(static_cast<std::size_t>(e.UncompressedSize), false);
        if (inflater.Feed(data.data(), data.size()) != TInflater::TResult::Ended ||
            inflater.Output().size() != e.UncompressedSize)
            return false;
        out.Content = std::move(inflater.Output());
    }
    // The CRC over the content is the last check; only then is `next` set.
    if (Crc32Of(out.Content.data(), out.Content.size()) != e.Crc32) return false;
    next = dataOffset + e.CompressedSize;
    return true;
}

}  // namespace

// `found` is called once for each entry that passes every check in ReadWholeEntry, in file order;
// damaged candidates are skipped without an error.
TZipStatus SalvageZipEntries(const std::string& path, const std::function<void(TZipSalvaged&)>& found,
                             const TZipSignatures& signatures) {
    auto file = TFileStream::Open(path, TFileMode::OpenRead);
    if (!file) return IoFail("cannot open " + path);
    const auto size = static_cast<std::uint64_t>(file->Size());
    std::uint8_t signature[4];
    // The signature's bytes in file order, lowest byte first.
    for (int i = 0; i < 4; ++i) signature[i] = static_cast<std::uint8_t>(signatures.LocalHeader >> (8 * i));
    constexpr std::size_t kWindow = 1 << 20;
    TBytes window;
    std::uint64_t position = 0;
    while (position + 4 <= size) {
        window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size - position)));
        file->SetPosition(static_cast<std::int64_t>(position));
        if (!file->ReadBuffer(window.data(), static_cast<std::int64_t>(window.size()))) return IoFail("cannot read");
        // The next window starts three bytes before this one ends, so a signature split across two
        // windows is still found.
        std::uint64_t resume = position + window.size() - 3;  // windows overlap by three bytes
        for (std::size_t at = 0; at + 4 <= window.size(); ++at) {
            if (std::memcmp(&window[at], signature, 4) != 0) continue;
            TZipSalvaged entry;
            std::uint64_t next = 0;
            if (!ReadWholeEntry(*file, size, position + at, entry, next)) continue;
            found(entry);
            // Go on after the entry: its data may hold what looks like headers.
            resume = next;
            // The window is read again from `next`, so bytes inside an entry are never taken as
            // headers.
            break;
        }
        // Guarantees at least one byte of progress whatever `resume` holds.
        position = std::max(resume, position + 1);
    }
    return TZipStatus::Success();
}

}  // namespace mirvex

// Zip container with replaceable record signatures.
#include "ZipArchive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ZipJournal.h"
#include "ZipRecords.h"
#include "util/Cp1251.h"
#include "util/UtilsUnit.h"

namespace mirvex {
namespace {

// Source of ZipSignatures(), the default a TPackageBuilder::Write passes to new archives;
// InstallZipSignatures replaces it for archives created afterwards.
TZipSignatures g_signatures = kSystemZipSignatures;

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kCentralHeaderSize = 46;
// A 32-bit field holding this value means the real value is in the zip64 extra field; the same
// holds for kMax16 and entry counts.
constexpr std::uint32_t kMax32 = 0xFFFFFFFF;
constexpr std::uint16_t kMax16 = 0xFFFF;
// How far back from the end of a file a torn tail is searched for the
// archive before it: a journal is at most twice the size of a directory
// and its new entries.
constexpr std::uint64_t kTornTailSearch = std::uint64_t{512} << 20;

// Little-endian stores into memory sized beforehand.
struct TPut {
    // Write cursor; each store advances it, and nothing checks bounds, so the caller must have
    // sized the buffer exactly beforehand.
    std::uint8_t* P;
    // Takes 32 bits but keeps only the low 16. For example, U16(0x1234) stores 34 then 12.
    TPut& U16(std::uint32_t v) {
        P[0] = static_cast<std::uint8_t>(v);
        P[1] = static_cast<std::uint8_t>(v >> 8);
        P += 2;
        return *this;
    }
    // Low half first, so U32(0x12345678) stores 78 56 34 12; U64 splits the same way into two U32
    // stores.
    TPut& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    TPut& U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32)); }
    TPut& Bytes(std::string_view b) {
        std::memcpy(P, b.data(), b.size());
        P += b.size();
        return *this;
    }
};


// Packs local time into the DOS layout: hour in bits 11-15, minute in 5-10, seconds halved in 0-4.
// For example, 14:30:45 gives (14<<11)|(30<<5)|22 = 29654.
void NowAsDos(std::uint16_t& time, std::uint16_t& date) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Seven bits of year since 1980 cover 1980 to 2107, so dates outside that range are clamped to
    // its ends.
    const int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    // Date bits: years since 1980 in 9-15, month 1-12 in 5-8, day of month in 0-4.
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

// ---------------------------------------------------------------- headers

enum class THeaderKind { Local, Central };

// What both headers of an entry say, worked out once so that they cannot
// disagree. Zip64 fields appear only for values that do not fit 32 bits.
struct THeader {
    // Points into an item of the archive, so it must outlive the header it belongs to.
    const TZipEntry* Entry = nullptr;
    std::string StoredName;
    std::uint16_t Flags = 0;
    std::uint64_t Offset = 0;  // of the local header
    bool Zip64Sizes = false;
    bool Zip64Offset = false;

    // Version needed to extract: 45 when any zip64 field is present, otherwise 20 for deflate and
    // 10 for stored.
    std::uint16_t Version() const {
        if (Zip64Sizes || Zip64Offset) return 45;
        return Entry->Method == kZipDeflated ? 20 : 10;
    }
    std::size_t Zip64Size(THeaderKind kind) const {
        // The local header carries both sizes or none; the central header
        // each value that overflows.
        const std::size_t fields = kind == THeaderKind::Local ? (Zip64Sizes ? 2 : 0)
                                                              : (Zip64Sizes ? 2 : 0) + (Zip64Offset ? 1 : 0);
        // The block is a 2-byte tag, a 2-byte length and 8 bytes per value. For example, a central
        // header with both sizes and the offset overflowing needs 4 + 24 = 28 bytes.
        return fields ? 4 + 8 * fields : 0;
    }
    // Only the central header carries the entry's own extra bytes, placed after the zip64 block;
    // the local header carries the zip64 block alone.
    std::size_t ExtraSize(THeaderKind kind) const {
        return Zip64Size(kind) + (kind == THeaderKind::Central ? Entry->Extra.size() : 0);
    }
    std::size_t Size(THeaderKind kind) const {
        return (kind == THeaderKind::Local ? kLocalHeaderSize : kCentralHeaderSize) + StoredName.size() +
               ExtraSize(kind);
    }
};

// The data descriptor flag is dropped because sizes and CRC are always written into the headers
// themselves. EncodeName may add a flag for the name's encoding. A size equal to 0xFFFFFFFF
// already counts as overflowing, since that value is the zip64 marker.
TZipStatus Describe(const TZipEntry& e, std::uint64_t offset, THeader& h) {
    h.Entry = &e;
    h.Flags = static_cast<std::uint16_t>(e.Flags & ~kFlagDataDescriptor);
    h.StoredName = EncodeName(e.Name, h.Flags);
    h.Offset = offset;
    h.Zip64Sizes = e.CompressedSize >= kMax32 || e.UncompressedSize >= kMax32;
    h.Zip64Offset = offset >= kMax32;
    // Name length and extra length are 16-bit header fields. Only the central extra is checked
    // because the local extra is never larger.
    if (h.StoredName.size() > kMax16 || h.ExtraSize(THeaderKind::Central) > kMax16)
        return Fail(TZipError::Unsupported, "entry name or extra fields too long");
    return TZipStatus::Success();
}

// The one writer of local and central headers.
std::uint8_t* WriteHeader(std::uint8_t* out, const THeader& h, THeaderKind kind, const TZipSignatures& signatures) {
    const TZipEntry& e = *h.Entry;
    const bool central = kind == THeaderKind::Central;
    TPut put{out};
    put.U32(central ? signatures.CentralHeader : signatures.LocalHeader);
    // Version made by: its high byte is 0, which is MS-DOS, and it is never below 20.
    if (central) put.U16(std::max<std::uint16_t>(20, h.Version()));  // made by: MS-DOS
    // Sizes become 0xFFFFFFFF when zip64 holds them; the extra length written matches what the
    // lines below emit.
    put.U16(h.Version())
        .U16(h.Flags)
        .U16(e.Method)
        .U16(e.DosTime)
        .U16(e.DosDate)
        .U32(e.Crc32)
        .U32(h.Zip64Sizes ? kMax32 : static_cast<std::uint32_t>(e.CompressedSize))
        .U32(h.Zip64Sizes ? kMax32 : static_cast<std::uint32_t>(e.UncompressedSize))
        .U16(static_cast<std::uint32_t>(h.StoredName.size()))
        .U16(static_cast<std::uint32_t>(h.ExtraSize(kind)));
    if (central) {
        put.U16(0)       // comment
            .U16(0)      // disk
            .U16(0)      // internal attributes
            .U32(0x20)   // external attributes: archive
            .U32(h.Zip64Offset ? kMax32 : static_cast<std::uint32_t>(h.Offset));
    }
    put.Bytes(h.StoredName);
    if (const std::size_t z = h.Zip64Size(kind)) {
        put.U16(kZip64ExtraTag).U16(static_cast<std::uint32_t>(z - 4));
        // Uncompressed size goes before compressed, the order the zip64 format uses and
        // ReadEndAndDirectory reads back.
        if (h.Zip64Sizes) put.U64(e.UncompressedSize).U64(e.CompressedSize);
        if (central && h.Zip64Offset) put.U64(h.Offset);
    }
    if (central) put.Bytes(e.Extra);
    return put.P;
}

// The end records after a central directory of `count` entries and `size`
// bytes at `centralOffset` (zip64 ones only when a value needs them),
// appended to `out`.
void AppendEndRecords(TBytes& out, std::uint64_t count, std::uint64_t size, std::uint64_t centralOffset,
                      const TZipSignatures& signatures) {
    // Zip64 end records are added only when a value reaches its classic field's marker. The
    // classic end record is always written last, with saturated values.
    const bool zip64 = count >= kMax16 || size >= kMax32 || centralOffset >= kMax32;
    const std::size_t at = out.size();
    out.resize(at + (zip64 ? kZip64EndSize + kZip64LocatorSize : 0) + kEndRecordSize);
    TPut put{out.data() + at};
    if (zip64) {
        // The zip64 end record sits right after the directory, and its locator records that
        // offset.
        const std::uint64_t zip64End = centralOffset + size;
        put.U32(kZip64EndSignature)
            .U64(kZip64EndSize - 12)
            .U16(45)
            .U16(45)
            .U32(0)
            .U32(0)
            .U64(count)
            .U64(count)
            .U64(size)
            .U64(centralOffset);
        // Locator: disk 0, the record's offset, one disk in total.
        put.U32(kZip64LocatorSignature).U32(0).U64(zip64End).U32(1);
    }
    put.U32(signatures.EndOfCentralDir)
        .U16(0)
        .U16(0)
        .U16(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kMax16)))
        .U16(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kMax16)))
        .U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kMax32)))
        .U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(centralOffset, kMax32)))
        .U16(0);
}

// The central directory of `headers` at `centralOffset` and the end
// records, appended to `out`.
void AppendDirectory(TBytes& out, const std::vector<THeader>& headers, std::uint64_t centralOffset,
                     const TZipSignatures& signatures) {
    // Sums every central header first so the buffer is resized once, and each WriteHeader then
    // fills its exact slot.
    std::size_t size = 0;
    for (const THeader& h : headers) size += h.Size(THeaderKind::Central);
    const std::size_t at = out.size();
    out.resize(at + size);
    std::uint8_t* p = out.data() + at;
    for (const THeader& h : headers) p = WriteHeader(p, h, THeaderKind::Central, signatures);
    AppendEndRecords(out, headers.size(), size, centralOffset, signatures);
}

// For example, "a/b.zip" gives "a", "b.zip" gives "." and "/b.zip" gives "/".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Syncs the directory itself so that a rename into it persists. EINVAL is taken as success because
// some file systems cannot sync a directory.
bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

}  // namespace

void InstallZipSignatures(const TZipSignatures& signatures) { g_signatures = signatures; }
const TZipSignatures& ZipSignatures() { return g_signatures; }

// Walks tag/length records in order and returns the first one with `tag`. The walk stops at a
// record whose length runs past the end, and an empty view means not found.
std::string_view FindZipExtra(std::string_view extra, std::uint16_t tag) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(extra.data());
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::size_t length = Get16(p + at + 2);
        if (at + 4 + length > extra.size()) break;
        if (Get16(p + at) == tag) return extra.substr(at + 4, length);
        at += 4 + length;
    }
    return {};
}

// Copies every well-formed record except those tagged `tag`, then appends `data` under that tag.
// Empty `data` therefore removes the tag completely.
std::string WithZipExtra(std::string_view extra, std::uint16_t tag, std::string_view data) {
    std::string out;
    const auto* p = reinterpret_cast<const std::uint8_t*>(extra.data());
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::size_t length = Get16(p + at + 2);
        if (at + 4 + length > extra.size()) break;  // a damaged rest is dropped
        if (Get16(p + at) != tag) out.append(extra.substr(at, 4 + length));
        at += 4 + length;
    }
    if (!data.empty()) {
        out.push_back(static_cast<char>(tag & 0xFF));
        out.push_back(static_cast<char>(tag >> 8));
        out.push_back(static_cast<char>(data.size() & 0xFF));
        out.push_back(static_cast<char>(data.size() >> 8));
        out.append(data);
    }
    return out;
}

TZipArchive::TZipArchive(const TZipSignatures& signatures) : m_signatures(signatures) {}
TZipArchive::~TZipArchive() = default;

// Returns the object to its empty state so that it can be opened again. Only a file opened here is
// closed; a stream passed to Open(TFileStream&) is just forgotten.
void TZipArchive::Close() {
    m_ownFile.reset();
    m_file = nullptr;
    m_writable = false;
    m_path.clear();
    m_tail = TZipTail::Clean;
    m_overlayTarget = m_overlaySource = m_overlayLength = 0;
    m_items.clear();
    m_staged.clear();
    m_sortedOffsets.clear();
    m_central.clear();
    m_centralOffset = m_archiveEnd = m_fileSize = 0;
    m_modified = false;
    m_byNameValid = false;
    m_walks = 0;
}

// Nothing touches the disk here. The list is empty after Close, so Commit writes only what Put
// adds.
void TZipArchive::CreateNew(const std::string& path) {
    Close();
    m_path = path;
}

// Opens read-only (Close clears m_writable). A missing file reports NotAnArchive rather than an
// I/O error.
TZipStatus TZipArchive::Open(const std::string& path) {
    Close();
    m_ownFile = TFileStream::Open(path, TFileMode::OpenRead);
    if (!m_ownFile) return Fail(errno == ENOENT ? TZipError::NotAnArchive : TZipError::Io, "cannot open " + path);
    m_file = m_ownFile.get();
    m_path = path;
    TZipStatus status = ReadDirectory();
    if (!status.Ok()) Close();
    return status;
}

TZipStatus TZipArchive::Open(TFileStream& file, TZipAccess access) {
    Close();
    m_file = &file;
    m_writable = access == TZipAccess::Update;
    // An empty stream first gets a bare end record, synced, so that even the first in-place commit
    // has a valid archive to fall back on.
    if (m_writable && file.Size() == 0) {
        // An empty archive first: a commit cut off later has it to go back to.
        TBytes empty;
        AppendDirectory(empty, {}, 0, m_signatures);
        TZipWriter w(file);
        if (!w.Write(0, empty.data(), empty.size()) || !w.Sync()) {
            TZipStatus failed = w.Failure("cannot start an archive");
            Close();
            return failed;
        }
    }
    TZipStatus status = ReadDirectory();
    // Only an update open repairs the file. A read-only open reads through the journal via ReadAt,
    // or uses the archive before a torn tail, and leaves the file as it is.
    if (status.Ok() && m_writable && m_tail != TZipTail::Clean) status = Recover();
    if (!status.Ok()) Close();
    return status;
}

bool TZipArchive::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    // Offsets are logical and m_fileSize is the logical size. The bound is written as a
    // subtraction so that offset + size cannot overflow.
    if (offset > m_fileSize || size > m_fileSize - offset) return false;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Below the journal's target the file is itself; from there on the
    // archive's bytes are in the journal.
    if (m_tail == TZipTail::Journal && offset + size > m_overlayTarget) {
        // For example, with target 1000 and journal at 5000, reading 20 bytes at 990 takes 10 from
        // the file at 990 and then 10 from 5000. The recursive call stays below the target, so it
        // reads directly.
        const std::size_t direct = offset < m_overlayTarget ? static_cast<std::size_t>(m_overlayTarget - offset) : 0;
        if (direct > 0 && !ReadAt(offset, out, direct)) return false;
        const std::uint64_t from = m_overlaySource + (offset + direct - m_overlayTarget);
        m_file->SetPosition(static_cast<std::int64_t>(from));
        return m_file->ReadBuffer(out + direct, static_cast<std::int64_t>(size - direct));
    }
    m_file->SetPosition(static_cast<std::int64_t>(offset));
    return m_file->ReadBuffer(out, static_cast<std::int64_t>(size));
}

// The cases of ZipJournal.h, in the order that tells them apart: a whole
// journal ends the file; else an end record ends it; else the last archive
// before a torn tail.
TZipStatus TZipArchive::ReadDirectory() {
    const auto physical = static_cast<std::uint64_t>(m_file->Size());
    m_fileSize = physical;
    // The trailer decides first: when it decodes, the logical file is target plus journal length.
    // The end record must then be the last 22 bytes, with no comment.
    if (physical >= kZipJournalTrailerSize) {
        std::uint8_t trailer[kZipJournalTrailerSize];
        TZipJournal j;
        if (ReadAt(physical - sizeof trailer, trailer, sizeof trailer) &&
            DecodeJournalTrailer(trailer, physical, j)) {
            m_tail = TZipTail::Journal;
            m_overlayTarget = j.Target;
            m_overlaySource = j.Journal;
            m_overlayLength = j.Length;
            m_fileSize = j.Target + j.Length;
            return ReadEndAndDirectory(m_fileSize - std::min<std::uint64_t>(m_fileSize, kEndRecordSize), m_fileSize,
                                       true);
        }
    }
    if (physical < kEndRecordSize) return Fail(TZipError::NotAnArchive, "too short for an archive");

    // An end record whose comment reaches exactly to the end of the file.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(physical, 0xFFFF + kEndRecordSize));
    TBytes tail(tailSize);
    if (!ReadAt(physical - tailSize, tail.data(), tailSize)) return IoFail("cannot read");
    TZipStatus first = Fail(TZipError::NotAnArchive, "no end of central directory record");
    bool candidate = false;
    // Scans backwards from the last place a record fits. A candidate must have a comment length
    // that reaches exactly to the end of the file. The first candidate's error is kept for
    // reporting if none yields an archive.
    for (std::size_t at = tailSize - kEndRecordSize + 1; at-- > 0;) {
        if (Get32(&tail[at]) != m_signatures.EndOfCentralDir || at + kEndRecordSize + Get16(&tail[at + 20]) != tailSize)
            continue;
        TZipStatus s = ReadEndAndDirectory(physical - tailSize + at, physical, true);
        if (s.Ok()) return s;
        if (!candidate) first = s;
        candidate = true;
    }
    // Else the last whole archive before a torn tail.
    if (FindTornArchive(physical).Ok()) {
        m_tail = TZipTail::Torn;
        return TZipStatus::Success();
    }
    return first;
}

TZipStatus TZipArchive::FindTornArchive(std::uint64_t fileSize) {
    constexpr std::size_t kChunk = 1 << 20;
    // Searching stops kTornTailSearch bytes before the end, or at the start of the file if it is
    // shorter.
    const std::uint64_t floor = fileSize > kTornTailSearch ? fileSize - kTornTailSearch : 0;
    TBytes chunk;
    // Chunks overlap by three bytes so that no signature is split.
    for (std::uint64_t end = fileSize; end > floor + 3;) {
        const std::uint64_t start = std::max<std::uint64_t>(floor, end > kChunk ? end - kChunk : 0);
        chunk.resize(static_cast<std::size_t>(end - start));
        if (!ReadAt(start, chunk.data(), chunk.size())) return IoFail("cannot read");
        // Starts at the last 4-byte window of the chunk. exactEnd is false below, so an archive
        // may end before the file does; the bytes after it are the torn tail.
        for (std::size_t at = chunk.size() - 3; at-- > 0;) {
            if (Get32(&chunk[at]) != m_signatures.EndOfCentralDir || start + at + kEndRecordSize > fileSize) continue;
            // Clears whatever a failed attempt filled in, so a later success or the final failure
            // starts clean.
            m_items.clear();
            m_sortedOffsets.clear();
            if (ReadEndAndDirectory(start + at, fileSize, false).Ok()) return TZipStatus::Success();
        }
        if (start == floor) break;
        // The next chunk ends 3 bytes into this one, so a signature crossing the boundary is read
        // whole once.
        end = start + 3;
    }
    m_items.clear();
    m_sortedOffsets.clear();
    return Fail(TZipError::NotAnArchive, "no end of central directory record");
}

TZipStatus TZipArchive::ReadEndAndDirectory(std::uint64_t endOffset, std::uint64_t fileSize, bool exactEnd) {
    m_items.clear();
    m_sortedOffsets.clear();
    m_byNameValid = false;
    m_walks = 0;
    std::uint8_t end[kEndRecordSize];
    if (!ReadAt(endOffset, end, sizeof end)) return IoFail("cannot read");
    if (Get32(end) != m_signatures.EndOfCentralDir) return Fail(TZipError::NotAnArchive, "no end record");
    // The archive ends after the end record and its comment. For a torn tail this is where Recover
    // truncates.
    const std::uint64_t archiveEnd = endOffset + kEndRecordSize + Get16(end + 20);
    if (exactEnd ? archiveEnd != fileSize : archiveEnd > fileSize)
        return Fail(TZipError::NotAnArchive, "end record comment runs past the file");
    // Classic fields: total entries at 10, directory size at 12, directory offset at 16. Zip64
    // replaces them when its locator precedes the end record.
    std::uint64_t entries = Get16(end + 10), centralSize = Get32(end + 12), centralOffset = Get32(end + 16);
    // The directory lies right before the end records: a copy of an end
    // record in a journal (whose offsets point elsewhere) never passes.
    std::uint64_t directoryEnd = endOffset;
    std::uint8_t locator[kZip64LocatorSize];
    if (endOffset >= kZip64LocatorSize && ReadAt(endOffset - kZip64LocatorSize, locator, sizeof locator) &&
        Get32(locator) == kZip64LocatorSignature) {
        const std::uint64_t recordOffset = Get64(locator + 8);
        // Locator's disk number must be 0 and its disk count at most 1.
        if (Get32(locator + 4) != 0 || Get32(locator + 16) > 1)
            return Fail(TZipError::Unsupported, "multi-part archives are not supported");
        std::uint8_t record[kZip64EndSize];
        if (recordOffset > endOffset || !ReadAt(recordOffset, record, sizeof record) ||
            Get32(record) != kZip64EndSignature)
            return Fail(TZipError::Damaged, "bad zip64 end record");
        const std::uint64_t recordSize = Get64(record + 4);
        // The record's 12 + size bytes must end exactly where the locator begins.
        if (recordSize < kZip64EndSize - 12 || recordSize > endOffset ||
            recordOffset + 12 + recordSize != endOffset - kZip64LocatorSize)
            return Fail(TZipError::Damaged, "zip64 end record is not where its locator says");
        // Both disk numbers must be zero and this disk's entry count must equal the total.
        if (Get32(record + 16) != 0 || Get32(record + 20) != 0 || Get64(record + 24) != Get64(record + 32))
            return Fail(TZipError::Unsupported, "multi-part archives are not supported");
        entries = Get64(record + 32);
        centralSize = Get64(record + 40);
        centralOffset = Get64(record + 48);
        directoryEnd = recordOffset;
    } else if (Get16(end + 4) != 0 || Get16(end + 6) != 0 || Get16(end + 8) != Get16(end + 10)) {
        return Fail(TZipError::Unsupported, "multi-part archives are not supported");
    }
    // The directory must end exactly where the end records start. With this check, stale offsets
    // in a copied record fail.
    if (centralOffset > directoryEnd || centralSize != directoryEnd - centralOffset)
        return Fail(TZipError::Damaged, "central directory does not lie right before the end record");
    // Each header takes at least 46 bytes, so a forged count cannot force a huge reserve. For
    // example, 460 bytes of directory allow at most 10 entries.
    if (entries > centralSize / kCentralHeaderSize)
        return Fail(TZipError::Damaged, "central directory is too small for its entries");

    TBytes central(static_cast<std::size_t>(centralSize));
    if (!ReadAt(centralOffset, central.data(), central.size())) return IoFail("cannot read");
    std::size_t p = 0;
    // Room for the few entries a change adds, so that they do not move all.
    m_items.reserve(static_cast<std::size_t>(entries) + 8);
    m_sortedOffsets.reserve(static_cast<std::size_t>(entries) + 8);
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (p + kCentralHeaderSize > central.size() || Get32(&central[p]) != m_signatures.CentralHeader)
            return Fail(TZipError::Damaged, "bad central directory header");
        const std::uint8_t* h = &central[p];
        // Name, extra and comment lengths sit at 28, 30 and 32; the header is followed by those
        // three parts in that order.
        const std::size_t nameLength = Get16(h + 28), extraLength = Get16(h + 30), commentLength = Get16(h + 32);
        if (p + kCentralHeaderSize + nameLength + extraLength + commentLength > central.size())
            return Fail(TZipError::Damaged, "central directory header runs past the directory");
        Item& item = m_items.emplace_back();
        item.CentralAt = p;
        item.CentralSize = static_cast<std::uint32_t>(kCentralHeaderSize + nameLength + extraLength + commentLength);
        TZipEntry& e = item.Entry;
        e.Flags = Get16(h + 8);
        e.Method = Get16(h + 10);
        e.DosTime = Get16(h + 12);
        e.DosDate = Get16(h + 14);
        e.Crc32 = Get32(h + 16);
        e.CompressedSize = Get32(h + 20);
        e.UncompressedSize = Get32(h + 24);
        e.LocalHeaderOffset = Get32(h + 42);
        const std::string_view extra(reinterpret_cast<const char*>(h + kCentralHeaderSize + nameLength), extraLength);
        if (e.CompressedSize == kMax32 || e.UncompressedSize == kMax32 || e.LocalHeaderOffset == kMax32) {
            // Zip64 values follow in the order of the fields they replace.
            const std::string_view z = FindZipExtra(extra, kZip64ExtraTag);
            std::size_t at = 0;
            // Only saturated fields take 8 bytes each, in this order. For example, if only the
            // offset is saturated, it is the first 8 bytes.
            for (std::uint64_t* field : {&e.UncompressedSize, &e.CompressedSize, &e.LocalHeaderOffset}) {
                if (*field != kMax32) continue;
                if (at + 8 > z.size()) return Fail(TZipError::Damaged, "zip64 field missing");
                *field = Get64(reinterpret_cast<const std::uint8_t*>(z.data()) + at);
                at += 8;
            }
        }
        // The zip64 block is dropped from Extra because WriteHeader rebuilds it from the 64-bit
        // values.
        if (extraLength > 0) e.Extra = WithZipExtra(extra, kZip64ExtraTag, {});
        // A local header must begin before the directory with room for its fixed 30 bytes.
        if (e.LocalHeaderOffset >= centralOffset || centralOffset - e.LocalHeaderOffset < kLocalHeaderSize)
            return Fail(TZipError::Damaged, "local header lies outside the entry area");
        e.Name = DecodeName(std::string_view(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLength), e.Flags);
        m_sortedOffsets.push_back(e.LocalHeaderOffset);
        p += kCentralHeaderSize + nameLength + extraLength + commentLength;
    }
    // Directories this container writes are in file order already.
    if (!std::is_sorted(m_sortedOffsets.begin(), m_sortedOffsets.end()))
        std::sort(m_sortedOffsets.begin(), m_sortedOffsets.end());
    if (std::adjacent_find(m_sortedOffsets.begin(), m_sortedOffsets.end()) != m_sortedOffsets.end())
        return Fail(TZipError::Damaged, "two entries share one local header");
    // The raw directory is kept so BuildTail can copy unchanged headers byte for byte; each item's
    // CentralAt and CentralSize index into it.
    m_central = std::move(central);
    m_centralOffset = centralOffset;
    m_archiveEnd = archiveEnd;
    return TZipStatus::Success();
}

TZipStatus TZipArchive::Recover() {
    TZipWriter w(*m_file);
    // FinishJournal completes the copy of journal bytes onto the target; a torn tail is simply cut
    // off. Either way the logical end becomes the physical end.
    if (m_tail == TZipTail::Journal) {
        TZipJournal j;
        j.Target = m_overlayTarget;
        j.Length = m_overlayLength;
        j.Journal = m_overlaySource;
        TBytes tail(static_cast<std::size_t>(j.Length));
        m_file->SetPosition(static_cast<std::int64_t>(j.Journal));
        if (!m_file->ReadBuffer(tail.data(), static_cast<std::int64_t>(tail.size())))
            return IoFail("cannot read the journal");
        if (TZipStatus s = FinishJournal(*m_file, j, tail); !s.Ok()) return s;
    } else if (m_tail == TZipTail::Torn) {
        if (!w.Truncate(m_archiveEnd) || !w.Sync()) return w.Failure("cannot drop a torn tail");
    }
    m_tail = TZipTail::Clean;
    m_fileSize = m_archiveEnd;
    return TZipStatus::Success();
}

// No range check: index must lie in [0, Count()).
const TZipEntry& TZipArchive::Entry(int index) const { return m_items[static_cast<std::size_t>(index)].Entry; }

int TZipArchive::Find(std::string_view name) const {
    if (!m_byNameValid) {
        // Name comparison ignores case under cp1251. Small lists, and the first 16 lookups of
        // larger ones, scan linearly; the 17th lookup in a list of 64 or more builds the hash
        // index.
        if (m_walks < 16 || m_items.size() < 64) {
            ++m_walks;
            for (std::size_t i = 0; i < m_items.size(); ++i) {
                const std::string& candidate = m_items[i].Entry.Name;
                // cp1251 is one byte per character, so names of different lengths cannot match and
                // are skipped before comparing.
                if (candidate.size() == name.size() && SameText1251(candidate, name)) return static_cast<int>(i);
            }
            return -1;
        }
        m_byName.clear();
        m_byName.reserve(m_items.size());
        for (std::size_t i = 0; i < m_items.size(); ++i)
            m_byName.try_emplace(UpperCase1251(m_items[i].Entry.Name), static_cast<int>(i));
        m_byNameValid = true;
    }
    const auto it = m_byName.find(UpperCase1251(name));
    return it == m_byName.end() ? -1 : it->second;
}

TZipStatus TZipArchive::LocateData(const Item& item, std::uint64_t& dataOffset) const {
    const TZipEntry& e = item.Entry;
    std::uint8_t h[kLocalHeaderSize];
    if (!m_file || !ReadAt(e.LocalHeaderOffset, h, sizeof h)) return IoFail("cannot read");
    if (Get32(h) != m_signatures.LocalHeader) return Fail(TZipError::Damaged, "bad local header");
    // The local header's own name and extra lengths (at 26 and 28) place the data; they may differ
    // from the central header's.
    dataOffset = e.LocalHeaderOffset + kLocalHeaderSize + Get16(h + 26) + Get16(h + 28);
    const auto next = std::upper_bound(m_sortedOffsets.begin(), m_sortedOffsets.end(), e.LocalHeaderOffset);
    // Data must fit before the next local header, or before the directory for the last entry.
    const std::uint64_t limit = next == m_sortedOffsets.end() ? m_centralOffset : *next;
    if (dataOffset > limit || e.CompressedSize > limit - dataOffset)
        return Fail(TZipError::Damaged, "entry data overlaps what follows");
    return TZipStatus::Success();
}

TZipStatus TZipArchive::ReadRaw(const Item& item, TBytes& out) const {
    if (item.Staged >= 0) {
        // Staged data is already compressed, so it is returned as it is.
        out = m_staged[static_cast<std::size_t>(item.Staged)];
        return TZipStatus::Success();
    }
    std::uint64_t offset = 0;
    if (TZipStatus s = LocateData(item, offset); !s.Ok()) return s;
    out.resize(static_cast<std::size_t>(item.Entry.CompressedSize));
    if (!ReadAt(offset, out.data(), out.size())) return IoFail("cannot read entry data");
    return TZipStatus::Success();
}

TZipStatus TZipArchive::RawData(int index, TBytes& out) const {
    if (index < 0 || index >= Count()) return Fail(TZipError::NotFound, "no such entry");
    return ReadRaw(m_items[static_cast<std::size_t>(index)], out);
}

TZipStatus TZipArchive::ReadContent(const Item& item, std::uint64_t limit, bool whole, TBytes& out,
                                    TZipResume* resume) const {
    const TZipEntry& e = item.Entry;
    // `limit` caps the output size. `whole` demands the full, exact-size, CRC-checked content.
    const TBytes* staged = item.Staged >= 0 ? &m_staged[static_cast<std::size_t>(item.Staged)] : nullptr;
    std::uint64_t offset = 0;
    if (!staged)
        if (TZipStatus s = LocateData(item, offset); !s.Ok()) return s;
    // The compressed bytes, piece by piece, from the staged copy or the file.
    constexpr std::size_t kPiece = 1 << 16;
    TBytes piece;
    // Staged bytes are returned in place; file bytes go into `piece`, which each call overwrites.
    const auto read = [&](std::uint64_t at, std::size_t size, const std::uint8_t*& data) {
        if (staged) {
            data = staged->data() + at;
            return true;
        }
        piece.resize(size);
        data = piece.data();
        return ReadAt(offset + at, piece.data(), size);
    };
    if (e.Method == kZipStored) {
        const std::uint8_t* data = nullptr;
        const auto size = static_cast<std::size_t>(std::min(limit, e.CompressedSize));
        if (!read(0, size, data)) return IoFail("cannot read entry data");
        out.assign(data, data + size);
    } else {
        TInflater inflater(static_cast<std::size_t>(limit), resume != nullptr);
        TInflater::TResult result = TInflater::TResult::More;
        // Feeds at most 64 KiB at a time and stops once the inflater is no longer asking for more,
        // such as when `limit` is reached.
        for (std::uint64_t fed = 0; fed < e.CompressedSize && result == TInflater::TResult::More;) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, e.CompressedSize - fed));
            const std::uint8_t* data = nullptr;
            if (!read(fed, size, data)) return IoFail("cannot read entry data");
            result = inflater.Feed(data, size);
            fed += size;
        }
        // With `whole`, Full means the stream produces more than declared, and More means the
        // input ran out early.
        if (result == TInflater::TResult::Damaged || (whole && result == TInflater::TResult::More))
            return Fail(TZipError::Damaged, "deflate data is damaged");
        if (whole && result == TInflater::TResult::Full)
            return Fail(TZipError::TooLarge, "entry inflates beyond its declared size");
        if (whole && inflater.Output().size() != e.UncompressedSize)
            return Fail(TZipError::Damaged, "entry is shorter than its declared size");
        out = std::move(inflater.Output());
        out.resize(std::min<std::size_t>(out.size(), static_cast<std::size_t>(limit)));
        // The flush point is where the compressed stream can be continued. It is recorded only for
        // data in the file, whose offset and CRC PutContinued checks later.
        if (resume && !staged && inflater.FlushPoint() >= 0) {
            resume->Valid = true;
            resume->EntryOffset = e.LocalHeaderOffset;
            resume->EntryCrc = e.Crc32;
            resume->StreamBytes = static_cast<std::uint64_t>(inflater.FlushPoint());
        }
    }
    // The CRC is checked only for whole content; a prefix cannot be checked.
    if (whole && Crc32Of(out.data(), out.size()) != e.Crc32) {
        out.clear();
        if (resume) *resume = {};
        return Fail(TZipError::Damaged, "CRC mismatch in " + Cp1251ToUtf8(e.Name));
    }
    return TZipStatus::Success();
}

TZipStatus TZipArchive::Extract(int index, TBytes& out, TZipResume* resume) const {
    out.clear();
    if (resume) *resume = {};
    if (index < 0 || index >= Count()) return Fail(TZipError::NotFound, "no such entry");
    const Item& item = m_items[static_cast<std::size_t>(index)];
    const TZipEntry& e = item.Entry;
    // Every cheap check runs before any inflating. The ratio bound means that, for example, 1000
    // compressed bytes may declare at most 1000 × kMaxDeflateRatio + 1024.
    if (e.Flags & (kFlagEncrypted | kFlagStrongEncryption)) return Fail(TZipError::Password, "entry is encrypted");
    if (e.Method != kZipStored && e.Method != kZipDeflated)
        return Fail(TZipError::Unsupported, "unsupported compression method");
    if (e.UncompressedSize > kMaxZipEntrySize) return Fail(TZipError::TooLarge, "entry is too large");
    if (e.Method == kZipStored && e.CompressedSize != e.UncompressedSize)
        return Fail(TZipError::Damaged, "stored entry sizes differ");
    if (e.Method == kZipDeflated && e.UncompressedSize > e.CompressedSize * kMaxDeflateRatio + 1024)
        return Fail(TZipError::TooLarge, "entry declares more than its data can hold");
    TZipStatus s = ReadContent(item, e.UncompressedSize, true, out, resume);
    if (!s.Ok()) out.clear();
    return s;
}

TZipStatus TZipArchive::Extract(std::string_view name, TBytes& out) const {
    const int index = Find(name);
    if (index < 0) {
        out.clear();
        return Fail(TZipError::NotFound, "no entry " + Cp1251ToUtf8(name));
    }
    return Extract(index, out);
}

// Reads at most `limit` bytes from the start of an entry; the content is not checked against its
// CRC or its full size.
TZipStatus TZipArchive::ExtractPrefix(int index, std::size_t limit, TBytes& out) const {
    out.clear();
    if (index < 0 || index >= Count()) return Fail(TZipError::NotFound, "no such entry");
    const Item& item = m_items[static_cast<std::size_t>(index)];
    const TZipEntry& e = item.Entry;
    if (e.Flags & (kFlagEncrypted | kFlagStrongEncryption)) return Fail(TZipError::Password, "entry is encrypted");
    if (e.Method != kZipStored && e.Method != kZipDeflated)
        return Fail(TZipError::Unsupported, "unsupported compression method");
    TZipStatus s = ReadContent(item, std::min<std::uint64_t>(limit, e.UncompressedSize), false, out, nullptr);
    if (!s.Ok()) out.clear();
    return s;
}

// The new entry takes the current time, and its data waits in m_staged until a commit places it.
// An existing index is replaced in place, keeping its position; kFindIt looks it up by name, and
// no match appends the entry.
TZipStatus TZipArchive::Stage(std::string_view name, TBytes data, std::uint16_t method, std::uint32_t crc,
                              std::uint64_t size, int existing) {
    Item item;
    TZipEntry& e = item.Entry;
    e.Name = std::string(name);
    e.Crc32 = crc;
    e.UncompressedSize = size;
    e.Method = method;
    e.CompressedSize = data.size();
    NowAsDos(e.DosTime, e.DosDate);
    item.Staged = static_cast<std::int32_t>(m_staged.size());
    m_staged.push_back(std::move(data));
    if (existing == kFindIt) existing = Find(name);
    if (existing >= 0) {
        m_items[static_cast<std::size_t>(existing)] = std::move(item);
    } else {
        m_items.push_back(std::move(item));
        // The name index stays valid because the new entry is last; indices before it do not move.
        if (m_byNameValid) m_byName.try_emplace(UpperCase1251(name), Count() - 1);
    }
    m_modified = true;
    return TZipStatus::Success();
}

// An empty name, or an encoded name longer than 0xFFFF bytes, is refused. Deflate is kept only
// when strictly smaller; for example, 10 bytes deflating to 12 are stored.
TZipStatus TZipArchive::Put(std::string_view name, const void* data, std::size_t size) {
    if (size > kMaxZipEntrySize) return Fail(TZipError::TooLarge, "entry is too large");
    std::uint16_t nameFlags = 0;
    if (name.empty() || EncodeName(name, nameFlags).size() > kMax16) return Fail(TZipError::Unsupported, "bad entry name");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    TBytes deflated = DeflateRaw(data, size);
    if (!deflated.empty() && deflated.size() < size)
        return Stage(name, std::move(deflated), kZipDeflated, Crc32Of(data, size), size);
    return Stage(name, TBytes(bytes, bytes + size), kZipStored, Crc32Of(data, size), size);
}

TZipStatus TZipArchive::PutContinued(std::string_view name, const TBytes& content, const TZipResume& resume) {
    if (content.size() > kMaxZipEntrySize) return Fail(TZipError::TooLarge, "entry is too large");
    std::uint16_t nameFlags = 0;
    if (name.empty() || EncodeName(name, nameFlags).size() > kMax16) return Fail(TZipError::Unsupported, "bad entry name");
    const int at = Find(name);
    // The old compressed stream is reused only when it sits in the file at the recorded offset
    // with the recorded CRC, and the new content begins with exactly the old content.
    if (resume.Valid && at >= 0) {
        const Item& old = m_items[static_cast<std::size_t>(at)];
        const TZipEntry& e = old.Entry;
        const auto kept = static_cast<std::size_t>(e.UncompressedSize);
        TBytes stream;
        if (old.Staged < 0 && e.Method == kZipDeflated && e.LocalHeaderOffset == resume.EntryOffset &&
            e.Crc32 == resume.EntryCrc && resume.StreamBytes <= e.CompressedSize && content.size() >= kept &&
            Crc32Of(content.data(), kept) == e.Crc32 && ReadRaw(old, stream).Ok()) {
            const TBytes rest = DeflateContinuable(content.data() + kept, content.size() - kept, content.data(), kept);
            if (!rest.empty()) {
                // The old stream is cut at its flush point and continued with the new bytes,
                // deflated with the kept content given as their preceding data. The CRC is
                // extended rather than recomputed.
                stream.resize(static_cast<std::size_t>(resume.StreamBytes));
                stream.insert(stream.end(), rest.begin(), rest.end());
                const std::uint32_t crc = Crc32Update(e.Crc32, content.data() + kept, content.size() - kept);
                return Stage(name, std::move(stream), kZipDeflated, crc, content.size(), at);
            }
        }
    }
    // Otherwise the whole content is compressed again. Passing `at` keeps an existing entry's
    // position.
    TBytes stream = DeflateContinuable(content.data(), content.size(), nullptr, 0);
    const std::uint32_t crc = Crc32Of(content.data(), content.size());
    if (!stream.empty() && stream.size() < content.size())
        return Stage(name, std::move(stream), kZipDeflated, crc, content.size(), at);
    return Stage(name, content, kZipStored, crc, content.size(), at);
}

// Only the list changes: the entry's bytes stay in the file until a commit. Indices shift, so the
// name index is dropped.
bool TZipArchive::Delete(std::string_view name) {
    const int index = Find(name);
    if (index < 0) return false;
    m_items.erase(m_items.begin() + index);
    m_byNameValid = false;
    m_walks = 0;
    m_modified = true;
    return true;
}

void TZipArchive::MoveToEnd(int index) {
    // The entry becomes last and the ones after it move down by one; index must be valid.
    std::rotate(m_items.begin() + index, m_items.begin() + index + 1, m_items.end());
    m_byNameValid = false;
    m_walks = 0;
    m_modified = true;
}

void TZipArchive::SetCentralExtra(int index, std::string extra) {
    Item& item = m_items[static_cast<std::size_t>(index)];
    item.Entry.Extra = std::move(extra);
    // Zero size makes BuildTail write a new central header instead of copying the stored one.
    item.CentralSize = 0;
    m_modified = true;
}

// Lays out, from `start`, the staged entries' local headers and data, then a directory of all
// items in list order, then end records. `placed` pairs each staged item's index with its new
// offset.
TZipStatus TZipArchive::BuildTail(std::uint64_t start, TBytes& out, TPlaced& placed, std::uint64_t& centralOffset) {
    // Entries kept as they were keep their central headers byte for byte
    // (their offsets do not change); the others, usually one or two, get
    // headers made anew.
    std::vector<std::pair<std::size_t, THeader>> fresh;
    placed.clear();
    std::uint64_t position = start;
    std::size_t localBytes = 0, centralBytes = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        if (item.Staged < 0 && item.CentralSize > 0) {
            centralBytes += item.CentralSize;
            continue;
        }
        // A kept entry whose header must be rewritten keeps its offset; only staged entries take
        // space in the new tail.
        const std::uint64_t offset = item.Staged >= 0 ? position : item.Entry.LocalHeaderOffset;
        if (item.Staged >= 0) placed.emplace_back(i, offset);
        THeader& h = fresh.emplace_back(i, THeader{}).second;
        if (TZipStatus s = Describe(item.Entry, offset, h); !s.Ok()) return s;
        centralBytes += h.Size(THeaderKind::Central);
        if (item.Staged < 0) continue;
        const std::size_t size = h.Size(THeaderKind::Local) + static_cast<std::size_t>(item.Entry.CompressedSize);
        position += size;
        localBytes += size;
    }
    centralOffset = position;
    // Byte counts summed above match exactly what the two passes below write, so no further resize
    // is needed before the end records.
    out.resize(localBytes + centralBytes);
    std::uint8_t* p = out.data();
    for (const auto& [i, h] : fresh) {
        const Item& item = m_items[i];
        if (item.Staged < 0) continue;
        p = WriteHeader(p, h, THeaderKind::Local, m_signatures);
        const TBytes& data = m_staged[static_cast<std::size_t>(item.Staged)];
        std::memcpy(p, data.data(), data.size());
        p += data.size();
    }
    auto next = fresh.begin();
    for (std::size_t i = 0; i < m_items.size();) {
        if (next != fresh.end() && next->first == i) {
            p = WriteHeader(p, next->second, THeaderKind::Central, m_signatures);
            // Describe may have changed the flags, so the item takes the ones its header now
            // carries.
            m_items[i++].Entry.Flags = next->second.Flags;  // the language flag follows the name
            ++next;
            continue;
        }
        // A run of headers that lie one after another as read: one copy.
        const std::size_t from = m_items[i].CentralAt;
        std::size_t size = 0;
        // For example, three unchanged headers of 60 bytes at 0, 60 and 120 in the stored
        // directory are copied as one 180-byte block.
        for (; i < m_items.size() && (next == fresh.end() || next->first != i) &&
               m_items[i].CentralAt == from + size;
             ++i)
            size += m_items[i].CentralSize;
        std::memcpy(p, m_central.data() + from, size);
        p += size;
    }
    AppendEndRecords(out, m_items.size(), centralBytes, centralOffset, m_signatures);
    return TZipStatus::Success();
}

void TZipArchive::Adopt(const TPlaced& placed, std::uint64_t centralOffset, std::uint64_t end) {
    // After a successful write, staged entries take their new offsets and everything counts as
    // being in the file.
    for (const auto& [index, offset] : placed) m_items[index].Entry.LocalHeaderOffset = offset;
    m_sortedOffsets.clear();
    for (Item& item : m_items) {
        item.Staged = -1;
        // m_central is cleared below, so no header may be copied from it; the next BuildTail
        // writes every header anew.
        item.CentralSize = 0;  // the headers written are not kept
        m_sortedOffsets.push_back(item.Entry.LocalHeaderOffset);
    }
    m_staged.clear();
    m_central.clear();
    if (!std::is_sorted(m_sortedOffsets.begin(), m_sortedOffsets.end()))
        std::sort(m_sortedOffsets.begin(), m_sortedOffsets.end());
    m_centralOffset = centralOffset;
    m_archiveEnd = m_fileSize = end;
    m_tail = TZipTail::Clean;
    m_modified = false;
}

// Needs an archive opened for update, and repairs a torn or journalled tail first.
TZipStatus TZipArchive::CommitInPlace() {
    if (!m_file || !m_writable) return Fail(TZipError::Io, "archive is not open for update");
    if (m_tail != TZipTail::Clean)
        if (TZipStatus s = Recover(); !s.Ok()) return s;
    // The new tail starts where the last entry kept ends; everything after
    // it (a replaced or deleted entry, the old directory) is written over.
    const Item* last = nullptr;
    // The new tail starts right after the kept entry with the highest offset. A deleted entry
    // lying before it keeps its bytes in the file, no longer referenced.
    for (const Item& item : m_items)
        if (item.Staged < 0 && (!last || item.Entry.LocalHeaderOffset > last->Entry.LocalHeaderOffset)) last = &item;
    std::uint64_t start = 0;
    if (last) {
        if (TZipStatus s = LocateData(*last, start); !s.Ok()) return s;
        start += last->Entry.CompressedSize;
        // The data descriptor comes after the data: an optional 4-byte signature, then the CRC and
        // two sizes, 12 bytes or 20 with 64-bit sizes. For example, header at 100 with a 10-byte
        // name and 500 data bytes gives start 640.
        if (last->Entry.Flags & kFlagDataDescriptor) {
            std::uint8_t signature[4];
            if (ReadAt(start, signature, sizeof signature) && Get32(signature) == kDataDescriptorSignature) start += 4;
            const bool zip64 = last->Entry.CompressedSize >= kMax32 || last->Entry.UncompressedSize >= kMax32;
            start += zip64 ? 20 : 12;
        }
        if (start > m_centralOffset) return Fail(TZipError::Damaged, "the last entry runs into the directory");
    }
    TBytes tail;
    TPlaced placed;
    std::uint64_t centralOffset = 0;
    if (TZipStatus s = BuildTail(start, tail, placed, centralOffset); !s.Ok()) return s;
    // WriteThroughJournal writes the tail over the file from `start`, given the current file size.
    if (TZipStatus s = WriteThroughJournal(*m_file, start, tail, m_fileSize); !s.Ok()) return s;
    Adopt(placed, centralOffset, start + tail.size());
    return TZipStatus::Success();
}

TZipStatus TZipArchive::Commit() {
    if (m_path.empty()) return Fail(TZipError::Io, "no archive");
    const std::string folder = FolderOf(m_path);
    const std::size_t slash = m_path.rfind('/');
    const std::string base = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // The temporary file is hidden and lives in the target's folder so that the rename stays on
    // one file system and replaces the file in one step.
    const std::string temp = folder + "/." + base + ".~" + NewGuidText();
    auto out = TFileStream::Open(temp, TFileMode::Create);
    if (!out) return IoFail("cannot create " + temp);

    // Every entry is written again: the staged ones from memory, the kept
    // ones as the compressed bytes they have.
    std::vector<THeader> headers(m_items.size());
    TPlaced placed;
    TZipStatus status;
    TBytes buffer, raw;
    std::uint64_t position = 0;
    const auto flush = [&] {
        const bool ok = out->WriteBuffer(buffer.data(), static_cast<std::int64_t>(buffer.size()));
        buffer.clear();
        return ok;
    };
    // Every entry is laid out anew from offset 0 in list order; compressed bytes are reused as
    // they are, never recompressed.
    for (std::size_t i = 0; i < m_items.size() && status.Ok(); ++i) {
        placed.emplace_back(i, position);
        status = Describe(m_items[i].Entry, position, headers[i]);
        if (status.Ok()) status = ReadRaw(m_items[i], raw);
        // Headers are written from the entry's stated size, so data of another size would corrupt
        // the layout.
        if (status.Ok() && raw.size() != m_items[i].Entry.CompressedSize)
            status = Fail(TZipError::Damaged, "entry data has the wrong size");
        if (!status.Ok()) break;
        const std::size_t at = buffer.size();
        buffer.resize(at + headers[i].Size(THeaderKind::Local));
        WriteHeader(buffer.data() + at, headers[i], THeaderKind::Local, m_signatures);
        buffer.insert(buffer.end(), raw.begin(), raw.end());
        position += headers[i].Size(THeaderKind::Local) + raw.size();
        // Output is flushed whenever the buffer passes 1 MiB.
        if (buffer.size() > (1 << 20) && !flush()) status = IoFail("cannot write " + temp);
    }
    const std::uint64_t centralOffset = position;
    if (status.Ok()) {
        AppendDirectory(buffer, headers, centralOffset, m_signatures);
        if (!flush() || !out->Sync()) status = IoFail("cannot write " + temp);
    }
    // Size is taken before the stream is closed. It becomes the new archive end if the rename
    // succeeds.
    const auto end = static_cast<std::uint64_t>(out->Size());
    out.reset();
    // On any failure the temporary file is removed and the entries stay staged, so the call can be
    // repeated.
    if (!status.Ok() || std::rename(temp.c_str(), m_path.c_str()) != 0) {
        if (status.Ok()) status = IoFail("cannot write " + m_path);
        std::remove(temp.c_str());
        return status;
    }
    // The result is not checked: the file is already renamed into place.
    SyncFolder(folder);

    // The archive now is the file just written.
    m_ownFile = TFileStream::Open(m_path, TFileMode::OpenRead);
    m_file = m_ownFile.get();
    // At this point the new file is already in place, but the entries are still staged in memory.
    if (!m_file) return IoFail("cannot reopen " + m_path);
    // Describe may have dropped the data descriptor flag or set a name flag, so items take the
    // flags that were written.
    for (std::size_t i = 0; i < headers.size(); ++i) m_items[i].Entry.Flags = headers[i].Flags;
    Adopt(placed, centralOffset, end);
    return TZipStatus::Success();
}

}  // namespace mirvex

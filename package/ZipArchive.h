// The zip container of packages and statistics files, on zlib.
//
// The records are those of the published zip format: local file headers,
// the central directory, the zip64 end record and its locator (only when a
// count, size or offset needs them), and the end of central directory
// record; stored or deflated entries with CRC-32, no encryption, no
// multi-part archives. One twist: the local header, central header and end
// record signatures are the system's own values, installed process-wide at
// start; the zip64 end record and locator keep their standard signatures.
// Entry names are code page 1251 in memory and OEM code page 866 in the
// file (UTF-8 with the language flag when a name has no OEM form).
//
// Entries are staged (Put, Delete) and then written in one of two ways:
// - Commit writes the whole archive beside the old one, flushes it and
//   renames it over it (packages: files of one owner, written once);
// - CommitInPlace changes an archive that several programs share
//   (statistics files): it writes only the staged entries, the directory
//   and the end records, into the file itself, so that the file keeps its
//   inode, owner, group, mode and ACL. ZipJournal.h says how it survives
//   being cut off at any byte.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/Stream.h"
#include "ZipDeflate.h"

namespace mirvex {

struct TZipSignatures {
    std::uint32_t CentralHeader;
    std::uint32_t LocalHeader;
    std::uint32_t EndOfCentralDir;
};

constexpr TZipSignatures kStandardZipSignatures{0x02014B50, 0x04034B50, 0x06054B50};
constexpr TZipSignatures kSystemZipSignatures{0x01234567, 0x19ABCDEF, 0x1FAACCEE};
// Never replaced.
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;

// The signatures every archive of the process uses unless it is given its
// own; the system's values from the start. Install once, before any
// archive is touched.
void InstallZipSignatures(const TZipSignatures& signatures);
const TZipSignatures& ZipSignatures();

enum class TZipError {
    None,
    NotAnArchive,  // no valid end record, or not a file
    Damaged,       // a record or an entry's data is inconsistent
    Password,      // the entry is encrypted
    Unsupported,   // compression method or a multi-part archive
    NotFound,      // no entry of that name
    TooLarge,      // an entry declares or inflates beyond what it may
    Io,            // the file could not be read or written
};

struct TZipStatus {
    TZipError Code = TZipError::None;
    std::string Message;
    int SysError = 0;  // errno of an Io failure, when there was one
    bool Ok() const { return Code == TZipError::None; }
    static TZipStatus Success() { return {}; }
};

constexpr std::uint16_t kZipStored = 0;
constexpr std::uint16_t kZipDeflated = 8;
// The largest entry this container inflates into memory.
constexpr std::uint64_t kMaxZipEntrySize = std::uint64_t{1} << 31;

struct TZipEntry {
    std::string Name;  // code page 1251
    std::uint16_t Flags = 0;
    std::uint16_t Method = kZipStored;
    std::uint16_t DosTime = 0;
    std::uint16_t DosDate = 0;
    std::uint32_t Crc32 = 0;
    std::uint64_t CompressedSize = 0;
    std::uint64_t UncompressedSize = 0;
    std::uint64_t LocalHeaderOffset = 0;  // in the file the entry was read from
    // The extra fields of the entry's central header, without the zip64
    // field (the writer makes that one when the entry needs it).
    std::string Extra;
};

// The extra field `tag` within a block of extra fields; empty when absent.
std::string_view FindZipExtra(std::string_view extra, std::uint16_t tag);
// The block with field `tag` set to `data` (removed when data is empty).
std::string WithZipExtra(std::string_view extra, std::uint16_t tag, std::string_view data);

// How the end of the file was found when the archive was opened.
enum class TZipTail {
    Clean,    // the end record ends the file
    Torn,     // an in-place commit was cut off before its journal was whole:
              // the archive is the one before it, the rest is left over
    Journal,  // an in-place commit was cut off after its journal was whole:
              // the archive is the journal's image
};

// Where the deflate stream of an entry can be continued (see PutContinued).
struct TZipResume {
    bool Valid = false;
    std::uint64_t EntryOffset = 0;  // of the entry it was taken from
    std::uint32_t EntryCrc = 0;
    std::uint64_t StreamBytes = 0;  // the stream up to its flush point
};

// Tests see every write of an in-place commit, in order, before it is
// made; a hook that returns false stops the commit there, as if the machine
// had lost its power (the write is not made, the commit fails).
struct TZipWrite {
    enum class TKind { Write, Sync, Truncate } Kind;
    std::uint64_t Offset;  // Write: where; Truncate: the new size
    const std::uint8_t* Data;
    std::size_t Size;
};
using TZipWriteHook = std::function<bool(const TZipWrite&)>;
void SetZipWriteHook(TZipWriteHook hook);

enum class TZipAccess { Read, Update };

// An entry found by its local header alone, with its content.
struct TZipSalvaged {
    TZipEntry Entry;  // LocalHeaderOffset: where its header was found
    TBytes Content;
};
// Walks a file for local headers, to mend an archive whose directory is
// lost: every entry whose data inflates to the size and CRC its header
// declares goes to `found`, in file order. Entries whose sizes follow their
// data (a data descriptor) cannot be found this way and are passed over.
TZipStatus SalvageZipEntries(const std::string& path, const std::function<void(TZipSalvaged&)>& found,
                             const TZipSignatures& signatures = ZipSignatures());

class TZipArchive {
public:
    explicit TZipArchive(const TZipSignatures& signatures = ZipSignatures());
    ~TZipArchive();
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    // Reads the directory of the archive at `path`, through a file of its own.
    TZipStatus Open(const std::string& path);
    // Reads the directory of the archive in `file`, which the caller keeps
    // open (and locked against other writers) while the archive is used.
    // With Update, an empty file first becomes an empty archive and an
    // in-place commit that was cut off is finished or undone, so that
    // CommitInPlace can follow.
    TZipStatus Open(TFileStream& file, TZipAccess access);
    // Starts an empty archive that Commit creates at `path`.
    void CreateNew(const std::string& path);
    void Close();
    bool IsOpen() const { return !m_path.empty() || m_file != nullptr; }
    const std::string& Path() const { return m_path; }
    TZipTail Tail() const { return m_tail; }
    // The bytes the archive takes, from the start of the file to the end of
    // its end record.
    std::uint64_t ArchiveEnd() const { return m_archiveEnd; }

    int Count() const { return static_cast<int>(m_items.size()); }
    // Requires: 0 <= index < Count().
    const TZipEntry& Entry(int index) const;
    // Names compare ignoring code page 1251 letter case; -1 when absent.
    int Find(std::string_view name) const;

    // Inflates an entry and checks its size and CRC. With `resume`, also
    // says whether the entry's stream ends as PutContinued writes it.
    TZipStatus Extract(int index, TBytes& out, TZipResume* resume = nullptr) const;
    TZipStatus Extract(std::string_view name, TBytes& out) const;
    // The first bytes of an entry (at most `limit`), without the CRC check.
    TZipStatus ExtractPrefix(int index, std::size_t limit, TBytes& out) const;

    // Stages an entry, compressed now at level 6 (stored when deflate does
    // not make it smaller); an entry of the same name is replaced in place.
    TZipStatus Put(std::string_view name, const void* data, std::size_t size);
    TZipStatus Put(std::string_view name, const TBytes& data) { return Put(name, data.data(), data.size()); }
    // Stages `content` like Put, as a deflate stream that a later
    // PutContinued can extend. When `resume` came from extracting the
    // entry of that name now in the archive, and `content` begins with what
    // that gave, the entry's compressed bytes up to its flush point are kept
    // and only the rest of `content` is compressed.
    TZipStatus PutContinued(std::string_view name, const TBytes& content, const TZipResume& resume);
    // Stages the removal of an entry; false when there is none of that name.
    bool Delete(std::string_view name);
    // Moves an entry to the end of the directory; a staged entry is then
    // also written last. Requires: 0 <= index < Count().
    void MoveToEnd(int index);
    // Sets the extra fields of an entry's central header.
    void SetCentralExtra(int index, std::string extra);
    bool Modified() const { return m_modified; }

    // Writes the archive with the staged changes atomically (a new file
    // renamed over the old one) and reopens it.
    TZipStatus Commit();
    // Writes the staged changes into the file opened with Update: the
    // staged entries after the last entry kept, then the directory and the
    // end records. The entries kept are not touched. After a failure the
    // file reads as before or as after (ZipJournal.h); open it again to go
    // on.
    TZipStatus CommitInPlace();

    // The compressed bytes of an entry as stored (for tests and dumps).
    TZipStatus RawData(int index, TBytes& out) const;

private:
    struct Item {
        TZipEntry Entry;
        // Index into m_staged of a staged entry's compressed bytes; -1 for
        // an entry in the file.
        std::int32_t Staged = -1;
        // The entry's central header as read, within m_central; size 0
        // once the entry changed.
        std::uint32_t CentralSize = 0;
        std::size_t CentralAt = 0;
    };
    TZipStatus ReadDirectory();
    TZipStatus ReadEndAndDirectory(std::uint64_t endOffset, std::uint64_t fileSize, bool exactEnd);
    TZipStatus FindTornArchive(std::uint64_t fileSize);
    TZipStatus Recover();
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
    TZipStatus LocateData(const Item& item, std::uint64_t& dataOffset) const;
    TZipStatus ReadRaw(const Item& item, TBytes& out) const;
    // The one reader of entry data: inflates (or copies) at most `limit`
    // bytes; `whole` checks the size and CRC of the full entry.
    TZipStatus ReadContent(const Item& item, std::uint64_t limit, bool whole, TBytes& out,
                           TZipResume* resume) const;
    // `existing`: the entry of that name (-1 for none), when already looked up.
    static constexpr int kFindIt = -2;
    TZipStatus Stage(std::string_view name, TBytes data, std::uint16_t method, std::uint32_t crc,
                     std::uint64_t size, int existing = kFindIt);
    // The archive from `start` on: the staged entries, then the directory
    // of every entry and the end records, with the offsets they will have.
    // Entries written to a new place: index, local header offset.
    using TPlaced = std::vector<std::pair<std::size_t, std::uint64_t>>;
    TZipStatus BuildTail(std::uint64_t start, TBytes& out, TPlaced& placed, std::uint64_t& centralOffset);
    void Adopt(const TPlaced& placed, std::uint64_t centralOffset, std::uint64_t end);

    TZipSignatures m_signatures;
    std::string m_path;
    std::unique_ptr<TFileStream> m_ownFile;
    TFileStream* m_file = nullptr;
    bool m_writable = false;
    TZipTail m_tail = TZipTail::Clean;
    // While a journal is pending, reads of [m_overlayTarget, +length) come
    // from the journal at m_overlaySource.
    std::uint64_t m_overlayTarget = 0, m_overlaySource = 0, m_overlayLength = 0;
    std::uint64_t m_centralOffset = 0;
    std::uint64_t m_archiveEnd = 0;
    std::uint64_t m_fileSize = 0;
    std::vector<Item> m_items;
    std::vector<TBytes> m_staged;
    // The central directory as read.
    TBytes m_central;
    // Local header offsets of the file's entries, ascending: the data of an
    // entry must end before the next header (or the central directory).
    std::vector<std::uint64_t> m_sortedOffsets;
    bool m_modified = false;
    // Upper-cased name -> first index of that name. Built once the lookups
    // since the directory last shifted are more than a few: a few walks
    // through 100,000 entries cost less than building it. Staging a new
    // entry keeps it up to date.
    mutable std::unordered_map<std::string, int> m_byName;
    mutable bool m_byNameValid = false;
    mutable int m_walks = 0;
};

}  // namespace mirvex

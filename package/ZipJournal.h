// How an archive that several programs share is changed in place so that
// no earlier entry is ever lost, whatever byte the writing stops at (a
// killed process, a full disk, a power cut).
//
// An in-place commit replaces the end of the archive, from Target (the end
// of the last entry it keeps) to the end of the file, with Length new
// bytes T: the new entries, the central directory and the end records. T
// overlaps the directory that makes the old archive readable, so T is first
// written whole somewhere else, as a journal:
//
//   1. T is written at Journal = max(old end, Target + Length), so that
//      step 2 never writes over it, and synced; then a trailer that names
//      Target, Length, Journal and the old end is written after it and
//      synced. (The order of the two syncs stands in for a checksum of T:
//      a trailer on the disk means that all of T is there.)
//   2. T is written at Target; the file is synced.
//   3. The file is truncated to Target + Length (a truncation lost in a
//      power cut leaves case (c) below, which is finished again).
//
// Invariant: at every moment the file is one of
//   (a) an archive whose end record ends the file (before step 1, after 3);
//   (b) an archive followed by the beginning of a journal, cut during step
//       1 (no whole trailer ends the file): the archive is the old one,
//       ending at the last end record whose directory lies right before it;
//   (c) a file that ends with a whole journal, cut during steps 2 or 3: the
//       archive is the file before Target followed by T.
// Readers read (b) as the old archive and (c) by taking T from the journal,
// without changing the file. The next writer, holding the lock, truncates
// (b) back to the old archive and finishes (c) by doing steps 2 and 3
// again; both are idempotent.
//
// A commit that starts from a file of no bytes first writes an empty
// archive (a lone end record) and syncs, so that case (b) always has an
// archive to go back to.
#pragma once

#include <cstdint>

#include "ZipArchive.h"

namespace mirvex {

struct TZipJournal {
    std::uint64_t Target = 0;
    std::uint64_t Length = 0;
    std::uint64_t Journal = 0;
    std::uint64_t OldEnd = 0;
};

// Trailer, little-endian: u64 Target, u64 Length, u64 Journal, u64 OldEnd,
// u32 CRC-32 of those 32 bytes, "MIRVEXJ1".
constexpr std::size_t kZipJournalTrailerSize = 44;

void EncodeJournalTrailer(const TZipJournal& journal, std::uint8_t* out);
// True when the trailer is whole and places a journal that ends the file of
// `fileSize` bytes and does not overlap what it rewrites.
bool DecodeJournalTrailer(const std::uint8_t* in, std::uint64_t fileSize, TZipJournal& journal);

// Every write of an in-place change goes through here (and the test hook).
class TZipWriter {
public:
    explicit TZipWriter(TFileStream& file) : m_file(file) {}
    [[nodiscard]] bool Write(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
    [[nodiscard]] bool Sync();
    [[nodiscard]] bool Truncate(std::uint64_t size);
    // What stopped the last failed call.
    TZipStatus Failure(const std::string& what) const;

private:
    TFileStream& m_file;
    int m_errno = 0;
};

// Steps 1 to 3 for the new tail `tail` at `target` of a file whose archive
// ends at `oldEnd` (the file's size: a writer recovers the file first).
TZipStatus WriteThroughJournal(TFileStream& file, std::uint64_t target, const TBytes& tail, std::uint64_t oldEnd);
// Steps 2 and 3 of a whole journal whose T is `tail`.
TZipStatus FinishJournal(TFileStream& file, const TZipJournal& journal, const TBytes& tail);

}  // namespace mirvex

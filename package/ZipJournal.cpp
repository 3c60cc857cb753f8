// The journal of in-place commits.
#include "ZipJournal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mirvex {
namespace {

// The eight bytes that end every trailer EncodeJournalTrailer writes; DecodeJournalTrailer
// compares them before it checks the CRC.
constexpr char kMagic[8] = {'M', 'I', 'R', 'V', 'E', 'X', 'J', '1'};

// One hook for the whole process, shared by every TZipWriter; while it is empty, writes, syncs and
// truncations go straight to the file.
TZipWriteHook& Hook() {
    static TZipWriteHook hook;
    return hook;
}

// Little-endian, lowest byte first: 0x0102 becomes 02 01 followed by six zero bytes.
void Put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t Get64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace

void SetZipWriteHook(TZipWriteHook hook) { Hook() = std::move(hook); }

// `out` must hold kZipJournalTrailerSize bytes; the CRC covers only the four fields, not the magic
// after it.
void EncodeJournalTrailer(const TZipJournal& j, std::uint8_t* out) {
    Put64(out, j.Target);
    Put64(out + 8, j.Length);
    Put64(out + 16, j.Journal);
    Put64(out + 24, j.OldEnd);
    Put32(out + 32, Crc32Of(out, 32));
    std::memcpy(out + 36, kMagic, sizeof kMagic);
}

// Each subtraction runs only after the comparison before it has shown it cannot wrap. Example:
// file 1000, Target 800, Length 56, OldEnd 900, Journal 900 passes, since 1000 - 900 - 56 = 44,
// 800 <= 900 <= 900 and 56 <= 100.
bool DecodeJournalTrailer(const std::uint8_t* in, std::uint64_t fileSize, TZipJournal& j) {
    if (std::memcmp(in + 36, kMagic, sizeof kMagic) != 0 || Get32(in + 32) != Crc32Of(in, 32)) return false;
    j.Target = Get64(in);
    j.Length = Get64(in + 8);
    j.Journal = Get64(in + 16);
    j.OldEnd = Get64(in + 24);
    // Overflow-safe forms of: Journal + Length + trailer == file size,
    // Target + Length <= Journal, Target <= OldEnd <= Journal.
    return j.Journal <= fileSize && j.Length <= fileSize - j.Journal &&
           fileSize - j.Journal - j.Length == kZipJournalTrailerSize && j.Target <= j.OldEnd &&
           j.OldEnd <= j.Journal && j.Length <= j.Journal - j.Target;
}

// A hook that refuses the write fails it with EIO before the file is touched. Short writes are
// continued at the advanced offset, and a write of zero bytes is reported as ENOSPC so the loop
// cannot spin.
bool TZipWriter::Write(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    if (Hook() && !Hook()({TZipWrite::TKind::Write, offset, data, size})) {
        m_errno = EIO;
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_file.Handle(), data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_errno = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool TZipWriter::Sync() {
    if (Hook() && !Hook()({TZipWrite::TKind::Sync, 0, nullptr, 0})) {
        m_errno = EIO;
        return false;
    }
    if (::fsync(m_file.Handle()) == 0) return true;
    m_errno = errno;
    return false;
}

bool TZipWriter::Truncate(std::uint64_t size) {
    if (Hook() && !Hook()({TZipWrite::TKind::Truncate, size, nullptr, 0})) {
        m_errno = EIO;
        return false;
    }
    int rc = 0;
    // Retried only while ftruncate is interrupted; any other error is kept in m_errno.
    while ((rc = ::ftruncate(m_file.Handle(), static_cast<off_t>(size))) != 0 && errno == EINTR) {
    }
    if (rc == 0) return true;
    m_errno = errno;
    return false;
}

TZipStatus TZipWriter::Failure(const std::string& what) const {
    TZipStatus s{TZipError::Io, what + ": " + std::strerror(m_errno), m_errno};
    return s;
}

// Step 2 is synced before the truncation, because the truncation can cut off the journal while T
// at Target is not yet on the disk.
TZipStatus FinishJournal(TFileStream& file, const TZipJournal& j, const TBytes& tail) {
    TZipWriter w(file);
    if (!w.Write(j.Target, tail.data(), tail.size()) || !w.Sync()) return w.Failure("cannot write the archive's end");
    // No sync here: a truncation lost in a power cut leaves the whole
    // journal, which the next writer finishes again; the next sync of the
    // file, by whoever writes next, keeps the truncation.
    if (!w.Truncate(j.Target + j.Length)) return w.Failure("cannot drop the journal");
    return TZipStatus::Success();
}

TZipStatus WriteThroughJournal(TFileStream& file, std::uint64_t target, const TBytes& tail, std::uint64_t oldEnd) {
    TZipJournal j;
    j.Target = target;
    j.Length = tail.size();
    // Placing the journal past both the old end and Target + Length keeps step 2 off it. Example:
    // target 800, tail 300, old end 900 puts the journal at 1100.
    j.Journal = std::max(oldEnd, target + tail.size());
    j.OldEnd = oldEnd;
    std::uint8_t trailer[kZipJournalTrailerSize];
    EncodeJournalTrailer(j, trailer);
    TZipWriter w(file);
    // T is synced before the trailer is written, so a trailer on the disk implies the whole of T
    // before it.
    if (!w.Write(j.Journal, tail.data(), tail.size()) || !w.Sync() ||
        !w.Write(j.Journal + tail.size(), trailer, sizeof trailer) || !w.Sync()) {
        TZipStatus failed = w.Failure("cannot write the journal");
        // Give the space back when that still works; the file reads the
        // same either way.
        TZipWriter undo(file);
        if (undo.Truncate(oldEnd)) (void)undo.Sync();
        return failed;
    }
    return FinishJournal(file, j, tail);
}

}  // namespace mirvex

// Memory and file streams.
#include "Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace mirvex {

// The result is clamped to 0 because positions past the end are allowed.
std::int64_t TStream::Remaining() const {
    return std::max<std::int64_t>(0, Size() - Position());
}

// A negative count fails here rather than reaching Read.
bool TStream::ReadBuffer(void* buffer, std::int64_t count) {
    return count >= 0 && Read(buffer, count) == count;
}

bool TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    return count >= 0 && Write(buffer, count) == count;
}

// The 64 KiB buffer lives on the stack. A source that returns 0 or less before `count` bytes have
// arrived ends the copy with false, as does a short write. Bytes already written stay written.
bool TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count < 0) return false;
    std::uint8_t chunk[64 * 1024];
    while (count > 0) {
        const std::int64_t want = std::min<std::int64_t>(count, sizeof chunk);
        const std::int64_t got = source.Read(chunk, want);
        if (got <= 0 || Write(chunk, got) != got) return false;
        count -= got;
    }
    return true;
}

TMemoryStream::TMemoryStream(const void* data, std::size_t size)
    : m_data(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size) {}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    // Reading at or past the end gives 0 and leaves the position as it is.
    if (count <= 0 || m_position >= Size()) return 0;
    const std::int64_t n = std::min(count, Size() - m_position);
    std::memcpy(buffer, m_data.data() + m_position, static_cast<std::size_t>(n));
    m_position += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    const std::int64_t end = m_position + count;
    // Writing past the end grows the buffer, and resize fills any gap between the old size and the
    // position with zeros. For example, with size 10 and position 20, writing 5 bytes makes the
    // size 25 with bytes 10..19 zero.
    if (end > Size()) {
        // Amortised growth: appending byte by byte stays linear.
        if (static_cast<std::size_t>(end) > m_data.capacity())
            m_data.reserve(std::max<std::size_t>(static_cast<std::size_t>(end), m_data.capacity() * 2));
        m_data.resize(static_cast<std::size_t>(end));
    }
    std::memcpy(m_data.data() + m_position, buffer, static_cast<std::size_t>(count));
    m_position = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == TSeekOrigin::Current) base = m_position;
    if (origin == TSeekOrigin::End) base = Size();
    // This rejects a sum that would overflow int64 and any negative result; in both cases the
    // position is left unchanged.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0)
        return -1;
    m_position = base + offset;
    return m_position;
}

void TMemoryStream::Clear() {
    m_data.clear();
    m_position = 0;
}

// A negative size is treated as 0. If the position lay beyond the new end, it is pulled back to
// the end.
void TMemoryStream::SetSize(std::int64_t size) {
    m_data.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
    m_position = std::min(m_position, Size());
}

TBytes TMemoryStream::TakeBytes() {
    TBytes out = std::move(m_data);
    // Clear makes the moved-from vector definitely empty and resets the position.
    Clear();
    return out;
}

// On failure the stream's content is left as it was.
bool TMemoryStream::LoadFromFile(const std::string& path) {
    TBytes bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    m_data = std::move(bytes);
    m_position = 0;
    return true;
}

bool TMemoryStream::SaveToFile(const std::string& path) const {
    return WriteFileBytes(path, m_data.data(), m_data.size());
}

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& path, TFileMode mode) {
    // O_CLOEXEC keeps the descriptor from leaking into programs started with exec.
    int flags = O_CLOEXEC;
    switch (mode) {
        case TFileMode::OpenRead: flags |= O_RDONLY; break;
        case TFileMode::OpenReadWrite: flags |= O_RDWR; break;
        case TFileMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    // The mode 0644 applies only when Create makes a new file, and the process umask still narrows
    // it.
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Only regular files are accepted. Any other kind, such as a directory, pipe or device, is
    // closed and reported with errno EISDIR.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return nullptr;
    }
    return std::unique_ptr<TFileStream>(new TFileStream(fd));
}

// Unlike Open, this does not check the kind of file.
std::unique_ptr<TFileStream> TFileStream::FromHandle(int fd) {
    return fd < 0 ? nullptr : std::unique_ptr<TFileStream>(new TFileStream(fd));
}

// The stream owns the descriptor, and copying is deleted, so the descriptor is closed exactly
// once.
TFileStream::~TFileStream() { ::close(m_fd); }

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    std::int64_t total = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (total < count) {
        // pread uses the stream's own position, not the descriptor's offset. So Seek needs no
        // system call, and another user of the same descriptor does not move this position.
        const ssize_t n = ::pread(m_fd, out + total, static_cast<std::size_t>(count - total), m_position);
        // An interrupted call is retried. Any other error, or the end of the file, stops the loop
        // with what has arrived so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
        m_position += n;
    }
    return total;
}

// This is the same loop as Read. Writing at a position past the end leaves a gap that reads as
// zeros.
std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    std::int64_t total = 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    while (total < count) {
        const ssize_t n = ::pwrite(m_fd, in + total, static_cast<std::size_t>(count - total), m_position);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
        m_position += n;
    }
    return total;
}

// Seek only moves the stored position; the file itself is not consulted.
std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == TSeekOrigin::Current) base = m_position;
    if (origin == TSeekOrigin::End) base = Size();
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0)
        return -1;
    m_position = base + offset;
    return m_position;
}

std::int64_t TFileStream::Size() const {
    struct stat st {};
    // The size is asked of the file each time, so it reflects other writers. A failed fstat reads
    // as 0.
    return ::fstat(m_fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

bool TFileStream::Sync() { return ::fsync(m_fd) == 0; }

bool ReadFileBytes(const std::string& path, TBytes& out) {
    auto file = TFileStream::Open(path, TFileMode::OpenRead);
    if (!file) return false;
    // The size is taken once. If the file shrinks before the read, ReadBuffer comes up short and
    // the whole read fails; if it grows, only the first bytes are returned.
    TBytes bytes(static_cast<std::size_t>(file->Size()));
    // out is replaced only on success.
    if (!file->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()))) return false;
    out = std::move(bytes);
    return true;
}

// The file is truncated first, so a failed write can leave it partial.
bool WriteFileBytes(const std::string& path, const void* data, std::size_t size) {
    auto file = TFileStream::Open(path, TFileMode::Create);
    return file && file->WriteBuffer(data, static_cast<std::int64_t>(size));
}

}  // namespace mirvex

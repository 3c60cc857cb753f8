// The attachment's temporary file.
#include "AttachTempFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/UtilsUnit.h"

namespace mirvex::ui {
namespace {

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool TAttachTempFile::IsHeld(const std::string& path) {
    // A link is never followed, so it is never held: it can only be deleted.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool held = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Locks of separate opens conflict even inside one process.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) held = errno == EWOULDBLOCK;
    }
    ::close(fd);
    return held;
}

bool TAttachTempFile::Write(const TAttach& attach) {
    Remove();
    std::string path = TempFolder() + SafeAttachFileName(attach.FileName);
    // Each round either creates the file or finds its name taken by someone
    // faster; a few rounds settle any race.
    for (int round = 0; round < 64; ++round) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && (IsHeld(path) || ::unlink(path.c_str()) != 0))
            path = UniqueFileName(path);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        (void)::flock(fd, LOCK_SH);
        if (!WriteAll(fd, attach.FileData.data(), attach.FileData.size())) {
            ::unlink(path.c_str());
            ::close(fd);
            return false;
        }
        m_path = path;
        m_fd = fd;
        return true;
    }
    return false;
}

void TAttachTempFile::Remove() {
    if (m_fd < 0) return;
    // Only the file this object wrote is deleted, not one that has since
    // taken its name.
    struct stat mine {}, there {};
    if (::fstat(m_fd, &mine) == 0 && ::lstat(m_path.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
        mine.st_ino == there.st_ino)
        ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

std::string TAttachTempFile::Release() {
    std::string path;
    path.swap(m_path);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    return path;
}

}  // namespace mirvex::ui

// Opening, creating and locking the statistics file.
#include "StatFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "package/ZipArchive.h"
#include "util/FileLock.h"

namespace mirvex {
namespace {

std::atomic<long long> g_lockTimeoutMs{20000};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A lone end record: the empty archive a new file starts as.
bool WriteEmptyArchive(int fd) {
    std::uint8_t end[22] = {};
    const std::uint32_t signature = ZipSignatures().EndOfCentralDir;
    for (int i = 0; i < 4; ++i) end[i] = static_cast<std::uint8_t>(signature >> (8 * i));
    return ::pwrite(fd, end, sizeof end, 0) == static_cast<ssize_t>(sizeof end) && ::fsync(fd) == 0;
}

// The folder's default ACL, when it has one, decides the new file's
// permissions instead (and a chmod would narrow the ACL's mask).
bool HasDefaultAcl(const std::string& folder) {
    return ::getxattr(folder.c_str(), "system.posix_acl_default", nullptr, 0) > 0;
}

// Creates the file so that it appears under its name already whole: an
// empty archive with its permissions set (an unnamed file linked in when
// the file system can, else an exclusive create). -1 with errno EEXIST
// when another program created it first.
int CreateStatFile(const std::string& path) {
    const std::string folder = FolderOf(path);
    const bool chmod = !HasDefaultAcl(folder);
    const auto mode = static_cast<mode_t>(ModeForNewStatFile(folder));
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if ((!chmod || ::fchmod(fd, mode) == 0) && WriteEmptyArchive(fd) &&
            ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        if (error == EEXIST) {
            errno = EEXIST;
            return -1;
        }
        // /proc missing or linking refused: create by name below.
    }
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (chmod) (void)::fchmod(fd, mode);
    return fd;
}

}  // namespace

TStatStatus StatusFromErrno(int error, const std::string& what) {
    TStatStatus s;
    s.Message = what + ": " + std::strerror(error);
    switch (error) {
        case 0: s.Code = TStatError::Io; break;
        case EACCES:
        case EPERM:
        case EROFS: s.Code = TStatError::Access; break;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: s.Code = TStatError::NoSpace; break;
        case ETIMEDOUT:
        case ENOLCK:
        case EDEADLK: s.Code = TStatError::Busy; break;
        default: s.Code = TStatError::Io; break;
    }
    return s;
}

std::chrono::milliseconds StatLockTimeout() { return std::chrono::milliseconds(g_lockTimeoutMs.load()); }
void SetStatLockTimeout(std::chrono::milliseconds timeout) { g_lockTimeoutMs = timeout.count(); }

unsigned ModeForNewStatFile(const std::string& folder) {
    unsigned mode = S_IRUSR | S_IWUSR;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return mode | S_IRGRP | S_IROTH;
    if (st.st_mode & S_IWGRP) mode |= S_IRGRP | S_IWGRP;
    else if (st.st_mode & S_IRGRP) mode |= S_IRGRP;
    if (st.st_mode & S_IWOTH) mode |= S_IROTH | S_IWOTH;
    else if (st.st_mode & S_IROTH) mode |= S_IROTH;
    return mode;
}

std::unique_ptr<TStatFile> TStatFile::OpenForReading(const std::string& path, TStatStatus& status) {
    status = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) status = StatusFromErrno(errno, "cannot open " + path);
        return nullptr;
    }
    auto stream = TFileStream::FromHandle(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        status = {TStatError::Damaged, path + " is not a file"};
        return nullptr;
    }
    (void)LockWholeFile(fd, TLockKind::Shared, StatLockTimeout());
    return std::unique_ptr<TStatFile>(new TStatFile(std::move(stream)));
}

std::unique_ptr<TStatFile> TStatFile::OpenForWriting(const std::string& path, TStatStatus& status, bool create) {
    status = {};
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 3; ++attempt) {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) fd = CreateStatFile(path);
        if (fd < 0 && errno != EEXIST) break;  // EEXIST: another program created it just now
    }
    if (fd < 0) {
        status = StatusFromErrno(errno, "cannot open " + path + " for writing");
        return nullptr;
    }
    auto stream = TFileStream::FromHandle(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        status = {TStatError::Damaged, path + " is not a file"};
        return nullptr;
    }
    if (const int error = LockWholeFile(fd, TLockKind::Exclusive, StatLockTimeout()); error != 0) {
        status = StatusFromErrno(error, "cannot lock " + path);
        return nullptr;
    }
    return std::unique_ptr<TStatFile>(new TStatFile(std::move(stream)));
}

}  // namespace mirvex

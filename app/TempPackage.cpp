// The temporary package file.
#include "TempPackage.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace mirvex {
namespace {

// Paths the signal handler deletes. A slot is filled before it is marked
// used, so the handler never reads half a path; only unlink, signal and
// raise run in the handler, all safe there.
constexpr int kSlots = 8;
constexpr std::size_t kPathMax = 4096;
char g_paths[kSlots][kPathMax];
std::atomic<bool> g_used[kSlots];
std::atomic<bool> g_handlersInstalled{false};

extern "C" void RemoveOnSignal(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i].load(std::memory_order_acquire)) ::unlink(g_paths[i]);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// For the signals that end a program by default; a signal that the parent
// set to be ignored (nohup) stays ignored.
void InstallHandlers() {
    if (g_handlersInstalled.exchange(true)) return;
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = RemoveOnSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(s, &action, nullptr);
    }
}

int TakeSlot(const std::string& path) {
    if (path.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i].load()) continue;
        std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
        g_used[i].store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

bool LockHeld(int fd) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A name this program gives its packages: a GUID in braces.
bool IsPackageName(const char* name) {
    const std::size_t n = std::strlen(name);
    return n == 38 && name[0] == '{' && name[37] == '}';
}

// The hidden name a package has while it is written, where the file system
// cannot make unnamed files.
bool IsHiddenPackageName(const char* name) {
    const std::size_t n = std::strlen(name);
    return n == 43 && name[0] == '.' && IsPackageName(std::string(name + 1, 38).c_str()) &&
           std::strcmp(name + 39, ".new") == 0;
}

bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool WriteAll(int fd, const TBytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

TTempPackage::~TTempPackage() { Remove(); }

std::string TTempPackage::PrivateFolder(const std::string& tempFolder) {
    std::string base = tempFolder.empty() ? "/tmp/" : tempFolder;
    if (base.back() != '/') base += '/';
    const std::string own = base + "mirvex-" + std::to_string(::geteuid());
    if (::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) {
        if (IsPrivateFolder(own)) return own + "/";
        // Ours but opened up (a restored backup, a careless chmod): close it.
        struct stat st {};
        if (::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            ::chmod(own.c_str(), 0700) == 0 && IsPrivateFolder(own))
            return own + "/";
    }
    // Somebody else's, or a link: a fresh folder of a random name.
    std::string pattern = own + "-XXXXXX";
    if (::mkdtemp(pattern.data())) return pattern + "/";
    return {};
}

int TTempPackage::RemoveLeftovers(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        const bool hidden = IsHiddenPackageName(e->d_name);
        if (!hidden && !IsPackageName(e->d_name)) continue;
        const std::string path = folder + (folder.back() == '/' ? "" : "/") + e->d_name;
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        struct stat st {};
        // A package no program holds; a running program keeps its lock. A
        // hidden one is held only a moment after it was made: give it a
        // minute.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (!hidden || now - st.st_mtime > 60) &&
            ::fcntl(fd, F_OFD_SETLK, &lock) == 0 && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

bool TTempPackage::Write(const std::string& tempFolder, const std::string& name, const TBytes& bytes) {
    Remove();
    const std::string folder = PrivateFolder(tempFolder);
    if (folder.empty()) return false;
    RemoveLeftovers(folder);
    const std::string path = folder + name;
    // The name appears only when the file is held and whole: an unnamed file
    // linked in where the file system can, else a hidden name renamed.
    bool named = false;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    std::string hidden;
    if (fd < 0) {
        hidden = folder + "." + name + ".new";
        fd = ::open(hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && LockHeld(fd) && WriteAll(fd, bytes);
    if (ok && hidden.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
        named = ok;
    } else if (ok) {
        ok = std::rename(hidden.c_str(), path.c_str()) == 0;
        named = ok;
    }
    if (!ok) {
        if (!hidden.empty()) ::unlink(hidden.c_str());
        if (named) ::unlink(path.c_str());
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_slot = TakeSlot(path);
    InstallHandlers();
    return true;
}

void TTempPackage::Remove() {
    if (m_slot >= 0) g_used[m_slot].store(false, std::memory_order_release);
    m_slot = -1;
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

}  // namespace mirvex

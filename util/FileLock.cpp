// Advisory file locks with a bounded wait.
#include "FileLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <thread>

namespace mirvex {

int LockWholeFile(int fd, TLockKind kind, std::chrono::milliseconds timeout) {
    struct flock lock {};
    lock.l_type = kind == TLockKind::Exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;  // from 0, length 0: the whole file, however it grows
    int command = F_OFD_SETLK;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Pauses grow from 1 ms to 25 ms, with some randomness so that waiting
    // programs do not keep trying in step.
    std::minstd_rand jitter(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(fd));
    auto pause = std::chrono::microseconds(1000);
    for (;;) {
        if (::fcntl(fd, command, &lock) == 0) return 0;
        const int error = errno;
        if (error == EINVAL && command == F_OFD_SETLK) {
            command = F_SETLK;  // no open-file-description locks here
            continue;
        }
        if (error == EINTR) continue;
        if (error != EAGAIN && error != EACCES) return error;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return ETIMEDOUT;
        const auto wait = std::min<std::chrono::microseconds>(
            pause + std::chrono::microseconds(jitter() % 1000),
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - now));
        std::this_thread::sleep_for(wait);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::microseconds(25000));
    }
}

}  // namespace mirvex

// Advisory byte-range locks (fcntl) on the whole of a file that several
// programs share, taken with a bounded wait.
//
// Open-file-description locks are used where the system has them (two
// holders in one process exclude each other as two processes do, and
// closing another descriptor of the file does not let go of the lock);
// otherwise classic POSIX record locks, which a process loses when it
// closes any descriptor of the file, so the holder must keep to the one
// descriptor it locked. Both kinds reach other machines over NFS (through
// the lock manager) and over SMB mounts that pass byte-range locks on;
// flock(2) would not.
#pragma once

#include <chrono>

namespace mirvex {

enum class TLockKind { Shared, Exclusive };

// Locks the whole file open at `fd` (for reading for Shared, for writing
// for Exclusive), trying again with growing pauses for at most `timeout`.
// Returns 0, ETIMEDOUT when other holders kept it that long, or the errno
// of a lock the system refuses (ENOLCK: no lock manager, for one). The lock
// goes when the descriptor is closed.
int LockWholeFile(int fd, TLockKind kind, std::chrono::milliseconds timeout);

}  // namespace mirvex

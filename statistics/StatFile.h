// The statistics file as a file that many programs share: opened and
// locked for the length of one operation, created when missing with the
// permissions of those who may write in its folder, and the reasons an
// operation on it fails.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "util/Stream.h"

namespace mirvex {

enum class TStatError {
    None,
    NoFile,   // no statistics path
    Busy,     // the lock could not be had in time (or the system has no locks)
    Access,   // no right to read or write the file, or a read-only file system
    NoSpace,  // the disk or the user's quota is full
    Damaged,  // the file is not a statistics archive, or its directory is damaged
    Full,     // every entry name is taken
    Io,       // any other failure of the system
    Gone,     // the record to delete is no longer in the file
    Changed,  // the file holds another record under the record's entry name
};

struct TStatStatus {
    TStatError Code = TStatError::None;
    std::string Message;  // English: what failed, the path and the system's reason
    bool Ok() const { return Code == TStatError::None; }
};

// The status for a failure with `errno` value `error`.
TStatStatus StatusFromErrno(int error, const std::string& what);

// How long an operation waits for another program's lock; 20 seconds
// unless a test shortens it.
std::chrono::milliseconds StatLockTimeout();
void SetStatLockTimeout(std::chrono::milliseconds timeout);

// The permission bits of a statistics file created in `folder`: read and
// write for the owner, and for the folder's group and others what the
// folder grants them (write when they may write in it, read when they may
// read it), whatever the creator's umask.
unsigned ModeForNewStatFile(const std::string& folder);

class TStatFile {
public:
    // Opens the file for reading and takes a shared lock. Null with
    // `status` Ok when there is no file; null with a failure otherwise. A
    // lock not had in time is not a failure here: the reader goes on
    // without it and its checks catch what it reads torn.
    static std::unique_ptr<TStatFile> OpenForReading(const std::string& path, TStatStatus& status);
    // Opens the file for reading and writing and takes the exclusive lock;
    // with `create`, a missing file is created first, as an empty archive.
    static std::unique_ptr<TStatFile> OpenForWriting(const std::string& path, TStatStatus& status, bool create);

    TFileStream& Stream() { return *m_stream; }

private:
    explicit TStatFile(std::unique_ptr<TFileStream> stream) : m_stream(std::move(stream)) {}
    std::unique_ptr<TFileStream> m_stream;
};

}  // namespace mirvex

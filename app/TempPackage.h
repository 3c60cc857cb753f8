// The temporary copy of the test package. It holds the whole test with its
// right answers, so it lives in a folder of the user's own under the
// temporary folder ("mirvex-<uid>", mode 0700), is created with mode 0600
// under a name that appears only once the file is held, and goes away when
// the program ends, when SIGTERM, SIGINT or SIGHUP end it, and, after a
// kill that left it behind, at the next start of the program by the same
// user. A running program holds a lock on its package, which is how the
// next start tells a leftover from a package in use.
#pragma once

#include <string>

#include "util/Stream.h"

namespace mirvex {

class TTempPackage {
public:
    TTempPackage() = default;
    ~TTempPackage();
    TTempPackage(const TTempPackage&) = delete;
    TTempPackage& operator=(const TTempPackage&) = delete;

    // The user's own folder under `tempFolder` (with a trailing "/"),
    // created when missing. When that name is taken by something that is
    // not a folder of this user closed to others, a fresh folder of a
    // random name is made instead. Empty when neither can be had.
    static std::string PrivateFolder(const std::string& tempFolder);
    // Deletes the packages in `folder` that no running program holds;
    // returns how many.
    static int RemoveLeftovers(const std::string& folder);

    // Writes `bytes` as the file `name` in the private folder of
    // `tempFolder`, first removing the leftovers there. False when the
    // file cannot be written whole (nothing is left behind then).
    [[nodiscard]] bool Write(const std::string& tempFolder, const std::string& name, const TBytes& bytes);
    const std::string& Path() const { return m_path; }
    // Deletes the file (if any) and lets go of it.
    void Remove();

private:
    int m_fd = -1;
    int m_slot = -1;  // in the table the signal handler reads
    std::string m_path;
};

}  // namespace mirvex

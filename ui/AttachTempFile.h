// The temporary file through which a viewer hands an attachment's data to
// the platform's player or picture loader: written under the attachment's
// made-safe name in the temporary folder, never through a link, and held
// so that a second viewer of the same name writes a file of its own.
#pragma once

#include <string>

#include "model/Attach.h"

namespace mirvex::ui {

class TAttachTempFile {
public:
    TAttachTempFile() = default;
    ~TAttachTempFile() { Remove(); }
    TAttachTempFile(const TAttachTempFile&) = delete;
    TAttachTempFile& operator=(const TAttachTempFile&) = delete;

    // Writes the attachment's data to TempFolder + SafeAttachFileName. A file
    // already there is replaced when it can be deleted; when it is held by
    // a live viewer (of this or another program) or cannot be deleted,
    // UniqueFileName's path is used instead. The file is created afresh
    // (never opened through an existing name or a symbolic link) and is
    // readable by its owner only. False, with no file left, when it cannot
    // be written. Replaces the file this object held before.
    [[nodiscard]] bool Write(const TAttach& attach);
    // Empty while no file is held.
    const std::string& Path() const { return m_path; }
    // Deletes the file if it still exists and lets its name go.
    void Remove();
    // Lets the file go without deleting it (the caller deletes it); its path.
    std::string Release();

    // Whether a viewer currently holds the file at `path`.
    static bool IsHeld(const std::string& path);

private:
    std::string m_path;
    // Open while the file lives; its shared lock marks the file as in use.
    int m_fd = -1;
};

}  // namespace mirvex::ui

// The desktop's "open" of a file.
#include "ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace mirvex::reports {
namespace {

// Function-local static, so the hook exists on first use and both functions below share it.
std::function<void(const QString&)>& Hook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

}  // namespace

void OpenDocument(const QString& path) {
    if (Hook()) {
        Hook()(path);
        return;
    }
    // Whether the desktop manages to open the file is not checked.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void SetOpenDocumentHook(std::function<void(const QString&)> hook) { Hook() = std::move(hook); }

}  // namespace mirvex::reports

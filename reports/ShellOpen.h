// Opens an exported file with the program the desktop associates with it.
// Failing to open it is not an error of the export.
#pragma once

#include <QString>
#include <functional>

namespace mirvex::reports {

void OpenDocument(const QString& path);

// ---- test seam: with a hook set, the hook is told the path instead.
void SetOpenDocumentHook(std::function<void(const QString&)> hook);

}  // namespace mirvex::reports

// The Qt application the tool needs for documents, fonts and images,
// created on first use on the offscreen platform unless one is chosen.
#pragma once

#include <QString>
#include <memory>
#include <string>

class QApplication;

namespace mirvex::tools {

void EnsureGuiApplication();
// Ends that application, if one was made, while the rest of the program
// still exists: destroyed among the static objects at exit it would outlive
// Qt's own thread storage and say so on standard error.
void ReleaseGuiApplication();

// The widget application of a subcommand that opens a window (view,
// preview), with the program's name and Qt's Russian texts.
std::unique_ptr<QApplication> MakeWindowApplication();

// A failure of a subcommand that opens a window: said on standard error
// for the terminal, and also in a message box captioned `caption` when
// started from the desktop, where nobody reads standard error. Returns
// the exit status 1.
int FailInWindow(const QString& caption, const std::string& message);

}  // namespace mirvex::tools

// The Qt application the tool needs for documents, fonts and images,
// created on first use on the offscreen platform unless one is chosen.
#pragma once

namespace mirvex::tools {

void EnsureGuiApplication();
// Ends that application, if one was made, while the rest of the program
// still exists: destroyed among the static objects at exit it would outlive
// Qt's own thread storage and say so on standard error.
void ReleaseGuiApplication();

}  // namespace mirvex::tools

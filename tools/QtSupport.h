// The Qt application the tool needs for documents, fonts and images,
// created on first use on the offscreen platform unless one is chosen.
#pragma once

namespace mirvex::tools {

void EnsureGuiApplication();

}  // namespace mirvex::tools

// The pictures the result windows draw: the twelve testing-log icons and
// the glyphs of the report's buttons, drawn as SVG in the reports resource.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace mirvex::reports {

constexpr int kLogIconCount = 12;

// The 16 x 16 icon of a log code; a null pixmap outside 0..11.
QPixmap LogIcon(int code);
// A button glyph by its resource name ("print", "export", "log", ...).
QIcon ToolIcon(const char* name);

}  // namespace mirvex::reports

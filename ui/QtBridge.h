// The user interface's side of the core's conventions: code page 1251
// texts to and from QString, and colours stored as 0x00BBGGRR numbers.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirvex::ui {

QString FromCp1251(std::string_view text);
std::string ToCp1251(const QString& text);

// A stored colour (red in the low byte). Numbers with the top byte 0xFF
// name the system's colours by their index; the few the tests can carry
// are mapped to the palette, any other gives `fallback`.
QColor ColorFromNumber(std::int32_t value, const QColor& fallback = QColor(Qt::black));
std::int32_t ColorToNumber(const QColor& color);

}  // namespace mirvex::ui

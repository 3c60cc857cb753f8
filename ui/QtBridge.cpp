// Texts and colours between the core and Qt.
#include "QtBridge.h"

#include <QApplication>
#include <QPalette>

#include "util/Cp1251.h"

namespace mirvex::ui {

// Both conversions pass through a UTF-8 std::string between CP1251 and QString.
QString FromCp1251(std::string_view text) { return QString::fromStdString(Cp1251ToUtf8(text)); }

std::string ToCp1251(const QString& text) { return Utf8ToCp1251(text.toStdString()); }

QColor ColorFromNumber(std::int32_t value, const QColor& fallback) {
    const auto v = static_cast<std::uint32_t>(value);
    // An all-ones top byte marks a system colour whose index is in the low byte. The supported
    // indices map to palette roles, and any other index gives the fallback.
    if ((v & 0xFF000000u) == 0xFF000000u) {
        const QPalette palette = QApplication::palette();
        switch (v & 0xFFu) {
            case 5: return palette.color(QPalette::Base);        // window
            case 8: return palette.color(QPalette::Text);        // window text
            case 15: return palette.color(QPalette::Button);     // button face
            case 18: return palette.color(QPalette::ButtonText); // button text
            case 24: return palette.color(QPalette::ToolTipBase); // info background
            default: return fallback;
        }
    }
    // Any other nonzero top byte gives the fallback.
    if ((v & 0xFF000000u) != 0) return fallback;
    // The low byte is red, then green, then blue: 0x00FF8000 gives red 0, green 128 and blue 255.
    return QColor(static_cast<int>(v & 0xFFu), static_cast<int>((v >> 8) & 0xFFu), static_cast<int>((v >> 16) & 0xFFu));
}

// This is the reverse of the plain RGB case. Alpha is dropped, and system colours come back as
// their palette RGB, not as an index.
std::int32_t ColorToNumber(const QColor& color) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(color.red()) |
                                     (static_cast<std::uint32_t>(color.green()) << 8) |
                                     (static_cast<std::uint32_t>(color.blue()) << 16));
}

}  // namespace mirvex::ui

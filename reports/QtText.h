// Texts crossing from the core (code page 1251 bytes) into Qt and back.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "util/Cp1251.h"

namespace mirvex::reports {

inline QString FromCp1251(std::string_view text) { return QString::fromStdString(Cp1251ToUtf8(text)); }
inline std::string ToCp1251(const QString& text) { return Utf8ToCp1251(text.toStdString()); }

}  // namespace mirvex::reports

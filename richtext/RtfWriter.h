// Writes a QTextDocument as RTF that the reader reads back with its text
// and formatting: fonts, sizes, colours, bold, italic, underline, strike,
// scripts, alignment, indents and spacing, lists, tables and pictures (as
// PNG). Text is in code page 1251 (\'hh), other characters as \uN.
#pragma once

#include <QTextDocument>
#include <string>

namespace mirvex::richtext {

std::string WriteRtf(const QTextDocument& doc);

}  // namespace mirvex::richtext

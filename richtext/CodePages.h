// The single-byte code pages RTF streams of this system use: 1251 for
// Cyrillic, 1252 for the Western default, and the Symbol font's bullets.
#pragma once

#include <QChar>
#include <QString>
#include <optional>

namespace mirvex::richtext {

// The character of byte `b` in code page `codePage` (1251, 1252; any other
// page reads as 1252). Undefined bytes give U+FFFD.
QChar DecodeByte(int codePage, unsigned char b);
// The Symbol font's byte: its bullet (0xB7) and the Latin letters it shares.
QChar DecodeSymbolByte(unsigned char b);
// The code page 1251 byte of `c`, or none.
std::optional<unsigned char> EncodeCp1251(QChar c);
// The code page of an RTF \fcharset value, or none for "use the document's".
std::optional<int> CodePageOfCharset(int charset);

}  // namespace mirvex::richtext

// Code page tables, built once from the core's 1251 codec and the fixed
// 1252 block 0x80-0x9F.
#include "CodePages.h"

#include <QHash>
#include <array>

#include "util/Cp1251.h"

namespace mirvex::richtext {
namespace {

// Three lookup tables filled once: byte to character for 1251 and 1252, and the reverse map for
// 1251 that EncodeCp1251 searches.
struct TTables {
    std::array<QChar, 256> Cp1251{};
    std::array<QChar, 256> Cp1252{};
    QHash<char16_t, unsigned char> To1251;

    TTables() {
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, static_cast<char>(b));
            const QString s = QString::fromUtf8(Cp1251ToUtf8(one));
            // Each byte is decoded on its own through the core codec; a byte that does not give
            // exactly one UTF-16 unit becomes U+FFFD.
            Cp1251[static_cast<std::size_t>(b)] = s.size() == 1 ? s[0] : QChar(QChar::ReplacementCharacter);
            // Starts as Latin-1, where byte value equals code point; the loop below then
            // overwrites the block from 0x80.
            Cp1252[static_cast<std::size_t>(b)] = QChar(static_cast<char16_t>(b));
        }
        // Windows 1252 differs from Latin-1 only in 0x80-0x9F.
        static const char16_t k80[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                         0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
        for (int i = 0; i < 32; ++i) Cp1252[static_cast<std::size_t>(0x80 + i)] = QChar(k80[i]);
        // Entries holding U+FFFD are left out, so the replacement character has no 1251 byte. When
        // two bytes decode to the same character, the later byte wins, since insert replaces the
        // value.
        for (int b = 0; b < 256; ++b) {
            const QChar c = Cp1251[static_cast<std::size_t>(b)];
            if (c != QChar(QChar::ReplacementCharacter)) To1251.insert(c.unicode(), static_cast<unsigned char>(b));
        }
    }
};

const TTables& Tables() {
    // A function-local static: built on first use, and the language makes its initialization
    // thread-safe.
    static const TTables tables;
    return tables;
}

}  // namespace

QChar DecodeByte(int codePage, unsigned char b) {
    return codePage == 1251 ? Tables().Cp1251[b] : Tables().Cp1252[b];
}

QChar DecodeSymbolByte(unsigned char b) {
    if (b == 0xB7) return QChar(0x2022);
    return Tables().Cp1252[b];
}

std::optional<unsigned char> EncodeCp1251(QChar c) {
    const auto it = Tables().To1251.constFind(c.unicode());
    if (it == Tables().To1251.constEnd()) return std::nullopt;
    return it.value();
}

// Charsets not listed fall back to 1252. 0 and 1 give none, so the reader uses the page set by
// \ansicpg; 204 gives 1251.
std::optional<int> CodePageOfCharset(int charset) {
    switch (charset) {
        case 204: return 1251;
        case 0:
        case 1: return std::nullopt;
        case 2: return -1;  // the Symbol font
        default: return 1252;
    }
}

}  // namespace mirvex::richtext

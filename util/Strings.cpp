// String helpers.
#include "Strings.h"

#include <limits>

namespace mirvex {
namespace {

// Casting to unsigned char keeps code page 1251 letters (bytes 0x80 and up) from counting as
// blanks; as signed char they would be negative and so below 0x20.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

template <typename T>
std::optional<T> ParseInteger(std::string_view text) {
    // Only spaces and tabs are skipped in front. Any other leading control byte fails in the digit
    // loop.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // A sign is taken once, before any hexadecimal prefix, so "-$10" parses and "$-10" fails.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // An empty text, or a sign or prefix with no digits after it, gives no value.
    if (i >= text.size()) return std::nullopt;
    using U = std::make_unsigned_t<T>;
    // The limit is the magnitude allowed. For int32 it is 2147483647 when positive and 2147483648
    // when negative, so "-2147483648" ends with value 2147483648, which the final negation wraps
    // to the minimum.
    const U limit = negative ? static_cast<U>(std::numeric_limits<T>::max()) + 1
                             : static_cast<U>(std::numeric_limits<T>::max());
    U value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        // Tests whether value * base + digit would exceed limit without overflowing U. For int32
        // "$FFFFFFFF", the last step has value 0x0FFFFFFF against (0x7FFFFFFF - 15) / 16 =
        // 0x07FFFFFF. It then passes the unsigned bound and yields 0xFFFFFFFF, returned as -1.
        if (value > (limit - digit) / base) {
            // Hexadecimal literals may name the full unsigned range, as in Delphi.
            if (base != 16 || negative) return std::nullopt;
            const U umax = std::numeric_limits<U>::max();
            if (value > (umax - digit) / base) return std::nullopt;
        }
        value = static_cast<U>(value * base + digit);
    }
    if (base == 10 && value > limit) return std::nullopt;
    // The negation is done in unsigned arithmetic, where wrapping is defined, before the
    // conversion back to T.
    return negative ? static_cast<T>(U{0} - value) : static_cast<T>(value);
}

}  // namespace

// A text of only blanks gives an empty string.
std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string TrimLeft(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && IsBlank(text[n - 1])) --n;
    return std::string(text.substr(0, n));
}

// For example, "a\r\nb\n" gives "a" and "b", and "a\n\nb" gives "a", "" and "b". An empty text
// gives no lines.
TStringList SplitLines(std::string_view text) {
    TStringList lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            ++i;
            // CR followed by LF is one break, while LF followed by CR counts as two.
            if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
            start = i;
        } else {
            ++i;
        }
    }
    // Only a last line without a break is added here, which is why a final break adds no empty
    // line.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string JoinLines(const TStringList& lines) {
    std::size_t total = 0;
    // Each line adds two bytes for CR LF, so the reserve covers the whole result.
    for (const auto& line : lines) total += line.size() + 2;
    std::string text;
    text.reserve(total);
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Only the space byte separates, so tabs stay inside pieces. "a  b " gives "a" and "b".
TStringList SplitAtBlanks(std::string_view text) {
    TStringList pieces;
    std::size_t start = 0;
    // The loop also runs when start equals the size, so the piece running to the end is taken.
    // Start then passes the size and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::optional<std::int32_t> TryStrToInt(std::string_view text) { return ParseInteger<std::int32_t>(text); }
std::optional<std::int64_t> TryStrToInt64(std::string_view text) { return ParseInteger<std::int64_t>(text); }

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
    return TryStrToInt(text).value_or(fallback);
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool EndsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

std::string XmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace mirvex

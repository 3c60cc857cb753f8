// Variant conversions for the engine.
#include "VariantMath.h"

#include <cmath>
#include <cstdlib>

#include "util/Cp1251.h"
#include "util/FormatSettings.h"
#include "util/Strings.h"

namespace mirvex {
namespace {

// Reads a trimmed text as a real number, with the locale's decimal separator turned into '.'
// first; '.' itself is still read as one. Empty text, trailing characters or a result that is not
// finite give no value. Example: with ',' as separator, " 2,5 " becomes "2.5" and then 2.5.
std::optional<double> ParseFloat(const std::string& text) {
    std::string s = Trim(text);
    if (s.empty()) return std::nullopt;
    for (char& c : s)
        if (c == FormatSettings().DecimalSeparator) c = '.';
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    // strtod must consume the whole text: "3x" stops at 'x' and gives no value rather than 3.
    if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

// Under the default rounding mode nearbyint sends ties to even (2.5 gives 2, 3.5 gives 4). Values
// beyond ±9e18, close to the int64 limit, and values that are not finite give 0 instead of an
// out-of-range cast.
std::int64_t Round(double d) {
    const double r = std::nearbyint(d);
    if (!std::isfinite(r) || std::fabs(r) > 9.0e18) return 0;
    return static_cast<std::int64_t>(r);
}

}  // namespace

std::int64_t VarInt(const TVariant& v) {
    switch (v.GetKind()) {
        // True counts as -1, and VarAdd and VarMul inherit this: True + 1 is 0.
        case TVariant::Kind::Boolean: return v.AsBoolean() ? -1 : 0;
        case TVariant::Kind::Integer: return v.AsInteger();
        case TVariant::Kind::Float:
        case TVariant::Kind::DateTime: return Round(v.AsFloat());
        case TVariant::Kind::String:
            // A whole-number text is taken exactly, before the real-number path, which would lose
            // precision above 2^53. "2.5" fails here and is read by ParseFloat, then rounded to 2.
            if (auto i = TryStrToInt64(Trim(v.AsString()))) return *i;
            if (auto d = ParseFloat(v.AsString())) return Round(*d);
            return 0;
        default: return 0;
    }
}

double VarFloat(const TVariant& v) {
    switch (v.GetKind()) {
        case TVariant::Kind::Boolean: return v.AsBoolean() ? -1 : 0;
        case TVariant::Kind::Integer: return static_cast<double>(v.AsInteger());
        case TVariant::Kind::Float:
        case TVariant::Kind::DateTime: return v.AsFloat();
        case TVariant::Kind::String: return ParseFloat(v.AsString()).value_or(0);
        default: return 0;
    }
}

bool VarBool(const TVariant& v) {
    switch (v.GetKind()) {
        case TVariant::Kind::Boolean: return v.AsBoolean();
        case TVariant::Kind::Integer: return v.AsInteger() != 0;
        case TVariant::Kind::Float:
        case TVariant::Kind::DateTime: return v.AsFloat() != 0;
        case TVariant::Kind::String: {
            const std::string t = Trim(v.AsString());
            if (SameTextAscii(t, "true")) return true;
            // Other text is true only when it reads as a nonzero number: "yes" and "0.0" are
            // false, "-1" is true.
            return ParseFloat(t).value_or(0) != 0;
        }
        default: return false;
    }
}

std::optional<std::string> VarText(const TVariant& v) {
    switch (v.GetKind()) {
        // Empty gives an empty text; kinds outside the switch (null, arrays) give none.
        case TVariant::Kind::Empty: return std::string();
        case TVariant::Kind::Boolean: return std::string(v.AsBoolean() ? "True" : "False");
        case TVariant::Kind::Integer: return std::to_string(v.AsInteger());
        case TVariant::Kind::Float: return FloatToStr(v.AsFloat());
        case TVariant::Kind::DateTime: return DateTimeToStr(v.AsFloat());
        case TVariant::Kind::String: return v.AsString();
        default: return std::nullopt;
    }
}

namespace {

// Kinds that take the integer path in VarAdd and VarMul; Empty takes part as 0.
bool Integral(const TVariant& v) {
    const auto k = v.GetKind();
    if (k == TVariant::Kind::Integer || k == TVariant::Kind::Boolean || k == TVariant::Kind::Empty) return true;
    // A text that reads as a whole number takes part as an integer.
    return k == TVariant::Kind::String && TryStrToInt64(Trim(v.AsString())).has_value();
}

}  // namespace

TVariant VarAdd(const TVariant& a, const TVariant& b) {
    if (Integral(a) && Integral(b)) {
        std::int64_t sum = 0;
        // On 64-bit overflow the sum falls through to real arithmetic instead of wrapping:
        // INT64_MAX + 1 gives about 9.22e18 as a real.
        if (!__builtin_add_overflow(VarInt(a), VarInt(b), &sum)) return TVariant(sum);
    }
    // Mixed or fractional operands add as reals: "1.5" + 2 gives 3.5, and a text that does not
    // parse adds as 0.
    return TVariant(VarFloat(a) + VarFloat(b));
}

TVariant VarMul(const TVariant& a, const TVariant& b) {
    if (Integral(a) && Integral(b)) {
        std::int64_t product = 0;
        if (!__builtin_mul_overflow(VarInt(a), VarInt(b), &product)) return TVariant(product);
    }
    return TVariant(VarFloat(a) * VarFloat(b));
}

}  // namespace mirvex

// The standard routines, with Delphi's semantics and the core's format
// settings.
#include "Builtins.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <unordered_map>
#include <vector>

#include "util/Cp1251.h"
#include "util/DateTime.h"
#include "util/FormatSettings.h"
#include "util/Stream.h"
#include "util/Strings.h"

namespace mirvex::script {
namespace {

namespace fs = std::filesystem;

// One generator serves Random, Randomize and SeedScriptRandom. Its fixed start seed gives a run
// that never calls Randomize the same numbers every time.
std::mt19937_64& Rng() {
    static std::mt19937_64 rng(12345);
    return rng;
}

// Each helper reads argument i after Deref, so a value passed by reference is read the same way as
// a plain one.
const std::string& S(TNativeCall& c, std::size_t i) { return c.Arg(i).Deref().Str(); }
std::int64_t I(TNativeCall& c, std::size_t i) { return c.Arg(i).Deref().Int(); }
double F(TNativeCall& c, std::size_t i) { return c.Arg(i).Deref().Flt(); }
bool B(TNativeCall& c, std::size_t i) { return c.Arg(i).Deref().Bool(); }
TValue Str(std::string s) { return TValue::String(std::move(s)); }
TValue Int(std::int64_t v) { return TValue::Integer(v); }
TValue Flt(double v) { return TValue::Float(v); }
TValue Bool(bool v) { return TValue::Boolean(v); }

[[noreturn]] void InvalidOp() { RaiseError("EInvalidOp", "Invalid floating point operation"); }

double Checked(double v) { return CheckedFloatResult(v); }

// Doubles outside the Int64 range, NaN and infinities raise EInvalidOp before the cast. The lower
// bound, -2^63, is itself accepted, while 1e19 is not.
std::int64_t ToInt64(double r) {
    if (!std::isfinite(r) || r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) InvalidOp();
    return static_cast<std::int64_t>(r);
}

// Called before a string is grown, so an oversized result raises EOutOfMemory instead of being
// built.
void CheckLength(std::int64_t n) {
    if (n > ScriptLimits().MaxStringLength) RaiseError("EOutOfMemory", "Out of memory");
}

// ---- conversions

TValue IntToStrFn(TNativeCall& c) { return Str(std::to_string(I(c, 0))); }
// Leading and trailing spaces are trimmed first, so ' 42 ' gives 42. The error message quotes the
// input as it was given.
TValue StrToIntFn(TNativeCall& c) {
    if (auto v = TryStrToInt64(Trim(S(c, 0)))) return Int(*v);
    RaiseConvertError("'" + S(c, 0) + "' is not a valid integer value");
}
TValue StrToIntDefFn(TNativeCall& c) {
    if (auto v = TryStrToInt64(Trim(S(c, 0)))) return Int(*v);
    return Int(I(c, 1));
}
TValue FloatToStrFn(TNativeCall& c) { return Str(ScriptFloatToStr(F(c, 0))); }
// Unlike StrToInt, the text is passed on untrimmed.
TValue StrToFloatFn(TNativeCall& c) {
    double d = 0;
    if (ScriptTryStrToFloat(S(c, 0), d)) return Flt(d);
    RaiseConvertError("'" + S(c, 0) + "' is not a valid floating point value");
}
TValue StrToFloatDefFn(TNativeCall& c) {
    double d = 0;
    return Flt(ScriptTryStrToFloat(S(c, 0), d) ? d : F(c, 1));
}
// Values that fit 32 bits are printed as 32-bit two's complement, so -1 gives FFFFFFFF. Larger
// values use all 64 bits, so 4294967296 gives 100000000.
TValue IntToHexFn(TNativeCall& c) {
    const std::int64_t v = I(c, 0);
    char buffer[32];
    if (v >= INT32_MIN && v <= INT32_MAX)
        std::snprintf(buffer, sizeof buffer, "%X", static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
    else
        std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(v));
    std::string text = buffer;
    // The digit count only pads with leading zeros and never cuts: IntToHex(255, 4) gives 00FF,
    // and IntToHex(65535, 2) gives FFFF. Padding stops at 64 digits.
    const std::int64_t digits = c.Count() > 1 ? std::min<std::int64_t>(I(c, 1), 64) : 0;
    while (static_cast<std::int64_t>(text.size()) < digits) text.insert(text.begin(), '0');
    return Str(text);
}
TValue BoolToStrFn(TNativeCall& c) {
    // Without the second argument, True is written as -1 and False as 0.
    const bool names = c.Count() > 1 && B(c, 1);
    if (names) return Str(B(c, 0) ? "True" : "False");
    return Str(B(c, 0) ? "-1" : "0");
}
TValue FormatFn(TNativeCall& c) {
    const TValue& array = c.Arg(1).Deref();
    std::vector<TFormatArg> args;
    std::vector<std::string> strings;
    const std::size_t n = array.Array() ? array.Array()->Items.size() : 0;
    // The reserve must cover every string pushed below, because args keeps string_views into
    // strings and a reallocation would leave them dangling. At most one string is pushed per item,
    // so n is enough.
    strings.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const TValue& v = array.Array()->Items[i].Deref();
        switch (v.Tag()) {
            case TValueTag::Integer: args.emplace_back(static_cast<long long>(v.Int())); break;
            case TValueTag::Float:
            // Dates are passed as their floating-point value.
            case TValueTag::DateTime: args.emplace_back(v.Flt()); break;
            case TValueTag::String:
                strings.push_back(v.Str());
                args.emplace_back(std::string_view(strings.back()));
                break;
            case TValueTag::Boolean:
                strings.push_back(v.Bool() ? "True" : "False");
                args.emplace_back(std::string_view(strings.back()));
                break;
            default:
                strings.push_back(VarToString(v));
                args.emplace_back(std::string_view(strings.back()));
        }
    }
    return Str(Format(S(c, 0), args.data(), args.size()));
}

// ---- strings

TValue CopyFn(TNativeCall& c) {
    const std::string& s = S(c, 0);
    std::int64_t index = I(c, 1);
    const std::int64_t len = static_cast<std::int64_t>(s.size());
    std::int64_t count = c.Count() > 2 ? I(c, 2) : len;
    // Indexes are 1-based. An index below 1 counts as 1, and the count is cut at the string's end.
    // Copy('abcdef', 5, 10) gives 'ef' and Copy('abc', 0, 2) gives 'ab'. A start past the end, or
    // a count of 0 or less, gives ''.
    if (index < 1) index = 1;
    if (index > len || count <= 0) return TValue::EmptyString();
    count = std::min(count, len - index + 1);
    return Str(s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count)));
}
TValue PosFn(TNativeCall& c) {
    const std::string& sub = S(c, 0);
    // An empty search string is never found.
    if (sub.empty()) return Int(0);
    const std::size_t at = S(c, 1).find(sub);
    return Int(at == std::string::npos ? 0 : static_cast<std::int64_t>(at) + 1);
}
TValue LengthFn(TNativeCall& c) {
    const TValue& v = c.Arg(0).Deref();
    if (v.Tag() == TValueTag::String) return Int(static_cast<std::int64_t>(v.Str().size()));
    // An array value without array storage counts as empty. Types other than string and array give
    // 0.
    if (v.Tag() == TValueTag::Array) return Int(v.Array() ? static_cast<std::int64_t>(v.Array()->Items.size()) : 0);
    return Int(0);
}
TValue LowFn(TNativeCall& c) {
    const TValue& v = c.Arg(0).Deref();
    if (v.Tag() == TValueTag::Array) return Int(v.Array() ? v.Array()->Low : 0);
    // Strings start at 1. Values that are neither strings nor arrays give 0.
    return Int(v.Tag() == TValueTag::String ? 1 : 0);
}
TValue HighFn(TNativeCall& c) {
    const TValue& v = c.Arg(0).Deref();
    // An empty array gives Low - 1, so with Low 0 the result is -1 and a loop from Low to High
    // does not run.
    if (v.Tag() == TValueTag::Array)
        return Int(v.Array() ? v.Array()->Low + static_cast<std::int64_t>(v.Array()->Items.size()) - 1 : -1);
    return Int(v.Tag() == TValueTag::String ? static_cast<std::int64_t>(v.Str().size()) : 0);
}
// SetLength for strings and dynamic arrays; the checker passes the
// element type's default value as a hidden third argument.
TValue SetLengthFn(TNativeCall& c) {
    TValue& target = c.Arg(0).Deref();
    // A negative length counts as 0. A grown string is padded with spaces.
    const std::int64_t n = std::max<std::int64_t>(0, I(c, 1));
    if (target.Tag() == TValueTag::String) {
        CheckLength(n);
        target.MutableStr().resize(static_cast<std::size_t>(n), ' ');
        return {};
    }
    if (n > ScriptLimits().MaxArrayLength) RaiseError("EOutOfMemory", "Out of memory");
    // The array returned by UniqueArray is resized and marked dynamic. Without the hidden third
    // argument, new items are default TValues.
    TArrayObject& array = target.UniqueArray();
    array.Dynamic = true;
    array.Items.resize(static_cast<std::size_t>(n), c.Count() > 2 ? c.Arg(2).Deref() : TValue());
    return {};
}
TValue DeleteFn(TNativeCall& c) {
    std::string& s = c.Arg(0).Deref().MutableStr();
    const std::int64_t index = I(c, 1), count = I(c, 2);
    const std::int64_t len = static_cast<std::int64_t>(s.size());
    // An index outside 1..Length, or a count of 0 or less, leaves the string alone. The count is
    // cut at the end: deleting 10 characters from index 4 of 'hello' leaves 'hel'.
    if (index < 1 || index > len || count <= 0) return {};
    s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(std::min(count, len - index + 1)));
    return {};
}
TValue InsertFn(TNativeCall& c) {
    // sub is copied before MutableStr is called. The copy does not depend on the target's storage
    // when both arguments name the same variable.
    const std::string sub = S(c, 0);
    std::string& s = c.Arg(1).Deref().MutableStr();
    std::int64_t index = I(c, 2);
    const std::int64_t len = static_cast<std::int64_t>(s.size());
    if (sub.empty()) return {};
    CheckLength(len + static_cast<std::int64_t>(sub.size()));
    // The index is clamped to 1..Length+1. Inserting 'x' into 'ab' at 99 gives 'abx', and at 0
    // gives 'xab'.
    if (index < 1) index = 1;
    if (index > len + 1) index = len + 1;
    s.insert(static_cast<std::size_t>(index - 1), sub);
    return {};
}
TValue UpperCaseFn(TNativeCall& c) { return Str(UpperCaseAscii(S(c, 0))); }
TValue LowerCaseFn(TNativeCall& c) {
    std::string s = S(c, 0);
    // Only ASCII letters change. Bytes above 127 are left as they are; AnsiLowerCase covers code
    // page 1251.
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    return Str(s);
}
TValue AnsiUpperCaseFn(TNativeCall& c) { return Str(UpperCase1251(S(c, 0))); }
TValue AnsiLowerCaseFn(TNativeCall& c) { return Str(LowerCase1251(S(c, 0))); }
TValue TrimFn(TNativeCall& c) { return Str(Trim(S(c, 0))); }
TValue TrimLeftFn(TNativeCall& c) { return Str(TrimLeft(S(c, 0))); }
TValue TrimRightFn(TNativeCall& c) { return Str(TrimRight(S(c, 0))); }
TValue StringReplaceFn(TNativeCall& c) {
    const std::string& s = S(c, 0);
    const std::string& from = S(c, 1);
    const std::string& to = S(c, 2);
    const TSetObject* flags = c.Arg(3).Deref().SetObj();
    // Set bit 0 is rfReplaceAll and bit 1 is rfIgnoreCase, the values FindBuiltinConstant gives
    // those names. A missing set means neither flag.
    const bool all = flags && flags->Bits.test(0);
    const bool ignoreCase = flags && flags->Bits.test(1);
    // An empty search string would match everywhere, so the input comes back unchanged.
    if (from.empty()) return Str(s);
    // Case is ignored by searching uppercased copies while copying text from the original s. The
    // positions found in hay are used on s, so this relies on UpperCase1251 keeping the length.
    const std::string hay = ignoreCase ? UpperCase1251(s) : s;
    const std::string needle = ignoreCase ? UpperCase1251(from) : from;
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = hay.find(needle, pos);
        if (at == std::string::npos) break;
        out.append(s, pos, at - pos);
        out += to;
        // The length limit is checked after each replacement. Example: 'aXa' with 'a' replaced by
        // 'bb' gives 'bbXbb' with rfReplaceAll and 'bbXa' without it.
        CheckLength(static_cast<std::int64_t>(out.size()));
        pos = at + needle.size();
        if (!all) break;
    }
    out.append(s, pos, std::string::npos);
    return Str(out);
}
TValue StringOfCharFn(TNativeCall& c) {
    const std::string& ch = S(c, 0);
    const std::int64_t n = I(c, 1);
    // Only the first byte of the character argument is repeated.
    if (ch.empty() || n <= 0) return TValue::EmptyString();
    CheckLength(n);
    return Str(std::string(static_cast<std::size_t>(n), ch[0]));
}
TValue QuotedStrFn(TNativeCall& c) {
    std::string out = "'";
    for (char ch : S(c, 0)) {
        out += ch;
        // Each single quote is doubled, so it's becomes 'it''s'.
        if (ch == '\'') out += '\'';
    }
    return Str(out + "'");
}
TValue ChrFn(TNativeCall& c) {
    const std::int64_t v = I(c, 0);
    // The result is a one-byte string, so codes outside 0..255 raise a range error.
    if (v < 0 || v > 255) RaiseRangeError();
    return Str(std::string(1, static_cast<char>(v)));
}
TValue OrdFn(TNativeCall& c) {
    const TValue& v = c.Arg(0).Deref();
    switch (v.Tag()) {
        case TValueTag::Integer: return v;
        case TValueTag::Boolean: return Int(v.Bool() ? 1 : 0);
        case TValueTag::String:
            // The byte is read unsigned, so character 0xC0 gives 192 rather than a negative
            // number.
            if (v.Str().size() == 1) return Int(static_cast<unsigned char>(v.Str()[0]));
            RaiseConvertError("Ord needs a single character");
        default: RaiseConvertError("Ord needs an ordinal value");
    }
}
TValue IncFn(TNativeCall& c) {
    TValue& v = c.Arg(0).Deref();
    const std::int64_t by = c.Count() > 1 ? I(c, 1) : 1;
    // The sum is done in unsigned arithmetic, which wraps instead of overflowing: incrementing the
    // largest Int64 gives the smallest.
    v.SetInt(static_cast<std::int64_t>(static_cast<std::uint64_t>(v.Int()) + static_cast<std::uint64_t>(by)));
    return {};
}
TValue DecFn(TNativeCall& c) {
    TValue& v = c.Arg(0).Deref();
    const std::int64_t by = c.Count() > 1 ? I(c, 1) : 1;
    v.SetInt(static_cast<std::int64_t>(static_cast<std::uint64_t>(v.Int()) - static_cast<std::uint64_t>(by)));
    return {};
}
// Succ and Pred wrap the same way as Inc and Dec.
TValue SuccFn(TNativeCall& c) { return Int(static_cast<std::int64_t>(static_cast<std::uint64_t>(I(c, 0)) + 1)); }
TValue PredFn(TNativeCall& c) { return Int(static_cast<std::int64_t>(static_cast<std::uint64_t>(I(c, 0)) - 1)); }

// ---- numbers

TValue RoundFn(TNativeCall& c) { return Int(ToInt64(std::nearbyint(F(c, 0)))); }
// Trunc cuts toward zero, so -2.7 gives -2. Like Round, it raises EInvalidOp outside the Int64
// range through ToInt64.
TValue TruncFn(TNativeCall& c) { return Int(ToInt64(std::trunc(F(c, 0)))); }
TValue IntFn(TNativeCall& c) { return Flt(std::trunc(F(c, 0))); }
// The fraction keeps the sign, so Frac(-1.25) gives -0.25.
TValue FracFn(TNativeCall& c) { return Flt(F(c, 0) - std::trunc(F(c, 0))); }
TValue AbsFn(TNativeCall& c) {
    const TValue& v = c.Arg(0).Deref();
    // Negation is done in unsigned arithmetic so that it cannot overflow a signed value.
    if (v.Tag() == TValueTag::Integer)
        return Int(v.Int() < 0 ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v.Int())) : v.Int());
    return Flt(std::fabs(v.Flt()));
}
TValue SqrFn(TNativeCall& c) {
    const TValue& v = c.Arg(0).Deref();
    // Integer squares wrap modulo 2^64, like Inc. Float squares go through CheckedFloatResult.
    if (v.Tag() == TValueTag::Integer)
        return Int(static_cast<std::int64_t>(static_cast<std::uint64_t>(v.Int()) * static_cast<std::uint64_t>(v.Int())));
    return Flt(Checked(v.Flt() * v.Flt()));
}
TValue SqrtFn(TNativeCall& c) {
    // Negative arguments raise EInvalidOp. Ln does the same for zero and below.
    if (F(c, 0) < 0) InvalidOp();
    return Flt(std::sqrt(F(c, 0)));
}
TValue SinFn(TNativeCall& c) { return Flt(Checked(std::sin(F(c, 0)))); }
TValue CosFn(TNativeCall& c) { return Flt(Checked(std::cos(F(c, 0)))); }
TValue ArcTanFn(TNativeCall& c) { return Flt(std::atan(F(c, 0))); }
TValue ExpFn(TNativeCall& c) { return Flt(Checked(std::exp(F(c, 0)))); }
TValue LnFn(TNativeCall& c) {
    if (F(c, 0) <= 0) InvalidOp();
    return Flt(std::log(F(c, 0)));
}
TValue PowerFn(TNativeCall& c) { return Flt(Checked(std::pow(F(c, 0), F(c, 1)))); }
TValue PiFn(TNativeCall&) { return Flt(3.14159265358979323846); }
TValue MinFn(TNativeCall& c) {
    const TValue& a = c.Arg(0).Deref();
    const TValue& b = c.Arg(1).Deref();
    // Two integers give an integer. Any other mix is compared as floats, so Min(1, 2.5) gives the
    // float 1.
    if (a.Tag() == TValueTag::Integer && b.Tag() == TValueTag::Integer) return Int(std::min(a.Int(), b.Int()));
    return Flt(std::min(VarToFloat(a), VarToFloat(b)));
}
TValue MaxFn(TNativeCall& c) {
    const TValue& a = c.Arg(0).Deref();
    const TValue& b = c.Arg(1).Deref();
    if (a.Tag() == TValueTag::Integer && b.Tag() == TValueTag::Integer) return Int(std::max(a.Int(), b.Int()));
    return Flt(std::max(VarToFloat(a), VarToFloat(b)));
}
TValue RandomFn(TNativeCall& c) {
    // Without an argument the result is a float in [0, 1). With n it is an integer from 0 to n -
    // 1, and an n of 0 or less gives 0.
    if (c.Count() == 0) return Flt(std::uniform_real_distribution<double>(0.0, 1.0)(Rng()));
    const std::int64_t n = I(c, 0);
    if (n <= 0) return Int(0);
    return Int(std::uniform_int_distribution<std::int64_t>(0, n - 1)(Rng()));
}
// Seed source set by SetScriptRandomizeSource. While it is empty, Randomize seeds from
// std::random_device.
std::function<std::uint64_t()>& RandomizeSource() {
    static std::function<std::uint64_t()> source;
    return source;
}

TValue RandomizeFn(TNativeCall&) {
    Rng().seed(RandomizeSource() ? RandomizeSource()() : std::random_device{}());
    return {};
}

// ---- dates

TValue NowFn(TNativeCall&) { return TValue::DateTime(Now()); }
TValue DateFn(TNativeCall&) { return TValue::DateTime(Date()); }
TValue TimeFn(TNativeCall&) { return TValue::DateTime(Time()); }
TValue DateToStrFn(TNativeCall& c) { return Str(DateToStr(F(c, 0))); }
TValue TimeToStrFn(TNativeCall& c) { return Str(TimeToStr(F(c, 0))); }
TValue DateTimeToStrFn(TNativeCall& c) { return Str(DateTimeToStr(F(c, 0))); }
TValue FormatDateTimeFn(TNativeCall& c) { return Str(FormatDateTime(S(c, 0), F(c, 1))); }
TValue EncodeDateFn(TNativeCall& c) {
    TDateTime d = 0;
    // Parts are range-checked as Int64 before the int cast, so a value such as 4294967297 cannot
    // wrap into a valid day. TryEncodeDate then checks the date itself.
    const auto fits = [](std::int64_t v) { return v >= -100000 && v <= 100000; };
    if (!fits(I(c, 0)) || !fits(I(c, 1)) || !fits(I(c, 2)) ||
        !TryEncodeDate(static_cast<int>(I(c, 0)), static_cast<int>(I(c, 1)), static_cast<int>(I(c, 2)), d))
        RaiseConvertError("Invalid argument to date encode");
    return TValue::DateTime(d);
}
TValue EncodeTimeFn(TNativeCall& c) {
    TDateTime t = 0;
    // Time parts must be 0 or more.
    const auto fits = [](std::int64_t v) { return v >= 0 && v <= 100000; };
    if (!fits(I(c, 0)) || !fits(I(c, 1)) || !fits(I(c, 2)) || !fits(I(c, 3)) ||
        !TryEncodeTime(static_cast<int>(I(c, 0)), static_cast<int>(I(c, 1)), static_cast<int>(I(c, 2)),
                       static_cast<int>(I(c, 3)), t))
        RaiseConvertError("Invalid argument to time encode");
    return TValue::DateTime(t);
}
TValue DecodeDateFn(TNativeCall& c) {
    const TDateParts d = DecodeDate(F(c, 0));
    // Results are stored through the var arguments.
    c.Arg(1).Deref().SetInt(d.Year);
    c.Arg(2).Deref().SetInt(d.Month);
    c.Arg(3).Deref().SetInt(d.Day);
    return {};
}
TValue DecodeTimeFn(TNativeCall& c) {
    const TTimeParts t = DecodeTime(F(c, 0));
    c.Arg(1).Deref().SetInt(t.Hour);
    c.Arg(2).Deref().SetInt(t.Minute);
    c.Arg(3).Deref().SetInt(t.Second);
    c.Arg(4).Deref().SetInt(t.MSec);
    return {};
}
TValue DayOfWeekFn(TNativeCall& c) { return Int(DayOfWeek(F(c, 0))); }

// ---- variants

TValue VarTypeFn(TNativeCall& c) { return Int(VarTypeCode(c.Arg(0))); }
TValue VarIsNullFn(TNativeCall& c) { return Bool(c.Arg(0).Deref().Tag() == TValueTag::Null); }
TValue VarIsEmptyFn(TNativeCall& c) { return Bool(c.Arg(0).Deref().Tag() == TValueTag::Unassigned); }
TValue VarIsArrayFn(TNativeCall& c) { return Bool(c.Arg(0).Deref().Tag() == TValueTag::Array); }
TValue VarToStrFn(TNativeCall& c) {
    const TValue& v = c.Arg(0).Deref();
    // Null gives an empty string instead of going through VarToString.
    return v.Tag() == TValueTag::Null ? TValue::EmptyString() : Str(VarToString(v));
}
TValue VarArrayCreateFn(TNativeCall& c) {
    const std::int64_t low = I(c, 0), high = I(c, 1);
    // high = low - 1 gives an empty array. Other reversed bounds, or a length over the array
    // limit, return Unassigned without an error. VarArrayCreate(1, 3) gives three Unassigned items
    // with Low 1.
    if (high < low - 1 || high - low + 1 > ScriptLimits().MaxArrayLength) return {};
    auto* array = new TArrayObject;
    array->Low = low;
    array->Items.resize(static_cast<std::size_t>(high - low + 1));
    return TValue::Object(TValueTag::Array, array);
}
TValue VarArrayGetItemFn(TNativeCall& c) {
    const TValue& v = c.Arg(0).Deref();
    const std::int64_t i = I(c, 1);
    if (v.Tag() != TValueTag::Array || !v.Array()) return {};
    // Indexes are relative to Low. An index outside the bounds, or a value that is not an array,
    // gives Unassigned.
    const std::int64_t at = i - v.Array()->Low;
    if (at < 0 || at >= static_cast<std::int64_t>(v.Array()->Items.size())) return {};
    return v.Array()->Items[static_cast<std::size_t>(at)];
}
TValue VarArraySetItemFn(TNativeCall& c) {
    TValue& v = c.Arg(0).Deref();
    const std::int64_t i = I(c, 1);
    if (v.Tag() != TValueTag::Array || !v.Array()) return {};
    const std::int64_t at = i - v.Array()->Low;
    // Writes outside the bounds are ignored without an error.
    if (at < 0 || at >= static_cast<std::int64_t>(v.Array()->Items.size())) return {};
    v.MutableArray().Items[static_cast<std::size_t>(at)] = c.Arg(2).Deref();
    return {};
}
TValue VarArrayHighBoundFn(TNativeCall& c) {
    const TValue& v = c.Arg(0).Deref();
    // Unlike High, a value that is not an array raises EVariantError here.
    if (v.Tag() != TValueTag::Array) RaiseError("EVariantError", "Variant is not an array");
    return Int(v.Array() ? v.Array()->Low + static_cast<std::int64_t>(v.Array()->Items.size()) - 1 : -1);
}
TValue VarArrayLowBoundFn(TNativeCall& c) {
    const TValue& v = c.Arg(0).Deref();
    if (v.Tag() != TValueTag::Array) RaiseError("EVariantError", "Variant is not an array");
    return Int(v.Array() ? v.Array()->Low : 0);
}

// ---- files

bool g_fileAccess = true;

// g_fileAccess is set by SetScriptFileAccess. Every routine below that touches files or the
// current folder calls this check before anything else.
void CheckFileAccess() {
    if (!g_fileAccess) RaiseError("EInOutError", "File access is disabled");
}

[[noreturn]] void FileError(const std::string& what, const std::string& name) {
    RaiseError("EInOutError", what + " \"" + name + "\"");
}
// Every routine below that reaches the file system or the process's
// current folder does so inside `perform`, handed to the run's effects
// keeper: a replayed session gets the result it had the first time and
// does not write, delete or create again. A perform never raises; the
// routine raises afterwards from the result, so that a replay raises
// exactly where the first run did.
TEffectResult Outside(TNativeCall& c, TScriptEffect kind, const std::function<TEffectResult()>& perform,
                      const std::function<void(const TEffectResult&)>& replayed = {}) {
    // Without a run context or an effects keeper, perform is simply run.
    IScriptEffects* effects = c.Ctx ? c.Ctx->Effects : nullptr;
    return effects ? effects->Effect(kind, perform, replayed) : perform();
}
TValue Yes(const TEffectResult& r) { return Bool(r.Number != 0); }
// Booleans travel through the effects keeper as Number 1 or 0.
TEffectResult YesNo(bool yes) { return {yes ? 1 : 0, {}}; }

TValue SaveStringToFileFn(TNativeCall& c) {
    CheckFileAccess();
    const std::string& data = S(c, 1);
    const TEffectResult r = Outside(c, TScriptEffect::FileWrite, [&]() -> TEffectResult {
        // Number 0 means the file was written, and 1 means it failed.
        return {WriteFileBytes(ScriptPathToNative(S(c, 0)), data.data(), data.size()) ? 0 : 1, {}};
    });
    if (r.Number != 0) FileError("Cannot create file", S(c, 0));
    return {};
}
TValue LoadStringFromFileFn(TNativeCall& c) {
    CheckFileAccess();
    TEffectResult r = Outside(c, TScriptEffect::FileRead, [&]() -> TEffectResult {
        const std::string path = ScriptPathToNative(S(c, 0));
        // A file longer than a string can be is not read, nor kept.
        std::error_code ec;
        // Codes: 0 read, 1 cannot open, 2 too long. The size is checked before reading when
        // file_size works, and again after reading in case it failed or the file changed.
        const std::uintmax_t size = fs::file_size(path, ec);
        if (!ec && size > static_cast<std::uintmax_t>(ScriptLimits().MaxStringLength)) return {2, {}};
        TBytes bytes;
        if (!ReadFileBytes(path, bytes)) return {1, {}};
        if (static_cast<std::int64_t>(bytes.size()) > ScriptLimits().MaxStringLength) return {2, {}};
        return {0, std::string(bytes.begin(), bytes.end())};
    });
    if (r.Number == 1) FileError("Cannot open file", S(c, 0));
    if (r.Number != 0) RaiseError("EOutOfMemory", "Out of memory");
    return Str(std::move(r.Text));
}
TValue AppendStringToFileFn(TNativeCall& c) {
    CheckFileAccess();
    const TEffectResult r = Outside(c, TScriptEffect::FileAppend, [&]() -> TEffectResult {
        const std::string path = ScriptPathToNative(S(c, 0));
        std::FILE* file = std::fopen(path.c_str(), "ab");
        if (!file) return {1, {}};
        const std::string& data = S(c, 1);
        const bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
        // fclose is checked too, since buffered data is written when the file is closed. Codes: 1
        // cannot open, 2 cannot write.
        return {std::fclose(file) != 0 || !ok ? 2 : 0, {}};
    });
    if (r.Number == 1) FileError("Cannot open file", S(c, 0));
    if (r.Number != 0) FileError("Cannot write file", S(c, 0));
    return {};
}
TValue FileExistsFn(TNativeCall& c) {
    CheckFileAccess();
    return Yes(Outside(c, TScriptEffect::FileExists, [&] {
        std::error_code ec;
        return YesNo(fs::is_regular_file(ScriptPathToNative(S(c, 0)), ec));
    }));
}
TValue DeleteFileFn(TNativeCall& c) {
    CheckFileAccess();
    return Yes(Outside(c, TScriptEffect::FileDelete, [&] {
        std::error_code ec;
        const std::string path = ScriptPathToNative(S(c, 0));
        // Only regular files are removed. A folder with that name gives False.
        return YesNo(fs::is_regular_file(path, ec) && fs::remove(path, ec));
    }));
}
TValue RenameFileFn(TNativeCall& c) {
    CheckFileAccess();
    return Yes(Outside(c, TScriptEffect::FileRename, [&] {
        const std::string from = ScriptPathToNative(S(c, 0)), to = ScriptPathToNative(S(c, 1));
        std::error_code ec;
        // On POSIX systems std::rename would replace an existing target, so an existing target
        // makes RenameFile give False instead.
        if (fs::exists(to, ec)) return YesNo(false);
        return YesNo(std::rename(from.c_str(), to.c_str()) == 0);
    }));
}
// The current folder belongs to this process, not to the world outside: a
// replay gives the recorded outcome and, where the folder was changed,
// changes it again so that later relative names mean what they meant.
bool ChangeFolder(TNativeCall& c) {
    const std::string path = ScriptPathToNative(S(c, 0));
    return Outside(
               c, TScriptEffect::FolderChange, [&] { return YesNo(::chdir(path.c_str()) == 0); },
               [&](const TEffectResult& r) {
                   // Number 0 means the first chdir failed, so there is nothing to repeat.
                   if (r.Number == 0) return;
                   // A folder gone since stays unchanged: the routines
                   // after it find that out themselves.
                   const int changed = ::chdir(path.c_str());
                   (void)changed;
               })
               .Number != 0;
}
TValue ChDirFn(TNativeCall& c) {
    CheckFileAccess();
    if (!ChangeFolder(c)) FileError("Cannot change to folder", S(c, 0));
    return {};
}
TValue CreateDirFn(TNativeCall& c) {
    CheckFileAccess();
    return Yes(Outside(c, TScriptEffect::FolderCreate, [&] {
        std::error_code ec;
        return YesNo(fs::create_directory(ScriptPathToNative(S(c, 0)), ec));
    }));
}
TValue RemoveDirFn(TNativeCall& c) {
    CheckFileAccess();
    return Yes(Outside(c, TScriptEffect::FolderRemove, [&] {
        std::error_code ec;
        const std::string path = ScriptPathToNative(S(c, 0));
        return YesNo(fs::is_directory(path, ec) && fs::remove(path, ec));
    }));
}
TValue GetCurrentDirFn(TNativeCall& c) {
    CheckFileAccess();
    return Str(Outside(c, TScriptEffect::CurrentFolder, [] {
                   std::error_code ec;
                   // If the current folder cannot be read, current_path gives an empty path and so
                   // an empty string. The name is converted from UTF-8 to code page 1251 for the
                   // script.
                   return TEffectResult{0, Utf8ToCp1251(fs::current_path(ec).string())};
               }).Text);
}
TValue SetCurrentDirFn(TNativeCall& c) {
    CheckFileAccess();
    return Bool(ChangeFolder(c));
}
TValue FileSearchFn(TNativeCall& c) {
    CheckFileAccess();
    return Str(Outside(c, TScriptEffect::FileSearch, [&]() -> TEffectResult {
                   const std::string name = S(c, 0);
                   std::error_code ec;
                   // The name as given is tried first, relative to the current folder.
                   if (fs::is_regular_file(ScriptPathToNative(name), ec)) return {1, name};
                   const std::string& list = S(c, 1);
                   std::size_t start = 0;
                   // The list is split at ';' and ':', empty entries are skipped, and '/' is added
                   // where missing. The <= test lets the entry after the last separator be tried.
                   // With name x and list /a;/b the tries are x, /a/x and /b/x; the first hit is
                   // returned as written, else ''.
                   while (start <= list.size()) {
                       std::size_t end = list.find_first_of(";:", start);
                       if (end == std::string::npos) end = list.size();
                       std::string dir = list.substr(start, end - start);
                       if (!dir.empty()) {
                           if (dir.back() != '/') dir += '/';
                           if (fs::is_regular_file(ScriptPathToNative(dir + name), ec)) return {1, dir + name};
                       }
                       start = end + 1;
                   }
                   return {0, {}};
               }).Text);
}
// Only '/' separates folders.
std::size_t LastSeparator(const std::string& s) { return s.find_last_of('/'); }
// There are no drive letters, so the drive is always empty.
TValue ExtractFileDriveFn(TNativeCall&) { return TValue::EmptyString(); }
TValue ExtractFilePathFn(TNativeCall& c) {
    const std::string& s = S(c, 0);
    const std::size_t at = LastSeparator(s);
    // The path keeps its trailing slash: 'a/b.txt' gives 'a/'.
    return at == std::string::npos ? TValue::EmptyString() : Str(s.substr(0, at + 1));
}
TValue ExtractFileDirFn(TNativeCall& c) {
    const std::string& s = S(c, 0);
    const std::size_t at = LastSeparator(s);
    if (at == std::string::npos) return TValue::EmptyString();
    // The folder drops the slash except at the root: '/x' gives '/' and 'a/b' gives 'a'.
    return Str(at == 0 ? std::string("/") : s.substr(0, at));
}
TValue ExtractFileNameFn(TNativeCall& c) {
    const std::string& s = S(c, 0);
    const std::size_t at = LastSeparator(s);
    return Str(at == std::string::npos ? s : s.substr(at + 1));
}
std::size_t ExtensionAt(const std::string& s) {
    const std::size_t dot = s.find_last_of('.');
    const std::size_t sep = LastSeparator(s);
    // A dot before the last slash belongs to a folder name: 'a.b/c' has no extension, while
    // 'a/c.txt' has '.txt'.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return std::string::npos;
    return dot;
}
TValue ExtractFileExtFn(TNativeCall& c) {
    const std::string& s = S(c, 0);
    const std::size_t dot = ExtensionAt(s);
    return dot == std::string::npos ? TValue::EmptyString() : Str(s.substr(dot));
}
TValue ChangeFileExtFn(TNativeCall& c) {
    const std::string& s = S(c, 0);
    const std::size_t dot = ExtensionAt(s);
    // The new extension replaces the old one or is appended: 'f.txt' with '' gives 'f'.
    return Str((dot == std::string::npos ? s : s.substr(0, dot)) + S(c, 1));
}

// FindBuiltin looks entries up here by name, ignoring ASCII case. IntToHex, BoolToStr, Copy, Inc,
// Dec and Random have a third number below the count of arguments their signature lists. Those
// routines read the later arguments only when Count() shows they were passed.
const TBuiltinDef kBuiltins[] = {
    {"IntToStr", "I", 1, 'S', true, IntToStrFn},
    {"StrToInt", "S", 1, 'I', true, StrToIntFn},
    {"StrToIntDef", "SI", 2, 'I', true, StrToIntDefFn},
    {"FloatToStr", "F", 1, 'S', true, FloatToStrFn},
    {"StrToFloat", "S", 1, 'F', true, StrToFloatFn},
    {"StrToFloatDef", "SF", 2, 'F', true, StrToFloatDefFn},
    {"IntToHex", "II", 1, 'S', true, IntToHexFn},
    {"BoolToStr", "BB", 1, 'S', true, BoolToStrFn},
    {"Format", "SO", 2, 'S', true, FormatFn},
    {"Copy", "SII", 2, 'S', true, CopyFn},
    {"Pos", "SS", 2, 'I', true, PosFn},
    {"Length", "L", 1, 'I', true, LengthFn},
    {"High", "L", 1, 'I', true, HighFn},
    {"Low", "L", 1, 'I', true, LowFn},
    {"SetLength", "&RI", 2, '-', false, SetLengthFn},
    {"Delete", "&SII", 3, '-', false, DeleteFn},
    {"Insert", "S&SI", 3, '-', false, InsertFn},
    {"UpperCase", "S", 1, 'S', true, UpperCaseFn},
    {"LowerCase", "S", 1, 'S', true, LowerCaseFn},
    {"AnsiUpperCase", "S", 1, 'S', true, AnsiUpperCaseFn},
    {"AnsiLowerCase", "S", 1, 'S', true, AnsiLowerCaseFn},
    {"Trim", "S", 1, 'S', true, TrimFn},
    {"TrimLeft", "S", 1, 'S', true, TrimLeftFn},
    {"TrimRight", "S", 1, 'S', true, TrimRightFn},
    {"StringReplace", "SSST", 4, 'S', true, StringReplaceFn},
    {"StringOfChar", "SI", 2, 'S', true, StringOfCharFn},
    {"QuotedStr", "S", 1, 'S', true, QuotedStrFn},
    {"Chr", "I", 1, 'S', true, ChrFn},
    {"Ord", "*", 1, 'I', true, OrdFn},
    {"Inc", "&II", 1, '-', false, IncFn},
    {"Dec", "&II", 1, '-', false, DecFn},
    {"Succ", "I", 1, 'I', true, SuccFn},
    {"Pred", "I", 1, 'I', true, PredFn},
    {"Round", "F", 1, 'I', true, RoundFn},
    {"Trunc", "F", 1, 'I', true, TruncFn},
    {"Int", "F", 1, 'F', true, IntFn},
    {"Frac", "F", 1, 'F', true, FracFn},
    {"Abs", "N", 1, 'N', true, AbsFn},
    {"Sqr", "N", 1, 'N', true, SqrFn},
    {"Sqrt", "F", 1, 'F', true, SqrtFn},
    {"Sin", "F", 1, 'F', true, SinFn},
    {"Cos", "F", 1, 'F', true, CosFn},
    {"ArcTan", "F", 1, 'F', true, ArcTanFn},
    {"Exp", "F", 1, 'F', true, ExpFn},
    {"Ln", "F", 1, 'F', true, LnFn},
    {"Power", "FF", 2, 'F', true, PowerFn},
    {"Pi", "", 0, 'F', true, PiFn},
    {"Min", "NN", 2, 'N', true, MinFn},
    {"Max", "NN", 2, 'N', true, MaxFn},
    {"Random", "I", 0, 'R', false, RandomFn},
    {"Randomize", "", 0, '-', false, RandomizeFn},
    {"Now", "", 0, 'D', false, NowFn},
    {"Date", "", 0, 'D', false, DateFn},
    {"Time", "", 0, 'D', false, TimeFn},
    {"DateToStr", "D", 1, 'S', false, DateToStrFn},
    {"TimeToStr", "D", 1, 'S', false, TimeToStrFn},
    {"DateTimeToStr", "D", 1, 'S', false, DateTimeToStrFn},
    {"FormatDateTime", "SD", 2, 'S', false, FormatDateTimeFn},
    {"EncodeDate", "III", 3, 'D', true, EncodeDateFn},
    {"EncodeTime", "IIII", 4, 'D', true, EncodeTimeFn},
    {"DecodeDate", "D&I&I&I", 4, '-', false, DecodeDateFn},
    {"DecodeTime", "D&I&I&I&I", 5, '-', false, DecodeTimeFn},
    {"DayOfWeek", "D", 1, 'I', true, DayOfWeekFn},
    {"VarType", "V", 1, 'I', true, VarTypeFn},
    {"VarIsNull", "V", 1, 'B', true, VarIsNullFn},
    {"VarIsEmpty", "V", 1, 'B', true, VarIsEmptyFn},
    {"VarIsArray", "V", 1, 'B', true, VarIsArrayFn},
    {"VarToStr", "V", 1, 'S', true, VarToStrFn},
    {"VarArrayCreate", "II", 2, 'V', false, VarArrayCreateFn},
    {"VarArrayGetItem", "VI", 2, 'V', false, VarArrayGetItemFn},
    {"VarArraySetItem", "&VIV", 3, '-', false, VarArraySetItemFn},
    {"VarArrayHighBound", "V", 1, 'I', false, VarArrayHighBoundFn},
    {"VarArrayLowBound", "V", 1, 'I', false, VarArrayLowBoundFn},
    {"SaveStringToFile", "SS", 2, '-', false, SaveStringToFileFn},
    {"LoadStringFromFile", "S", 1, 'S', false, LoadStringFromFileFn},
    {"AppendStringToFile", "SS", 2, '-', false, AppendStringToFileFn},
    {"FileExists", "S", 1, 'B', false, FileExistsFn},
    {"DeleteFile", "S", 1, 'B', false, DeleteFileFn},
    {"RenameFile", "SS", 2, 'B', false, RenameFileFn},
    {"ChDir", "S", 1, '-', false, ChDirFn},
    {"CreateDir", "S", 1, 'B', false, CreateDirFn},
    {"RemoveDir", "S", 1, 'B', false, RemoveDirFn},
    {"GetCurrentDir", "", 0, 'S', false, GetCurrentDirFn},
    {"SetCurrentDir", "S", 1, 'B', false, SetCurrentDirFn},
    {"FileSearch", "SS", 2, 'S', false, FileSearchFn},
    {"ExtractFileDrive", "S", 1, 'S', true, ExtractFileDriveFn},
    {"ExtractFileDir", "S", 1, 'S', true, ExtractFileDirFn},
    {"ExtractFileName", "S", 1, 'S', true, ExtractFileNameFn},
    {"ExtractFilePath", "S", 1, 'S', true, ExtractFilePathFn},
    {"ExtractFileExt", "S", 1, 'S', true, ExtractFileExtFn},
    {"ChangeFileExt", "SS", 2, 'S', true, ChangeFileExtFn},
};

}  // namespace

// Script strings are in code page 1251, so file names are converted to UTF-8 before they reach the
// file system.
std::string ScriptPathToNative(const std::string& name) { return Cp1251ToUtf8(name); }

// Reseeds the generator shared with Random.
void SeedScriptRandom(std::uint64_t seed) { Rng().seed(seed); }
void SetScriptRandomizeSource(std::function<std::uint64_t()> source) { RandomizeSource() = std::move(source); }

void SetScriptFileAccess(bool enabled) { g_fileAccess = enabled; }

const TBuiltinDef* FindBuiltin(std::string_view name) {
    // The index is built once, on the first call, and keyed by the ASCII-uppercased name, so
    // lookups ignore case: 'inttostr' finds IntToStr. An unknown name gives nullptr.
    static const std::unordered_map<std::string, const TBuiltinDef*> index = [] {
        std::unordered_map<std::string, const TBuiltinDef*> m;
        for (const TBuiltinDef& d : kBuiltins) m.emplace(UpperCaseAscii(d.Name), &d);
        return m;
    }();
    const auto it = index.find(UpperCaseAscii(name));
    return it == index.end() ? nullptr : it->second;
}

const TBuiltinConstant* FindBuiltinConstant(std::string_view name) {
    // rfReplaceAll and rfIgnoreCase are the set bit numbers that StringReplace tests. MaxInt is
    // the largest 32-bit value.
    static const std::vector<TBuiltinConstant> constants = {
        {"True", 'B', TValue::Boolean(true)},
        {"False", 'B', TValue::Boolean(false)},
        {"Null", 'V', TValue::Null()},
        {"Unassigned", 'V', TValue()},
        {"MaxInt", 'I', TValue::Integer(2147483647)},
        {"varEmpty", 'I', TValue::Integer(0)},
        {"varNull", 'I', TValue::Integer(1)},
        {"varSmallint", 'I', TValue::Integer(2)},
        {"varInteger", 'I', TValue::Integer(3)},
        {"varSingle", 'I', TValue::Integer(4)},
        {"varDouble", 'I', TValue::Integer(5)},
        {"varCurrency", 'I', TValue::Integer(6)},
        {"varDate", 'I', TValue::Integer(7)},
        {"varBoolean", 'I', TValue::Integer(11)},
        {"varVariant", 'I', TValue::Integer(12)},
        {"varInt64", 'I', TValue::Integer(20)},
        {"varString", 'I', TValue::Integer(0x100)},
        {"varArray", 'I', TValue::Integer(0x2000)},
        {"rfReplaceAll", 'I', TValue::Integer(0)},
        {"rfIgnoreCase", 'I', TValue::Integer(1)},
    };
    // A linear search that ignores ASCII case. Unknown names give nullptr.
    for (const TBuiltinConstant& c : constants)
        if (SameTextAscii(c.Name, name)) return &c;
    return nullptr;
}

}  // namespace mirvex::script

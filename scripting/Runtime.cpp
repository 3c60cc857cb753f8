// Run-time support: errors, blocks, variant conversions and arithmetic.
#include "Runtime.h"

#include "Lexer.h"

#include <cmath>
#include <cstdlib>

#include "util/Cp1251.h"
#include "util/FormatSettings.h"
#include "util/Strings.h"

namespace mirvex::script {

// Builds an exception object with the given class name and message and throws it as a script
// raise. Line and column start at 0 so that the innermost enclosing TBlockNode::Exec can stamp the
// position of the statement that raised it.
void RaiseError(const char* className, std::string message) {
    auto* e = new TExceptionObject;
    e->ClassName = className;
    e->Message = std::move(message);
    throw TScriptRaise{TValue::Object(TValueTag::Exception, e), 0, 0};
}

void RaiseConvertError(std::string message) { RaiseError("EConvertError", std::move(message)); }
void RaiseRangeError() { RaiseError("ERangeError", "Range check error"); }

// Checks a floating-point result before it becomes a script value. An infinite result raises
// EOverflow and a NaN raises EInvalidOp, so neither value reaches script code through this path.
double CheckedFloatResult(double r) {
    if (std::isinf(r)) RaiseError("EOverflow", "Floating point overflow");
    if (std::isnan(r)) RaiseError("EInvalidOp", "Invalid floating point operation");
    return r;
}

// Decrements the step budget before testing it, so with StepsLeft at 1 this call brings it to 0
// and aborts. TScriptAbort is a separate exception type from TScriptRaise, so the block handler
// below does not stamp a position on it.
void CountStep(TContext& ctx) {
    if (--ctx.StepsLeft <= 0) throw TScriptAbort{"the script ran too long"};
}

// Runs the statements in order and stops at the first one whose flow is not Normal, returning that
// flow so the enclosing construct can act on it.
TFlow TBlockNode::Exec(TFrame& f) {
    for (const TStmtPtr& s : Statements) {
        TFlow flow;
        try {
            flow = s->Exec(f);
        } catch (TScriptRaise& e) {
            // Only a raise still at position 0 is stamped. In nested blocks the inner block sets
            // the position first, and each outer block then leaves it unchanged.
            if (e.Line == 0) {
                e.Line = s->Line;
                e.Column = s->Column;
            }
            throw;
        }
        if (flow != TFlow::Normal) return flow;
    }
    return TFlow::Normal;
}

const char* VarTypeName(const TValue& v) {
    switch (v.Tag()) {
        case TValueTag::Unassigned: return "Empty";
        case TValueTag::Null: return "Null";
        case TValueTag::Boolean: return "Boolean";
        case TValueTag::Integer: return "Int64";
        case TValueTag::Float: return "Double";
        case TValueTag::DateTime: return "Date";
        case TValueTag::String: return "String";
        case TValueTag::Array: return "Array";
        case TValueTag::Record: return "Record";
        case TValueTag::Set: return "Set";
        case TValueTag::Exception: return "Object";
        // A reference reports the type of the value it points to, not a type of its own.
        case TValueTag::Ref: return VarTypeName(v.Deref());
    }
    return "Unknown";
}

namespace {

[[noreturn]] void CannotConvert(const TValue& v, const char* to) {
    RaiseError("EVariantError",
               std::string("Could not convert variant of type (") + VarTypeName(v) + ") into type (" + to + ")");
}

// Rounds to the nearest integer, for example 2.5 to 2 and 3.5 to 4. Any result outside the Int64
// range, or not finite, raises EVariantError, so the cast below is reached only with values it can
// represent.
std::int64_t RoundToInt(double d, const TValue& from) {
    const double r = std::nearbyint(d);  // the default mode rounds halves to even
    if (!std::isfinite(r) || r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) CannotConvert(from, "Int64");
    return static_cast<std::int64_t>(r);
}

}  // namespace

std::string ScriptFloatToStr(double v) { return FloatToStr(v); }

// Parses text as a float, using the settings' decimal separator. The text is trimmed, the
// separator is mapped to '.', and any character other than digits, '.', signs and exponent letters
// is rejected. With ',' as separator, " 1,5 " becomes "1.5" and gives 1.5. Text such as "inf" or
// "0x10" is refused before strtod sees it.
bool ScriptTryStrToFloat(const std::string& text, double& out) {
    std::string s = Trim(text);
    if (s.empty()) return false;
    const char sep = FormatSettings().DecimalSeparator;
    for (char& c : s) {
        if (c == sep) c = '.';
        else if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
    }
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // Succeeds only if strtod used the whole string and the result is finite. So "1.2.3" fails
    // because parsing stops after "1.2", and "1e999" fails because it overflows to infinity.
    return end == s.c_str() + s.size() && std::isfinite(out);
}

std::int64_t VarToInt(const TValue& value) {
    const TValue& v = value.Deref();
    switch (v.Tag()) {
        case TValueTag::Unassigned: return 0;
        // True converts to -1 and False to 0, in both the integer and the float conversions.
        case TValueTag::Boolean: return v.Bool() ? -1 : 0;
        case TValueTag::Integer: return v.Int();
        case TValueTag::Float:
        case TValueTag::DateTime: return RoundToInt(v.Flt(), v);
        case TValueTag::String: {
            // A string is tried as an exact Int64 first and only then as a float. This way
            // "9007199254740993" keeps every digit, while "2.5" falls through and is rounded to 2.
            if (auto i = TryStrToInt64(Trim(v.Str()))) return *i;
            double d = 0;
            if (ScriptTryStrToFloat(v.Str(), d)) return RoundToInt(d, v);
            CannotConvert(v, "Int64");
        }
        default: CannotConvert(v, "Int64");
    }
}

double VarToFloat(const TValue& value) {
    const TValue& v = value.Deref();
    switch (v.Tag()) {
        case TValueTag::Unassigned: return 0;
        case TValueTag::Boolean: return v.Bool() ? -1 : 0;
        case TValueTag::Integer: return static_cast<double>(v.Int());
        case TValueTag::Float:
        case TValueTag::DateTime: return v.Flt();
        case TValueTag::String: {
            double d = 0;
            if (ScriptTryStrToFloat(v.Str(), d)) return d;
            CannotConvert(v, "Double");
        }
        default: CannotConvert(v, "Double");
    }
}

// Unassigned is false and numbers are true when nonzero. Strings accept "true" or "false" in any
// ASCII case, or otherwise any numeric text, so "0.0" is false. Text such as "yes" raises
// EVariantError.
bool VarToBool(const TValue& value) {
    const TValue& v = value.Deref();
    switch (v.Tag()) {
        case TValueTag::Unassigned: return false;
        case TValueTag::Boolean: return v.Bool();
        case TValueTag::Integer: return v.Int() != 0;
        case TValueTag::Float:
        case TValueTag::DateTime: return v.Flt() != 0;
        case TValueTag::String: {
            const std::string t = Trim(v.Str());
            if (SameTextAscii(t, "true")) return true;
            if (SameTextAscii(t, "false")) return false;
            double d = 0;
            if (ScriptTryStrToFloat(t, d)) return d != 0;
            CannotConvert(v, "Boolean");
        }
        default: CannotConvert(v, "Boolean");
    }
}

std::string VarToString(const TValue& value) {
    const TValue& v = value.Deref();
    switch (v.Tag()) {
        case TValueTag::Unassigned: return {};
        case TValueTag::Boolean: return v.Bool() ? "True" : "False";
        case TValueTag::Integer: return std::to_string(v.Int());
        case TValueTag::Float: return ScriptFloatToStr(v.Flt());
        // DateTime shares its double payload with Float but goes through the date formatter rather
        // than the float formatter.
        case TValueTag::DateTime: return DateTimeToStr(v.Flt());
        case TValueTag::String: return v.Str();
        default: CannotConvert(v, "String");
    }
}

// Coerces a dereferenced value to the declared type's kind. It returns the value unchanged when
// the tag already matches, and a DateTime target is rebuilt from VarToFloat every time. Arrays and
// records are only passed through or refused, never converted. Kinds with no case here return the
// value as it is.
TValue ConvertTo(const TValue& value, const TType* type) {
    const TValue& v = value.Deref();
    switch (type->Kind) {
        case TTypeKind::Integer: return v.Tag() == TValueTag::Integer ? v : TValue::Integer(VarToInt(v));
        case TTypeKind::Float: return v.Tag() == TValueTag::Float ? v : TValue::Float(VarToFloat(v));
        case TTypeKind::DateTime: return TValue::DateTime(VarToFloat(v));
        case TTypeKind::Boolean: return v.Tag() == TValueTag::Boolean ? v : TValue::Boolean(VarToBool(v));
        case TTypeKind::String: return v.Tag() == TValueTag::String ? v : TValue::String(VarToString(v));
        case TTypeKind::StaticArray:
        case TTypeKind::DynamicArray:
            if (v.Tag() == TValueTag::Array) return v;
            CannotConvert(v, "Array");
        case TTypeKind::Record:
            if (v.Tag() == TValueTag::Record) return v;
            CannotConvert(v, "Record");
        default: return v;
    }
}

namespace {

// Counts Boolean and Unassigned as numeric so that VariantCompare can order them against numbers
// through VarToFloat.
bool IsNumericTag(TValueTag t) {
    return t == TValueTag::Integer || t == TValueTag::Float || t == TValueTag::DateTime || t == TValueTag::Boolean ||
           t == TValueTag::Unassigned;
}

}  // namespace

std::int64_t VarTypeCode(const TValue& value) {
    const TValue& v = value.Deref();
    switch (v.Tag()) {
        case TValueTag::Unassigned: return 0;
        case TValueTag::Null: return 1;
        case TValueTag::Boolean: return 11;
        // Integers that fit in 32 bits get a different code from wider ones. For example,
        // INT32_MAX + 1 takes the second code.
        case TValueTag::Integer: return v.Int() >= INT32_MIN && v.Int() <= INT32_MAX ? 3 : 20;
        case TValueTag::Float: return 5;
        case TValueTag::DateTime: return 7;
        case TValueTag::String: return 0x100;
        case TValueTag::Array: return 0x200C;
        default: return 12;
    }
}

// Applies a binary operator token to two dereferenced values. A Null on either side gives Null
// before any other rule, even for And or Or. Operators without a case below raise EVariantError.
TValue VariantBinary(int opCode, const TValue& av, const TValue& bv) {
    const TValue& a = av.Deref();
    const TValue& b = bv.Deref();
    const auto op = static_cast<TTok>(opCode);
    if (a.Tag() == TValueTag::Null || b.Tag() == TValueTag::Null) return TValue::Null();
    const bool aStr = a.Tag() == TValueTag::String, bStr = b.Tag() == TValueTag::String;
    // Concatenation needs at least one string, with the other side a string or Unassigned. So "1"
    // + 2 is not concatenated; it is added as integers to give 3.
    if (op == TTok::Plus && (aStr || bStr) &&
        (aStr || a.Tag() == TValueTag::Unassigned) && (bStr || b.Tag() == TValueTag::Unassigned))
        return TValue::String(a.Str() + b.Str());
    // Two Booleans give a logical result. Any other operands are converted to Int64 and combined
    // bit by bit, so True and 3 gives -1 & 3 = 3.
    if (op == TTok::And || op == TTok::Or || op == TTok::Xor) {
        if (a.Tag() == TValueTag::Boolean && b.Tag() == TValueTag::Boolean) {
            const bool x = a.Bool(), y = b.Bool();
            return TValue::Boolean(op == TTok::And ? (x && y) : op == TTok::Or ? (x || y) : (x != y));
        }
        const auto x = static_cast<std::uint64_t>(VarToInt(a)), y = static_cast<std::uint64_t>(VarToInt(b));
        const std::uint64_t r = op == TTok::And ? (x & y) : op == TTok::Or ? (x | y) : (x ^ y);
        return TValue::Integer(static_cast<std::int64_t>(r));
    }
    // The operation stays integral only when both sides are integers, Booleans, Unassigned or
    // strings that parse as exact Int64. A string such as "2.5" sends the operation to the float
    // path.
    const bool integral = (a.Tag() == TValueTag::Integer || a.Tag() == TValueTag::Boolean ||
                           a.Tag() == TValueTag::Unassigned || (aStr && TryStrToInt64(Trim(a.Str())))) &&
                          (b.Tag() == TValueTag::Integer || b.Tag() == TValueTag::Boolean ||
                           b.Tag() == TValueTag::Unassigned || (bStr && TryStrToInt64(Trim(b.Str()))));
    const bool dateResult = (a.Tag() == TValueTag::DateTime || b.Tag() == TValueTag::DateTime) &&
                            (op == TTok::Plus || op == TTok::Minus);
    switch (op) {
        case TTok::Div:
        case TTok::Mod:
        case TTok::Shl:
        case TTok::Shr: {
            const std::int64_t x = VarToInt(a), y = VarToInt(b);
            // The shift count is masked to its low six bits, so shl 64 shifts by 0. Shr works on
            // the unsigned value and is therefore a logical shift, so -1 shr 1 gives INT64_MAX.
            if (op == TTok::Shl) return TValue::Integer(static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << (y & 63)));
            if (op == TTok::Shr) return TValue::Integer(static_cast<std::int64_t>(static_cast<std::uint64_t>(x) >> (y & 63)));
            if (y == 0) RaiseError("EDivByZero", "Division by zero");
            // A divisor of -1 is handled apart from other divisors: INT64_MIN div -1 wraps back to
            // INT64_MIN through unsigned negation, and mod -1 is always 0.
            if (y == -1) return TValue::Integer(op == TTok::Div ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(x)) : 0);
            return TValue::Integer(op == TTok::Div ? x / y : x % y);
        }
        case TTok::Slash: {
            const double y = VarToFloat(b);
            // The test also catches -0.0, so division by either zero raises EZeroDivide rather
            // than returning an infinity.
            if (y == 0) RaiseError("EZeroDivide", "Floating point division by zero");
            return TValue::Float(CheckedFloatResult(VarToFloat(a) / y));
        }
        case TTok::Plus:
        case TTok::Minus:
        case TTok::Star: {
            if (integral) {
                // Unsigned arithmetic makes overflow wrap instead of being undefined, so INT64_MAX
                // + 1 gives INT64_MIN.
                const auto x = static_cast<std::uint64_t>(VarToInt(a)), y = static_cast<std::uint64_t>(VarToInt(b));
                const std::uint64_t r = op == TTok::Plus ? x + y : op == TTok::Minus ? x - y : x * y;
                return TValue::Integer(static_cast<std::int64_t>(r));
            }
            const double x = VarToFloat(a), y = VarToFloat(b);
            const double r = CheckedFloatResult(op == TTok::Plus ? x + y : op == TTok::Minus ? x - y : x * y);
            // Plus or Minus with a DateTime on either side keeps the date tag, so a date plus the
            // integer 1 stays a DateTime.
            return dateResult ? TValue::DateTime(r) : TValue::Float(r);
        }
        default: break;
    }
    RaiseError("EVariantError", "Invalid variant operation");
}

// Orders two dereferenced values as -1, 0 or 1. Null sorts below everything else and equals only
// Null. Strings are compared byte by byte, with case counting. Two Booleans order False below
// True, and mixed numeric operands are compared as doubles.
int VariantCompare(const TValue& av, const TValue& bv) {
    const TValue& a = av.Deref();
    const TValue& b = bv.Deref();
    const bool aNull = a.Tag() == TValueTag::Null, bNull = b.Tag() == TValueTag::Null;
    if (aNull || bNull) return aNull && bNull ? 0 : (aNull ? -1 : 1);
    const bool aStr = a.Tag() == TValueTag::String, bStr = b.Tag() == TValueTag::String;
    if ((aStr && (bStr || b.Tag() == TValueTag::Unassigned)) || (bStr && a.Tag() == TValueTag::Unassigned)) {
        const int c = a.Str().compare(b.Str());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a.Tag() == TValueTag::Boolean && b.Tag() == TValueTag::Boolean)
        return a.Bool() == b.Bool() ? 0 : (a.Bool() ? 1 : -1);
    if ((IsNumericTag(a.Tag()) || aStr) && (IsNumericTag(b.Tag()) || bStr)) {
        // Two integers are compared exactly, because values above 2^53 could compare equal after
        // conversion to double.
        if (a.Tag() == TValueTag::Integer && b.Tag() == TValueTag::Integer)
            return a.Int() < b.Int() ? -1 : a.Int() > b.Int() ? 1 : 0;
        // A numeric string is compared by its value, so "10" against 9 gives 1. A string that is
        // not numeric raises EVariantError from the conversion.
        const double x = VarToFloat(a), y = VarToFloat(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    RaiseError("EVariantError", "Invalid variant operation");
}

// Equality follows the ordering, so "1" equals 1, Null equals Null, and values that cannot be
// compared raise instead of returning false.
bool VariantEquals(const TValue& a, const TValue& b) { return VariantCompare(a, b) == 0; }

}  // namespace mirvex::script

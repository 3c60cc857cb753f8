// The node classes of the executable tree. The checker guarantees the
// static types: a node's typed entry point is only called for its type,
// and operands arrive already converted.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Lexer.h"
#include "Runtime.h"
#include "ScriptError.h"

namespace mirvex::script {

// ---------------------------------------------------------------- values

class TConstNode final : public TExprNode {
public:
    TConstNode(const TType* type, TValue value, int line, int column)
        : TExprNode(type, line, column), m_value(std::move(value)) {}
    // Each typed entry point reads the stored value directly; the checker calls only the one that
    // matches the node's static type, so no conversion happens here.
    TValue Eval(TFrame&) override { return m_value; }
    std::int64_t EvalInt(TFrame&) override { return m_value.Int(); }
    double EvalFloat(TFrame&) override { return m_value.Flt(); }
    bool EvalBool(TFrame&) override { return m_value.Bool(); }
    // Hands out the address of the node's own value, so the pointer stays valid exactly as long as
    // this node does.
    const TValue* Constant() const override { return &m_value; }

private:
    TValue m_value;
};

// A variable or value parameter of the running routine.
class TLocalVarNode final : public TLValueNode {
public:
    // The slot must be a valid index into the running frame's Slots; the node keeps no size and
    // does no bounds check.
    TLocalVarNode(const TType* type, int slot, int line, int column)
        : TLValueNode(type, line, column), m_slot(slot) {}
    TValue Eval(TFrame& f) override { return f.Slots[m_slot]; }
    std::int64_t EvalInt(TFrame& f) override { return f.Slots[m_slot].Int(); }
    double EvalFloat(TFrame& f) override { return f.Slots[m_slot].Flt(); }
    bool EvalBool(TFrame& f) override { return f.Slots[m_slot].Bool(); }
    // Returns the frame slot itself, so assignments through this address change the variable in
    // place.
    TValue* Address(TFrame& f) override { return &f.Slots[m_slot]; }
    bool IsVariable() const override { return true; }
    int Slot() const { return m_slot; }

private:
    int m_slot;
};

// A global variable.
class TGlobalVarNode final : public TLValueNode {
public:
    TGlobalVarNode(const TType* type, int slot, int line, int column)
        : TLValueNode(type, line, column), m_slot(slot) {}
    // Globals are reached through the frame's context rather than the frame, so every routine
    // running in that context reads and writes the same slot.
    TValue Eval(TFrame& f) override { return f.Ctx->Globals->Slots[m_slot]; }
    std::int64_t EvalInt(TFrame& f) override { return f.Ctx->Globals->Slots[m_slot].Int(); }
    double EvalFloat(TFrame& f) override { return f.Ctx->Globals->Slots[m_slot].Flt(); }
    bool EvalBool(TFrame& f) override { return f.Ctx->Globals->Slots[m_slot].Bool(); }
    TValue* Address(TFrame& f) override { return &f.Ctx->Globals->Slots[m_slot]; }
    bool IsVariable() const override { return true; }

private:
    int m_slot;
};

// A variable of an enclosing routine, or any var parameter (whose slot
// holds a reference to the real place).
class TFrameVarNode final : public TLValueNode {
public:
    TFrameVarNode(const TType* type, int levelsUp, int slot, bool isRef, int line, int column)
        : TLValueNode(type, line, column), m_levelsUp(levelsUp), m_slot(slot), m_isRef(isRef) {}
    // Walks m_levelsUp Outer links, e.g. 2 from a nested routine reaches the frame two levels out.
    // For a var parameter the slot holds a reference, and Deref follows it to the caller's real
    // storage.
    TValue* Address(TFrame& f) override {
        TFrame* frame = &f;
        for (int i = 0; i < m_levelsUp; ++i) frame = frame->Outer;
        TValue* v = &frame->Slots[m_slot];
        return m_isRef ? &v->Deref() : v;
    }
    // All reads go through Address, so they see exactly the place that writes use, including
    // through a var parameter's reference.
    TValue Eval(TFrame& f) override { return *Address(f); }
    std::int64_t EvalInt(TFrame& f) override { return Address(f)->Int(); }
    double EvalFloat(TFrame& f) override { return Address(f)->Flt(); }
    bool EvalBool(TFrame& f) override { return Address(f)->Bool(); }
    bool IsVariable() const override { return true; }

private:
    int m_levelsUp;
    int m_slot;
    bool m_isRef;
};

// A variable of the host: reads and writes go through callbacks.
class THostVarNode final : public TLValueNode {
public:
    using TRead = std::function<TValue()>;
    using TWrite = std::function<void(const TValue&)>;
    THostVarNode(const TType* type, TRead read, TWrite write, int line, int column)
        : TLValueNode(type, line, column), m_read(std::move(read)), m_write(std::move(write)) {}
    // The read callback may return any tag, so its result is converted to the node's static type
    // before use; the typed entry points go through here to get the same conversion.
    TValue Eval(TFrame&) override { return ConvertTo(m_read(), Type); }
    std::int64_t EvalInt(TFrame& f) override { return Eval(f).Int(); }
    double EvalFloat(TFrame& f) override { return Eval(f).Flt(); }
    bool EvalBool(TFrame& f) override { return Eval(f).Bool(); }
    // Host variables have no storage of their own; a null address makes assigners fall back to
    // Store, which hands the value to the write callback.
    TValue* Address(TFrame&) override { return nullptr; }
    void Store(TFrame&, TValue value) override { m_write(value); }

private:
    TRead m_read;
    TWrite m_write;
};

// The storage behind an expression that may or may not be addressable.
inline TValue* AddressOf(TExprNode* node, TFrame& f) {
    // Any expression that is not an lvalue node yields null, and an lvalue node may also return
    // null (a host variable, a character of a string).
    auto* lv = dynamic_cast<TLValueNode*>(node);
    return lv ? lv->Address(f) : nullptr;
}

// array[index]: static, dynamic and variant arrays.
class TIndexNode final : public TLValueNode {
public:
    TIndexNode(const TType* type, TExprPtr base, TExprPtr index, int line, int column)
        : TLValueNode(type, line, column), m_base(std::move(base)), m_index(std::move(index)) {
        // Cached once so Address needs no cast per evaluation; null when the base is not an lvalue
        // (such as a call result), which leaves the element readable but not addressable.
        m_baseL = dynamic_cast<TLValueNode*>(m_base.get());
    }
    TValue Eval(TFrame& f) override {
        const TValue base = m_base->Eval(f);
        // Element returns a reference into base's array; returning by value copies it before the
        // local base goes out of scope.
        return Element(base.Deref(), m_index->EvalInt(f));
    }
    std::int64_t EvalInt(TFrame& f) override { return Eval(f).Int(); }
    double EvalFloat(TFrame& f) override { return Eval(f).Flt(); }
    bool EvalBool(TFrame& f) override { return Eval(f).Bool(); }
    TValue* Address(TFrame& f) override {
        // Here the index is evaluated before the base's address is taken, unlike Eval, which
        // evaluates the base first.
        const std::int64_t i = m_index->EvalInt(f);
        TValue* base = m_baseL ? m_baseL->Address(f) : nullptr;
        if (!base) return nullptr;
        base = &base->Deref();
        // A non-array base after dereferencing is reported as a range error, the same as an index
        // out of bounds.
        if (base->Tag() != TValueTag::Array) RaiseRangeError();
        TArrayObject& array = base->MutableArray();
        // Arrays keep their lower bound in Low, so the index is shifted to a zero-based position:
        // with Low 1 and three items, index 3 gives position 2, and index 4 gives position 3 and
        // raises.
        const std::int64_t at = i - array.Low;
        if (at < 0 || at >= static_cast<std::int64_t>(array.Items.size())) RaiseRangeError();
        // Remembers the array for the Owner call that follows; Owner answers only for the most
        // recent Address call and is null before the first one.
        m_lastOwner = &array;
        return &array.Items[static_cast<std::size_t>(at)];
    }
    THeapObject* Owner(TFrame&) override { return m_lastOwner; }
    void Store(TFrame& f, TValue value) override {
        TValue* slot = Address(f);
        // Reached when the base cannot be addressed, so an element of a non-lvalue array cannot be
        // assigned.
        if (!slot) RaiseError("EVariantError", "Invalid variant array operation");
        *slot = std::move(value);
    }

    // The read path shared with Eval: it checks the tag, a null array object and the bounds, each
    // raising a range error.
    static const TValue& Element(const TValue& base, std::int64_t i) {
        if (base.Tag() != TValueTag::Array) RaiseRangeError();
        const TArrayObject* array = base.Array();
        if (!array) RaiseRangeError();
        const std::int64_t at = i - array->Low;
        if (at < 0 || at >= static_cast<std::int64_t>(array->Items.size())) RaiseRangeError();
        return array->Items[static_cast<std::size_t>(at)];
    }

private:
    TExprPtr m_base;
    TLValueNode* m_baseL;
    TExprPtr m_index;
    THeapObject* m_lastOwner = nullptr;
};

// string[index]: a one-character string; assignment replaces the character.
class TCharIndexNode final : public TLValueNode {
public:
    TCharIndexNode(const TType* type, TExprPtr base, TExprPtr index, int line, int column)
        : TLValueNode(type, line, column), m_base(std::move(base)), m_index(std::move(index)) {
        m_baseL = dynamic_cast<TLValueNode*>(m_base.get());
    }
    TValue Eval(TFrame& f) override {
        const TValue s = m_base->Eval(f);
        const std::int64_t i = m_index->EvalInt(f);
        const std::string& text = s.Deref().Str();
        // String indices start at 1: for "abc", index 3 selects position 2, while index 0 or 4
        // raises.
        if (i < 1 || i > static_cast<std::int64_t>(text.size())) RaiseRangeError();
        return TValue::String(std::string_view(&text[static_cast<std::size_t>(i - 1)], 1));
    }
    // A single character is not a stored value, so assignments to it always go through Store.
    TValue* Address(TFrame&) override { return nullptr; }
    void Store(TFrame& f, TValue value) override {
        // The index is evaluated first, then the assigned value must be exactly one character;
        // anything else raises a conversion error before the base is touched.
        const std::int64_t i = m_index->EvalInt(f);
        const std::string& c = value.Deref().Str();
        if (c.size() != 1) RaiseConvertError("a character is expected");
        if (!m_baseL) RaiseError("Exception", "Left side cannot be assigned to");
        // When the base string has storage, the character is replaced in place; the bounds are
        // checked against the current length.
        if (TValue* slot = m_baseL->Address(f)) {
            std::string& text = slot->Deref().MutableStr();
            if (i < 1 || i > static_cast<std::int64_t>(text.size())) RaiseRangeError();
            text[static_cast<std::size_t>(i - 1)] = c[0];
            return;
        }
        // Otherwise (a host variable, for instance) the whole string is read, changed in a copy
        // and written back through the base's own Store.
        std::string text = m_baseL->Eval(f).Deref().Str();
        if (i < 1 || i > static_cast<std::int64_t>(text.size())) RaiseRangeError();
        text[static_cast<std::size_t>(i - 1)] = c[0];
        m_baseL->Store(f, TValue::String(std::move(text)));
    }

private:
    TExprPtr m_base;
    TLValueNode* m_baseL;
    TExprPtr m_index;
};

// record.field
class TFieldNode final : public TLValueNode {
public:
    TFieldNode(const TType* type, TExprPtr base, int field, int line, int column)
        : TLValueNode(type, line, column), m_base(std::move(base)), m_field(field) {
        // Null when the base is not an lvalue; then the field can be read but Address returns null
        // and Store raises.
        m_baseL = dynamic_cast<TLValueNode*>(m_base.get());
    }
    TValue Eval(TFrame& f) override {
        const TValue base = m_base->Eval(f);
        // m_field is a zero-based position in the record's Fields; the checker's field number is
        // used as is, with no bounds check.
        return base.Deref().Record()->Fields[static_cast<std::size_t>(m_field)];
    }
    std::int64_t EvalInt(TFrame& f) override { return Eval(f).Int(); }
    double EvalFloat(TFrame& f) override { return Eval(f).Flt(); }
    bool EvalBool(TFrame& f) override { return Eval(f).Bool(); }
    TValue* Address(TFrame& f) override {
        TValue* base = m_baseL ? m_baseL->Address(f) : nullptr;
        if (!base) return nullptr;
        // As in TIndexNode, the record is remembered so that Owner reports the object that holds
        // the returned field.
        TRecordObject& record = base->Deref().MutableRecord();
        m_lastOwner = &record;
        return &record.Fields[static_cast<std::size_t>(m_field)];
    }
    THeapObject* Owner(TFrame&) override { return m_lastOwner; }
    void Store(TFrame& f, TValue value) override {
        TValue* slot = Address(f);
        if (!slot) RaiseError("Exception", "Left side cannot be assigned to");
        *slot = std::move(value);
    }

private:
    TExprPtr m_base;
    TLValueNode* m_baseL;
    int m_field;
    THeapObject* m_lastOwner = nullptr;
};

// E.Message and E.ClassName of an exception object.
class TExceptionFieldNode final : public TExprNode {
public:
    TExceptionFieldNode(const TType* type, TExprPtr base, bool className, int line, int column)
        : TExprNode(type, line, column), m_base(std::move(base)), m_className(className) {}
    TValue Eval(TFrame& f) override {
        const TValue e = m_base->Eval(f);
        const TExceptionObject* object = e.Deref().Exception();
        // A base that holds no exception object raises instead of reading through a null pointer.
        if (!object) RaiseError("Exception", "Access violation: nil exception");
        // m_className selects between the two fields; either is returned as a fresh string value.
        return TValue::String(m_className ? object->ClassName : object->Message);
    }

private:
    TExprPtr m_base;
    bool m_className;
};

// ----------------------------------------------------------- conversions

class TIntToFloatNode final : public TExprNode {
public:
    TIntToFloatNode(const TType* type, TExprPtr e) : TExprNode(type, e->Line, e->Column), m_e(std::move(e)) {}
    TValue Eval(TFrame& f) override {
        const double d = static_cast<double>(m_e->EvalInt(f));
        // The static type picks the tag: an integer 2 becomes DateTime 2.0 when the target is
        // DateTime, and Float 2.0 otherwise.
        return Type->Kind == TTypeKind::DateTime ? TValue::DateTime(d) : TValue::Float(d);
    }
    double EvalFloat(TFrame& f) override { return static_cast<double>(m_e->EvalInt(f)); }

private:
    TExprPtr m_e;
};

// Between Float and DateTime: the same number under another tag.
class TRetagFloatNode final : public TExprNode {
public:
    TRetagFloatNode(const TType* type, TExprPtr e) : TExprNode(type, e->Line, e->Column), m_e(std::move(e)) {}
    TValue Eval(TFrame& f) override {
        const double d = m_e->EvalFloat(f);
        // Only the tag changes; the double passes through unchanged, so DateTime 1.5 becomes Float
        // 1.5.
        return Type->Kind == TTypeKind::DateTime ? TValue::DateTime(d) : TValue::Float(d);
    }
    double EvalFloat(TFrame& f) override { return m_e->EvalFloat(f); }

private:
    TExprPtr m_e;
};

// From Variant to a static type, by the rules of variants.
class TFromVariantNode final : public TExprNode {
public:
    TFromVariantNode(const TType* type, TExprPtr e) : TExprNode(type, e->Line, e->Column), m_e(std::move(e)) {}
    // Eval converts to the whole static type, while the typed entry points call the matching
    // variant helper directly and skip building an intermediate value.
    TValue Eval(TFrame& f) override { return ConvertTo(m_e->Eval(f), Type); }
    std::int64_t EvalInt(TFrame& f) override { return VarToInt(m_e->Eval(f)); }
    double EvalFloat(TFrame& f) override { return VarToFloat(m_e->Eval(f)); }
    bool EvalBool(TFrame& f) override { return VarToBool(m_e->Eval(f)); }

private:
    TExprPtr m_e;
};

// ------------------------------------------------------------- operators

template <typename Op>
class TIntBinaryNode final : public TExprNode {
public:
    // Op is a stateless policy whose static Apply receives both operands; the structs below supply
    // one per integer operator.
    TIntBinaryNode(const TType* type, TExprPtr l, TExprPtr r, int line, int column)
        : TExprNode(type, line, column), m_l(std::move(l)), m_r(std::move(r)) {}
    TValue Eval(TFrame& f) override { return TValue::Integer(EvalInt(f)); }
    std::int64_t EvalInt(TFrame& f) override {
        // The left operand is stored in a local before the right is evaluated, because the order
        // of function arguments in C++ is unspecified and side effects must run left to right.
        const std::int64_t a = m_l->EvalInt(f);
        return Op::Apply(a, m_r->EvalInt(f));
    }

private:
    TExprPtr m_l, m_r;
};

struct TIntAdd {
    static std::int64_t Apply(std::int64_t a, std::int64_t b) {
        // Adding as unsigned wraps modulo 2^64 instead of hitting signed overflow, so the maximum
        // int64 plus 1 gives the minimum int64.
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
    }
};
struct TIntSub {
    static std::int64_t Apply(std::int64_t a, std::int64_t b) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
    }
};
struct TIntMul {
    static std::int64_t Apply(std::int64_t a, std::int64_t b) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
    }
};
// div and mod truncate towards zero, mod takes the sign of the dividend.
struct TIntDiv {
    static std::int64_t Apply(std::int64_t a, std::int64_t b) {
        if (b == 0) RaiseError("EDivByZero", "Division by zero");
        // Dividing by -1 is done as an unsigned negation, so 7 div -1 gives -7, and the minimum
        // int64 div -1 wraps back to itself instead of overflowing.
        if (b == -1) return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(a));
        // C++ truncates towards zero: -7 div 2 gives -3.
        return a / b;
    }
};
struct TIntMod {
    static std::int64_t Apply(std::int64_t a, std::int64_t b) {
        if (b == 0) RaiseError("EDivByZero", "Division by zero");
        // Any value mod -1 is 0, so answering directly avoids the overflowing minimum int64 % -1.
        if (b == -1) return 0;
        // The result takes the dividend's sign: -7 mod 2 gives -1 and 7 mod -2 gives 1.
        return a % b;
    }
};
struct TIntAnd {
    static std::int64_t Apply(std::int64_t a, std::int64_t b) { return a & b; }
};
struct TIntOr {
    static std::int64_t Apply(std::int64_t a, std::int64_t b) { return a | b; }
};
struct TIntXor {
    static std::int64_t Apply(std::int64_t a, std::int64_t b) { return a ^ b; }
};
struct TIntShl {
    static std::int64_t Apply(std::int64_t a, std::int64_t b) {
        // Only the low six bits of the count are used, so shl 64 shifts by 0 and shl 65 by 1;
        // shifting the unsigned form keeps bits that reach the sign position defined.
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << (b & 63));
    }
};
struct TIntShr {
    static std::int64_t Apply(std::int64_t a, std::int64_t b) {
        // Shifting the unsigned form makes this a logical shift: -1 shr 60 gives 15, not -1.
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) >> (b & 63));
    }
};

class TFloatBinaryNode final : public TExprNode {
public:
    TFloatBinaryNode(const TType* type, TTok op, TExprPtr l, TExprPtr r, int line, int column)
        : TExprNode(type, line, column), m_op(op), m_l(std::move(l)), m_r(std::move(r)) {}
    TValue Eval(TFrame& f) override {
        const double d = EvalFloat(f);
        // The static type picks the tag, so DateTime arithmetic keeps producing DateTime values.
        return Type->Kind == TTypeKind::DateTime ? TValue::DateTime(d) : TValue::Float(d);
    }
    double EvalFloat(TFrame& f) override {
        // Both operands are evaluated before the operator is examined, left first, so division by
        // zero is detected only after any side effects of both sides.
        const double a = m_l->EvalFloat(f);
        const double b = m_r->EvalFloat(f);
        switch (m_op) {
            case TTok::Plus: return CheckedFloatResult(a + b);
            case TTok::Minus: return CheckedFloatResult(a - b);
            case TTok::Star: return CheckedFloatResult(a * b);
            // Any token other than Plus, Minus or Star is treated as division.
            default:
                // A zero divisor (including -0.0) raises before dividing: 1/0 raises EZeroDivide,
                // while 0/0 or NaN/0 raises EInvalidOp.
                if (b == 0) {
                    if (a == 0 || std::isnan(a)) RaiseError("EInvalidOp", "Invalid floating point operation");
                    RaiseError("EZeroDivide", "Floating point division by zero");
                }
                return CheckedFloatResult(a / b);
        }
    }

private:
    TTok m_op;
    TExprPtr m_l, m_r;
};

class TConcatNode final : public TExprNode {
public:
    TConcatNode(const TType* type, TExprPtr l, TExprPtr r, int line, int column)
        : TExprNode(type, line, column), m_l(std::move(l)), m_r(std::move(r)) {}
    TValue Eval(TFrame& f) override {
        TValue a = m_l->Eval(f);
        const TValue b = m_r->Eval(f);
        const std::string& bs = b.Deref().Str();
        // An empty right side returns the left value as evaluated, without building a new string
        // or checking the length limit.
        if (bs.empty()) return a;
        const std::string& as = a.Deref().Str();
        // The combined length is checked against the script limit before any allocation, so an
        // over-long result raises EOutOfMemory rather than growing memory.
        if (as.size() + bs.size() > static_cast<std::size_t>(ScriptLimits().MaxStringLength)) RaiseError("EOutOfMemory", "Out of memory");
        std::string out;
        out.reserve(as.size() + bs.size());
        out += as;
        out += bs;
        return TValue::String(std::move(out));
    }

private:
    TExprPtr m_l, m_r;
};

class TVariantBinaryNode final : public TExprNode {
public:
    TVariantBinaryNode(const TType* type, TTok op, TExprPtr l, TExprPtr r, int line, int column)
        : TExprNode(type, line, column), m_op(op), m_l(std::move(l)), m_r(std::move(r)) {}
    TValue Eval(TFrame& f) override {
        const TValue a = m_l->Eval(f);
        // The left operand is evaluated into a local first so its side effects come before the
        // right's; the token is passed as its integer value.
        return VariantBinary(static_cast<int>(m_op), a, m_r->Eval(f));
    }

private:
    TTok m_op;
    TExprPtr m_l, m_r;
};

class TBoolLogicNode final : public TExprNode {
public:
    TBoolLogicNode(const TType* type, TTok op, TExprPtr l, TExprPtr r, int line, int column)
        : TExprNode(type, line, column), m_op(op), m_l(std::move(l)), m_r(std::move(r)) {}
    TValue Eval(TFrame& f) override { return TValue::Boolean(EvalBool(f)); }
    bool EvalBool(TFrame& f) override {
        switch (m_op) {
            // And and Or short-circuit: false and X never evaluates X, and true or X never
            // evaluates X.
            case TTok::And: return m_l->EvalBool(f) && m_r->EvalBool(f);
            case TTok::Or: return m_l->EvalBool(f) || m_r->EvalBool(f);
            default: {
                // Every other token is exclusive or, which always evaluates both sides, left
                // first; true xor true gives false.
                const bool a = m_l->EvalBool(f);
                return a != m_r->EvalBool(f);
            }
        }
    }

private:
    TTok m_op;
    TExprPtr m_l, m_r;
};

class TUnaryNode final : public TExprNode {
public:
    TUnaryNode(const TType* type, TTok op, TExprPtr e, int line, int column)
        : TExprNode(type, line, column), m_op(op), m_e(std::move(e)) {}
    TValue Eval(TFrame& f) override {
        // A static numeric or Boolean type goes to its typed path; every other type falls through
        // to runtime tag checks on the operand.
        switch (Type->Kind) {
            case TTypeKind::Integer: return TValue::Integer(EvalInt(f));
            case TTypeKind::Float: return TValue::Float(EvalFloat(f));
            case TTypeKind::DateTime: return TValue::DateTime(EvalFloat(f));
            case TTypeKind::Boolean: return TValue::Boolean(EvalBool(f));
            default: {
                const TValue v = m_e->Eval(f);
                if (m_op == TTok::Not) {
                    // Not of a Boolean variant is logical; any other tag is converted to an
                    // integer and complemented, so not 5 gives -6.
                    if (v.Deref().Tag() == TValueTag::Boolean) return TValue::Boolean(!v.Deref().Bool());
                    return TValue::Integer(~VarToInt(v));
                }
                // Negation keeps an Integer tag when the operand holds one, wrapping through
                // unsigned so the minimum int64 stays as it is; every other tag is negated as a
                // float.
                if (v.Deref().Tag() == TValueTag::Integer)
                    return TValue::Integer(static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v.Deref().Int())));
                return TValue::Float(-VarToFloat(v));
            }
        }
    }
    std::int64_t EvalInt(TFrame& f) override {
        const std::int64_t v = m_e->EvalInt(f);
        // Any token other than Not is negation; not 0 gives -1.
        return m_op == TTok::Not ? ~v : static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v));
    }
    double EvalFloat(TFrame& f) override { return -m_e->EvalFloat(f); }
    // Ignores m_op, since only a Boolean operand reaches this entry point and the only operator on
    // it is Not.
    bool EvalBool(TFrame& f) override { return !m_e->EvalBool(f); }

private:
    TTok m_op;
    TExprPtr m_e;
};

// Maps a three-way result onto the operator; every token other than the five listed is treated as
// greater-or-equal, so c = -1 with LessEqual gives true.
inline bool CompareResult(TTok op, int c) {
    switch (op) {
        case TTok::Equal: return c == 0;
        case TTok::NotEqual: return c != 0;
        case TTok::Less: return c < 0;
        case TTok::Greater: return c > 0;
        case TTok::LessEqual: return c <= 0;
        default: return c >= 0;
    }
}

// Comparisons by the operands' common type.
class TCompareNode final : public TExprNode {
public:
    // The checker chooses the kind from the operands' common type, and this picks which typed
    // entry points are called on both sides.
    enum class Kind { Integer, Float, String, Boolean, Variant };
    TCompareNode(const TType* type, Kind kind, TTok op, TExprPtr l, TExprPtr r, int line, int column)
        : TExprNode(type, line, column), m_kind(kind), m_op(op), m_l(std::move(l)), m_r(std::move(r)) {}
    TValue Eval(TFrame& f) override { return TValue::Boolean(EvalBool(f)); }
    bool EvalBool(TFrame& f) override {
        switch (m_kind) {
            case Kind::Integer: {
                // Both sides are read into locals in one declaration, left first, and compared
                // without subtracting, so extreme values cannot overflow.
                const std::int64_t a = m_l->EvalInt(f), b = m_r->EvalInt(f);
                return CompareResult(m_op, a < b ? -1 : a > b ? 1 : 0);
            }
            case Kind::Float: {
                const double a = m_l->EvalFloat(f), b = m_r->EvalFloat(f);
                // A NaN on either side makes every comparison false except <>, which is true.
                if (std::isnan(a) || std::isnan(b)) return m_op == TTok::NotEqual;
                return CompareResult(m_op, a < b ? -1 : a > b ? 1 : 0);
            }
            case Kind::String: {
                const TValue a = m_l->Eval(f), b = m_r->Eval(f);
                // std::string::compare works byte by byte, so "ab" < "b"; its result is clamped to
                // -1, 0 or 1.
                const int c = a.Deref().Str().compare(b.Deref().Str());
                return CompareResult(m_op, c < 0 ? -1 : c > 0 ? 1 : 0);
            }
            case Kind::Boolean: {
                // False counts as 0 and True as 1, so False < True, and the difference already is
                // a valid three-way result.
                const int a = m_l->EvalBool(f) ? 1 : 0, b = m_r->EvalBool(f) ? 1 : 0;
                return CompareResult(m_op, a - b);
            }
            case Kind::Variant: {
                const TValue a = m_l->Eval(f), b = m_r->Eval(f);
                return CompareResult(m_op, VariantCompare(a, b));
            }
        }
        // Reached only for a kind outside the enum's listed values.
        return false;
    }

private:
    Kind m_kind;
    TTok m_op;
    TExprPtr m_l, m_r;
};

// A set constructor: [1, 3..5, 'a'].
class TSetNode final : public TExprNode {
public:
    // High is null for a single value; then the element covers just Low.
    struct Element {
        TExprPtr Low;
        TExprPtr High;
    };
    TSetNode(const TType* type, std::vector<Element> elements, int line, int column)
        : TExprNode(type, line, column), m_elements(std::move(elements)) {}
    // Integer operands give their value; any other operand must be a one-character string and
    // gives its byte value in 0..255, while other lengths raise a range error.
    static std::int64_t Ordinal(TExprNode& e, TFrame& f) {
        if (e.Type->Kind == TTypeKind::Integer) return e.EvalInt(f);
        const TValue v = e.Eval(f);
        const std::string& s = v.Deref().Str();
        if (s.size() != 1) RaiseRangeError();
        return static_cast<unsigned char>(s[0]);
    }
    TValue Eval(TFrame& f) override {
        // A fresh set is built on every evaluation, so two evaluations never share bits.
        auto* set = new TSetObject;
        TValue result = TValue::Object(TValueTag::Set, set);
        for (Element& e : m_elements) {
            const std::int64_t lo = Ordinal(*e.Low, f);
            const std::int64_t hi = e.High ? Ordinal(*e.High, f) : lo;
            // Each range is clipped to 0..255: [3..5] sets 3, 4 and 5, [5..3] sets nothing,
            // [-2..1] sets 0 and 1, and [250..300] sets 250 to 255.
            for (std::int64_t i = std::max<std::int64_t>(lo, 0); i <= std::min<std::int64_t>(hi, 255); ++i)
                set->Bits.set(static_cast<std::size_t>(i));
        }
        return result;
    }

private:
    std::vector<Element> m_elements;
};

// x in set
class TInNode final : public TExprNode {
public:
    TInNode(const TType* type, TExprPtr element, TExprPtr set, int line, int column)
        : TExprNode(type, line, column), m_element(std::move(element)), m_set(std::move(set)) {}
    TValue Eval(TFrame& f) override { return TValue::Boolean(EvalBool(f)); }
    bool EvalBool(TFrame& f) override {
        // The element is computed before the set is evaluated.
        std::int64_t i = 0;
        if (m_element->Type->Kind == TTypeKind::Integer) {
            i = m_element->EvalInt(f);
        } else {
            const TValue v = m_element->Eval(f);
            const std::string& s = v.Deref().Str();
            // A string that is not exactly one character is simply not a member, unlike in a set
            // constructor, where it raises.
            if (s.size() != 1) return false;
            i = static_cast<unsigned char>(s[0]);
        }
        const TValue set = m_set->Eval(f);
        // Values outside 0..255 and a set value with no set object both give false instead of
        // raising.
        return i >= 0 && i <= 255 && set.Deref().SetObj() && set.Deref().SetObj()->Bits.test(static_cast<std::size_t>(i));
    }

private:
    TExprPtr m_element, m_set;
};

// [a, b, c] passed where an open array of values is expected (Format).
class TOpenArrayNode final : public TExprNode {
public:
    TOpenArrayNode(const TType* type, std::vector<TExprPtr> items, int line, int column)
        : TExprNode(type, line, column), m_items(std::move(items)) {}
    TValue Eval(TFrame& f) override {
        auto* array = new TArrayObject;
        array->Dynamic = true;
        TValue result = TValue::Object(TValueTag::Array, array);
        // Items are evaluated left to right and dereferenced, so the array holds plain values
        // rather than references to the caller's variables.
        for (TExprPtr& e : m_items) array->Items.push_back(e->Eval(f).Deref());
        return result;
    }

private:
    std::vector<TExprPtr> m_items;
};

// ----------------------------------------------------------------- calls

class TUserCallNode final : public TExprNode {
public:
    TUserCallNode(const TType* type, TRoutineCode* routine, int callerLevel, std::vector<TExprPtr> args, int line,
                  int column)
        : TExprNode(type, line, column), m_routine(routine), m_callerLevel(callerLevel), m_args(std::move(args)) {}
    TValue Eval(TFrame& f) override;
    // Every typed entry point goes through Eval and converts its result.
    std::int64_t EvalInt(TFrame& f) override { return Eval(f).Int(); }
    double EvalFloat(TFrame& f) override { return Eval(f).Flt(); }
    bool EvalBool(TFrame& f) override { return Eval(f).Bool(); }

private:
    TRoutineCode* m_routine;
    int m_callerLevel;
    std::vector<TExprPtr> m_args;
};

// The arguments a native function sees: for value parameters the value,
// for var parameters the place (writes go back to the caller).
struct TNativeCall {
    std::vector<TValue*> Args;
    TContext* Ctx = nullptr;
    int Line = 0;
    int Column = 0;
    // i must be below Count(); the stored pointer is dereferenced with no check, so a write
    // through a var argument reaches the caller's storage.
    TValue& Arg(std::size_t i) { return *Args[i]; }
    std::size_t Count() const { return Args.size(); }
};

using TNativeFn = std::function<TValue(TNativeCall&)>;

class TNativeCallNode final : public TExprNode {
public:
    TNativeCallNode(const TType* type, TNativeFn fn, std::vector<TExprPtr> args, std::vector<bool> isVar, int line,
                    int column)
        : TExprNode(type, line, column), m_fn(std::move(fn)), m_args(std::move(args)), m_isVar(std::move(isVar)) {}
    TValue Eval(TFrame& f) override;
    // The result is dereferenced first, so a native function that returns a reference still reads
    // as its target's value.
    std::int64_t EvalInt(TFrame& f) override { return Eval(f).Deref().Int(); }
    double EvalFloat(TFrame& f) override { return Eval(f).Deref().Flt(); }
    bool EvalBool(TFrame& f) override { return Eval(f).Deref().Bool(); }

private:
    TNativeFn m_fn;
    std::vector<TExprPtr> m_args;
    // Runs parallel to m_args: entry i tells whether argument i is passed as a place or as a
    // value.
    std::vector<bool> m_isVar;
};

// ------------------------------------------------------------ statements

class TExprStmtNode final : public TStmtNode {
public:
    explicit TExprStmtNode(TExprPtr e) : TStmtNode(e->Line, e->Column), m_e(std::move(e)) {}
    TFlow Exec(TFrame& f) override {
        // The value is discarded; the expression is run only for its side effects, such as a call.
        m_e->Eval(f);
        return TFlow::Normal;
    }

private:
    TExprPtr m_e;
};

class TAssignNode final : public TStmtNode {
public:
    TAssignNode(TLValuePtr target, TExprPtr value, int line, int column)
        : TStmtNode(line, column), m_target(std::move(target)), m_value(std::move(value)) {}
    TFlow Exec(TFrame& f) override {
        // The value is evaluated before the target is located, and Deref makes the stored value a
        // plain copy, so assigning from a var parameter stores its current value, not the
        // reference.
        TValue v = m_value->Eval(f);
        m_target->Store(f, TValue(v.Deref()));
        return TFlow::Normal;
    }

private:
    TLValuePtr m_target;
    TExprPtr m_value;
};

// Integer and Float stores into a plain variable, without a generic value.
class TAssignIntNode final : public TStmtNode {
public:
    TAssignIntNode(TLValuePtr target, TExprPtr value, int line, int column)
        : TStmtNode(line, column), m_target(std::move(target)), m_value(std::move(value)) {}
    TFlow Exec(TFrame& f) override {
        const std::int64_t v = m_value->EvalInt(f);
        // Only built for plain variables, whose Address is never null; the value is computed
        // before the address is taken.
        m_target->Address(f)->SetInt(v);
        return TFlow::Normal;
    }

private:
    TLValuePtr m_target;
    TExprPtr m_value;
};

class TAssignLocalIntNode final : public TStmtNode {
public:
    TAssignLocalIntNode(int slot, TExprPtr value, int line, int column)
        : TStmtNode(line, column), m_slot(slot), m_value(std::move(value)) {}
    TFlow Exec(TFrame& f) override {
        // Writes straight into the local slot's integer, skipping both the lvalue node and a
        // temporary value.
        f.Slots[m_slot].IntRef() = m_value->EvalInt(f);
        return TFlow::Normal;
    }

private:
    int m_slot;
    TExprPtr m_value;
};

// s := s + x on a plain variable: appends in place (amortised).
class TAppendNode final : public TStmtNode {
public:
    TAppendNode(TLValuePtr target, TExprPtr value, int line, int column)
        : TStmtNode(line, column), m_target(std::move(target)), m_value(std::move(value)) {}
    TFlow Exec(TFrame& f) override {
        // The appended value is evaluated before the target's storage is taken, and the limit is
        // checked before appending, so an over-long result raises and leaves the target unchanged.
        const TValue v = m_value->Eval(f);
        const std::string& tail = v.Deref().Str();
        std::string& text = m_target->Address(f)->MutableStr();
        if (text.size() + tail.size() > static_cast<std::size_t>(ScriptLimits().MaxStringLength))
            RaiseError("EOutOfMemory", "Out of memory");
        text += tail;
        return TFlow::Normal;
    }

private:
    TLValuePtr m_target;
    TExprPtr m_value;
};

class TIfNode final : public TStmtNode {
public:
    TIfNode(TExprPtr cond, TStmtPtr then, TStmtPtr otherwise, int line, int column)
        : TStmtNode(line, column), m_cond(std::move(cond)), m_then(std::move(then)), m_else(std::move(otherwise)) {}
    TFlow Exec(TFrame& f) override {
        // A missing branch acts as an empty statement; a branch's flow is passed up so that Break
        // or Exit inside it reaches the enclosing loop or routine.
        if (m_cond->EvalBool(f)) return m_then ? m_then->Exec(f) : TFlow::Normal;
        return m_else ? m_else->Exec(f) : TFlow::Normal;
    }

private:
    TExprPtr m_cond;
    TStmtPtr m_then, m_else;
};

class TWhileNode final : public TStmtNode {
public:
    TWhileNode(TExprPtr cond, TStmtPtr body, int line, int column)
        : TStmtNode(line, column), m_cond(std::move(cond)), m_body(std::move(body)) {}
    TFlow Exec(TFrame& f) override {
        while (m_cond->EvalBool(f)) {
            // Each iteration is counted via CountStep before its body runs.
            CountStep(*f.Ctx);
            const TFlow flow = m_body ? m_body->Exec(f) : TFlow::Normal;
            // Break ends only this loop and becomes Normal; Exit is passed on to leave the
            // routine; any other flow continues with the next test of the condition.
            if (flow == TFlow::Break) break;
            if (flow == TFlow::Exit) return flow;
        }
        return TFlow::Normal;
    }

private:
    TExprPtr m_cond;
    TStmtPtr m_body;
};

class TRepeatNode final : public TStmtNode {
public:
    TRepeatNode(std::unique_ptr<TBlockNode> body, TExprPtr cond, int line, int column)
        : TStmtNode(line, column), m_body(std::move(body)), m_cond(std::move(cond)) {}
    TFlow Exec(TFrame& f) override {
        // The body always runs at least once, and the loop ends when the condition becomes true,
        // the opposite of while.
        do {
            CountStep(*f.Ctx);
            const TFlow flow = m_body->Exec(f);
            if (flow == TFlow::Break) break;
            if (flow == TFlow::Exit) return flow;
        } while (!m_cond->EvalBool(f));
        return TFlow::Normal;
    }

private:
    std::unique_ptr<TBlockNode> m_body;
    TExprPtr m_cond;
};

// for v := a to b do: the bounds are evaluated once; the variable holds
// each value in turn.
class TForNode final : public TStmtNode {
public:
    TForNode(TLValuePtr var, TExprPtr from, TExprPtr to, bool down, TStmtPtr body, int line, int column)
        : TStmtNode(line, column),
          m_var(std::move(var)),
          m_from(std::move(from)),
          m_to(std::move(to)),
          m_down(down),
          m_body(std::move(body)) {}
    TFlow Exec(TFrame& f) override {
        // Both bounds are evaluated once, before the first iteration, so changes the body makes to
        // them do not affect the count.
        const std::int64_t from = m_from->EvalInt(f);
        const std::int64_t to = m_to->EvalInt(f);
        // An empty range, such as 5 to 3 or 3 downto 5, returns without writing the loop variable.
        if (m_down ? from < to : from > to) return TFlow::Normal;
        std::int64_t i = from;
        while (true) {
            CountStep(*f.Ctx);
            // The variable is written at the start of every iteration, so a change the body makes
            // to it is overwritten on the next round.
            m_var->Address(f)->SetInt(i);
            const TFlow flow = m_body ? m_body->Exec(f) : TFlow::Normal;
            if (flow == TFlow::Break) break;
            if (flow == TFlow::Exit) return flow;
            // Stopping on equality before stepping means the counter never passes the bound, so a
            // loop up to the maximum int64 ends without overflow; 1 to 3 runs the body with 1, 2
            // and 3.
            if (i == to) break;
            i += m_down ? -1 : 1;
        }
        return TFlow::Normal;
    }

private:
    TLValuePtr m_var;
    TExprPtr m_from, m_to;
    bool m_down;
    TStmtPtr m_body;
};

class TCaseNode final : public TStmtNode {
public:
    struct Label {
        TValue Low;
        TValue High;  // Unassigned for a single value
    };
    struct Branch {
        std::vector<Label> Labels;
        TStmtPtr Body;
    };
    TCaseNode(TExprPtr selector, std::vector<Branch> branches, std::unique_ptr<TBlockNode> otherwise, int line,
              int column)
        : TStmtNode(line, column),
          m_selector(std::move(selector)),
          m_branches(std::move(branches)),
          m_else(std::move(otherwise)) {}
    TFlow Exec(TFrame& f) override {
        // The selector is evaluated once; branches and their labels are tried in order, and the
        // first hit runs its branch and ends the search.
        const TValue v = m_selector->Eval(f);
        for (Branch& b : m_branches)
            for (const Label& l : b.Labels) {
                // Labels are matched with VariantCompare; a range includes both ends, so 3..5
                // matches 3, 4 and 5.
                const bool hit = l.High.Tag() == TValueTag::Unassigned
                                     ? VariantCompare(v, l.Low) == 0
                                     : VariantCompare(v, l.Low) >= 0 && VariantCompare(v, l.High) <= 0;
                if (hit) return b.Body ? b.Body->Exec(f) : TFlow::Normal;
            }
        // When no label matches, the else block runs if present, otherwise the statement does
        // nothing.
        return m_else ? m_else->Exec(f) : TFlow::Normal;
    }

private:
    TExprPtr m_selector;
    std::vector<Branch> m_branches;
    std::unique_ptr<TBlockNode> m_else;
};

class TFlowNode final : public TStmtNode {
public:
    TFlowNode(TFlow flow, int line, int column) : TStmtNode(line, column), m_flow(flow) {}
    // Returns its fixed flow so that the enclosing loop or routine acts on it, as the loops above
    // do with Break and Exit.
    TFlow Exec(TFrame&) override { return m_flow; }

private:
    TFlow m_flow;
};

// exit(value): stores the result, then leaves the routine.
class TExitNode final : public TStmtNode {
public:
    TExitNode(TStmtPtr storeResult, int line, int column) : TStmtNode(line, column), m_store(std::move(storeResult)) {}
    TFlow Exec(TFrame& f) override {
        // The optional store runs first, so the result is already in place when the Exit flow
        // unwinds the routine.
        if (m_store) m_store->Exec(f);
        return TFlow::Exit;
    }

private:
    TStmtPtr m_store;
};

class TRaiseNode final : public TStmtNode {
public:
    TRaiseNode(TExprPtr exception, int line, int column) : TStmtNode(line, column), m_exception(std::move(exception)) {}
    TFlow Exec(TFrame& f) override {
        if (!m_exception) {
            // Without an expression, the exception being handled most recently is raised again;
            // outside any handler this is itself an error.
            if (f.Ctx->Handling.empty()) RaiseError("Exception", "Re-raising an exception only allowed in exception handler");
            throw TScriptRaise{f.Ctx->Handling.back(), Line, Column};
        }
        TValue e = m_exception->Eval(f);
        // Both a non-exception tag and an exception tag with no object are rejected before
        // throwing.
        if (e.Deref().Tag() != TValueTag::Exception || !e.Deref().Exception())
            RaiseError("Exception", "Raise of a value that is not an exception");
        // The thrown raise carries the dereferenced value and this statement's position.
        throw TScriptRaise{e.Deref(), Line, Column};
    }

private:
    TExprPtr m_exception;
};

class TTryExceptNode final : public TStmtNode {
public:
    struct Handler {
        const TType* Class;
        TLValuePtr Var;  // null without a name
        TStmtPtr Body;
    };
    TTryExceptNode(std::unique_ptr<TBlockNode> body, std::vector<Handler> handlers, std::unique_ptr<TBlockNode> otherwise,
                   const TTypeTable* types, int line, int column)
        : TStmtNode(line, column),
          m_body(std::move(body)),
          m_handlers(std::move(handlers)),
          m_else(std::move(otherwise)),
          m_types(types) {}
    TFlow Exec(TFrame& f) override;

private:
    std::unique_ptr<TBlockNode> m_body;
    std::vector<Handler> m_handlers;
    std::unique_ptr<TBlockNode> m_else;
    const TTypeTable* m_types;
};

class TTryFinallyNode final : public TStmtNode {
public:
    TTryFinallyNode(std::unique_ptr<TBlockNode> body, std::unique_ptr<TBlockNode> final, int line, int column)
        : TStmtNode(line, column), m_body(std::move(body)), m_final(std::move(final)) {}
    TFlow Exec(TFrame& f) override {
        TFlow flow;
        try {
            // Only TScriptRaise is caught, so the final block runs for script exceptions before
            // the same exception is thrown on.
            flow = m_body->Exec(f);
        } catch (TScriptRaise&) {
            m_final->Exec(f);
            throw;
        }
        // After a normal exit from the body, the final block runs; a non-Normal flow from it wins,
        // so an Exit in the final block overrides a Break in the body.
        const TFlow finalFlow = m_final->Exec(f);
        return finalFlow != TFlow::Normal ? finalFlow : flow;
    }

private:
    std::unique_ptr<TBlockNode> m_body, m_final;
};

}  // namespace mirvex::script

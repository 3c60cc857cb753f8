// The checker's scopes, declarations and statements, and the program
// entry points.
#include "Checker.h"

#include "Parser.h"
#include "StackGuard.h"
#include "util/Cp1251.h"

namespace mirvex::script {

namespace {

// Symbol tables store names upper-cased (ASCII letters only), so lookups and redeclaration checks
// ignore letter case: "myVar" and "MYVAR" map to the same entry.
std::string Key(const std::string& name) { return UpperCaseAscii(name); }

// Thrown when checking must stop: the error count reached its cap, or nesting got too deep.
// CheckScript catches it, so nothing after that point is checked, but the errors already recorded
// stay in the program.
struct TAbandonCheck {};

}  // namespace

// Host units' constants, variables and functions go into m_unitSymbols. Lookup consults that table
// only after every scope, so script declarations shadow them. A later unit's entry with the same
// upper-cased name overwrites an earlier one. The global scope is created last.
TChecker::TChecker(TScriptProgram& program, const std::vector<const THostUnit*>& units)
    : m_program(program), m_types(program.m_types) {
    for (const THostUnit* unit : units) {
        for (const THostConstant& c : unit->Constants()) {
            TSymbol s;
            s.SymbolKind = TSymbol::Kind::Constant;
            // A type name that the type table does not know makes the symbol a Variant.
            s.Type = m_types.FindBuiltin(c.TypeName);
            if (!s.Type) s.Type = m_types.Variant();
            try {
                // The host value is converted to the declared type once, here, instead of at each
                // use.
                s.Value = ConvertTo(c.Value, s.Type);
            } catch (const TScriptRaise&) {
                // The fallback adds no compile error, so a host constant never makes a script fail
                // to compile.
                s.Value = DefaultValue(s.Type);  // a value the declared type cannot hold
            }
            m_unitSymbols[Key(c.Name)] = std::move(s);
        }
        for (const THostVariable& v : unit->Variables()) {
            TSymbol s;
            s.SymbolKind = TSymbol::Kind::HostVariable;
            s.Type = m_types.FindBuiltin(v.TypeName);
            if (!s.Type) s.Type = m_types.Variant();
            s.HostVariable = &v;
            m_unitSymbols[Key(v.Name)] = std::move(s);
        }
        for (const THostFunction& f : unit->Functions()) {
            TSymbol s;
            s.SymbolKind = TSymbol::Kind::HostFunction;
            s.HostFunction = &f;
            m_unitSymbols[Key(f.Name)] = std::move(s);
        }
    }
    // The global scope is level 0, and its slots go into m_globalTypes, which Run turns into the
    // global frame. m_scopes owns every scope, so Parent pointers and m_scope stay valid for the
    // checker's lifetime.
    auto global = std::make_unique<Scope>();
    global->Level = 0;
    global->Slots = &m_program.m_globalTypes;
    m_scope = global.get();
    m_scopes.push_back(std::move(global));
}

// Every error is recorded as a compile error. When the count reaches 50, the 50th is still stored
// before TAbandonCheck ends checking.
void TChecker::Error(TPos pos, const std::string& message) {
    m_program.m_errors.push_back({TScriptError::Kind::Compile, pos.Line, pos.Column, message});
    if (m_program.m_errors.size() >= 50) throw TAbandonCheck{};
}

// Walks from the innermost scope outward through the Parent links, then falls back to the host
// units' symbols; null when the name is found nowhere.
const TSymbol* TChecker::Lookup(const std::string& name) const {
    const std::string key = Key(name);
    for (const Scope* s = m_scope; s; s = s->Parent) {
        const auto it = s->Names.find(key);
        if (it != s->Names.end()) return &it->second;
    }
    const auto it = m_unitSymbols.find(key);
    return it == m_unitSymbols.end() ? nullptr : &it->second;
}

// Only the current scope is searched, so a name from an outer scope or a host unit is shadowed,
// not reported. On a duplicate, the new symbol is dropped and null is returned so callers can skip
// it.
TSymbol* TChecker::Declare(const std::string& name, TSymbol symbol, TPos pos) {
    const std::string key = Key(name);
    auto [it, inserted] = m_scope->Names.try_emplace(key, std::move(symbol));
    if (!inserted) {
        Error(pos, "identifier redeclared: '" + name + "'");
        return nullptr;
    }
    return &it->second;
}

// Appends to the current scope's slot list and returns the new index: with three slots already
// present, the new slot is 3. Handler scopes share their frame's list, so their slots continue the
// same numbering.
int TChecker::NewSlot(const TType* type) {
    m_scope->Slots->push_back(type);
    return static_cast<int>(m_scope->Slots->size()) - 1;
}

// Top-level declarations and statements are handled in source order. Var initialisers become
// assignments in m_main, so they run interleaved with the statements exactly as written.
void TChecker::CheckScript(const TScript& script) {
    m_program.m_main = std::make_unique<TBlockNode>(1, 1);
    try {
        for (const ast::TStmtPtr& item : script.Items) {
            if (item->Kind == TStmtKind::Declaration) {
                CheckDeclaration(*item->Decl, *m_program.m_main);
            } else if (TStmtPtr s = CheckStatement(item.get())) {
                m_program.m_main->Statements.push_back(std::move(s));
            }
        }
        // Reached only when checking was not abandoned; it reports global forward declarations
        // that never got a body.
        CheckUnsatisfiedForwards();
    } catch (const TAbandonCheck&) {
    }
}

// Inspects only the current scope, so a forward declaration must get its body at the same level.
// Routines call this after their local declarations and before their statements.
void TChecker::CheckUnsatisfiedForwards() {
    for (const auto& [key, symbol] : m_scope->Names)
        if (symbol.SymbolKind == TSymbol::Kind::Routine && !symbol.Routine->Defined)
            Error(symbol.Routine->Pos, "unsatisfied forward declaration: '" + symbol.Routine->Name + "'");
}

// ---------------------------------------------------------------- types

const TType* TChecker::ResolveType(const TTypeExpr* t) {
    // A missing type expression yields the Error type, and callers propagate it without adding
    // another message.
    if (!t) return m_types.Error();
    switch (t->TypeKind) {
        case TTypeExpr::Kind::Named: {
            // The order is: a script-declared type first, then a builtin type, then an exception
            // class. A script type therefore hides a builtin type of the same name.
            if (const TSymbol* s = Lookup(t->Name); s && s->SymbolKind == TSymbol::Kind::Type) return s->Type;
            if (const TType* b = m_types.FindBuiltin(t->Name)) return b;
            if (const TType* e = m_types.ExceptionClass(t->Name)) return e;
            // The name "<error>" gets no message; any other unknown name is reported once here.
            if (t->Name != "<error>") Error(t->Pos, "unknown type '" + t->Name + "'");
            return m_types.Error();
        }
        case TTypeExpr::Kind::DynamicArray: {
            const TType* element = ResolveType(t->Element.get());
            // An Error element type is passed through unchanged, so one bad element type produces
            // only one message.
            return element->IsError() ? element : m_types.DynamicArray(element);
        }
        case TTypeExpr::Kind::StaticArray: {
            const TType* element = ResolveType(t->Element.get());
            if (element->IsError()) return element;
            // total is the product of the range lengths. It is checked after each dimension, so
            // the product never runs far past MaxArrayLength: [1..10, 1..20] gives 10, then 200.
            std::int64_t total = 1;
            for (const TRange& r : t->Ranges) {
                TValue lo, hi;
                if (!ConstantValue(r.Low.get(), m_types.Integer(), lo) ||
                    !ConstantValue(r.High.get(), m_types.Integer(), hi))
                    return m_types.Error();
                // For 1..10, n is 10. For 5..4, n is 0, an empty range that is accepted.
                const std::int64_t n = hi.Int() - lo.Int() + 1;
                if (n < 0 || hi.Int() < lo.Int() - 1) {
                    Error(t->Pos, "array bounds are reversed");
                    return m_types.Error();
                }
                // An empty dimension counts as 1, so total never drops to 0 and the later
                // dimensions are still limited.
                total *= std::max<std::int64_t>(n, 1);
                if (total > ScriptLimits().MaxArrayLength) {
                    Error(t->Pos, "array is too large");
                    return m_types.Error();
                }
            }
            // array [a..b, c..d] of T is array [a..b] of array [c..d] of T.
            for (std::size_t i = t->Ranges.size(); i-- > 0;) {
                // The first loop already proved every bound constant, so these results are not
                // checked again. The loop runs from the last range to the first so that the last
                // range becomes the innermost array.
                TValue lo, hi;
                (void)ConstantValue(t->Ranges[i].Low.get(), m_types.Integer(), lo);
                (void)ConstantValue(t->Ranges[i].High.get(), m_types.Integer(), hi);
                // For array [1..2, 0..3] of Integer: i=1 gives array [0..3] of Integer, then i=0
                // wraps it as array [1..2] of that.
                element = m_types.StaticArray(element, lo.Int(), hi.Int());
            }
            return element;
        }
        case TTypeExpr::Kind::Record: {
            // Each record expression creates a fresh type named "record". A type declaration
            // renames it afterwards, so two identical record expressions are two distinct types.
            TType* record = m_types.NewRecord("record");
            for (const TFieldDecl& f : t->Fields) {
                const TType* type = ResolveType(f.Type.get());
                for (const std::string& name : f.Names) {
                    // FieldIndex sees only the fields added so far, so a name repeated within one
                    // group or across groups is reported at its second occurrence.
                    if (record->FieldIndex(name) >= 0) Error(f.Pos, "field redeclared: '" + name + "'");
                    record->Fields.push_back({name, type});
                }
            }
            return record;
        }
        // The element type is resolved only to report its errors; every set shares the single Set
        // type.
        case TTypeExpr::Kind::SetOf: ResolveType(t->Element.get()); return m_types.Set();
    }
    return m_types.Error();
}

// --------------------------------------------------------- declarations

void TChecker::CheckDeclaration(const TDecl& decl, TBlockNode& block) {
    // Only Var declarations put statements into block (their initialisers); Const, Type and
    // Routine declarations add nothing to it.
    switch (decl.DeclKind) {
        case TDecl::Kind::Var:
            for (const TVarDecl& v : decl.Vars) {
                // A null type here means the type must come from the initial value.
                const TType* type = v.Type ? ResolveType(v.Type.get()) : nullptr;
                TExprPtr init;
                if (v.Init) {
                    init = CheckExpr(v.Init.get());
                    if (!type) {
                        type = init->Type;
                        // Void, Nil and Set values cannot give a type; a Set carries no element
                        // type, so the variable's type would be unknown.
                        if (type->Kind == TTypeKind::Void || type->Kind == TTypeKind::Nil ||
                            type->Kind == TTypeKind::Set) {
                            Error(v.Pos, "the variable needs a type: its initial value does not give one");
                            type = m_types.Error();
                        }
                    }
                }
                // With neither a type nor an initial value, the variable gets the Error type, and
                // no message is added here.
                if (!type) type = m_types.Error();
                for (const std::string& name : v.Names) {
                    TSymbol s;
                    s.SymbolKind = TSymbol::Kind::Variable;
                    s.Type = type;
                    s.Level = Level();
                    // The slot is taken before Declare, so a redeclared name still uses up a frame
                    // slot.
                    s.Slot = NewSlot(type);
                    if (!Declare(name, std::move(s), v.Pos)) continue;
                    if (init) {
                        const TSymbol* declared = Lookup(name);
                        // A single name takes the already checked initialiser. With several names,
                        // as in a, b: Integer = 5, the initial expression is checked again for
                        // each name so that each assignment owns its own tree.
                        TExprPtr value = v.Names.size() == 1 ? std::move(init) : CheckExpr(v.Init.get());
                        auto target = VariableNode(*declared, v.Pos);
                        auto lv = TLValuePtr(static_cast<TLValueNode*>(target.release()));
                        if (TStmtPtr assign = MakeAssignment(std::move(lv), std::move(value), v.Pos))
                            block.Statements.push_back(std::move(assign));
                    }
                }
            }
            break;
        case TDecl::Kind::Const:
            for (const TConstDecl& c : decl.Consts) {
                TExprPtr e = CheckExpr(c.Value.get());
                const TType* type = c.Type ? ResolveType(c.Type.get()) : e->Type;
                if (c.Type) e = Coerce(std::move(e), type, c.Pos);
                TSymbol s;
                s.SymbolKind = TSymbol::Kind::Constant;
                s.Type = type;
                if (e->Type->IsError()) {
                    s.Type = m_types.Error();
                } else if (const TValue* value = e->Constant()) {
                    s.Value = *value;
                } else {
                    Error(c.Pos, "constant expression expected");
                    s.Type = m_types.Error();
                }
                // The result is not needed: on a duplicate, Declare has already recorded the
                // error.
                Declare(c.Name, std::move(s), c.Pos);
            }
            break;
        case TDecl::Kind::Type:
            for (const TTypeDecl& t : decl.Types) {
                const TType* type = ResolveType(t.Type.get());
                // In type TPoint = record ... end the new record takes the name TPoint. An alias
                // of a record that already has a name keeps that first name, because the name is
                // no longer "record".
                if (type->Kind == TTypeKind::Record && type->Name == "record")
                    const_cast<TType*>(type)->Name = t.Name;
                TSymbol s;
                s.SymbolKind = TSymbol::Kind::Type;
                s.Type = type;
                Declare(t.Name, std::move(s), t.Pos);
            }
            break;
        case TDecl::Kind::Routine:
            if (decl.Routine) CheckRoutine(*decl.Routine);
            break;
    }
}

void TChecker::CheckRoutine(const TRoutine& r) {
    // m_depth counts the nesting of both routines and statements. Going past kMaxNesting, or
    // nearly running out of stack, abandons the whole check instead of recursing further.
    if (++m_depth > kMaxNesting || StackNearlyExhausted()) {
        Error(r.Pos, "nesting is too deep");
        throw TAbandonCheck{};
    }
    // The destructor decrements the depth on every exit path, including early returns and
    // TAbandonCheck.
    struct DepthRestore {
        int& depth;
        ~DepthRestore() { --depth; }
    } restore{m_depth};

    // The signature.
    std::vector<TParamInfo> params;
    // Every name in a group gets the group's type and mode: a, b: Integer yields two parameters.
    for (const TParamGroup& g : r.Params) {
        const TType* type = m_types.Error();
        if (g.Type) type = ResolveType(g.Type.get());
        else Error(g.Pos, "parameter type expected");
        for (const std::string& name : g.Names) params.push_back({name, type, g.Mode});
    }
    // A procedure's result type is Void.
    const TType* result = r.IsFunction ? ResolveType(r.Result.get()) : m_types.Void();

    // A body for an earlier forward declaration reuses it.
    TRoutineInfo* info = nullptr;
    // Reuses an entry only when it is an undefined routine in this same scope and this declaration
    // is a body. A second forward declaration, or a second body, goes to the else branch, where
    // Declare reports the redeclaration.
    if (auto it = m_scope->Names.find(Key(r.Name));
        it != m_scope->Names.end() && it->second.SymbolKind == TSymbol::Kind::Routine &&
        !it->second.Routine->Defined && !r.Forward) {
        info = it->second.Routine;
        // A bare header such as procedure P; placed after a forward that had parameters takes the
        // whole signature from the forward.
        const bool bare = r.Params.empty() && !r.Result;
        if (!bare) {
            // The body uses the names its own header gives.
            for (std::size_t i = 0; i < params.size() && i < info->Params.size(); ++i)
                info->Params[i].Name = params[i].Name;
            // The signatures must match exactly: parameter count, function or procedure, result
            // type, and each parameter's mode and type.
            bool same = info->Params.size() == params.size() && info->IsFunction == r.IsFunction &&
                        SameType(info->Result, result);
            for (std::size_t i = 0; same && i < params.size(); ++i)
                same = params[i].Mode == info->Params[i].Mode && SameType(params[i].Type, info->Params[i].Type);
            // After a mismatch the body is still checked, using the forward's types.
            if (!same) Error(r.Pos, "declaration of '" + r.Name + "' differs from its forward declaration");
        }
    } else {
        // The checker keeps the TRoutineInfo in m_routineInfos, and the program owns the
        // TRoutineCode it points to. The routine's level is one deeper than its enclosing scope.
        auto routine = std::make_unique<TRoutineInfo>();
        routine->Name = r.Name;
        routine->Params = std::move(params);
        routine->Result = result;
        routine->IsFunction = r.IsFunction;
        routine->Level = Level() + 1;
        routine->Pos = r.Pos;
        auto code = std::make_unique<TRoutineCode>();
        code->Name = r.Name;
        code->Level = routine->Level;
        code->IsFunction = r.IsFunction;
        code->ResultType = result;
        routine->Code = code.get();
        m_program.m_routines.push_back(std::move(code));
        TSymbol s;
        s.SymbolKind = TSymbol::Kind::Routine;
        s.Routine = routine.get();
        info = routine.get();
        m_routineInfos.push_back(std::move(routine));
        // The code entry is already in the program, but a redeclared routine's body is not checked
        // at all.
        if (!Declare(r.Name, std::move(s), r.Pos)) return;
    }
    // A forward declaration stops here, so Defined stays false until CheckUnsatisfiedForwards or a
    // later body deals with it.
    if (r.Forward) return;
    info->Defined = true;

    // The frame: result, parameters, locals.
    TRoutineCode& code = *info->Code;
    // The scope's slots are the routine's own SlotTypes. The frame layout is therefore Result
    // (functions only), then the parameters, then the locals in declaration order.
    auto scope = std::make_unique<Scope>();
    scope->Level = info->Level;
    scope->Slots = &code.SlotTypes;
    scope->Routine = info;
    scope->Parent = m_scope;
    Scope* saved = m_scope;
    m_scope = scope.get();
    m_scopes.push_back(std::move(scope));
    // Restores the enclosing scope on every exit, including abandonment.
    struct ScopeRestore {
        Scope*& current;
        Scope* saved;
        ~ScopeRestore() { current = saved; }
    } scopeRestore{m_scope, saved};

    // Result takes slot 0 in a function. In a procedure the parameters start at slot 0.
    if (info->IsFunction) {
        const int slot = NewSlot(info->Result);
        TSymbol s;
        s.SymbolKind = TSymbol::Kind::Variable;
        s.Type = info->Result;
        s.Level = info->Level;
        s.Slot = slot;
        Declare("Result", std::move(s), r.Pos);
    }
    // For function f(a, b: Integer): Integer, FirstParamSlot is 1 and ParamCount is 2. Callers
    // place arguments starting at that slot.
    code.FirstParamSlot = static_cast<int>(code.SlotTypes.size());
    code.ParamCount = static_cast<int>(info->Params.size());
    code.ParamIsVar.clear();
    for (const TParamInfo& p : info->Params) {
        // Var and Out parameters are passed by reference. Const parameters are read-only but are
        // not references.
        const bool isRef = p.Mode == TParamMode::Var || p.Mode == TParamMode::Out;
        code.ParamIsVar.push_back(isRef);
        TSymbol s;
        s.SymbolKind = TSymbol::Kind::Variable;
        s.Type = p.Type;
        s.Level = info->Level;
        s.Slot = NewSlot(p.Type);
        s.IsRef = isRef;
        s.ReadOnly = p.Mode == TParamMode::Const;
        Declare(p.Name, std::move(s), r.Pos);
    }
    auto body = std::make_unique<TBlockNode>(r.Pos.Line, r.Pos.Column);
    // Local declarations come first, so their initialisers run at the start of the body, before
    // its statements.
    for (const auto& d : r.Decls)
        if (d) CheckDeclaration(*d, *body);
    // Forward declarations made inside this routine must be completed before its statements.
    CheckUnsatisfiedForwards();
    const int savedLoops = m_loopDepth;
    // The loop depth is reset, so a Break in a nested routine is not accepted just because the
    // routine was declared inside a loop.
    m_loopDepth = 0;
    for (const ast::TStmtPtr& s : r.Body)
        if (TStmtPtr node = CheckStatement(s.get())) body->Statements.push_back(std::move(node));
    m_loopDepth = savedLoops;
    // Code is marked Defined only after its body is complete.
    code.Body = std::move(body);
    code.Defined = true;
}

// ------------------------------------------------------------ statements

std::unique_ptr<TBlockNode> TChecker::CheckBlock(const std::vector<ast::TStmtPtr>& stmts, TPos pos) {
    // Statements that yield no node, such as empty statements or ones that failed to check, are
    // left out of the block.
    auto block = std::make_unique<TBlockNode>(pos.Line, pos.Column);
    for (const ast::TStmtPtr& s : stmts)
        if (TStmtPtr node = CheckStatement(s.get())) block->Statements.push_back(std::move(node));
    return block;
}

TStmtPtr TChecker::CheckStatement(const TStmt* stmt) {
    // An absent statement, such as a missing else branch, yields no node.
    if (!stmt) return nullptr;
    if (++m_depth > kMaxNesting || StackNearlyExhausted()) {
        Error(stmt->Pos, "nesting is too deep");
        throw TAbandonCheck{};
    }
    struct DepthRestore {
        int& depth;
        ~DepthRestore() { --depth; }
    } restore{m_depth};
    const TPos pos = stmt->Pos;
    switch (stmt->Kind) {
        case TStmtKind::Empty: return nullptr;
        case TStmtKind::Declaration: {
            // A declaration among top-level statements: its initialisers
            // run at this point.
            auto block = std::make_unique<TBlockNode>(pos.Line, pos.Column);
            CheckDeclaration(*stmt->Decl, *block);
            return block;
        }
        case TStmtKind::Assign: return CheckAssign(*stmt);
        case TStmtKind::Call: return CheckCallStatement(*stmt);
        case TStmtKind::Compound: return CheckBlock(stmt->Body, pos);
        case TStmtKind::If: {
            // The condition is coerced to Boolean, so a non-Boolean condition is reported by
            // Coerce.
            TExprPtr cond = Coerce(CheckExpr(stmt->Value.get()), m_types.Boolean(), pos);
            TStmtPtr then = CheckStatement(stmt->Then.get());
            TStmtPtr otherwise = CheckStatement(stmt->Else.get());
            return std::make_unique<TIfNode>(std::move(cond), std::move(then), std::move(otherwise), pos.Line,
                                             pos.Column);
        }
        case TStmtKind::While: {
            TExprPtr cond = Coerce(CheckExpr(stmt->Value.get()), m_types.Boolean(), pos);
            // Only the body counts as inside the loop; Break and Continue are accepted there
            // alone.
            ++m_loopDepth;
            TStmtPtr body = CheckStatement(stmt->Then.get());
            --m_loopDepth;
            return std::make_unique<TWhileNode>(std::move(cond), std::move(body), pos.Line, pos.Column);
        }
        case TStmtKind::Repeat: {
            ++m_loopDepth;
            auto body = CheckBlock(stmt->Body, pos);
            --m_loopDepth;
            // The until condition is checked after the depth is restored, so a Break inside it is
            // rejected.
            TExprPtr cond = Coerce(CheckExpr(stmt->Value.get()), m_types.Boolean(), pos);
            return std::make_unique<TRepeatNode>(std::move(body), std::move(cond), pos.Line, pos.Column);
        }
        case TStmtKind::For: return CheckFor(*stmt);
        case TStmtKind::Case: return CheckCase(*stmt);
        case TStmtKind::TryExcept:
        case TStmtKind::TryFinally: return CheckTry(*stmt);
        case TStmtKind::Raise: {
            TExprPtr e;
            // A raise with no expression leaves e null, and that node re-raises.
            if (stmt->Value) {
                e = CheckExpr(stmt->Value.get());
                // An Error-typed expression is not reported a second time.
                if (!e->Type->IsError() && e->Type->Kind != TTypeKind::Exception)
                    Error(pos, "an exception object is expected after raise");
            }
            return std::make_unique<TRaiseNode>(std::move(e), pos.Line, pos.Column);
        }
    }
    return nullptr;
}

// Yields null when either side has an error. An Integer target gets a specialised node: a local
// variable is addressed by its slot, and other variables use TAssignIntNode. All other targets use
// TAssignNode.
TStmtPtr TChecker::MakeAssignment(TLValuePtr target, TExprPtr value, TPos pos) {
    if (!target) return nullptr;
    // The value is coerced to the target's type first, so a type mismatch is reported there.
    value = Coerce(std::move(value), target->Type, pos);
    if (value->Type->IsError() || target->Type->IsError()) return nullptr;
    if (target->Type->Kind == TTypeKind::Integer) {
        if (auto* local = dynamic_cast<TLocalVarNode*>(target.get()))
            return std::make_unique<TAssignLocalIntNode>(local->Slot(), std::move(value), pos.Line, pos.Column);
        if (target->IsVariable())
            return std::make_unique<TAssignIntNode>(std::move(target), std::move(value), pos.Line, pos.Column);
    }
    return std::make_unique<TAssignNode>(std::move(target), std::move(value), pos.Line, pos.Column);
}

TStmtPtr TChecker::CheckAssign(const TStmt& stmt) {
    const TPos pos = stmt.Pos;
    // name := name + text on a string variable appends in place.
    const TExpr* target = stmt.Target.get();
    const TExpr* value = stmt.Value.get();
    // Matches name := name + expr on the same name, ignoring case. Only a writable String variable
    // with a String right side becomes a TAppendNode. s := s + 1 and s := 'x' + s fall through to
    // a normal assignment.
    if (target->Kind == TExprKind::Name && value->Kind == TExprKind::Binary && value->Op == TTok::Plus &&
        value->Left->Kind == TExprKind::Name && SameTextAscii(value->Left->Text, target->Text)) {
        const TSymbol* s = Lookup(target->Text);
        if (s && s->SymbolKind == TSymbol::Kind::Variable && !s->ReadOnly && s->Type->Kind == TTypeKind::String) {
            // When the tail is not a String, it is checked a second time below as part of the
            // whole value.
            TExprPtr tail = CheckExpr(value->Right.get());
            if (tail->Type->Kind == TTypeKind::String) {
                auto lv = TLValuePtr(static_cast<TLValueNode*>(VariableNode(*s, pos).release()));
                return std::make_unique<TAppendNode>(std::move(lv), std::move(tail), pos.Line, pos.Column);
            }
        }
    }
    TLValuePtr lv = CheckLValue(target, "assigned to");
    TExprPtr v = CheckExpr(value);
    return MakeAssignment(std::move(lv), std::move(v), pos);
}

TStmtPtr TChecker::CheckCallStatement(const TStmt& stmt) {
    const TPos pos = stmt.Pos;
    const TExpr* e = stmt.Value.get();
    // Break, Continue and Exit, unless the script named something so.
    const TExpr* callee = e->Kind == TExprKind::Call ? e->Left.get() : e;
    // Applies only to names declared nowhere, so a script variable or routine called Exit is
    // treated as an ordinary name.
    if (callee->Kind == TExprKind::Name && !Lookup(callee->Text)) {
        const std::string name = UpperCaseAscii(callee->Text);
        const std::size_t argc = e->Kind == TExprKind::Call ? e->Args.size() : 0;
        if (name == "BREAK" || name == "CONTINUE") {
            if (argc) Error(pos, "too many actual parameters");
            // The node is still built after this error, so checking continues.
            if (m_loopDepth == 0) Error(pos, callee->Text + " outside a loop");
            return std::make_unique<TFlowNode>(name == "BREAK" ? TFlow::Break : TFlow::Continue, pos.Line,
                                               pos.Column);
        }
        if (name == "EXIT") {
            TStmtPtr store;
            if (argc > 1) Error(pos, "too many actual parameters");
            if (argc == 1) {
                TRoutineInfo* routine = m_scope->Routine;
                // Walks up to the nearest scope that belongs to a routine. Handler scopes copy
                // their Routine, so Exit inside an except block still finds its function.
                for (const Scope* s = m_scope; s && !routine; s = s->Parent) routine = s->Routine;
                if (!routine || !routine->IsFunction) {
                    Error(pos, "exit with a value outside a function");
                } else {
                    // Exit(5) in a function becomes the assignment Result := 5, held by the
                    // TExitNode.
                    const TSymbol* result = Lookup("Result");
                    auto lv = TLValuePtr(static_cast<TLValueNode*>(VariableNode(*result, pos).release()));
                    store = MakeAssignment(std::move(lv), CheckExpr(e->Args[0].get()), pos);
                }
            }
            return std::make_unique<TExitNode>(std::move(store), pos.Line, pos.Column);
        }
    }
    // Only a call makes a statement (a function's result is dropped).
    bool isCall = e->Kind == TExprKind::Call;
    if (e->Kind == TExprKind::Name) {
        const TSymbol* s = Lookup(e->Text);
        // A bare name makes a statement only if it names a routine or a host function, or, when
        // undeclared, a builtin. A bare variable such as x; is rejected.
        isCall = s ? (s->SymbolKind == TSymbol::Kind::Routine || s->SymbolKind == TSymbol::Kind::HostFunction)
                   : FindBuiltin(e->Text) != nullptr;
    }
    TExprPtr call = CheckExpr(e);
    // An Error-typed expression yields no statement and no further message here.
    if (call->Type->IsError()) return nullptr;
    if (!isCall) {
        Error(pos, "statement expected, but expression found");
        return nullptr;
    }
    return std::make_unique<TExprStmtNode>(std::move(call));
}

TStmtPtr TChecker::CheckFor(const TStmt& stmt) {
    const TPos pos = stmt.Pos;
    // The control variable must be a writable Integer variable. When it is not, the bounds and
    // body are still checked so their errors surface, and then no node is returned.
    const TSymbol* s = Lookup(stmt.Text);
    TLValuePtr var;
    if (!s || s->SymbolKind != TSymbol::Kind::Variable) {
        Error(pos, s ? "'" + stmt.Text + "' is not a variable" : "undeclared identifier: '" + stmt.Text + "'");
    } else if (s->Type->Kind != TTypeKind::Integer) {
        if (!s->Type->IsError()) Error(pos, "for loop control variable must be an Integer");
    } else if (s->ReadOnly) {
        Error(pos, "cannot assign to a constant parameter");
    } else {
        var = TLValuePtr(static_cast<TLValueNode*>(VariableNode(*s, pos).release()));
    }
    TExprPtr from = Coerce(CheckExpr(stmt.Value.get()), m_types.Integer(), pos);
    TExprPtr to = Coerce(CheckExpr(stmt.Limit.get()), m_types.Integer(), pos);
    ++m_loopDepth;
    TStmtPtr body = CheckStatement(stmt.Then.get());
    --m_loopDepth;
    if (!var) return nullptr;
    return std::make_unique<TForNode>(std::move(var), std::move(from), std::move(to), stmt.Downward, std::move(body),
                                      pos.Line, pos.Column);
}

TStmtPtr TChecker::CheckCase(const TStmt& stmt) {
    const TPos pos = stmt.Pos;
    TExprPtr selector = CheckExpr(stmt.Value.get());
    const TType* type = selector->Type;
    // Only Integer, String, Boolean and Variant selectors are accepted; any other kind makes the
    // labels be skipped.
    if (!type->IsError() && type->Kind != TTypeKind::Integer && type->Kind != TTypeKind::String &&
        type->Kind != TTypeKind::Boolean && type->Kind != TTypeKind::Variant) {
        Error(pos, "ordinal type required");
        type = m_types.Error();
    }
    std::vector<TCaseNode::Branch> branches;
    for (const TCaseBranch& b : stmt.Branches) {
        TCaseNode::Branch branch;
        for (const TRange& r : b.Labels) {
            TCaseNode::Label label;
            // A Variant selector accepts constant labels of any type. A typed selector converts
            // each label to its type through ConstantValue.
            const TType* labelType = type->Kind == TTypeKind::Variant ? nullptr : type;
            // With an Error selector no labels are recorded, but each branch body is still
            // checked.
            if (labelType && labelType->IsError()) continue;
            if (!labelType) {
                TExprPtr e = CheckExpr(r.Low.get());
                if (const TValue* v = e->Constant()) label.Low = *v;
                else Error(r.Low->Pos, "constant expression expected");
                // High is present only for range labels such as 1..5.
                if (r.High) {
                    TExprPtr h = CheckExpr(r.High.get());
                    if (const TValue* v = h->Constant()) label.High = *v;
                    else Error(r.High->Pos, "constant expression expected");
                }
            } else {
                (void)ConstantValue(r.Low.get(), labelType, label.Low);
                if (r.High) (void)ConstantValue(r.High.get(), labelType, label.High);
            }
            branch.Labels.push_back(std::move(label));
        }
        branch.Body = CheckStatement(b.Body.get());
        branches.push_back(std::move(branch));
    }
    std::unique_ptr<TBlockNode> otherwise;
    if (stmt.HasElse) otherwise = CheckBlock(stmt.ElseBody, pos);
    return std::make_unique<TCaseNode>(std::move(selector), std::move(branches), std::move(otherwise), pos.Line,
                                       pos.Column);
}

TStmtPtr TChecker::CheckTry(const TStmt& stmt) {
    const TPos pos = stmt.Pos;
    auto body = CheckBlock(stmt.Body, pos);
    if (stmt.Kind == TStmtKind::TryFinally) {
        auto final = CheckBlock(stmt.ElseBody, pos);
        return std::make_unique<TTryFinallyNode>(std::move(body), std::move(final), pos.Line, pos.Column);
    }
    std::vector<TTryExceptNode::Handler> handlers;
    for (const TExceptHandler& h : stmt.Handlers) {
        TTryExceptNode::Handler handler;
        // A builtin exception class is tried first, then a script type of the Exception kind.
        const TType* cls = m_types.ExceptionClass(h.ClassName);
        if (!cls) {
            if (const TSymbol* s = Lookup(h.ClassName); s && s->SymbolKind == TSymbol::Kind::Type &&
                                                       s->Type->Kind == TTypeKind::Exception)
                cls = s->Type;
        }
        if (!cls) {
            Error(h.Pos, "unknown exception class '" + h.ClassName + "'");
            // An unknown class falls back to the base exception class, so the handler body is
            // still checked.
            cls = m_types.ExceptionClass();
        }
        handler.Class = cls;
        // The handler's variable lives in a scope of its own, in a slot of
        // the current frame.
        auto scope = std::make_unique<Scope>();
        // The scope shares the frame's Level, Slots and Routine, so the handler variable gets the
        // next slot of the same frame and Exit still finds its function.
        scope->Level = m_scope->Level;
        scope->Slots = m_scope->Slots;
        scope->Routine = m_scope->Routine;
        scope->Parent = m_scope;
        Scope* saved = m_scope;
        m_scope = scope.get();
        m_scopes.push_back(std::move(scope));
        if (!h.VarName.empty()) {
            TSymbol s;
            s.SymbolKind = TSymbol::Kind::Variable;
            s.Type = cls;
            s.Level = Level();
            s.Slot = NewSlot(cls);
            const TSymbol* declared = Declare(h.VarName, std::move(s), h.Pos);
            if (declared)
                handler.Var = TLValuePtr(static_cast<TLValueNode*>(VariableNode(*declared, h.Pos).release()));
        }
        // The body is checked while the handler variable is visible. Restoring m_scope afterwards
        // hides the variable from later handlers.
        handler.Body = CheckStatement(h.Body.get());
        m_scope = saved;
        handlers.push_back(std::move(handler));
    }
    std::unique_ptr<TBlockNode> otherwise;
    if (stmt.HasElse) otherwise = CheckBlock(stmt.ElseBody, pos);
    // The node receives the type table.
    return std::make_unique<TTryExceptNode>(std::move(body), std::move(handlers), std::move(otherwise), &m_types,
                                            pos.Line, pos.Column);
}

// ---------------------------------------------------------------- program

TScriptProgram::TScriptProgram() = default;
TScriptProgram::~TScriptProgram() = default;

// Parse errors return a program that holds only those errors, with no checking done. After check
// errors, the main block and routines are dropped, so Run executes nothing. A program is returned
// in every case.
std::unique_ptr<TScriptProgram> CompileScript(std::string_view text, const std::vector<const THostUnit*>& units) {
    auto program = std::make_unique<TScriptProgram>();
    TScriptErrors errors;
    ast::TScript script = Parse(text, errors);
    if (!errors.empty()) {
        program->m_errors = std::move(errors);
        return program;
    }
    TChecker checker(*program, units);
    checker.CheckScript(script);
    if (program->HasErrors()) {
        program->m_main.reset();
        program->m_routines.clear();
    }
    return program;
}

// Returns true without running when there are errors or no main block. Each run starts with fresh
// globals set to their types' defaults, so runs share no script state.
bool TScriptProgram::Run(void* param, TScriptError* error, std::int64_t stepLimit, IScriptEffects* effects) {
    if (HasErrors() || !m_main) return true;
    TContext ctx;
    ctx.Param = param;
    ctx.Effects = effects;
    ctx.Types = &m_types;
    // A stepLimit of 0 or less means effectively unlimited: INT64_MAX steps.
    ctx.StepsLeft = stepLimit > 0 ? stepLimit : INT64_MAX;
    std::vector<TValue> globals(m_globalTypes.size());
    for (std::size_t i = 0; i < m_globalTypes.size(); ++i) globals[i] = DefaultValue(m_globalTypes[i]);
    TFrame frame;
    frame.Slots = globals.data();
    frame.Ctx = &ctx;
    ctx.Globals = &frame;
    // Fills *error only when the caller passed one; always yields false.
    const auto fail = [&](int line, int column, std::string message) {
        if (error) *error = {TScriptError::Kind::Runtime, line, column, std::move(message)};
        return false;
    };
    try {
        m_main->Exec(frame);
    } catch (const TScriptRaise& e) {
        // A script exception reports its object's message at the raise position, or "exception"
        // when there is no object.
        const TExceptionObject* object = e.Exception.Exception();
        return fail(e.Line, e.Column, object ? object->Message : "exception");
    } catch (const TScriptAbort& e) {
        return fail(0, 0, e.Message);
    } catch (const std::bad_alloc&) {
        return fail(0, 0, "Out of memory");
    }
    return true;
}

}  // namespace mirvex::script

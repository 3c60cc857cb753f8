// The script host.
#include "ScriptsDataUnit.h"

#include "ScriptEngine.h"
#include "util/Cp1251.h"

namespace mirvex {

using script::TNativeCall;
using script::TValue;

namespace {

// The run parameter is the session that RunScript passed to Run. It may be null, so every native
// function checks it before use.
IScriptSession* SessionOf(TNativeCall& c) { return static_cast<IScriptSession*>(c.Ctx->Param); }
// Deref reaches through a var argument's reference to the value it refers to.
const std::string& Str(TNativeCall& c, std::size_t i) { return c.Arg(i).Deref().Str(); }
std::int64_t Int(TNativeCall& c, std::size_t i) { return c.Arg(i).Deref().Int(); }
bool Bool(TNativeCall& c, std::size_t i) { return c.Arg(i).Deref().Bool(); }

script::THostParam P(const char* name, const char* type, bool isVar = false) { return {name, type, isVar}; }

// One dialog function: which parameters it has decides how the request is
// filled.
struct DialogShape {
    const char* Name;
    TScriptDialogRequest::Kind Kind;
    bool Ex;        // TextIndex instead of Text, no IconIndex
    bool HasList;   // ComboList / RadioLst and var ItemIndex
    bool HasInput;  // var InputText
};

}  // namespace

// Takes a fresh value from the entry only while the entry is still in the system or test list.
// Once it has gone, the last value read or written is returned, and the entry is never touched.
script::TValue TVarialbleRWBrige::Read() {
    if (Host->IsLive(Entry)) m_scriptValue = script::ValueFromVariant(Entry->Value);
    return m_scriptValue;
}

// Deref is applied so that the cache holds the value itself and not a reference to the script's
// storage. Writes go through to the entry only while it is live.
void TVarialbleRWBrige::Write(const script::TValue& value) {
    m_scriptValue = value.Deref();
    if (Host->IsLive(Entry)) Entry->Value = script::VariantFromValue(value);
}

// The library functions are declared first, then every system value, in list order, is exposed as
// a constant or a variable of MainUnit.
TDataModuleScripts::TDataModuleScripts() : m_unit("MainUnit"), m_systemValues(std::make_unique<TSystemScriptValues>()) {
    DeclareLibrary();
    for (int i = 0; i < m_systemValues->Count(); ++i) Expose(m_systemValues->Items(i));
}

// Test values are withdrawn before the bridges are dropped. Once the bridges are gone, any host
// variable lambda still held elsewhere fails to lock its weak pointer, so reads give an empty
// value and writes do nothing.
TDataModuleScripts::~TDataModuleScripts() {
    SetTestValues(nullptr);
    m_bridges.clear();
}

bool TDataModuleScripts::IsLive(const TScriptValueInfo* entry) const {
    return m_systemValues->IndexOf(entry) >= 0 || (m_testValues && m_testValues->IndexOf(entry) >= 0);
}

// A read-only entry becomes a constant holding a snapshot of its current value, so a later change
// reaches scripts only through RefreshConstants. A writable entry gets a bridge that m_bridges
// holds strongly, while the unit's lambdas hold it weakly, so Withdraw's erase ends the bridge's
// life.
void TDataModuleScripts::Expose(TScriptValueInfo* entry) {
    const std::string type(ScriptValueKindName(entry->ValueKind));
    if (entry->ReadOnly) {
        m_unit.AddConstant({entry->Name, type, script::ValueFromVariant(entry->Value)});
        return;
    }
    auto bridge = std::make_shared<TVarialbleRWBrige>(entry, this);
    m_bridges.push_back(bridge);
    std::weak_ptr<TVarialbleRWBrige> weak = bridge;
    script::THostVariable variable;
    variable.Name = entry->Name;
    variable.TypeName = type;
    variable.Read = [weak]() -> TValue {
        if (auto b = weak.lock()) return b->Read();
        return TValue();
    };
    variable.Write = [weak](const TValue& value) {
        if (auto b = weak.lock()) b->Write(value);
    };
    m_unit.AddVariable(std::move(variable));
}

// The bridge is erased only when the unit actually had the variable, and then only the first
// bridge for that entry.
void TDataModuleScripts::Withdraw(TScriptValueInfo* entry) {
    if (entry->ReadOnly) {
        m_unit.RemoveConstant(entry->Name);
        return;
    }
    if (!m_unit.RemoveVariable(entry->Name)) return;
    for (auto it = m_bridges.begin(); it != m_bridges.end(); ++it)
        if ((*it)->Entry == entry) {
            m_bridges.erase(it);
            break;
        }
}

bool TDataModuleScripts::ShadowsSystemValue(const TScriptValueInfo* entry) const {
    return m_systemValues->FindByName(entry->Name) != nullptr;
}

void TDataModuleScripts::SetTestValues(TScriptValues* values) {
    // A test's value named like a system variable is never exposed: it
    // would take the scripts' writes meant for the system variable, and
    // withdrawing it would remove the system variable from the unit.
    if (m_testValues)
        for (int i = 0; i < m_testValues->Count(); ++i)
            if (!ShadowsSystemValue(m_testValues->Items(i))) Withdraw(m_testValues->Items(i));
    // Withdrawing has to come first: it walks the old list, which is lost once this pointer is
    // replaced.
    m_testValues = values;
    if (m_testValues)
        for (int i = 0; i < m_testValues->Count(); ++i)
            if (!ShadowsSystemValue(m_testValues->Items(i))) Expose(m_testValues->Items(i));
}

// Compiles against MainUnit alone. With compile errors only the first error is kept and nothing
// runs; otherwise the session is both the run parameter and the source of the effects keeper, and
// StepLimit bounds the run.
void TDataModuleScripts::RunScript(IScriptSession* session, const std::string& text) {
    m_lastError.reset();
    auto program = script::CompileScript(text, {&m_unit});
    if (program->HasErrors()) {
        m_lastError = program->Errors().front();
        return;
    }
    script::TScriptError error;
    try {
        if (!program->Run(session, &error, StepLimit, session ? session->Effects() : nullptr)) m_lastError = error;
    } catch (const std::exception& e) {
        // An error raised inside a host function that the engine did not
        // expect: discarded like any script error.
        m_lastError = script::TScriptError{script::TScriptError::Kind::Runtime, 0, 0, e.what()};
    }
}

// Because constants are snapshots, each read-only system value is withdrawn and exposed again to
// pick up its current value; test values are not refreshed.
void TDataModuleScripts::RefreshConstants() {
    for (int i = 0; i < m_systemValues->Count(); ++i) {
        TScriptValueInfo* entry = m_systemValues->Items(i);
        if (!entry->ReadOnly) continue;
        Withdraw(entry);
        Expose(entry);
    }
}

// Looks only at system values; a test value of the same name is not found here.
bool TDataModuleScripts::GetSystemValue(const std::string& name, TVariant& value) const {
    const TScriptValueInfo* entry = m_systemValues->FindByName(name);
    if (!entry) return false;
    value = entry->Value;
    return true;
}

// Null when the name is not a system value.
TVariant TDataModuleScripts::ReadSystemValue(const std::string& name) const {
    TVariant value = TVariant::Null();
    (void)GetSystemValue(name, value);
    return value;
}

// An unknown name is ignored. Changing a read-only value refreshes all the constants at once, not
// just this one.
void TDataModuleScripts::SetSystemValue(const std::string& name, const TVariant& value) {
    TScriptValueInfo* entry = m_systemValues->FindByName(name);
    if (!entry) return;
    entry->Value = value;
    if (entry->ReadOnly) RefreshConstants();
}

// The numeric value of id is used directly as the index into the system value list, so TSys must
// follow that list's order.
TVariant TDataModuleScripts::ReadSystemValue(TSys id) const { return m_systemValues->Items(static_cast<int>(id))->Value; }

void TDataModuleScripts::SetSystemValue(TSys id, const TVariant& value) {
    TScriptValueInfo* entry = m_systemValues->Items(static_cast<int>(id));
    entry->Value = value;
    if (entry->ReadOnly) RefreshConstants();
}

// A system value wins over a test value with the same name, matching SetTestValues, which never
// exposes such a test value.
TScriptValueInfo* TDataModuleScripts::FindValue(const std::string& name) const {
    if (TScriptValueInfo* entry = m_systemValues->FindByName(name)) return entry;
    return m_testValues ? m_testValues->FindByName(name) : nullptr;
}

void TDataModuleScripts::DeclareLibrary() {
    using K = TScriptDialogRequest::Kind;
    const DialogShape shapes[] = {
        {"ShowMessage", K::Message, false, false, false},   {"ShowMessageEx", K::UserText, true, false, false},
        {"ShowComboMessage", K::Combo, false, true, false}, {"ShowComboMessageEx", K::Combo, true, true, false},
        {"ShowRadioMessage", K::Radio, false, true, false}, {"ShowRadioMessageEx", K::Radio, true, true, false},
        {"ShowInputMessage", K::Input, false, false, true}, {"ShowInputMessageEx", K::Input, true, false, true},
    };
    // Parameters are declared in a fixed order: caption, Text or TextIndex, Buttons, then the list
    // and var ItemIndex, var InputText, AutoCloseTime, and IconIndex for the plain forms.
    // ShowComboMessageEx, for example, gets WindowCaption, TextIndex, Buttons, ComboList,
    // ItemIndex and AutoCloseTime, six in all.
    for (const DialogShape& shape : shapes) {
        script::THostFunction f;
        f.Name = shape.Name;
        f.ResultType = "Integer";
        f.Params.push_back(P("WindowCaption", "String"));
        f.Params.push_back(shape.Ex ? P("TextIndex", "Integer") : P("Text", "String"));
        f.Params.push_back(P("Buttons", "String"));
        if (shape.HasList) {
            f.Params.push_back(P(shape.Kind == K::Combo ? "ComboList" : "RadioLst", "String"));
            f.Params.push_back(P("ItemIndex", "Integer", true));
        }
        if (shape.HasInput) f.Params.push_back(P("InputText", "String", true));
        f.Params.push_back(P("AutoCloseTime", "Integer"));
        if (!shape.Ex) f.Params.push_back(P("IconIndex", "Integer"));
        // Reads the arguments with a running index i that must advance in exactly the order the
        // parameters were declared above.
        f.Fn = [shape](TNativeCall& c) -> TValue {
            TScriptDialogRequest request;
            request.DialogKind = shape.Kind;
            std::size_t i = 0;
            request.Caption = Str(c, i++);
            if (shape.Ex) {
                request.UsesTextIndex = true;
                request.TextIndex = Int(c, i++);
            } else {
                request.Text = Str(c, i++);
            }
            request.Buttons = Str(c, i++);
            // Records where the var arguments sit so the dialog's results can be written back into
            // the caller's variables afterwards.
            std::size_t itemArg = 0, inputArg = 0;
            if (shape.HasList) {
                request.Items = Str(c, i++);
                itemArg = i;
                request.ItemIndex = Int(c, i++);
            }
            if (shape.HasInput) {
                inputArg = i;
                request.InputText = Str(c, i++);
            }
            request.AutoCloseTime = Int(c, i++);
            if (!shape.Ex) request.IconIndex = Int(c, i++);
            IScriptSession* session = SessionOf(c);
            // Without a session the result is -1 and the var arguments stay as they were, although
            // all arguments have already been read.
            if (!session) return TValue::Integer(-1);
            const std::int64_t button = session->ShowDialog(request);
            // ShowDialog may change ItemIndex and InputText in the request; these lines copy them
            // back through the var references.
            if (shape.HasList) c.Arg(itemArg).Deref().SetInt(request.ItemIndex);
            if (shape.HasInput) c.Arg(inputArg).Deref() = TValue::String(request.InputText);
            return TValue::Integer(button);
        };
        m_unit.AddFunction(std::move(f));
    }

    const auto add = [&](const char* name, std::vector<script::THostParam> params, const char* result,
                         script::TNativeFn fn) {
        script::THostFunction f;
        f.Name = name;
        f.Params = std::move(params);
        f.ResultType = result;
        f.Fn = std::move(fn);
        m_unit.AddFunction(std::move(f));
    };
    const std::vector<script::THostParam> iniSave = {P("Section", "String"), P("Ident", "String"), P("Value", "String")};
    const std::vector<script::THostParam> iniLoad = {P("Section", "String"), P("Ident", "String"),
                                                     P("Default", "String")};
    add("LocalSaveToIni", iniSave, "", [](TNativeCall& c) {
        if (auto* s = SessionOf(c)) s->LocalSaveToIni(Str(c, 0), Str(c, 1), Str(c, 2));
        return TValue();
    });
    // Without a session the Default argument is returned unchanged.
    add("LocalLoadFromIni", iniLoad, "String", [](TNativeCall& c) {
        auto* s = SessionOf(c);
        return TValue::String(s ? s->LocalLoadFromIni(Str(c, 0), Str(c, 1), Str(c, 2)) : Str(c, 2));
    });
    add("RemoteSaveToIni", iniSave, "", [](TNativeCall& c) {
        if (auto* s = SessionOf(c)) s->RemoteSaveToIni(Str(c, 0), Str(c, 1), Str(c, 2));
        return TValue();
    });
    add("RemoteLoadFromIni", iniLoad, "String", [](TNativeCall& c) {
        auto* s = SessionOf(c);
        return TValue::String(s ? s->RemoteLoadFromIni(Str(c, 0), Str(c, 1), Str(c, 2)) : Str(c, 2));
    });
    // Both a missing session and an index the session rejects raise ERangeError in the script.
    add("GetCategoryName", {P("CategoryIndex", "Integer")}, "String", [](TNativeCall& c) {
        auto* s = SessionOf(c);
        std::optional<std::string> name = s ? s->GetCategoryName(Int(c, 0)) : std::nullopt;
        if (!name) script::RaiseRangeError();
        return TValue::String(*name);
    });
    add("GetTicketName", {P("TicketIndex", "Integer")}, "String", [](TNativeCall& c) {
        auto* s = SessionOf(c);
        std::optional<std::string> name = s ? s->GetTicketName(Int(c, 0)) : std::nullopt;
        if (!name) script::RaiseRangeError();
        return TValue::String(*name);
    });
    add("AddLineToLog", {P("Str", "String")}, "", [](TNativeCall& c) {
        if (auto* s = SessionOf(c)) s->AddLineToLog(Str(c, 0));
        return TValue();
    });
    add("QuestsCountInCategory", {P("Index", "Integer")}, "Integer", [](TNativeCall& c) {
        auto* s = SessionOf(c);
        std::optional<std::int64_t> n = s ? s->QuestsCountInCategory(Int(c, 0)) : std::nullopt;
        if (!n) script::RaiseRangeError();
        return TValue::Integer(*n);
    });
    add("QuestsCountInTicket", {P("Index", "Integer")}, "Integer", [](TNativeCall& c) {
        auto* s = SessionOf(c);
        std::optional<std::int64_t> n = s ? s->QuestsCountInTicket(Int(c, 0)) : std::nullopt;
        if (!n) script::RaiseRangeError();
        return TValue::Integer(*n);
    });
    // False without a session, so the index is never checked in that case.
    add("IsQuestionAnswered", {P("QuestIndex", "Integer")}, "Boolean", [](TNativeCall& c) {
        auto* s = SessionOf(c);
        return TValue::Boolean(s && s->IsQuestionAnswered(Int(c, 0)));
    });
    const std::vector<script::THostParam> shell = {P("CmdLine", "String"), P("RunHidden", "Boolean"),
                                                   P("WaitResult", "Boolean")};
    // Without a session nothing is run and the result is 0.
    add("ShellExecute", shell, "Integer", [](TNativeCall& c) {
        auto* s = SessionOf(c);
        return TValue::Integer(s ? s->ShellExecute(Str(c, 0), Bool(c, 1), Bool(c, 2)) : 0);
    });
    add("RemoteShellExecute", shell, "Integer", [](TNativeCall& c) {
        auto* s = SessionOf(c);
        return TValue::Integer(s ? s->RemoteShellExecute(Str(c, 0), Bool(c, 1), Bool(c, 2)) : 0);
    });
    add("InterruptTest", {P("Reason", "String")}, "", [](TNativeCall& c) {
        if (auto* s = SessionOf(c)) s->InterruptTest(Str(c, 0));
        return TValue();
    });
}

}  // namespace mirvex

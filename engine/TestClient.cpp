// The engine session: dispatch, login, requests and the script session.
#include "TestClient.h"
#include "VariantMath.h"

#include <chrono>

#include "scripting/Builtins.h"
#include "util/Cp1251.h"
#include "util/FormatSettings.h"
#include "util/IniText.h"
#include "util/SystemInfo.h"
#include "util/UtilsUnit.h"

namespace mirvex {

// ---------------------------------------------------------------- pending

TPendingRequest& TCustomClient::AddPending() {
    // Each entry is held through a unique_ptr, so the object the returned reference points to does
    // not move when m_pending grows. It stays valid until RemovePending erases its id.
    auto entry = std::make_unique<TPendingRequest>();
    // Unique among the open requests: a fresh identifier that no open
    // request holds.
    do {
        // Draws identifiers until one is not among the open requests. Open ids therefore stay
        // unique, and StoreReply's lookup by id finds at most one holder.
        entry->RequestId = NewRequestId();
    } while (IsPending(entry->RequestId));
    m_pending.push_back(std::move(entry));
    return *m_pending.back();
}

void TCustomClient::RemovePending(std::int32_t requestId) {
    // Erases every entry with this id, which is at most one given AddPending's uniqueness.
    // References obtained from AddPending or HolderOf for it are dangling afterwards.
    std::erase_if(m_pending, [requestId](const auto& p) { return p->RequestId == requestId; });
}

bool TCustomClient::IsPending(std::int32_t requestId) const {
    for (const auto& p : m_pending)
        if (p->RequestId == requestId) return true;
    return false;
}

// Returns null when no open request has this id, for example a reply arriving after its request
// was removed.
TPendingRequest* TCustomClient::HolderOf(std::int32_t requestId) {
    for (const auto& p : m_pending)
        if (p->RequestId == requestId) return p.get();
    return nullptr;
}

// ---------------------------------------------------------------- client

TTestClient::TTestClient(TConnectionPair& pair)
    : Process(*this),
      ServerConnection(pair),
      ProgramFolder(mirvex::ProgramFolder()),
      Random(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {
    // Every packet from the connection is routed into HandlePacket. The lambda captures this,
    // which is why the destructor clears the callback first.
    ServerConnection.OnPacket = [this](TCustomConnection&, std::unique_ptr<TPacket>& packet) { HandlePacket(packet); };
    Hello.FillFromLocalMachine(0, 0);
}

TTestClient::~TTestClient() {
    // Cleared before anything else so the connection's callback no longer holds a path into this
    // engine once it is being destroyed.
    ServerConnection.OnPacket = nullptr;
    // Randomize may have been tied to this engine's random numbers.
    script::SetScriptRandomizeSource(nullptr);
}

bool TTestClient::Send(const TPacketTestFromServer& packet) {
    // With a journal, the real delivery is handed over as a callback so the journal can number the
    // send and replay around it. The packet is captured by reference, and it outlives this call.
    if (Journal) return Journal->Send(packet, [this, &packet] { return ServerConnection.Send(packet); });
    return ServerConnection.Send(packet);
}

void TTestClient::HandlePacket(std::unique_ptr<TPacket>& packet) {
    if (!packet) return;
    // Journaled before dispatch, so the recorded packet precedes every send and effect its
    // handling causes. A replay depends on that order.
    if (Journal) Journal->Received(*packet);
    TPacket* p = packet.get();
    // The first three handlers are exclusive by type. The reply check at the end runs
    // independently, so a type matching both is handled by both.
    if (auto* login = dynamic_cast<TClientLogedIn*>(p)) {
        HandleLogin(*login);
    } else if (auto* interrupted = dynamic_cast<TClientInterruptedTesting*>(p)) {
        Process.HandleInterrupt(*interrupted);
    } else if (auto* answer = dynamic_cast<TClientAnsweredQuestion*>(p)) {
        Process.HandleAnswer(*answer);
    }
    if (auto* reply = dynamic_cast<TClientRespond*>(p)) StoreReply(*reply);
}

void TTestClient::StoreReply(const TClientRespond& reply) {
    // A reply whose request is no longer open, or never was, is dropped without effect.
    TPendingRequest* pending = HolderOf(reply.RequestId);
    if (!pending) return;
    auto& h = pending->Holder;
    // Each reply stores what it carries into the fields the holder has: a
    // reply of another dialog kind than the request's still gives its
    // button, and never writes where the holder has no room.
    const auto storeButton = [&h](std::int32_t button) {
        // Button, ButtonItem and InputBox are the holder kinds with a button field. Text and
        // Integer holders are left untouched.
        if (auto* b = std::get_if<TPendingRequest::Button>(&h)) b->Value = button;
        else if (auto* bi = std::get_if<TPendingRequest::ButtonItem>(&h)) bi->Button = button;
        else if (auto* in = std::get_if<TPendingRequest::InputBox>(&h)) in->Button = button;
    };
    if (auto* r = dynamic_cast<const TClientAnsweredUserText*>(&reply)) {
        storeButton(r->ButtonIndex);
    } else if (auto* m = dynamic_cast<const TClientAnsweredMessageBox*>(&reply)) {
        storeButton(m->ButtonIndex);
        // Kinds 1 and 2 store the item only into a ButtonItem holder, and kind 3 stores the input
        // text only into an InputBox holder. Every other kind stores just the button.
        if (m->DialogKind == 1 || m->DialogKind == 2) {
            if (auto* bi = std::get_if<TPendingRequest::ButtonItem>(&h)) bi->Item = m->ItemIndex;
        } else if (m->DialogKind == 3) {
            if (auto* in = std::get_if<TPendingRequest::InputBox>(&h)) in->Text = m->InputText;
        }
    } else if (auto* ini = dynamic_cast<const TClientAnsweredIni*>(&reply)) {
        if (auto* t = std::get_if<TPendingRequest::Text>(&h)) t->Value = ini->Value;
    } else if (auto* sel = dynamic_cast<const TClientSelectedCatOrTicket*>(&reply)) {
        if (auto* i = std::get_if<TPendingRequest::Integer>(&h)) i->Value = sel->ItemPosition;
    } else if (auto* shell = dynamic_cast<const TClientShellExecuted*>(&reply)) {
        if (auto* i = std::get_if<TPendingRequest::Integer>(&h)) i->Value = shell->ExitCode;
    }
    // Marks the request as answered even when no field took a value, such as an ini reply to an
    // Integer holder.
    pending->Signalled = true;
}

// ---------------------------------------------------------------- login

void TTestClient::RequestLogin(const std::string& message, const std::string& caption) {
    // Without a host there is no login info, so nothing is sent and testing does not begin.
    if (!Host) return;
    TServerPleaseLogin packet;
    packet.Message = message;
    packet.MessageCaption = caption;
    TLoginMode mode = TLoginMode::NoLogin;
    // The host fills the mode, prompt and user list. The mode starts as NoLogin, so a host that
    // leaves it unset skips the login.
    Host->GetLoginInfo(mode, packet.LoginPrompt, packet.Users);
    packet.LoginMode = static_cast<std::uint8_t>(mode);
    Send(packet);
    // With NoLogin no login reply is expected, so testing starts at once with an empty name, user
    // id 0 and loggedIn false.
    if (mode == TLoginMode::NoLogin) BeginTesting("", 0, false);
}

void TTestClient::HandleLogin(const TClientLogedIn& packet) {
    // A login reply while a run is in progress belongs to no login window.
    if (!Host || Process.Running) return;
    // A cancel returns to the start screen without counting as a failed attempt.
    if (packet.Cancelled) {
        Host->BackToStart();
        return;
    }
    std::int32_t id = packet.UserId;
    int error = 0;
    // CheckLogin takes id by reference and reports a failure through error. The name lookup below
    // uses id as CheckLogin left it, but only when the packet's own UserId was non-zero.
    if (Host->CheckLogin(id, packet.PasswordHash, error, packet.LoginName)) {
        std::string name = packet.LoginName;
        if (packet.UserId != 0)
            if (const TCustomUserUnit* unit = Host->FindUser(id)) name = unit->Name;
        BeginTesting(name, id, true);
        return;
    }
    // Never reset here. With MaxLoginAttempts 3, failures 1 and 2 ask again, and the third calls
    // LoginAttemptsExhausted.
    ++FailedLogins;
    static const char* const kMessages[] = {"Указанный Вами пользователь не найден!", "Введенный пароль неверен!",
                                            "Доступ к тесту для данного пользователя запрешен!",
                                            "Не разрешается оставлять поле ввода пустым!"};
    // Error codes 1 to 4 pick the matching entry (error 2 gives kMessages[1]). Any other code
    // gives the generic message, converted to code page 1251 like the caption.
    const std::string message = Cp1251(error >= 1 && error <= 4 ? kMessages[error - 1] : "Неизвестная ошибка входа!");
    if (FailedLogins < MaxLoginAttempts) RequestLogin(message, Cp1251("Ошибка входа пользователя."));
    else Host->LoginAttemptsExhausted();
}

void TTestClient::BeginTesting(const std::string& userName, std::int32_t userId, bool loggedIn) {
    (void)Process.LoadTest(TestFile ? Cp1251ToUtf8(TestFile->PackagePath) : std::string());
    Process.StartTesting(userName, userId, loggedIn);
}

// ---------------------------------------------------------- placeholders

void TTestClient::CollectValues(const TRTFText& text, TVariableValues& values) const {
    const std::string plain = text.Text();
    bool started = false;
    std::string name;
    // Each '$' ends the name gathered since the previous '$' and starts a new one. In "$x$ and
    // $y$", the candidates are "x", " and " and "y". Only names that Scripts knows and whose value
    // VarText converts are added, and text after the last '$' is dropped.
    for (const char c : plain) {
        if (c == '$') {
            if (!name.empty())
                if (const TScriptValueInfo* entry = Scripts.FindValue(name))
                    if (auto value = VarText(entry->Value)) values.Add(name, *value);
            name.clear();
            started = true;
        } else if (started) {
            name += c;
        }
    }
}

// A cap of one mebibyte on the substituted text.
constexpr std::size_t kMaxSubstitutedText = 1 << 20;

std::string TTestClient::SubstitutePlain(const std::string& text, const TVariableValues& values) {
    std::string out = text;
    for (const std::string& line : SplitLines(values.Text)) {
        if (Trim(line).empty()) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Each non-blank line "name=value" becomes the key "$name$". The value is everything after
        // the first '=', so it may itself contain '='.
        const std::string key = "$" + line.substr(0, eq) + "$";
        const std::string value = line.substr(eq + 1);
        // The search resumes after the inserted value. For key "$a$" with value "$a$x", the
        // inserted "$a$" is not replaced again for this key, though later lines can still expand
        // placeholders that values brought in.
        for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size())) {
            // Values that hold further placeholders can make the text grow
            // with every line; a log text stops growing at a sane size.
            if (out.size() - key.size() + value.size() > kMaxSubstitutedText) return out;
            out.replace(at, key.size(), value);
        }
    }
    return out;
}

// --------------------------------------------------------------- requests

TPendingRequest& TTestClient::Prepare(TServerRequestPacket& packet) {
    // Registers the open request and stamps its id into the packet before it is sent, so
    // StoreReply can match the reply to its holder.
    TPendingRequest& pending = AddPending();
    packet.RequestId = pending.RequestId;
    return pending;
}

std::int32_t TTestClient::RequestButton(TServerRequestPacket& packet) {
    TPendingRequest& pending = Prepare(packet);
    const std::int32_t id = pending.RequestId;
    // The holder is set before Send. The value read right after Send returns is whatever
    // StoreReply stored while the send was in progress, otherwise this initial value.
    pending.Holder = TPendingRequest::Button{};
    Send(packet);
    const std::int32_t result = std::get<TPendingRequest::Button>(HolderOf(id)->Holder).Value;
    RemovePending(id);
    return result;
}

TPendingRequest::ButtonItem TTestClient::RequestButtonItem(TServerRequestPacket& packet, std::int32_t initialItem) {
    TPendingRequest& pending = Prepare(packet);
    const std::int32_t id = pending.RequestId;
    // The button starts at -1 and the item at the caller's initial item. A reply that carries no
    // item leaves the initial one.
    pending.Holder = TPendingRequest::ButtonItem{-1, initialItem};
    Send(packet);
    const auto result = std::get<TPendingRequest::ButtonItem>(HolderOf(id)->Holder);
    RemovePending(id);
    return result;
}

TPendingRequest::InputBox TTestClient::RequestInput(TServerRequestPacket& packet, const std::string& initialText) {
    TPendingRequest& pending = Prepare(packet);
    const std::int32_t id = pending.RequestId;
    // The button starts at -1. The input text keeps its initial value unless a kind-3 message-box
    // reply replaces it.
    pending.Holder = TPendingRequest::InputBox{-1, initialText};
    Send(packet);
    auto result = std::get<TPendingRequest::InputBox>(HolderOf(id)->Holder);
    RemovePending(id);
    return result;
}

std::string TTestClient::RequestText(TServerRequestPacket& packet, const std::string& initial) {
    TPendingRequest& pending = Prepare(packet);
    const std::int32_t id = pending.RequestId;
    pending.Holder = TPendingRequest::Text{initial};
    Send(packet);
    std::string result = std::get<TPendingRequest::Text>(HolderOf(id)->Holder).Value;
    RemovePending(id);
    return result;
}

std::int32_t TTestClient::RequestInteger(TServerRequestPacket& packet, std::int32_t initial) {
    TPendingRequest& pending = Prepare(packet);
    const std::int32_t id = pending.RequestId;
    pending.Holder = TPendingRequest::Integer{initial};
    Send(packet);
    const std::int32_t result = std::get<TPendingRequest::Integer>(HolderOf(id)->Holder).Value;
    RemovePending(id);
    return result;
}

void TTestClient::RequestWithoutValue(TServerRequestPacket& packet) {
    // There is no holder. The entry only keeps the id open during the send, and a reply that
    // arrives is marked Signalled and then discarded.
    const std::int32_t id = Prepare(packet).RequestId;
    Send(packet);
    RemovePending(id);
}

// ---------------------------------------------------------- script session

const TTextWithAttaches* TTestClient::ExtraText(std::int64_t index) const {
    // Index 0 and anything beyond ±INT32_MAX give no text, and so does INT32_MIN. Negative indices
    // inside that range, such as -5, are passed through.
    if (index == 0 || index > INT32_MAX || index < -INT32_MAX) return nullptr;
    return Process.TestSettings.ExtraTextByNumber(static_cast<int>(index), &Process.Question);
}

std::int64_t TTestClient::ShowDialog(TScriptDialogRequest& r) {
    using K = TScriptDialogRequest::Kind;
    const std::int32_t width = static_cast<std::int32_t>(Process.SysInt(TSys::DialogsWidth));
    // The script's auto-close time is clamped into the int32 range the packet carries.
    const auto autoClose = static_cast<std::int32_t>(std::clamp<std::int64_t>(r.AutoCloseTime, INT32_MIN, INT32_MAX));
    const TTextWithAttaches* text = nullptr;
    if (r.UsesTextIndex) {
        text = ExtraText(r.TextIndex);
        if (!text) return -1;  // nothing selected: nothing is sent
    }
    if (r.DialogKind == K::UserText) {
        TServerPleaseAnswerUserText packet;
        packet.Text.Assign(*text);
        CollectValues(text->RichText, packet.Values);
        packet.Caption = r.Caption;
        packet.ButtonCaptions = r.Buttons;
        packet.AutoCloseSecs = autoClose;
        packet.DialogWidth = width;
        return RequestButton(packet);
    }
    TServerPleaseAnswerMessageBox packet;
    packet.DialogWidth = width;
    packet.AutoCloseSecs = autoClose;
    packet.Caption = r.Caption;
    packet.ButtonCaptions = r.Buttons;
    // A selected text replaces the plain message and its icon with rich text, and its $name$
    // values are collected alongside it.
    if (text) {
        packet.UseRichText = true;
        packet.RichText.Assign(*text);
        CollectValues(text->RichText, packet.Values);
    } else {
        packet.MessageText = r.Text;
        packet.IconKind = static_cast<std::uint8_t>(r.IconIndex);
    }
    switch (r.DialogKind) {
        case K::Message: packet.DialogKind = TMessageDialogKind::Buttons; return RequestButton(packet);
        case K::Radio:
        case K::Combo: {
            // Radio and Combo share one path and differ only in the dialog kind sent.
            packet.DialogKind = r.DialogKind == K::Radio ? TMessageDialogKind::RadioItems : TMessageDialogKind::ListItems;
            packet.ItemsOrInitialText = r.Items;
            const auto initial = static_cast<std::int32_t>(std::clamp<std::int64_t>(r.ItemIndex, INT32_MIN, INT32_MAX));
            packet.InitialItem = initial;
            // The clamped initial item is also the holder's item, so it comes back when the reply
            // gives no item.
            const auto result = RequestButtonItem(packet, initial);
            r.ItemIndex = result.Item;
            return result.Button;
        }
        case K::Input: {
            packet.DialogKind = TMessageDialogKind::LineInput;
            packet.ItemsOrInitialText = r.InputText;
            const auto result = RequestInput(packet, r.InputText);
            r.InputText = result.Text;
            return result.Button;
        }
        // Any other dialog kind sends nothing and returns -1.
        default: return -1;
    }
}

namespace {

std::string ScriptIniPath(const std::string& folder) { return IncludeTrailingBackslash(folder) + "ScriptData.ini"; }

}  // namespace

void TTestClient::LocalSaveToIni(const std::string& section, const std::string& ident, const std::string& value) {
    // Loads, writes the key and saves the file. The result's number is 0 on success and 1 on
    // failure, with no text.
    const auto write = [&]() -> IEngineJournal::TResult {
        TIniText ini;
        const std::string path = ScriptIniPath(ProgramFolder);
        (void)ini.LoadFromFile(path);  // a missing file starts empty
        ini.WriteString(section, ident, value);
        return {ini.SaveToFile(path) ? 0 : 1, {}};
    };
    // A replay does not write again; a write that failed fails again.
    const std::int64_t failed = Journal ? Journal->Effect(TJournalEffect::IniWrite, write).Number : write().Number;
    if (failed) script::RaiseError("EInOutError", "Cannot write \"ScriptData.ini\"");
}

std::string TTestClient::LocalLoadFromIni(const std::string& section, const std::string& ident,
                                          const std::string& fallback) {
    const auto read = [&]() -> IEngineJournal::TResult {
        TIniText ini;
        (void)ini.LoadFromFile(ScriptIniPath(ProgramFolder));
        // A missing file or key yields the fallback. The number is always 0.
        return {0, ini.ReadString(section, ident, fallback)};
    };
    // A replay, perhaps on another machine, reads what the session read.
    return Journal ? Journal->Effect(TJournalEffect::IniRead, read).Text : read().Text;
}

void TTestClient::RemoteSaveToIni(const std::string& section, const std::string& ident, const std::string& value) {
    TServerIniPacket packet;
    // Request id 0 with no pending entry: the write is sent and no reply is awaited.
    packet.RequestId = 0;
    packet.WriteFlag = true;
    packet.Section = section;
    packet.Key = ident;
    packet.Value = value;
    Send(packet);
}

std::string TTestClient::RemoteLoadFromIni(const std::string& section, const std::string& ident,
                                           const std::string& fallback) {
    TServerIniPacket packet;
    packet.WriteFlag = false;
    packet.Section = section;
    packet.Key = ident;
    packet.Value = fallback;
    // The fallback goes both into the packet and into the holder's initial value, so it is
    // returned when no reply stores a value.
    return RequestText(packet, fallback);
}

namespace {

// The name after "=" of the first line whose identifier equals that of
// the line at `index`; null for an index outside the list.
std::optional<std::string> NameOfLine(const TStringList& lines, std::int64_t index) {
    // With lines "3=A", "5=B" and "3=C", index 2 has id "3", and the first line with that id gives
    // "A". A line without '=' counts whole as its id and yields an empty name.
    if (index < 0 || index >= static_cast<std::int64_t>(lines.size())) return std::nullopt;
    const auto idOf = [](const std::string& line) { return line.substr(0, line.find('=')); };
    const std::string id = idOf(lines[static_cast<std::size_t>(index)]);
    for (const std::string& line : lines)
        if (idOf(line) == id) {
            const std::size_t eq = line.find('=');
            return eq == std::string::npos ? std::string() : line.substr(eq + 1);
        }
    return std::string();
}

}  // namespace

std::optional<std::string> TTestClient::GetCategoryName(std::int64_t index) {
    return NameOfLine(Process.Categories, index);
}

std::optional<std::string> TTestClient::GetTicketName(std::int64_t index) { return NameOfLine(Process.Tickets, index); }

std::optional<std::int64_t> TTestClient::QuestsCountInCategory(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(Process.Categories.size())) return std::nullopt;
    // The index was checked against the list's size, so it fits in int here.
    return Process.CategoryQuestionCount(static_cast<int>(index));
}

std::optional<std::int64_t> TTestClient::QuestsCountInTicket(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(Process.Tickets.size())) return std::nullopt;
    return Process.TicketQuestionCount(static_cast<int>(index));
}

bool TTestClient::IsQuestionAnswered(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(Process.Questions.size())) return false;
    // An out-of-range index counts as not answered rather than as an error.
    return Process.Questions[static_cast<std::size_t>(index)].Answered;
}

void TTestClient::AddLineToLog(const std::string& text) { Process.AddLog(6, text); }

std::int64_t TTestClient::ShellExecute(const std::string& commandLine, bool hidden, bool wait) {
    const auto run = [&]() -> IEngineJournal::TResult {
        // The number is RunProgram's result for the command line, converted from code page 1251.
        // The text stays empty.
        return {RunProgram(Cp1251ToUtf8(commandLine), hidden, wait, ProcessEvents), {}};
    };
    // A replayed session does not start the program again: it had its exit
    // code already.
    return Journal ? Journal->Effect(TJournalEffect::Program, run).Number : run().Number;
}

std::int64_t TTestClient::RemoteShellExecute(const std::string& commandLine, bool hidden, bool wait) {
    TServerPleaseShellExecute packet;
    packet.CommandLine = commandLine;
    packet.Hidden = hidden;
    packet.Wait = wait;
    // Initial value 0: when no exit code is stored, 0 is returned.
    return RequestInteger(packet, 0);
}

// An empty reason is stored as a single space, so the stored reason is never empty even when the
// script gave none.
void TTestClient::InterruptTest(const std::string& reason) { Process.ScriptInterruptReason = reason.empty() ? " " : reason; }

}  // namespace mirvex

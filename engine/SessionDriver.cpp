// The headless user-interface end.
#include "SessionDriver.h"

#include <algorithm>

#include "util/Strings.h"
#include "util/UtilsUnit.h"

namespace mirvex {

// m_pair is declared before m_ui and m_engine, so it is built first and both ends can take it; the
// user-interface end and the engine end share that one pair.
TSessionDriver::TSessionDriver()
    : m_ui(std::make_unique<TTestClientConnection>(m_pair)), m_engine(std::make_unique<TTestClient>(m_pair)) {
    // Both ends read packets through the class registries, which the
    // program fills at start-up; a driver in a tool or test fills them itself.
    if (PacketsFromServer().Count() == 0 || PacketsToServer().Count() == 0) RegisterPacketClasses();
    // The engine reads its settings and services through the driver's public Host, so changes made
    // to Host before Begin reach the engine.
    m_engine->Host = &Host;
    // Each packet the engine sends arrives here, during the engine's own send, and its ownership
    // passes to Receive.
    m_ui->OnPacket = [this](TCustomConnection&, std::unique_ptr<TPacket>& packet) { Receive(packet); };
}

// The hook is cleared first, so nothing sent while the engine is torn down reaches Receive or
// Packets; the engine is then dropped before the user-interface end.
TSessionDriver::~TSessionDriver() {
    m_ui->OnPacket = nullptr;
    m_engine.reset();
    m_ui.reset();
}

// Scans every packet from the server and keeps the last preparation; null before any run prepared.
// The pointer stays valid while Packets keeps the record, even if the vector grows.
const TServerPleasePrepareToTest* TSessionDriver::LastPrepare() const {
    const auto all = Sent<TServerPleasePrepareToTest>();
    return all.empty() ? nullptr : all.back();
}

bool TSessionDriver::Run(const TTestFile& file, std::size_t stepLimit) {
    Begin(file);
    return Pump(stepLimit);
}

void TSessionDriver::Begin(const TTestFile& file) {
    m_engine->TestFile = &file;
    // Copied before the login request, so the engine counts attempts with the host's current
    // setting.
    m_engine->MaxLoginAttempts = Host.Settings.MaxLoginAttempts;
    // Receive may already queue the login reply during this call; Pump then delivers it.
    m_engine->RequestLogin("", "");
}

// Each step delivers one queued move, and a move can queue further ones through Receive, which
// this loop picks up. An empty queue returns true at once; with stepLimit 2 and a session that
// keeps queueing, two moves go and the result is false.
bool TSessionDriver::Pump(std::size_t stepLimit) {
    for (std::size_t step = 0; !m_queue.empty(); ++step) {
        if (step >= stepLimit) return false;
        // The move is recorded before it is sent, so the record lists it ahead of anything the
        // engine sends back during Send; the reference survives the move because the packet itself
        // stays where it is.
        std::unique_ptr<TPacketTestToServer> next = std::move(m_queue.front());
        m_queue.pop_front();
        TPacketTestToServer& packet = *next;
        Packets.push_back({TPacketDirection::ToServer, std::move(next)});
        m_ui->Send(packet);
    }
    return true;
}

// Unlike Queue, this sends nested inside the engine's current send.
void TSessionDriver::Reply(std::unique_ptr<TPacketTestToServer> reply) {
    TPacketTestToServer& packet = *reply;
    Packets.push_back({TPacketDirection::ToServer, std::move(reply)});
    m_ui->Send(packet);
}

std::int32_t TSessionDriver::NextOpenNumber(std::int32_t current) const {
    // Index 0 is unused, so the number of questions is one less than the size; an empty vector
    // gives -1, the loop never runs and the result is 0.
    const auto total = static_cast<std::int32_t>(AnsweredNumbers.size()) - 1;
    for (std::int32_t k = 1; k <= total; ++k) {
        // Walks cyclically from current + 1. With 5 questions and current 4: k = 1 gives 5, k = 2
        // gives 1, and k = 5 gives 4, which is skipped. A negative current can yield n below 1,
        // which is rejected.
        const std::int32_t n = (current - 1 + k) % total + 1;
        if (n != current && n >= 1 && !AnsweredNumbers[static_cast<std::size_t>(n)]) return n;
    }
    return 0;
}

std::unique_ptr<TClientAnsweredQuestion> TSessionDriver::Answer(const TServerPleaseAnswerQuestion& q,
                                                                TQuestionResult result, TAnswerReason reason) {
    const std::int32_t n = q.CurrentQuestion;
    // Out-of-range numbers are not marked; marking happens before NextOpenNumber, though that
    // excludes current anyway.
    if (n >= 1 && n < static_cast<std::int32_t>(AnsweredNumbers.size()))
        AnsweredNumbers[static_cast<std::size_t>(n)] = true;
    auto packet = std::make_unique<TClientAnsweredQuestion>();
    packet->CurrentQuestion = n;
    packet->NextQuestion = NextOpenNumber(n);
    packet->Reason = reason;
    packet->Result = std::move(result);
    return packet;
}

std::unique_ptr<TClientAnsweredQuestion> TSessionDriver::Skip(const TServerPleaseAnswerQuestion& q,
                                                              std::int32_t target, std::int32_t secondsSpent) {
    auto packet = std::make_unique<TClientAnsweredQuestion>();
    packet->CurrentQuestion = q.CurrentQuestion;
    // A positive target is used as given, unchecked; Skip never marks the question answered.
    packet->NextQuestion = target > 0 ? target : NextOpenNumber(q.CurrentQuestion);
    packet->Reason = TAnswerReason::OtherQuestionChosen;
    packet->Result.ResultKind = static_cast<std::uint8_t>(q.QuestionType);
    packet->SecondsSpent = secondsSpent;
    return packet;
}

void TSessionDriver::Receive(std::unique_ptr<TPacket>& owned) {
    TPacket* p = owned.get();
    // The record takes ownership first; p stays valid because the packet object does not move.
    // Packet kinds not handled below are only recorded.
    Packets.push_back({TPacketDirection::FromServer, std::move(owned)});

    if (const auto* login = dynamic_cast<const TServerPleaseLogin*>(p)) {
        // Mode 0 gets no reply.
        if (login->LoginMode == 0) return;  // testing starts without a reply
        std::unique_ptr<TClientLogedIn> reply;
        if (OnLogin) {
            reply = OnLogin(*login);
        } else {
            reply = std::make_unique<TClientLogedIn>();
            reply->PasswordHash = PasswordHash("");
        }
        // A null reply from OnLogin sends nothing.
        if (reply) Queue(std::move(reply));
    } else if (const auto* prepare = dynamic_cast<const TServerPleasePrepareToTest*>(p)) {
        // A script can ask for any number of questions; the question list
        // keeps a sane number of buttons.
        AnsweredNumbers.assign(static_cast<std::size_t>(std::clamp(prepare->QuestionCount, 0, 1000000)) + 1, false);
    } else if (const auto* question = dynamic_cast<const TServerPleaseAnswerQuestion*>(p)) {
        // With no hook, nothing is queued, so Pump finds the queue empty and Run ends here.
        if (OnQuestion)
            if (auto move = OnQuestion(*question)) Queue(std::move(move));
    } else if (const auto* box = dynamic_cast<const TServerPleaseAnswerMessageBox*>(p)) {
        auto reply = std::make_unique<TClientAnsweredMessageBox>();
        reply->RequestId = box->RequestId;
        reply->DialogKind = static_cast<std::uint8_t>(box->DialogKind);
        reply->ButtonIndex = 0;
        reply->ItemIndex = box->InitialItem;
        reply->InputText = box->ItemsOrInitialText;
        // Without a hook the defaults are sent; a hook returning false sends no reply.
        if (!OnMessageBox || OnMessageBox(*box, *reply)) Reply(std::move(reply));
    } else if (const auto* text = dynamic_cast<const TServerPleaseAnswerUserText*>(p)) {
        // An unset hook answers button 0; an empty result sends no reply.
        const std::optional<std::int32_t> button = OnUserText ? OnUserText(*text) : 0;
        if (!button) return;
        auto reply = std::make_unique<TClientAnsweredUserText>();
        reply->RequestId = text->RequestId;
        reply->ButtonIndex = *button;
        Reply(std::move(reply));
    } else if (const auto* select = dynamic_cast<const TServerPleaseSelectTicketOrCat*>(p)) {
        auto reply = std::make_unique<TClientSelectedCatOrTicket>();
        reply->RequestId = select->RequestId;
        if (OnSelect) {
            const std::optional<std::int32_t> row = OnSelect(*select);
            if (!row) return;
            reply->ItemPosition = *row;
        } else {
            // Stays -1 when every line ends with the unavailable mark; an empty line counts as
            // available. If only the first line carries the mark, row 1 is chosen.
            reply->ItemPosition = -1;
            const TStringList lines = SplitLines(select->Items);
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (lines[i].empty() || lines[i].back() != kUnavailableItemMark) {
                    reply->ItemPosition = static_cast<std::int32_t>(i);
                    break;
                }
        }
        Reply(std::move(reply));
    } else if (const auto* ini = dynamic_cast<const TServerIniPacket*>(p)) {
        // A write updates RemoteIni and gets no reply.
        if (ini->WriteFlag) {
            RemoteIni[ini->Section][ini->Key] = ini->Value;
            return;
        }
        auto reply = std::make_unique<TClientAnsweredIni>();
        reply->RequestId = ini->RequestId;
        // The value the server sent is the answer when RemoteIni has no such section or key.
        reply->Value = ini->Value;
        if (const auto s = RemoteIni.find(ini->Section); s != RemoteIni.end())
            if (const auto k = s->second.find(ini->Key); k != s->second.end()) reply->Value = k->second;
        Reply(std::move(reply));
    } else if (const auto* shell = dynamic_cast<const TServerPleaseShellExecute*>(p)) {
        // An unset hook reports exit code 0; an empty result sends no reply.
        const std::optional<std::int32_t> code = OnShellExecute ? OnShellExecute(*shell) : 0;
        if (!code) return;
        auto reply = std::make_unique<TClientShellExecuted>();
        reply->RequestId = shell->RequestId;
        reply->ExitCode = *code;
        Reply(std::move(reply));
    } else if (const auto* right = dynamic_cast<const TServerPleaseWatchRightAnswer*>(p)) {
        // Only the request is acknowledged; the reply carries nothing but its RequestId.
        auto reply = std::make_unique<TClientWatchedRightAnswer>();
        reply->RequestId = right->RequestId;
        Reply(std::move(reply));
    }
}

}  // namespace mirvex

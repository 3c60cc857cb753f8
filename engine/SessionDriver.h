// Drives one engine session from the user-interface end, without a window:
// for tools that replay a session and for tests.
//
// The driver owns a connection pair of its own, the engine on one end and
// a user-interface end on the other, and records every packet both ways.
// Requests (packets with a RequestId) are answered at once, inside the
// engine's send, as a modal dialog would; the user's own moves (a login, an
// answer, an interruption) are queued and delivered by Pump after the
// engine's send has returned, so that a long session does not nest one
// answer inside the previous one.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestClient.h"

namespace mirvex {

class TSessionDriver {
public:
    struct TRecorded {
        TPacketDirection Direction;
        std::unique_ptr<TPacket> Packet;
    };

    TSessionDriver();
    ~TSessionDriver();
    TSessionDriver(const TSessionDriver&) = delete;
    TSessionDriver& operator=(const TSessionDriver&) = delete;

    TSimpleHost Host;

    TTestClient& Engine() { return *m_engine; }

    // ---- the user's decisions; each may be left unset for its default
    // The login window: the reply, or null to send nothing. Default: log in
    // with an empty name (mode 0 needs no reply).
    std::function<std::unique_ptr<TClientLogedIn>(const TServerPleaseLogin&)> OnLogin;
    // A question on screen: the user's move, or null to stop the session
    // there. Default: null.
    std::function<std::unique_ptr<TPacketTestToServer>(const TServerPleaseAnswerQuestion&)> OnQuestion;
    // A message box of any kind: fills the reply, which starts as button 0
    // with the item and the text as offered; false sends no reply at all.
    std::function<bool(const TServerPleaseAnswerMessageBox&, TClientAnsweredMessageBox&)> OnMessageBox;
    // A rich-text message: the button, or none for no reply. Default: 0.
    std::function<std::optional<std::int32_t>(const TServerPleaseAnswerUserText&)> OnUserText;
    // The ticket or category choice: the row, or none for no reply.
    // Default: the first line that has questions.
    std::function<std::optional<std::int32_t>(const TServerPleaseSelectTicketOrCat&)> OnSelect;
    // A program to run on the user's computer: its exit code, or none for
    // no reply. Default: 0.
    std::function<std::optional<std::int32_t>(const TServerPleaseShellExecute&)> OnShellExecute;

    // The user interface's own settings store, which remote ini reads and
    // writes reach: section -> key -> value.
    std::map<std::string, std::map<std::string, std::string>> RemoteIni;

    // Every packet in the order it travelled.
    std::vector<TRecorded> Packets;
    // The preparation of the last run, and the run's question buttons: true
    // for a number the user has answered (index 0 unused).
    const TServerPleasePrepareToTest* LastPrepare() const;
    std::vector<bool> AnsweredNumbers;

    // Starts a run of `file` with a login request, then pumps the queued
    // moves until none is left. False when the step limit ran out.
    bool Run(const TTestFile& file, std::size_t stepLimit = 1000000);
    // Only the start of Run: the login request, without pumping.
    void Begin(const TTestFile& file);
    // Queues a move; delivered by Pump.
    void Queue(std::unique_ptr<TPacketTestToServer> packet) { m_queue.push_back(std::move(packet)); }
    bool Pump(std::size_t stepLimit = 1000000);
    // Sends a move at once, from inside whatever the engine is doing (the
    // window closed while a dialog is open).
    void SendNow(std::unique_ptr<TPacketTestToServer> packet) { Reply(std::move(packet)); }

    // ---- building the user's moves for the question on screen
    // The number the question list offers after `current`: the next
    // unanswered one, cyclically, other than `current`; 0 when none.
    std::int32_t NextOpenNumber(std::int32_t current) const;
    // An answer to `q` (the number bookkeeping of the question list done).
    std::unique_ptr<TClientAnsweredQuestion> Answer(const TServerPleaseAnswerQuestion& q, TQuestionResult result,
                                                    TAnswerReason reason = TAnswerReason::AnswerButton);
    // Leaving `q` for the open number `target` (0: the next open one).
    std::unique_ptr<TClientAnsweredQuestion> Skip(const TServerPleaseAnswerQuestion& q, std::int32_t target = 0,
                                                  std::int32_t secondsSpent = 0);

    // ---- reading the record
    template <class T>
    std::vector<const T*> Sent() const {
        std::vector<const T*> out;
        for (const auto& r : Packets)
            if (r.Direction == TPacketDirection::FromServer)
                if (const auto* p = dynamic_cast<const T*>(r.Packet.get())) out.push_back(p);
        return out;
    }

private:
    void Receive(std::unique_ptr<TPacket>& packet);
    void Reply(std::unique_ptr<TPacketTestToServer> reply);

    TConnectionPair m_pair;
    std::unique_ptr<TTestClientConnection> m_ui;
    std::unique_ptr<TTestClient> m_engine;
    std::deque<std::unique_ptr<TPacketTestToServer>> m_queue;
};

}  // namespace mirvex

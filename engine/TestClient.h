// The testing engine: the server side of one testing session. It logs a
// user in through the host, loads the package, publishes the run's state
// as system variables, runs the author's scripts at their hooks, puts
// questions, scores answers and finishes the run, talking to the user
// interface only through packets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "EngineHost.h"
#include "SessionJournal.h"
#include "model/StringsTanker.h"
#include "model/TestQuestion.h"
#include "model/TestSettings.h"
#include "package/TestFolder.h"
#include "package/ZipTest.h"
#include "protocol/Connection.h"
#include "protocol/PacketTestFromServer.h"
#include "protocol/PacketTestToServer.h"
#include "scripting/ScriptsDataUnit.h"
#include "statistics/SingleRecord.h"
#include "statistics/TestingLog.h"

namespace mirvex {

class TTestClient;

// The points a question can give before its priority: the largest points
// of a single choice, the positive points of a multiple choice or a typed
// answer, 1 for an ordering, and every key link of a matching question.
std::int64_t QuestionMaxPoints(const TTestQuestion& question);

// One entry of the run's question list.
struct TOneQuestionInfo {
    std::int32_t QuestionIndex = 0;  // position in the package catalogue
    std::int32_t CategoryId = 0;
    std::int32_t TicketId = 0;
    std::int32_t Weight = 0;
    std::string ShortText;
    std::int32_t SkipCount = 0;
    bool Answered = false;
    std::int32_t Number = 0;  // 1-based number under which it was put; 0 none
    std::int32_t SkipTime = 0;

    bool Fresh() const { return !Answered && SkipCount == 0; }
};

enum TFinishReason : std::uint8_t {
    kFinishNone = 0,
    kFinishAllDone = 1,
    kFinishPenalty = 2,
    kFinishTestTime = 3,
    kFinishSelectionCancelled = 4,
    kFinishScript = 5,
    kFinishBackToTests = 6,
    kFinishBackToLogin = 7,
    kFinishWindowClosed = 8,
    kFinishConnectionLost = 9,
    kFinishEngineMessage = 10,
    kFinishUnused = 11,
    kFinishUserInterrupt = 12,
};

// The state of one testing run and the algorithms that drive it.
class TTestingProcessInfo {
public:
    explicit TTestingProcessInfo(TTestClient& owner);
    ~TTestingProcessInfo();

    // ---- state
    std::int32_t NextNumber = 0;
    TStringsTanker DisplayTexts;
    std::string ScriptInterruptReason;
    std::string InterruptMessage;
    std::uint8_t FinishReason = kFinishNone;
    // True from the start of testing until the run finishes. Answers and
    // interruptions that arrive outside a run, or an answer that arrives
    // while another is being handled, are ignored: handled, they would
    // finish the run again and store a second record.
    bool Running = false;
    // Counts the runs started; a step that waited in a request checks that
    // its run is still the one in progress (the window may have closed and
    // a new run begun meanwhile).
    std::uint64_t RunNumber = 0;
    bool StillRunning(std::uint64_t run) const { return Running && RunNumber == run; }
    TDateTime TestingStart = 0;
    // Time the session spent stopped by failures it was resumed after; the
    // record's duration and the result window leave it out.
    double DowntimeDays = 0;
    std::uint8_t LastResult = 0;
    std::string ShortLog;
    TSingleRecord Record;
    TBytes BackPicture;
    std::string BackPictureName;
    std::int32_t RevisitIndex = -1;
    std::int32_t CurrentNumber = 0;
    std::vector<const TTestAnswer*> AnswersInStoredOrder;
    TTestQuestion Question;
    std::vector<TOneQuestionInfo> Questions;
    TStringList Categories;
    TStringList Tickets;
    std::string PackagePath;  // native path
    TTestSettings TestSettings;

    // ---- loading and starting (ProcessSetup.cpp)
    // 0 loaded, 1 the package cannot be opened, 2 no enabled question.
    int LoadTest(const std::string& nativePath);
    void Reset();
    void StartTesting(const std::string& userName, std::int32_t userId, bool loggedIn);
    void AddLog(std::uint8_t code, const std::string& text);
    void AddShortLog(std::uint8_t code, const std::string& text);
    int CategoryQuestionCount(int position) const;
    int TicketQuestionCount(int position) const;

    // ---- selection and putting questions (Selection.cpp)
    int RuleInForce() const;
    std::int64_t CountToAsk() const;
    void ChooseNext(std::int32_t requested);
    void FindNumberedSuccessor();
    void AdvanceByNumber();
    bool AskTicketOrCategory();
    void PutNextQuestion();
    int RandomTicket();
    int RandomCategory();
    // Whether the internal dialog has more than one line with questions.
    bool HasRealChoice() const;
    void ChooseAfterAnswer(std::int32_t requested);
    void ReserveNumber(std::int32_t requested);

    // ---- evaluation and marks (Evaluation.cpp)
    void EvaluateAnswer(const TQuestionResult& answer);
    std::uint8_t QuestionResult() const;
    void UpdatePointsAndMark();
    // SysCurrentMark, with a value that is not finite (a script's
    // overflow) taken as no mark, -1.
    double CurrentMark() const;
    std::string MarkText() const;
    std::int32_t MarkColour() const;
    void ShowAfterAnswer();
    bool ShowMarkDescription(double mark);
    std::string AnswerAsText(const TQuestionResult& answer) const;

    // ---- answers, interruption and finish (AnswerHandling.cpp)
    void HandleAnswer(const TClientAnsweredQuestion& packet);
    void HandleInterrupt(const TClientInterruptedTesting& packet);
    void InterruptWithMessage(const std::string& text);
    void Finish();
    std::int32_t QuestionTimeLimit() const;
    std::int32_t TestTimeLimit() const;
    bool FreeNavigation() const;
    std::int32_t SkipsLeft() const;

    // ---- system variables
    TVariant Sys(TSys id) const;
    std::int64_t SysInt(TSys id) const;
    double SysFloat(TSys id) const;
    bool SysBool(TSys id) const;
    std::string SysStr(TSys id) const;
    void SetSys(TSys id, const TVariant& value);

    TTestClient& Owner;

private:
    int IdOfLine(const TStringList& lines, int position) const;
    std::string NameOfId(const TStringList& lines, std::int32_t id) const;
    int RandomBelow(int n);
    int RandomFreshWhere(const std::function<bool(const TOneQuestionInfo&)>& accept, std::int32_t exclude);
    int ScanFreshAfter(const std::function<bool(const TOneQuestionInfo&)>& accept, std::int32_t after) const;
    int QuotaChoice(std::int32_t requested);
    void ShuffleAnswers();
    std::string DetailedPutText(int index) const;
    std::string ShortPutText() const;
    void ShowResultWindow();
    bool LoadQuestionEntry(std::int32_t questionIndex, TTestQuestion& into) const;
    bool LoadQuestionEntry(TZipArchive& archive, std::int32_t questionIndex, TTestQuestion& into) const;
    // Entries of `Questions` the run has put or reserved without an answer,
    // then those the selection would still have put to reach
    // SysTotalAskQuestsCount, in the order it would have drawn them.
    std::vector<int> QuestionsLeftUnanswered();
    // A run that ends before its questions are done: every question it
    // would have asked and did not get an answer to counts as none of its
    // points, so that leaving early cannot raise the mark.
    void CountUnansweredQuestions();

    // The archive entry of each catalogue position, taken when the test
    // was loaded: a question is read from the reopened package by its entry
    // without parsing the whole catalogue again.
    std::vector<std::string> m_entryNames;
    bool m_answering = false;
};

// A pending request: the identifier a reply carries back and the place its
// data is stored.
struct TPendingRequest {
    struct Button {
        std::int32_t Value = -1;
    };
    struct ButtonItem {
        std::int32_t Button = -1;
        std::int32_t Item = -1;
    };
    struct InputBox {  // the design's TInputBoxResult
        std::int32_t Button = -1;
        std::string Text;
    };
    struct Text {
        std::string Value;
    };
    struct Integer {
        std::int32_t Value = 0;
    };
    std::int32_t RequestId = 0;
    std::variant<std::monostate, Button, ButtonItem, InputBox, Text, Integer> Holder;
    bool Signalled = false;
};

class TCustomClient {
public:
    TPendingRequest& AddPending();
    void RemovePending(std::int32_t requestId);
    bool IsPending(std::int32_t requestId) const;
    TPendingRequest* HolderOf(std::int32_t requestId);
    std::size_t PendingCount() const { return m_pending.size(); }

protected:
    std::vector<std::unique_ptr<TPendingRequest>> m_pending;
};

class TTestClient : public TCustomClient, public IScriptSession {
public:
    explicit TTestClient(TConnectionPair& pair = TConnectionPair::Process());
    ~TTestClient() override;
    TTestClient(const TTestClient&) = delete;
    TTestClient& operator=(const TTestClient&) = delete;

    TDataModuleScripts Scripts;
    TTestingProcessInfo Process;
    TServerTestConnection ServerConnection;
    const TTestFile* TestFile = nullptr;
    TClientHelloInformation Hello;
    std::int32_t FailedLogins = 0;
    std::int32_t MaxLoginAttempts = 0;
    ITestClientHost* Host = nullptr;
    // The folder beside which "ScriptData.ini" lives (native path).
    std::string ProgramFolder;
    // The run's random choices; seeded from the clock unless a caller
    // seeds it for a repeatable run.
    std::mt19937_64 Random;
    // Called while a program started by a script is waited for, so that the
    // user interface keeps handling its events.
    std::function<void()> ProcessEvents;

    void RequestLogin(const std::string& message, const std::string& caption);
    void BeginTesting(const std::string& userName, std::int32_t userId, bool loggedIn);
    void HandlePacket(std::unique_ptr<TPacket>& packet);
    bool Send(const TPacketTestFromServer& packet);
    // The journal kept of the session, or null (not owned).
    IEngineJournal* Journal = nullptr;

    // Placeholder values: each name between two "$" that the script host
    // knows becomes a name=value line.
    void CollectValues(const TRTFText& text, TVariableValues& values) const;
    static std::string SubstitutePlain(const std::string& text, const TVariableValues& values);

    // The request procedure for requests whose reply carries a value.
    std::int32_t RequestButton(TServerRequestPacket& packet);
    TPendingRequest::ButtonItem RequestButtonItem(TServerRequestPacket& packet, std::int32_t initialItem);
    TPendingRequest::InputBox RequestInput(TServerRequestPacket& packet, const std::string& initialText);
    std::string RequestText(TServerRequestPacket& packet, const std::string& initial);
    std::int32_t RequestInteger(TServerRequestPacket& packet, std::int32_t initial);
    // Requests whose reply carries nothing.
    void RequestWithoutValue(TServerRequestPacket& packet);

    // ---- the session as scripts see it
    std::int64_t ShowDialog(TScriptDialogRequest& request) override;
    void LocalSaveToIni(const std::string& section, const std::string& ident, const std::string& value) override;
    std::string LocalLoadFromIni(const std::string& section, const std::string& ident,
                                 const std::string& fallback) override;
    void RemoteSaveToIni(const std::string& section, const std::string& ident, const std::string& value) override;
    std::string RemoteLoadFromIni(const std::string& section, const std::string& ident,
                                  const std::string& fallback) override;
    std::optional<std::string> GetCategoryName(std::int64_t index) override;
    std::optional<std::string> GetTicketName(std::int64_t index) override;
    std::optional<std::int64_t> QuestsCountInCategory(std::int64_t index) override;
    std::optional<std::int64_t> QuestsCountInTicket(std::int64_t index) override;
    bool IsQuestionAnswered(std::int64_t index) override;
    void AddLineToLog(const std::string& text) override;
    std::int64_t ShellExecute(const std::string& commandLine, bool hidden, bool wait) override;
    std::int64_t RemoteShellExecute(const std::string& commandLine, bool hidden, bool wait) override;
    void InterruptTest(const std::string& reason) override;
    // The file routines act through the journal while one is kept.
    script::IScriptEffects* Effects() override { return Journal; }

    // Runs a hook's script for this session.
    void RunScript(const std::string& text) { Scripts.RunScript(this, text); }

private:
    void HandleLogin(const TClientLogedIn& packet);
    void StoreReply(const TClientRespond& reply);
    TPendingRequest& Prepare(TServerRequestPacket& packet);
    // The extra text a dialog function names, or null.
    const TTextWithAttaches* ExtraText(std::int64_t index) const;
};

}  // namespace mirvex

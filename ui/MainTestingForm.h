// The testing window: the full-screen window in which a test is taken. It
// is the user interface's end of the packet link: it shows what the engine
// sends (questions, dialogs, the right answer, the result), measures time,
// collects answers and sends them back; between tests it offers the
// choice of what to do next.
#pragma once

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ModalFormsStack.h"
#include "TransparentCover.h"
#include "frShowQuestion.h"
#include "model/SelfSettings.h"
#include "protocol/Connection.h"
#include "protocol/PacketTestFromServer.h"
#include "protocol/PacketTestToServer.h"

namespace mirvex {

// What the host needs of the testing window.
class ITestingWindow {
public:
    virtual ~ITestingWindow() = default;
    // Shows the window modally; the program's testing happens inside.
    virtual void Run(TTestClientConnection& connection, TStatMode statMode, bool showResultsChoice,
                     const std::string& statPath) = 0;
    virtual void HandlePacket(std::unique_ptr<TPacket>& packet) = 0;
    virtual void ShowTestingPanels(bool show) = 0;
    // Brings back the start-up choice (the window's own delayed start).
    virtual void RestartChoice() = 0;
    // Ends the window's modal run: the program is closing.
    virtual void Quit() {}

    // ---- resuming a session cut off by a failure
    // While the session is rebuilt from its journal the window takes from
    // the engine's packets only the state it keeps (the question list, the
    // limits, the user), through ReplayPacket, and shows nothing.
    virtual void ReplayPacket(const TPacketTestFromServer&) {}
    // The time the session had used: the first packet after the replay
    // takes it, a question on screen with its own count.
    virtual void ResumeTimers(int /*testSeconds*/, int /*questionSeconds*/) {}
    // Seconds counted for the test and for the question on screen.
    virtual void TimeCounters(int& testSeconds, int& questionSeconds) const { testSeconds = questionSeconds = 0; }
    // Take the test at once at the first start, without the choice (a
    // session to resume).
    bool StartAtOnce = false;

    std::function<void()> OnStartTest;
    std::function<void()> OnViewResults;
};

}  // namespace mirvex

namespace mirvex::ui {

class TfMainTesting : public TStackedModalForm, public ITestingWindow {
public:
    explicit TfMainTesting(QWidget* parent = nullptr);
    ~TfMainTesting() override;

    // ---- the host's side
    void Run(TTestClientConnection& connection, TStatMode statMode, bool showResultsChoice,
             const std::string& statPath) override;
    void HandlePacket(std::unique_ptr<TPacket>& packet) override;
    void ShowTestingPanels(bool show) override;
    void RestartChoice() override;
    void Quit() override;
    void ReplayPacket(const TPacketTestFromServer& packet) override;
    void ResumeTimers(int testSeconds, int questionSeconds) override;
    void TimeCounters(int& testSeconds, int& questionSeconds) const override;

    // ---- state
    TTestClientConnection* Connection = nullptr;
    std::string StatPath;  // native path
    bool ViewResultsAllowed = false;
    bool ShowQuestionsPanel = false;
    bool FreeNavigation = false;
    int CurrentQuestion = 0;  // 1-based; 0 before the first
    int TestTimeLimit = 0;    // seconds; 0 or less: none
    int QuestionTimeLimit = 0;
    std::vector<QToolButton*> QuestionButtons;
    int QuestionTimerCount = 0;  // seconds counted for the current question
    int TestTimerCount = 0;      // seconds counted for the whole test
    int DelayStartTag = 0;       // 1 once the delayed start has run
    // Where "Data.ini" is kept: the program's own folder.
    std::string DataFolder;

    // ---- controls (named as the window's design names them)
    QWidget* pnlLeft = nullptr;
    QScrollArea* sbQuestions = nullptr;
    QWidget* tbQuestions = nullptr;  // the question toolbar; null without questions
    TTransparentCover* Cover = nullptr;
    TfrShowQuest* frShowQuest = nullptr;
    QWidget* pnlBottom = nullptr;
    QLabel* imgHint = nullptr;
    QLabel* lbHint = nullptr;
    QGroupBox* gbxTimeLimit = nullptr;
    QLabel* lbTimeLimitQuest = nullptr;
    QLabel* lbTimeLimitTest = nullptr;
    QProgressBar* pbLimitQuestion = nullptr;
    QProgressBar* pbLimitTest = nullptr;
    // The time left beside each bar, as minutes and seconds; empty without
    // a limit.
    QLabel* lbLeftQuestion = nullptr;
    QLabel* lbLeftTest = nullptr;
    QLabel* lbUserName_ = nullptr;
    QLabel* lbUserName = nullptr;
    QLabel* lbQuestNumber = nullptr;
    QLabel* lbPreMarkCaption = nullptr;
    QLabel* lbPreMark = nullptr;
    QPushButton* btnAnswer = nullptr;
    QPushButton* btnInterrupt = nullptr;
    QLabel* RxClock = nullptr;
    QTimer tmrDelayStart;
    QTimer tmrLimitQuestion;
    QTimer tmrLimitTest;

    // ---- behaviour
    void ShowChoice(bool firstStart);
    void SendAnswer(TAnswerReason reason, int nextQuestion);
    // The next question (after the current one, wrapping) not yet answered:
    // unvisited or skipped; 0 when there is none.
    int NextOpenQuestion() const;
    void SetTimers(bool running, int spent);
    void EnableAnswering(bool on);
    void BuildQuestionList(int count);
    void AskInterrupt();
    int QuestionPicture(int number) const;  // -1 outside the list
    // "1:05" for 65 seconds, "1:00:00" for an hour; never below 0.
    static QString TimeLeftText(int seconds);
    static QString HintForQuestionType(int type);

    // Timer ticks, also driven directly by tests.
    void DelayStartTick();
    void LimitQuestionTick();
    void LimitTestTick();

protected:
    void reject() override;  // Escape never leaves a test
    void resizeEvent(QResizeEvent* event) override;

private:
    void Send(TPacketTestToServer& packet);
    void SetQuestionPicture(int number, int picture);
    void QuestionClicked(int number);
    void PlaceCover();
    void LoginRequested(const TServerPleaseLogin& packet);
    void PrepareToTest(const TServerPleasePrepareToTest& packet);
    void ShowQuestionPacket(const TServerPleaseAnswerQuestion& packet);
    // The question list, number, navigation and pre-mark of a question packet.
    void TakeQuestionState(const TServerPleaseAnswerQuestion& packet);
    void ScriptDialog(TServerPleaseAnswerMessageBox& packet);
    void IniRequest(const TServerIniPacket& packet);
    QWidget* BuildBottomPanel();
    // The colour of an empty desktop behind the testing controls.
    static QColor DesktopColor();

    std::vector<int> m_pictures;  // the picture index of each question button
    // Counts of a resumed session, for the first packet after its replay.
    std::optional<std::pair<int, int>> m_resumeTimers;
    TVariableValues m_values;     // the values of the question on screen
    QTimer m_clock;
};

}  // namespace mirvex::ui

// Whole tests taken in the real testing window, with the real host, engine
// and package: answering each question type by mouse and keyboard, the
// question list with and without free navigation, time limits, skips, the
// right answer and verdicts, interrupting, logins, script services, the
// result window and the way back to the choice.
#include <gtest/gtest.h>

#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "engine/EngineFixture.h"
#include "ui/UiFixture.h"
#include "app/MainFormUnit.h"
#include "statistics/Statistic.h"
#include "ui/InputQueryModalFormUnit.h"
#include "ui/MessageBoxModalFormUnit.h"
#include "ui/MessageBoxes.h"
#include "ui/RightAnswerFormUnit.h"
#include "ui/TestResultFormUnit.h"
#include "ui/UnlistedLoginFormUnit.h"
#include "ui/frAttachSoundUnit.h"
#include "ui/frCommonDataUnit.h"
#include "util/IniText.h"

namespace mirvex {
namespace {

using testing::ClickFrame;
using testing::MakeQuestion;
using testing::TScenario;
using ui::TfMainTesting;

// Fixture for one whole run of the program per test. Each test fills `builder`, `self` and
// `users`, queues its steps in `scenario`, then calls `Play`. The steps run inside `Play`, and
// their lambdas capture `this`, so every field must outlive the run. Checks made after `Play`
// (records, `w`, shown messages) still see the host and window, because `host` is a member and
// lives until the fixture is destroyed.
class TestingWindowRun : public ::testing::Test {
protected:
    TestingWindowRun() : folder("window") {
        // Both the data location and the per-user QSettings path point into the scratch folder.
        // This keeps statistics and settings out of the real user profile, and `Records` reads
        // `stat.dat` under `data` in this folder.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.Path("data")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder.Path("config")));
        // Message recording and the default message answer are process-wide, so they are reset
        // here before this test's run.
        ui::ClearShownMessages();
        ui::SetDefaultAnswer(std::nullopt);
        builder.SetIdentity("{0000000A-0000-0000-0000-0000000000E2}");
        // Defaults every test starts from: no animation, no time limit, result window on, skipping
        // (free navigation) off, question panel shown, no login. Tests change these before `Play`,
        // since the package and resources are only built there.
        builder.Settings.UseAnimation = false;
        builder.Settings.TimeLimitRule = 0;
        builder.Settings.ShowResultRule = 1;
        builder.Settings.UseSkipQuests = false;
        builder.Settings.ShowQuestsPanel = true;
        self.LoginMode = TLoginMode::NoLogin;
        self.StatMode = TStatMode::SystemFolder;
        self.ShowResultsChoice = true;
    }
    // Puts back `QMessageBox::Ok` as the default answer, so tests run after this one in the same
    // process do not inherit the empty default set in the constructor.
    ~TestingWindowRun() override { ui::SetDefaultAnswer(QMessageBox::Ok); }

    // The time limit is set on the question before it goes into the builder. Entries are named Q1,
    // Q2, … in the order added, and the steps expect the questions to be asked in that same order.
    void Add(std::unique_ptr<TTestQuestion> q, std::int32_t timeLimit = 0) {
        q->TimeLimit = timeLimit;
        TFullQuestionInfo info;
        info.EntryName = "Q" + std::to_string(++m_count);
        builder.AddQuestion(info, *q);
    }

    // Runs the whole program's testing with the scenario's steps inside.
    void Play() {
        // The package is written to disk and read back as bytes. An `ASSERT` here returns from
        // `Play` at once, before any window is built.
        ASSERT_TRUE(builder.Write(folder.Path("test.mxt")).Ok());
        TBytes package;
        ASSERT_TRUE(ReadFileBytes(folder.Path("test.mxt"), package));
        // The host receives the settings, the user list and the package as named in-memory
        // resources rather than as files.
        resources.Items["INFO"] = SaveToBytes(self);
        resources.Items["USRS"] = SaveToBytes(users);
        resources.Items["DATABIN"] = package;
        resources.Items["GUID"] = {'{', 'E', '2', '}'};
        // `w` is a non-owning pointer taken before ownership moves into the host. It stays valid
        // as long as `host` lives, which covers the steps and the checks after `Play`.
        auto window = std::make_unique<TfMainTesting>();
        w = window.get();
        w->DataFolder = folder.string();
        // Limits are counted by the test's own ticks only.
        w->tmrLimitQuestion.setInterval(24 * 3600 * 1000);
        // Tests call `LimitQuestionTick` and `LimitTestTick` themselves, so each elapsed second is
        // exactly one call and the real timers never fire during a run.
        w->tmrLimitTest.setInterval(24 * 3600 * 1000);
        host = std::make_unique<TfMain>(resources, std::move(window));
        // A fixed seed makes the engine's random choices the same on every run. Steps still find
        // answers by their text, not by their position.
        host->Engine->Random.seed(7);
        host->Engine->ProgramFolder = folder.string();
        // Order matters: the host must start before the scenario is armed, and `HandOver` runs the
        // program until it ends (at the choice, or when logins run out). All steps fire inside
        // that call.
        ASSERT_TRUE(host->Start());
        scenario.Start();
        host->HandOver();
        // `Done` fails if any queued step never fired, for example because the program ended early
        // or a trigger never became true.
        EXPECT_TRUE(scenario.Done()) << scenario.Failure();
        EXPECT_TRUE(scenario.Failure().empty()) << scenario.Failure();
    }

    // The window is waiting for an answer to question n.
    bool Asking(int n) const {
        // All four conditions must hold: the testing window is the active modal, it shows question
        // n, the answer button is enabled, and a question text frame exists. Steps use this as a
        // trigger and also as a direct check that a click or key moved nothing on.
        return QApplication::activeModalWidget() == w && w->CurrentQuestion == n && w->btnAnswer->isEnabled() &&
               w->frShowQuest->frQuestText;
    }
    // Looks up an answer frame by its plain text. On a miss it records a failure and returns the
    // first frame, so the step goes on instead of stopping.
    ui::TfrTextWithAttaches* Answer(const QString& text) const {
        for (ui::TfrTextWithAttaches* f : w->frShowQuest->AnswerFrames)
            if (f->reMain->toPlainText() == text) return f;
        ADD_FAILURE() << "no answer " << text.toStdString();
        return w->frShowQuest->AnswerFrames.front();
    }
    // Same lookup for the matching editor's item frames.
    ui::TfrTextWithAttaches* Item(const QString& text) const {
        for (ui::TfrTextWithAttaches* f : w->frShowQuest->frEditConformities->ItemFrames)
            if (f->reMain->toPlainText() == text) return f;
        ADD_FAILURE() << "no item " << text.toStdString();
        return w->frShowQuest->frEditConformities->ItemFrames.front();
    }
    // A click where a user clicks: on the window at the list button's place.
    void ClickInList(int n) const {
        // n is 1-based, like the question numbers. Button n sits at index n−1.
        QToolButton* b = w->QuestionButtons[static_cast<std::size_t>(n - 1)];
        // The click goes to the window handle at the button's centre in window coordinates, not to
        // the button itself. Whatever widget lies on top there receives it, such as the cover when
        // navigation is off.
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, b->mapTo(w, b->rect().center()));
    }
    // Drags one answer onto another, exchanging them.
    static void Drop(ui::TfrTextWithAttaches* from, ui::TfrTextWithAttaches* onto) {
        QWidget* area = from->parentWidget();
        QTest::mousePress(from->Cover, Qt::LeftButton, {}, QPoint(5, 5));
        // Events are delivered to the pressed cover, so the centre of `onto` is mapped into `area`
        // coordinates and then into `from->Cover` coordinates.
        const QPoint over = from->Cover->mapFrom(area, onto->mapTo(area, QPoint(onto->width() / 2, onto->height() / 2)));
        QTest::mouseMove(from->Cover, over);
        QTest::mouseRelease(from->Cover, Qt::LeftButton, {}, over);
    }
    // The result window closes with "ОК" and the choice leaves the program.
    void EndAtTheChoice(bool statisticsToView = true) {
        // Appended as the last step. The start option must be checked by default, and viewing
        // statistics must be enabled only as expected. Choosing exit makes `HandOver` return.
        scenario.Step("choice", [] { return TScenario::Modal<ui::TfChoice>(); },
                      [statisticsToView] {
                          auto* choice = TScenario::Modal<ui::TfChoice>();
                          EXPECT_TRUE(choice->rbStartTest->isChecked());
                          EXPECT_EQ(choice->rbViewStatistic->isEnabled(), statisticsToView);
                          choice->rbExit->setChecked(true);
                          choice->btnOk->click();
                      });
    }
    // Reads back what the run saved, one record per testing session in the file's order. The
    // records are copied out, because `stat` goes away on return.
    std::vector<TSingleRecord> Records() const {
        TStatistic stat;
        stat.LoadFromFile(folder.Path("data/Tervan/stat.dat"));
        std::vector<TSingleRecord> out;
        for (int i = 0; i < stat.Count(); ++i) out.push_back(stat.Items(i)->Record);
        return out;
    }

    // A per-test scratch folder. Every path in the run, such as the package, statistics,
    // `Data.ini` and scripts, lies under it.
    TScratchFolder folder;
    TPackageBuilder builder;
    TSelfSettings self;
    TUsers users;
    TMemoryResources resources;
    // Owns the testing window after `Play`, so `w` lives exactly as long as this does.
    std::unique_ptr<TfMain> host;
    TfMainTesting* w = nullptr;
    TScenario scenario;

private:
    // Counts questions added, giving the entry names Q1, Q2, ….
    int m_count = 0;
};

// Five questions, one of each type, all answered right. `AnyName` login means a typed name is
// asked for first.
TEST_F(TestingWindowRun, EveryQuestionTypeByMouseAndKeyboardThenTheResultAndTheChoice) {
    self.LoginMode = TLoginMode::AnyName;
    // For the choice types a value of 1 marks a right answer.
    Add(MakeQuestion(TQuestionType::SingleChoice, {{"Казань", 0}, {"Москва", 1}, {"Самара", 0}}, "Столица?"));
    Add(MakeQuestion(TQuestionType::MultipleChoice, {{"A", 1}, {"B", 1}, {"C", 0}}, "Гласные?"));
    // The second values are the right positions 0–3, so the right order reads "1", "2", "3", "4".
    Add(MakeQuestion(TQuestionType::Ordering, {{"1", 0}, {"2", 1}, {"3", 2}, {"4", 3}}, "По порядку"));
    Add(MakeQuestion(TQuestionType::TypedInput, {{"камертон", 1}}, "Прибор?"));
    // The result expects this question right with Франция paired to Париж and Япония to Токио, the
    // entries that share their last fields. Рим is extra.
    Add(MakeQuestion(TQuestionType::Conformity,
                     {{"Франция", 0, true, "f", "p"}, {"Япония", 0, true, "j", "t"}, {"Париж", 0, false, "p"},
                      {"Токио", 0, false, "t"}, {"Рим", 0, false, "r"}},
                     "Столицы"));

    scenario
        .Step("login", [] { return TScenario::Modal<ui::TfInputQuery>(); },
              [] {
                  auto* q = TScenario::Modal<ui::TfInputQuery>();
                  EXPECT_EQ(q->windowTitle(), QStringLiteral("Ввод пользовательских данных"));
                  ui::TypeText(q->eInputText, QStringLiteral("Петров"));
                  q->btnOk->click();
              })
        .Step("single", [this] { return Asking(1); },
              [this] {
                  // "5" is the number of questions added above.
                  EXPECT_EQ(w->lbQuestNumber->text(), QStringLiteral("Вопрос 1 из 5"));
                  EXPECT_EQ(w->lbUserName->text(), QStringLiteral("Петров"));
                  // Type index 0 is the single-choice hint.
                  EXPECT_EQ(w->lbHint->text(), TfMainTesting::HintForQuestionType(0));
                  EXPECT_TRUE(w->pnlLeft->isVisible());
                  EXPECT_EQ(w->QuestionPicture(1), ui::qpCurrent);
                  // With single choice the second click replaces the first. Only Москва stays
                  // chosen, which the result's five right answers confirm.
                  ClickFrame(Answer(QStringLiteral("Самара")));
                  ClickFrame(Answer(QStringLiteral("Москва")));
                  w->btnAnswer->click();
              })
        .Step("multiple", [this] { return Asking(2); },
              [this] {
                  // After a right answer, and with navigation off, question 1's button shows
                  // `qpChecked1`. A wrong answer shows `qpChecked3` in another test.
                  EXPECT_EQ(w->QuestionPicture(1), ui::qpChecked1);
                  // C is clicked twice, so it ends unselected and only A and B are sent, the right
                  // set.
                  ClickFrame(Answer("A"));
                  ClickFrame(Answer("C"));
                  ClickFrame(Answer("B"));
                  ClickFrame(Answer("C"));
                  w->btnAnswer->click();
              })
        .Step("ordering", [this] { return Asking(3); },
              [this] {
                  auto& frames = w->frShowQuest->AnswerFrames;
                  // For each place, whichever frame reads place+1 is dragged onto the frame now at
                  // that place. `frames` is read again after each drop, and wanted always lies at
                  // or after `pos`, so places already set stay put. Example: 3,1,4,2 → 1,3,4,2 →
                  // 1,2,4,3 → 1,2,3,4.
                  for (std::size_t pos = 0; pos < frames.size(); ++pos) {
                      ui::TfrTextWithAttaches* wanted = Answer(QString::number(pos + 1));
                      if (frames[pos] != wanted) Drop(wanted, frames[pos]);
                  }
                  // Reads the frames after the drops to check that the exchanges really changed
                  // their order in the list.
                  QStringList order;
                  for (auto* f : frames) order << f->reMain->toPlainText();
                  EXPECT_EQ(order, (QStringList{"1", "2", "3", "4"}));
                  w->btnAnswer->click();
              })
        .Step("typed", [this] { return Asking(4); },
              [this] {
                  EXPECT_TRUE(w->frShowQuest->mmInputQuest->isVisible());
                  // The typed-input editor uses a 32-pixel font.
                  EXPECT_EQ(w->frShowQuest->mmInputQuest->font().pixelSize(), 32);
                  ui::TypeText(w->frShowQuest->mmInputQuest, QStringLiteral("камертон"));
                  w->btnAnswer->click();
              })
        .Step("matching", [this] { return Asking(5); },
              [this] {
                  // The clicks pair items one after another. The second click on Рим undoes its
                  // pairing, and the test's result counts this answer right.
                  ClickFrame(Item(QStringLiteral("Франция")));
                  ClickFrame(Item(QStringLiteral("Париж")));
                  ClickFrame(Item(QStringLiteral("Япония")));
                  ClickFrame(Item(QStringLiteral("Рим")));
                  ClickFrame(Item(QStringLiteral("Токио")));
                  ClickFrame(Item(QStringLiteral("Рим")));  // taken back
                  w->btnAnswer->click();
              })
        .Step("result", [] { return TScenario::Modal<ui::TfTestResult>(); },
              [] {
                  // Five right, none wrong, and a mark of 5 for the full score here.
                  auto* r = TScenario::Modal<ui::TfTestResult>();
                  EXPECT_EQ(r->eUser->text(), QStringLiteral("Петров"));
                  EXPECT_EQ(r->lbQuestsCount->text(), "5");
                  EXPECT_EQ(r->lbRightCount->text(), "5");
                  EXPECT_EQ(r->lbWrongCount->text(), "0");
                  EXPECT_EQ(r->lbMark->text(), "5");
                  r->btnOk->click();
              });
    // Queued before `Play`, because every step only runs inside it.
    EndAtTheChoice();
    Play();

    // One session gives one record. The name is stored in CP1251, hence the conversion before
    // comparing.
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].UserName, Cp1251("Петров"));
    ASSERT_EQ(records[0].Answers.size(), 5u);
    // The outcome is printed with the question index when a check fails.
    for (const TQuestionOutcome& o : records[0].Answers) EXPECT_EQ(o.Outcome, TOutcome::Right) << o.QuestionIndex;
    // Back at the choice the testing controls were put away.
    EXPECT_FALSE(w->pnlBottom->isVisibleTo(w));
    // Leaving the testing view also removes all list buttons.
    EXPECT_TRUE(w->QuestionButtons.empty());
}

// Turning skipping on gives free navigation. Each `TwoChoices` question offers "Верно" and
// "Неверно", and "Верно" counts as right, as the totals below show.
TEST_F(TestingWindowRun, FreeNavigationThroughTheQuestionList) {
    builder.Settings.UseSkipQuests = true;
    for (int i = 1; i <= 4; ++i) Add(testing::TwoChoices("Вопрос " + std::to_string(i)));
    scenario
        .Step("first", [this] { return Asking(1); },
              [this] {
                  // With navigation on, the cover is hidden, so list clicks reach the buttons.
                  EXPECT_TRUE(w->Cover->isHidden());
                  // An unvisited question: the current one is left as it is.
                  // The engine puts the next number and keeps 3 for later.
                  ClickInList(3);
              })
        .Step("second", [this] { return Asking(2); },
              [this] {
                  // Question 1 was left by the list click, so it shows as skipped while question 2
                  // is current.
                  EXPECT_EQ(w->QuestionPicture(1), ui::qpSkipped);
                  EXPECT_EQ(w->QuestionPicture(2), ui::qpCurrent);
                  ClickFrame(Answer(QStringLiteral("Верно")));
                  w->btnAnswer->click();  // the next open one after 2 is 3
              })
        .Step("third", [this] { return Asking(3); },
              [this] {
                  // Answered with free navigation: the outcome is not shown.
                  EXPECT_EQ(w->QuestionPicture(2), ui::qpAnsweredHidden);
                  ClickInList(2);  // answered: nothing happens
                  EXPECT_TRUE(Asking(3));
                  ClickFrame(Answer(QStringLiteral("Неверно")));
                  w->btnAnswer->click();
              })
        .Step("fourth", [this] { return Asking(4); },
              [this] {
                  // The search wraps past the end back to the skipped first question.
                  EXPECT_EQ(w->NextOpenQuestion(), 1);  // wrapping round to the skipped one
                  ClickFrame(Answer(QStringLiteral("Верно")));
                  w->btnAnswer->click();
              })
        .Step("first again", [this] { return Asking(1); },
              [this] {
                  // 0 means no open question remains, so answering this one ends the test.
                  EXPECT_EQ(w->NextOpenQuestion(), 0);  // every other question is answered
                  ClickFrame(Answer(QStringLiteral("Верно")));
                  w->btnAnswer->click();
              })
        .Step("result", [] { return TScenario::Modal<ui::TfTestResult>(); },
              [] {
                  auto* r = TScenario::Modal<ui::TfTestResult>();
                  // Question 2 right, 3 wrong, 4 right and 1 right make 3 right and 1 wrong.
                  EXPECT_EQ(r->lbRightCount->text(), "3");
                  EXPECT_EQ(r->lbWrongCount->text(), "1");
                  r->btnOk->click();
              });
    EndAtTheChoice();
    Play();
}

// Skipping stays off (the fixture default), so the list is covered and a confirmed interrupt ends
// the test early.
TEST_F(TestingWindowRun, WithoutFreeNavigationTheCoverTakesListClicksAndInterrupting) {
    for (int i = 1; i <= 3; ++i) Add(testing::TwoChoices("Вопрос " + std::to_string(i)));
    scenario
        .Step("first", [this] { return Asking(1); },
              [this] {
                  // The cover lies exactly over the list, so the window-level click in
                  // `ClickInList` lands on it and the question does not change.
                  EXPECT_FALSE(w->Cover->isHidden());
                  EXPECT_EQ(w->Cover->geometry(), w->tbQuestions->geometry());
                  ClickInList(2);
                  EXPECT_TRUE(Asking(1));
                  ClickFrame(Answer(QStringLiteral("Неверно")));
                  w->btnAnswer->click();
              })
        .Step("interrupt", [this] { return Asking(2); },
              [this] {
                  // The list shows how the answer went when navigation is off.
                  EXPECT_EQ(w->QuestionPicture(1), ui::qpChecked3);
                  // The next confirmation is answered Cancel, so the test goes on at question 2.
                  // The second press is answered Ok and ends it.
                  ui::SetNextMessageAnswer(QMessageBox::Cancel);
                  w->btnInterrupt->click();
                  EXPECT_TRUE(Asking(2));
                  ui::SetNextMessageAnswer(QMessageBox::Ok);
                  w->btnInterrupt->click();
              });
    EndAtTheChoice();
    Play();
    // Both confirmations were shown. The first one's caption, text and icon are checked exactly as
    // the program shows them.
    ASSERT_GE(ui::ShownMessages().size(), 2u);
    EXPECT_EQ(ui::ShownMessages()[0].Caption, QStringLiteral("Внмание!"));
    EXPECT_EQ(ui::ShownMessages()[0].Text, QStringLiteral("Вы действительно хотите прервать тестирование?"));
    EXPECT_EQ(ui::ShownMessages()[0].Icon, QMessageBox::Question);
    // The interrupted session is still saved, holding only question 1's answer.
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Answers.size(), 1u);
}

// Question 1 has its own 30-second limit, question 2 has none, and question 3 runs out the test's
// 100 seconds.
TEST_F(TestingWindowRun, QuestionAndTestTimeLimitsByTheirTicks) {
    builder.Settings.TimeLimitRule = 5;  // the test's limit and each question's own
    builder.Settings.TimeLimitValue = 100;
    Add(testing::TwoChoices("С ограничением"), 30);
    Add(testing::TwoChoices("Без ограничения"), 0);
    Add(testing::TwoChoices("Не успеет"), 0);
    scenario
        .Step("limited", [this] { return Asking(1); },
              [this] {
                  EXPECT_TRUE(w->tmrLimitQuestion.isActive());
                  EXPECT_TRUE(w->lbTimeLimitQuest->isEnabled());
                  // 30 s shows as "0:30" and 100 s as "1:40".
                  EXPECT_EQ(w->lbLeftQuestion->text(), "0:30");
                  EXPECT_EQ(w->lbLeftTest->text(), "1:40");
                  // 15 of 30 seconds gives a bar of 50 and 15 s left.
                  for (int i = 0; i < 15; ++i) w->LimitQuestionTick();
                  EXPECT_EQ(w->pbLimitQuestion->value(), 50);
                  EXPECT_EQ(w->lbLeftQuestion->text(), "0:15");
                  // 10 of the test's 100 seconds gives a bar of 10 and "1:30" left.
                  for (int i = 0; i < 10; ++i) w->LimitTestTick();
                  EXPECT_EQ(w->pbLimitTest->value(), 10);
                  EXPECT_EQ(w->lbLeftTest->text(), "1:30");
                  // 29 of 30 seconds gives 96.67%, shown as 97, and the question is still waiting.
                  for (int i = 0; i < 14; ++i) w->LimitQuestionTick();
                  EXPECT_TRUE(Asking(1));
                  EXPECT_EQ(w->pbLimitQuestion->value(), 97);
                  w->LimitQuestionTick();  // the 30th: sent with reason 2
                  EXPECT_TRUE(Asking(2));
              })
        .Step("unlimited", [this] { return Asking(2); },
              [this] {
                  // Without its own limit, question 2's bar is reset and its label emptied, while
                  // the test limit goes on.
                  EXPECT_EQ(w->pbLimitQuestion->value(), 0);
                  EXPECT_TRUE(w->lbLeftQuestion->text().isEmpty());
                  EXPECT_EQ(w->lbLeftTest->text(), "1:30");
                  EXPECT_FALSE(w->lbTimeLimitQuest->isEnabled());
                  EXPECT_TRUE(w->lbTimeLimitTest->isEnabled());
                  // The test's count keeps the 10 seconds ticked during question 1.
                  EXPECT_EQ(w->TestTimerCount, 10);  // kept across questions
                  ClickFrame(Answer(QStringLiteral("Верно")));
                  w->btnAnswer->click();
              })
        .Step("test time out", [this] { return Asking(3); },
              [this] {
                  // 10 + 89 = 99 seconds, one short of the limit.
                  for (int i = 0; i < 89; ++i) w->LimitTestTick();
                  EXPECT_TRUE(Asking(3));
                  w->LimitTestTick();  // the 100th second of the test
              })
        .Step("result", [] { return TScenario::Modal<ui::TfTestResult>(); },
              [] {
                  auto* r = TScenario::Modal<ui::TfTestResult>();
                  // Only question 2 was answered right: question 1 ran out with nothing chosen and
                  // question 3 with the test.
                  EXPECT_EQ(r->lbRightCount->text(), "1");
                  r->btnOk->click();
              });
    EndAtTheChoice();
    Play();
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    // The log records that time ran out, found by a fragment in CP1251.
    EXPECT_NE(records[0].Log.find(Cp1251("врем")), std::string::npos);
}

// Every question is answered wrong (or left empty), and each answer is followed by a right-answer
// window that the step checks and closes with OK.
TEST_F(TestingWindowRun, RightAnswerWindowsAndVerdictColours) {
    builder.Settings.ShowAnswerRule = 1;
    Add(MakeQuestion(TQuestionType::SingleChoice, {{"Москва", 1}, {"Казань", 0}}, "Столица?"));
    Add(MakeQuestion(TQuestionType::Ordering, {{"1", 0}, {"2", 1}, {"3", 2}}, "По порядку"));
    Add(MakeQuestion(TQuestionType::TypedInput, {{"камертон", 1}, {"tuning fork", 1}}, "Прибор?"));
    Add(MakeQuestion(TQuestionType::Conformity, {{"Франция", 0, true, "f", "p"}, {"Париж", 0, false, "p"}}, "Пары"));
    // Makes a step action that runs a check on the open right-answer window and then closes it.
    const auto rightAnswer = [](std::function<void(ui::TfRightAnswer&)> check) {
        return [check] {
            auto* f = TScenario::Modal<ui::TfRightAnswer>();
            check(*f);
            f->btnOk->click();
        };
    };
    // The trigger is true while a right-answer window is the modal.
    const auto showingRight = [] { return TScenario::Modal<ui::TfRightAnswer>() != nullptr; };
    scenario
        .Step("single", [this] { return Asking(1); },
              [this] {
                  ClickFrame(Answer(QStringLiteral("Казань")));
                  w->btnAnswer->click();
              })
        .Step("single shown", showingRight, rightAnswer([](ui::TfRightAnswer& f) {
                  // A single-choice question shows only its right answer, selected.
                  ASSERT_EQ(f.AnswerFrames.size(), 1u);
                  EXPECT_EQ(f.AnswerFrames[0]->reMain->toPlainText(), QStringLiteral("Москва"));
                  EXPECT_TRUE(f.AnswerFrames[0]->IsSelected());
              }))
        .Step("ordering", [this] { return Asking(2); },
              [this] {
                  // Put the first in last place: certainly not the right order.
                  auto& frames = w->frShowQuest->AnswerFrames;
                  // Moves "1" to the last place unless it is already there. Either way "1" ends up
                  // last, so the order cannot be right.
                  if (frames.back() != Answer("1")) Drop(Answer("1"), frames.back());
                  w->btnAnswer->click();
              })
        .Step("ordering shown", showingRight, rightAnswer([](ui::TfRightAnswer& f) {
                  QStringList order;
                  for (auto* frame : f.AnswerFrames) order << frame->reMain->toPlainText();
                  EXPECT_EQ(order, (QStringList{"1", "2", "3"}));
              }))
        .Step("typed", [this] { return Asking(3); }, [this] { w->btnAnswer->click(); })
        .Step("typed shown", showingRight, rightAnswer([](ui::TfRightAnswer& f) {
                  // Each synonym is followed by "\r\n", and the synonyms are joined by a comma.
                  EXPECT_TRUE(f.lbRightSinonims->text().endsWith(QStringLiteral("камертон\r\n,tuning fork\r\n")));
              }))
        .Step("matching", [this] { return Asking(4); }, [this] { w->btnAnswer->click(); })
        .Step("matching shown", showingRight, rightAnswer([](ui::TfRightAnswer& f) {
                  EXPECT_TRUE(f.frEditConformities->isVisible());
                  EXPECT_EQ(f.frEditConformities->ItemFrames.size(), 2u);
              }))
        .Step("result", [] { return TScenario::Modal<ui::TfTestResult>(); },
              [] { TScenario::Modal<ui::TfTestResult>()->btnOk->click(); });
    EndAtTheChoice();
    Play();
}

// Verdict boxes follow each answer. With no result window, the choice comes straight after the
// last verdict.
TEST_F(TestingWindowRun, VerdictMessagesInTheirColours) {
    builder.Settings.ShowAnswerRule = 2;
    builder.Settings.ShowResultRule = 2;  // no result window
    Add(MakeQuestion(TQuestionType::MultipleChoice, {{"A", 1}, {"B", 1}, {"C", 0}}, "1"));
    Add(MakeQuestion(TQuestionType::MultipleChoice, {{"A", 1}, {"B", 1}, {"C", 0}}, "2"));
    Add(MakeQuestion(TQuestionType::MultipleChoice, {{"A", 1}, {"B", 1}, {"C", 0}}, "3"));
    std::vector<QColor> colours;
    // Records the message text colour of each verdict box in order, then closes it with its only
    // button.
    const auto verdict = [&colours] {
        auto* box = TScenario::Modal<ui::TfMessageBox>();
        colours.push_back(box->lbMessage->palette().color(QPalette::WindowText));
        ASSERT_EQ(box->AutoButtons().size(), 1u);
        box->AutoButtons()[0]->click();
    };
    const auto showingVerdict = [] { return TScenario::Modal<ui::TfMessageBox>() != nullptr; };
    // Makes a step action that clicks each named answer and then sends.
    const auto pick = [this](std::vector<const char*> texts) {
        return [this, texts] {
            for (const char* t : texts) ClickFrame(Answer(QString::fromUtf8(t)));
            w->btnAnswer->click();
        };
    };
    // Answering A+B is right, A alone is partly right, and C alone is wrong.
    scenario.Step("right", [this] { return Asking(1); }, pick({"A", "B"}))
        .Step("right shown", showingVerdict, verdict)
        .Step("partly", [this] { return Asking(2); }, pick({"A"}))
        .Step("partly shown", showingVerdict, verdict)
        .Step("wrong", [this] { return Asking(3); }, pick({"C"}))
        .Step("wrong shown", showingVerdict, verdict);
    EndAtTheChoice();
    Play();
    // Green for right, blue for partly right, red for wrong.
    EXPECT_EQ(colours, (std::vector<QColor>{QColor(0, 128, 0), QColor(0, 0, 255), QColor(255, 0, 0)}));
}

// The name must be on the list with its password, and up to 3 attempts are allowed. The wrong
// password brings a notice and the login dialog again.
TEST_F(TestingWindowRun, UnlistedLoginIsCheckedAndAskedAgain) {
    self.LoginMode = TLoginMode::ListedName;
    self.MaxLoginAttempts = 3;
    TUser* user = users.Root().AddUser();
    user->Name = Cp1251("Иванов");
    user->Password = Cp1251("секрет");
    Add(testing::TwoChoices("Вопрос"));
    // Makes a step that types the listed name and the given password, then submits with Return
    // from the password field.
    const auto login = [](const char* password) {
        return [password] {
            auto* dialog = TScenario::Modal<ui::TfUnlistedLogin>();
            ui::TypeText(dialog->eUserName, QStringLiteral("Иванов"));
            ui::TypeText(dialog->ePass, QString::fromUtf8(password));
            QTest::keyClick(dialog->ePass, Qt::Key_Return);
        };
    };
    QString notice;
    scenario.Step("wrong password", [] { return TScenario::Modal<ui::TfUnlistedLogin>(); }, login("не тот"))
        .Step("notice", [] { return TScenario::Modal<ui::TfMessageBox>(); },
              [&notice] {
                  auto* box = TScenario::Modal<ui::TfMessageBox>();
                  notice = box->lbMessage->text();
                  box->btnOk->click();
              })
        .Step("right password", [] { return TScenario::Modal<ui::TfUnlistedLogin>(); }, login("секрет"))
        .Step("question", [this] { return Asking(1); },
              [this] {
                  EXPECT_EQ(w->lbUserName->text(), QStringLiteral("Иванов"));
                  ClickFrame(Answer(QStringLiteral("Верно")));
                  w->btnAnswer->click();
              })
        .Step("result", [] { return TScenario::Modal<ui::TfTestResult>(); },
              [] { TScenario::Modal<ui::TfTestResult>()->btnOk->click(); });
    EndAtTheChoice();
    Play();
    // The notice shown after the first, wrong attempt.
    EXPECT_EQ(notice, QStringLiteral("Введенный пароль неверен!"));
}

// With no attempts allowed, a name not on the list ends the program at once. No choice step is
// queued, because the program never reaches one.
TEST_F(TestingWindowRun, ExhaustedLoginAttemptsEndTheProgram) {
    self.LoginMode = TLoginMode::ListedName;
    self.MaxLoginAttempts = 0;
    users.Root().AddUser()->Name = "user";
    Add(testing::TwoChoices("Вопрос"));
    scenario.Step("unknown user", [] { return TScenario::Modal<ui::TfUnlistedLogin>(); },
                  [] {
                      auto* dialog = TScenario::Modal<ui::TfUnlistedLogin>();
                      ui::TypeText(dialog->eUserName, QStringLiteral("nobody"));
                      dialog->btnOk->click();
                  });
    Play();  // returns: the window's run ended with the program
    // The window was closed, and no session was saved.
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(Records().empty());
}

// The start script exercises a radio dialog, the settings file on the program's computer and
// running a program there, then logs each result.
TEST_F(TestingWindowRun, ScriptDialogsSettingsFileAndPrograms) {
    builder.Settings.StartScript = Cp1251(
        "var choice: Integer; s: String;\n"
        "begin\n"
        "  choice := 1;\n"
        "  if ShowRadioMessage('Выбор', 'Раздел?', 'Готово|Отмена', 'Алгебра|Геометрия|Физика', choice, 0, 2) = 0 then\n"
        "    AddLineToLog('Выбран ' + IntToStr(choice));\n"
        "  RemoteSaveToIni('Раздел', 'Ключ', 'Значение');\n"
        "  s := RemoteLoadFromIni('Раздел', 'Ключ', 'нет');\n"
        "  AddLineToLog('Прочитано ' + s);\n"
        "  AddLineToLog('Код ' + IntToStr(RemoteShellExecute('sh -c \"exit 7\"', True, True)));\n"
        "end.\n");
    Add(testing::TwoChoices("Вопрос"));
    // The second radio item is preselected because the script sets `choice` to 1. Clicking item 2
    // and the first button makes the call return 0 with `choice` = 2, hence "Выбран 2".
    scenario
        .Step("radio", [] { return TScenario::Modal<ui::TfInputQuery>(); },
              [] {
                  auto* q = TScenario::Modal<ui::TfInputQuery>();
                  EXPECT_TRUE(q->RadioItems[1]->isChecked());
                  q->RadioItems[2]->click();
                  q->AutoButtons()[0]->click();
              })
        .Step("question", [this] { return Asking(1); }, [this] { w->btnAnswer->click(); })
        .Step("result", [] { return TScenario::Modal<ui::TfTestResult>(); },
              [] { TScenario::Modal<ui::TfTestResult>()->btnOk->click(); });
    EndAtTheChoice();
    Play();
    // `Data.ini` is written in the program folder that `Play` set to the scratch folder.
    TIniText ini;
    ASSERT_TRUE(ini.LoadFromFile(folder.Path("Data.ini")));
    EXPECT_EQ(ini.ReadString(Cp1251("Раздел"), Cp1251("Ключ"), ""), Cp1251("Значение"));
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    // One line for each script step: the radio choice, the value read back, and the exit code 7 of
    // the shell command.
    for (const char* line : {"Выбран 2", "Прочитано Значение", "Код 7"})
        EXPECT_NE(records[0].Log.find(Cp1251(line)), std::string::npos) << line;
}

// A matching question carrying a repeating sound is interrupted. Neither the sound viewer nor the
// editor may remain afterwards, and Enter must never send an answer.
TEST_F(TestingWindowRun, AnInterruptionLeavesNoSoundNorEditorAndEnterNeverAnswers) {
    // The matching question carries a sound that repeats.
    auto matching = MakeQuestion(TQuestionType::Conformity,
                                 {{"Франция", 0, true, "f", "p"}, {"Париж", 0, false, "p"}, {"Рим", 0, false, "r"}},
                                 "Столицы");
    // `AutoWithPanel` gives the sound its own viewer in the question, which `soundViewers` counts.
    TAttach* sound = matching->Attachments.Add();
    sound->Kind = TAttachKind::Sound;
    sound->PlayMode = TPlayMode::AutoWithPanel;
    sound->RepeatPlay = 1;
    sound->FileName = "tone.ogg";
    // The sound bytes are embedded in the question from the test media folder.
    ASSERT_TRUE(ReadFileBytes(std::string(MIRVEX_MEDIA_DATA) + "/tone.ogg", sound->FileData));
    Add(std::move(matching));
    Add(testing::TwoChoices("Второй"));
    // The viewers have no meta-object of their own: found by their C++ type.
    const auto soundViewers = [this] {
        std::size_t n = 0;
        for (QWidget* child : w->findChildren<QWidget*>()) n += dynamic_cast<ui::TfrAttachSound*>(child) ? 1 : 0;
        return n;
    };
    scenario
        .Step("matching", [this] { return Asking(1); },
              [this, soundViewers] {
                  EXPECT_EQ(soundViewers(), 1u);
                  EXPECT_TRUE(w->frShowQuest->frEditConformities->isVisible());
                  // Enter and the keypad's Enter do nothing, even with the
                  // focus on the answer button.
                  w->btnAnswer->setFocus();
                  // Both Return and the keypad's Enter go to the window itself while the answer
                  // button has the focus.
                  QTest::keyClick(w, Qt::Key_Return);
                  QTest::keyClick(w, Qt::Key_Enter);
                  EXPECT_TRUE(Asking(1));
                  // The interrupt confirmation is answered Ok, so the test ends with question 1
                  // unanswered.
                  ui::SetNextMessageAnswer(QMessageBox::Ok);
                  w->btnInterrupt->click();
              })
        .Step("choice", [] { return TScenario::Modal<ui::TfChoice>(); },
              [this, soundViewers] {
                  // Back at the choice nothing of the test plays or shows.
                  EXPECT_EQ(soundViewers(), 0u);
                  EXPECT_EQ(w->frShowQuest->frQuestText, nullptr);
                  EXPECT_FALSE(w->frShowQuest->frEditConformities->isVisibleTo(w));
                  EXPECT_EQ(w->frShowQuest->frEditConformities->ConformityItems, nullptr);
                  auto* choice = TScenario::Modal<ui::TfChoice>();
                  choice->rbExit->setChecked(true);
                  choice->btnOk->click();
              });
    // The choice step above replaces `EndAtTheChoice`, because it also checks the window before
    // leaving.
    Play();
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    // An interrupted session with no answers is still saved as one record.
    EXPECT_TRUE(records[0].Answers.empty());
}

// Clicking an unvisited question skips the current one. The script then ends the test inside that
// click, which rebuilds the list while its button's own click is still running.
TEST_F(TestingWindowRun, AListClickThatEndsTheTestRebuildsTheListAfterItsOwnClick) {
    builder.Settings.UseSkipQuests = true;
    // Any answer, a skip included, ends the test.
    builder.Settings.AfterAnswerScript = Cp1251("InterruptTest('стоп');");
    // Three questions, so the list has a third button to click.
    for (int i = 1; i <= 3; ++i) Add(testing::TwoChoices("Вопрос " + std::to_string(i)));
    // `clicked` turns null once the button is deleted, which the check after `Play` uses.
    QPointer<QToolButton> clicked;
    bool survived = false;
    scenario.Step("first", [this] { return Asking(1); },
                  [this, &clicked, &survived] {
                      // Laid out for the panel's width on the test's first
                      // question: each caption has the whole row.
                      const QToolButton* b = w->QuestionButtons[0];
                      // Each button fills the scroll viewport's width less 6 and is never narrower
                      // than its own size hint.
                      EXPECT_EQ(b->width(), w->sbQuestions->viewport()->width() - 6);
                      EXPECT_GE(b->width(), b->sizeHint().width());
                      clicked = w->QuestionButtons[2];
                      // Connected after the window's own handler, so it runs
                      // once that handler has ended the test: the button
                      // that took the click must still be alive then.
                      QObject::connect(clicked, &QToolButton::clicked, [this, &survived] {
                          // True only if the window's handler had already ended the test and
                          // emptied the list while this button was still alive to emit `clicked`.
                          survived = w->QuestionButtons.empty();
                      });
                      ClickInList(3);
                  });
    EndAtTheChoice();
    Play();
    // The clicked button went once its own click was over.
    EXPECT_TRUE(survived);
    // The button is deleted through a posted deferred delete. Sending those events lets the
    // `QPointer` see it gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull());
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].Answers.size(), 1u);
    // The click counted as a skip of question 1, and the test ended before any other answer.
    EXPECT_EQ(records[0].Answers[0].Outcome, TOutcome::Skipped);
}

TEST_F(TestingWindowRun, TheWindowKeepsWorkingWhileAScriptWaitsForAProgram) {
    // A program in a folder with a Cyrillic name, started on the testing
    // computer, and a program the script itself waits for.
    const std::string scripts = folder.Path("сценарии");
    // The script file sits in a folder with a Cyrillic name and just exits with 5.
    std::filesystem::create_directories(scripts);
    std::ofstream(scripts + "/выход.sh") << "exit 5\n";
    const std::string done = folder.Path("done");
    // The script logs the remote program's exit code, then runs a local program it waits for. That
    // program sleeps 1 s before creating `done`.
    builder.Settings.StartScript = Cp1251("AddLineToLog('Удалённо ' + IntToStr(RemoteShellExecute('sh \"" + scripts +
                                          "/выход.sh\"', True, True)));\n"
                                          "AddLineToLog('Здесь ' + IntToStr(ShellExecute('sh -c \"sleep 1; touch " + done +
                                          "\"', True, True)));\n");
    Add(testing::TwoChoices("Вопрос"));
    bool handledWhileWaiting = false;
    // The timer fires 400 ms after it is set, well inside the 1 s wait. It can run only if events
    // are still being handled while the script waits, and then `done` does not exist yet.
    QTimer::singleShot(400, [&] { handledWhileWaiting = !std::filesystem::exists(done); });
    scenario
        .Step("question", [this] { return Asking(1); },
              [this] {
                  // The question is asked only after the start script has finished waiting.
                  ClickFrame(Answer(QStringLiteral("Верно")));
                  w->btnAnswer->click();
              })
        .Step("result", [] { return TScenario::Modal<ui::TfTestResult>(); },
              [] { TScenario::Modal<ui::TfTestResult>()->btnOk->click(); });
    EndAtTheChoice();
    Play();
    // Proves the timer ran during the wait, not after it.
    EXPECT_TRUE(handledWhileWaiting);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    // 5 is the script's own exit code, and 0 is the code of the waiting program, which ran
    // successfully.
    for (const char* line : {"Удалённо 5", "Здесь 0"})
        EXPECT_NE(records[0].Log.find(Cp1251(line)), std::string::npos) << line;
}

}  // namespace
}  // namespace mirvex

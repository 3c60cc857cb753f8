// The preview of a test in the real host and testing window: feedback after
// every answer whatever the test says (its scripts included), the points of
// the answer, one question alone, nothing recorded, and the program ending
// with the test.
#include <gtest/gtest.h>

#include <QSettings>
#include <filesystem>

#include "app/PreviewHost.h"
#include "engine/EngineFixture.h"
#include "package/ZipTest.h"
#include "ui/MessageBoxes.h"
#include "ui/RightAnswerFormUnit.h"
#include "ui/TestResultFormUnit.h"
#include "ui/UiFixture.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;

using testing::ClickFrame;
using testing::MakeQuestion;
using testing::TScenario;
using ui::TfMainTesting;

// Fixture for one preview run. The constructor sends the data folder and settings into a scratch
// folder. A test then calls Add and queues scenario steps, and only then calls Play, which writes
// the builder's package and starts the queued scenario. Steps queued after Play are never run.
class PreviewRun : public ::testing::Test {
protected:
    // XDG_DATA_HOME and the QSettings user path both point inside the scratch folder, so the walk
    // at the end of Play sees only what this run wrote.
    PreviewRun() : folder("preview") {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.Path("data")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder.Path("config")));
        ui::ClearShownMessages();
        // No default message-box answer is set during the run. The destructor sets it back to Ok.
        ui::SetDefaultAnswer(std::nullopt);
        builder.SetIdentity("{0000000A-0000-0000-0000-0000000000B7}");
        builder.Settings.UseAnimation = false;
        builder.Settings.TimeLimitRule = 0;
        // Nothing after an answer, and a start script that insists on it.
        builder.Settings.ShowAnswerRule = 0;
        // The script sets both the answer rule and a one-second auto-close. ExpectFeedback later
        // finds the auto-close timer inactive and the window still open, so the preview overrides
        // both.
        builder.Settings.StartScript = "SysShowAnswerRule := 0; SysAnswerAutoCloseSecs := 1;";
        builder.Settings.UseSkipQuests = false;
    }
    ~PreviewRun() override { ui::SetDefaultAnswer(QMessageBox::Ok); }

    // Entry names run Q1, Q2, … in the order of adding, because the counter is pre-incremented.
    // enabled=false adds a question that is turned off in the test.
    void Add(std::unique_ptr<TTestQuestion> q, bool enabled = true) {
        TFullQuestionInfo info;
        info.EntryName = "Q" + std::to_string(++m_count);
        info.TurnOn = enabled;
        builder.AddQuestion(info, *q);
    }

    // Runs the preview of question `question` (0: the whole test).
    void Play(int question) {
        ASSERT_TRUE(builder.Write(folder.Path("test.mxt")).Ok());
        // An empty string from MakePreviewPackage means success. On failure it returns a Russian
        // message, as the PreviewPackage test checks. question 0 previews the whole test.
        ASSERT_EQ(MakePreviewPackage(folder.Path("test.mxt"), question, folder.Path("preview.mxt")), "");
        TBytes package;
        ASSERT_TRUE(ReadFileBytes(folder.Path("preview.mxt"), package));
        // The identity must match the one given to the builder in the constructor.
        resources = PreviewResources(package, "{0000000A-0000-0000-0000-0000000000B7}");
        auto window = std::make_unique<TfMainTesting>();
        w = window.get();
        w->DataFolder = folder.string();
        // A day-long interval keeps both limit timers from firing during the run, so only the
        // scenario moves the test on.
        w->tmrLimitQuestion.setInterval(24 * 3600 * 1000);
        w->tmrLimitTest.setInterval(24 * 3600 * 1000);
        host = std::make_unique<TfPreview>(resources, std::move(window));
        // A fixed seed makes the engine's random choices repeat from run to run.
        host->Engine->Random.seed(3);
        ASSERT_TRUE(host->Start());
        // The scenario is started before HandOver. The checks after HandOver then require that
        // every queued step ran and none failed.
        scenario.Start();
        host->HandOver();
        EXPECT_TRUE(scenario.Done()) << scenario.Failure();
        EXPECT_TRUE(scenario.Failure().empty()) << scenario.Failure();
        // Nothing was recorded and no journal kept (the data folder itself
        // is made by whoever asks for it).
        std::error_code ec;
        // Only directories may exist, and none named journal. If the data folder is missing, the
        // error_code ends the walk with nothing to check.
        for (const auto& e : fs::recursive_directory_iterator(folder.Path("data"), ec))
            EXPECT_TRUE(e.is_directory() && e.path().filename() != "journal") << e.path();
    }

    // True only when question n is on screen and waits for input in the testing window itself,
    // which is the active modal widget, not a feedback or result window above it.
    bool Asking(int n) const {
        return QApplication::activeModalWidget() == w && w->CurrentQuestion == n && w->btnAnswer->isEnabled() &&
               w->frShowQuest->frQuestText;
    }
    QString QuestionText() const { return w->frShowQuest->frQuestText->reMain->toPlainText(); }
    // On a miss, the failure is recorded and the first frame is returned, so the step goes on
    // without a null pointer.
    ui::TfrTextWithAttaches* Answer(const QString& text) const {
        for (ui::TfrTextWithAttaches* f : w->frShowQuest->AnswerFrames)
            if (f->reMain->toPlainText() == text) return f;
        ADD_FAILURE() << "no answer " << text.toStdString();
        return w->frShowQuest->AnswerFrames.front();
    }
    // The right-answer window with its verdict and points, closed with ОК.
    void ExpectFeedback(const char* step, const char* verdictStart, const char* points, std::size_t rightShown) {
        // Queues a step that waits for the right-answer window, checks it, then clicks ОК.
        // rightShown is the number of right-answer frames it lists.
        scenario.Step(step, [] { return TScenario::Modal<ui::TfRightAnswer>() != nullptr; },
                      [=] {
                          auto* f = TScenario::Modal<ui::TfRightAnswer>();
                          EXPECT_TRUE(f->lbResult->text().startsWith(QString::fromUtf8(verdictStart))) << step;
                          EXPECT_TRUE(f->lbNote->isVisible()) << step;
                          EXPECT_EQ(f->lbNote->text(), QString::fromUtf8(points)) << step;
                          EXPECT_EQ(f->AnswerFrames.size(), rightShown) << step;
                          // It stays until closed, whatever the test set.
                          EXPECT_FALSE(f->AutoCloseTimer().isActive()) << step;
                          f->btnOk->click();
                      });
    }

    TScratchFolder folder;
    TPackageBuilder builder;
    TMemoryResources resources;
    std::unique_ptr<TfPreview> host;
    TfMainTesting* w = nullptr;
    TScenario scenario;

private:
    int m_count = 0;
};

TEST_F(PreviewRun, EveryAnswerShowsItsVerdictPointsAndTheRightAnswerThenTheProgramEnds) {
    // ShowResultRule 1 brings up the result window that the last step closes.
    builder.Settings.ShowResultRule = 1;
    Add(MakeQuestion(TQuestionType::MultipleChoice, {{"Медь", 1}, {"Графит", 1}, {"Резина", 0}}, "Проводники?"));
    Add(MakeQuestion(TQuestionType::SingleChoice, {{"В амперах", 1}, {"В вольтах", 0}}, "Сила тока?"));
    scenario
        .Step("partly right", [this] { return Asking(1); },
              [this] {
                  ClickFrame(Answer(QStringLiteral("Медь")));
                  w->btnAnswer->click();
              });
    // Of Медь and Графит, one point each, only Медь was picked, so 1 of 2. Both right answers are
    // listed. A fully right answer lists none.
    ExpectFeedback("partly right shown", "Ваш ответ не до конца верный", "Баллы за ответ: 1 из 2", 2);
    scenario.Step("right", [this] { return Asking(2); },
                  [this] {
                      ClickFrame(Answer(QStringLiteral("В амперах")));
                      w->btnAnswer->click();
                  });
    ExpectFeedback("right shown", "Вы правильно ответили", "Баллы за ответ: 1 из 1", 0);
    scenario.Step("result", [] { return TScenario::Modal<ui::TfTestResult>() != nullptr; },
                  [] { TScenario::Modal<ui::TfTestResult>()->btnOk->click(); });
    Play(0);
    // No start-up choice came back: the preview is over.
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(host->isVisible());
}

// The preview of question 2 shows it as question 1. This happens although the question is turned
// off and the settings pick one question at random.
TEST_F(PreviewRun, OneQuestionIsShownAloneEvenWhenTheTestLeavesItOut) {
    builder.Settings.ShowResultRule = 2;
    builder.Settings.SelectQuestsRule = 2;  // a pick the preview of one question does without
    builder.Settings.SelectQuestsRuleCount = 1;
    Add(MakeQuestion(TQuestionType::SingleChoice, {{"а", 1}, {"б", 0}}, "Первый"));
    Add(MakeQuestion(TQuestionType::SingleChoice, {{"Кельвин", 1}, {"Джоуль", 0}}, "Второй"), false);
    Add(MakeQuestion(TQuestionType::SingleChoice, {{"в", 1}, {"г", 0}}, "Третий"));
    scenario.Step("the second alone", [this] { return Asking(1); },
                  [this] {
                      EXPECT_EQ(QuestionText().trimmed(), QStringLiteral("Второй"));
                      EXPECT_EQ(w->frShowQuest->AnswerFrames.size(), 2u);
                      ClickFrame(Answer(QStringLiteral("Джоуль")));
                      w->btnAnswer->click();
                  });
    ExpectFeedback("wrong shown", "Вы неправильно ответили", "Баллы за ответ: 0 из 1", 1);
    // Play(2) comes after the steps are queued.
    Play(2);
    EXPECT_FALSE(host->isVisible());

    TZipTest preview;
    ASSERT_TRUE(preview.Open(folder.Path("preview.mxt"), "", true));
    // The preview package holds only the chosen question, turned on. It has no random pick, and
    // feedback is set to follow every answer.
    ASSERT_EQ(preview.Count(), 1);
    EXPECT_TRUE(preview.TurnOn(0));
    EXPECT_EQ(preview.Settings().SelectQuestsRule, 0);
    EXPECT_EQ(preview.Settings().ShowAnswerRule, 1);
}

TEST(PreviewPackage, AQuestionBeyondTheTestOrAMissingPackageIsSaidInRussian) {
    TScratchFolder folder("preview-bad");
    TPackageBuilder builder;
    builder.SetIdentity("{0000000A-0000-0000-0000-0000000000B8}");
    TFullQuestionInfo info;
    info.EntryName = "Q1";
    builder.AddQuestion(info, *MakeQuestion(TQuestionType::SingleChoice, {{"а", 1}}));
    ASSERT_TRUE(builder.Write(folder.Path("one.mxt")).Ok());
    // The test has one question, so question 3 is out of range. In both failure cases no preview
    // file is made.
    EXPECT_EQ(MakePreviewPackage(folder.Path("one.mxt"), 3, folder.Path("p.mxt")), "вопроса 3 нет: в тесте 1 вопрос(ов)");
    EXPECT_EQ(MakePreviewPackage(folder.Path("none.mxt"), 0, folder.Path("p.mxt")),
              "пакет теста «" + folder.Path("none.mxt") + "» не открывается");
    EXPECT_FALSE(fs::exists(folder.Path("p.mxt")));
}

}  // namespace
}  // namespace mirvex

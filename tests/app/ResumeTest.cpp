// A killed testing program goes on where it stopped. The demo is bundled
// and taken in the real testing window (offscreen) by a child process that
// reads the bundle's own resources; after two answers, with time counted on
// the third question, the child is killed with SIGKILL. A second child
// starts from the same bundle, is offered the session, continues it with
// the time that was left, and finishes. The record holds every answer, the
// resumption in its log, the first start and a duration without the time
// the program was dead.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QSettings>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "ScratchFolder.h"
#include "package/PackageBuilder.h"
#include "app/MainFormUnit.h"
#include "statistics/Statistic.h"
#include "statistics/TestingLog.h"
#include "ui/MainTestingForm.h"
#include "ui/MessageBoxModalFormUnit.h"
#include "ui/MessageBoxes.h"
#include "ui/TestResultFormUnit.h"
#include "ui/UiFixture.h"
#include "ui/frCommonDataUnit.h"
#include "ui/AnswerUserTextFormUnit.h"
#include "util/Cp1251.h"
#include "util/DateTime.h"
#include "util/ResourceBundle.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ClickFrame;
using testing::TScenario;
using ui::TfMainTesting;

// An unset variable gives an empty string, not a null pointer, so a missing part fails the check
// below instead of crashing.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// ---------------------------------------------------------------- the child

class DemoPlayer {
public:
    // Finds question state and answer frames in one testing window for the child's scenario steps.
    // The window must outlive the player.
    explicit DemoPlayer(TfMainTesting* window) : w(window) {}

    // True only when question n waits for input in the testing window itself, with no verdict box
    // above it.
    bool Asking(int n) const {
        return QApplication::activeModalWidget() == w && w->CurrentQuestion == n && w->btnAnswer->isEnabled() &&
               w->frShowQuest->frQuestText;
    }
    // On a miss, the failure is recorded and the first frame is returned, so the step does not
    // dereference null.
    ui::TfrTextWithAttaches* Answer(const QString& text) const {
        for (ui::TfrTextWithAttaches* f : w->frShowQuest->AnswerFrames)
            if (f->reMain->toPlainText() == text) return f;
        ADD_FAILURE() << "no answer " << text.toStdString();
        return w->frShowQuest->AnswerFrames.front();
    }
    // Searches the items of a matching question, not the answer frames.
    ui::TfrTextWithAttaches* Item(const QString& text) const {
        for (ui::TfrTextWithAttaches* f : w->frShowQuest->frEditConformities->ItemFrames)
            if (f->reMain->toPlainText() == text) return f;
        ADD_FAILURE() << "no item " << text.toStdString();
        return w->frShowQuest->frEditConformities->ItemFrames.front();
    }
    // The verdict after each answer closes by its button.
    void Verdict(TScenario& s, const char* name) const {
        // Waits for the message box with the verdict and presses its first automatic button.
        s.Step(name, [] { return TScenario::Modal<ui::TfMessageBox>() != nullptr; },
               [] { TScenario::Modal<ui::TfMessageBox>()->AutoButtons()[0]->click(); });
    }

    TfMainTesting* w;
};

// Runs only when the parent test starts this program for it.
TEST(ResumedProgramChild, DISABLED_TakeTheDemo) {
    // Part 1 answers two questions and waits on the third to be killed. Part 2 resumes from the
    // journal and finishes. The DISABLED_ prefix keeps ordinary runs from starting this test. The
    // parent runs it with --gtest_also_run_disabled_tests.
    const std::string part = Env("MIRVEX_RESUME_PART");
    ASSERT_TRUE(part == "1" || part == "2");
    ui::SetDefaultAnswer(std::nullopt);
    ui::ClearShownMessages();
    // The resources come from the bundle file whose path the parent passes, as in a stand-alone
    // copy.
    const TFileResources resources(Env("MIRVEX_RESUME_BUNDLE"));
    ASSERT_TRUE(resources.Valid());
    auto window = std::make_unique<TfMainTesting>();
    DemoPlayer play(window.get());
    TfMainTesting* w = window.get();
    // Time is counted by the test's own ticks.
    w->tmrLimitQuestion.setInterval(24 * 3600 * 1000);
    w->tmrLimitTest.setInterval(24 * 3600 * 1000);
    TfMain host(resources, std::move(window));
    ASSERT_TRUE(host.Start());
    TScenario scenario;
    // Each step waits up to 20 seconds.
    scenario.StepTimeoutMs = 20000;
    if (part == "1") {
        scenario.Step("capital", [&] { return play.Asking(1); },
                      [&] {
                          ClickFrame(play.Answer(QStringLiteral("Москва")));
                          w->btnAnswer->click();
                      });
        play.Verdict(scenario, "verdict 1");
        scenario.Step("picture", [&] { return play.Asking(2); },
                      [&] {
                          for (const char* t : {"Небо", "Солнце", "Трава"}) ClickFrame(play.Answer(QString::fromUtf8(t)));
                          w->btnAnswer->click();
                      });
        play.Verdict(scenario, "verdict 2");
        scenario.Step("rivers, seven seconds in", [&] { return play.Asking(3); },
                      [&] {
                          // Seven manual ticks count seven seconds on question 3. The ready file
                          // is written only after these ticks and Heartbeat, so the parent's
                          // SIGKILL cannot come before them.
                          for (int i = 0; i < 7; ++i) w->LimitQuestionTick();
                          host.Heartbeat();
                          std::ofstream(Env("MIRVEX_RESUME_READY")) << "ready";
                          // The parent kills the program while it waits here.
                          for (;;) {
                              // This loop never returns. The process keeps handling events until
                              // the parent kills it.
                              QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                              std::this_thread::sleep_for(20ms);
                          }
                      });
    } else {
        // Answers Yes to the offer to continue, which is the first message shown.
        ui::SetNextMessageAnswer(QMessageBox::Yes);  // go on with the session
        scenario.Step("rivers again", [&] { return play.Asking(3); },
                      [&] {
                          ASSERT_FALSE(ui::ShownMessages().empty());
                          EXPECT_EQ(ui::ShownMessages()[0].Caption, QStringLiteral("Продолжение тестирования"));
                          // The question's 90 seconds less the seven used.
                          EXPECT_EQ(w->QuestionTimerCount, 7);
                          // 90 − 7 = 83 seconds, shown as minutes and seconds, 1:23.
                          EXPECT_EQ(w->lbLeftQuestion->text(), QStringLiteral("1:23"));
                          EXPECT_EQ(w->lbQuestNumber->text(), QStringLiteral("Вопрос 3 из 5"));
                          EXPECT_EQ(w->QuestionPicture(1), ui::qpAnsweredHidden);  // free navigation hides how it went
                          EXPECT_EQ(w->QuestionPicture(2), ui::qpAnsweredHidden);
                          auto& frames = w->frShowQuest->AnswerFrames;
                          const QStringList rivers{"Енисей", "Волга", "Днепр", "Нева"};
                          // Orders the rivers by drag and drop. For each position, the wanted
                          // frame is dragged by its Cover onto the frame now at that position.
                          // frames is a reference to the live list, so each pass sees the order
                          // the previous drop left.
                          for (std::size_t pos = 0; pos < frames.size(); ++pos) {
                              ui::TfrTextWithAttaches* wanted = play.Answer(rivers[static_cast<int>(pos)]);
                              if (frames[pos] == wanted) continue;
                              QWidget* area = wanted->parentWidget();
                              QTest::mousePress(wanted->Cover, Qt::LeftButton, {}, QPoint(5, 5));
                              // The target frame's centre is mapped into the shared parent area
                              // and then into the Cover's coordinates. Press, move and release
                              // then all happen on the dragged Cover.
                              const QPoint over = wanted->Cover->mapFrom(
                                  area, frames[pos]->mapTo(area, QPoint(frames[pos]->width() / 2, frames[pos]->height() / 2)));
                              QTest::mouseMove(wanted->Cover, over);
                              QTest::mouseRelease(wanted->Cover, Qt::LeftButton, {}, over);
                          }
                          w->btnAnswer->click();
                      });
        play.Verdict(scenario, "verdict 3");
        scenario.Step("sound", [&] { return play.Asking(4); },
                      [&] {
                          ui::TypeText(w->frShowQuest->mmInputQuest, QStringLiteral("камертон"));
                          w->btnAnswer->click();
                      });
        play.Verdict(scenario, "verdict 4");
        scenario.Step("capitals", [&] { return play.Asking(5); },
                      [&] {
                          // Each pair is matched by clicking the left item and then its partner.
                          for (const auto& [left, right] : {std::pair{"Франция", "Париж"}, std::pair{"Япония", "Токио"},
                                                            std::pair{"Египет", "Каир"}}) {
                              ClickFrame(play.Item(QString::fromUtf8(left)));
                              ClickFrame(play.Item(QString::fromUtf8(right)));
                          }
                          w->btnAnswer->click();
                      });
        scenario.Step("mark text", [] { return TScenario::Modal<ui::TfAnswersUserText>() != nullptr; },
                      [] { TScenario::Modal<ui::TfAnswersUserText>()->AutoButtons()[0]->click(); });
        scenario.Step("result", [] { return TScenario::Modal<ui::TfTestResult>() != nullptr; },
                      [] { TScenario::Modal<ui::TfTestResult>()->btnOk->click(); });
        // Choosing exit ends the program. The parent requires the child to exit with status 0.
        scenario.Step("choice", [] { return TScenario::Modal<ui::TfChoice>() != nullptr; },
                      [] {
                          auto* choice = TScenario::Modal<ui::TfChoice>();
                          choice->rbExit->setChecked(true);
                          choice->btnOk->click();
                      });
    }
    // Steps are queued for the chosen part before the scenario starts. HandOver gives control to
    // the host until the program ends.
    scenario.Start();
    host.HandOver();
    EXPECT_TRUE(scenario.Done()) << scenario.Failure();
    EXPECT_TRUE(scenario.Failure().empty()) << scenario.Failure();
}

// --------------------------------------------------------------- the parent

int RunTool(const std::string& args, const TScratchFolder& folder) {
    // Runs the build tool through the shell, with paths in single quotes and all output in
    // tool.out. Returns the exit status, or -1 if the tool did not exit normally.
    const std::string command =
        std::string("'") + MIRVEX_BUILD_TOOL + "' " + args + " >'" + folder.Path("tool.out") + "' 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(ResumedProgram, AKilledDemoGoesOnWhereItStoppedWithTheTimeThatWasLeft) {
    TScratchFolder work("resume-e2e");
    // child1 and child2 are the two children's working folders. runtime gets exactly owner
    // permissions, 0700.
    for (const char* sub : {"tmp", "data", "config", "home", "runtime", "child1", "child2"})
        fs::create_directories(work / sub);
    fs::permissions(work / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const std::string package = work.Path("demo.mxt"), bundle = work.Path("demo-exam");
    ASSERT_EQ(RunTool("package '" + std::string(MIRVEX_DEMO_SOURCE) + "' -o '" + package + "'", work), 0);
    // --resume ask makes the bundled program offer an unfinished session. Part 2 answers that
    // offer with Yes.
    ASSERT_EQ(RunTool("bundle '" + package + "' -o '" + bundle + "' --program '" + MIRVEX_PROGRAM +
                          "' --stat-mode 1 --resume ask",
                      work),
              0);
    // Each child's temporary, data, config, home and runtime folders stay inside work. The last
    // two variables give the child its bundle and its ready file.
    std::map<std::string, std::string> env = {{"QT_QPA_PLATFORM", "offscreen"},
                                              {"TMPDIR", work.Path("tmp")},
                                              {"XDG_DATA_HOME", work.Path("data")},
                                              {"XDG_CONFIG_HOME", work.Path("config")},
                                              {"HOME", work.Path("home")},
                                              {"XDG_RUNTIME_DIR", work.Path("runtime")},
                                              {"MIRVEX_RESUME_BUNDLE", bundle},
                                              {"MIRVEX_RESUME_READY", work.Path("ready")}};
    // Both children run only the disabled child test of this same binary.
    const std::vector<std::string> args{"--gtest_filter=ResumedProgramChild.DISABLED_TakeTheDemo",
                                        "--gtest_also_run_disabled_tests"};
    // /proc/self/exe is the running test binary, so the children are this program.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Taken before the first child starts. It is the lower bound for the record's start time and
    // the start of the wall-clock span.
    const TDateTime began = Now();
    {
        env["MIRVEX_RESUME_PART"] = "1";
        TChild first(self, env, work / "child1", args);
        ASSERT_TRUE(first.Started());
        // Waits until the ready file appears, the child dies or 60 seconds pass. The assertion
        // below tells a died child apart from a ready one.
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (!fs::exists(work.Path("ready")) && first.Running() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(fs::exists(work.Path("ready"))) << first.Describe();
        ::kill(first.Pid(), SIGKILL);
        while (first.Running()) std::this_thread::sleep_for(10ms);
    }
    // The journal of the unfinished session, and no record yet.
    const fs::path journals = work / "data" / "Tervan" / "journal";
    std::size_t left = 0;
    // Only files with the .mxj extension count as journals.
    for (const auto& e : fs::directory_iterator(journals)) left += e.path().extension() == ".mxj" ? 1 : 0;
    EXPECT_EQ(left, 1u);
    EXPECT_FALSE(fs::exists(work / "data" / "Tervan" / "stat.dat"));
    std::this_thread::sleep_for(2s);  // the machine stays down a while
    {
        env["MIRVEX_RESUME_PART"] = "2";
        TChild second(self, env, work / "child2", args);
        ASSERT_TRUE(second.Started());
        // The second child must finish the remaining three questions and exit within 90 seconds.
        const auto limit = std::chrono::steady_clock::now() + 90s;
        while (second.Running() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(20ms);
        ASSERT_FALSE(second.Running()) << second.Describe();
        // The child's stdout is read only to show it if the exit check fails.
        std::ifstream out(work.Path("child2/stdout"));
        EXPECT_TRUE(WIFEXITED(second.Status()) && WEXITSTATUS(second.Status()) == 0)
            << second.Describe() << std::string(std::istreambuf_iterator<char>(out), {});
    }
    const TDateTime ended = Now();
    TStatistic stat;
    stat.LoadFromFile(work.Path("data/Tervan/stat.dat"));
    ASSERT_EQ(stat.Count(), 1);
    const TSingleRecord& r = stat.Items(0)->Record;
    // All five answers are right, so the mark is 5. The answers before and after the kill are in
    // one record.
    ASSERT_EQ(r.Answers.size(), 5u);
    for (const TQuestionOutcome& o : r.Answers) EXPECT_EQ(o.Outcome, TOutcome::Right) << o.QuestionIndex;
    EXPECT_DOUBLE_EQ(r.Mark, 5);
    int resumptions = 0;
    // rfind(…, 0) == 0 tests for a prefix. Exactly one entry may start with the resumption
    // message.
    for (const TLogEntry& e : SplitLog(r.Log))
        resumptions += e.Message.rfind(Cp1251("Сеанс продолжен после сбоя. Время сбоя: "), 0) == 0 ? 1 : 0;
    EXPECT_EQ(resumptions, 1);
    // The first start, and a duration that leaves out the two seconds and
    // more the program was dead.
    EXPECT_GE(r.StartTime, began - 1.0 / 86400);
    // TDateTime counts days, so ×86400 gives seconds. The session's span must be over 2 s shorter
    // than the wall time from began to ended, because the dead time is left out.
    EXPECT_LT((r.FinishTime - r.StartTime) * 86400, (ended - began) * 86400 - 2.0);
    // The finished session's journal is gone.
    left = 0;
    // After the finished session no .mxj file may remain.
    for (const auto& e : fs::directory_iterator(journals)) left += e.path().extension() == ".mxj" ? 1 : 0;
    EXPECT_EQ(left, 0u);
}

// ----------------------------------------------------- offering a session

class TQuietWindow : public ITestingWindow {
public:
    // Counts Run calls and ignores packets, panels and restarts, so the host's start-up can be
    // checked without a visible window.
    int Runs = 0;
    void Run(TTestClientConnection&, TStatMode, bool, const std::string&) override { ++Runs; }
    void HandlePacket(std::unique_ptr<TPacket>&) override {}
    void ShowTestingPanels(bool) override {}
    void RestartChoice() override {}
};

class ResumeOffer : public ::testing::Test {
public:
    // Builds a one-question package and records its size and CRC fingerprint. DATABIN and GUID are
    // put into the resources. INFO is added only in Host, so settings changed by a test before
    // Host still count.
    ResumeOffer() : folder("resume-offer"), data(folder.Path("data")) {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data));
        qputenv("TMPDIR", QByteArray::fromStdString(folder.Path("tmp")));
        fs::create_directories(folder / "tmp");
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder.Path("config")));
        ui::ClearShownMessages();
        ui::SetDefaultAnswer(QMessageBox::Ok);
        TPackageBuilder builder;
        builder.SetIdentity(kIdentity);
        TTestQuestion q;
        q.RichText.PlainText = {"Q"};
        q.Answers.Add()->Priority = 1;
        TFullQuestionInfo info;
        info.EntryName = "Q1";
        builder.AddQuestion(info, q);
        const std::string path = folder.Path("test.mxt");
        EXPECT_TRUE(builder.Write(path).Ok());
        EXPECT_TRUE(ReadFileBytes(path, package));
        EXPECT_TRUE(PackageFingerprint(path, size, crc));
        settings.StatMode = TStatMode::SystemFolder;
        resources.Items["DATABIN"] = package;
        resources.Items["GUID"] = TBytes(kIdentity, kIdentity + std::strlen(kIdentity));
    }
    // Unsets the variables so later tests in the process do not inherit them.
    ~ResumeOffer() override {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("TMPDIR");
    }

    std::string JournalFolder() const { return data + "/Tervan/journal"; }
    // A journal of this test that got past its login, as a crash leaves it.
    std::string Journal(const std::string& name, std::uint32_t packageCrc) {
        // The journal header matches this test's identity and package size, with the given CRC and
        // computer PC-7. It starts 0.01 day (14.4 minutes) ago and holds only a Began entry.
        // Passing crc ^ 1 gives a CRC one bit off, as after a changed package.
        fs::create_directories(JournalFolder());
        TJournalHeader h;
        h.TestIdentity = kIdentity;
        h.PackageSize = size;
        h.PackageCrc = packageCrc;
        h.ComputerName = "PC-7";
        h.Started = Now() - 0.01;
        const std::string path = JournalFolder() + "/" + name;
        auto file = TJournalFile::Create(path, h);
        EXPECT_NE(file, nullptr);
        TJournalEntry began;
        began.Kind = TJournalEntryKind::Began;
        began.Time = h.Started;
        EXPECT_TRUE(file->Append(began));
        return path;
    }
    std::unique_ptr<TfMain> Host() {
        // Settings are serialised again on each call, so a change between hosts is picked up.
        resources.Items["INFO"] = SaveToBytes(settings);
        auto w = std::make_unique<TQuietWindow>();
        window = w.get();
        return std::make_unique<TfMain>(resources, std::move(w));
    }
    // True if any shown message contains the text, not only the first.
    bool Shown(const char* utf8) const {
        for (const auto& m : ui::ShownMessages())
            if (m.Text.contains(QString::fromUtf8(utf8))) return true;
        return false;
    }

    static constexpr const char* kIdentity = "{AAAAAAAA-0000-0000-0000-0000000000E5}";
    TScratchFolder folder;
    std::string data;
    TBytes package;
    std::int64_t size = 0;
    std::uint32_t crc = 0;
    TSelfSettings settings;
    TMemoryResources resources;
    TQuietWindow* window = nullptr;
};

TEST_F(ResumeOffer, DeclinedSessionsAreKeptAsideAndTheTestStartsAnew) {
    const std::string journal = Journal("{AAAAAAAA-0000-0000-0000-0000000000E5}_PC-7_a.mxj", crc);
    // No declines the offer. The journal must then be renamed with .declined and not deleted, and
    // no message after the offer may appear.
    ui::SetNextMessageAnswer(QMessageBox::No);
    auto host = Host();
    ASSERT_TRUE(host->Start() && host->HandOver());
    ASSERT_EQ(ui::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::ShownMessages()[0].Caption, QStringLiteral("Продолжение тестирования"));
    EXPECT_TRUE(Shown("Компьютер: PC-7"));
    EXPECT_TRUE(Shown("без входа"));
    EXPECT_FALSE(window->StartAtOnce);
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(fs::exists(journal + ".declined"));
}

// Each case leaves one journal that cannot be resumed. It must be renamed with .aside, with a
// message saying why. Each case uses its own file name, and the earlier case's journal is already
// aside, so the cases do not meet.
TEST_F(ResumeOffer, JournalsThatCannotBeResumedAreSetAsideWithAMessage) {
    struct Case {
        const char* Name;
        std::function<std::string(ResumeOffer&)> Make;
        const char* Why;
    };
    const Case cases[] = {
        {"a package changed since", [](ResumeOffer& t) { return t.Journal(std::string(kIdentity) + "_x_old.mxj", t.crc ^ 1); },
         "тест изменился после сбоя"},
        {"damaged",
         [](ResumeOffer& t) {
             fs::create_directories(t.JournalFolder());
             const std::string path = t.JournalFolder() + "/" + kIdentity + "_x_bad.mxj";
             // The file starts with the journal's signature but holds no valid header after it.
             std::ofstream(path) << "MXJOURN1 garbage";
             return path;
         },
         "нельзя продолжить"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ui::ClearShownMessages();
        const std::string journal = c.Make(*this);
        auto host = Host();
        ASSERT_TRUE(host->Start() && host->HandOver());
        EXPECT_TRUE(Shown(c.Why));
        EXPECT_FALSE(window->StartAtOnce);
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_TRUE(fs::exists(journal + ".aside"));
    }
}

// While `live` holds its journal open, the host neither offers nor moves it. After reset,
// mode=never offers nothing, and starting a test makes no new journal, so the count stays at 1.
TEST_F(ResumeOffer, ASessionStillRunningIsNotOfferedAndNeverKeepsNoJournal) {
    // A journal another running copy holds.
    fs::create_directories(JournalFolder());
    TJournalHeader h;
    h.TestIdentity = kIdentity;
    h.PackageSize = size;
    h.PackageCrc = crc;
    auto live = TJournalFile::Create(JournalFolder() + "/" + kIdentity + "_live.mxj", h);
    ASSERT_NE(live, nullptr);
    TJournalEntry began;
    began.Kind = TJournalEntryKind::Began;
    ASSERT_TRUE(live->Append(began));
    {
        auto host = Host();
        ASSERT_TRUE(host->Start() && host->HandOver());
        EXPECT_TRUE(ui::ShownMessages().empty());
        EXPECT_FALSE(window->StartAtOnce);
    }
    EXPECT_TRUE(fs::exists(JournalFolder() + "/" + kIdentity + "_live.mxj"));
    live.reset();
    // With "never" nothing is offered and a session keeps no journal.
    const std::string text = "mode=never\r\n";
    resources.Items["RESUME"] = TBytes(text.begin(), text.end());
    auto host = Host();
    ASSERT_TRUE(host->Start() && host->HandOver());
    EXPECT_TRUE(ui::ShownMessages().empty());
    // With no login, OnStartTest starts the engine at once. This is the point where a journal
    // would be created.
    host->TestingWindow().OnStartTest();
    EXPECT_TRUE(host->Engine->Process.Running);
    std::size_t journals = 0;
    for (const auto& e : fs::directory_iterator(JournalFolder())) journals += e.path().extension() == ".mxj" ? 1 : 0;
    EXPECT_EQ(journals, 1u);  // only the one of the earlier session
}

// The Registry mode takes the statistics place from the QSettings key for this identity. beside=1
// puts the journal in a journal folder next to that stat.dat.
TEST_F(ResumeOffer, BesideTheStatisticsTheJournalIsSharedWithTheGroup) {
    // Statistics in a shared folder (mode 3, its place remembered).
    const std::string shared = folder.Path("shared");
    fs::create_directories(shared);
    settings.StatMode = TStatMode::Registry;
    QSettings store(QSettings::IniFormat, QSettings::UserScope, "Tervan", "Mirvex");
    store.setValue(TfMain::StatLocationKey(kIdentity), QString::fromStdString(shared + "/stat.dat"));
    store.sync();
    const std::string text = "mode=ask\r\nbeside=1\r\n";
    resources.Items["RESUME"] = TBytes(text.begin(), text.end());
    auto host = Host();
    ASSERT_TRUE(host->Start() && host->HandOver());
    host->TestingWindow().OnStartTest();  // no login: testing begins at once
    std::vector<fs::path> made;
    for (const auto& e : fs::directory_iterator(shared + "/journal")) made.push_back(e.path());
    ASSERT_EQ(made.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(made[0].c_str(), &st), 0);
    // Masking with 0777 keeps only the permission bits. Owner and group get read and write, others
    // nothing.
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    const auto content = ReadJournal(made[0].string());
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->Began);
    EXPECT_EQ(content->Header.TestIdentity, kIdentity);
    // The journal must carry this test's identity and the package CRC measured in the constructor.
    EXPECT_EQ(content->Header.PackageCrc, crc);
}

}  // namespace
}  // namespace mirvex

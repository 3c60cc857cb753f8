// The host's start-up with resources handed in directly: each missing or
// broken resource ends with the failure message; the temporary package in
// the user's own folder, gone with the program, its signals and its
// leftovers; the identity and the statistics place; saving sessions in each
// mode, and a session its statistics file cannot take.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <filesystem>

#include "ScratchFolder.h"
#include "app/MainFormUnit.h"
#include "app/TempPackage.h"
#include "app/UnsavedResults.h"
#include "package/PackageBuilder.h"
#include "statistics/Statistic.h"
#include "ui/MessageBoxes.h"
#include "util/Cp1251.h"
#include "util/SystemInfo.h"
#include "util/UtilsUnit.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object, then puts back
// what was there (or nothing).
class TEnvironmentOverride {
public:
    // Records whether the variable was set and its old value before overwriting it.
    TEnvironmentOverride(const char* name, const std::string& value)
        : m_name(name), m_was(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, QByteArray::fromStdString(value));
    }
    // Unset and set-to-empty are told apart, so a variable that was absent is removed, not left
    // empty.
    ~TEnvironmentOverride() {
        if (m_was) qputenv(m_name, m_old);
        else qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    bool m_was;
    QByteArray m_old;
};

// Stands in for the testing window: counts Run and RestartChoice calls and keeps the statistics
// path it was given; the other calls do nothing.
class TFakeTestingWindow : public ITestingWindow {
public:
    int Runs = 0, Restarts = 0;
    std::string StatPath;
    void Run(TTestClientConnection&, TStatMode, bool, const std::string& statPath) override {
        ++Runs;
        StatPath = statPath;
    }
    void HandlePacket(std::unique_ptr<TPacket>&) override {}
    void ShowTestingPanels(bool) override {}
    void RestartChoice() override { ++Restarts; }
};

class HostStartup : public ::testing::Test {
protected:
    // Both XDG_CONFIG_HOME and QSettings' user-scope path point at the scratch folder, so settings
    // written by one host are seen by the next and by no other test.
    HostStartup() : folder("host") {
        // The settings store of this test alone.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder.Path("config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder.Path("config")));
        ui::ClearShownMessages();
        // Ok answers every message box automatically, so no test blocks on a dialog.
        ui::SetDefaultAnswer(QMessageBox::Ok);
        // Builds a one-question package, writes it and reads it back, so "package" holds exactly
        // the bytes a valid DATABIN resource carries.
        TPackageBuilder builder;
        builder.SetIdentity("{AAAAAAAA-0000-0000-0000-000000000001}");
        TTestQuestion q;
        q.RichText.PlainText = {"Q"};
        q.Answers.Add()->Priority = 1;
        TFullQuestionInfo info;
        info.EntryName = "Q1";
        builder.AddQuestion(info, q);
        EXPECT_TRUE(builder.Write(folder.Path("test.mxt")).Ok());
        EXPECT_TRUE(ReadFileBytes(folder.Path("test.mxt"), package));
        // The default resources start without any statistics and carry a GUID padded with a blank
        // and CRLF, which the host trims to "{G}".
        settings.StatMode = TStatMode::None;
        resources.Items["INFO"] = SaveToBytes(settings);
        resources.Items["DATABIN"] = package;
        resources.Items["GUID"] = {'{', 'G', '}', ' ', '\r', '\n'};
    }

    // Each call makes a new fake and points "fake" at it; the host owns the fake, so the pointer
    // is valid only while that host lives.
    std::unique_ptr<TfMain> Host() {
        auto window = std::make_unique<TFakeTestingWindow>();
        fake = window.get();
        return std::make_unique<TfMain>(resources, std::move(window));
    }
    // All three must match: caption, text and the Critical icon.
    bool FailureShown() const {
        for (const auto& m : ui::ShownMessages())
            if (m.Caption == QString::fromUtf8(kStartFailureCaption) && m.Text == QString::fromUtf8(kStartFailureText) &&
                m.Icon == QMessageBox::Critical)
                return true;
        return false;
    }
    void SetSettings(const TSelfSettings& s) { resources.Items["INFO"] = SaveToBytes(s); }

    TScratchFolder folder;
    TBytes package;
    TSelfSettings settings;
    TMemoryResources resources;
    TFakeTestingWindow* fake = nullptr;
};

TEST_F(HostStartup, EachMissingOrBrokenResourceEndsWithTheFailureMessage) {
    // ListedName login, the mode the case names call "mode 2", which needs a readable USRS
    // resource.
    TSelfSettings listed;
    listed.LoginMode = TLoginMode::ListedName;
    struct Case {
        const char* Name;
        std::function<void(TMemoryResources&)> Damage;
        bool Fails;
    };
    // Each case damages one resource; "Fails" says whether start-up must stop with the failure
    // message. A broken USRS is harmless in the default mode, which does not read it.
    const Case cases[] = {
        {"no INFO", [](TMemoryResources& r) { r.Items.erase("INFO"); }, true},
        {"empty INFO", [](TMemoryResources& r) { r.Items["INFO"].clear(); }, true},
        {"broken INFO", [](TMemoryResources& r) { r.Items["INFO"].resize(5); }, true},
        {"no USRS in mode 2", [&](TMemoryResources& r) { r.Items["INFO"] = SaveToBytes(listed); }, true},
        {"broken USRS in mode 2",
         [&](TMemoryResources& r) {
             r.Items["INFO"] = SaveToBytes(listed);
             r.Items["USRS"] = {1, 2, 3};
         },
         true},
        {"broken USRS in mode 0", [](TMemoryResources& r) { r.Items["USRS"] = {1, 2, 3}; }, false},
        {"no DATABIN", [](TMemoryResources& r) { r.Items.erase("DATABIN"); }, true},
        {"empty DATABIN", [](TMemoryResources& r) { r.Items["DATABIN"].clear(); }, true},
        {"no GUID", [](TMemoryResources& r) { r.Items.erase("GUID"); }, true},
        {"empty GUID", [](TMemoryResources& r) { r.Items["GUID"].clear(); }, true},
        {"GUID of blanks", [](TMemoryResources& r) { r.Items["GUID"] = {' ', '\r', '\n'}; }, true},
        {"DATABIN that is no package", [](TMemoryResources& r) { r.Items["DATABIN"] = {'x'}; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The full resource map is copied and restored after each case, so the damage never
        // carries over.
        const auto saved = resources.Items;
        c.Damage(resources);
        ui::ClearShownMessages();
        {
            auto host = Host();
            // HandOver runs only when Start succeeded.
            const bool started = host->Start() && host->HandOver();
            EXPECT_EQ(!started, c.Fails);
            EXPECT_EQ(FailureShown(), c.Fails);
            // Checked inside the block, while the host that owns the fake still exists.
            EXPECT_EQ(fake->Runs, c.Fails ? 0 : 1);
        }
        resources.Items = saved;
    }
}

TEST_F(HostStartup, TheStartUpWindowShowsInTheMiddleOfTheScreen) {
    auto host = Host();
    host->show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A 2-pixel Manhattan tolerance absorbs rounding when the window or screen size is odd.
    EXPECT_LE((host->frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(host->findChild<QLabel*>("pnlMain")->text(), QStringLiteral("Инициализация ..."));
}

TEST_F(HostStartup, PackageIdentityAndTemporaryFile) {
    std::string first, second;
    {
        // Two hosts alive at once, each writing its own temporary package.
        auto a = Host();
        auto b = Host();
        ASSERT_TRUE(a->Start());
        ASSERT_TRUE(b->Start());
        first = a->TempPackagePath;
        second = b->TempPackagePath;
        EXPECT_NE(first, second);  // two copies never share the file
        // A braced GUID is 38 characters: 32 hex digits, 4 hyphens and 2 braces.
        EXPECT_EQ(fs::path(first).filename().string().size(), 38u);
        // In the user's own folder, closed to others; the file too.
        const fs::path own = fs::path(a->TempFolder) / ("mirvex-" + std::to_string(::geteuid()));
        EXPECT_EQ(fs::path(first).parent_path(), own);
        // lstat looks at the folder entry itself without following a link; only the permission
        // bits are compared.
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat(first.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        TBytes written;
        ASSERT_TRUE(ReadFileBytes(first, written));
        EXPECT_EQ(written, package);
        // The GUID resource with its trailing blanks and CRLF trimmed.
        EXPECT_EQ(a->TestIdentity, "{G}");
        EXPECT_GT(a->Engine->Hello.ScreenWidth, 0);  // from the screen, for SysRemoteResolutionX
        ASSERT_TRUE(a->HandOver());
        // TestId comes from the package's own identity, not from the GUID resource.
        EXPECT_EQ(a->TestFile->TestId, "{AAAAAAAA-0000-0000-0000-000000000001}");
    }
    EXPECT_FALSE(fs::exists(first));  // deleted with the host
    EXPECT_FALSE(fs::exists(second));
}

TEST_F(HostStartup, StatisticsPlaceByMode) {
    struct Case {
        TStatMode Mode;
        const char* FileName;
        std::string Want;
    };
    // None and Registry give an empty path at start; a blank file name in SystemFolder mode falls
    // back to "stat.dat".
    const Case cases[] = {
        {TStatMode::None, "x.dat", ""},
        {TStatMode::SystemFolder, "  ", IncludeTrailingBackslash(UserDataFolder()) + "stat.dat"},
        {TStatMode::ProgramFolder, "results.dat", IncludeTrailingBackslash(ProgramFolder()) + "results.dat"},
        {TStatMode::Registry, "x.dat", ""},
    };
    for (const Case& c : cases) {
        TSelfSettings s;
        s.StatMode = c.Mode;
        s.StatFileName = c.FileName;
        SetSettings(s);
        auto host = Host();
        ASSERT_TRUE(host->Start());
        EXPECT_EQ(host->StatPath, c.Want) << static_cast<int>(c.Mode);
    }
}

// A minimal record: a user name and a single right answer.
TSingleRecord Record(const char* user) {
    TSingleRecord r;
    r.UserName = user;
    r.Answers = {{0, TOutcome::Right}};
    return r;
}

TEST_F(HostStartup, RegistryModeAsksOnceRemembersAndCreatesFolders) {
    TSelfSettings s;
    s.StatMode = TStatMode::Registry;
    SetSettings(s);
    // Neither "deep" nor "er" exists yet, so a successful save shows the folders were created.
    const std::string chosen = folder.Path("deep/er/Stat.dat");
    {
        auto host = Host();
        ASSERT_TRUE(host->Start());
        EXPECT_TRUE(host->StatPath.empty());
        // Cancel: nothing kept, the question comes again next time.
        ui::SetNextMessageAnswer(QMessageBox::Cancel);
        // With Cancel answered, record "a" is dropped and no file appears.
        host->SaveResult(Record("a"));
        EXPECT_FALSE(fs::exists(chosen));
        // The Ok answer and the file name are queued for the next question and the next file
        // dialog.
        ui::SetNextMessageAnswer(QMessageBox::Ok);
        ui::SetNextFileName(QString::fromStdString(chosen));
        host->SaveResult(Record("b"));
        EXPECT_EQ(host->StatPath, chosen);
        ui::ClearShownMessages();
        host->SaveResult(Record("c"));  // no question now
        EXPECT_TRUE(ui::ShownMessages().empty());
    }
    int questions = 0;
    {
        // A later run of the same test finds the place in the settings.
        auto host = Host();
        ui::ClearShownMessages();
        // Messages are cleared before Start, so any question raised at start-up is counted too.
        ASSERT_TRUE(host->Start());
        EXPECT_EQ(host->StatPath, chosen);
        host->SaveResult(Record("d"));
        questions = static_cast<int>(ui::ShownMessages().size());
    }
    EXPECT_EQ(questions, 0);
    TStatistic statistic;
    statistic.LoadFromFile(chosen);
    // Three records, b, c and d; "a" was dropped when the question was cancelled.
    ASSERT_EQ(statistic.Count(), 3);
    EXPECT_EQ(statistic.Items(0)->Record.UserName, "b");
    EXPECT_EQ(statistic.Items(2)->Record.UserName, "d");
}

TEST_F(HostStartup, NoStatisticsModeNeverWritesNorAsks) {
    auto host = Host();
    ASSERT_TRUE(host->Start());
    host->SaveResult(Record("a"));
    EXPECT_TRUE(ui::ShownMessages().empty());
    // The login callbacks use the core check on the host's own list.
    host->Settings.LoginMode = TLoginMode::AnyName;
    std::int32_t id = 0;
    int error = 0;
    // A blank name is refused with error code 4.
    EXPECT_FALSE(host->CheckLogin(id, PasswordHash(""), error, "  "));
    EXPECT_EQ(error, 4);
    // BackToStart reaches the testing window's RestartChoice exactly once.
    host->BackToStart();
    EXPECT_EQ(fake->Restarts, 1);
}

// A session that the statistics file cannot take goes to a statistics
// file of its own in the user's data folder, and the user is told where;
// when even that fails, the user is told that too.
TEST_F(HostStartup, ASessionTheStatisticsFileCannotTakeIsKeptApartAndTheUserIsTold) {
    // The fallback file lands in the scratch folder, under the overridden data home.
    const TEnvironmentOverride dataHome("XDG_DATA_HOME", folder.Path("data"));
    auto host = Host();
    ASSERT_TRUE(host->Start());
    host->Settings.StatMode = TStatMode::ProgramFolder;
    // A regular file named "file" makes "file/stat.dat" unwritable, because a path component is
    // not a folder.
    ASSERT_TRUE(WriteFileBytes(folder.Path("file"), "x", 1));
    host->StatPath = folder.Path("file/stat.dat");  // a folder that is a file
    ui::ClearShownMessages();
    host->SaveResult(Record("b"));
    // The fallback folder under the overridden data home.
    const fs::path unsaved = fs::path(folder.Path("data")) / "Tervan" / "unsaved";
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(unsaved)) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    // Named by the test, the computer and the time.
    const std::string name = kept[0].filename().string();
    // Starts with the trimmed GUID resource, followed by an underscore.
    EXPECT_TRUE(name.starts_with("{G}_")) << name;
    EXPECT_TRUE(name.ends_with(".dat")) << name;
    TStatistic statistic;
    statistic.LoadFromFile(kept[0].string());
    ASSERT_EQ(statistic.Count(), 1);
    EXPECT_EQ(statistic.Items(0)->Record.UserName, "b");
    ASSERT_EQ(ui::ShownMessages().size(), 1u);
    const ui::TShownMessage& told = ui::ShownMessages()[0];
    EXPECT_EQ(told.Icon, QMessageBox::Warning);
    EXPECT_EQ(told.Caption, QStringLiteral("Сохранение результатов"));
    // The message names both the failed statistics path and the path of the fallback file.
    EXPECT_EQ(told.Text,
              QStringLiteral("Результат тестирования не удалось записать в файл статистики\n%1\n"
                             "(ошибка чтения или записи файла).\n\nРезультат сохранён в отдельном файле\n%2\n\n"
                             "Передайте этот файл администратору: он добавит его в общую статистику.")
                  .arg(QString::fromStdString(host->StatPath), QString::fromStdString(kept[0].string())));

    // A file that another program keeps locked: the reason says so.
    host->StatPath = folder.Path("busy/stat.dat");
    fs::create_directories(folder.Path("busy"));
    {
        // Writing one record creates the file and its folder contents before the lock is taken.
        TStatistic first;
        first.SetFileName(host->StatPath);
        ASSERT_GE(first.Append(Record("first")), 0);
    }
    // An OFD lock belongs to this open file description, so it conflicts even with locks the same
    // process takes through another open, unlike a classic POSIX record lock.
    const int holder = ::open(host->StatPath.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
    // A short wait makes the save give up quickly; the 20-second value is restored right after.
    SetStatLockTimeout(std::chrono::milliseconds(100));
    ui::ClearShownMessages();
    host->SaveResult(Record("c"));
    SetStatLockTimeout(std::chrono::milliseconds(20000));
    ::close(holder);
    ASSERT_EQ(ui::ShownMessages().size(), 1u);
    EXPECT_TRUE(ui::ShownMessages()[0].Text.contains(QStringLiteral("слишком долго занят другими программами")));

    // Neither the file nor the data folder can take it.
    const TEnvironmentOverride brokenDataHome("XDG_DATA_HOME", folder.Path("file/data"));
    host->StatPath = folder.Path("file/stat.dat");
    ui::ClearShownMessages();
    host->SaveResult(Record("d"));
    ASSERT_EQ(ui::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::ShownMessages()[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(ui::ShownMessages()[0].Text.contains(QStringLiteral("Результат этого тестирования не сохранён.")))
        << ui::ShownMessages()[0].Text.toStdString();
}

// tm_year counts from 1900 and tm_mon from 0, so these fields give 2025-03-07 09:05:03.
TEST(UnsavedResultName, TestComputerAndTimeWithUnsafeCharactersReplaced) {
    std::tm when{};
    when.tm_year = 2025 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 3;
    EXPECT_EQ(UnsavedResultName("{3C0D9A4E-52B1-4F7A-8E36-0D6B1C9E2F57}", "CLASS-PC-07", when),
              "{3C0D9A4E-52B1-4F7A-8E36-0D6B1C9E2F57}_CLASS-PC-07_2025-03-07_09-05-03.dat");
    // Slashes and blanks become underscores while dots stay, and an empty computer name becomes
    // "computer".
    EXPECT_EQ(UnsavedResultName("../a b/c", "", when), ".._a_b_c_computer_2025-03-07_09-05-03.dat");
}

// A package that no running program holds is a leftover of a program that
// was killed: the next start removes it, and only it.
TEST_F(HostStartup, TheNextStartRemovesLeftoverPackagesButNotThoseInUse) {
    // TMPDIR points into the scratch folder, so the host's temporary folder is this test's own.
    const TEnvironmentOverride tmp("TMPDIR", folder.Path("tmp"));
    fs::create_directories(folder.Path("tmp"));
    // Names are appended directly to this result, so it ends with a separator.
    const std::string own = TTempPackage::PrivateFolder(folder.Path("tmp"));
    ASSERT_FALSE(own.empty());
    const std::string leftover = own + "{00000000-0000-0000-0000-000000000001}";
    const std::string inUse = own + "{00000000-0000-0000-0000-000000000002}";
    const std::string other = own + "notes.txt";
    for (const std::string& path : {leftover, inUse, other}) ASSERT_TRUE(WriteFileBytes(path, "p", 1));
    // Another copy of the program, running, holds its package.
    int ready[2];
    // The parent reads from this pipe until the child signals that it holds the lock.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t running = ::fork();
    // The child takes a read lock on "inUse" and then waits; _exit keeps it from running the
    // parent's test teardown.
    if (running == 0) {
        const int fd = ::open(inUse.c_str(), O_RDONLY);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) ::_exit(1);
        (void)::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child's lock is in place, so the host starts only while the package is
    // held.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    {
        auto host = Host();
        ASSERT_TRUE(host->Start());
        EXPECT_EQ(fs::path(host->TempPackagePath).parent_path(), fs::path(own).parent_path());
        // Only the unlocked, GUID-named file goes; the locked one and "notes.txt" stay.
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_TRUE(fs::exists(inUse));
        EXPECT_TRUE(fs::exists(other));
    }
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Its program gone, that package is a leftover too.
    EXPECT_EQ(TTempPackage::RemoveLeftovers(own), 1);
    // With its holder killed the lock is gone and one file is removed; "leftover" was already
    // deleted and the host's own package left with the host.
    EXPECT_FALSE(fs::exists(inUse));
}

// A program ended by SIGTERM, SIGINT or SIGHUP takes its package along;
// one killed outright leaves it to the next start.
TEST(TempPackage, SignalsThatEndTheProgramTakeThePackageAlong) {
    TScratchFolder folder("signals");
    const TBytes bytes = {'P', 'K'};
    // SIGKILL is included to show that an uncatchable signal leaves the file behind.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            TTempPackage package;
            // On failure the child exits without writing a path, so the parent reads an empty one
            // and the exists check fails.
            if (!package.Write(folder.string(), NewGuidText(), bytes)) ::_exit(1);
            const std::string path = package.Path() + "\n";
            (void)::write(pipeFds[1], path.data(), path.size());
            // Waits only for a signal to arrive.
            for (;;) ::pause();
        }
        ::close(pipeFds[1]);
        std::string path;
        char c = 0;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') path += c;
        ::close(pipeFds[0]);
        ASSERT_TRUE(fs::exists(path));
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The program still ends by the signal, as its parent expects.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        // The package is gone for the three signals that can be handled, and remains after
        // SIGKILL.
        EXPECT_EQ(fs::exists(path), signal == SIGKILL);
        if (signal == SIGKILL) {
            // Cleans up what SIGKILL left and counts exactly that one file.
            EXPECT_EQ(TTempPackage::RemoveLeftovers(fs::path(path).parent_path().string()), 1);
        }
        EXPECT_FALSE(fs::exists(path));
    }
}

}  // namespace
}  // namespace mirvex

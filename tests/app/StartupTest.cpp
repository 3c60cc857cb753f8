// The host's start-up with resources handed in directly: each missing or
// broken resource ends with the failure message; the temporary package,
// the identity and the statistics place; saving sessions in each mode.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <filesystem>

#include "ScratchFolder.h"
#include "app/MainFormUnit.h"
#include "package/PackageBuilder.h"
#include "statistics/Statistic.h"
#include "ui/MessageBoxes.h"
#include "util/Cp1251.h"
#include "util/SystemInfo.h"
#include "util/UtilsUnit.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;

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
    HostStartup() : folder("host") {
        // The settings store of this test alone.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder.Path("config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder.Path("config")));
        ui::ClearShownMessages();
        ui::SetDefaultAnswer(QMessageBox::Ok);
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
        settings.StatMode = TStatMode::None;
        resources.Items["INFO"] = SaveToBytes(settings);
        resources.Items["DATABIN"] = package;
        resources.Items["GUID"] = {'{', 'G', '}', ' ', '\r', '\n'};
    }

    std::unique_ptr<TfMain> Host() {
        auto window = std::make_unique<TFakeTestingWindow>();
        fake = window.get();
        return std::make_unique<TfMain>(resources, std::move(window));
    }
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
    TSelfSettings listed;
    listed.LoginMode = TLoginMode::ListedName;
    struct Case {
        const char* Name;
        std::function<void(TMemoryResources&)> Damage;
        bool Fails;
    };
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
        const auto saved = resources.Items;
        c.Damage(resources);
        ui::ClearShownMessages();
        {
            auto host = Host();
            const bool started = host->Start() && host->HandOver();
            EXPECT_EQ(!started, c.Fails);
            EXPECT_EQ(FailureShown(), c.Fails);
            EXPECT_EQ(fake->Runs, c.Fails ? 0 : 1);
        }
        resources.Items = saved;
    }
}

TEST_F(HostStartup, TheStartUpWindowShowsInTheMiddleOfTheScreen) {
    auto host = Host();
    host->show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((host->frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(host->findChild<QLabel*>("pnlMain")->text(), QStringLiteral("Инициализация ..."));
}

TEST_F(HostStartup, PackageIdentityAndTemporaryFile) {
    std::string first, second;
    {
        auto a = Host();
        auto b = Host();
        ASSERT_TRUE(a->Start());
        ASSERT_TRUE(b->Start());
        first = a->TempPackagePath;
        second = b->TempPackagePath;
        EXPECT_NE(first, second);  // two copies never share the file
        EXPECT_EQ(fs::path(first).filename().string().size(), 38u);
        TBytes written;
        ASSERT_TRUE(ReadFileBytes(first, written));
        EXPECT_EQ(written, package);
        EXPECT_EQ(a->TestIdentity, "{G}");
        EXPECT_GT(a->Engine->Hello.ScreenWidth, 0);  // from the screen, for SysRemoteResolutionX
        ASSERT_TRUE(a->HandOver());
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
    const std::string chosen = folder.Path("deep/er/Stat.dat");
    {
        auto host = Host();
        ASSERT_TRUE(host->Start());
        EXPECT_TRUE(host->StatPath.empty());
        // Cancel: nothing kept, the question comes again next time.
        ui::SetNextMessageAnswer(QMessageBox::Cancel);
        host->SaveResult(Record("a"));
        EXPECT_FALSE(fs::exists(chosen));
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
        ASSERT_TRUE(host->Start());
        EXPECT_EQ(host->StatPath, chosen);
        host->SaveResult(Record("d"));
        questions = static_cast<int>(ui::ShownMessages().size());
    }
    EXPECT_EQ(questions, 0);
    TStatistic statistic;
    statistic.LoadFromFile(chosen);
    ASSERT_EQ(statistic.Count(), 3);
    EXPECT_EQ(statistic.Items(0)->Record.UserName, "b");
    EXPECT_EQ(statistic.Items(2)->Record.UserName, "d");
}

TEST_F(HostStartup, NoStatisticsModeNeverWritesAndBrokenFilesAreSwallowed) {
    auto host = Host();
    ASSERT_TRUE(host->Start());
    host->SaveResult(Record("a"));
    EXPECT_TRUE(ui::ShownMessages().empty());
    // A place that cannot be written: the session is lost, nothing is shown.
    host->Settings.StatMode = TStatMode::ProgramFolder;
    ASSERT_TRUE(WriteFileBytes(folder.Path("file"), "x", 1));
    host->StatPath = folder.Path("file/stat.dat");
    host->SaveResult(Record("b"));
    EXPECT_TRUE(ui::ShownMessages().empty());
    // The login callbacks use the core check on the host's own list.
    host->Settings.LoginMode = TLoginMode::AnyName;
    std::int32_t id = 0;
    int error = 0;
    EXPECT_FALSE(host->CheckLogin(id, PasswordHash(""), error, "  "));
    EXPECT_EQ(error, 4);
    host->BackToStart();
    EXPECT_EQ(fake->Restarts, 1);
}

}  // namespace
}  // namespace mirvex

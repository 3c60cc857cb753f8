// The host window's start-up, hand-over and callbacks.
#include "MainFormUnit.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <filesystem>

#include "UnsavedResults.h"
#include "reports/ReportFormUnit.h"
#include "reports/StatisticsMessages.h"
#include "reports/TestLogFormUnit.h"
#include "statistics/Statistic.h"
#include "ui/DialogLook.h"
#include "ui/MessageBoxes.h"
#include "ui/QtBridge.h"
#include "ui/TestResultFormUnit.h"
#include "util/Cp1251.h"
#include "util/DateTime.h"
#include "util/FormatSettings.h"
#include "util/Strings.h"
#include "util/SystemInfo.h"
#include "util/UtilsUnit.h"

namespace mirvex {

// Caption of the start-up failure message that Fail() shows; the header exports it alongside the
// message text.
const char* const kStartFailureCaption = "Ошибка!";
const char* const kStartFailureText = "При инициализации приложения возникли ошибки. Программа завершает работу";

namespace {

// Converts with QString::toStdString, which gives UTF-8 bytes; it is used for paths that come from
// the settings store and from the file dialog.
std::string Native(const QString& s) { return s.toStdString(); }

}  // namespace

// Stores reports::ShowTestLog in the slot that ui::TestLogViewer() returns, so the ui side can
// open the testing log through that slot; it must run before any testing window asks for the log.
void InstallProgramHooks() { ui::TestLogViewer() = reports::ShowTestLog; }

// Builds the 284×56 frameless start-up window and creates the engine, the journal keeper, the
// connection and the empty test file; no resource is read here, because Start runs later from
// m_delayStart.
TfMain::TfMain(const IResourceSource& resources, std::unique_ptr<ITestingWindow> testingWindow)
    : m_resources(resources), m_testingWindow(std::move(testingWindow)) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
    setFixedSize(284, 56);
    m_panel = new QLabel(QStringLiteral("Инициализация ..."), this);
    m_panel->setObjectName("pnlMain");
    m_panel->setAlignment(Qt::AlignCenter);
    m_panel->setFrameShape(QFrame::Panel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
    m_delayStart.setObjectName("tmrDelayStart");
    // A 1 ms single-shot timer lets Start run from the event loop after showEvent has returned, so
    // the label can appear before the start-up work begins.
    m_delayStart.setInterval(1);
    m_delayStart.setSingleShot(true);
    // HandOver runs only after Start succeeded; on any failure both show the failure message and
    // close the window.
    QObject::connect(&m_delayStart, &QTimer::timeout, this, [this] {
        if (Start()) HandOver();
    });

    // Wiring: the testing window, the engine, the connection, the test file.
    m_testingWindow->OnStartTest = [this] {
        // When OfferResume has stored a candidate, the first start request rebuilds that session
        // instead of logging in afresh; the optional is emptied first, so any later start begins a
        // new session.
        if (m_pendingResume) {
            TSessionResume::TCandidate candidate = std::move(*m_pendingResume);
            m_pendingResume.reset();
            ResumeSession(std::move(candidate));
            return;
        }
        // The engine gets a non-owning pointer to the test file held by this window.
        Engine->TestFile = TestFile.get();
        // The engine opens the session's journal at this login request.
        Engine->RequestLogin("", "");
    };
    m_testingWindow->OnViewResults = [this] {
        reports::TfReport report;
        TStatistic statistic;
        statistic.LoadFromFile(StatPath);
        report.Open(TempPackagePath, &statistic, Users);
    };
    // Host = this routes the engine's callbacks (GetLoginInfo, CheckLogin, SaveResult and the
    // others below) to this window.
    Engine = std::make_unique<TTestClient>();
    Engine->Host = this;
    // While a script waits for a program it started, the windows keep
    // painting and their timers keep counting.
    Engine->ProcessEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); };
    // The core has no display: the host tells the engine the screen size.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // With no primary screen, the Hello size fields keep whatever values the engine gave them.
        Engine->Hello.ScreenWidth = screen->geometry().width();
        Engine->Hello.ScreenHeight = screen->geometry().height();
    }
    // The keeper holds a reference to the engine, so it is created after Engine and reset before
    // it in the destructor.
    Resume = std::make_unique<TSessionResume>(*Engine);
    m_heartbeat.setObjectName("tmrHeartbeat");
    // Fires every 2000 ms, but only while HandOver has the testing window running.
    m_heartbeat.setInterval(2000);
    QObject::connect(&m_heartbeat, &QTimer::timeout, this, [this] { Heartbeat(); });
    ClientConnection = std::make_unique<TTestClientConnection>();
    // Every incoming packet goes to the testing window unchanged; TfPreview wraps this handler.
    ClientConnection->OnPacket = [this](TCustomConnection&, std::unique_ptr<TPacket>& packet) {
        m_testingWindow->HandlePacket(packet);
    };
    // The folder is made to end in '/': "/tmp" becomes "/tmp/", and an empty answer becomes "/".
    std::string temp = SystemTempFolder();
    if (temp.empty()) temp = "/";
    if (temp.back() != '/') temp += '/';
    TempFolder = temp;
    TestFile = std::make_unique<TTestFile>();
}

// Timers are stopped first so that no tick reaches members being destroyed, and the packet handler
// is cleared before the window it forwards to is reset; the temporary package goes last.
TfMain::~TfMain() {
    m_delayStart.stop();
    m_heartbeat.stop();
    if (ClientConnection) ClientConnection->OnPacket = nullptr;
    TestFile.reset();
    m_testingWindow.reset();
    // The journal keeper lets go of the engine before the engine goes; a
    // journal still open stays on the disk for the next start.
    Resume.reset();
    Engine.reset();
    ClientConnection.reset();
    m_package.Remove();
    // The path is removed once more with an error_code, so a file that is already gone raises no
    // exception.
    if (!TempPackagePath.empty()) {
        std::error_code ec;
        std::filesystem::remove(TempPackagePath, ec);
    }
}

// Centres the window on each show; the delayed start is armed only while it is idle and no package
// has been written yet (Start sets TempPackagePath), so a second show does not restart the
// start-up.
void TfMain::showEvent(QShowEvent* event) {
    ui::CentreOnDesktop(*this);
    QWidget::showEvent(event);
    if (!m_delayStart.isActive() && TempPackagePath.empty()) m_delayStart.start();
}

// False when the resource is missing, is empty or does not load into the record.
bool TfMain::ReadRecord(const char* name, TCustomTanker& record) {
    const std::optional<TBytes> bytes = m_resources.Find(name);
    return bytes && !bytes->empty() && LoadFromBytes(record, *bytes);
}

// Shows a modal critical message and then closes the window; every caller returns false right
// after.
void TfMain::Fail() {
    ui::ShowMessageBox(this, QMessageBox::Critical, QString::fromUtf8(kStartFailureCaption),
                       QString::fromUtf8(kStartFailureText));
    close();
}

// The order is: settings (INFO), then the user list (USRS, only for the two listed-user login
// modes), then the package (DATABIN) written to disk, then the identity (GUID), then the
// statistics path; the first failure stops the sequence.
bool TfMain::Start() {
    m_delayStart.stop();
    if (!ReadRecord("INFO", Settings)) {
        Fail();
        return false;
    }
    if ((Settings.LoginMode == TLoginMode::ListedName || Settings.LoginMode == TLoginMode::PickUser) &&
        !ReadRecord("USRS", Users)) {
        Fail();
        return false;
    }
    const std::optional<TBytes> package = m_resources.Find("DATABIN");
    if (!package || package->empty()) {
        Fail();
        return false;
    }
    // In the user's own folder under TempFolder, 0600: the package holds
    // the test's right answers.
    if (!m_package.Write(TempFolder, NewGuidText(), *package)) {
        Fail();
        return false;
    }
    // Once this is set, showEvent no longer starts the start-up timer again.
    TempPackagePath = m_package.Path();
    // Without an identity the statistics place and the records could not
    // tell this test from another: an empty one is as good as none.
    const std::optional<TBytes> guid = m_resources.Find("GUID");
    // The resource bytes are trimmed, so an identity made only of blanks counts as missing.
    TestIdentity = guid ? Trim(std::string(guid->begin(), guid->end())) : std::string();
    if (TestIdentity.empty()) {
        Fail();
        return false;
    }
    DecideStatPath();
    return true;
}

// Builds a per-test key: a fixed prefix, the identity converted from code page 1251, and a fixed
// suffix; SaveResult writes under it and DecideStatPath reads it.
QString TfMain::StatLocationKey(const std::string& identity) {
    return QStringLiteral("3.0/Mirvex/") + ui::FromCp1251(identity) + QStringLiteral("/StatLocation");
}

void TfMain::DecideStatPath() {
    // A blank file name falls back to "stat.dat"; the name is converted to UTF-8 before it is
    // joined to a folder.
    std::string name = Trim(Settings.StatFileName);
    if (name.empty()) name = "stat.dat";
    const std::string nativeName = Cp1251ToUtf8(name);
    switch (Settings.StatMode) {
        // An empty StatPath tells SaveResult that there is nowhere to save.
        case TStatMode::None: StatPath.clear(); break;
        case TStatMode::SystemFolder: StatPath = IncludeTrailingBackslash(UserDataFolder()) + nativeName; break;
        case TStatMode::ProgramFolder: StatPath = IncludeTrailingBackslash(ProgramFolder()) + nativeName; break;
        case TStatMode::Registry: {
            const QSettings store(QSettings::IniFormat, QSettings::UserScope, "Tervan", "Mirvex");
            // When the key is absent, the value's toString() is empty, so StatPath stays empty and
            // SaveResult will ask the user for a place.
            StatPath = Native(store.value(StatLocationKey(TestIdentity)).toString());
            break;
        }
        // Any other mode leaves StatPath as it was.
        default: break;
    }
}

// Run returns only when testing is over; the heartbeat is therefore active for exactly that span,
// and the window closes afterwards.
bool TfMain::HandOver() {
    Engine->MaxLoginAttempts = Settings.MaxLoginAttempts;
    if (!TestFile->LoadFromPackage(TempPackagePath)) {
        Fail();
        return false;
    }
    // Configure must come before OfferResume, because FindUnfinished needs the folder, the
    // identity and the package fingerprint that Configure sets.
    Resume->Configure(TResumeOptions::Parse(m_resources.Find("RESUME")), TestIdentity, TempPackagePath, StatPath);
    OfferResume();
    m_heartbeat.start();
    m_testingWindow->Run(*ClientConnection, Settings.StatMode, Settings.ShowResultsChoice, StatPath);
    m_heartbeat.stop();
    close();
    return true;
}

// Does nothing unless a journal is being recorded; otherwise it copies the window's test and
// question time counters into the journal.
void TfMain::Heartbeat() {
    if (!Resume || !Resume->Keeper.Recording()) return;
    int test = 0, question = 0;
    m_testingWindow->TimeCounters(test, question);
    Resume->Keeper.Heartbeat(test, question);
}

// In Never mode nothing is looked at; otherwise any notices about journals set aside are shown
// together, then the newest candidate is resumed (Always mode) or offered with its details (Ask
// mode).
void TfMain::OfferResume() {
    if (Resume->Options().Mode == TResumeOptions::TMode::Never) return;
    std::vector<std::string> notices;
    std::optional<TSessionResume::TCandidate> candidate = Resume->FindUnfinished(notices);
    const QString caption = QStringLiteral("Продолжение тестирования");
    if (!notices.empty()) {
        QStringList lines;
        for (const std::string& n : notices) lines << QString::fromStdString(n);
        ui::ShowMessageBox(this, QMessageBox::Warning, caption, lines.join(QStringLiteral("\n\n")));
    }
    if (!candidate) return;
    bool resume = Resume->Options().Mode == TResumeOptions::TMode::Always;
    if (!resume) {
        const TJournalContent& c = candidate->Content;
        // A session with no login name is shown with a fixed "no login" text.
        const QString who = candidate->LoginName.empty() ? QStringLiteral("без входа") : ui::FromCp1251(candidate->LoginName);
        const TResumeTiming timing = ResumeTimingOf(c);
        const QString text =
            QStringLiteral("Тестирование было прервано сбоем и может быть продолжено с того места, где оно "
                           "остановилось, с оставшимся временем.\n\nПользователь: %1\nКомпьютер: %2\n"
                           "Начато: %3\nПрервано: %4\n\nПродолжить тестирование? Если нет, оно начнётся заново.")
                .arg(who, ui::FromCp1251(c.Header.ComputerName), ui::FromCp1251(DateTimeToStr(c.Header.Started)),
                     ui::FromCp1251(DateTimeToStr(timing.FailureTime)));
        resume = ui::ShowMessageBox(this, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No) ==
                 QMessageBox::Yes;
    }
    // A declined journal is renamed with a ".declined" suffix; a failed rename is ignored.
    if (!resume) {
        // Kept, not deleted: an administrator can still look at it.
        (void)TSessionResume::SetAside(candidate->Path, "declined");
        return;
    }
    // The resume is deferred: the candidate waits here until the window's OnStartTest callback
    // consumes it, and StartAtOnce is set only on this path.
    m_pendingResume = std::move(candidate);
    m_testingWindow->StartAtOnce = true;
}

// Reopens the journal at the length of its valid content; if it cannot be opened, the user is
// warned and a normal login request starts the test afresh, as in OnStartTest.
void TfMain::ResumeSession(TSessionResume::TCandidate candidate) {
    Engine->TestFile = TestFile.get();
    std::unique_ptr<TJournalFile> file = TJournalFile::Continue(candidate.Path, candidate.Content.ValidBytes);
    if (!file) {
        ui::ShowMessageBox(this, QMessageBox::Warning, QStringLiteral("Продолжение тестирования"),
                           QStringLiteral("Журнал прерванного сеанса\n%1\nне удалось открыть: его держит другая "
                                          "программа или нет прав на запись. Тестирование начнётся заново.")
                               .arg(QString::fromStdString(candidate.Path)));
        Engine->RequestLogin("", "");
        return;
    }
    TSessionJournal& keeper = Resume->Keeper;
    // Nothing is shown while the session is rebuilt: the window takes the
    // test's state only, and the time used when the session goes live.
    keeper.OnReplayedPacket = [this](const TPacketTestFromServer& packet) { m_testingWindow->ReplayPacket(packet); };
    keeper.OnLive = [this] {
        const TResumeTiming& timing = Resume->Keeper.Timing();
        m_testingWindow->ResumeTimers(timing.TestSeconds, timing.QuestionSeconds);
    };
    // The lambda lets Replay send the login request itself; false means only part of the journal
    // could be rebuilt, and testing goes on from that point.
    const bool whole = keeper.Replay(candidate.Content, std::move(file), [this] { Engine->RequestLogin("", ""); });
    keeper.OnReplayedPacket = nullptr;
    keeper.OnLive = nullptr;
    if (!whole)
        ui::ShowMessageBox(this, QMessageBox::Warning, QStringLiteral("Продолжение тестирования"),
                           QStringLiteral("Прерванный сеанс удалось восстановить не до конца: тестирование "
                                          "продолжается с того места, до которого он восстановлен."));
}

// ---------------------------------------------------------------- callbacks

void TfMain::GetLoginInfo(TLoginMode& mode, std::string& prompt, TUsers& users) {
    // Supplies the login mode, the prompt and a copy of the user list from the loaded resources;
    // the copy's result is ignored.
    mode = Settings.LoginMode;
    prompt = Settings.LoginPrompt;
    (void)users.CopyFrom(Users);
}

bool TfMain::CheckLogin(std::int32_t& userId, std::int32_t passwordHash, int& errorCode, const std::string& name) {
    // The qualified name selects the free function; otherwise this member would call itself.
    return mirvex::CheckLogin(Settings.LoginMode, Users, userId, passwordHash, errorCode, name);
}

const TCustomUserUnit* TfMain::FindUser(std::int32_t userId) { return Users.FindById(userId); }

// Quit makes the testing window's Run return inside HandOver; close then ends the host.
void TfMain::LoginAttemptsExhausted() {
    // The program ends: the testing window's run returns, then the host closes.
    m_testingWindow->Quit();
    close();
}

// Hides the testing panels and shows the start choice again; TfPreview overrides this to end the
// program instead.
void TfMain::BackToStart() {
    m_testingWindow->ShowTestingPanels(false);
    m_testingWindow->RestartChoice();
}

void TfMain::SaveResult(const TSingleRecord& record) {
    // In Registry mode with no stored place, the user is asked once per save; a chosen file
    // becomes StatPath and is stored under the test's key for later runs, while Cancel or an empty
    // choice leaves StatPath blank.
    if (Settings.StatMode == TStatMode::Registry && Trim(StatPath).empty()) {
        const auto answer = ui::ShowMessageBox(
            this, QMessageBox::Question, QStringLiteral("Сохранение результатов"),
            QStringLiteral("Программе требуется сохранить результаты тестирования. Укажите желаемое место сохранения "
                           "статистики теста или нажмите \"Отмена\", чтобы отказаться от сохранения результатов."),
            QMessageBox::Ok | QMessageBox::Cancel);
        if (answer == QMessageBox::Ok) {
            const QString path =
                ui::GetOpenFileName(this, QStringLiteral("Укажите место сохранения статистики"),
                                    QString::fromStdString(ProgramFolder()), QStringLiteral("Stat.dat"),
                                    QStringLiteral("*.dat (*.dat);;*.* (*)"));
            if (!path.isEmpty()) {
                StatPath = Native(path);
                QSettings store(QSettings::IniFormat, QSettings::UserScope, "Tervan", "Mirvex");
                store.setValue(StatLocationKey(TestIdentity), path);
                store.sync();
            }
        }
    }
    // With no statistics, or with the place still blank, the record is not written and no message
    // is shown.
    if (Settings.StatMode == TStatMode::None || Trim(StatPath).empty()) return;
    // Appending needs none of the records already in the file.
    TStatStatus status;
    try {
        std::error_code ec;
        // Missing parent folders are created and any error here is ignored; a real failure shows
        // up in Append's status.
        std::filesystem::create_directories(std::filesystem::path(StatPath).parent_path(), ec);
        TStatistic statistic;
        statistic.SetFileName(StatPath);
        // A result of 0 or more counts as success; a negative one takes the file's last status as
        // the reason.
        if (statistic.Append(record) >= 0) return;
        status = statistic.LastStatus();
    } catch (const std::exception& e) {
        // Any exception while writing is reported as an I/O error carrying its message.
        status = {TStatError::Io, e.what()};
    }
    // A person's result is never dropped without a word.
    ReportUnsaved(record, status);
}

// Tries to keep the record in a separate file; on success the user gets a warning with both paths,
// otherwise a critical message naming both places and both reasons.
void TfMain::ReportUnsaved(const TSingleRecord& record, const TStatStatus& status) {
    std::string unsaved;
    TStatStatus kept;
    try {
        kept = SaveUnsavedResult(record, TestIdentity, unsaved);
    } catch (const std::exception& e) {
        kept = {TStatError::Io, e.what()};
    }
    const QString statFile = QString::fromStdString(StatPath);
    const QString reason = reports::StatErrorText(status);
    if (kept.Ok()) {
        ui::ShowMessageBox(this, QMessageBox::Warning, QStringLiteral("Сохранение результатов"),
                           QStringLiteral("Результат тестирования не удалось записать в файл статистики\n%1\n(%2).\n\n"
                                          "Результат сохранён в отдельном файле\n%3\n\n"
                                          "Передайте этот файл администратору: он добавит его в общую статистику.")
                               .arg(statFile, reason, QString::fromStdString(unsaved)));
        return;
    }
    ui::ShowMessageBox(this, QMessageBox::Critical, QStringLiteral("Сохранение результатов"),
                       QStringLiteral("Результат тестирования не удалось записать ни в файл статистики\n%1\n(%2),\n"
                                      "ни в отдельный файл\n%3\n(%4).\n\n"
                                      "Результат этого тестирования не сохранён. Сообщите об этом администратору.")
                           .arg(statFile, reason, QString::fromStdString(unsaved), reports::StatErrorText(kept)));
}

}  // namespace mirvex

// The host window: a small borderless "Инициализация ..." window that
// reads the program's resources, writes the embedded package to a
// temporary file, decides where statistics go, wires the engine, the
// connection and the testing window, and answers the engine's callbacks.
#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "SessionResume.h"
#include "TempPackage.h"
#include "engine/TestClient.h"
#include "statistics/StatFile.h"
#include "model/SelfSettings.h"
#include "model/Users.h"
#include "package/TestFolder.h"
#include "protocol/Connection.h"
#include "ui/MainTestingForm.h"
#include "util/ResourceBundle.h"

namespace mirvex {

// Connects the testing windows to the result windows (the testing log
// behind the result window's link).
void InstallProgramHooks();

extern const char* const kStartFailureCaption;
extern const char* const kStartFailureText;

class TfMain : public QWidget, public ITestClientHost {
public:
    TfMain(const IResourceSource& resources, std::unique_ptr<ITestingWindow> testingWindow);
    ~TfMain() override;

    // ---- state (code page 1251 texts, native paths)
    TSelfSettings Settings;
    TUsers Users;
    std::string TempFolder;
    std::string TempPackagePath;
    std::string TestIdentity;
    std::string StatPath;
    std::unique_ptr<TTestFile> TestFile;
    std::unique_ptr<TTestClient> Engine;
    std::unique_ptr<TTestClientConnection> ClientConnection;
    // The journals of this test's sessions, and resuming one.
    std::unique_ptr<TSessionResume> Resume;
    ITestingWindow& TestingWindow() { return *m_testingWindow; }
    // Notes in the journal that the session is alive, with the window's
    // time counters (every two seconds while a journal is kept).
    void Heartbeat();

    // The start-up sequence; false after the failure message.
    bool Start();
    // The hand-over to the testing window; false when the package cannot be
    // opened (after the failure message).
    bool HandOver();
    void DecideStatPath();

    // ---- the engine's callbacks
    void GetLoginInfo(TLoginMode& mode, std::string& prompt, TUsers& users) override;
    bool CheckLogin(std::int32_t& userId, std::int32_t passwordHash, int& errorCode, const std::string& name) override;
    const TCustomUserUnit* FindUser(std::int32_t userId) override;
    void LoginAttemptsExhausted() override;
    void BackToStart() override;
    void SaveResult(const TSingleRecord& record) override;

    // Where the statistics place of mode 3 is kept for this test.
    static QString StatLocationKey(const std::string& identity);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fail();
    bool ReadRecord(const char* name, TCustomTanker& record);

    // Tells the user where a record went that its statistics file did not
    // take, or that it went nowhere.
    void ReportUnsaved(const TSingleRecord& record, const TStatStatus& status);
    // At the hand-over: offers the unfinished session of this test, if any.
    void OfferResume();
    // Rebuilds the offered session from its journal and goes on with it.
    void ResumeSession(TSessionResume::TCandidate candidate);

    const IResourceSource& m_resources;
    std::unique_ptr<ITestingWindow> m_testingWindow;
    TTempPackage m_package;
    QLabel* m_panel = nullptr;
    QTimer m_delayStart;
    QTimer m_heartbeat;
    std::optional<TSessionResume::TCandidate> m_pendingResume;
};

}  // namespace mirvex

// The preview package and host.
#include "PreviewHost.h"

#include <QCoreApplication>

#include "package/PackageBuilder.h"
#include "package/ZipTest.h"
#include "protocol/PacketTestFromServer.h"
#include "ui/RightAnswerFormUnit.h"
#include "util/Coding.h"
#include "util/Strings.h"

namespace mirvex {
namespace {

// Written into the package settings and, before each question, into the engine's system values, so
// a script cannot turn the right-answer window off.
constexpr std::uint8_t kShowRightAnswer = 1;

// Calls add for each "id=name" line whose text before '=' parses as an integer: "12=Algebra" gives
// (12, "Algebra"), "x=Y" is skipped, and a line without '=' parses the whole line as the id with
// an empty name.
void AddIdLines(const TStringList& lines, const std::function<void(std::int32_t, const std::string&)>& add) {
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        if (const auto id = TryStrToInt(line.substr(0, eq)))
            add(*id, eq == std::string::npos ? std::string() : line.substr(eq + 1));
    }
}

}  // namespace

// A question of 0 or less keeps the whole test. The settings are copied by saving and reloading
// them, then the identity, categories, tickets, questions and picture kinds 1 to 3 are copied, and
// the feedback settings are overridden last.
std::string MakePreviewPackage(const std::string& package, int question, const std::string& target) {
    TZipTest test;
    if (!test.Open(package, "", true)) return "пакет теста «" + package + "» не открывается";
    // Questions count from 1, so a value equal to Count() is still valid.
    if (question > test.Count())
        return "вопроса " + std::to_string(question) + " нет: в тесте " + std::to_string(test.Count()) + " вопрос(ов)";
    TPackageBuilder builder;
    if (!LoadFromBytes(builder.Settings, SaveToBytes(test.Settings()))) return "настройки теста не читаются";
    builder.SetIdentity(test.TestIdentity());
    AddIdLines(test.Categories(), [&](std::int32_t id, const std::string& name) { builder.AddCategory(id, name); });
    AddIdLines(test.Tickets(), [&](std::int32_t id, const std::string& name) { builder.AddTicket(id, name); });
    for (int i = 0; i < test.Count(); ++i) {
        if (question > 0 && i != question - 1) continue;
        TTestQuestion q;
        if (!test.LoadQuestion(i, q)) return "вопрос " + std::to_string(i + 1) + " не читается: пакет повреждён";
        TFullQuestionInfo info = *test.Info(i);
        // The single question is enabled even if the test's catalogue has it switched off.
        if (question > 0) info.TurnOn = true;
        builder.AddQuestion(info, q);
    }
    for (const int kind : {1, 2, 3}) {
        std::string name;
        TMemoryStream data;
        if (test.Picture(kind, name, data)) builder.SetPicture(kind, name, data.TakeBytes());
    }
    test.Close(false);
    TTestSettings& s = builder.Settings;
    s.ShowAnswerRule = kShowRightAnswer;
    s.AnswerAutoCloseSecs = 0;
    // One question is put at once, without a ticket or a category to pick.
    if (question > 0) {
        // Both selection rules are zeroed so the one question comes at once, without picking a
        // ticket or category.
        s.SelectQuestsRule = 0;
        s.SelectQuestsRuleCount = 0;
    }
    const TZipStatus status = builder.Write(target);
    // An empty string means success.
    return status.Ok() ? std::string() : "временный пакет «" + target + "» не записать: " + status.Message;
}

// Fills the four resources that TfMain::Start and HandOver read; an empty identity is replaced by
// a fixed text because Start fails on an empty one, and mode=never makes OfferResume and
// CreateJournal do nothing.
TMemoryResources PreviewResources(const TBytes& package, const std::string& identity) {
    TSelfSettings self;
    self.LoginMode = TLoginMode::NoLogin;
    self.StatMode = TStatMode::None;
    self.ShowResultsChoice = false;
    TMemoryResources resources;
    resources.Items["INFO"] = SaveToBytes(self);
    resources.Items["DATABIN"] = package;
    const std::string guid = identity.empty() ? std::string("{preview}") : identity;
    resources.Items["GUID"] = TBytes(guid.begin(), guid.end());
    const std::string resume = "mode=never\r\n";
    resources.Items["RESUME"] = TBytes(resume.begin(), resume.end());
    return resources;
}

TfPreview::TfPreview(const IResourceSource& resources, std::unique_ptr<ITestingWindow> testingWindow)
    : TfMain(resources, std::move(testingWindow)) {
    // A script of the test may change what is shown after an answer; the
    // preview puts it back before each question is answered.
    auto deliver = std::move(ClientConnection->OnPacket);
    // Only the packet that asks for an answer resets the two system values; every packet,
    // including that one, is then passed to the base handler that was taken over above.
    ClientConnection->OnPacket = [this, deliver](TCustomConnection& c, std::unique_ptr<TPacket>& packet) {
        if (packet && packet->PacketType() == TServerPleaseAnswerQuestion::kPacketType) {
            Engine->Process.SetSys(TSys::ShowAnswerRule, TVariant(std::int64_t{kShowRightAnswer}));
            Engine->Process.SetSys(TSys::AnswerAutoCloseSecs, TVariant(std::int64_t{0}));
        }
        deliver(c, packet);
    };
    // The note is read when the right-answer window asks for it, so it shows the current
    // question's points.
    ui::RightAnswerNote() = [this] {
        const std::int64_t user = Engine->Process.SysInt(TSys::CurQuestUserPoints);
        const std::int64_t max = Engine->Process.SysInt(TSys::CurQuestMaxPoints);
        return QStringLiteral("Баллы за ответ: %1 из %2").arg(user).arg(max);
    };
}

// The hook captures this, so it is cleared before the object goes away.
TfPreview::~TfPreview() { ui::RightAnswerNote() = nullptr; }

void TfPreview::BackToStart() {
    // Ends the run instead of offering the start choice again; HandOver then closes as usual.
    TestingWindow().Quit();
    close();
}

}  // namespace mirvex

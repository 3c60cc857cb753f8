// The run state: loading a test, starting testing, logs and variables.
#include "TestClient.h"

#include "VariantMath.h"
#include "util/Cp1251.h"
#include "util/FormatSettings.h"

namespace mirvex {

TTestingProcessInfo::TTestingProcessInfo(TTestClient& owner) : Owner(owner) {}

TTestingProcessInfo::~TTestingProcessInfo() { Owner.Scripts.SetTestValues(nullptr); }

TVariant TTestingProcessInfo::Sys(const char* name) const { return Owner.Scripts.ReadSystemValue(name); }
std::int64_t TTestingProcessInfo::SysInt(const char* name) const { return VarInt(Sys(name)); }
double TTestingProcessInfo::SysFloat(const char* name) const { return VarFloat(Sys(name)); }
bool TTestingProcessInfo::SysBool(const char* name) const { return VarBool(Sys(name)); }
std::string TTestingProcessInfo::SysStr(const char* name) const { return VarText(Sys(name)).value_or(std::string()); }
void TTestingProcessInfo::SetSys(const char* name, const TVariant& value) { Owner.Scripts.SetSystemValue(name, value); }

void TTestingProcessInfo::AddLog(std::uint8_t code, const std::string& text) {
    Record.Log += FormatLogEntry(code, Now(), text);
}

void TTestingProcessInfo::AddShortLog(std::uint8_t code, const std::string& text) {
    ShortLog += FormatLogEntry(code, Now(), text);
}

int TTestingProcessInfo::IdOfLine(const TStringList& lines, int position) const {
    if (position < 0 || position >= static_cast<int>(lines.size())) return -1;
    const std::string& line = lines[static_cast<std::size_t>(position)];
    return TryStrToInt(line.substr(0, line.find('='))).value_or(-1);
}

std::string TTestingProcessInfo::NameOfId(const TStringList& lines, std::int32_t id) const {
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        if (TryStrToInt(line.substr(0, eq)).value_or(-1) == id) {
            const std::string name = eq == std::string::npos ? std::string() : line.substr(eq + 1);
            if (!name.empty()) return name;
            break;
        }
    }
    return std::to_string(id);
}

int TTestingProcessInfo::CategoryQuestionCount(int position) const {
    const int id = IdOfLine(Categories, position);
    int n = 0;
    for (const TOneQuestionInfo& q : Questions) n += q.CategoryId == id ? 1 : 0;
    return n;
}

int TTestingProcessInfo::TicketQuestionCount(int position) const {
    const int id = IdOfLine(Tickets, position);
    int n = 0;
    for (const TOneQuestionInfo& q : Questions) n += q.TicketId == id ? 1 : 0;
    return n;
}

void TTestingProcessInfo::Reset() {
    // The script host refers to the settings' values: withdraw them before
    // the settings change under it.
    Owner.Scripts.SetTestValues(nullptr);
    Running = false;
    RevisitIndex = -1;
    CurrentNumber = 0;
    (void)TestSettings.CopyFrom(TTestSettings());
    BackPicture.clear();
    BackPictureName.clear();
    Question.Clear();
    Question.RichText.Clear();
    Question.Attachments.Clear();
    AnswersInStoredOrder.clear();
    Questions.clear();
    FinishReason = kFinishNone;
    InterruptMessage.clear();
    ScriptInterruptReason.clear();
    Record.Reserved.clear();
    Record.StartTime = Now();
    Record.NetAddr = Owner.Hello.ComputerName;
    Record.Mark = -1;
    Record.StrMark.clear();
    Record.Remarks.clear();
    Record.Log.clear();
    Record.Answers.clear();
    ShortLog.clear();
    Categories.clear();
    Tickets.clear();
    m_entryNames.clear();
}

int TTestingProcessInfo::LoadTest(const std::string& nativePath) {
    PackagePath.clear();
    Reset();
    TZipTest package;
    int result = 0;
    if (!package.Open(nativePath, "", true)) result = 1;
    else if (package.TurnOnCount() == 0) result = 2;
    if (result == 0) {
        const std::size_t slash = nativePath.rfind('/');
        Record.TestFileName = Utf8ToCp1251(slash == std::string::npos ? nativePath : nativePath.substr(slash + 1));
        Record.TestGuid = package.TestIdentity();
        PackagePath = nativePath;
        (void)TestSettings.CopyFrom(package.Settings());
        for (int i = 0; i < package.Count(); ++i) {
            const TFullQuestionInfo& info = *package.Info(i);
            m_entryNames.push_back(info.EntryName);
            if (!info.TurnOn) continue;
            TOneQuestionInfo q;
            q.QuestionIndex = i;
            q.CategoryId = info.Category;
            q.TicketId = info.Ticket;
            q.Weight = info.Prio;
            q.ShortText = info.Text;
            Questions.push_back(std::move(q));
        }
        Categories = package.Categories();
        Categories.push_back(Cp1251("0=Категория по-умолчанию"));
        Tickets = package.Tickets();
        Tickets.push_back(Cp1251("0=Билет по-умолчанию"));
        TMemoryStream picture;
        if (package.Picture(3, BackPictureName, picture)) BackPicture = picture.TakeBytes();
        Owner.Scripts.SetTestValues(&TestSettings.ScriptValues);
    }
    package.Close(false);
    return result;
}

void TTestingProcessInfo::StartTesting(const std::string& userName, std::int32_t userId, bool loggedIn) {
    Running = true;
    const std::uint64_t run = ++RunNumber;
    TestingStart = Now();
    Record.UserId = userId;
    Record.UserName = userName;
    const TTestSettings& s = TestSettings;
    const TClientHelloInformation& hello = Owner.Hello;
    const std::string empty;
    SetSys("SysWantedQuestionsCount", TVariant(0));
    SetSys("SysWantedNextQuestionIndex", TVariant(-1));
    SetSys("SysRightAnswerDialogWidth", TVariant(-70));
    SetSys("SysLastUserInputText", TVariant(empty));
    SetSys("SysLastUserAnswerIndex", TVariant(-1));
    SetSys("SysLastUserAnswerIndexes", TVariant(empty));
    SetSys("SysLastUserAnswerOrders", TVariant(empty));
    SetSys("SysLastUserAnswerConfs", TVariant(empty));
    SetSys("SysStrMessageRight", TVariant(Cp1251("ПРАВИЛЬНО!")));
    SetSys("SysStrMessageWrong", TVariant(Cp1251("НЕВЕРНО!")));
    SetSys("SysStrMessageHalfRight", TVariant(Cp1251("НЕТОЧНО ...")));
    SetSys("SysRemoteResolutionX", TVariant(hello.ScreenWidth));
    SetSys("SysRemoteResolutionY", TVariant(hello.ScreenHeight));
    SetSys("SysQuestionsPassed", TVariant(0));
    SetSys("SysUserIdent", TVariant(userId));
    SetSys("SysUserString", TVariant(userName));
    SetSys("SysTestName", TVariant(Owner.TestFile ? Owner.TestFile->Name : empty));
    SetSys("SysRemoteCompName", TVariant(hello.ComputerName));
    SetSys("SysRemoteUserName", TVariant(hello.UserName));
    SetSys("SysRemoteWindowsVersion", TVariant(hello.OsVersionText));
    SetSys("SysTotalQuestsCount", TVariant(static_cast<int>(Questions.size())));
    SetSys("SysTicketsCount", TVariant(static_cast<int>(Tickets.size())));
    SetSys("SysCategoriesCount", TVariant(static_cast<int>(Categories.size())));
    SetSys("SysTicketNumber", TVariant(RandomTicket()));
    SetSys("SysCategoryNumber", TVariant(RandomCategory()));
    SetSys("SysTimeLimitRule", TVariant(int{s.TimeLimitRule}));
    SetSys("SysTimeLimitValue", TVariant(s.TimeLimitValue));
    SetSys("SysShowAnswerRule", TVariant(int{s.ShowAnswerRule}));
    SetSys("SysAnswerAutoCloseSecs", TVariant(s.AnswerAutoCloseSecs));
    SetSys("SysSelectQuestsRule", TVariant(int{s.SelectQuestsRule}));
    SetSys("SysUseInternalDialog", TVariant(s.UseInternalDialog));
    SetSys("SysInternalDialogPrompt", TVariant(s.InternalDialogPrompt));
    SetSys("SysSelectQuestsRuleCount", TVariant(s.SelectQuestsRuleCount));
    SetSys("SysRandomizeAnswers", TVariant(s.RandomizeAnswers));
    SetSys("SysUseSkipQuests", TVariant(s.UseSkipQuests));
    SetSys("SysSkipQuestsMaxCount", TVariant(s.SkipQuestsMaxCount));
    SetSys("SysSkippedQuestsCount", TVariant(0));
    SetSys("SysMaxAssessesPoints", TVariant(s.MaxAssessesPoints));
    SetSys("SysCalcMarkRule", TVariant(int{s.CalcMarkRule}));
    SetSys("SysMaxMark", TVariant(s.MaxMark));
    SetSys("SysShowPremark", TVariant(s.ShowPremark));
    SetSys("SysCurrentMark", TVariant(-1.0));
    SetSys("SysMaxAvailPoints", TVariant(0));
    SetSys("SysCurUserPoints", TVariant(0));
    SetSys("SysUseAnimation", TVariant(s.UseAnimation));
    SetSys("SysAnimationSteps", TVariant(10));
    SetSys("SysCurrentMarkString", TVariant(empty));
    SetSys("SysCurrentMarkColor", TVariant(0));
    SetSys("SysShowQuestsPanel", TVariant(s.ShowQuestsPanel));
    SetSys("SysShowInterruptBtn", TVariant(s.ShowInterruptBtn));
    for (const char* name : {"SysNextQuestionIndex", "SysCurQuestionIndex", "SysCurQuestCategory",
                             "SysCurQuestTicket", "SysCurQuestType"})
        SetSys(name, TVariant(-1));
    SetSys("SysQuestText", TVariant(empty));
    SetSys("SysCurQuestTimeLimit", TVariant(0));
    SetSys("SysAnswerReason", TVariant(1));
    SetSys("SysCurQuestMaxPoints", TVariant(0));
    SetSys("SysCurQuestUserPoints", TVariant(0));
    SetSys("SysShowResultRule", TVariant(int{s.ShowResultRule}));
    SetSys("SysDialogsWidth", TVariant(500));
    SetSys("SysSaveResults", TVariant(true));
    SetSys("SysSesstionRemarks", TVariant(empty));
    SetSys("SysTestFinishReason", TVariant(0));
    SetSys("SysTotalAskQuestsCount", TVariant(CountToAsk()));

    ChooseNext(0);
    Owner.RunScript(TestSettings.StartScript);
    if (!StillRunning(run)) return;  // the user left while a script's dialog was open

    const int rule = RuleInForce();
    if (rule >= 4 && rule <= 7 && SysBool("SysUseInternalDialog") && HasRealChoice() && !AskTicketOrCategory()) {
        if (StillRunning(run)) {
            FinishReason = kFinishSelectionCancelled;
            Finish();
        }
        return;
    }
    if (!StillRunning(run)) return;
    SetSys("SysTotalAskQuestsCount", TVariant(CountToAsk()));
    ChooseNext(0);
    TestSettings.SelectQuestsRuleCount = Clamp32(SysInt("SysSelectQuestsRuleCount"));

    TServerPleasePrepareToTest prepare;
    prepare.UseAnimation = SysBool("SysUseAnimation");
    prepare.AnimationSteps = Clamp32(SysInt("SysAnimationSteps"));
    prepare.ShowQuestsPanel = SysBool("SysShowQuestsPanel");
    prepare.ShowInterruptBtn = SysBool("SysShowInterruptBtn");
    prepare.AllowReselectUser = loggedIn;
    prepare.QuestionCount = Clamp32(SysInt("SysTotalAskQuestsCount"));
    prepare.UserString = SysStr("SysUserString");
    prepare.TestTimeLimit = TestTimeLimit();
    prepare.BackColor = TestSettings.BackColor;
    prepare.BackPicture = BackPicture;
    prepare.BackPictureName = BackPictureName;
    prepare.BackPictureMode = TestSettings.BackPictureMode;
    Owner.Send(prepare);
    if (!StillRunning(run)) return;

    AddLog(1, Format(Cp1251("Начало тестирования. Предполагаемое количество задаваемых вопросов вопросов равно %d"),
                     {prepare.QuestionCount}));
    AddShortLog(1, Cp1251("Начало тестирования"));
    if (SysInt("SysNextQuestionIndex") == -1) FinishReason = kFinishAllDone;
    PutNextQuestion();
}

}  // namespace mirvex

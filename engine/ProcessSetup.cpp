// The run state: loading a test, starting testing, logs and variables.
#include "TestClient.h"

#include "VariantMath.h"
#include "util/Cp1251.h"
#include "util/FormatSettings.h"

namespace mirvex {

// The owner is held by reference and its script host, hello data and random generator are used
// throughout, so the owner must outlive this object.
TTestingProcessInfo::TTestingProcessInfo(TTestClient& owner) : Owner(owner) {}

// LoadTest hands the script host a pointer into TestSettings, so it is withdrawn here before this
// object goes away.
TTestingProcessInfo::~TTestingProcessInfo() { Owner.Scripts.SetTestValues(nullptr); }

// System values are stored in the owner's script host rather than here; the typed readers below
// convert whatever variant the host returns.
TVariant TTestingProcessInfo::Sys(TSys id) const { return Owner.Scripts.ReadSystemValue(id); }
std::int64_t TTestingProcessInfo::SysInt(TSys id) const { return VarInt(Sys(id)); }
double TTestingProcessInfo::SysFloat(TSys id) const { return VarFloat(Sys(id)); }
bool TTestingProcessInfo::SysBool(TSys id) const { return VarBool(Sys(id)); }
// A value that has no text form reads as an empty string.
std::string TTestingProcessInfo::SysStr(TSys id) const { return VarText(Sys(id)).value_or(std::string()); }
void TTestingProcessInfo::SetSys(TSys id, const TVariant& value) { Owner.Scripts.SetSystemValue(id, value); }

// Both logs stamp each entry with Now(): the full log goes into the saved record, the short log
// stays in ShortLog.
void TTestingProcessInfo::AddLog(std::uint8_t code, const std::string& text) {
    Record.Log += FormatLogEntry(code, Now(), text);
}

void TTestingProcessInfo::AddShortLog(std::uint8_t code, const std::string& text) {
    ShortLog += FormatLogEntry(code, Now(), text);
}

// Lines have the form "id=name", and this returns the integer before the first '='. For example
// "5=Algebra" gives 5. A line with no '=' is parsed whole, because find returns npos. An
// out-of-range position or a non-numeric prefix gives -1.
int TTestingProcessInfo::IdOfLine(const TStringList& lines, int position) const {
    if (position < 0 || position >= static_cast<int>(lines.size())) return -1;
    const std::string& line = lines[static_cast<std::size_t>(position)];
    return TryStrToInt(line.substr(0, line.find('='))).value_or(-1);
}

// Only the first line whose id matches is used. It yields the text after '=', and when that text
// is empty or there is no '=', the id in decimal. For example, id 7 with the line "7=" gives "7".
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

// The argument is a line position in Categories, not an id. Only enabled questions are in
// Questions, so only those are counted. An out-of-range position maps to id -1.
int TTestingProcessInfo::CategoryQuestionCount(int position) const {
    const int id = IdOfLine(Categories, position);
    int n = 0;
    for (const TOneQuestionInfo& q : Questions) n += q.CategoryId == id ? 1 : 0;
    return n;
}

// This is the same count as CategoryQuestionCount, but for the ticket line at the given position.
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
    DowntimeDays = 0;
    InterruptMessage.clear();
    ScriptInterruptReason.clear();
    Record.Reserved.clear();
    // The record's start time is restamped on every reset; StartTesting keeps its own
    // TestingStart.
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

// Returns 0 on success, 1 when the package cannot be opened, and 2 when no question is turned on.
// On failure the state stays reset, PackagePath stays empty and no script values are handed to the
// host.
int TTestingProcessInfo::LoadTest(const std::string& nativePath) {
    PackagePath.clear();
    Reset();
    TZipTest package;
    int result = 0;
    if (!package.Open(nativePath, "", true)) result = 1;
    else if (package.TurnOnCount() == 0) result = 2;
    if (result == 0) {
        // The record keeps only the text after the last '/', converted to Cp1251; a path without a
        // slash is used whole.
        const std::size_t slash = nativePath.rfind('/');
        Record.TestFileName = Utf8ToCp1251(slash == std::string::npos ? nativePath : nativePath.substr(slash + 1));
        Record.TestGuid = package.TestIdentity();
        PackagePath = nativePath;
        (void)TestSettings.CopyFrom(package.Settings());
        // m_entryNames gets every entry, disabled ones included, so a question's QuestionIndex is
        // its package position. That differs from its position in Questions, which holds only the
        // turned-on entries.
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
        // A line with id 0 is appended to each list so that questions left in category or ticket 0
        // can be counted, chosen and named.
        Categories = package.Categories();
        Categories.push_back(Cp1251("0=Категория по-умолчанию"));
        Tickets = package.Tickets();
        Tickets.push_back(Cp1251("0=Билет по-умолчанию"));
        TMemoryStream picture;
        // BackPicture is filled only when the package yields the picture; otherwise it stays empty
        // from Reset.
        if (package.Picture(3, BackPictureName, picture)) BackPicture = picture.TakeBytes();
        // The settings' script values are handed over only after the settings were copied in;
        // Reset and the destructor withdraw them again.
        Owner.Scripts.SetTestValues(&TestSettings.ScriptValues);
    }
    package.Close(false);
    return result;
}

void TTestingProcessInfo::StartTesting(const std::string& userName, std::int32_t userId, bool loggedIn) {
    Running = true;
    // The run number taken here lets the later StillRunning checks tell this run apart from one
    // that ended or started while a script or the window had control.
    const std::uint64_t run = ++RunNumber;
    TestingStart = Now();
    Record.UserId = userId;
    Record.UserName = userName;
    const TTestSettings& s = TestSettings;
    const TClientHelloInformation& hello = Owner.Hello;
    const std::string empty;
    // Every system value is seeded before the start script runs, so the script reads defaults and
    // test settings and may then override any of them.
    SetSys(TSys::WantedQuestionsCount, TVariant(0));
    SetSys(TSys::WantedNextQuestionIndex, TVariant(-1));
    SetSys(TSys::RightAnswerDialogWidth, TVariant(-70));
    SetSys(TSys::LastUserInputText, TVariant(empty));
    SetSys(TSys::LastUserAnswerIndex, TVariant(-1));
    SetSys(TSys::LastUserAnswerIndexes, TVariant(empty));
    SetSys(TSys::LastUserAnswerOrders, TVariant(empty));
    SetSys(TSys::LastUserAnswerConfs, TVariant(empty));
    SetSys(TSys::StrMessageRight, TVariant(Cp1251("ПРАВИЛЬНО!")));
    SetSys(TSys::StrMessageWrong, TVariant(Cp1251("НЕВЕРНО!")));
    SetSys(TSys::StrMessageHalfRight, TVariant(Cp1251("НЕТОЧНО ...")));
    SetSys(TSys::RemoteResolutionX, TVariant(hello.ScreenWidth));
    SetSys(TSys::RemoteResolutionY, TVariant(hello.ScreenHeight));
    SetSys(TSys::QuestionsPassed, TVariant(0));
    SetSys(TSys::UserIdent, TVariant(userId));
    SetSys(TSys::UserString, TVariant(userName));
    SetSys(TSys::TestName, TVariant(Owner.TestFile ? Owner.TestFile->Name : empty));
    SetSys(TSys::RemoteCompName, TVariant(hello.ComputerName));
    SetSys(TSys::RemoteUserName, TVariant(hello.UserName));
    SetSys(TSys::RemoteWindowsVersion, TVariant(hello.OsVersionText));
    SetSys(TSys::TotalQuestsCount, TVariant(static_cast<int>(Questions.size())));
    SetSys(TSys::TicketsCount, TVariant(static_cast<int>(Tickets.size())));
    SetSys(TSys::CategoriesCount, TVariant(static_cast<int>(Categories.size())));
    // Ticket and category "numbers" are line positions, drawn at random with a preference for
    // lines that have questions.
    SetSys(TSys::TicketNumber, TVariant(RandomTicket()));
    SetSys(TSys::CategoryNumber, TVariant(RandomCategory()));
    SetSys(TSys::TimeLimitRule, TVariant(int{s.TimeLimitRule}));
    SetSys(TSys::TimeLimitValue, TVariant(s.TimeLimitValue));
    SetSys(TSys::ShowAnswerRule, TVariant(int{s.ShowAnswerRule}));
    SetSys(TSys::AnswerAutoCloseSecs, TVariant(s.AnswerAutoCloseSecs));
    SetSys(TSys::SelectQuestsRule, TVariant(int{s.SelectQuestsRule}));
    SetSys(TSys::UseInternalDialog, TVariant(s.UseInternalDialog));
    SetSys(TSys::InternalDialogPrompt, TVariant(s.InternalDialogPrompt));
    SetSys(TSys::SelectQuestsRuleCount, TVariant(s.SelectQuestsRuleCount));
    SetSys(TSys::RandomizeAnswers, TVariant(s.RandomizeAnswers));
    SetSys(TSys::UseSkipQuests, TVariant(s.UseSkipQuests));
    SetSys(TSys::SkipQuestsMaxCount, TVariant(s.SkipQuestsMaxCount));
    SetSys(TSys::SkippedQuestsCount, TVariant(0));
    SetSys(TSys::MaxAssessesPoints, TVariant(s.MaxAssessesPoints));
    SetSys(TSys::CalcMarkRule, TVariant(int{s.CalcMarkRule}));
    SetSys(TSys::MaxMark, TVariant(s.MaxMark));
    SetSys(TSys::ShowPremark, TVariant(s.ShowPremark));
    SetSys(TSys::CurrentMark, TVariant(-1.0));
    SetSys(TSys::MaxAvailPoints, TVariant(0));
    SetSys(TSys::CurUserPoints, TVariant(0));
    SetSys(TSys::UseAnimation, TVariant(s.UseAnimation));
    SetSys(TSys::AnimationSteps, TVariant(10));
    SetSys(TSys::CurrentMarkString, TVariant(empty));
    SetSys(TSys::CurrentMarkColor, TVariant(0));
    SetSys(TSys::ShowQuestsPanel, TVariant(s.ShowQuestsPanel));
    SetSys(TSys::ShowInterruptBtn, TVariant(s.ShowInterruptBtn));
    for (const TSys id : {TSys::NextQuestionIndex, TSys::CurQuestionIndex, TSys::CurQuestCategory,
                          TSys::CurQuestTicket, TSys::CurQuestType})
        SetSys(id, TVariant(-1));
    SetSys(TSys::QuestText, TVariant(empty));
    SetSys(TSys::CurQuestTimeLimit, TVariant(0));
    SetSys(TSys::AnswerReason, TVariant(1));
    SetSys(TSys::CurQuestMaxPoints, TVariant(0));
    SetSys(TSys::CurQuestUserPoints, TVariant(0));
    SetSys(TSys::ShowResultRule, TVariant(int{s.ShowResultRule}));
    SetSys(TSys::DialogsWidth, TVariant(500));
    SetSys(TSys::SaveResults, TVariant(true));
    SetSys(TSys::SesstionRemarks, TVariant(empty));
    SetSys(TSys::TestFinishReason, TVariant(0));
    // The count is computed here so the start script can see it. It is computed again after the
    // script and the dialog, which may change the rule, the quota or the chosen line.
    SetSys(TSys::TotalAskQuestsCount, TVariant(CountToAsk()));

    // Choosing before the script gives the script a proposed NextQuestionIndex; CurQuestionIndex
    // is still -1 at this point.
    ChooseNext(0);
    Owner.RunScript(TestSettings.StartScript);
    if (!StillRunning(run)) return;  // the user left while a script's dialog was open

    const int rule = RuleInForce();
    // The choice dialog is shown only for the ticket and category rules 4 to 7, and only when more
    // than one line has questions. A cancel ends the run with the cancelled reason, unless the run
    // has already ended.
    if (rule >= 4 && rule <= 7 && SysBool(TSys::UseInternalDialog) && HasRealChoice() && !AskTicketOrCategory()) {
        if (StillRunning(run)) {
            FinishReason = kFinishSelectionCancelled;
            Finish();
        }
        return;
    }
    if (!StillRunning(run)) return;
    SetSys(TSys::TotalAskQuestsCount, TVariant(CountToAsk()));
    // The first question is chosen again, with whatever settings the script and the dialog left.
    ChooseNext(0);
    // QuotaChoice reads its quota from TestSettings, so the script's value is copied back here.
    TestSettings.SelectQuestsRuleCount = Clamp32(SysInt(TSys::SelectQuestsRuleCount));

    TServerPleasePrepareToTest prepare;
    prepare.UseAnimation = SysBool(TSys::UseAnimation);
    prepare.AnimationSteps = Clamp32(SysInt(TSys::AnimationSteps));
    prepare.ShowQuestsPanel = SysBool(TSys::ShowQuestsPanel);
    prepare.ShowInterruptBtn = SysBool(TSys::ShowInterruptBtn);
    prepare.AllowReselectUser = loggedIn;
    // The count sent to the window is the system value, which the start script may have changed.
    prepare.QuestionCount = Clamp32(SysInt(TSys::TotalAskQuestsCount));
    prepare.UserString = SysStr(TSys::UserString);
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
    // When nothing could be chosen, the reason is set first; PutNextQuestion then finishes the run
    // on index -1.
    if (SysInt(TSys::NextQuestionIndex) == -1) FinishReason = kFinishAllDone;
    PutNextQuestion();
}

}  // namespace mirvex

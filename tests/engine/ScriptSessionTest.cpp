// Scripts inside a session: dialogs, ini stores, programs, the run's
// state, interruption and keeping a run out of the statistics.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "EngineFixture.h"

namespace mirvex::testing {
namespace {

// Turns a CP1251 string from the engine into UTF-8 so it can be compared with the UTF-8 literals
// of these tests.
std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

// Collects the messages of the entries with code 6, in log order. These are the entries
// AddLineToLog writes, so a test can compare a script's output as one list.
std::vector<std::string> ScriptLines(const std::string& log) {
    std::vector<std::string> out;
    for (const auto& [code, message] : EngineSession::Entries(log))
        if (code == 6) out.push_back(message);
    return out;
}

// One after-answer script runs on the single question. Each call in it writes a tagged line, and
// the final comparison checks all fourteen lines in the order the script wrote them.
TEST_F(EngineSession, ScriptLibraryReachesTheUserAndTheRun) {
    builder.AddCategory(7, Cp1251("Физика"));
    auto q = TwoChoices("Q1");
    // The question's own extra text is what ShowMessageEx with index -1 sends as a rich-text user
    // text, which OnUserText then answers.
    SetText(q->ExtraTexts.Add()->RichText, "Подсказка к вопросу");
    Add(*q, 7);
    // This package-level extra text is what the ShowInputMessageEx call below shows, with its
    // placeholder still unexpanded, as the dialog handler checks.
    SetText(builder.Settings.ExtraTexts.Add()->RichText, "Имя: $SysTestName$");
    // Expected trace: the closed "Ввод" dialog gives -1 and leaves s as 'нач'. ShowMessageEx with
    // 0 or 9 sends nothing and gives -1. RemoteLoadFromIni returns the default 'def' until
    // RemoteSaveToIni stores 'saved', and the missing local key X falls back to 'def'. Index -1
    // and SysTotalQuestsCount both lie outside the question range.
    builder.Settings.AfterAnswerScript = Cp1251(R"(
var s: String; b, item: Integer;
s := 'нач';
b := ShowInputMessage('Ввод', 'Имя?', 'OK', s, 0, 1);
AddLineToLog('input ' + IntToStr(b) + ' ' + s);
s := 'нач';
b := ShowInputMessageEx('ВводEx', 1, 'OK|Отмена', s, 0);
AddLineToLog('inputex ' + IntToStr(b) + ' ' + s);
AddLineToLog('ex0 ' + IntToStr(ShowMessageEx('c', 0, 'OK', 0)));
AddLineToLog('ex9 ' + IntToStr(ShowMessageEx('c', 9, 'OK', 0)));
AddLineToLog('exq ' + IntToStr(ShowMessageEx('Вопрос', -1, 'Да|Нет', 0)));
item := 1;
b := ShowRadioMessage('R', 'Выбор', 'OK', 'a|b|c', item, 5, 2);
AddLineToLog('radio ' + IntToStr(b) + ' ' + IntToStr(item));
AddLineToLog('ini ' + RemoteLoadFromIni('S', 'K', 'def'));
RemoteSaveToIni('S', 'K', 'saved');
AddLineToLog('ini ' + RemoteLoadFromIni('S', 'K', 'def'));
LocalSaveToIni('L', 'K', 'местное');
AddLineToLog('local ' + LocalLoadFromIni('L', 'K', 'def') + ' ' + LocalLoadFromIni('L', 'X', 'def'));
if IsQuestionAnswered(SysCurQuestionIndex) then AddLineToLog('answered');
if not IsQuestionAnswered(-1) and not IsQuestionAnswered(SysTotalQuestsCount) then AddLineToLog('bounds');
AddLineToLog('cat ' + GetCategoryName(0) + ' ' + IntToStr(QuestsCountInCategory(0)) + ' '
  + GetTicketName(SysTicketsCount - 1) + ' ' + IntToStr(QuestsCountInTicket(0)));
AddLineToLog('remote ' + IntToStr(RemoteShellExecute('calc.exe', True, True)));
AddLineToLog('local shell ' + IntToStr(ShellExecute('sh -c "exit 3"', True, True)));
)");
    // Returning false stands for a dialog closed with no reply; true sends the reply as filled in
    // here.
    driver.OnMessageBox = [](const TServerPleaseAnswerMessageBox& box, TClientAnsweredMessageBox& reply) {
        if (U(box.Caption) == "Ввод") return false;  // closed without a reply
        if (U(box.Caption) == "ВводEx") {
            EXPECT_TRUE(box.UseRichText);
            // The rich text goes out with $SysTestName$ unreplaced; its value travels separately
            // in Values, as a "SysTestName=" line.
            EXPECT_EQ(U(box.RichText.RichText.Text()), "Имя: $SysTestName$\r\n");
            EXPECT_EQ(box.Values.Text.substr(0, 12), "SysTestName=");
            EXPECT_EQ(box.DialogKind, TMessageDialogKind::LineInput);
            EXPECT_EQ(U(box.ItemsOrInitialText), "нач");
            // Button 1 and this text come back to the script as "inputex 1 Пётр".
            reply.ButtonIndex = 1;
            reply.InputText = Cp1251("Пётр");
        } else if (box.Caption == "R") {
            EXPECT_EQ(box.DialogKind, TMessageDialogKind::RadioItems);
            EXPECT_EQ(box.ItemsOrInitialText, "a|b|c");
            EXPECT_EQ(box.InitialItem, 1);
            EXPECT_EQ(box.AutoCloseSecs, 5);
            EXPECT_EQ(box.IconKind, 2);
            // No script argument gives this width; the engine fills it in for the radio dialog.
            EXPECT_EQ(box.DialogWidth, 500);
            EXPECT_FALSE(box.UseRichText);
            // ButtonIndex stays at its default, so the script's line reads "radio 0 2": button 0,
            // item 2.
            reply.ItemIndex = 2;
        }
        return true;
    };
    // The value returned is the button index the script sees, which gives "exq 1".
    driver.OnUserText = [](const TServerPleaseAnswerUserText& t) {
        EXPECT_EQ(U(t.Text.RichText.Text()), "Подсказка к вопросу\r\n");
        EXPECT_EQ(U(t.ButtonCaptions), "Да|Нет");
        return 1;
    };
    // Only RemoteShellExecute reaches the window, and its result 42 becomes "remote 42". The local
    // ShellExecute runs beside the engine and yields the command's own exit code 3.
    driver.OnShellExecute = [](const TServerPleaseShellExecute& s) {
        EXPECT_EQ(s.CommandLine, "calc.exe");
        EXPECT_TRUE(s.Hidden);
        EXPECT_TRUE(s.Wait);
        return 42;
    };
    // Each question is answered with its first choice.
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    EXPECT_EQ(ScriptLines(Saved().Log),
              (std::vector<std::string>{"input -1 нач", "inputex 1 Пётр", "ex0 -1", "ex9 -1", "exq 1", "radio 0 2",
                                        "ini def", "ini saved", "local местное def", "answered", "bounds",
                                        "cat Физика 1 Билет по-умолчанию 1", "remote 42", "local shell 3"}));
    // Index 0 and 9 sent nothing: one rich-text message in all.
    EXPECT_EQ(driver.Sent<TServerPleaseAnswerUserText>().size(), 1u);
    // The remote store is kept by the driver; the local one is the file ScriptData.ini in the test
    // folder.
    EXPECT_EQ(driver.RemoteIni["S"]["K"], "saved");
    std::ifstream ini(folder / "ScriptData.ini", std::ios::binary);
    std::stringstream content;
    content << ini.rdbuf();
    // The search uses CP1251 bytes, the encoding in which the value was written to the file.
    EXPECT_NE(content.str().find(Cp1251("K=местное")), std::string::npos);
    // No request to the window is left waiting once the run has finished.
    EXPECT_EQ(driver.Engine().PendingCount(), 0u);
}

// Whatever dialog kind the reply claims to be, the script still receives its button index.
TEST_F(EngineSession, ReplyOfAnotherDialogKindStillGivesItsButton) {
    Add(*TwoChoices("Q1"));
    builder.Settings.AfterAnswerScript =
        "var item: Integer; s: String; item := 1; s := 'x';\n"
        "AddLineToLog(IntToStr(ShowComboMessage('c', 'm', 'A|B|C', 'a|b', item, 0, 1)) + ' ' + IntToStr(item));\n"
        "AddLineToLog(IntToStr(ShowInputMessage('c', 'm', 'A|B|C', s, 0, 1)) + ' ' + s);";
    // Every dialog is answered as if it were a plain message box with button 2, along with an item
    // and a text that the script never receives.
    driver.OnMessageBox = [](const TServerPleaseAnswerMessageBox&, TClientAnsweredMessageBox& reply) {
        reply.DialogKind = 0;  // a plain message box's reply
        reply.ButtonIndex = 2;
        reply.ItemIndex = 0;
        reply.InputText = "y";
        return true;
    };
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    // Button 2 reaches both calls, but item stays 1 and s stays 'x', giving "2 1" and "2 x".
    EXPECT_EQ(ScriptLines(Saved().Log), (std::vector<std::string>{"2 1", "2 x"}));
}

// Asking for category 99, which the package does not have, stops the script at that call, so
// 'after' is never logged. The script still runs again before the second question, and both
// answers are recorded.
TEST_F(EngineSession, ScriptErrorStopsTheScriptButNotTheRun) {
    Add(*TwoChoices("Q1"));
    Add(*TwoChoices("Q2"));
    builder.Settings.BeforeQuestionScript = "AddLineToLog('before'); AddLineToLog(GetCategoryName(99)); AddLineToLog('after');";
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    // One "before" per question, for two questions.
    EXPECT_EQ(ScriptLines(Saved().Log), (std::vector<std::string>{"before", "before"}));
    EXPECT_EQ(Saved().Answers.size(), 2u);
    EXPECT_EQ(Process().FinishReason, kFinishAllDone);
}

// The start script asks to interrupt before any question, yet one question is still put and
// answered. Only then does the run stop with kFinishScript.
TEST_F(EngineSession, InterruptTestTakesEffectAfterTheNextAnswer) {
    for (const char* text : {"Q1", "Q2", "Q3"}) Add(*TwoChoices(text));
    builder.Settings.StartScript = "InterruptTest('');";
    builder.Settings.AfterAnswerScript = "SysSesstionRemarks := 'early';";
    // The finish script reports the finish reason through the local ini store, so the test can
    // read it back after the run.
    builder.Settings.FinishScript = "SysSesstionRemarks := 'late'; LocalSaveToIni('run', 'reason', IntToStr(SysTestFinishReason));";
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    EXPECT_EQ(PutTexts().size(), 1u);
    EXPECT_EQ(Process().FinishReason, kFinishScript);
    const TSingleRecord& record = Saved();
    EXPECT_EQ(record.Answers.size(), 1u);
    // InterruptTest was given an empty reason, so the text ends right after "Причина:".
    EXPECT_TRUE(HasEntry(record.Log, 2, "Прерывание теста скриптом. Причина:  "));
    EXPECT_EQ(record.Remarks, "early");  // what the finish script sets comes too late
    // kFinishScript is held as 5 in SysTestFinishReason.
    EXPECT_EQ(driver.Engine().LocalLoadFromIni("run", "reason", ""), "5");
    // The window goes back to the start once, with no result window before it.
    EXPECT_EQ(driver.Host.BackToStartCount, 1);
    EXPECT_TRUE(driver.Sent<TServerPleaseWatchTestResult>().empty());
    // Neither the right answer nor a message follows the interrupting answer.
    EXPECT_TRUE(driver.Sent<TServerPleaseAnswerMessageBox>().empty());
}

// With SysSaveResults cleared, the host receives no record and neither log gets its closing entry.
// Even so, the finish script runs, the result window is shown and the window returns to the start.
TEST_F(EngineSession, RunKeptOutOfTheStatisticsStillFinishes) {
    Add(*TwoChoices("Q1"));
    builder.Settings.StartScript = "SysSaveResults := False;";
    builder.Settings.FinishScript = "LocalSaveToIni('run', 'finished', 'yes');";
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    EXPECT_TRUE(driver.Host.Saved.empty());
    EXPECT_FALSE(HasEntry(Process().ShortLog, 5, "Тестирование завершено"));
    EXPECT_FALSE(HasEntry(Process().Record.Log, 5, "Все вопросы отработаны. Тестирование завершено."));
    EXPECT_EQ(driver.Engine().LocalLoadFromIni("run", "finished", ""), "yes");
    EXPECT_EQ(driver.Sent<TServerPleaseWatchTestResult>().size(), 1u);
    EXPECT_EQ(driver.Host.BackToStartCount, 1);
}

// The question text and one answer text hold placeholders. The packet sends them unexpanded with
// the values beside them, while the engine's log expands them.
TEST_F(EngineSession, PlaceholdersTravelWithTheTextAndFillTheLog) {
    // "$Ответ$" is the right answer (priority 1), so the logged answer text "42" shows that
    // expansion reaches answer texts too.
    Add(*MakeQuestion(TQuestionType::SingleChoice, {{"$Ответ$", 1}, {"нет", 0}},
                      "Вопрос из $SysTotalQuestsCount$ на $Кому$"));
    TScriptValueInfo* value = builder.Settings.ScriptValues.Add();
    // Values of a stored package are numbers, dates and flags: a variant's
    // stored image carries no string.
    value->ValueKind = TScriptValueKind::Float;
    value->Name = Cp1251("Кому");
    // A float value goes to the window as "2,5", with a comma as the decimal mark.
    value->Value = TVariant(2.5);
    TScriptValueInfo* answer = builder.Settings.ScriptValues.Add();
    answer->ValueKind = TScriptValueKind::Integer;
    answer->Name = Cp1251("Ответ");
    answer->Value = TVariant(42);
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    const auto put = driver.Sent<TServerPleaseAnswerQuestion>();
    ASSERT_EQ(put.size(), 1u);
    // Values lists the system count first, then the package's values in the order they were added,
    // each as Name=value ending in CRLF.
    EXPECT_EQ(U(put[0]->Values.Text), "SysTotalQuestsCount=1\r\nКому=2,5\r\nОтвет=42\r\n");
    // In the log the question reads "Вопрос из 1 на 2,5", with both placeholders replaced.
    EXPECT_TRUE(HasEntry(Saved().Log, 3,
                         "Задан вопрос № 1. Индекс 0. Вес 1. Билет \"Билет по-умолчанию\". Категория \"Категория "
                         "по-умолчанию\"\r\nКраткий текст вопроса : \"Вопрос из 1 на 2,5\r\n\"\r\nОтветы на "
                         "вопрос:\r\n1. Приоритет 1. Текст: \"42\"\r\n2. Приоритет 0. Текст: \"нет\"\r\n"));
    EXPECT_TRUE(HasEntry(Saved().Log, 4, "Ответ пользователя: \"42\"\r\nТекущая оценка    1,000"));
}

TEST_F(EngineSession, HookScriptsChangeTheRulesOfTheRun) {
    for (int i = 0; i < 6; ++i) Add(*TwoChoices("Q" + std::to_string(i)));
    // The start script switches to two random questions; each question's
    // script gives it a time limit that depends on its position.
    builder.Settings.StartScript = "SysSelectQuestsRule := 2; SysSelectQuestsRuleCount := 2; SysTimeLimitRule := 3;";
    // The before-question script runs for each question, so the limit follows its index: index 2
    // gets 30.
    builder.Settings.BeforeQuestionScript = "SysTimeLimitValue := 10 * (SysCurQuestionIndex + 1);";
    // Show-answer rule 2 makes a message box follow each answer; for a right answer its text is
    // SysStrMessageRight.
    builder.Settings.AfterAnswerScript = Cp1251("SysShowAnswerRule := 2; SysStrMessageRight := 'Да!';");
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    EXPECT_EQ(driver.LastPrepare()->QuestionCount, 2);
    const auto put = driver.Sent<TServerPleaseAnswerQuestion>();
    ASSERT_EQ(put.size(), 2u);
    for (const auto* q : put) {
        // Texts "Q0".."Q5" were added in index order, so the digits after "Q" are the question's
        // index: "Q3" gives 3 and an expected limit of 40.
        const int index = std::stoi(U(q->Text.RichText.Text()).substr(1));
        EXPECT_EQ(q->QuestionTimeLimit, 10 * (index + 1));
    }
    // Both answers are right, one box each, so the first box carries the right-answer text.
    const auto boxes = driver.Sent<TServerPleaseAnswerMessageBox>();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->MessageText, Cp1251("Да!"));
}

// Package values named after system variables never shadow them. The start script's assignment
// reaches SysSaveResults, so no record is saved.
TEST_F(EngineSession, ATestValueNamedLikeASystemVariableNeverHidesIt) {
    Add(*TwoChoices("Q1"));
    // A package made elsewhere may hold such names, in any letter case.
    for (const char* name : {"SysSaveResults", "syscurrentmark"}) {
        TScriptValueInfo* value = builder.Settings.ScriptValues.Add();
        value->ValueKind = TScriptValueKind::Boolean;
        value->Name = name;
        value->Value = TVariant(true);
    }
    builder.Settings.StartScript = "SysSaveResults := False;";
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    EXPECT_TRUE(driver.Host.Saved.empty());
    // Sys reads the system variable itself, which holds False although the package value of that
    // name is True.
    EXPECT_FALSE(VarBool(Sys("SysSaveResults")));
    // A later run of the same program still reaches the system variable.
    ASSERT_TRUE(driver.Run(file));
    EXPECT_TRUE(driver.Host.Saved.empty());
    // The second run ends normally, and its start script again keeps it out of the saved records.
    EXPECT_EQ(VarInt(Sys("SysTestFinishReason")), kFinishAllDone);
}

TEST(EngineScripts, AMarkThatIsNotFiniteIsStoredAndShownAsNoMark) {
    struct Case {
        const char* Script;
        bool Premark;
        const char* StrMark;
    };
    // Arithmetic overflow stops the script before it can store infinity;
    // a package's own value can still hold one.
    const Case cases[] = {
        {"var x: Float; x := 1e308; x := x * 10; SysCurrentMark := x;", false, "1"},
        {"SysCurrentMark := Huge;", false, "-1"},
        {"SysCurrentMark := Huge;", true, "Оценка не определена"},
        {"SysCurrentMark := Huge - Huge;", false, "1"},  // EInvalidOp: the script stops
    };
    // Each case uses a fresh rig. The package value Huge holds infinity, and under CalcMarkRule 2
    // the start script sets the mark to 1 before the after-answer script tries to replace it.
    // Overflow (1e308 * 10) and Huge - Huge stop the script, so the mark stays 1. Assigning Huge
    // stores the infinity.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Script);
        TSessionRig rig;
        rig.Add(*TwoChoices("Q1"));
        TScriptValueInfo* huge = rig.builder.Settings.ScriptValues.Add();
        huge->ValueKind = TScriptValueKind::Float;
        huge->Name = "Huge";
        huge->Value = TVariant(std::numeric_limits<double>::infinity());
        rig.builder.Settings.CalcMarkRule = 2;
        // ShowPremark decides the text of a stored infinity: "-1" without it, "Оценка не
        // определена" with it.
        rig.builder.Settings.ShowPremark = c.Premark;
        rig.builder.Settings.StartScript = "SysCurrentMark := 1;";
        rig.builder.Settings.AfterAnswerScript = c.Script;
        rig.AnswerAll([](const auto&) { return Single(0); });
        ASSERT_TRUE(rig.RunSession());
        EXPECT_EQ(U(rig.Saved().StrMark), c.StrMark);
        // Whatever the script did, neither the record nor the result window gets a non-finite
        // number.
        EXPECT_TRUE(std::isfinite(rig.Saved().Mark));
        const auto results = rig.driver.Sent<TServerPleaseWatchTestResult>();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(std::isfinite(results[0]->Mark));
        // A mark other than "1" means the infinity was stored, and it shows as -1 in both the
        // record and the result window.
        if (std::string(c.StrMark) != "1") {
            EXPECT_EQ(rig.Saved().Mark, -1);
            EXPECT_EQ(results[0]->Mark, -1);
        }
    }
}

TEST_F(EngineSession, ANulInsideAnAnswerOrAScriptLineNeverForgesAnEntry) {
    Add(*MakeQuestion(TQuestionType::TypedInput, {{"x", 1}}));
    // #0 puts a NUL into the script's line, followed by text laid out like a further entry with a
    // code, a time, a tab and a message.
    builder.Settings.AfterAnswerScript = "AddLineToLog('a' + #0 + '0601.01.2000 0:00:00' + #9 + 'forged');";
    AnswerAll([](const auto&) {
        TQuestionResult r;
        r.ResultKind = 3;
        // The length 29 keeps the embedded NUL, which a C-string constructor would stop at: 1 for
        // x, 1 for the NUL, 20 for the time text with its prefix, 1 tab and 6 for "forged".
        // Splitting the literal after \0 stops the digits that follow from being read into an
        // octal escape.
        r.TypedText = std::string("x\0" "0401.01.2000 0:00:00\tforged", 29);
        return r;
    });
    ASSERT_TRUE(RunSession());
    const std::string& log = Saved().Log;
    // No entry may carry the forged time.
    for (const TLogEntry& e : SplitLog(log)) EXPECT_NE(e.TimeText, "01.01.2000 0:00:00") << e.Message;
    // The NUL became a space and the tab stayed, all inside the one script entry.
    EXPECT_TRUE(HasEntry(log, 6, "a 0601.01.2000 0:00:00\tforged"));
    EXPECT_TRUE(HasEntry(log, 4, "Ответ пользователя: Пользователь ввел строку \"x 0401.01.2000 0:00:00\tforged\"\r\n"
                                 "Текущая оценка    1,000"));
    // Every entry: start, question, answer, script line, finish; each NUL
    // is the end of one entry.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\0'), 5);
}

}  // namespace
}  // namespace mirvex::testing

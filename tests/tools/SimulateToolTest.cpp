// mirvex-build simulate: a whole test played from a plan, read back from
// its JSON with Debian's Python (json module).
#include <gtest/gtest.h>

#include "ToolTest.h"
#include "package/PackageBuilder.h"
#include "util/Cp1251.h"

namespace mirvex {
namespace {

// Stores UTF-8 text as CP1251, split into lines, as the plain text of a rich-text field; the
// simulator's JSON later shows it under RichText.PlainText.
void SetText(TRTFText& text, const std::string& utf8) { text.PlainText = SplitLines(Cp1251(utf8)); }

class SimulateToolTest : public TToolTest {
protected:
    // Four questions: single choice, multiple choice, typed input and
    // matching, with scripts that log what the plan's dialogs gave back;
    // `afterAnswer` (UTF-8) runs after each answer.
    std::string Package(const std::string& afterAnswer = {}) {
        // Each test builds one package file in the scratch folder and plays it with the simulate
        // command.
        TPackageBuilder b;
        b.Settings.TimeLimitRule = 0;
        // With answers shuffled, the order a run shows depends on --seed, which the seed test
        // compares between two runs.
        b.Settings.RandomizeAnswers = true;
        b.Settings.ShowResultRule = 0;
        // The mark's text holds $SysCurrentMark$. Because it is present, the user-text window
        // comes before the result window at the end of a run.
        TUserTextWithAttach* mark = b.Settings.AddMark(Cp1251("0 5 255 Оценка"));
        mark->Present = true;
        SetText(mark->Text.RichText, "Итог: $SysCurrentMark$");
        // A fixed identity. The journal test builds a second package with another identity, and
        // resuming that package from this package's journal is refused.
        b.SetIdentity("{11111111-2222-3333-4444-555555555555}");
        // The input dialog starts with the default text 'нет'. It logs the button and the text
        // that came back, then a value read through RemoteLoadFromIni. A plan answering with
        // button 0 and "Пётр" logs "input 0 Пётр"; a plan with no dialogs gives "input -1 нет".
        b.Settings.StartScript = Cp1251(
            "var s: String; b: Integer;\n"
            "s := 'нет';\n"
            "b := ShowInputMessage('Ввод', 'Имя', 'OK', s, 0, 1);\n"
            "AddLineToLog('input ' + IntToStr(b) + ' ' + s);\n"
            "AddLineToLog('ini ' + RemoteLoadFromIni('Раздел', 'Ключ', 'нет'));\n");
        b.Settings.AfterAnswerScript = Cp1251(afterAnswer);
        // Adds one question with its answers and their priorities, and names its entry Q1, Q2 and
        // so on in the order of the calls.
        const auto add = [&](TQuestionType type, std::vector<std::pair<const char*, int>> answers, const char* text) {
            TTestQuestion q;
            q.QuestionType = type;
            SetText(q.RichText, text);
            for (const auto& [t, prio] : answers) {
                TTestAnswer* a = q.Answers.Add();
                SetText(a->RichText, t);
                a->Priority = prio;
            }
            // The first answer is the left item l1 with r1 as its pair, and the other two are the
            // right items r1 and r2. So a plan's {"l1": ["r1"]} matches, while {"l1": ["r2"]}
            // gives outcome 0 in the first test.
            if (type == TQuestionType::Conformity) {
                q.Answers.Items(0)->Conformity = {true, "r1", "l1"};
                q.Answers.Items(1)->Conformity = {false, "", "r1"};
                q.Answers.Items(2)->Conformity = {false, "", "r2"};
            }
            TFullQuestionInfo info;
            info.Text = Cp1251(text);
            // The counter is a fixture member, so a second Package call on the same fixture would
            // go on from Q5.
            info.EntryName = "Q" + std::to_string(++m_count);
            b.AddQuestion(info, q);
        };
        add(TQuestionType::SingleChoice, {{"нет", 0}, {"да", 1}, {"может", 0}}, "Первый");
        add(TQuestionType::MultipleChoice, {{"a", 1}, {"b", 0}, {"c", 1}}, "Второй");
        add(TQuestionType::TypedInput, {{"Москва\xC2\xA6Moscow", 1}}, "Третий");
        add(TQuestionType::Conformity, {{"лево", 0}, {"право 1", 0}, {"право 2", 0}}, "Четвёртый");
        const std::string path = (m_dir / "test.mtp").string();
        // EXPECT rather than ASSERT, so the path is still returned and the run that follows
        // reports its own error.
        EXPECT_TRUE(b.Write(path).Ok());
        return path;
    }

    // Evaluates a Python expression over the document `doc`.
    std::string Query(const std::string& json, const std::string& expr) {
        const std::string file = WriteText("out.json", json);
        const std::string script = WriteText("q.py", "import json,sys\ndoc=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                                                     "r=" + expr + "\nprint(r if isinstance(r,str) else json.dumps(r,ensure_ascii=False))\n");
        const std::string out = (m_dir / "q.out").string();
        const int raw = std::system(("/usr/bin/python3 '" + script + "' '" + file + "' >'" + out + "' 2>&1").c_str());
        std::string result = ReadAll(out);
        if (!result.empty() && result.back() == '\n') result.pop_back();
        return WIFEXITED(raw) && WEXITSTATUS(raw) == 0 ? result : "python failed: " + result;
    }

    // Only Package's question naming uses this counter.
    int m_count = 0;
};

TEST_F(SimulateToolTest, PlaysAPlanFromLoginToTheRecord) {
    const std::string package = Package();
    // Иванов, in a group, has a password and id 7; Петров stands outside any group.
    const std::string users = WriteText("users.yaml",
                                        "- group: \"10 класс\"\n"
                                        "  users:\n"
                                        "    - {name: \"Иванов\", password: \"секрет\", id: 7}\n"
                                        "- {name: \"Петров\"}\n");
    // The first login uses a wrong password, so the server asks again. Question 2 is skipped and
    // comes back after question 4, where the step "right" answers it.
    const std::string plan = WriteText("plan.yaml",
                                       "login:\n"
                                       "  - {name: \"Иванов\", password: \"не тот\"}\n"
                                       "  - {name: \"Иванов\", password: \"секрет\"}\n"
                                       "steps:\n"
                                       "  - answer: [2]\n"
                                       "    seconds: 12\n"
                                       "  - skip: 4\n"
                                       "  - answer: \"г. Москва\"\n"
                                       "  - answer: {\"l1\": [\"r2\"]}\n"
                                       "  - answer: right\n"
                                       "dialogs:\n"
                                       "  - {button: 0, text: \"Пётр\"}\n"
                                       "ini: {\"Раздел/Ключ\": \"значение\"}\n");
    const std::string stat = (m_dir / "Stat.dat").string();
    // --login-mode 2 checks the login against the users file; the prompt text shows up in the
    // first packet.
    const RunResult r = Run("simulate '" + package + "' --plan '" + plan + "' --seed 7 --login-mode 2 --users '" +
                            users + "' --prompt 'Кто вы?' --stat '" + stat + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Query(r.out, "doc['finish_reason']"), "1");
    // Two login windows because of the wrong password, then the message box of the start script's
    // input dialog.
    EXPECT_EQ(Query(r.out, "[p['class'] for p in doc['packets'] if p['dir']=='to_ui'][:3]"),
              "[\"TServerPleaseLogin\", \"TServerPleaseLogin\", \"TServerPleaseAnswerMessageBox\"]");
    EXPECT_EQ(Query(r.out, "[p for p in doc['packets'] if p['class']=='TServerPleaseLogin'][1]['Message']"),
              "Введенный пароль неверен!");
    EXPECT_EQ(Query(r.out, "doc['packets'][0]['LoginPrompt']"), "Кто вы?");
    // The skipped second question is asked again last, so five questions are asked for four.
    EXPECT_EQ(Query(r.out, "[p['CurrentQuestion'] for p in doc['packets'] if p['class']=='TServerPleaseAnswerQuestion']"),
              "[1, 2, 3, 4, 2]");
    // The step's "seconds: 12" is the time reported for the first answer.
    EXPECT_EQ(Query(r.out, "[p['SecondsSpent'] for p in doc['packets'] if p['class']=='TClientAnsweredQuestion'][0]"), "12");
    // One outcome per asked question in the order asked: the skip and the wrong matching give 3
    // and 0, and the other answers 2.
    EXPECT_EQ(Query(r.out, "[a['Outcome'] for a in doc['record']['Answers']]"), "[2, 3, 2, 0, 2]");
    EXPECT_EQ(Query(r.out, "doc['record']['UserName']"), "Иванов");
    // The id comes from the users file, not from the plan.
    EXPECT_EQ(Query(r.out, "doc['record']['UserId']"), "7");
    EXPECT_EQ(Query(r.out, "doc['record']['Id']"), "1");
    // Code 6 picks the lines the start script wrote with AddLineToLog.
    EXPECT_EQ(Query(r.out, "[e['Message'] for e in doc['record']['Log'] if e['Code']==6]"),
              "[\"input 0 Пётр\", \"ini значение\"]");
    EXPECT_EQ(Query(r.out, "doc['variables']['SysUserIdent']"), "7");
    EXPECT_EQ(Query(r.out, "doc['variables']['SysTestFinishReason']"), "1");
    // The result window follows the mark text, which takes no plan entry.
    EXPECT_EQ(Query(r.out, "[p['class'] for p in doc['packets'] if p['dir']=='to_ui'][-2:]"),
              "[\"TServerPleaseAnswerUserText\", \"TServerPleaseWatchTestResult\"]");

    // The record reached the statistics file through the real layer.
    const RunResult dump = Run("dump '" + stat + "'");
    ASSERT_EQ(dump.status, 0) << dump.err;
    // dump prints the statistics file as JSON, so the same Query reads it.
    EXPECT_EQ(Query(dump.out, "[x['UserName'] for x in doc['Records']]"), "[\"Иванов\"]");
}

TEST_F(SimulateToolTest, SeedRepeatsTheRunAndAPlanWithoutStepsInterrupts) {
    const std::string package = Package();
    // Two steps for four questions: the run stops at the third.
    const std::string plan = WriteText("plan.yaml", "steps:\n  - answer: wrong\n  - answer: right\n");
    const std::string order =
        "[[a['RichText']['PlainText'] for a in p['Answers']] for p in doc['packets'] if p['class']=='TServerPleaseAnswerQuestion']";
    const RunResult a = Run("simulate '" + package + "' --plan '" + plan + "' --seed 3");
    const RunResult b = Run("simulate '" + package + "' --plan '" + plan + "' --seed 3");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(Query(a.out, order), Query(b.out, order));
    // "wrong" gives outcome 0 and "right" gives 2.
    EXPECT_EQ(Query(a.out, "[x['Outcome'] for x in doc['record']['Answers']]"), "[0, 2]");
    // The third question finds no step: the window interrupts the run.
    EXPECT_EQ(Query(a.out, "doc['finish_reason']"), "12");
    // Finish reason 12 here against 1 for a run that ends normally; the interrupting packet
    // carries reason code 0.
    EXPECT_EQ(Query(a.out, "[p['ReasonCode'] for p in doc['packets'] if p['class']=='TClientInterruptedTesting']"), "[0]");
    // No dialog answer in the plan: the start script's input gets no reply.
    EXPECT_EQ(Query(a.out, "[e['Message'] for e in doc['record']['Log'] if e['Code']==6][0]"), "input -1 нет");
}

TEST_F(SimulateToolTest, CancelledLoginLeavesNoRecord) {
    const std::string package = Package();
    const std::string plan = WriteText("plan.yaml", "login: {cancel: true}\n");
    const RunResult r = Run("simulate '" + package + "' --plan '" + plan + "' --login-mode 1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Query(r.out, "doc['record']"), "null");
    // A cancelled login sends just the login request and the client's reply, and no question
    // follows.
    EXPECT_EQ(Query(r.out, "[p['class'] for p in doc['packets']]"), "[\"TServerPleaseLogin\", \"TClientLogedIn\"]");
}

TEST_F(SimulateToolTest, BadInputIsReported) {
    const std::string package = Package();
    struct Case {
        const char* Plan;
        const char* Message;
    };
    // YAML errors name the plan file with line and column; errors in meaning name the key and the
    // value.
    const Case cases[] = {
        {"steps: 3\n", "bad.yaml:1:8: ошибка: steps: ожидается список шагов"},
        {"steps:\n  - answer: [9]\n", "answer: нет ответа номер 9"},
        {"steps:\n  - dance: true\n", "bad.yaml:2:5: ошибка: steps: в шаге нужен один из ключей answer"},
        {"steps: [\n", "bad.yaml:2:1: ошибка: не найдена закрывающая квадратная скобка"},
        {"ini: {\"NoSlash\": 1}\n", "ini: «NoSlash» — не «Раздел/Ключ»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Plan);
        const std::string plan = WriteText("bad.yaml", c.Plan);
        const RunResult r = Run("simulate '" + package + "' --plan '" + plan + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.Message), std::string::npos) << r.err;
    }
    // A missing package gives status 1, while a missing --plan or a bad --login-mode gives the
    // usage status 2.
    EXPECT_EQ(Run("simulate '" + (m_dir / "missing.mtp").string() + "' --plan x.yaml").status, 1);
    EXPECT_EQ(Run("simulate '" + package + "'").status, 2);
    EXPECT_EQ(Run("simulate '" + package + "' --plan p --login-mode 9").status, 2);
}

// One uninterrupted run is compared with a run that crashes and then resumes, all with seed 9, so
// the shuffled orders match.
TEST_F(SimulateToolTest, ACrashedRunResumedFromItsJournalGivesTheRecordOfTheWholeRun) {
    const std::string package = Package();
    const std::string whole = WriteText("whole.yaml",
                                        "steps:\n  - answer: [2]\n  - skip: 4\n  - answer: \"Москва\"\n"
                                        "  - answer: {\"l1\": [\"r1\"]}\n  - answer: [1, 3]\n"
                                        "dialogs:\n  - {button: 0, text: \"Пётр\"}\n");
    // Crashes after the skip, on the third question; the rest of the plan picks up there.
    const std::string first = WriteText("first.yaml",
                                        "steps:\n  - answer: [2]\n  - skip: 4\n  - crash: true\n"
                                        "dialogs:\n  - {button: 0, text: \"Пётр\"}\n");
    const std::string rest = WriteText("rest.yaml",
                                       "steps:\n  - answer: \"Москва\"\n  - answer: {\"l1\": [\"r1\"]}\n  - answer: [1, 3]\n");
    const std::string journal = (m_dir / "session.mxj").string();
    const RunResult uncut = Run("simulate '" + package + "' --plan '" + whole + "' --seed 9 --journal '" +
                                (m_dir / "uncut.mxj").string() + "'");
    ASSERT_EQ(uncut.status, 0) << uncut.err;
    EXPECT_FALSE(std::filesystem::exists(m_dir / "uncut.mxj"));  // finished: its journal went
    // The crashed run still exits 0, reports crashed, writes no record and leaves its journal
    // behind.
    const RunResult crashed = Run("simulate '" + package + "' --plan '" + first + "' --seed 9 --journal '" + journal + "'");
    ASSERT_EQ(crashed.status, 0) << crashed.err;
    EXPECT_EQ(Query(crashed.out, "doc['crashed']"), "true");
    EXPECT_EQ(Query(crashed.out, "doc['record']"), "null");
    ASSERT_TRUE(std::filesystem::exists(journal));
    // --resume replays the journal; once the run finishes, the journal is removed.
    const RunResult resumed = Run("simulate '" + package + "' --plan '" + rest + "' --seed 9 --resume '" + journal + "'");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_FALSE(std::filesystem::exists(journal));
    for (const char* field : {"doc['record']['Answers']", "doc['record']['Mark']", "doc['record']['StrMark']",
                              "doc['finish_reason']"})
        EXPECT_EQ(Query(resumed.out, field), Query(uncut.out, field)) << field;
    // The log, times aside, with one entry where the session went on.
    const std::string log = "[(e['Code'], e['Message']) for e in doc['record']['Log'] if not e['Message'].startswith('Сеанс продолжен')]";
    // Log entries are compared as (code, message) pairs without their times, leaving out the
    // single "Сеанс продолжен" entry that only the resumed run has.
    EXPECT_EQ(Query(resumed.out, log), Query(uncut.out, log));
    EXPECT_EQ(Query(resumed.out, "len([e for e in doc['record']['Log'] if e['Message'].startswith('Сеанс продолжен после сбоя')])"),
              "1");

    // A journal of another test, or one that is not a journal, is refused.
    const RunResult again = Run("simulate '" + package + "' --plan '" + first + "' --seed 9 --journal '" + journal + "'");
    ASSERT_EQ(again.status, 0) << again.err;
    // A one-question package that differs from the main one in its identity.
    TPackageBuilder other;
    other.SetIdentity("{99999999-2222-3333-4444-555555555555}");
    TTestQuestion q;
    SetText(q.RichText, "Другой");
    q.Answers.Add()->Priority = 1;
    TFullQuestionInfo info;
    info.EntryName = "Q1";
    other.AddQuestion(info, q);
    const std::string otherPackage = (m_dir / "other.mtp").string();
    ASSERT_TRUE(other.Write(otherPackage).Ok());
    const RunResult wrong = Run("simulate '" + otherPackage + "' --plan '" + rest + "' --resume '" + journal + "'");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("от другого теста"), std::string::npos) << wrong.err;
    const std::string garbage = WriteText("garbage.mxj", "not a journal");
    EXPECT_EQ(Run("simulate '" + package + "' --plan '" + rest + "' --resume '" + garbage + "'").status, 1);
    // --journal and --resume together are a usage error.
    EXPECT_EQ(Run("simulate '" + package + "' --plan '" + rest + "' --journal a --resume b").status, 2);
}

TEST_F(SimulateToolTest, AResumedRunNeitherRepeatsTheScriptsFileWritesNorRereadsItsFiles) {
    // One line per answer appended to a file, and a file read whose content
    // goes into the log.
    const std::string lines = (m_dir / "lines.txt").string(), source = (m_dir / "source.txt").string();
    // After each answer the script appends the zero-based question index and a bar to lines.txt,
    // then logs what source.txt holds.
    const std::string package = Package("AppendStringToFile('" + lines + "', IntToStr(SysCurQuestionIndex) + '|');\n"
                                        "AddLineToLog('прочитано ' + LoadStringFromFile('" + source + "'));\n");
    WriteText("source.txt", "before");
    // Two answers are written ("0|1|") before the crash on the third question.
    const std::string first = WriteText("first.yaml", "steps:\n  - answer: right\n  - answer: right\n  - crash: true\n");
    const std::string rest = WriteText("rest.yaml", "steps:\n  - answer: right\n");
    const std::string journal = (m_dir / "session.mxj").string();
    const RunResult crashed = Run("simulate '" + package + "' --plan '" + first + "' --seed 5 --journal '" + journal + "'");
    ASSERT_EQ(crashed.status, 0) << crashed.err;
    ASSERT_EQ(Query(crashed.out, "doc['crashed']"), "true");
    EXPECT_EQ(ReadAll(lines), "0|1|");
    // The file changed while the program was down: the answers given before
    // the crash had read the old content, and keep it.
    WriteText("source.txt", "after");
    // The resumed run adds only "2|": the writes of the answers replayed from the journal are not
    // done again.
    const RunResult resumed = Run("simulate '" + package + "' --plan '" + rest + "' --seed 5 --resume '" + journal + "'");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(ReadAll(lines), "0|1|2|");
    // The two replayed answers keep the "before" they read first; only the new answer reads
    // "after".
    EXPECT_EQ(Query(resumed.out, "[e['Message'] for e in doc['record']['Log'] if e['Message'].startswith('прочитано')]"),
              "[\"прочитано before\", \"прочитано before\", \"прочитано after\"]");
}

}  // namespace
}  // namespace mirvex

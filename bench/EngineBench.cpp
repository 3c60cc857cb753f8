// Testing engine speed on packages with a script at every hook:
//   AnswerToNextQuestion  the engine's time from receiving an answer to
//                         sending the next question, in a 1,000-question
//                         package (the package is reopened for every
//                         question, as the engine does);
//   WholeSession100       a whole simulated 100-question session in
//                         process: engine, login, every question, finish;
//   SimulateTool100       the same session through `mirvex-build simulate`
//                         as a child process, JSON output included;
//   PackageDemo           `mirvex-build package` on the demo test's source.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ScratchFolder.h"
#include "engine/SessionDriver.h"
#include "package/PackageBuilder.h"
#include "util/Cp1251.h"

namespace mirvex {
namespace {

using Clock = std::chrono::steady_clock;

// Each answer walks every question to count the answered ones. In the 1,000-question package, each
// answer runs the loop 1,000 times, which weighs on AnswerToNextQuestion.
const char* kAfterAnswer = R"(
var i, answered: Integer;
answered := 0;
for i := 0 to SysTotalQuestsCount - 1 do
  if IsQuestionAnswered(i) then answered := answered + 1;
if SysCurQuestUserPoints = SysCurQuestMaxPoints then
  SysSesstionRemarks := 'ответов: ' + IntToStr(answered)
else
  AddLineToLog('неверно: ' + SysQuestText);
)";

// Runs before each question. Type-3 questions get a limit of 60, and marks above 4 get a string.
const char* kBeforeQuestion = R"(
if SysCurQuestType = 3 then SysCurQuestTimeLimit := 60;
if SysCurrentMark > 4 then SysCurrentMarkString := 'отлично';
)";

// Both the plain lines and the RTF stream carry the code-page-1251 text, so each text is stored
// twice.
void SetText(TRTFText& text, const std::string& utf8) {
    text.PlainText = SplitLines(Cp1251(utf8));
    // A rich-edit stream of realistic size travels with every text.
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}\\f0\\fs20 " +
                            Cp1251(utf8) + "\\par}";
    text.RtfData.assign(rtf.begin(), rtf.end());
}

// `count` questions of the five kinds in turn, each with its own scripts.
std::string BuildPackage(const TScratchFolder& folder, int count) {
    TPackageBuilder b;
    b.Settings.TimeLimitRule = 5;
    b.Settings.TimeLimitValue = 3600;
    b.Settings.ShowResultRule = 2;
    b.Settings.StartScript = Cp1251("SysSesstionRemarks := 'старт'; AddLineToLog(SysTestName);");
    b.Settings.BeforeQuestionScript = Cp1251(kBeforeQuestion);
    b.Settings.AfterAnswerScript = Cp1251(kAfterAnswer);
    b.Settings.FinishScript = Cp1251("AddLineToLog('конец: ' + FloatToStr(SysCurrentMark));");
    for (int i = 0; i < 5; ++i) b.AddCategory(i + 1, Cp1251("Раздел " + std::to_string(i + 1)));
    for (int n = 0; n < count; ++n) {
        TTestQuestion q;
        // The types cycle with n % 5, so question n = 7 has type 2.
        q.QuestionType = static_cast<TQuestionType>(n % 5);
        SetText(q.RichText, "Вопрос номер " + std::to_string(n + 1) + ": что из перечисленного верно?");
        q.QuestionScript = Cp1251("if SysCurQuestPrio > 1 then AddLineToLog('вес ' + IntToStr(SysCurQuestPrio));");
        q.AnswerScript = Cp1251("if SysAnswerReason = 2 then SysCurQuestUserPoints := 0;");
        for (int a = 0; a < 5; ++a) {
            TTestAnswer* answer = q.Answers.Add();
            SetText(answer->RichText, q.QuestionType == TQuestionType::TypedInput
                                          ? "ответ" + std::to_string(a) + "\xC2\xA6вариант" + std::to_string(a)
                                          : "Вариант ответа " + std::to_string(a + 1));
            // Ordering questions get priorities 0 to 4. All other questions alternate 0, 1, 0, 1,
            // 0.
            answer->Priority = q.QuestionType == TQuestionType::Ordering ? a : (a % 2);
            // Only answers 0 and 1 are left-side items (IsLeft true).
            if (q.QuestionType == TQuestionType::Conformity)
                answer->Conformity = a < 2 ? TConformitySettings{true, std::to_string(a + 2), "L" + std::to_string(a)}
                                           : TConformitySettings{false, "", std::to_string(a)};
        }
        TFullQuestionInfo info;
        // Categories 1 to 5 match the ones added above. Prio cycles 1 to 3, so the question
        // script's Prio > 1 branch runs for two questions out of every three.
        info.Category = n % 5 + 1;
        info.Prio = n % 3 + 1;
        info.Text = Cp1251("Вопрос номер " + std::to_string(n + 1));
        info.EntryName = "Q" + std::to_string(n + 1);
        b.AddQuestion(info, q);
    }
    const std::string path = (folder / ("test" + std::to_string(count) + ".mtp")).string();
    if (!b.Write(path).Ok()) std::abort();
    return path;
}

// Every answer field is filled at once: choice 0, all boxes checked, the order unchanged, a typed
// text, and a pairing for each left-side item. The same answer therefore serves every question
// kind.
TQuestionResult FirstAnswer(const TServerPleaseAnswerQuestion& q) {
    TQuestionResult r;
    r.ResultKind = static_cast<std::uint8_t>(q.QuestionType);
    r.SingleAnswer = 0;
    r.Checked.assign(static_cast<std::size_t>(q.Answers.Count()), 1);
    for (int i = 0; i < q.Answers.Count(); ++i) r.Ordered.push_back(i);
    r.TypedText = Cp1251("ответ1");
    for (const auto& a : q.Answers)
        if (a->Conformity.IsLeft) r.Conformity.push_back({true, "2 3", a->Conformity.Ident});
    return r;
}

void AnswerToNextQuestion(benchmark::State& state) {
    TScratchFolder folder("bench-engine");
    TTestFile file;
    if (!file.LoadFromPackage(BuildPackage(folder, 1000))) std::abort();
    TSessionDriver driver;
    driver.Engine().ProgramFolder = folder.string();
    const TServerPleaseAnswerQuestion* onScreen = nullptr;
    Clock::time_point received;
    // No answer is returned here. The question waits, by pointer, for the timed loop below, and
    // the pointer is used before the next Pump.
    driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
        received = Clock::now();
        onScreen = &q;
        return nullptr;
    };
    // Clears the collected packets before a fresh session starts.
    const auto start = [&] {
        onScreen = nullptr;
        driver.Packets.clear();
        if (!driver.Run(file)) std::abort();
    };
    start();
    std::vector<double> samples;
    for (auto _ : state) {
        // No question after the last Pump means the session ended. The new session starts before
        // `sent`, so the manual time leaves it out.
        if (!onScreen) start();  // the previous run has ended
        auto answer = driver.Answer(*onScreen, FirstAnswer(*onScreen));
        onScreen = nullptr;
        driver.Queue(std::move(answer));
        const Clock::time_point sent = Clock::now();
        driver.Pump();
        // When no question arrived, the time until the session ended still counts as the
        // iteration's time, but it is not sampled.
        const double seconds = std::chrono::duration<double>((onScreen ? received : Clock::now()) - sent).count();
        state.SetIterationTime(seconds);
        if (onScreen) samples.push_back(seconds * 1e3);
    }
    // The per-answer distribution (the aggregate rows are over repetitions).
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        // Index floor(q·(n−1)): with 2,498 samples, p90 is element floor(0.9·2497) = 2247.
        const auto at = [&](double q) { return samples[static_cast<std::size_t>(q * (samples.size() - 1))]; };
        state.counters["median_ms"] = at(0.5);
        state.counters["p90_ms"] = at(0.9);
        state.counters["max_ms"] = samples.back();
    }
}
// If each session asks all 1,000 questions, 2,500 iterations cover two whole sessions and half of
// a third.
BENCHMARK(AnswerToNextQuestion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2500);

void WholeSession100(benchmark::State& state) {
    TScratchFolder folder("bench-session");
    TTestFile file;
    if (!file.LoadFromPackage(BuildPackage(folder, 100))) std::abort();
    for (auto _ : state) {
        TSessionDriver driver;
        driver.Engine().ProgramFolder = folder.string();
        driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
            return driver.Answer(q, FirstAnswer(q));
        };
        // Aborts unless exactly one session was saved with 100 answers, which shows the run
        // reached the finish.
        if (!driver.Run(file) || driver.Host.Saved.size() != 1 || driver.Host.Saved[0].Answers.size() != 100)
            std::abort();
    }
}
BENCHMARK(WholeSession100)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

void SimulateTool100(benchmark::State& state) {
    TScratchFolder folder("bench-tool");
    const std::string package = BuildPackage(folder, 100);
    const std::string plan = (folder / "plan.yaml").string();
    {
        std::ofstream out(plan);
        out << "steps:\n";
        // Every third step, starting with the first, is "wrong", so the plan has 34 wrong and 66
        // right answers.
        for (int i = 0; i < 100; ++i) out << "  - answer: " << (i % 3 ? "right" : "wrong") << "\n";
    }
    // Paths are wrapped in single quotes for the shell. Stdout is redirected to a file, so the
    // timing includes writing the JSON.
    const std::string command = std::string("'") + MIRVEX_BUILD_TOOL + "' simulate '" + package + "' --plan '" + plan +
                                "' --seed 1 >'" + (folder / "out.json").string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) std::abort();
}
BENCHMARK(SimulateTool100)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

// Building the demo test's package from its source, as a child process.
void PackageDemo(benchmark::State& state) {
    TScratchFolder folder("bench-demo");
    // QT_QPA_PLATFORM=offscreen lets the tool run without a display. Its stderr is discarded.
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + MIRVEX_BUILD_TOOL + "' package '" +
                                MIRVEX_DEMO_SOURCE + "' -o '" + (folder / "demo.mxt").string() + "' 2>/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) std::abort();
}
BENCHMARK(PackageDemo)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace mirvex

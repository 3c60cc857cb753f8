// Item statistics over 100,000 sessions of a 50-question test, with logs in
// the engine's format: `mirvex-build analyze` as a child process, and the
// question analysis window opened on loaded statistics, side by side with
// the report's own load and fill times over the same file.
//
//   item_bench [--sessions N] [--keep FOLDER]
//   item_bench --screenshot OUT.png TEST.mxt STAT.dat   (the window, grabbed)
#include <QApplication>
#include <QSplitter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "ScratchFolder.h"
#include "package/PackageBuilder.h"
#include "package/ZipArchive.h"
#include "reports/AnalizeFormUnit.h"
#include "reports/ReportFormUnit.h"
#include "statistics/ItemAnalysis.h"
#include "statistics/Statistic.h"
#include "statistics/TestingLog.h"
#include "util/Cp1251.h"

namespace mirvex {
namespace {

// Builds a 50-question package and a statistics archive of many sessions whose logs follow the
// engine's format. It then times the steps over that same file, each as the best of three runs:
// the build tool's analyze command as a shell child, loading the statistics into TStatistic,
// filling and showing the report and analysis windows, and the two halves of the analysis on their
// own. The fixture is written only when the statistics file is absent, so a folder given with
// --keep is reused as is, and --sessions then has no effect. With --screenshot the program instead
// fills the analysis window from the given package and statistics and saves a grab of it.
constexpr int kQuestions = 50;
const char* const kGuid = "{BE0C0000-0000-0000-0000-000000000020}";

// Wall time of one call of body, taken on the steady clock so clock adjustments during a run
// cannot skew it.
double Seconds(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of three runs.
double Best(const std::function<void()>& body) {
    // Starts far above any real run, so the first measured time always replaces it; runs of 2.0,
    // 1.7 and 1.9 s give 1.7.
    double best = 1e9;
    for (int i = 0; i < 3; ++i) best = std::min(best, Seconds(body));
    return best;
}

// Question q: single choice with four variants "Ответ q.1" ... "Ответ q.4",
// the first right; every fifth a multiple choice with the first two right.
void WritePackage(const std::string& path) {
    TPackageBuilder b;
    b.SetIdentity(kGuid);
    for (int q = 0; q < kQuestions; ++q) {
        TTestQuestion question;
        // q % 5 == 4 picks q = 4, 9, ..., 49, ten of the fifty questions, as multiple choice;
        // WriteStatistics uses the same test to log a numbered answer line for those questions.
        question.QuestionType = q % 5 == 4 ? TQuestionType::MultipleChoice : TQuestionType::SingleChoice;
        question.RichText.PlainText = {Cp1251("Текст вопроса " + std::to_string(q + 1))};
        for (int a = 0; a < 4; ++a) {
            TTestAnswer* answer = question.Answers.Add();
            answer->RichText.PlainText = {Cp1251("Ответ " + std::to_string(q + 1) + "." + std::to_string(a + 1))};
            // Priority 1 marks a variant as right: variant 1 always, and variant 2 as well on the
            // multiple-choice questions.
            answer->Priority = a == 0 || (q % 5 == 4 && a == 1) ? 1 : 0;
        }
        TFullQuestionInfo info;
        info.Text = Cp1251("Вопрос " + std::to_string(q + 1));
        info.EntryName = "Q" + std::to_string(q + 1);
        b.AddQuestion(info, question);
    }
    (void)b.Write(path);
}

// Sessions of students of varying ability: a right answer is likelier for
// a stronger student and an easier question. The file is written in one
// archive commit, as 100,000 appends would rewrite it 100,000 times.
void WriteStatistics(const std::string& path, int sessions) {
    // Fixed seed, so every run writes the same abilities and answers and timings compare like with
    // like.
    std::mt19937 random(20);
    std::uniform_real_distribution<double> unit(0, 1);
    TZipArchive archive;
    archive.CreateNew(path);
    std::string index;
    // Pieces of the question-put and answer log text, converted to code page 1251 once rather than
    // once per question of every session.
    const std::string put1 = Cp1251("Задан вопрос № "), put2 = Cp1251(". Индекс "),
                      put3 = Cp1251(". Вес 1. Билет \"\". Категория \"\"\r\nКраткий текст вопроса : \"Текст вопроса "),
                      put4 = Cp1251("\"\r\nОтветы на вопрос:\r\n"), line = Cp1251(". Приоритет "),
                      text = Cp1251(". Текст: \"Ответ "), said = Cp1251("Ответ пользователя: "),
                      mark = Cp1251("Текущая оценка    3,000 (Хорошо)");
    for (int i = 0; i < sessions; ++i) {
        TSingleRecord r;
        r.Id = i + 1;
        r.TestGuid = kGuid;
        r.TestFileName = "items.mxt";
        r.UserName = Cp1251("Ученик " + std::to_string(i % 3000));
        r.StartTime = 45000 + i * 0.01;
        r.FinishTime = r.StartTime + 0.01;
        r.NetAddr = "PC-" + std::to_string(i % 40);
        // One ability in [0, 1) per session, shared by all of its 50 questions.
        const double ability = unit(random);
        for (int q = 0; q < kQuestions; ++q) {
            const std::string n = std::to_string(q + 1);
            // The question-put entry carries the question number, its zero-based index, the short
            // text and all four variants, with variant 1 at priority 1, matching the package from
            // WritePackage.
            std::string put = put1 + n + put2 + std::to_string(q) + put3 + n + put4;
            for (int a = 0; a < 4; ++a)
                put += std::to_string(a + 1) + line + (a == 0 ? "1" : "0") + text + n + "." + std::to_string(a + 1) + "\"\r\n";
            r.Log += FormatLogEntry(TLogCode::QuestionPut, r.StartTime, put);
            // The chance of a right answer shrinks with the question index: ability 0.5 gives 0.15
            // + 0.4 = 0.55 at q = 0 and 0.15 + 0.4 × 0.51 = 0.354 at q = 49; over all inputs p
            // stays between 0.15 and 0.95.
            const double p = 0.15 + 0.8 * ability * (1 - 0.5 * q / kQuestions);
            const bool right = unit(random) < p;
            // A right answer picks variant 1; a wrong one picks variant 2, 3 or 4, since
            // unit(random) * 3 lies in [0, 3) and truncates to 0, 1 or 2.
            const int chosen = right ? 1 : 2 + static_cast<int>(unit(random) * 3);
            // Multiple-choice questions log the answer as a numbered list entry, single-choice
            // ones as the bare quoted text.
            std::string answer = q % 5 == 4 ? "1. \"" + Cp1251("Ответ ") + n + "." + std::to_string(chosen) + "\"\r\n"
                                            : "\"" + Cp1251("Ответ ") + n + "." + std::to_string(chosen) + "\"\r\n";
            r.Log += FormatLogEntry(right ? TLogCode::Right : TLogCode::Wrong, r.StartTime, said + answer + mark);
            r.Answers.push_back({q, right ? TOutcome::Right : TOutcome::Wrong});
        }
        TMemoryStream body;
        (void)WriteRecordBody(body, r);
        // Entry names come from the one-based session id, and each name is also added to the Index
        // entry as one CRLF-terminated line.
        const std::string name = StatEntryName(i + 1);
        (void)archive.Put(name, body.Bytes());
        index += name + "\r\n";
    }
    (void)archive.Put("Index", index.data(), index.size());
    (void)archive.Commit();
}

// Returns the exit code: 1 when Fill fails or the grab cannot be saved, 0 otherwise; the
// processEvents calls let the window lay out and then update the selection before it is grabbed.
int Screenshot(const std::string& out, const std::string& package, const std::string& stat) {
    TStatistic statistic;
    statistic.LoadFromFile(stat);
    reports::TfAnalize window;
    if (!window.Fill(package, statistic)) return 1;
    window.resize(1280, 860);
    window.show();
    QApplication::processEvents();
    // The question with the most to look at: a flagged one with answers.
    int row = 0;
    for (int r = 0; r < window.Model().rowCount(); ++r)
        if (!window.Model().Items().Questions[static_cast<std::size_t>(r)].Answers.empty() &&
            window.Model().Items().Questions[static_cast<std::size_t>(r)].Flags) {
            row = r;
            break;
        }
    window.Table()->setCurrentIndex(window.Model().index(row, reports::TAnalizeModel::clQuestText));
    QApplication::processEvents();
    return window.grab().save(QString::fromStdString(out)) ? 0 : 1;
}

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
    using namespace mirvex;
    // Offscreen rendering is only a default: a platform already set in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Zip signatures are installed before the fixture, the loads or the windows open any archive.
    InstallZipSignatures(kSystemZipSignatures);
    QApplication app(argc, argv);
    // Only exactly four arguments after the program name, with --screenshot first, select the
    // screenshot mode; any other form runs the benchmark.
    if (argc == 5 && std::string(argv[1]) == "--screenshot") return Screenshot(argv[2], argv[3], argv[4]);
    int sessions = 100'000;
    std::string keep;
    // Arguments are read as name-value pairs; an unknown name is skipped together with its value,
    // and atoi turns a non-numeric session count into 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--sessions") sessions = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--keep") keep = argv[i + 1];
    }
    TScratchFolder scratch("item-bench");
    // With --keep the fixture goes to that folder and can be reused by later runs; otherwise it
    // goes to the scratch folder.
    const std::filesystem::path folder = keep.empty() ? std::filesystem::path(scratch.string()) : std::filesystem::path(keep);
    std::filesystem::create_directories(folder);
    const std::string package = (folder / "items.mxt").string(), stat = (folder / "stat.dat").string(),
                      json = (folder / "items.json").string();
    if (!std::filesystem::exists(stat)) {
        const double made = Seconds([&] {
            WritePackage(package);
            WriteStatistics(stat, sessions);
        });
        std::printf("fixture: %d sessions, %.0f MB, written in %.1f s\n", sessions,
                    std::filesystem::file_size(stat) / 1e6, made);
    }

    // Each path is wrapped in single quotes for the shell and the tool's output is discarded; a
    // non-zero exit is reported, but its time still counts.
    const std::string command = std::string("'") + MIRVEX_BUILD_TOOL + "' analyze '" + stat + "' --package '" + package +
                                "' --json '" + json + "' >/dev/null";
    const double analyze = Best([&] {
        if (std::system(command.c_str()) != 0) std::printf("analyze failed\n");
    });
    TStatistic statistic;
    // Each run loads into a fresh TStatistic so the three timings share no state; the statistics
    // used below are loaded once more afterwards.
    const double load = Best([&] {
        TStatistic s;
        s.LoadFromFile(stat);
    });
    statistic.LoadFromFile(stat);
    // Times the fill plus showing, event processing, a forced repaint and hiding; hiding returns
    // the window to its starting state for the next of the three runs.
    const auto show = [&](QWidget& w, const std::function<void()>& fill) {
        return Best([&] {
            fill();
            w.show();
            QApplication::processEvents();
            w.repaint();
            w.hide();
        });
    };
    reports::TfReport report;
    const double reportFill = show(report, [&] { report.Prepare(package, &statistic); });
    reports::TfAnalize analysis;
    const double analysisFill = show(analysis, [&] { (void)analysis.Fill(package, statistic); });

    TItemCatalogue catalogue;
    (void)LoadItemCatalogue(package, catalogue);
    // The item figures alone: the analyser receives every loaded record through a callback that
    // maps index i to the record of item i.
    const double figures = Best([&] {
        TItemAnalyser analyser(catalogue);
        analyser.AddAll(static_cast<std::size_t>(statistic.Count()),
                        [&](std::size_t i) { return &statistic.Items(static_cast<int>(i))->Record; }, AnalysisThreads());
        (void)analyser.Result();
    });
    // The outcome counts and lists alone, built from the catalogue's short question texts and its
    // identity over the loaded statistics.
    const double counts = Best([&] {
        std::vector<std::string> texts;
        for (const TItemQuestion& q : catalogue.Questions) texts.push_back(q.Short);
        (void)reports::AnalyseRecords(texts, catalogue.Identity, statistic);
    });

    std::printf("%-52s %8s\n", ("step (" + std::to_string(statistic.Count()) + " sessions x 50 questions, best of 3)").c_str(),
                "seconds");
    std::printf("%-52s %8.3f\n", "report: load the statistics file (TStatistic)", load);
    std::printf("%-52s %8.3f\n", "report: fill and show the report window", reportFill);
    std::printf("%-52s %8.3f\n", "mirvex-build analyze --json (whole process)", analyze);
    std::printf("%-52s %8.3f\n", "analysis window: fill and show on loaded statistics", analysisFill);
    std::printf("%-52s %8.3f\n", "  of which the item figures", figures);
    std::printf("%-52s %8.3f\n", "  of which the counts and lists by outcome", counts);
    return 0;
}

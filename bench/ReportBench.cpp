// The result windows over a statistics file of 10,000 sessions: loading it,
// filling and showing the report, sorting by a column header, and the
// question analysis.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <filesystem>

#include "ScratchFolder.h"
#include "package/PackageBuilder.h"
#include "package/ZipArchive.h"
#include "reports/AnalizeFormUnit.h"
#include "reports/ReportFormUnit.h"
#include "statistics/Statistic.h"
#include "statistics/TestingLog.h"
#include "util/Cp1251.h"

namespace mirvex {
namespace {

// Google Benchmark cases for the report and analysis windows over a fixture of 10,000 sessions of
// a 40-question test, built once on first use and shared by all cases. Each session holds 20
// answers, a log entry per answer and a mark, and every fifth session has a remark; the matching
// package has one right variant per question. The cases time loading the file, filling and showing
// the report, a header sort per column, grouping and ungrouping by the text mark, and filling the
// analysis window.
constexpr int kSessions = 10'000;
constexpr int kQuestions = 40;
const char* const kGuid = "{BE0C0000-0000-0000-0000-000000000001}";

struct TFixture {
    TScratchFolder Folder{"report-bench"};
    std::string Stat = Folder.Path("stat.dat");
    std::string Package = Folder.Path("test.mxt");

    TFixture() {
        // The statistics file is written in one archive commit, as 10,000
        // appends would rewrite it 10,000 times.
        TZipArchive archive;
        archive.CreateNew(Stat);
        std::string index;
        // Six names cycle over the sessions; index 3 is empty and gets no number suffix, so every
        // sixth session has an empty user name, while the others get a suffix of i % 997.
        const char* names[] = {"Иванов Иван", "Петрова Анна", "Сидоров Олег", "", "Ёлкина Мария", "Andrews John"};
        for (int i = 0; i < kSessions; ++i) {
            TSingleRecord r;
            r.Id = i + 1;
            r.TestGuid = kGuid;
            r.TestFileName = "test.mxt";
            r.UserName = Cp1251(std::string(names[i % 6]) + (i % 6 == 3 ? "" : " " + std::to_string(i % 997)));
            r.StartTime = 45000 + i * 0.037;
            // Durations of 120 to 1619 seconds, converted to a fraction of a day and added to the
            // start time.
            r.FinishTime = r.StartTime + (120 + i % 1500) / 86400.0;
            r.NetAddr = "PC-" + std::to_string(i % 40);
            // Marks cycle through 2 to 5, and the text mark alternates between two values by
            // parity.
            r.Mark = 2 + i % 4;
            r.StrMark = Cp1251(i % 2 ? "хорошо" : "удовлетворительно");
            if (i % 5 == 0) r.Remarks = Cp1251("Заметка сценария к сеансу номер " + std::to_string(i));
            for (int q = 0; q < 20; ++q) {
                // Answer q of session i goes to question (i + 7q) % 40 with outcome (i + q) % 4:
                // session 0 answers questions 0, 7, 14, ... with outcomes 0, 1, 2, 3 in turn.
                r.Answers.push_back({(i + q * 7) % kQuestions, static_cast<TOutcome>((i + q) % 4)});
                r.Log += FormatLogEntry(TLogCode::QuestionPut, r.StartTime, Cp1251("Вопрос ") + std::to_string(q));
            }
            TMemoryStream body;
            (void)WriteRecordBody(body, r);
            const std::string name = StatEntryName(i + 1);
            (void)archive.Put(name, body.Bytes());
            index += name + "\r\n";
        }
        (void)archive.Put("Index", index.data(), index.size());
        (void)archive.Commit();

        TPackageBuilder b;
        b.SetIdentity(kGuid);
        for (int q = 0; q < kQuestions; ++q) {
            TTestQuestion question;
            question.RichText.PlainText = {"q"};
            question.Answers.Add()->Priority = 1;
            TFullQuestionInfo info;
            info.Text = Cp1251("Вопрос номер " + std::to_string(q + 1));
            info.EntryName = "Q" + std::to_string(q + 1);
            b.AddQuestion(info, question);
        }
        (void)b.Write(Package);
    }
};

TFixture& Fixture() {
    // Function-local static: the files are written for the first case that asks and reused by
    // every later case in the process.
    static TFixture fixture;
    return fixture;
}

void BM_LoadStatistics(benchmark::State& state) {
    const std::string path = Fixture().Stat;
    for (auto _ : state) {
        TStatistic s;
        s.LoadFromFile(path);
        benchmark::DoNotOptimize(s.Count());
    }
}
BENCHMARK(BM_LoadStatistics)->Unit(benchmark::kMillisecond);

// What the user waits for once the file is read: the window filled, laid
// out and painted.
void BM_ReportFillAndShow(benchmark::State& state) {
    TStatistic s;
    s.LoadFromFile(Fixture().Stat);
    for (auto _ : state) {
        reports::TfReport report;
        report.Prepare(Fixture().Package, &s);
        report.show();
        QApplication::processEvents();
        // repaint forces the pending viewport paint to happen now, inside the timed region.
        report.Grid()->viewport()->repaint();
        benchmark::DoNotOptimize(report.Model().RowCount());
        // Hiding is kept out of the timing, so each iteration measures only the fill, layout and
        // paint.
        state.PauseTiming();
        report.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReportFillAndShow)->Unit(benchmark::kMillisecond);

// One header click: the sort, the new layout and the repaint.
void BM_ReportSort(benchmark::State& state) {
    TStatistic s;
    s.LoadFromFile(Fixture().Stat);
    reports::TfReport report;
    report.Prepare(Fixture().Package, &s);
    report.show();
    QApplication::processEvents();
    const int column = static_cast<int>(state.range(0));
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        report.Grid()->sortByColumn(column, order);
        QApplication::processEvents();
        report.Grid()->viewport()->repaint();
        // Alternating the order makes every iteration after the first reverse the rows instead of
        // repeating a sort into the order already shown.
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
}
// Each argument is a TReportModel column index, read back in the case through state.range(0).
BENCHMARK(BM_ReportSort)
    ->Arg(reports::TReportModel::colUser)
    ->Arg(reports::TReportModel::colDate)
    ->Arg(reports::TReportModel::colMark)
    ->Unit(benchmark::kMillisecond);

void BM_ReportGroupByUser(benchmark::State& state) {
    TStatistic s;
    s.LoadFromFile(Fixture().Stat);
    reports::TfReport report;
    report.Prepare(Fixture().Package, &s);
    report.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // Grouping and then ungrouping by colStrMark returns the panel to its starting state, so
        // every iteration does the same work.
        report.GroupPanel()->AddColumn(reports::TReportModel::colStrMark);
        QApplication::processEvents();
        report.GroupPanel()->RemoveColumn(reports::TReportModel::colStrMark);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ReportGroupByUser)->Unit(benchmark::kMillisecond);

void BM_Analysis(benchmark::State& state) {
    TStatistic s;
    s.LoadFromFile(Fixture().Stat);
    for (auto _ : state) {
        // A new window per iteration, so each Fill starts from an empty window; passing Fill's
        // result to DoNotOptimize keeps the call.
        reports::TfAnalize window;
        benchmark::DoNotOptimize(window.Fill(Fixture().Package, s));
        window.show();
        QApplication::processEvents();
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Analysis)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
    // Set unconditionally, overriding any platform already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    mirvex::InstallZipSignatures(mirvex::kSystemZipSignatures);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Package and statistics file speed, and the container's deflate against
// zlib's own on the same data.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>

#include "ScratchFolder.h"
#include "model/Fixtures.h"
#include "package/PackageBuilder.h"
#include "package/ZipTest.h"
#include "statistics/Statistic.h"
#include "statistics/TestingLog.h"
#include "util/Cp1251.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;

// Removed when the program ends.
const fs::path& BenchFolder() {
    // A function-local static, so the folder is made on first use and destroyed when the program
    // exits.
    static const TScratchFolder folder("bench");
    return folder;
}

// Built once, on first use. It holds 1,000 questions: even indices are typed questions, odd
// indices are conformity questions, and the categories cycle 0 to 9. Any failure aborts, because
// none of the package benchmarks can run without the file.
const std::string& ThousandQuestionPackage() {
    static const std::string path = [] {
        TPackageBuilder b;
        if (!b.Settings.CopyFrom(*fixtures::FullSettings())) std::abort();
        b.SetIdentity("{11111111-2222-4333-8444-555555555555}");
        auto conformity = fixtures::ConformityQuestion();
        auto typed = fixtures::TypedQuestion();
        for (int i = 0; i < 1000; ++i) {
            TFullQuestionInfo info;
            info.EntryName = "Q" + std::to_string(i + 1);
            info.Category = i % 10;
            info.Text = Cp1251("Вопрос номер ") + std::to_string(i + 1);
            b.AddQuestion(info, i % 2 ? *conformity : *typed);
        }
        const std::string p = (BenchFolder() / "thousand.mxt").string();
        if (!b.Write(p).Ok()) std::abort();
        return p;
    }();
    return path;
}

// Each iteration pays for a full open, one access to the middle question (500) and a close, so the
// figure covers more than one question's load.
void BM_OpenPackageAndLoadOneQuestion(benchmark::State& state) {
    const std::string& path = ThousandQuestionPackage();
    for (auto _ : state) {
        TZipTest test;
        if (!test.Open(path)) state.SkipWithError("open failed");
        auto q = test.LoadQuestion(500);
        benchmark::DoNotOptimize(q);
        test.Close(false);
    }
}
// Only the aggregate rows over the five repetitions are reported, not each run.
BENCHMARK(BM_OpenPackageAndLoadOneQuestion)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// A session of 30 questions with the log entries the engine writes.
TSingleRecord RealisticRecord(std::mt19937& rng, int n) {
    // The times step by 0.01 per n, so n = 3 starts at 46000.03 and finishes at 46000.05. Question
    // q is put at start + q·0.0005 and answered 0.0002 later, so the last answer (q = 29) lands at
    // start + 0.0147, before the finish.
    TSingleRecord r;
    r.TestGuid = "{11111111-2222-4333-8444-555555555555}";
    r.TestFileName = "geography.mxt";
    r.UserId = n;
    r.UserName = Cp1251("Иванов Иван Иванович ") + std::to_string(n);
    r.StartTime = 46000 + n * 0.01;
    r.FinishTime = r.StartTime + 0.02;
    r.NetAddr = "CLASS-PC-07";
    // rng() % 4 gives 0 to 3, so the mark is 2 to 5.
    r.Mark = 2 + rng() % 4;
    r.StrMark = Cp1251("Хорошо");
    r.Log = FormatLogEntry(TLogCode::Started, r.StartTime, Cp1251("Начато тестирование. Количество вопросов: 30"));
    for (int q = 0; q < 30; ++q) {
        const TDateTime t = r.StartTime + q * 0.0005;
        r.Log += FormatLogEntry(TLogCode::QuestionPut, t,
                                Cp1251("Задан вопрос № ") + std::to_string(q + 1) + Cp1251(": Какая река длиннее?"));
        // Any of the first four TOutcome values. Only Right is logged as Right; every other value
        // is logged as Wrong.
        const auto outcome = static_cast<TOutcome>(rng() % 4);
        r.Log += FormatLogEntry(outcome == TOutcome::Right ? TLogCode::Right : TLogCode::Wrong, t + 0.0002,
                                Cp1251("Ответ: Волга; набрано баллов: ") + std::to_string(rng() % 10));
        r.Answers.push_back({q, outcome});
    }
    r.Log += FormatLogEntry(TLogCode::Finished, r.FinishTime, Cp1251("Тестирование завершено. Оценка: 4"));
    return r;
}

// A statistics file of `count` records in the layout Append produces,
// written in one archive commit (one path per count, made once).
std::string StatisticsFile(int count) {
    // The cache lives for the whole process, so benchmarks that share a count share the file. They
    // also see every record that earlier benchmarks appended to it.
    static std::map<int, std::string> made;
    if (auto it = made.find(count); it != made.end()) return it->second;
    const std::string path = (BenchFolder() / ("stat" + std::to_string(count) + ".dat")).string();
    // Seeded by the count, so a given count always produces the same records.
    std::mt19937 rng(static_cast<unsigned>(count));
    TZipArchive archive;
    archive.CreateNew(path);
    std::string index;
    // Ids run from 1 to count. Index lists the entry names in the same order, each ending in CRLF.
    for (int i = 1; i <= count; ++i) {
        TSingleRecord r = RealisticRecord(rng, i);
        r.Id = i;
        TMemoryStream body;
        if (!WriteRecordBody(body, r)) std::abort();
        const std::string name = StatEntryName(i);
        index += name + "\r\n";
        if (!archive.Put(name, body.Bytes()).Ok()) std::abort();
    }
    // All entries go into one Commit, which is much faster than count separate appends.
    if (!archive.Put("Index", index.data(), index.size()).Ok() || !archive.Commit().Ok()) std::abort();
    // One append outside the timing: the first one after a bulk write may
    // have to read the Ids of every record.
    TStatistic first;
    first.LoadFromFile(path);
    std::mt19937 warm(7);
    // Append reports failure with a negative result.
    if (first.Append(RealisticRecord(warm, 0)) < 0) std::abort();
    return made[count] = path;
}

void BM_StatisticsLoad(benchmark::State& state) {
    // Records are lost only if the count falls below the argument. More is normal once other
    // benchmarks have appended.
    const std::string path = StatisticsFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TStatistic stat;
        stat.LoadFromFile(path);
        if (stat.Count() < state.range(0)) state.SkipWithError("records lost");
    }
    // Decimal megabytes, measured after the loop, so it includes anything appended before.
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_StatisticsLoad)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly();

// One finished session recorded, as the testing program does it: a fresh
// object appends one record to the file of `range(0)` sessions. One append
// per repetition, so that the median is the median append.
void BM_StatisticsAppend(benchmark::State& state) {
    const std::string path = StatisticsFile(static_cast<int>(state.range(0)));
    // Seeded by the current size, which grows with every append, so the seed differs between
    // repetitions.
    std::mt19937 rng(static_cast<unsigned>(fs::file_size(path)));
    for (auto _ : state) {
        TStatistic stat;
        stat.SetFileName(path);
        // The timed span also covers building the record, because that happens inside Append's
        // argument.
        const auto start = std::chrono::steady_clock::now();
        if (stat.Append(RealisticRecord(rng, 0)) < 0) state.SkipWithError("append failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
// One iteration times 25 repetitions gives 25 separate appends per size, and the median is taken
// over those.
BENCHMARK(BM_StatisticsAppend)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(25)
    ->ReportAggregatesOnly();

// A million sessions in one file: compact records (no log), so that the
// file is made in seconds; the directory alone is some 54 MB. The record
// appended last is read back.
void BM_StatisticsAppendMillion(benchmark::State& state) {
    // Made once, with a single bulk write of records that carry no log.
    static const std::string path = [] {
        const std::string p = (BenchFolder() / "stat-million.dat").string();
        std::vector<TSingleRecord> records(1'000'000);
        for (std::size_t i = 0; i < records.size(); ++i) {
            TSingleRecord& r = records[i];
            r.Id = static_cast<std::int32_t>(i + 1);
            r.UserName = "user " + std::to_string(i);
            // Starts step by 0.01, so record 250 starts at 40002.5.
            r.StartTime = 40000 + static_cast<double>(i) / 100;
            r.FinishTime = r.StartTime + 0.01;
            // Computer names cycle through PC-0 to PC-29.
            r.NetAddr = "PC-" + std::to_string(i % 30);
            r.Mark = static_cast<double>(i % 5);
            r.Answers = {{0, TOutcome::Right}, {1, TOutcome::Wrong}};
        }
        if (!WriteStatisticsFile(p, records).Ok()) std::abort();
        return p;
    }();
    std::mt19937 rng(5);
    std::int32_t id = 0;
    for (auto _ : state) {
        TStatistic stat;
        stat.SetFileName(path);
        const auto start = std::chrono::steady_clock::now();
        // The timed span includes building the record.
        const int at = stat.Append(RealisticRecord(rng, 0));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (at < 0) state.SkipWithError("append failed");
        else id = stat.Items(at)->Record.Id;
    }
    TZipArchive archive;
    TBytes index;
    // The read-back needs an extractable Index, at least 1,000,001 entries, and an appended Id
    // above every bulk-written Id (1 to 1,000,000).
    if (!archive.Open(path).Ok() || !archive.Extract("Index", index).Ok() || archive.Count() < 1'000'001 ||
        id <= 1'000'000)
        state.SkipWithError("the file does not read back");
    state.counters["entries"] = archive.Count();
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_StatisticsAppendMillion)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// Two writers take turns, so each append finds a file changed by the other.
void BM_StatisticsAppendAfterOtherWriter(benchmark::State& state) {
    const std::string path = StatisticsFile(static_cast<int>(state.range(0)));
    // Both objects load the same state before the first append. Alternating between them makes
    // each append follow a change made by the other object.
    TStatistic a, b;
    a.LoadFromFile(path);
    b.LoadFromFile(path);
    std::mt19937 rng(2);
    bool turn = false;
    for (auto _ : state) {
        TStatistic& writer = turn ? a : b;
        turn = !turn;
        if (writer.Append(RealisticRecord(rng, 0)) < 0) state.SkipWithError("append failed");
    }
}
BENCHMARK(BM_StatisticsAppendAfterOtherWriter)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same bytes through the container and through zlib directly.
const TBytes& DeflateInput() {
    // Built once: logs from generated records are concatenated until the text reaches at least 8
    // << 20 = 8,388,608 bytes. The record number is the current length modulo 1000.
    static const TBytes data = [] {
        std::mt19937 rng(3);
        std::string text;
        while (text.size() < (8u << 20)) {
            TSingleRecord r = RealisticRecord(rng, static_cast<int>(text.size() % 1000));
            text += r.Log;
        }
        return TBytes(text.begin(), text.end());
    }();
    return data;
}

void BM_DeflateContainer(benchmark::State& state) {
    const TBytes& data = DeflateInput();
    for (auto _ : state) {
        TZipArchive archive;
        // Commit is never called, so the timed work is the Put alone.
        archive.CreateNew("/nonexistent/never-committed");
        if (!archive.Put("entry", data).Ok()) state.SkipWithError("put failed");
    }
    // Reporting bytes processed makes the benchmark print throughput, comparable with the zlib
    // figure.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_DeflateContainer)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_DeflateZlib(benchmark::State& state) {
    const TBytes& data = DeflateInput();
    // compressBound is the largest output deflate can produce, so compress2 never runs out of
    // room.
    TBytes out(compressBound(static_cast<uLong>(data.size())));
    for (auto _ : state) {
        // Reset on each iteration, because compress2 overwrites it with the compressed length.
        uLongf size = static_cast<uLongf>(out.size());
        // Level 6, zlib's default level.
        if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK)
            state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_DeflateZlib)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace mirvex

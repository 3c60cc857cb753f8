// Start-up of the stand-alone program with a 20 MB package: in process, a
// TfMain over a real bundle read through TFileResources, from construction
// until the testing window's Run is called; and the real program as a child
// process, from its start until it has written its package and decided
// where its statistics go (the last step before opening the package).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "ChildProcess.h"
#include "ScratchFolder.h"
#include "app/MainFormUnit.h"
#include "package/PackageBuilder.h"
#include "package/ZipArchive.h"
#include "protocol/PacketRegistry.h"
#include "util/ResourceBundle.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPackageBytes = 20u << 20;
constexpr int kQuestions = 80;

// The program carrying a package of about 20 MB: questions with pictures of
// random (incompressible) bytes, as photographs are.
struct TBundle {
    TBundle() : Folder("startup-bench") {
        std::mt19937_64 random(20);
        TPackageBuilder builder;
        builder.SetIdentity("{0B7E6C1A-2D3F-4A5B-8C9D-E0F1A2B3C4D5}");
        for (int i = 0; i < kQuestions; ++i) {
            TTestQuestion q;
            q.RichText.PlainText = {"Question " + std::to_string(i + 1)};
            q.Answers.Add()->Priority = 1;
            q.Answers.Add();
            TAttach* picture = q.Attachments.Add();
            picture->Kind = TAttachKind::Picture;
            picture->FileName = "photo" + std::to_string(i) + ".jpg";
            // Each of the 80 pictures gets (20 << 20) / 80 = 262,144 bytes, so the pictures alone
            // total 20,971,520 bytes.
            picture->FileData.resize(kPackageBytes / kQuestions);
            // Each byte is the generator's 64-bit output truncated to 8 bits, and the fixed seed
            // gives the same pictures on every run.
            for (auto& b : picture->FileData) b = static_cast<std::uint8_t>(random());
            TFullQuestionInfo info;
            info.EntryName = "Q" + std::to_string(i + 1);
            builder.AddQuestion(info, q);
        }
        const std::string package = Folder.Path("big.mxt");
        // A failed write or read-back returns with Exam still empty, which both benchmarks check
        // before running.
        if (!builder.Write(package).Ok()) return;
        TBytes data;
        if (!ReadFileBytes(package, data)) return;
        PackageSize = data.size();
        TSelfSettings settings;
        settings.StatMode = TStatMode::SystemFolder;  // the child shows its progress by this folder
        const std::string guid = "{0B7E6C1A-2D3F-4A5B-8C9D-E0F1A2B3C4D5}";
        Exam = Folder.Path("exam");
        // INFO holds the serialized settings, DATABIN the package bytes read back from disk, and
        // GUID the identity as raw bytes.
        const std::map<std::string, TBytes> resources = {{"INFO", SaveToBytes(settings)},
                                                         {"DATABIN", std::move(data)},
                                                         {"GUID", TBytes(guid.begin(), guid.end())}};
        // A non-empty return from WriteResourceBundle clears Exam, the same signal as a failed
        // build.
        if (!WriteResourceBundle(MIRVEX_PROGRAM, resources, Exam).empty()) Exam.clear();
    }
    TScratchFolder Folder;
    std::string Exam;
    std::size_t PackageSize = 0;
};

const TBundle& Bundle() {
    // Static local: the 20 MB package is generated on first use only and shared by both
    // benchmarks.
    static const TBundle bundle;
    return bundle;
}

class TRecordingWindow : public ITestingWindow {
public:
    std::optional<Clock::time_point> RunAt;
    // Only the first Run matters, because the waiting loop stops as soon as RunAt is set; the
    // other overrides ignore their calls.
    void Run(TTestClientConnection&, TStatMode, bool, const std::string&) override { RunAt = Clock::now(); }
    void HandlePacket(std::unique_ptr<TPacket>&) override {}
    void ShowTestingPanels(bool) override {}
    void RestartChoice() override {}
};

void InProcessToTestingWindow(benchmark::State& state) {
    const TBundle& bundle = Bundle();
    if (bundle.Exam.empty()) {
        state.SkipWithError("the bundle could not be built");
        return;
    }
    for (auto _ : state) {
        const Clock::time_point begin = Clock::now();
        std::optional<Clock::time_point> runAt;
        {
            // The inner block destroys the host and resources on each iteration, after runAt has
            // been copied out, so teardown falls outside the measured span.
            const TFileResources resources(bundle.Exam);
            auto window = std::make_unique<TRecordingWindow>();
            TRecordingWindow* recorder = window.get();
            TfMain host(resources, std::move(window));
            host.show();
            // Pumps the event queue until Run is recorded or 30 s pass; a start-up that never
            // calls Run ends the benchmark with an error.
            while (!recorder->RunAt && Clock::now() - begin < std::chrono::seconds(30))
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            runAt = recorder->RunAt;
        }
        if (!runAt) {
            state.SkipWithError("the testing window was never run");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*runAt - begin).count());
    }
    // The size of the written package in MiB, reported next to the timings.
    state.counters["package_MB"] = static_cast<double>(bundle.PackageSize) / (1 << 20);
}
BENCHMARK(InProcessToTestingWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

void ChildProcessToPackageWritten(benchmark::State& state) {
    const TBundle& bundle = Bundle();
    if (bundle.Exam.empty()) {
        state.SkipWithError("the bundle could not be built");
        return;
    }
    for (auto _ : state) {
        TScratchFolder run("startup-child");
        for (const char* sub : {"tmp", "data", "config", "runtime"}) fs::create_directories(run / sub);
        // XDG_RUNTIME_DIR gets owner-only permissions, as Qt expects of a runtime directory.
        fs::permissions(run / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // The folder the child creates for its statistics under XDG_DATA_HOME; its appearance ends
        // the measurement.
        const fs::path place = run / "data" / "Tervan";
        const Clock::time_point begin = Clock::now();
        TChild child(bundle.Exam,
                     {{"QT_QPA_PLATFORM", "offscreen"},
                      {"TMPDIR", run.Path("tmp")},
                      {"XDG_DATA_HOME", run.Path("data")},
                      {"XDG_CONFIG_HOME", run.Path("config")},
                      {"XDG_RUNTIME_DIR", run.Path("runtime")}},
                     run);
        bool reached = false;
        while (child.Running() && Clock::now() - begin < std::chrono::seconds(30)) {
            if (fs::is_directory(place)) {
                reached = true;
                break;
            }
            // Polling every 0.5 ms keeps the lag between the folder appearing and the end time to
            // about that much.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const Clock::time_point end = Clock::now();
        // reached stays false when the child exits or 30 s pass without the folder; the error
        // message carries the child's Describe() text.
        if (!reached) {
            state.SkipWithError(("the program did not start: " + child.Describe()).c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
}
BENCHMARK(ChildProcessToPackageWritten)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    mirvex::InstallZipSignatures(mirvex::kSystemZipSignatures);
    mirvex::RegisterPacketClasses();
    QApplication app(argc, argv);
    // The host of the in-process runs keeps its statistics place and its
    // temporary packages in the benchmark's own folder.
    const mirvex::TScratchFolder home("startup-bench-home");
    // The in-process hosts read these variables, so they are set before any benchmark runs; only
    // the temporary folder is created here.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.Path("data")));
    qputenv("TMPDIR", QByteArray::fromStdString(home.Path("tmp")));
    std::filesystem::create_directories(home.Path("tmp"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

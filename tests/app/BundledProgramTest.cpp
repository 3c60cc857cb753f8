// The stand-alone program end to end: mirvex-build bundles a small test into
// a copy of mirvex, which runs as a child process on the offscreen platform,
// starts from the resources inside its own file, and records the session
// that ends when the test's time runs out. Copies without a bundle, or
// with a damaged one, find no resources and write nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "ChildProcess.h"
#include "ScratchFolder.h"
#include "statistics/Statistic.h"
#include "util/Cp1251.h"
#include "util/ResourceBundle.h"
#include "util/Stream.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One copy of the program in a folder of its own, with its own temporary,
// data, settings and runtime folders.
struct TCopy {
    explicit TCopy(const std::string& tag) : Folder(tag) {
        for (const char* sub : {"tmp", "data", "config", "home", "runtime"}) fs::create_directories(Folder / sub);
        fs::permissions(Folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        Program = Folder.Path("exam");
    }
    std::map<std::string, std::string> Environment() const {
        return {{"QT_QPA_PLATFORM", "offscreen"},
                {"TMPDIR", Folder.Path("tmp")},
                {"XDG_DATA_HOME", Folder.Path("data")},
                {"XDG_CONFIG_HOME", Folder.Path("config")},
                {"HOME", Folder.Path("home")},
                {"XDG_RUNTIME_DIR", Folder.Path("runtime")}};
    }
    // The temporary packages written so far: regular files named by a GUID
    // in braces, in the user's own folder under the temporary folder.
    std::vector<fs::path> TemporaryPackages() const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Folder / "tmp" / ("mirvex-" + std::to_string(::geteuid())), ec)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.size() == 38 && name.front() == '{' && name.back() == '}')
                found.push_back(entry.path());
        }
        return found;
    }
    // The statistics place of mode 1 is made when the start-up decides it,
    // after every resource was read.
    bool StatisticsPlaceMade() const { return fs::is_directory(Folder / "data" / "Tervan"); }

    TScratchFolder Folder;
    std::string Program;
};

int RunTool(const std::string& args, const TScratchFolder& folder) {
    const std::string command =
        std::string("'") + MIRVEX_BUILD_TOOL + "' " + args + " >'" + folder.Path("tool.out") + "' 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BundledProgram, StartsFromItsOwnResourcesRecordsASessionAndCopiesWithoutThemDoNot) {
    TScratchFolder work("bundle-e2e");
    const std::string identity = "{3C0D9A4E-52B1-4F7A-8E36-0D6B1C9E2F57}";
    // Nobody answers: the test's time of one second runs out, and no result
    // window waits for a user before the session is recorded.
    std::ofstream(work.Path("test.yaml")) << "identity: \"" + identity + "\"\n"
                                             "settings:\n"
                                             "  time_limit_rule: 2\n"
                                             "  time_limit: 1\n"
                                             "  show_result_rule: 2\n"
                                             "scripts:\n"
                                             "  start: |\n"
                                             "    SysSesstionRemarks := 'e2e';\n"
                                             "questions:\n"
                                             "  - type: single\n"
                                             "    text: \"2 + 2 = ?\"\n"
                                             "    answers:\n"
                                             "      - {text: \"4\", points: 1}\n"
                                             "      - \"5\"\n";
    const std::string package = work.Path("test.mxt");
    ASSERT_EQ(RunTool("package '" + work.string() + "' -o '" + package + "'", work), 0) << ReadText(work.Path("tool.out"));
    TBytes packageBytes;
    ASSERT_TRUE(ReadFileBytes(package, packageBytes));

    TCopy bundled("exam-bundled"), plain("exam-plain"), damaged("exam-damaged");
    ASSERT_EQ(RunTool("bundle '" + package + "' -o '" + bundled.Program + "' --program '" + MIRVEX_PROGRAM +
                          "' --stat-mode 1",
                      work),
              0)
        << ReadText(work.Path("tool.out"));
    ASSERT_TRUE(TFileResources(bundled.Program).Valid());
    fs::copy_file(MIRVEX_PROGRAM, plain.Program);
    // The bundle cut by its last byte: the trailer no longer ends the file.
    fs::copy_file(bundled.Program, damaged.Program);
    fs::resize_file(damaged.Program, fs::file_size(damaged.Program) - 1);
    ASSERT_FALSE(TFileResources(damaged.Program).Valid());

    TChild first(bundled.Program, bundled.Environment(), bundled.Folder);
    TChild second(plain.Program, plain.Environment(), plain.Folder);
    TChild third(damaged.Program, damaged.Environment(), damaged.Folder);
    ASSERT_TRUE(first.Started() && second.Started() && third.Started());

    // The bundled copy wrote the package it carries to a temporary file
    // named by a fresh GUID, byte for byte, and went on to decide where its
    // statistics go: every resource was found in its own file.
    const bool startedUp = WaitFor(
        [&] {
            const std::vector<fs::path> packages = bundled.TemporaryPackages();
            TBytes written;
            return packages.size() == 1 && ReadFileBytes(packages.front().string(), written) &&
                   written == packageBytes && bundled.StatisticsPlaceMade();
        },
        30s);
    ASSERT_TRUE(startedUp) << first.Describe();

    // The testing window started the test at once (there are no results to
    // view yet), the engine ran the start script and put the question, the
    // window's clock ran out the test's time, and the host recorded the
    // session in the statistics file of the user's data folder. The program
    // is then back at its choice between tests, waiting for a user.
    const std::string statPath = (bundled.Folder / "data" / "Tervan" / "stat.dat").string();
    TSingleRecord recorded;
    const bool sessionRecorded = WaitFor(
        [&] {
            if (!fs::exists(statPath)) return false;
            TStatistic statistic;
            try {
                statistic.LoadFromFile(statPath);
            } catch (...) {
                return false;  // caught while being written
            }
            if (statistic.Count() != 1) return false;
            recorded = statistic.Items(0)->Record;
            return true;
        },
        30s);
    ASSERT_TRUE(sessionRecorded) << first.Describe();
    EXPECT_EQ(recorded.TestGuid, identity);
    EXPECT_EQ(recorded.Remarks, "e2e");
    EXPECT_NE(recorded.Log.find(Cp1251("Тестирование прервано: вышло время теста")), std::string::npos);
    EXPECT_TRUE(first.Running()) << first.Describe();

    // Ended from outside, the program takes its package along.
    const std::vector<fs::path> packages = bundled.TemporaryPackages();
    ASSERT_EQ(packages.size(), 1u);
    ::kill(first.Pid(), SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return !first.Running(); }, 10s)) << first.Describe();
    EXPECT_TRUE(WIFSIGNALED(first.Status()) && WTERMSIG(first.Status()) == SIGTERM) << first.Describe();
    EXPECT_FALSE(fs::exists(packages.front()));

    // The other two had the same time: each found no resources, shows the
    // start-up failure message (which waits for a user), and wrote nothing.
    std::this_thread::sleep_for(500ms);
    for (auto [copy, child] : {std::pair{&plain, &second}, std::pair{&damaged, &third}}) {
        SCOPED_TRACE(copy->Program);
        EXPECT_TRUE(child->Running()) << child->Describe();
        EXPECT_TRUE(copy->TemporaryPackages().empty());
        EXPECT_FALSE(copy->StatisticsPlaceMade());
    }
}

}  // namespace
}  // namespace mirvex

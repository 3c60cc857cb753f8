// The stand-alone program end to end: mirvex-build bundles a small test into
// a copy of mirvex, which runs as a child process on the offscreen platform
// and starts from the resources inside its own file. Copies without a
// bundle, or with a damaged one, find no resources and write nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "ScratchFolder.h"
#include "util/ResourceBundle.h"
#include "util/Stream.h"

extern char** environ;

namespace mirvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process with an environment of its own and its output in files;
// killed and reaped when the object goes.
class TChild {
public:
    TChild(const std::string& program, const std::map<std::string, std::string>& overrides, const fs::path& logs) {
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!overrides.contains(entry.substr(0, entry.find('=')))) m_env.push_back(entry);
        }
        for (const auto& [name, value] : overrides) m_env.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : m_env) envp.push_back(e.data());
        envp.push_back(nullptr);
        m_out = (logs / "stdout").string();
        m_err = (logs / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string arg0 = program;
        char* argv[] = {arg0.data(), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TChild() {
        if (Running()) ::kill(m_pid, SIGKILL);
        if (m_pid > 0 && !m_reaped) ::waitpid(m_pid, nullptr, 0);
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    bool Started() const { return m_pid > 0; }
    // False once the process has ended (its status is kept).
    bool Running() {
        if (m_pid <= 0 || m_reaped) return false;
        if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_reaped = true;
        return !m_reaped;
    }
    std::string Describe() {
        std::string what = Running() ? "running" : "ended with status " + std::to_string(m_status);
        std::ifstream err(m_err);
        return what + "; stderr: " + std::string(std::istreambuf_iterator<char>(err), {});
    }

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_reaped = false;
    std::vector<std::string> m_env;
    std::string m_out, m_err;
};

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
    // in braces (the activation socket lives beside them).
    std::vector<fs::path> TemporaryPackages() const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Folder / "tmp", ec)) {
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

TEST(BundledProgram, StartsFromItsOwnResourcesAndCopiesWithoutThemDoNot) {
    TScratchFolder work("bundle-e2e");
    std::ofstream(work.Path("test.yaml")) << "identity: \"{3C0D9A4E-52B1-4F7A-8E36-0D6B1C9E2F57}\"\n"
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
    EXPECT_TRUE(first.Running()) << first.Describe();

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

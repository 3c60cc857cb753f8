// What the tool tells about itself, as an installed program is expected
// to: the list of subcommands, each one's --help, the version, manual pages
// that man reads without a warning in both languages, and a completion
// script that bash-completion runs. Also where bundle finds the testing
// program, and the results viewer's refusals.
#include <gtest/gtest.h>

#include <set>

#include "ToolTest.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;

// Runs a shell command line, its output kept.
RunResult Shell(const std::string& line, const fs::path& scratch) {
    const fs::path out = scratch / "sh.out", err = scratch / "sh.err";
    RunResult r;
    const int raw = std::system((line + " >'" + out.string() + "' 2>'" + err.string() + "'").c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

std::string Tool() { return std::string("'") + MIRVEX_BUILD_TOOL + "'"; }

class SelfDescription : public TToolTest {
protected:
    // The subcommands the overview lists: the first word of each indented line.
    std::vector<std::string> ListedCommands() {
        const RunResult r = Run("--help");
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> names;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("  ", 0) == 0) names.push_back(line.substr(2, line.find(' ', 2) - 2));
        return names;
    }
};

TEST_F(SelfDescription, EveryListedCommandAnswersHelpInRussianAndInEnglish) {
    const std::vector<std::string> names = ListedCommands();
    const std::set<std::string> listed(names.begin(), names.end());
    for (const char* expected : {"package", "unpack", "preview", "simulate", "bundle", "report", "stats", "view",
                                 "analyze", "dump", "script", "import", "export"})
        EXPECT_TRUE(listed.count(expected)) << expected;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const RunResult ru = Run(name + " --help");
        EXPECT_EQ(ru.status, 0);
        EXPECT_EQ(ru.out.rfind("mirvex-build " + name + " — ", 0), 0u) << ru.out;
        EXPECT_NE(ru.out.find("\nиспользование: mirvex-build " + name), std::string::npos) << ru.out;
        EXPECT_NE(ru.out.find("код завершения:"), std::string::npos);
        const RunResult en = Shell("LC_ALL= LC_MESSAGES= LANG=en_GB.UTF-8 " + Tool() + " " + name + " --help", m_dir);
        EXPECT_EQ(en.status, 0);
        EXPECT_NE(en.out.find("\nusage: mirvex-build " + name), std::string::npos) << en.out;
        EXPECT_NE(en.out.find("exit status:"), std::string::npos);
    }
    // --help anywhere after the name, as with the usual tools.
    EXPECT_EQ(Run("bundle demo.mxt --help").out, Run("bundle --help").out);

    const RunResult unknown = Run("bundel x");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("неизвестная команда «bundel»"), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("  bundle "), std::string::npos);
    EXPECT_EQ(Run("").status, 2);

    const RunResult version = Run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("mirvex-build ") + MIRVEX_PACKAGE_VERSION + "\n");
}

TEST_F(SelfDescription, ManReadsEveryPageWithoutAWarning) {
    const fs::path pages = m_dir / "man";
    ASSERT_EQ(Run("--man-pages '" + pages.string() + "'").status, 0);
    const std::size_t expected = ListedCommands().size() + 2;  // and mirvex-build, mirvex
    for (const char* folder : {"man1", "ru/man1"}) {
        std::size_t count = 0;
        for (const fs::directory_entry& page : fs::directory_iterator(pages / folder)) {
            SCOPED_TRACE(page.path().string());
            ++count;
            // As lintian reads them: man's own warnings, UTF-8 in.
            const RunResult checked = Shell(
                "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z '" + page.path().string() + "'", m_dir);
            EXPECT_EQ(checked.status, 0);
            EXPECT_EQ(checked.err, "");
            const RunResult shown = Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man -l '" + page.path().string() + "'", m_dir);
            EXPECT_NE(shown.out.find(std::string(folder) == "man1" ? "SYNOPSIS" : "СИНТАКСИС"), std::string::npos)
                << shown.out;
        }
        EXPECT_EQ(count, expected) << folder;
    }
    // The page of a subcommand names all its options, and the tool's page
    // every subcommand's page; a minus stays a minus to copy from.
    const RunResult bundle = Shell("LC_ALL=C.UTF-8 MANWIDTH=200 man -l '" + (pages / "ru/man1/mirvex-build-bundle.1").string() + "'", m_dir);
    for (const char* option : {"--login-mode N", "--stat-mode N", "--journal-beside-statistics", "--program MIRVEX"})
        EXPECT_NE(bundle.out.find(option), std::string::npos) << option << "\n" << bundle.out;
    const RunResult tool = Shell("LC_ALL=C.UTF-8 MANWIDTH=200 man -l '" + (pages / "man1/mirvex-build.1").string() + "'", m_dir);
    for (const std::string& name : ListedCommands())
        EXPECT_NE(tool.out.find("mirvex-build-" + name + "(1)"), std::string::npos) << name;
}

TEST_F(SelfDescription, BashCompletesCommandsAndTheirOptions) {
    const std::string script = WriteText("completion", Run("--completion bash").out);
    // Completion as bash-completion drives it: the words so far, the cursor
    // in the last one.
    const auto complete = [&](const std::string& words) {
        std::istringstream split(words);
        std::vector<std::string> list;
        for (std::string w; split >> w;) list.push_back(w);
        if (words.back() == ' ') list.push_back("");
        std::string array;
        for (const std::string& w : list) array += "'" + w + "' ";
        const std::string body = "source /usr/share/bash-completion/bash_completion; source '" + script +
                                 "'; COMP_WORDS=(" + array + "); COMP_CWORD=" + std::to_string(list.size() - 1) +
                                 "; COMP_LINE='" + words + "'; COMP_POINT=${#COMP_LINE}; _mirvex_build; "
                                 "printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
        const fs::path file = m_dir / "run.sh";
        std::ofstream(file) << body << '\n';
        const RunResult r = Shell("cd '" + m_dir.string() + "' && bash '" + file.string() + "'", m_dir);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    EXPECT_EQ(complete("mirvex-build bu"), "bundle\n");
    EXPECT_EQ(complete("mirvex-build s"), "script\nsimulate\nstats\n");
    EXPECT_EQ(complete("mirvex-build bundle x.mxt --stat"), "--stat-file\n--stat-mode\n");
    EXPECT_EQ(complete("mirvex-build view --p"), "--package\n");
    // Not an option: the files of the folder.
    WriteText("results.dat", "");
    EXPECT_EQ(complete("mirvex-build view res"), "results.dat\n");
}

// bundle takes the testing program beside itself, else the first on PATH,
// and says how to name one when there is none.
TEST_F(SelfDescription, BundleFindsTheTestingProgramBesideItselfThenOnPath) {
    const std::string package = (m_dir / "demo.mxt").string();
    ASSERT_EQ(Run("package '" + std::string(MIRVEX_DEMO_SOURCE) + "' -o '" + package + "'").status, 0);
    // A copy of the tool alone in a folder, as /usr/bin/mirvex-build is.
    const fs::path alone = m_dir / "bin", onPath = m_dir / "path";
    fs::create_directories(alone);
    fs::create_directories(onPath);
    std::error_code ec;
    fs::create_hard_link(MIRVEX_BUILD_TOOL, alone / "mirvex-build", ec);
    if (ec) fs::copy_file(MIRVEX_BUILD_TOOL, alone / "mirvex-build");
    const auto standIn = [](const fs::path& path, const std::string& text) {
        std::ofstream(path) << "#!/bin/sh\necho " << text << "\n";
        fs::permissions(path, fs::perms::owner_all);
    };
    standIn(onPath / "mirvex", "on-path");
    const std::string tool = "'" + (alone / "mirvex-build").string() + "' bundle '" + package + "' -o '";
    const auto bundledProgram = [&](const std::string& exam) {
        const std::string bytes = ReadAll(m_dir / exam);
        return bytes.substr(0, bytes.find('\n', 10) + 1);
    };

    RunResult r = Shell("PATH='" + (m_dir / "empty").string() + "' " + tool + (m_dir / "none").string() + "'", m_dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("программа mirvex не найдена"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--program"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_dir / "none"));

    r = Shell("PATH='" + (m_dir / "empty").string() + ":" + onPath.string() + "' " + tool + (m_dir / "a").string() + "'", m_dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bundledProgram("a"), "#!/bin/sh\necho on-path\n");

    standIn(alone / "mirvex", "beside");
    r = Shell("PATH='" + onPath.string() + "' " + tool + (m_dir / "b").string() + "'", m_dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bundledProgram("b"), "#!/bin/sh\necho beside\n");
}

TEST_F(SelfDescription, TheViewerRefusesWhatItCannotShowAndShowsTheRest) {
    const std::string package = (m_dir / "demo.mxt").string(), stat = (m_dir / "stat.dat").string();
    const std::string other = (m_dir / "scoring.mxt").string();
    ASSERT_EQ(Run("package '" + std::string(MIRVEX_DEMO_SOURCE) + "' -o '" + package + "'").status, 0);
    ASSERT_EQ(Run("package '" + std::string(MIRVEX_SOURCE_ROOT) + "/examples/scoring' -o '" + other + "'").status, 0);
    ASSERT_EQ(Run("simulate '" + package + "' --plan '" + MIRVEX_DEMO_SOURCE + "/plan.yaml' --stat '" + stat + "'").status, 0);

    const struct {
        std::string args, message;
    } refusals[] = {
        {"'" + (m_dir / "missing.dat").string() + "'", "не найден"},
        {"'" + package + "'", "— не файл статистики."},
        {"'" + stat + "' --package '" + stat + "'", "Файл «stat.dat» — не пакет теста."},
        {"'" + stat + "' --package '" + other + "'", "В файле статистики нет сеансов теста из файла «scoring.mxt»"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.args);
        const RunResult r = Shell("QT_QPA_PLATFORM=offscreen " + Tool() + " view " + refusal.args, m_dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(refusal.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(Run("view a.dat b.dat").status, 2);
    // The window stays open over a file it can show, until it is closed.
    const RunResult shown =
        Shell("QT_QPA_PLATFORM=offscreen timeout 3 " + Tool() + " view '" + stat + "' --package '" + package + "'", m_dir);
    EXPECT_EQ(shown.status, 124) << shown.err;
}

}  // namespace
}  // namespace mirvex

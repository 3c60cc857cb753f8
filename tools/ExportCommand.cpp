// mirvex-build export SOURCE|PACKAGE --to gift|moodle-xml OUT: a test's
// questions in a format the larger quiz systems import.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "CommandHelp.h"
#include "Commands.h"
#include "QtSupport.h"
#include "TestSource.h"
#include "exchange/Formats.h"
#include "exchange/PackageQuiz.h"
#include "util/Stream.h"
#include "util/UtilsUnit.h"

namespace mirvex::tools {
namespace {

namespace fs = std::filesystem;
using namespace exchange;

// A source folder is built into a private temporary package first, so
// both inputs are read by one path.
class TTemporaryPackage {
public:
    // Runs on every return from ExportCommand, so the temporary file goes even when building or
    // writing failed; an empty path means no file was made, and removal errors are ignored.
    ~TTemporaryPackage() {
        if (!m_path.empty()) {
            std::error_code ec;
            fs::remove(m_path, ec);
        }
    }
    bool Build(const std::string& source) {
        TPackageBuilder builder;
        const TSourceResult result = ReadTestSource(source, builder);
        // Only errors are printed, each prefixed with the source folder; warnings are dropped
        // here.
        for (const TSourceMessage& m : result.Messages)
            if (!m.Warning) std::cerr << source << "/" << m.Format() << '\n';
        if (result.HasErrors()) return false;
        // An unset or empty TMPDIR falls back to "/tmp".
        const char* tmp = std::getenv("TMPDIR");
        // A file of our own (mode 0600) that the package then replaces.
        std::string name = (fs::path(tmp && *tmp ? tmp : "/tmp") / "mirvex-export-XXXXXX").string();
        // mkstemp fills in the "XXXXXX" in place, which is why the writable buffer of `name` is
        // passed.
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            std::cerr << "mirvex-build export: не удаётся создать временный файл\n";
            return false;
        }
        ::close(fd);
        // Stored before writing, so a failed write still leaves the file for the destructor to
        // remove.
        m_path = name;
        const TZipStatus status = builder.Write(m_path);
        if (!status.Ok()) {
            std::cerr << "mirvex-build export: не удаётся записать временный пакет: " << status.Message << '\n';
            return false;
        }
        return true;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace

int ExportCommand(const TArgs& args) {
    std::string input, output, format;
    bool bad = false;
    // `--to` may repeat and the last wins; `-o OUT` counts only while no output is set; the first
    // positional is the input, the second the output. E.g. "src -o a b" sets input src and output
    // a, then b is a third positional and marks the line bad.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--to" && i + 1 < args.size()) format = args[++i];
        else if (args[i] == "-o" && i + 1 < args.size() && output.empty()) output = args[++i];
        else if (!args[i].starts_with("-") && input.empty()) input = args[i];
        else if (!args[i].starts_with("-") && output.empty()) output = args[i];
        else bad = true;
    }
    // The format must be given and be exactly "gift" or "moodle-xml"; there is no default.
    if (bad || input.empty() || output.empty() || (format != "gift" && format != "moodle-xml")) {
        return UsageError("export");
    }
    EnsureGuiApplication();
    std::error_code ec;
    TTemporaryPackage temporary;
    std::string packagePath = input;
    // An error while checking counts as "not a folder", so the input is then tried as a package.
    if (fs::is_directory(fs::u8path(input), ec)) {
        if (!temporary.Build(input)) return 1;
        packagePath = temporary.Path();
    }
    TZipTest package;
    if (!package.Open(packagePath, "", true)) {
        std::cerr << "mirvex-build export: «" << input << "» — не пакет теста и не папка-исходник, или пакет повреждён\n";
        return 1;
    }
    TQuizLog log;
    // The name comes from the input the user gave, not from the temporary package path.
    const TQuiz quiz = QuizFromPackage(package, fs::u8path(input).filename().string(), log);
    // A GIFT file cannot hold pictures: they are written beside it.
    const fs::path out = fs::u8path(output);
    // A bare output name such as "quiz.gift" has an empty parent, so its pictures go to the
    // current folder ".".
    const std::string text = format == "gift" ? WriteGift(quiz, out.parent_path().string().empty() ? "." : out.parent_path().string(), log)
                                              : WriteMoodleXml(quiz, log);
    for (const TQuizMessage& m : log.Messages()) std::cerr << m.Format() << '\n';
    // With any error nothing is written; warnings alone are printed and the export goes on.
    if (log.HasErrors()) return 1;
    if (!WriteFileBytes(output, text.data(), text.size())) {
        std::cerr << "mirvex-build export: не удаётся записать «" << output << "»\n";
        return 1;
    }
    // No error reached here, so every logged message is counted as a warning.
    std::cout << "Выгружено вопросов: " << quiz.Questions.size() << "; предупреждений: " << log.Messages().size() << "\n";
    return 0;
}

}  // namespace mirvex::tools

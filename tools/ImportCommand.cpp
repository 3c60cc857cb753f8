// mirvex-build import FILE -o SOURCE [--from FORMAT]: questions kept in
// another system's format written as a test source folder. Every loss is a
// warning with its place; with an error nothing is written.
#include <filesystem>
#include <iostream>

#include "CommandHelp.h"
#include "Commands.h"
#include "QtSupport.h"
#include "exchange/Formats.h"
#include "exchange/SourceWriter.h"
#include "util/Stream.h"

namespace mirvex::tools {
namespace {

namespace fs = std::filesystem;
using namespace exchange;

// The format from the extension, then from the content.
std::string GuessFormat(const std::string& path, const std::string& head) {
    // The extension is lowercased so ".GIFT" matches, and it wins over the content: a ".xml" file
    // is read as Moodle XML whatever it holds.
    std::string ext = fs::u8path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".gift") return "gift";
    if (ext == ".zip") return "qti";
    if (ext == ".xml") return "moodle-xml";
    // The content checks run only without a known extension; a ZIP signature at the start means a
    // QTI package.
    if (head.starts_with("PK\x03\x04")) return "qti";
    if (head.find("<quiz") != std::string::npos) return "moodle-xml";
    // Aiken needs "ANSWER:" and no brace at all: a text holding both "ANSWER: A" and "{" is taken
    // as GIFT by the next test.
    if (head.find("ANSWER:") != std::string::npos && head.find('{') == std::string::npos) return "aiken";
    if (head.find('{') != std::string::npos) return "gift";
    // The empty result makes the caller ask for `--from`.
    return "";
}

}  // namespace

int ImportCommand(const TArgs& args) {
    std::string input, output, format;
    bool bad = false;
    // `-o` and `--from` may repeat and the last wins; only one positional input is allowed, and
    // anything else marks the line bad.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) output = args[++i];
        else if (args[i] == "--from" && i + 1 < args.size()) format = args[++i];
        else if (input.empty() && !args[i].starts_with("-")) input = args[i];
        else bad = true;
    }
    // An empty format is allowed here and guessed later; a given one must be one of the four
    // names.
    if (bad || input.empty() || output.empty() ||
        (!format.empty() && format != "gift" && format != "moodle-xml" && format != "aiken" && format != "qti")) {
        return UsageError("import");
    }
    TBytes bytes;
    if (!ReadFileBytes(input, bytes)) {
        std::cerr << "mirvex-build import: не удаётся прочитать файл «" << input << "»\n";
        return 1;
    }
    // The whole file becomes the text, so the content checks of GuessFormat search all of it, not
    // just a header.
    const std::string text(bytes.begin(), bytes.end());
    if (format.empty()) format = GuessFormat(input, text);
    if (format.empty()) {
        std::cerr << "mirvex-build import: не удаётся узнать формат файла «" << input
                  << "»; укажите его: --from gift|moodle-xml|aiken|qti\n";
        return 1;
    }
    EnsureGuiApplication();
    TQuizLog log;
    const std::string folder = fs::u8path(input).parent_path().string();
    TQuiz quiz;
    // GIFT gets the input's folder, "." for a bare file name, to resolve the files it refers to.
    if (format == "gift") quiz = ReadGift(text, input, folder.empty() ? "." : folder, log);
    else if (format == "moodle-xml") quiz = ReadMoodleXml(text, input, log);
    else if (format == "aiken") quiz = ReadAiken(text, input, log);
    else quiz = ReadQtiPackage(input, log);
    // An empty result is made an error so that an empty source folder is never written.
    if (quiz.Questions.empty() && !log.HasErrors()) log.Error({input, 0, 0}, "в файле нет ни одного вопроса, который можно перенести");

    std::string error;
    // The source is written only when reading logged no error; the writer takes the same log and
    // may add messages, so they are all printed after it.
    const bool written = !log.HasErrors() && WriteQuizSource(quiz, output, fs::u8path(input).filename().string(), log, error);
    for (const TQuizMessage& m : log.Messages()) std::cerr << m.Format() << '\n';
    // An error logged by the writer also ends with status 1, before the writer's own error text is
    // looked at.
    if (log.HasErrors()) return 1;
    if (!written) {
        std::cerr << "mirvex-build import: " << error << '\n';
        return 1;
    }
    // No error reached here, so every message in the log is a warning.
    std::size_t warnings = log.Messages().size();
    std::cout << "Перенесено вопросов: " << quiz.Questions.size() << "; предупреждений: " << warnings << "\n";
    return 0;
}

}  // namespace mirvex::tools

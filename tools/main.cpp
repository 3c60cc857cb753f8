// mirvex-build: the tool for test authors and administrators.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "CommandHelp.h"
#include "Commands.h"
#include "QtSupport.h"
#include "package/ZipArchive.h"

namespace {

using namespace mirvex::tools;

// The name man knows a page by: mirvex-build-package for a subcommand.
std::string PageName(const TCommandHelp& help) {
    // A help with an empty name stands for the tool itself, and "mirvex" keeps its own name; any
    // other name gets the prefix, so "package" becomes mirvex-build-package.
    const std::string name = help.Name;
    if (name == "mirvex") return name;
    return name.empty() ? "mirvex-build" : "mirvex-build-" + name;
}

// Every manual page in both languages: FOLDER/man1 (English) and
// FOLDER/ru/man1, as the package installs them under /usr/share/man.
int WriteManPages(const std::string& folder) {
    // Both languages write the same set of pages, one NAME.1 file per entry of CommandHelps, each
    // language into its own folder.
    for (const auto& [language, sub] : {std::pair{THelpLanguage::English, "man1"}, std::pair{THelpLanguage::Russian, "ru/man1"}}) {
        const std::filesystem::path dir = std::filesystem::path(folder) / sub;
        std::error_code ec;
        // A folder that cannot be created is not reported here; the failure shows up as a failed
        // write below.
        std::filesystem::create_directories(dir, ec);
        for (const TCommandHelp& help : CommandHelps()) {
            std::ofstream out(dir / (PageName(help) + ".1"), std::ios::binary | std::ios::trunc);
            out << ManPage(help, language);
            // The first page that cannot be written stops the whole run with status 1, and pages
            // already written stay in place.
            if (!out.flush()) {
                std::cerr << "mirvex-build: не удалось записать страницы руководства в «" << dir.string() << "»\n";
                return 1;
            }
        }
    }
    return 0;
}

// mirvex-build --man NAME [--lang ru|en] | --man-pages FOLDER |
// --completion bash: the manual pages and the completion script that the
// package build installs.
int WriteDocument(const TArgs& args) {
    std::string name;
    THelpLanguage language = THelpLanguage::Russian;
    bool man = false, completion = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Each option that takes a value first checks that one follows, so an option at the very
        // end falls to the usage message.
        const bool value = i + 1 < args.size();
        if (a == "--man" && value) {
            man = true;
            name = args[++i];
        } else if (a == "--man-pages" && value && args.size() == 2) {
            return WriteManPages(args[i + 1]);
        } else if (a == "--completion" && value && args[i + 1] == "bash") {
            completion = true;
            ++i;
        } else if (a == "--lang" && value && (args[i + 1] == "ru" || args[i + 1] == "en")) {
            language = args[++i] == "en" ? THelpLanguage::English : THelpLanguage::Russian;
        } else {
            std::cerr << "использование: mirvex-build --man ИМЯ [--lang ru|en] | --man-pages ПАПКА | --completion bash\n";
            return 2;
        }
    }
    if (completion) {
        std::cout << BashCompletion();
        return 0;
    }
    // Without --man (for example only --lang en), no page matches, and the missing-page message is
    // printed with an empty name.
    for (const TCommandHelp& help : CommandHelps())
        if (man && PageName(help) == name) {
            std::cout << ManPage(help, language);
            return 0;
        }
    std::cerr << "mirvex-build: нет страницы руководства «" << name << "»\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Every archive of the process uses the system's record signatures.
    mirvex::InstallZipSignatures(mirvex::kSystemZipSignatures);
    // argv + min(argc, 2) keeps args empty when there is no command (argc 1) or no argv[0] at all
    // (argc 0); otherwise args is everything after the command.
    const std::string command = argc > 1 ? argv[1] : "";
    const TArgs args(argv + std::min(argc, 2), argv + argc);
    const THelpLanguage language = LanguageFromLocale();

    if (command == "--version") {
        std::cout << "mirvex-build " << ProgramVersion() << '\n';
        return 0;
    }
    if (command == "--help" || command == "-h") {
        std::cout << OverviewText(language);
        return 0;
    }
    // The document options get the whole argument list, the option itself included, because
    // WriteDocument parses them as one sequence.
    if (command == "--man" || command == "--man-pages" || command == "--completion") return WriteDocument(TArgs(argv + 1, argv + argc));

    // An argument starting with '-' is never looked up as a command, and a help entry without Run
    // counts as unknown; with no command at all, only the overview is printed.
    const TCommandHelp* help = command.empty() || command[0] == '-' ? nullptr : FindCommandHelp(command);
    if (!help || !help->Run) {
        if (!command.empty())
            std::cerr << (language == THelpLanguage::Russian ? "mirvex-build: неизвестная команда «"
                                                              : "mirvex-build: unknown command \"")
                      << command << (language == THelpLanguage::Russian ? "»\n" : "\"\n");
        std::cerr << OverviewText(language);
        return 2;
    }
    // --help anywhere among the command's arguments prints that command's help instead of running
    // it.
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        std::cout << CommandHelpText(*help, language);
        return 0;
    }
    const int status = help->Run(args);
    // ReleaseGuiApplication is called only on this path, after Run; every earlier return skips it.
    ReleaseGuiApplication();
    return status;
}

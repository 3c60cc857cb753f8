// mirvex-build bundle PACKAGE -o EXAM [options]: a stand-alone testing
// program: a copy of `mirvex` with the test, its settings and its users
// appended as resources ("INFO", "USRS", "DATABIN", "GUID").
#include <filesystem>
#include <iostream>
#include <optional>

#include "CommandHelp.h"
#include "Commands.h"
#include "TestingProgram.h"
#include "UsersYaml.h"
#include "app/SessionResume.h"
#include "model/SelfSettings.h"
#include "package/ZipTest.h"
#include "util/Cp1251.h"
#include "util/ResourceBundle.h"
#include "util/SystemInfo.h"

namespace mirvex::tools {
namespace {

int Usage() { return UsageError("bundle"); }

}  // namespace

// Parses the options into the settings that go into the bundle, checks the package and the users,
// then appends the resources to a copy of the testing program. Returns 2 for wrong arguments and 1
// for any file problem.
int BundleCommand(const TArgs& args) {
    std::string package, output, usersPath, program;
    TSelfSettings settings;
    std::optional<TResumeOptions> resume;
    // Three failed logins are allowed unless --attempts says otherwise.
    settings.MaxLoginAttempts = 3;
    // std::stoi throws on a non-numeric or out-of-range value, and the catch below turns that into
    // status 2, e.g. "--attempts x".
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // value tells whether another argument follows. A flag that needs one but comes last
            // matches none of its branches; it starts with '-', so it reaches the final else and
            // gives a usage error.
            const bool value = i + 1 < args.size();
            if (a == "-o" && value) output = args[++i];
            else if (a == "--login-mode" && value) {
                // Modes outside 0 to 3 are rejected before the cast, so the enums only take the
                // values the help lists.
                const int mode = std::stoi(args[++i]);
                if (mode < 0 || mode > 3) return Usage();
                settings.LoginMode = static_cast<TLoginMode>(mode);
            } else if (a == "--stat-mode" && value) {
                const int mode = std::stoi(args[++i]);
                if (mode < 0 || mode > 3) return Usage();
                settings.StatMode = static_cast<TStatMode>(mode);
            } else if (a == "--stat-file" && value) settings.StatFileName = Utf8ToCp1251(args[++i]);
            else if (a == "--show-results") settings.ShowResultsChoice = true;
            else if (a == "--attempts" && value) settings.MaxLoginAttempts = std::stoi(args[++i]);
            else if (a == "--prompt" && value) settings.LoginPrompt = Utf8ToCp1251(args[++i]);
            else if (a == "--users" && value) usersPath = args[++i];
            else if (a == "--program" && value) program = args[++i];
            else if (a == "--resume" && value) {
                // Either resume flag creates the options on first use, so --resume and
                // --journal-beside-statistics combine in any order into one set.
                if (!resume) resume = TResumeOptions{};
                const std::string mode = args[++i];
                if (mode == "ask") resume->Mode = TResumeOptions::TMode::Ask;
                else if (mode == "always") resume->Mode = TResumeOptions::TMode::Always;
                else if (mode == "never") resume->Mode = TResumeOptions::TMode::Never;
                else return Usage();
            } else if (a == "--journal-beside-statistics") {
                if (!resume) resume = TResumeOptions{};
                resume->BesideStatistics = true;
            }
            else if (package.empty() && !a.starts_with("-")) package = a;
            else return Usage();
        }
    } catch (const std::exception&) {
        return Usage();
    }
    if (package.empty() || output.empty()) return Usage();
    // Without --program, FindTestingProgram looks for it; an empty result from both ends the
    // command with status 1.
    if (program.empty()) program = FindTestingProgram();
    if (program.empty()) {
        std::cerr << "mirvex-build bundle: программа mirvex не найдена ни рядом с mirvex-build, ни в PATH; укажите "
                     "её параметром --program\n";
        return 1;
    }

    TZipTest test;
    // The package is opened only to read its test identity, and it is closed at once.
    if (!test.Open(package, "", true)) {
        std::cerr << "mirvex-build bundle: " << package << ": ошибка: это не пакет теста\n";
        return 1;
    }
    const std::string identity = test.TestIdentity();
    test.Close(false);
    // An empty identity stops the bundle, because the "GUID" resource is made from it.
    if (identity.empty()) {
        std::cerr << "mirvex-build bundle: ошибка: у пакета нет идентификатора теста (\"SAVE_GUID\"); соберите его командой "
                     "mirvex-build package\n";
        return 1;
    }
    TUsers users;
    // Users are read only when --users is given; otherwise the empty list is bundled.
    if (!usersPath.empty())
        if (const std::string error = ReadUsersYaml(usersPath, users); !error.empty()) {
            std::cerr << "mirvex-build bundle: " << error << '\n';
            return 1;
        }
    // With an empty list, the two login modes that look names up can admit no one. This is only a
    // warning, and the bundle is still written.
    if ((settings.LoginMode == TLoginMode::ListedName || settings.LoginMode == TLoginMode::PickUser) &&
        users.Root().ChildCount() == 0)
        std::cerr << "mirvex-build bundle: предупреждение: режим входа " << static_cast<int>(settings.LoginMode)
                  << " с пустым списком пользователей никого не пустит\n";
    TBytes data;
    // The package goes into the bundle whole, as its bytes on disk.
    if (!ReadFileBytes(package, data)) {
        std::cerr << "mirvex-build bundle: ошибка: не читается " << package << '\n';
        return 1;
    }
    // These four resources are always written. Settings and users are serialised by SaveToBytes,
    // and "GUID" holds the identity's bytes without a terminator.
    std::map<std::string, TBytes> resources = {
        {"INFO", SaveToBytes(settings)},
        {"USRS", SaveToBytes(users)},
        {"DATABIN", std::move(data)},
        {"GUID", TBytes(identity.begin(), identity.end())},
    };
    // How a session cut off by a crash is resumed; the program's defaults
    // hold without it.
    if (resume) {
        // "RESUME" is added only when a resume flag was given on the command line.
        const std::string text = resume->Text();
        resources["RESUME"] = TBytes(text.begin(), text.end());
    }
    // WriteResourceBundle reports success with an empty string and failure with a message, which
    // is printed with status 1.
    if (const std::string error = WriteResourceBundle(program, resources, output); !error.empty()) {
        std::cerr << "mirvex-build bundle: " << error << '\n';
        return 1;
    }
    return 0;
}

}  // namespace mirvex::tools

// mirvex-build: the tool for test authors and administrators.
#include <algorithm>
#include <iostream>
#include <string>

#include "Commands.h"
#include "package/ZipArchive.h"

int main(int argc, char** argv) {
    using namespace mirvex::tools;
    // Every archive of the process uses the system's record signatures.
    mirvex::InstallZipSignatures(mirvex::kSystemZipSignatures);
    const std::string command = argc > 1 ? argv[1] : "";
    const TArgs args(argv + std::min(argc, 2), argv + argc);
    if (command == "dump") return DumpCommand(args);
    if (command == "script") return ScriptCommand(args);
    if (command == "simulate") return SimulateCommand(args);
    if (command == "package") return PackageCommand(args);
    if (command == "unpack") return UnpackCommand(args);
    if (command == "bundle") return BundleCommand(args);
    if (command == "report") return ReportCommand(args);
    if (command == "stats") return StatsCommand(args);
    std::cerr << "usage: mirvex-build COMMAND [ARGS]\n"
                 "commands:\n"
                 "  dump FILE             print a test package or a statistics file as JSON\n"
                 "  dump --as KIND FILE   print one record block as JSON\n"
                 "  script FILE [--var NAME=VALUE ...]\n"
                 "                        compile and run a script\n"
                 "  simulate PACKAGE --plan PLAN.yaml [--seed N] [--stat FILE] [--login-mode N]\n"
                 "           [--prompt TEXT] [--users USERS.yaml] [--attempts N]\n"
                 "                        run a whole test with a simulated user, print it as JSON\n"
                 "  package SOURCE -o FILE.mxt\n"
                 "                        build a test package from its source folder\n"
                 "  unpack FILE.mxt -o SOURCE\n"
                 "                        turn a package back into a source folder\n"
                 "  bundle PACKAGE -o EXAM [--login-mode N] [--users USERS.yaml] [--stat-mode N]\n"
                 "           [--stat-file NAME] [--show-results] [--attempts N] [--prompt TEXT]\n"
                 "                        a stand-alone testing program carrying the test\n"
                 "  report STAT.dat --xlsx|--txt|--html OUT\n"
                 "                        export the recorded sessions as the report window does\n"
                 "  stats merge A.dat B.dat ... -o ALL.dat | stats check FILE | stats repair FILE -o OUT\n"
                 "                        join statistics files, check one for damage, recover a damaged one\n";
    return 2;
}

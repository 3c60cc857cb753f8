// mirvex-build stats: join the statistics files of several machines (or the
// files of unsaved results) into one, check a file for damage, recover the
// whole records of a damaged one.
#include <filesystem>
#include <iostream>

#include "CommandHelp.h"
#include "Commands.h"
#include "statistics/StatTools.h"

namespace mirvex::tools {
namespace {

namespace fs = std::filesystem;

// Each stats subcommand reports bad arguments through this same usage error.
int Usage() { return UsageError("stats"); }

// The files named, and the one after -o.
bool Split(const TArgs& args, std::vector<std::string>& inputs, std::string& output) {
    // Scanning starts at 1 to skip the subcommand name. A second "-o", or a trailing "-o" with no
    // file, fails. Any other argument starting with '-' is rejected. An empty argument counts as
    // an input.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-o") {
            if (i + 1 >= args.size() || !output.empty()) return false;
            output = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            return false;
        } else {
            inputs.push_back(args[i]);
        }
    }
    return true;
}

void Print(std::ostream& out, const std::string& file, const std::vector<TStatFinding>& findings) {
    for (const TStatFinding& f : findings)
        out << file << ": " << (f.Entry.empty() ? "" : f.Entry + ": ") << (f.Damage ? "" : "замечание: ") << f.Text << '\n';
}

// A new file only: a statistics file is never overwritten by a tool.
bool CheckOutput(const char* command, const std::string& output) {
    // The error_code form does not throw, and it reports false on a filesystem error, so such an
    // output path passes this check.
    std::error_code ec;
    if (fs::exists(output, ec)) {
        std::cerr << "mirvex-build stats " << command << ": " << output << ": ошибка: файл уже есть; укажите новый\n";
        return false;
    }
    return true;
}

int Merge(const std::vector<std::string>& inputs, const std::string& output) {
    if (inputs.empty() || output.empty()) return Usage();
    if (!CheckOutput("merge", output)) return 1;
    std::vector<std::vector<TSingleRecord>> files;
    for (const std::string& input : inputs) {
        std::error_code ec;
        // Every input must be an existing regular file. The first one missing stops the merge
        // before anything is written.
        if (!fs::is_regular_file(input, ec)) {
            std::cerr << "mirvex-build stats merge: " << input << ": ошибка: нет такого файла\n";
            return 1;
        }
        TStatistic statistic;
        statistic.LoadFromFile(input);
        // A file that loads with a bad status stops the whole merge. A file with only an
        // unreadable index is merged with a warning instead.
        if (!statistic.LastStatus().Ok()) {
            std::cerr << "mirvex-build stats merge: " << input << ": ошибка: " << statistic.LastStatus().Message
                      << "; сначала восстановите его командой mirvex-build stats repair\n";
            return 1;
        }
        if (statistic.IndexMissing())
            std::cerr << "mirvex-build stats merge: " << input
                      << ": предупреждение: оглавление не читается; взяты все записи, что есть в файле\n";
        // Records are kept as one list per input file, in argument order, for MergeRecords to
        // join.
        auto& records = files.emplace_back();
        for (int i = 0; i < statistic.Count(); ++i) records.push_back(statistic.Items(i)->Record);
    }
    int duplicates = 0;
    // MergeRecords returns the joined list and counts through duplicates how many repeated records
    // were kept only once.
    const std::vector<TSingleRecord> merged = MergeRecords(files, duplicates);
    if (const TStatStatus s = WriteStatisticsFile(output, merged); !s.Ok()) {
        std::cerr << "mirvex-build stats merge: ошибка: не записать " << output << ": " << s.Message << '\n';
        return 1;
    }
    std::cout << "записей: " << merged.size() << " из файлов: " << inputs.size() << ", записано в " << output
              << " (повторов, взятых один раз: " << duplicates << ")\n";
    return 0;
}

int Check(const std::vector<std::string>& inputs, const std::string& output) {
    // check takes exactly one input and no "-o".
    if (inputs.size() != 1 || !output.empty()) return Usage();
    const TStatCheck check = CheckStatisticsFile(inputs[0]);
    Print(std::cout, inputs[0], check.Findings);
    int damaged = 0;
    // Only findings marked Damage are counted. The exit code, however, comes from check.Damaged().
    for (const TStatFinding& f : check.Findings) damaged += f.Damage ? 1 : 0;
    std::cout << inputs[0] << ": записей: " << check.Records << ", "
              << (damaged ? "повреждено: " + std::to_string(damaged) : std::string("повреждений нет")) << '\n';
    return check.Damaged() ? 1 : 0;
}

int Repair(const std::vector<std::string>& inputs, const std::string& output) {
    // repair needs exactly one input and an output. The output must not exist yet, so the damaged
    // file is never replaced.
    if (inputs.size() != 1 || output.empty()) return Usage();
    if (!CheckOutput("repair", output)) return 1;
    std::error_code ec;
    if (!fs::is_regular_file(inputs[0], ec)) {
        std::cerr << "mirvex-build stats repair: " << inputs[0] << ": ошибка: нет такого файла\n";
        return 1;
    }
    TRecovery recovery;
    // The findings are printed only after recovery succeeds. If recovery itself fails, nothing is
    // written.
    if (const TStatStatus s = RecoverRecords(inputs[0], recovery); !s.Ok()) {
        std::cerr << "mirvex-build stats repair: ошибка: " << s.Message << '\n';
        return 1;
    }
    Print(std::cout, inputs[0], recovery.Findings);
    if (const TStatStatus s = WriteStatisticsFile(output, recovery.Records); !s.Ok()) {
        std::cerr << "mirvex-build stats repair: ошибка: не записать " << output << ": " << s.Message << '\n';
        return 1;
    }
    // The report states how many records were saved and whether they came from the elements' local
    // headers or from the archive's index.
    std::cout << "восстановлено записей: " << recovery.Records.size() << " (по "
              << (recovery.FromLocalHeaders ? "локальным заголовкам элементов" : "оглавлению архива") << "), записано в "
              << output << '\n';
    return 0;
}

}  // namespace

int StatsCommand(const TArgs& args) {
    if (args.empty()) return Usage();
    std::vector<std::string> inputs;
    std::string output;
    // Split runs before dispatch, so a bad option is a usage error whatever the subcommand. An
    // unknown subcommand also ends in the usage error.
    if (!Split(args, inputs, output)) return Usage();
    if (args[0] == "merge") return Merge(inputs, output);
    if (args[0] == "check") return Check(inputs, output);
    if (args[0] == "repair") return Repair(inputs, output);
    return Usage();
}

}  // namespace mirvex::tools

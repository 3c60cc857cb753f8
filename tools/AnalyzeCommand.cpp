// mirvex-build analyze STAT.dat [STAT2.dat ...] --package TEST.mxt
// (--json|--xlsx|--html) OUT: the item statistics of a test over the
// sessions of one or more statistics files, as the analysis window shows
// them.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "CommandHelp.h"
#include "Commands.h"
#include "package/ZipArchive.h"
#include "reports/ItemReport.h"
#include "statistics/ItemAnalysis.h"
#include "statistics/Statistic.h"

namespace mirvex::tools {
namespace {

int Usage() { return UsageError("analyze"); }

int Fail(const std::string& message) {
    std::cerr << "mirvex-build analyze: " << message << '\n';
    return 1;
}

bool IsStatisticsFile(const std::string& path) {
    TZipArchive archive;
    // A path counts as a statistics file only when it opens as a zip archive and that archive
    // holds the statistics index entry, so any other zip is turned away here.
    return archive.Open(path).Ok() && archive.Find(kStatIndexEntry) >= 0;
}

bool WriteText(const std::string& path, const std::string& text) {
    // Binary mode keeps the text byte for byte, and the result is the stream's state after the
    // flush, so a failed open and a failed write both give false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace

int AnalyzeCommand(const TArgs& args) {
    std::vector<std::string> statPaths;
    std::string packagePath, outPath, format;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Each output flag takes the next argument as its path. A second output flag, a repeated
        // --package, a flag with nothing after it or any other dash argument ends with status 2.
        // Every bare argument is a statistics file, kept in the order given.
        if (a == "--json" || a == "--xlsx" || a == "--html") {
            if (!format.empty() || i + 1 >= args.size()) return Usage();
            // Drops the two dashes, e.g. "--html" gives "html", which picks the writer below.
            format = a.substr(2);
            outPath = args[++i];
        } else if (a == "--package") {
            if (!packagePath.empty() || i + 1 >= args.size()) return Usage();
            packagePath = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else {
            statPaths.push_back(a);
        }
    }
    if (statPaths.empty() || packagePath.empty() || format.empty() || outPath.empty()) return Usage();

    // ec keeps is_regular_file from throwing, so an unreadable path reads simply as a missing
    // file.
    std::error_code ec;
    for (const std::string& path : statPaths) {
        if (!std::filesystem::is_regular_file(path, ec)) return Fail("нет файла «" + path + "»");
        if (!IsStatisticsFile(path)) return Fail("«" + path + "» — не файл статистики");
    }
    if (!std::filesystem::is_regular_file(packagePath, ec)) return Fail("нет файла «" + packagePath + "»");
    TItemCatalogue catalogue;
    if (!LoadItemCatalogue(packagePath, catalogue)) return Fail("«" + packagePath + "» — не пакет теста");

    // Records are read and digested a batch at a time on every processor;
    // only the item scores of a session stay in memory.
    TItemAnalyser analyser(catalogue);
    // All files feed one analyser before Result is taken, so sessions from several files are
    // counted together as one set.
    for (const std::string& path : statPaths) analyser.AddFile(path, AnalysisThreads());
    const TItemAnalysis analysis = analyser.Result();

    bool written = false;
    std::string error;
    if (format == "json") {
        written = WriteText(outPath, ItemAnalysisJson(analysis, catalogue));
    } else if (format == "html") {
        written = WriteText(outPath, reports::ItemReportHtml(analysis, catalogue));
    } else {
        // Only the three output flags set format, so anything not json or html is xlsx here. Only
        // the workbook writer fills error, and its text is appended to the failure message.
        written = reports::WriteItemWorkbook(analysis, catalogue, outPath, error);
    }
    if (!written) return Fail("не удалось записать «" + outPath + "»" + (error.empty() ? "" : ": " + error));
    std::cout << "Сеансов теста: " << analysis.Test.Sessions << ", вопросов: " << analysis.Questions.size()
              << "; записано в «" << outPath << "»\n";
    return 0;
}

}  // namespace mirvex::tools

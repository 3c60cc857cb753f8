// mirvex-build report STAT.dat --xlsx|--txt|--html OUT: the report window's
// export of a statistics file, written without a display.
#include <filesystem>
#include <iostream>
#include <optional>

#include "CommandHelp.h"
#include "Commands.h"
#include "package/ZipArchive.h"
#include "reports/ReportModel.h"
#include "statistics/Statistic.h"

namespace mirvex::tools {
namespace {

int Usage() { return UsageError("report"); }

}  // namespace

// Takes exactly one statistics path and exactly one format flag with its output path; anything
// else is a usage error.
int ReportCommand(const TArgs& args) {
    std::string statPath, outPath;
    std::optional<reports::TReportFormat> format;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<reports::TReportFormat> f;
        if (a == "--xlsx") f = reports::TReportFormat::Spreadsheet;
        if (a == "--txt") f = reports::TReportFormat::Text;
        if (a == "--html") f = reports::TReportFormat::Html;
        if (f) {
            // The word after a format flag is taken as the output path even if it starts with "-".
            // A second format flag, or a flag with nothing after it, is a usage error.
            if (format || i + 1 >= args.size()) return Usage();
            format = f;
            outPath = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else if (statPath.empty()) {
            statPath = a;
        } else {
            return Usage();
        }
    }
    if (statPath.empty() || !format || outPath.empty()) return Usage();

    // The window takes a missing or foreign file for an empty one; here a
    // wrong path is worth saying.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(statPath, ec)) {
        std::cerr << "mirvex-build report: " << statPath << ": ошибка: нет такого файла\n";
        return 1;
    }
    {
        // In its own block so the archive is closed before LoadFromFile reads the same file. A zip
        // without an "Index" entry is refused as not a statistics file.
        TZipArchive archive;
        if (!archive.Open(statPath).Ok() || archive.Find("Index") < 0) {
            std::cerr << "mirvex-build report: " << statPath << ": ошибка: это не файл статистики\n";
            return 1;
        }
    }
    TStatistic statistic;
    statistic.LoadFromFile(statPath);
    reports::TReportModel model;
    model.Fill(statistic);
    QString error;
    // Writes the default columns in the chosen format; on failure the writer's error text is
    // printed.
    if (!reports::WriteReport(model, reports::DefaultReportColumns(), *format, QString::fromStdString(outPath), &error)) {
        std::cerr << "mirvex-build report: ошибка: не записать " << outPath << ": " << error.toStdString() << '\n';
        return 1;
    }
    // The count printed is the number of records loaded from the file.
    std::cout << statistic.Count() << " records written to " << outPath << '\n';
    return 0;
}

}  // namespace mirvex::tools

// mirvex-build view [STAT.dat] [--package TEST.mxt]: the report window over
// a statistics file collected from a room, without the exam's bundle. The
// file is asked for when not named; the question analysis uses the package
// given, or asks for one.
#include <QApplication>
#include <QFileInfo>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "CommandHelp.h"
#include "Commands.h"
#include "QtSupport.h"
#include "package/ZipArchive.h"
#include "reports/ReportFormUnit.h"
#include "statistics/Statistic.h"
#include "ui/MessageBoxes.h"

namespace mirvex::tools {
namespace {

int Usage() { return UsageError("view"); }

int Fail(const QString& message) {
    return FailInWindow(QStringLiteral("Tervan Mirvex"), "mirvex-build view: " + message.toStdString());
}

bool StartsAsArchive(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char head[4] = {};
    if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    const std::uint32_t signature = head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    return signature == ZipSignatures().LocalHeader;
}

}  // namespace

int ViewCommand(const TArgs& args) {
    std::string statPath, packagePath;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--package" && i + 1 < args.size()) packagePath = args[++i];
        else if (statPath.empty() && !a.starts_with("-")) statPath = a;
        else return Usage();
    }

    const std::unique_ptr<QApplication> app = MakeWindowApplication();
    // Started from the desktop menu, the file is chosen here.
    if (statPath.empty()) {
        statPath = ui::GetOpenFileName(nullptr, QStringLiteral("Выберите файл статистики"), QString(), QString(),
                                       QStringLiteral("Файлы статистики (*.dat);;Все файлы (*)"), true)
                       .toStdString();
        if (statPath.empty()) return 0;
    }

    // The window takes a missing or foreign file for an empty one; a teacher
    // who named a file is better told.
    std::error_code ec;
    const QString statName = QString::fromStdString(statPath);
    if (!std::filesystem::is_regular_file(statPath, ec)) return Fail(QStringLiteral("Файл «%1» не найден.").arg(statName));
    {
        // A statistics file holds the index and numbered records only; a
        // test package is an archive too, but of other entries.
        // A damaged one whose directory is lost still starts as an archive;
        // the window shows what could be read and says it is damaged.
        TZipArchive archive;
        bool statistics = archive.Open(statPath).Ok() || StartsAsArchive(statPath);
        for (int i = 0; statistics && i < archive.Count(); ++i)
            statistics = archive.Entry(i).Name == kStatIndexEntry || IsStatEntryName(archive.Entry(i).Name);
        if (!statistics) return Fail(QStringLiteral("Файл «%1» — не файл статистики.").arg(statName));
    }
    TStatistic statistics;
    statistics.LoadFromFile(statPath);
    if (!packagePath.empty())
        if (const QString problem = reports::AnalysisPackageProblem(packagePath, &statistics); !problem.isEmpty())
            return Fail(problem);
    reports::TfReport window;
    window.setWindowTitle(window.windowTitle() + QStringLiteral(" — ") + QFileInfo(statName).fileName());
    window.Open(packagePath, &statistics, TUsers());
    return 0;
}

}  // namespace mirvex::tools

// Exports of shown tables.
#include "ViewExport.h"

#include <QDir>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

#include "ui/MessageBoxes.h"

namespace mirvex::reports {

const char* const kSpreadsheetFailureCaption = "Ошибка экспорта";
const char* const kSpreadsheetFailureText = "Не удалось сохранить файл «%1»: %2.";
const char* const kSaveFailureCaption = "Не удалось сохранить в файл";
const char* const kSaveFailureText = "В процессе сохранения файла произошла ошибка!";

// Walks header positions 0..count-1. For Logical, each position is taken as the logical index
// itself, so every model column is listed and a hidden or left-out one is kept with visible false.
// For Display, the position is mapped to its logical column and invisible columns are dropped.
// Example: sections 0,1,2 shown in the order 2,0,1, with 1 hidden, give the Display columns 2,0.
TExportTable TableFromView(const QTreeView& view, TColumnOrder order, const std::vector<int>& leaveOut) {
    const QHeaderView* header = view.header();
    const auto skipped = [&](int logical) {
        return std::find(leaveOut.begin(), leaveOut.end(), logical) != leaveOut.end();
    };
    std::vector<TExportColumn> columns;
    for (int i = 0; i < header->count(); ++i) {
        const int logical = order == TColumnOrder::Logical ? i : header->logicalIndex(i);
        const bool visible = !header->isSectionHidden(logical) && !skipped(logical);
        if (order == TColumnOrder::Display && !visible) continue;
        columns.push_back({logical, visible});
    }
    return TableFromModel(*view.model(), columns);
}

// A null view or a view without a model returns false without any message. Logical order keeps
// every model column in its place, and the reason the writer fills in goes into the message beside
// the path with native separators.
bool ExportToSpreadsheet(const QTreeView* table, const QString& fileName) {
    if (!table || !table->model()) return false;
    QString reason;
    if (WriteSpreadsheet(TableFromView(*table, TColumnOrder::Logical), fileName, &reason)) return true;
    // No spreadsheet program is involved here: the message names the file
    // and why it could not be written.
    ui::ShowMessageBox(table->window(), QMessageBox::Critical, QString::fromUtf8(kSpreadsheetFailureCaption),
                       QString::fromUtf8(kSpreadsheetFailureText).arg(QDir::toNativeSeparators(fileName), reason));
    return false;
}

// The text writer reports no reason, so the failure message is a fixed text.
bool ExportToText(const QTreeView& table, const QString& fileName) {
    if (WriteTextExport(TableFromView(table, TColumnOrder::Display), fileName)) return true;
    ui::ShowMessageBox(table.window(), QMessageBox::Critical, QString::fromUtf8(kSaveFailureCaption),
                       QString::fromUtf8(kSaveFailureText));
    return false;
}

// One dialog serves both exports; the flag picks the filter and the default suffix handed to the
// dialog helper.
QString AskExportFile(QWidget* parent, const QString& defaultName, bool spreadsheet) {
    return ui::GetSaveFileName(parent, QStringLiteral("Укажите файл для сохранения"), defaultName,
                               spreadsheet ? QStringLiteral("Excel файлы (*.xlsx)") : QStringLiteral("Текстовые файлы (*.txt)"),
                               spreadsheet ? QStringLiteral("xlsx") : QStringLiteral("txt"));
}

}  // namespace mirvex::reports

// Exports of a shown table: its cells as the view orders and hides its
// columns, and the save steps the result windows share (the file dialog,
// the writer, the message on failure, opening the written file).
#pragma once

#include <QString>
#include <vector>

#include "TableExport.h"

class QTreeView;
class QWidget;

namespace mirvex::reports {

enum class TColumnOrder {
    Logical,  // every column by its index, hidden ones kept empty
    Display,  // the visible columns in their display order
};

// The table of the view's model; `leaveOut` names model columns to skip.
TExportTable TableFromView(const QTreeView& view, TColumnOrder order, const std::vector<int>& leaveOut = {});

// The failure message of the spreadsheet export; the text is a format of
// the file name (%1) and the reason (%2).
extern const char* const kSpreadsheetFailureCaption;
extern const char* const kSpreadsheetFailureText;
// The failure message of the other exports.
extern const char* const kSaveFailureCaption;
extern const char* const kSaveFailureText;

// Writes the view's table (every column by its index) into a new workbook
// at `fileName`; false without a table, and after the failure message when
// the workbook cannot be written.
bool ExportToSpreadsheet(const QTreeView* table, const QString& fileName);
// The table's text export (visible columns in display order); false after
// the failure message.
bool ExportToText(const QTreeView& table, const QString& fileName);

// The save dialog of the log and the analysis ("Укажите файл для
// сохранения"), for text (`spreadsheet` false) or a workbook; empty when
// cancelled.
QString AskExportFile(QWidget* parent, const QString& defaultName, bool spreadsheet);

}  // namespace mirvex::reports

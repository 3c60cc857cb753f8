// The exports every result table shares: a table of cells taken from a
// model, written as tab-separated text, as an HTML page or as an .xlsx
// workbook. The writers need no display, so the command-line tool writes
// the same files as the windows.
#pragma once

#include <QString>
#include <QVariant>
#include <vector>

class QAbstractItemModel;

namespace mirvex::reports {

struct TExportColumn {
    int Column = 0;  // the model column
    bool Visible = true;
};

struct TExportTable {
    struct Column {
        QString Caption;
        // A hidden column keeps its place in a spreadsheet, with no cells.
        bool Visible = true;
    };
    std::vector<Column> Columns;
    // One cell per column; integers and floating-point values are numbers,
    // everything else text.
    std::vector<std::vector<QVariant>> Rows;
};

// The leaf rows of `model` (rows without children, depth first, in model
// order: group rows of a grouped view are left out) with the given columns
// in the given order; captions from the horizontal header data.
TExportTable TableFromModel(const QAbstractItemModel& model, const std::vector<TExportColumn>& columns);

// Text in code page 1251, lines ended by CR LF: the captions of the visible
// columns separated by tabs, one empty line, then one line per row. Line
// breaks inside a cell continue on further lines; a tab inside a cell
// becomes a blank so that it cannot shift the columns after it.
bool WriteTextExport(const TExportTable& table, const QString& path, QString* error = nullptr);
// An HTML page (UTF-8) with one table of the visible columns.
bool WriteHtmlExport(const TExportTable& table, const QString& path, const QString& title,
                     QString* error = nullptr);
// An .xlsx workbook with one sheet: column i of the table in sheet column
// i + 1; row 1 the captions in grey filled, bordered cells, then one
// bordered row per table row; a hidden column stays empty; column widths
// fitted to their content.
bool WriteSpreadsheet(const TExportTable& table, const QString& path, QString* error = nullptr);

}  // namespace mirvex::reports

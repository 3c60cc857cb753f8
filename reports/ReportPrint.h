// Printing of a table the way the report prints: A4 landscape with
// 12.7 mm margins, the title in bold Times New Roman at 19 pixels above the
// first page's table, every other text in Times New Roman at 11 pixels,
// the column headers on every page, grid lines, group rows and preview
// lines, the columns scaled to fill the page width.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QPrinter;

namespace mirvex::reports {

struct TPrintTable {
    struct Column {
        QString Caption;
        double Width = 100;  // relative; the columns fill the page width
        bool AlignRight = false;
    };
    struct Row {
        // A group row shows only `Text`, across the table.
        bool Group = false;
        int Level = 0;
        QString Text;
        QStringList Cells;
        QString Preview;  // a line under the cells when not empty
    };
    QString Title;
    std::vector<Column> Columns;
    std::vector<Row> Rows;
};

// Paper, orientation and margins of the report.
void SetupReportPage(QPrinter& printer);
// Prints the table; returns the number of pages (0 when the printer could
// not be started).
int PrintTable(QPrinter* printer, const TPrintTable& table);
// The printing fonts: Times New Roman, served here by Liberation Serif.
QStringList PrintFontFamilies();

}  // namespace mirvex::reports

// The report's print layout.
#include "ReportPrint.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace mirvex::reports {
namespace {

// Layout is done in pixels of 96 per inch, the unit of the font heights.
constexpr double kLayoutDpi = 96.0;
// Padding inside every cell on all four sides, in layout pixels; each measured height gets 2 *
// kPad added, and each text rectangle loses kPad on every side.
constexpr double kPad = 3.0;
// Left indent per group level across the full-width group and preview rows: a row at Level 2
// starts its text 24 layout pixels in.
constexpr double kGroupIndent = 12.0;

// The size is set in pixels, so 11 and 19 are layout pixels that the painter's scale turns into
// printer dots, like every other coordinate here.
QFont PrintFont(int pixels, bool bold) {
    QFont font;
    font.setFamilies(PrintFontFamilies());
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// These flags are used only for measuring. They must wrap the same way cellText draws, or the
// measured heights would not match the drawn text.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

}  // namespace

QStringList PrintFontFamilies() {
    return {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};
}

void SetupReportPage(QPrinter& printer) {
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter));
}

int PrintTable(QPrinter* printer, const TPrintTable& table) {
    if (!printer || table.Columns.empty()) return 0;
    QPainter painter;
    if (!painter.begin(printer)) return 0;
    // Layout units map to printer dots by this factor: a 600 dpi printer gives 6.25, so a 12 px
    // row is drawn 75 dots high.
    const double scale = printer->resolution() / kLayoutDpi;
    const QRectF paint = printer->pageLayout().paintRectPixels(printer->resolution());
    // With the page from SetupReportPage this comes to about 1026 by 698 layout pixels (271.6 by
    // 184.6 mm at 96 per inch).
    const double pageWidth = paint.width() / scale, pageHeight = paint.height() / scale;
    painter.scale(scale, scale);

    const QFont titleFont = PrintFont(19, true), textFont = PrintFont(11, false), boldFont = PrintFont(11, true);
    const QFontMetricsF text(textFont, printer), bold(boldFont, printer), title(titleFont, printer);
    // An empty text still takes one line, so empty rows keep a height. The width is at least 1 and
    // the height nearly unbounded, so the text wraps only at the width.
    const auto textHeight = [&](const QFontMetricsF& fm, const QString& s, double width) {
        if (s.isEmpty()) return fm.height();
        return std::max(fm.height(), fm.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e7), kTextFlags, s).height());
    };

    // Columns fill the page width in proportion to their widths.
    double natural = 0;
    // Each width counts at least 1, so a zero or negative width still gets a column. For example,
    // widths 100 and 300 on a 1026 px page become about 256.6 and 769.9 px.
    for (const auto& c : table.Columns) natural += std::max(1.0, c.Width);
    std::vector<double> widths, lefts;
    double x = 0;
    for (const auto& c : table.Columns) {
        lefts.push_back(x);
        widths.push_back(std::max(1.0, c.Width) * pageWidth / natural);
        x += widths.back();
    }

    const QPen gridPen(QColor(96, 96, 96), 0.6);
    const QColor headerFill(212, 208, 200), groupFill(232, 232, 232), previewText(0, 0, 128);
    const auto cellText = [&](const QRectF& r, const QString& s, const QFont& f, bool right = false) {
        painter.setFont(f);
        painter.drawText(r.adjusted(kPad, kPad, -kPad, -kPad),
                         (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextWordWrap, s);
    };

    // The header is as tall as its tallest wrapped bold caption plus padding, and it keeps that
    // height on every page.
    double headerHeight = 0;
    for (std::size_t c = 0; c < table.Columns.size(); ++c)
        headerHeight = std::max(headerHeight, textHeight(bold, table.Columns[c].Caption, widths[c] - 2 * kPad));
    headerHeight += 2 * kPad;
    // Frames use the grey grid pen and text the black pen, so the pen is switched back before the
    // next frame. Returns the y under the header.
    const auto drawHeader = [&](double y) {
        painter.setPen(gridPen);
        for (std::size_t c = 0; c < table.Columns.size(); ++c) {
            const QRectF r(lefts[c], y, widths[c], headerHeight);
            painter.fillRect(r, headerFill);
            painter.drawRect(r);
            painter.setPen(Qt::black);
            cellText(r, table.Columns[c].Caption, boldFont);
            painter.setPen(gridPen);
        }
        return y + headerHeight;
    };

    int pages = 1;
    double y = 0;
    // The title is printed only on the first page, with 8 px below it; later pages start with the
    // header at the top.
    if (!table.Title.isEmpty()) {
        const double h = textHeight(title, table.Title, pageWidth);
        painter.setPen(Qt::black);
        painter.setFont(titleFont);
        painter.drawText(QRectF(0, 0, pageWidth, h), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, table.Title);
        y = h + 8;
    }
    y = drawHeader(y);
    bool rowsOnPage = false;

    for (const auto& row : table.Rows) {
        double cellsHeight = 0, previewHeight = 0;
        const double indent = row.Level * kGroupIndent;
        if (row.Group) {
            cellsHeight = textHeight(bold, row.Text, pageWidth - indent - 2 * kPad) + 2 * kPad;
        } else {
            // Columns beyond the row's Cells are measured, and later drawn, as empty text.
            for (std::size_t c = 0; c < table.Columns.size(); ++c)
                cellsHeight = std::max(cellsHeight, textHeight(text, c < static_cast<std::size_t>(row.Cells.size())
                                                                         ? row.Cells[static_cast<qsizetype>(c)]
                                                                         : QString(),
                                                               widths[c] - 2 * kPad));
            cellsHeight += 2 * kPad;
            // The preview spans the whole page width rather than one column, so it is measured at
            // that width less the indent.
            if (!row.Preview.isEmpty()) previewHeight = textHeight(text, row.Preview, pageWidth - indent - 2 * kPad) + 2 * kPad;
        }
        // A row that does not fit goes to the next page, unless the page has
        // no row yet (a row taller than a page is cut).
        if (y + cellsHeight + previewHeight > pageHeight && rowsOnPage) {
            // The header is repeated on each new page; rowsOnPage becomes true again once this row
            // is drawn.
            printer->newPage();
            ++pages;
            y = drawHeader(0);
            rowsOnPage = false;
        }
        rowsOnPage = true;
        painter.setPen(gridPen);
        // A group row is one filled, framed band across the page, with bold text shifted by its
        // level. The continue skips the cells and preview that data rows have.
        if (row.Group) {
            const QRectF r(0, y, pageWidth, cellsHeight);
            painter.fillRect(r, groupFill);
            painter.drawRect(r);
            painter.setPen(Qt::black);
            cellText(r.adjusted(indent, 0, 0, 0), row.Text, boldFont);
            y += cellsHeight;
            continue;
        }
        for (std::size_t c = 0; c < table.Columns.size(); ++c) {
            const QRectF r(lefts[c], y, widths[c], cellsHeight);
            painter.setPen(gridPen);
            painter.drawRect(r);
            painter.setPen(Qt::black);
            cellText(r, c < static_cast<std::size_t>(row.Cells.size()) ? row.Cells[static_cast<qsizetype>(c)] : QString(),
                     textFont, table.Columns[c].AlignRight);
        }
        y += cellsHeight;
        // The preview is its own framed band under the cells, drawn in dark blue.
        if (previewHeight > 0) {
            const QRectF r(0, y, pageWidth, previewHeight);
            painter.setPen(gridPen);
            painter.drawRect(r);
            painter.setPen(previewText);
            cellText(r.adjusted(indent, 0, 0, 0), row.Preview, textFont);
            y += previewHeight;
        }
    }
    painter.end();
    return pages;
}

}  // namespace mirvex::reports

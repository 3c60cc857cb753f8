// Text, HTML and spreadsheet writers of an export table.
#include "TableExport.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include "util/Cp1251.h"

namespace mirvex::reports {
namespace {

// The widest line of a cell's text counted in characters.
int WidestLine(const QString& text) {
    // Any CR or LF restarts the count, so "ab\r\ncde" gives 3 and an empty text 0; characters are
    // QString's UTF-16 units.
    int widest = 0, current = 0;
    for (const QChar c : text) {
        if (c == QChar('\n') || c == QChar('\r')) {
            current = 0;
        } else {
            widest = std::max(widest, ++current);
        }
    }
    return widest;
}

// Only these integer types and double count as numbers; any other type, including a string of
// digits, is written as text.
bool IsNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double: return true;
        default: return false;
    }
}

// Hidden columns hold an invalid QVariant, which gives an empty cell.
QString CellText(const QVariant& v) { return v.isValid() ? v.toString() : QString(); }

// Line breaks of any kind as CR LF.
QString WithCrLf(const QString& text) {
    // A lone CR, a lone LF and a CR LF pair each become one CR LF, and a tab becomes a blank, so
    // "a\rb\r\nc\td" turns into "a\r\nb\r\nc d"; skipping the LF after a CR keeps a pair from
    // doubling.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QChar('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QChar('\n')) ++i;
            out += QStringLiteral("\r\n");
        } else if (c == QChar('\n')) {
            out += QStringLiteral("\r\n");
        } else if (c == QChar('\t')) {
            out += QChar(' ');
        } else {
            out += c;
        }
    }
    return out;
}

// Stores the message only when the caller passed an error pointer, and returns false so a writer
// can end with return Fail(...).
bool Fail(QString* error, const QString& message) {
    if (error) *error = message;
    return false;
}

// Why a file could not be written, in the user's words.
QString WriteFailureReason(int code) {
    // Turns an errno value into the reason the user sees; 0 means no system code was recorded, and
    // any unlisted code is shown with its number.
    switch (code) {
        case EACCES:
        case EPERM: return QStringLiteral("нет прав на запись");
        case ENOENT:
        case ENOTDIR: return QStringLiteral("папка не существует");
        case ENOSPC:
        case EDQUOT: return QStringLiteral("на диске нет места");
        case EROFS: return QStringLiteral("диск доступен только для чтения");
        case EISDIR: return QStringLiteral("под этим именем уже есть папка");
        case ENAMETOOLONG: return QStringLiteral("слишком длинное имя файла");
        case 0: return QStringLiteral("ошибка записи");
        default: return QStringLiteral("ошибка записи (код системы %1)").arg(code);
    }
}

// QSaveFile replaces the target only on commit, so a failed open, a short write or a failed commit
// leaves an existing file as it was; the message is Qt's own.
bool SaveBytes(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Fail(error, file.errorString());
    return true;
}

// Depth first: a row with children is a group whose own cells are skipped and whose children are
// visited in its place; each childless row adds one cell per requested column, with an invalid
// QVariant for a hidden one so positions stay aligned.
void AddLeaves(const QAbstractItemModel& model, const QModelIndex& parent, const std::vector<TExportColumn>& columns,
               TExportTable& table) {
    const int rows = model.rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex first = model.index(r, 0, parent);
        if (model.rowCount(first) > 0) {
            AddLeaves(model, first, columns, table);
            continue;
        }
        std::vector<QVariant> cells;
        cells.reserve(columns.size());
        for (const TExportColumn& c : columns)
            cells.push_back(c.Visible ? model.data(model.index(r, c.Column, parent), Qt::DisplayRole) : QVariant());
        table.Rows.push_back(std::move(cells));
    }
}

}  // namespace

// Captions come from the header data of each requested model column, so table column i is
// requested column i whatever its model number.
TExportTable TableFromModel(const QAbstractItemModel& model, const std::vector<TExportColumn>& columns) {
    TExportTable table;
    for (const TExportColumn& c : columns)
        table.Columns.push_back({model.headerData(c.Column, Qt::Horizontal, Qt::DisplayRole).toString(), c.Visible});
    AddLeaves(model, QModelIndex(), columns, table);
    return table;
}

bool WriteTextExport(const TExportTable& table, const QString& path, QString* error) {
    QString text;
    // Adds one line of the visible columns joined by tabs; cellOf supplies each cell's text,
    // captions for the first line and row cells after it.
    const auto addLine = [&](const auto& cellOf) {
        bool first = true;
        for (std::size_t c = 0; c < table.Columns.size(); ++c) {
            if (!table.Columns[c].Visible) continue;
            if (!first) text += QChar('\t');
            first = false;
            text += WithCrLf(cellOf(c));
        }
        text += QStringLiteral("\r\n");
    };
    addLine([&](std::size_t c) { return table.Columns[c].Caption; });
    text += QStringLiteral("\r\n");
    // A row shorter than the column list gets empty text for its missing cells.
    for (const auto& row : table.Rows) addLine([&](std::size_t c) { return c < row.size() ? CellText(row[c]) : QString(); });
    // The text is assembled in UTF-8 and only then converted to code page 1251 bytes.
    const std::string bytes = Utf8ToCp1251(text.toStdString());
    return SaveBytes(path, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), error);
}

bool WriteHtmlExport(const TExportTable& table, const QString& path, const QString& title, QString* error) {
    // Escapes the text, turns every kind of line break into <br>, and puts &nbsp; into an empty
    // cell so no cell is left without content.
    const auto cell = [](const QString& text) {
        QString escaped = text.toHtmlEscaped();
        escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        escaped.replace(QChar('\n'), QStringLiteral("<br>"));
        escaped.replace(QChar('\r'), QStringLiteral("<br>"));
        return escaped.isEmpty() ? QStringLiteral("&nbsp;") : escaped;
    };
    QString html = QStringLiteral(
                       "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                       "<style>table{border-collapse:collapse;font-family:'Times New Roman','Liberation Serif',serif;"
                       "font-size:11pt}th,td{border:1px solid #808080;padding:2px 4px;vertical-align:top}"
                       "th{background:#c0c0c0}</style>\n</head>\n<body>\n<table>\n<thead>\n<tr>")
                       .arg(title.toHtmlEscaped());
    for (const auto& column : table.Columns)
        if (column.Visible) html += QStringLiteral("<th>") + cell(column.Caption) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
    for (const auto& row : table.Rows) {
        html += QStringLiteral("<tr>");
        for (std::size_t c = 0; c < table.Columns.size(); ++c) {
            if (!table.Columns[c].Visible) continue;
            html += IsNumber(c < row.size() ? row[c] : QVariant()) ? QStringLiteral("<td align=\"right\">")
                                                                    : QStringLiteral("<td>");
            html += cell(c < row.size() ? CellText(row[c]) : QString()) + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return SaveBytes(path, html.toUtf8(), error);
}

bool WriteSpreadsheet(const TExportTable& table, const QString& path, QString* error) {
    // The workbook is written beside the target and moved over it only when
    // complete, so a failed export never leaves a damaged file behind.
    const QFileInfo target(path);
    // A path without a file name, such as one ending in a separator, is refused before anything is
    // created.
    if (target.fileName().isEmpty()) return Fail(error, QStringLiteral("не указано имя файла"));
    if (!target.dir().exists())
        return Fail(error, QStringLiteral("папка «%1» не существует").arg(QDir::toNativeSeparators(target.absolutePath())));
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    // Asking whether the folder is writable first lets the reason come from errno before any file
    // is made.
    if (::access(folder.constData(), W_OK) != 0) return Fail(error, WriteFailureReason(errno));
    QString temporary;
    {
        // The template gives a hidden, uniquely named file in the target's own folder, so the
        // final rename stays on one file system; with auto-remove off, the file outlives this
        // scope and the library reuses its name.
        QTemporaryFile reserve(target.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
        reserve.setAutoRemove(false);
        // Cleared so a failed open that sets no system code reports the generic reason.
        errno = 0;
        if (!reserve.open()) return Fail(error, WriteFailureReason(errno));
        temporary = reserve.fileName();
    }
    const QByteArray temporaryName = QFile::encodeName(temporary);

    lxw_workbook_options options{};
    lxw_workbook* workbook = workbook_new_opt(temporaryName.constData(), &options);
    if (!workbook) {
        QFile::remove(temporary);
        return Fail(error, QStringLiteral("не удалось начать книгу"));
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* header = workbook_add_format(workbook);
    format_set_bg_color(header, 0x808080);
    format_set_pattern(header, LXW_PATTERN_SOLID);
    format_set_border(header, LXW_BORDER_THIN);
    lxw_format* cell = workbook_add_format(workbook);
    format_set_border(cell, LXW_BORDER_THIN);
    format_set_align(cell, LXW_ALIGN_VERTICAL_TOP);
    // Like cell plus wrapping, used for text with line breaks or over-long lines.
    lxw_format* wrapped = workbook_add_format(workbook);
    format_set_border(wrapped, LXW_BORDER_THIN);
    format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);
    format_set_text_wrap(wrapped);

    // Fitted widths: the widest line of each column in characters, with a
    // cap past which the text wraps instead.
    constexpr int kMaxWidth = 100;
    // Keeps only the first error of any library call; later calls still run, and the failure is
    // reported after closing.
    lxw_error failure = LXW_NO_ERROR;
    const auto note = [&](lxw_error e) {
        if (failure == LXW_NO_ERROR && e != LXW_NO_ERROR) failure = e;
    };
    const auto writeText = [&](lxw_row_t row, lxw_col_t col, const QString& text, lxw_format* format) {
        // A cell holds at most 32,767 characters.
        const QByteArray utf8 = text.left(32767).toUtf8();
        note(worksheet_write_string(sheet, row, col, utf8.constData(), format));
    };
    for (std::size_t c = 0; c < table.Columns.size(); ++c) {
        const auto& column = table.Columns[c];
        if (!column.Visible) continue;
        // Table index c is sheet column c, so a hidden column leaves its sheet column empty at the
        // default width.
        const auto col = static_cast<lxw_col_t>(c);
        int widest = WidestLine(column.Caption);
        writeText(0, col, column.Caption, header);
        for (std::size_t r = 0; r < table.Rows.size(); ++r) {
            // Row 0 holds the captions, so table row r goes to sheet row r + 1.
            const auto row = static_cast<lxw_row_t>(r + 1);
            const QVariant value = c < table.Rows[r].size() ? table.Rows[r][c] : QVariant();
            if (IsNumber(value)) {
                note(worksheet_write_number(sheet, row, col, value.toDouble(), cell));
                // A number's width is the length of its default text, e.g. 12.5 counts 4.
                widest = std::max(widest, static_cast<int>(value.toString().size()));
                continue;
            }
            // Cells break lines with a line feed alone.
            QString text = CellText(value);
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text.replace(QChar('\r'), QChar('\n'));
            const int lineWidth = WidestLine(text);
            widest = std::max(widest, lineWidth);
            // Wraps text that has a line break or a line longer than kMaxWidth; any other text
            // stays on one line, and the fitted width below covers it.
            const bool wrap = text.contains(QChar('\n')) || text.contains(QChar('\r')) || lineWidth > kMaxWidth;
            writeText(row, col, text, wrap ? wrapped : cell);
        }
        // About 15% per character plus a margin, at least 3 and at most kMaxWidth: widest 10 gives
        // ceil(13) = 13, widest 0 gives 3, widest 90 gives 105, cut to 100.
        const double width = std::min<double>(kMaxWidth, std::max(3.0, std::ceil(widest * 1.15 + 1.5)));
        note(worksheet_set_column(sheet, col, col, width, nullptr));
    }
    // Cleared so that errno after closing holds only a code set by the close, which writes the
    // workbook to disk; with none the reason is the generic one.
    errno = 0;
    note(workbook_close(workbook));
    if (failure != LXW_NO_ERROR) {
        const int code = errno;
        QFile::remove(temporary);
        return Fail(error, WriteFailureReason(code));
    }
    // The reserved name was private to the owner; the export gets the
    // permissions of the file it replaces, or those of a new file.
    std::error_code ec;
    namespace fs = std::filesystem;
    const fs::path from = QFile::encodeName(temporary).toStdString(), to = QFile::encodeName(path).toStdString();
    const fs::file_status existing = fs::status(to, ec);
    fs::perms perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    if (fs::exists(existing)) {
        perms = existing.permissions();
    } else {
        // The mask can only be read by setting it, so it is set to 0 and restored at once; a new
        // file gets read and write for all less the masked bits, e.g. 0666 with mask 022 gives
        // 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        perms &= ~static_cast<fs::perms>(mask);
    }
    // The mode is set on the temporary file before the rename, so the file arrives under the
    // target name with its final permissions.
    fs::permissions(from, perms, ec);
    // A rename within one folder replaces an existing target in one step.
    fs::rename(from, to, ec);
    if (ec) {
        QFile::remove(temporary);
        return Fail(error, WriteFailureReason(ec.value()));
    }
    return true;
}

}  // namespace mirvex::reports

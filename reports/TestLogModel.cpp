// Log parsing and the log table model.
#include "TestLogModel.h"

#include "ReportIcons.h"
#include "ui/QtBridge.h"
#include "util/Cp1251.h"
#include "util/Strings.h"

namespace mirvex::reports {

using ui::FromCp1251;
namespace {

// Example: "07A\tB\tmsg" gives code 7, time "A" and message "msg"; fields between the first and
// last tab are dropped. With no tab, everything after the two code characters is the message. The
// code is cut by bytes, so an entry shorter than two bytes is all code.
TLogLine LineFromEntry(std::string_view entry) {
    TLogLine line;
    const std::string_view code = entry.substr(0, 2);
    line.Code = StrToIntDef(code, 0);
    const std::string_view rest = entry.substr(code.size());
    const std::size_t firstTab = rest.find('\t');
    if (firstTab == std::string_view::npos) {
        line.Message = FromCp1251(rest);
    } else {
        line.TimeText = FromCp1251(rest.substr(0, firstTab));
        line.Message = FromCp1251(rest.substr(rest.rfind('\t') + 1));
    }
    return line;
}

}  // namespace

std::vector<TLogLine> ParseLogLines(std::string_view text) {
    std::vector<TLogLine> lines;
    std::size_t start = 0;
    // Each NUL ends an entry; consecutive NULs add no empty line, and text after the last NUL is
    // dropped, so "a\0\0b\0c" yields "a" and "b".
    for (std::size_t nul = text.find('\0'); nul != std::string_view::npos; nul = text.find('\0', start)) {
        if (nul > start) lines.push_back(LineFromEntry(text.substr(start, nul - start)));
        start = nul + 1;
    }
    return lines;
}

TLogModel::TLogModel(QObject* parent)
    : QAbstractTableModel(parent), m_messageCaption(QStringLiteral("Сообщение")) {}

void TLogModel::SetLines(std::vector<TLogLine> lines) {
    // A model reset makes attached views reload all rows at once.
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

void TLogModel::SetMessageCaption(const QString& caption) {
    m_messageCaption = caption;
    // Only the message section is signalled, so views refresh that caption alone.
    emit headerDataChanged(Qt::Horizontal, clMessage, clMessage);
}

int TLogModel::rowCount(const QModelIndex& parent) const {
    // A valid parent has no rows, which keeps the table flat in a tree view such as the log
    // window's.
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

int TLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TLogModel::data(const QModelIndex& index, int role) const {
    // Out-of-range rows give an empty value instead of reading past m_lines.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TLogLine& line = m_lines[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
        case clType:
            // The type column shows only its icon, so codes without one show nothing; the raw code
            // stays available under Qt::UserRole.
            if (role == Qt::DecorationRole) {
                const QPixmap icon = LogIcon(line.Code);
                if (!icon.isNull()) return icon;
            }
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
            if (role == Qt::UserRole) return line.Code;
            return {};
        case clLogDatetime:
            if (role == Qt::DisplayRole) return line.TimeText;
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignHCenter | Qt::AlignTop);
            return {};
        case clMessage:
            if (role == Qt::DisplayRole) return line.Message;
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignTop);
            return {};
        default: return {};
    }
}

QVariant TLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display captions exist; vertical headers get nothing.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case clType: return QStringLiteral("Тип");
        case clLogDatetime: return QStringLiteral("Время");
        case clMessage: return m_messageCaption;
        default: return {};
    }
}

Qt::ItemFlags TLogModel::flags(const QModelIndex& index) const {
    // Rows can be selected but not edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace mirvex::reports

// The report's rows, their sorting and grouping, and the report's exports.
#include "ReportModel.h"

#include <QCollator>
#include <QFont>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <unordered_set>

#include "ui/QtBridge.h"
#include "util/Cp1251.h"
#include "util/FormatSettings.h"
#include "util/Strings.h"

namespace mirvex::reports {

using ui::FromCp1251;

// Shown in place of a user name that is empty or only blanks.
const char* const kAnonymousUser = "Аноним";
const char* const kReportTitle = "Статистика Tervan";

// One tree node per shown row. Row is its position in the parent's Children and must match the row
// of any index made for it. m_nodes owns every node except the root, which m_root owns; Children
// holds non-owning pointers.
struct TReportModel::Node {
    Node* Parent = nullptr;
    int Row = 0;
    // The row shown, or -1 on a group row.
    int DataRow = -1;
    int GroupColumn = -1;
    QString GroupText;
    int Count = 0;  // data rows under a group row
    std::vector<Node*> Children;
};

namespace {

// Seconds rounded to nearest, ties to even; none for values no clock gives.
std::optional<long long> WholeSeconds(TDateTime start, TDateTime finish) {
    // TDateTime counts days, so 0.5 becomes 43200 seconds. The 1e15 bound keeps llrint well inside
    // the range of long long.
    const double seconds = (finish - start) * 86400.0;
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return std::nullopt;
    return std::llrint(seconds);
}

// These columns hold integers: they are right-aligned and, in printing, flagged as numeric.
bool NumericColumn(int column) {
    return column == TReportModel::colRecId || column == TReportModel::colQuestsCount;
}

}  // namespace

// For example, 125 s gives "2 мин. 5 сек.", 120 s gives "2 мин." and 45 s gives " 45 сек." with a
// leading space. Zero and negative durations give empty text, because both quotient and remainder
// are then not positive.
QString DurationText(TDateTime start, TDateTime finish) {
    const std::optional<long long> s = WholeSeconds(start, finish);
    QString text;
    if (!s) return text;
    if (*s / 60 > 0) text = QStringLiteral("%1 мин.").arg(*s / 60);
    if (*s % 60 > 0) text += QStringLiteral(" %1 сек.").arg(*s % 60);
    return text;
}

// Display texts are converted from code page 1251; the numeric fields are the sort keys. Ptr
// points at the statistics item itself, so the row is usable only while that item exists. RecId is
// set by the caller and is not the record's own Id, which goes to StatRecId.
TReportRow RowFromRecord(int recId, const TListItem& item) {
    const TSingleRecord& r = item.Record;
    TReportRow row;
    row.RecId = recId;
    row.Date = FromCp1251(DateToStr(r.StartTime));
    row.Time = FromCp1251(TimeToStr(r.StartTime));
    row.User = Trim(r.UserName).empty() ? QString::fromUtf8(kAnonymousUser) : FromCp1251(r.UserName);
    row.TestingTime = DurationText(r.StartTime, r.FinishTime);
    row.QuestsCount = static_cast<int>(r.Answers.size());
    row.NetAddr = FromCp1251(r.NetAddr);
    // A mark that is not finite (a record written before marks were kept
    // finite) means no mark, -1, as the testing program now stores it.
    const double mark = std::isfinite(r.Mark) ? r.Mark : -1;
    row.Mark = FromCp1251(FloatToStr(mark));
    row.StrMark = FromCp1251(r.StrMark);
    row.Remarks = FromCp1251(r.Remarks);
    row.StatRecId = r.Id;
    row.Ptr = &item;
    // A start time that is not finite sorts as day 0. Splitting 45000.75 gives day 45000 and time
    // 0.75, so the Date column sorts by day and the Time column by time of day alone.
    const double start = std::isfinite(r.StartTime) ? r.StartTime : 0;
    row.StartDay = std::floor(start);
    row.StartTimeOfDay = start - row.StartDay;
    // A duration no clock could give sorts as 0 seconds, next to genuine zero-length sessions.
    row.Seconds = static_cast<double>(WholeSeconds(r.StartTime, r.FinishTime).value_or(0));
    row.MarkValue = mark;
    return row;
}

TReportModel::TReportModel(QObject* parent) : QAbstractItemModel(parent), m_root(std::make_unique<Node>()) {}

TReportModel::~TReportModel() = default;

QString TReportModel::Caption(int column) {
    switch (column) {
        case colRecId: return QStringLiteral("№");
        case colDate: return QStringLiteral("Дата");
        case colTime: return QStringLiteral("Время");
        case colUser: return QStringLiteral("Пользователь");
        case colTestingTime: return QStringLiteral("Продолжительность");
        case colQuestsCount: return QStringLiteral("Вопросов");
        case colNetAddr: return QStringLiteral("Сетевой адрес");
        case colVerified: return QStringLiteral("Статус");
        case colTest: return QStringLiteral("Наименование теста");
        case colLog: return QStringLiteral("Лог");
        case colMark: return QStringLiteral("Оценка");
        case colStrMark: return QStringLiteral("Текстовая оценка");
        case colRemarks: return QStringLiteral("Заметки");
        default: return QString();
    }
}

QString TReportModel::CellText(const TReportRow& row, int column) {
    switch (column) {
        case colRecId: return QString::number(row.RecId);
        case colDate: return row.Date;
        case colTime: return row.Time;
        case colUser: return row.User;
        case colTestingTime: return row.TestingTime;
        case colQuestsCount: return QString::number(row.QuestsCount);
        case colNetAddr: return row.NetAddr;
        case colVerified: return row.Verified;
        case colTest: return row.Test;
        case colMark: return row.Mark;
        case colStrMark: return row.StrMark;
        case colRemarks: return row.Remarks;
        default: return QString();
    }
}

// Rows are numbered 1..Count in file order, so the "№" column shows the position at fill time.
// Views see a single reset.
void TReportModel::Fill(const TStatistic& statistics) {
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(static_cast<std::size_t>(statistics.Count()));
    for (int i = 0; i < statistics.Count(); ++i) m_rows.push_back(RowFromRecord(i + 1, *statistics.Items(i)));
    Rebuild();
    endResetModel();
}

// Unknown and repeated ids are ignored. The remaining rows keep their numbers, so gaps stay
// visible, and the tree is rebuilt because nodes refer to positions in m_rows.
void TReportModel::RemoveRecIds(const std::vector<int>& recIds) {
    const std::unordered_set<int> gone(recIds.begin(), recIds.end());
    beginResetModel();
    std::erase_if(m_rows, [&](const TReportRow& row) { return gone.count(row.RecId) > 0; });
    Rebuild();
    endResetModel();
}

int TReportModel::TopLevelCount() const { return static_cast<int>(m_root->Children.size()); }

// An invalid index stands for the root; any other index carries its node as the internal pointer.
TReportModel::Node* TReportModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

// Indexes from another model are rejected before their pointer is read. The returned row lives
// only until the next rebuild.
const TReportRow* TReportModel::RowAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return nullptr;
    const Node* node = NodeOf(index);
    return node->DataRow >= 0 ? &m_rows[static_cast<std::size_t>(node->DataRow)] : nullptr;
}

QModelIndex TReportModel::IndexOfRecId(int recId, int column) const {
    for (const auto& node : m_nodes)
        if (node->DataRow >= 0 && m_rows[static_cast<std::size_t>(node->DataRow)].RecId == recId)
            return createIndex(node->Row, column, node.get());
    return QModelIndex();
}

// Returns a permutation of positions in m_rows built by successive stable sorts. With grouping
// [User, Date] and Mark descending, the passes are Mark descending, then Date ascending, then User
// ascending. The result runs by user, within a user by date, and within a date by mark descending.
std::vector<int> TReportModel::SortedOrder() const {
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    const auto sortBy = [&](int column, Qt::SortOrder direction) {
        std::function<int(int, int)> compare;
        const auto numeric = [&](double TReportRow::*field) {
            compare = [this, field](int a, int b) {
                const double x = m_rows[static_cast<std::size_t>(a)].*field, y = m_rows[static_cast<std::size_t>(b)].*field;
                return x < y ? -1 : (y < x ? 1 : 0);
            };
        };
        // Declared outside the switch because the text comparer refers to it for the whole sort.
        std::vector<QCollatorSortKey> keys;
        switch (column) {
            case colRecId:
            case colQuestsCount:
                compare = [this, column](int a, int b) {
                    const TReportRow &x = m_rows[static_cast<std::size_t>(a)], &y = m_rows[static_cast<std::size_t>(b)];
                    const int p = column == colRecId ? x.RecId : x.QuestsCount;
                    const int q = column == colRecId ? y.RecId : y.QuestsCount;
                    return p < q ? -1 : (q < p ? 1 : 0);
                };
                break;
            // Dates, times, durations and marks are compared as numbers, not as their display
            // text. For marks, a missing mark (-1) comes first in ascending order.
            case colDate: numeric(&TReportRow::StartDay); break;
            case colTime: numeric(&TReportRow::StartTimeOfDay); break;
            case colTestingTime: numeric(&TReportRow::Seconds); break;
            case colMark: numeric(&TReportRow::MarkValue); break;
            default: {
                // Texts in the order of Russian dictionaries, case aside.
                QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
                collator.setCaseSensitivity(Qt::CaseInsensitive);
                // Numeric mode puts "9" before "10". Sort keys are computed once per pass instead
                // of once per comparison.
                collator.setNumericMode(true);
                keys.reserve(m_rows.size());
                for (const TReportRow& row : m_rows) keys.push_back(collator.sortKey(CellText(row, column)));
                compare = [&keys](int a, int b) {
                    return keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]);
                };
            }
        }
        // Descending keeps equal rows in their earlier order rather than reversing them, which the
        // grouping passes rely on.
        if (direction == Qt::AscendingOrder)
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
        else
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) > 0; });
    };
    // With no valid sort column, the data rows stay in file order before grouping.
    if (m_sortColumn >= 0 && m_sortColumn != colLog) sortBy(m_sortColumn, m_sortOrder);
    // Groups follow their column's order, ascending unless it is the sort
    // column; inside a group the sort order holds (stable sorts).
    for (auto it = m_grouping.rbegin(); it != m_grouping.rend(); ++it)
        sortBy(*it, *it == m_sortColumn ? m_sortOrder : Qt::AscendingOrder);
    return order;
}

// Every node is discarded, so callers must wrap this in a model reset. The recursion makes group
// rows for each grouping level and leaf rows at the last one.
void TReportModel::Rebuild() {
    m_nodes.clear();
    m_root = std::make_unique<Node>();
    const std::vector<int> order = SortedOrder();
    // Group rows over runs of equal texts, level by level.
    std::function<void(Node*, std::size_t, std::size_t, std::size_t)> build = [&](Node* parent, std::size_t level,
                                                                                  std::size_t begin, std::size_t end) {
        if (level == m_grouping.size()) {
            for (std::size_t i = begin; i < end; ++i) {
                auto node = std::make_unique<Node>();
                node->Parent = parent;
                node->Row = static_cast<int>(parent->Children.size());
                node->DataRow = order[i];
                parent->Children.push_back(node.get());
                m_nodes.push_back(std::move(node));
            }
            return;
        }
        // Runs are cut on exact equality of the cell text. For example, texts A, A, B give a group
        // "A" of 2 and a group "B" of 1, each built further at the next level.
        const int column = m_grouping[level];
        std::size_t runStart = begin;
        while (runStart < end) {
            const QString text = CellText(m_rows[static_cast<std::size_t>(order[runStart])], column);
            std::size_t runEnd = runStart + 1;
            while (runEnd < end && CellText(m_rows[static_cast<std::size_t>(order[runEnd])], column) == text) ++runEnd;
            auto group = std::make_unique<Node>();
            group->Parent = parent;
            group->Row = static_cast<int>(parent->Children.size());
            group->GroupColumn = column;
            group->GroupText = text;
            group->Count = static_cast<int>(runEnd - runStart);
            parent->Children.push_back(group.get());
            Node* g = group.get();
            m_nodes.push_back(std::move(group));
            build(g, level + 1, runStart, runEnd);
            runStart = runEnd;
        }
    };
    build(m_root.get(), 0, 0, order.size());
}

// Out-of-range columns, the log column and repeats are dropped, and the first occurrence order is
// kept. For example, [colUser, colUser, colLog, colDate] becomes [colUser, colDate].
void TReportModel::SetGrouping(const std::vector<int>& columns) {
    beginResetModel();
    m_grouping.clear();
    for (const int c : columns)
        if (c >= 0 && c < kColumnCount && c != colLog && std::find(m_grouping.begin(), m_grouping.end(), c) == m_grouping.end())
            m_grouping.push_back(c);
    Rebuild();
    endResetModel();
}

// A column outside the range becomes -1, which means file order. While grouped, the whole tree is
// rebuilt and selections are lost.
void TReportModel::sort(int column, Qt::SortOrder order) {
    // The log buttons have no order: the rows stay as they are.
    if (column == colLog) return;
    m_sortColumn = column >= 0 && column < kColumnCount ? column : -1;
    m_sortOrder = order;
    if (!m_grouping.empty()) {
        beginResetModel();
        Rebuild();
        endResetModel();
        return;
    }
    // A flat list is reordered in place, so selections and the current row
    // follow their rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // A flat tree has one root child per data row, so every slot is filled.
    std::vector<Node*> byRow(m_rows.size(), nullptr);
    for (Node* node : m_root->Children) byRow[static_cast<std::size_t>(node->DataRow)] = node;
    const std::vector<int> sorted = SortedOrder();
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        Node* node = byRow[static_cast<std::size_t>(sorted[i])];
        node->Row = static_cast<int>(i);
        m_root->Children[i] = node;
    }
    // Nodes keep their identity and only their Row changes, so each persistent index moves to the
    // same node at its new row.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        Node* node = NodeOf(index);
        to.push_back(createIndex(node->Row, index.column(), node));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Only column 0 has children; any other parent column, or a row or column out of range, yields an
// invalid index.
QModelIndex TReportModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= kColumnCount || (parent.isValid() && parent.column() != 0)) return QModelIndex();
    const Node* p = NodeOf(parent);
    if (row < 0 || row >= static_cast<int>(p->Children.size())) return QModelIndex();
    return createIndex(row, column, p->Children[static_cast<std::size_t>(row)]);
}

// Parents are always reported in column 0, and top-level rows have the invalid root as parent.
QModelIndex TReportModel::parent(const QModelIndex& index) const {
    if (!index.isValid()) return QModelIndex();
    const Node* p = NodeOf(index)->Parent;
    if (!p || p == m_root.get()) return QModelIndex();
    return createIndex(p->Row, 0, const_cast<Node*>(p));
}

int TReportModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    return static_cast<int>(NodeOf(parent)->Children.size());
}

int TReportModel::columnCount(const QModelIndex&) const { return kColumnCount; }

// On a group row, GroupRole answers true in every column, while the bold "caption: text (count)"
// label appears only in column 0. On a data row, the number and question count are returned as
// integers, and the log column stays empty for the view to draw.
QVariant TReportModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Node* node = NodeOf(index);
    if (node->DataRow < 0) {
        if (role == GroupRole) return true;
        if (index.column() != 0) return {};
        if (role == Qt::DisplayRole)
            return QStringLiteral("%1: %2 (%3)").arg(Caption(node->GroupColumn), node->GroupText).arg(node->Count);
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    }
    const TReportRow& row = m_rows[static_cast<std::size_t>(node->DataRow)];
    switch (role) {
        case Qt::DisplayRole:
            if (index.column() == colRecId) return row.RecId;
            if (index.column() == colQuestsCount) return row.QuestsCount;
            if (index.column() == colLog) return {};
            return CellText(row, index.column());
        case Qt::TextAlignmentRole:
            return int((NumericColumn(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        case RemarksRole: return row.Remarks;
        case GroupRole: return false;
        case RecIdRole: return row.RecId;
        default: return {};
    }
}

QVariant TReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return Caption(section);
}

// Data rows are selectable; group rows are only enabled.
Qt::ItemFlags TReportModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Group rows are never part of a selection of records.
    if (NodeOf(index)->DataRow < 0) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Leaves out the test, status, network address and log columns.
std::vector<int> DefaultReportColumns() {
    using M = TReportModel;
    return {M::colRecId, M::colDate, M::colTime, M::colUser, M::colTestingTime, M::colQuestsCount, M::colMark,
            M::colStrMark, M::colRemarks};
}

// Invalid columns and the log column are skipped. Remarks are always exported, and appended last
// when they were not among the visible columns.
TExportTable ReportExportTable(const TReportModel& model, const std::vector<int>& columns) {
    std::vector<TExportColumn> chosen;
    bool remarks = false;
    for (const int c : columns) {
        if (c < 0 || c >= TReportModel::kColumnCount || c == TReportModel::colLog) continue;
        remarks = remarks || c == TReportModel::colRemarks;
        chosen.push_back({c, true});
    }
    if (!remarks) chosen.push_back({TReportModel::colRemarks, true});
    return TableFromModel(model, chosen);
}

// Formats are dispatched to their writers; only HTML receives the report title. A format outside
// the three yields false.
bool WriteReport(const TReportModel& model, const std::vector<int>& columns, TReportFormat format, const QString& path,
                 QString* error) {
    const TExportTable table = ReportExportTable(model, columns);
    switch (format) {
        case TReportFormat::Spreadsheet: return WriteSpreadsheet(table, path, error);
        case TReportFormat::Text: return WriteTextExport(table, path, error);
        case TReportFormat::Html: return WriteHtmlExport(table, path, QString::fromUtf8(kReportTitle), error);
    }
    return false;
}

}  // namespace mirvex::reports

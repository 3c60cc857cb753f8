// The report's rows: one per record of a loaded statistics file, with the
// texts the report shows, kept sorted by one column and grouped by any
// number of columns (group rows above the rows whose texts they share).
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <memory>
#include <vector>

#include "TableExport.h"
#include "statistics/Statistic.h"

namespace mirvex::reports {

struct TReportRow {
    // The row's key: 1, 2, 3, ... in load order.
    int RecId = 0;
    QString Date, Time, User, TestingTime;
    int QuestsCount = 0;
    QString NetAddr, Verified, Test, Mark, StrMark, Remarks;
    // Id of the record, and the loaded item the row shows.
    std::int32_t StatRecId = 0;
    const TListItem* Ptr = nullptr;
    // What the row sorts by where its text would sort wrongly.
    double StartDay = 0, StartTimeOfDay = 0, Seconds = 0, MarkValue = 0;
};

// The duration text of a session: whole minutes (" мин."), then a blank and
// the seconds left (" сек."), from the seconds between start and finish
// rounded to the nearest whole number; empty for 0 or less.
QString DurationText(TDateTime start, TDateTime finish);
TReportRow RowFromRecord(int recId, const TListItem& item);

extern const char* const kAnonymousUser;

class TReportModel : public QAbstractItemModel {
public:
    enum Column {
        colRecId, colDate, colTime, colUser, colTestingTime, colQuestsCount, colNetAddr, colVerified, colTest,
        colLog, colMark, colStrMark, colRemarks, kColumnCount
    };
    enum Role {
        RemarksRole = Qt::UserRole + 1,  // the row's remarks, for preview lines
        GroupRole,                       // true on group rows
        RecIdRole,                       // the row's RecId (0 on group rows)
    };

    explicit TReportModel(QObject* parent = nullptr);
    ~TReportModel() override;

    // Empties the rows and appends one per record, in list order.
    void Fill(const TStatistic& statistics);
    // Deletes the rows with these RecIds.
    void RemoveRecIds(const std::vector<int>& recIds);
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // Rows at the top of the tree: the records, or the outer groups.
    int TopLevelCount() const;
    // Null for a group row or an invalid index.
    const TReportRow* RowAt(const QModelIndex& index) const;
    QModelIndex IndexOfRecId(int recId, int column = 0) const;

    // Groups by these columns, outermost first (none: a flat list).
    void SetGrouping(const std::vector<int>& columns);
    const std::vector<int>& Grouping() const { return m_grouping; }
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    // Column -1 restores load order; the log button's column changes nothing.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QString Caption(int column);
    // A row's text in a column, as shown.
    static QString CellText(const TReportRow& row, int column);

private:
    struct Node;
    // Row positions in the current sort order.
    std::vector<int> SortedOrder() const;
    void Rebuild();
    Node* NodeOf(const QModelIndex& index) const;

    std::vector<TReportRow> m_rows;
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::unique_ptr<Node> m_root;
    std::vector<int> m_grouping;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// The columns the report shows when it opens, in order (without the log
// button, which no export or print carries).
std::vector<int> DefaultReportColumns();

enum class TReportFormat { Spreadsheet, Text, Html };

// The report's export: the given columns, but never the log button, and
// the remarks always (after the others when they are not among them, as
// when they are shown as preview lines); every data row in the model's
// order.
TExportTable ReportExportTable(const TReportModel& model, const std::vector<int>& columns);
bool WriteReport(const TReportModel& model, const std::vector<int>& columns, TReportFormat format, const QString& path,
                 QString* error = nullptr);

extern const char* const kReportTitle;

}  // namespace mirvex::reports

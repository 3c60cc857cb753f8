// The report's grid: a tree view over the report model with a header whose
// column captions can be dragged into the grouping panel above it, a
// button in each row's "Лог" cell, preview lines of remarks under the
// cells, alternating row colours and columns that fill the grid's width.
#pragma once

#include <QDrag>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <functional>
#include <vector>

#include "GridLook.h"
#include "ReportModel.h"

class QHBoxLayout;

namespace mirvex::reports {

// The drag format that carries a column of the report grid.
extern const char* const kColumnMimeType;

// A header whose sections, dragged away, carry their column for grouping;
// a click still sorts.
class TGroupingHeader : public QHeaderView {
public:
    explicit TGroupingHeader(QWidget* parent = nullptr);

    // Runs a started drag; the platform's drag loop unless replaced (the
    // offscreen platform used by tests has none).
    std::function<Qt::DropAction(QDrag&)> RunDrag;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int m_pressedSection = -1;
    QPoint m_pressPos;
};

// The area above the grid that takes column captions dropped into it: one
// chip per grouping column, each with a button that ungroups it; while
// empty it shows its hint.
class TGroupPanel : public QFrame {
public:
    explicit TGroupPanel(QWidget* parent = nullptr);

    const std::vector<int>& Columns() const { return m_columns; }
    // Shows these grouping columns (without telling OnChanged).
    void SetColumns(const std::vector<int>& columns);
    void AddColumn(int column);
    void RemoveColumn(int column);
    std::function<void(const std::vector<int>&)> OnChanged;

    static const char* const kEmptyText;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Rebuild();
    std::vector<int> m_columns;
    QLabel* m_hint = nullptr;
    QHBoxLayout* m_chips = nullptr;
};

class TReportView : public QTreeView {
public:
    explicit TReportView(QWidget* parent = nullptr);

    TReportModel& Model() { return m_model; }
    const TReportModel& Model() const { return m_model; }

    // Remarks shown as a line under each row's cells.
    void SetPreview(bool on);
    bool Preview() const { return m_preview; }
    int PreviewHeight(const QModelIndex& index) const;
    // Left edge of a row's preview line relative to its first column, and
    // the width the line wraps at.
    int RowIndent(const QModelIndex& index) const;
    int PreviewWidth(const QModelIndex& index) const;

    // Shows or hides a column and fits the columns to the width again.
    void SetColumnVisible(int column, bool visible);
    // The visible columns in display order.
    std::vector<int> VisibleColumns() const;
    // Spreads the grid's width over the visible columns.
    void FitColumns();

    // Told when a row's log button is clicked, with that row current.
    std::function<void(const QModelIndex&)> OnLogButton;

protected:
    // The viewport narrows when the vertical scroll bar appears.
    bool viewportEvent(QEvent* event) override;

private:
    void AfterReset();
    void SpanGroups(const QModelIndex& parent);

    TReportModel m_model;
    bool m_preview = false;
};

}  // namespace mirvex::reports

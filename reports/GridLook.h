// The look the result tables share: cells with grid lines, and row heights
// that grow with wrapped, multi-line texts.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class QTreeView;

namespace mirvex::reports {

class TGridDelegate : public QStyledItemDelegate {
public:
    TGridDelegate(QTreeView* view, QColor lines);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Measures wrapped text at the width of the cell's column.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // A cell with an icon and no text shows the icon centred.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    void DrawGridLines(QPainter* painter, const QRect& cell) const;
    QTreeView* View() const { return m_view; }

private:
    QTreeView* m_view;
    QColor m_lines;
};

// Settings of a flat, read-only table: no tree lines or root, whole rows
// selected, wrapped texts.
void SetFlatTableLook(QTreeView* view);

}  // namespace mirvex::reports

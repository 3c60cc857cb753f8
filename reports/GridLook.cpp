// Grid lines and wrapped row heights.
#include "GridLook.h"

#include <QHeaderView>
#include <QPainter>
#include <QTreeView>

namespace mirvex::reports {

// The view becomes the delegate's parent, and `lines` is the colour for the cell borders.
TGridDelegate::TGridDelegate(QTreeView* view, QColor lines) : QStyledItemDelegate(view), m_view(view), m_lines(lines) {}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    DrawGridLines(painter, option.rect);
}

void TGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Icon-only cells get their icon centred at the top.
    if (option->text.isEmpty() && (option->features & QStyleOptionViewItem::HasDecoration)) {
        option->decorationPosition = QStyleOptionViewItem::Top;
        option->decorationAlignment = Qt::AlignCenter;
    }
}

// Only the right and bottom edges are drawn, so neighbouring cells form a single-pixel grid
// without doubled lines.
void TGridDelegate::DrawGridLines(QPainter* painter, const QRect& cell) const {
    painter->save();
    painter->setPen(m_lines);
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->restore();
}

QSize TGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    // The width is taken from the header section, so text wraps at the column width and the row
    // height follows it. A zero width keeps the rectangle given by the view.
    const int width = m_view->header()->sectionSize(index.column());
    if (width > 0) opt.rect = QRect(0, 0, width, 1);
    QSize size = QStyledItemDelegate::sizeHint(opt, index);
    // Two extra pixels are added to the height beyond the wrapped text.
    size.rheight() += 2;
    return size;
}

void SetFlatTableLook(QTreeView* view) {
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setIndentation(0);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(true);
    view->setUniformRowHeights(false);
    view->setTextElideMode(Qt::ElideNone);
    view->setAllColumnsShowFocus(true);
}

}  // namespace mirvex::reports

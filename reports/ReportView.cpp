// The report grid, its header, grouping panel and cell painting.
#include "ReportView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "ReportIcons.h"

namespace mirvex::reports {

// The column number travels as decimal text under this type, from the header drag to the group
// panel.
const char* const kColumnMimeType = "application/x-mirvex-report-column";
const char* const TGroupPanel::kEmptyText = "Перетаскивайте заголовки столбцов в эту область для группировки";

namespace {

// The gap between the row's indent and the preview text; PreviewWidth takes it off on both sides.
constexpr int kPreviewMargin = 4;
const QColor kGridLines(192, 192, 192);
const QColor kPreviewText(0, 0, 128);

// Returns -1 when the data is absent, not a number, outside 0..12, or the log column (9). For
// example, "3" gives colUser and "9" gives -1.
int ColumnFromMime(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(QString::fromLatin1(kColumnMimeType))) return -1;
    bool ok = false;
    const int column = mime->data(QString::fromLatin1(kColumnMimeType)).toInt(&ok);
    return ok && column >= 0 && column < TReportModel::kColumnCount && column != TReportModel::colLog ? column : -1;
}

// Cells of the report: the log button, preview lines, group rows.
class TReportDelegate : public TGridDelegate {
public:
    // The delegate keeps the view to ask it for preview heights, row indents and the log button
    // callback.
    explicit TReportDelegate(TReportView* view) : TGridDelegate(view, kGridLines), m_view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // A group row is filled with the window colour and left-aligned; its cell is spanned
        // across the grid by SpanGroups.
        if (index.data(TReportModel::GroupRole).toBool()) {
            painter->fillRect(option.rect, option.palette.window());
            QStyleOptionViewItem opt = option;
            opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            QStyledItemDelegate::paint(painter, opt, index);
            DrawGridLines(painter, option.rect);
            return;
        }
        // Each cell is painted in the height above the preview strip, so its text and the log
        // button sit above the strip.
        const int preview = m_view->PreviewHeight(index);
        QStyleOptionViewItem cell = option;
        cell.rect.setHeight(option.rect.height() - preview);
        QStyledItemDelegate::paint(painter, cell, index);
        if (index.column() == TReportModel::colLog) PaintButton(painter, cell);
        painter->save();
        painter->setPen(kGridLines);
        // The right edge is drawn only beside the cell part, while the bottom line runs under the
        // whole row. The preview strip therefore has no column lines across it.
        painter->drawLine(cell.rect.topRight(), cell.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
        if (preview > 0) PaintPreviewSlice(painter, option, index, preview);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(TReportModel::GroupRole).toBool()) {
            // A group row spans the grid: its text wraps at the grid's width.
            QStyleOptionViewItem opt = option;
            // The wrap width is the header length less this row's indent, but never under 40 px; 6
            // px are added to the hint's height.
            opt.rect = QRect(0, 0, std::max(40, m_view->header()->length() - m_view->RowIndent(index)), 1);
            return QStyledItemDelegate::sizeHint(opt, index) + QSize(0, 6);
        }
        QSize size = TGridDelegate::sizeHint(option, index);
        // 20 px leaves room for the 18 px button and a pixel above and below it.
        if (index.column() == TReportModel::colLog) size.setHeight(std::max(size.height(), 20));
        // Every cell of a row adds the same strip, and a row takes the height of its tallest cell,
        // so the strip is counted once.
        size.rheight() += m_view->PreviewHeight(index);
        return size;
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        // Only a left-button release inside the drawn button of a data row counts. The row becomes
        // current before OnLogButton runs, and true stops further handling of the event; any other
        // event goes to the base delegate.
        if (index.column() == TReportModel::colLog && event->type() == QEvent::MouseButtonRelease &&
            !index.data(TReportModel::GroupRole).toBool()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            QRect cell = option.rect;
            cell.setHeight(option.rect.height() - m_view->PreviewHeight(index));
            if (mouse->button() == Qt::LeftButton && ButtonRect(cell).contains(mouse->position().toPoint())) {
                m_view->setCurrentIndex(index);
                if (m_view->OnLogButton) m_view->OnLogButton(index);
                return true;
            }
        }
        return TGridDelegate::editorEvent(event, model, option, index);
    }

    // The button is at most 21 by 18 px, centred across the cell and 1 px below its top. A 25 px
    // wide cell gives a 21 px button starting 2 px in.
    static QRect ButtonRect(const QRect& cell) {
        const int w = std::min(cell.width() - 2, 21), h = std::min(cell.height() - 2, 18);
        return QRect(cell.x() + (cell.width() - w) / 2, cell.y() + 1, w, h);
    }

private:
    // The button is only painted with the widget's style, or the application's style when there is
    // no widget; clicks on it are caught in editorEvent.
    void PaintButton(QPainter* painter, const QStyleOptionViewItem& cell) const {
        QStyleOptionButton button;
        button.rect = ButtonRect(cell.rect);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.icon = ToolIcon("log");
        button.iconSize = QSize(12, 12);
        const QWidget* widget = cell.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }

    // Each cell paints its slice of the row's preview line, so the line runs
    // on under every column of the row.
    void PaintPreviewSlice(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                           int preview) const {
        // The strip is the bottom preview pixels of the cell, one pixel short so the row's bottom
        // grid line stays visible.
        const QRect strip(option.rect.x(), option.rect.bottom() - preview + 1, option.rect.width(), preview - 1);
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) painter->fillRect(strip, option.palette.highlight());
        // The text's left edge comes from the first visual column, not from this cell. Each cell
        // draws the whole text at the same place, and the clip keeps only the part over its own
        // cell.
        const int first = m_view->header()->logicalIndex(0);
        const int left = m_view->header()->sectionViewportPosition(first) + m_view->RowIndent(index) + kPreviewMargin;
        const QRect text(left, strip.y() + 1, m_view->PreviewWidth(index), preview - 2);
        painter->save();
        painter->setClipRect(strip);
        painter->setFont(m_view->font());
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : kPreviewText);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          index.data(TReportModel::RemarksRole).toString());
        painter->restore();
    }

    TReportView* m_view;
};

// Counts the ancestors: 0 for a top-level row, 1 for a row inside one group, and so on.
int Depth(const QModelIndex& index) {
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++depth;
    return depth;
}

// Relative shares of the flexible width that FitColumns divides; 0 marks the columns sized by
// FixedWidth.
int ColumnWeight(int column) {
    switch (column) {
        case TReportModel::colDate: return 80;
        case TReportModel::colTime: return 70;
        case TReportModel::colUser: return 220;
        case TReportModel::colTestingTime: return 130;
        case TReportModel::colQuestsCount: return 65;
        case TReportModel::colNetAddr: return 110;
        case TReportModel::colVerified: return 80;
        case TReportModel::colTest: return 200;
        case TReportModel::colMark: return 115;  // up to 15 digits and a comma on one line
        case TReportModel::colStrMark: return 130;
        case TReportModel::colRemarks: return 250;
        default: return 0;  // fixed widths
    }
}

// Widths in pixels of the two fixed columns; 0 means the column is sized by weight.
int FixedWidth(int column) {
    if (column == TReportModel::colRecId) return 30;
    if (column == TReportModel::colLog) return 25;
    return 0;
}

}  // namespace

// ------------------------------------------------------------------ header

TGroupingHeader::TGroupingHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setSectionsMovable(false);
    setHighlightSections(false);
    setMinimumSectionSize(16);
}

// A press records a section to drag only for the left button away from a section edge. The press
// still goes to QHeaderView for sorting and resizing.
void TGroupingHeader::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int section = logicalIndexAt(pos);
    // Near a section's edge a press resizes; it never starts a drag.
    const bool edge = logicalIndexAt(pos - QPoint(4, 0)) != section || logicalIndexAt(pos + QPoint(4, 0)) != section;
    m_pressedSection = event->button() == Qt::LeftButton && !edge ? section : -1;
    m_pressPos = pos;
    QHeaderView::mousePressEvent(event);
}

void TGroupingHeader::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The log column never drags. m_pressedSection is cleared first, so one press starts at most
    // one drag.
    if (m_pressedSection >= 0 && m_pressedSection != TReportModel::colLog && (event->buttons() & Qt::LeftButton) &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const int section = m_pressedSection;
        m_pressedSection = -1;
        auto* mime = new QMimeData;
        // The decimal text here is what ColumnFromMime parses back.
        mime->setData(QString::fromLatin1(kColumnMimeType), QByteArray::number(section));
        QDrag drag(this);
        drag.setMimeData(mime);
        const QRect rect(sectionViewportPosition(section), 0, sectionSize(section), height());
        // The drag image is the section as it is shown, held at the point where it was grabbed.
        drag.setPixmap(viewport()->grab(rect));
        drag.setHotSpot(pos - rect.topLeft());
        // When RunDrag is set, it runs the drag in place of QDrag::exec.
        if (RunDrag) {
            RunDrag(drag);
        } else {
            drag.exec(Qt::MoveAction);
        }
        // This move is not passed on to QHeaderView.
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

// ------------------------------------------------------------ group panel

TGroupPanel::TGroupPanel(QWidget* parent) : QFrame(parent) {
    setObjectName("pnlGroupBy");
    setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    setMinimumHeight(32);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    // The hint is visible only while no column is grouped; Rebuild toggles it.
    m_hint = new QLabel(QString::fromUtf8(kEmptyText), this);
    m_hint->setObjectName("lbGroupHint");
    QPalette grey = m_hint->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    m_hint->setPalette(grey);
    layout->addWidget(m_hint);
    m_chips = new QHBoxLayout;
    m_chips->setSpacing(4);
    layout->addLayout(m_chips);
    layout->addStretch(1);
}

// This replaces the chips without calling OnChanged; only AddColumn and RemoveColumn report
// changes.
void TGroupPanel::SetColumns(const std::vector<int>& columns) {
    m_columns = columns;
    Rebuild();
}

// Invalid columns, the log column and columns already grouped are ignored. A new column becomes
// the innermost grouping level.
void TGroupPanel::AddColumn(int column) {
    if (column < 0 || column >= TReportModel::kColumnCount || column == TReportModel::colLog) return;
    if (std::find(m_columns.begin(), m_columns.end(), column) != m_columns.end()) return;
    m_columns.push_back(column);
    Rebuild();
    if (OnChanged) OnChanged(m_columns);
}

void TGroupPanel::RemoveColumn(int column) {
    // std::erase returns how many were removed, so ungrouping a column that is not grouped does
    // nothing.
    if (std::erase(m_columns, column) == 0) return;
    Rebuild();
    if (OnChanged) OnChanged(m_columns);
}

// Every chip is deleted and rebuilt from m_columns in order. Each chip's remove button captures
// its own column number.
void TGroupPanel::Rebuild() {
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_hint->setVisible(m_columns.empty());
    for (const int column : m_columns) {
        auto* chip = new QFrame(this);
        chip->setObjectName(QStringLiteral("grp%1").arg(column));
        chip->setFrameShape(QFrame::Box);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(6, 1, 1, 1);
        row->setSpacing(2);
        row->addWidget(new QLabel(TReportModel::Caption(column), chip));
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("btnUngroup%1").arg(column));
        remove->setText(QStringLiteral("×"));
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, column] { RemoveColumn(column); });
        row->addWidget(remove);
        m_chips->addWidget(chip);
    }
}

// Only drags carrying a valid report column are accepted, so other drops are refused here.
void TGroupPanel::dragEnterEvent(QDragEnterEvent* event) {
    if (ColumnFromMime(event->mimeData()) >= 0) event->acceptProposedAction();
}

void TGroupPanel::dragMoveEvent(QDragMoveEvent* event) {
    if (ColumnFromMime(event->mimeData()) >= 0) event->acceptProposedAction();
}

// The dropped column is appended through AddColumn, which refuses duplicates and reports the
// change.
void TGroupPanel::dropEvent(QDropEvent* event) {
    const int column = ColumnFromMime(event->mimeData());
    if (column < 0) return;
    event->acceptProposedAction();
    AddColumn(column);
}

// -------------------------------------------------------------------- view

TReportView::TReportView(QWidget* parent) : QTreeView(parent) {
    setObjectName("grReport");
    setHeader(new TGroupingHeader(this));
    // The view shows its own member model, so every reset of it reaches AfterReset.
    setModel(&m_model);
    SetFlatTableLook(this);
    setItemsExpandable(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(new TReportDelegate(this));
    // Every second row in the tooltip background.
    setAlternatingRowColors(true);
    QPalette p = palette();
    p.setColor(QPalette::AlternateBase, p.color(QPalette::ToolTipBase));
    setPalette(p);
    // The columns always fill the width; nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // The number and log columns keep the widths FitColumns gives them and cannot be dragged
    // wider.
    header()->setSectionResizeMode(TReportModel::colRecId, QHeaderView::Fixed);
    header()->setSectionResizeMode(TReportModel::colLog, QHeaderView::Fixed);
    // Load order until a header is clicked.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    // Clicking the log header leaves the model's order as it was. The indicator is put back to the
    // model's sort, with the header's signals blocked so the restore is not taken as a new sort.
    connect(header(), &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder) {
        // The log buttons have no order.
        if (column == TReportModel::colLog) {
            const QSignalBlocker block(header());
            header()->setSortIndicator(m_model.SortColumn(), m_model.SortOrder());
        }
    });
    // Wrapped cells change height with their column's width.
    connect(header(), &QHeaderView::sectionResized, this, [this] { scheduleDelayedItemsLayout(); });
    // Grouping and fills reset the model; the spans, expansion and widths must then be set again.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { AfterReset(); });
    FitColumns();
}

void TReportView::AfterReset() {
    // Tree decoration and indentation appear only when grouped. The widths are refitted because
    // the first fixed column widens with the number of group levels.
    const bool grouped = !m_model.Grouping().empty();
    setRootIsDecorated(grouped);
    setIndentation(grouped ? 16 : 0);
    FitColumns();
    if (!grouped) return;
    SpanGroups(QModelIndex());
    expandAll();
}

// Group rows get a first-column span so their text runs across all columns; the recursion covers
// nested groups.
void TReportView::SpanGroups(const QModelIndex& parent) {
    const int rows = m_model.rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex child = m_model.index(r, 0, parent);
        if (!child.data(TReportModel::GroupRole).toBool()) return;  // a group holds only groups or only rows
        setFirstColumnSpanned(r, parent, true);
        SpanGroups(child);
    }
}

// Row heights include the preview strip, so turning it on or off needs a new layout and not just a
// repaint.
void TReportView::SetPreview(bool on) {
    if (m_preview == on) return;
    m_preview = on;
    scheduleDelayedItemsLayout();
    viewport()->update();
}

// With the root decorated, top-level rows are indented too. At indentation 16, a row in one group
// gets 16 * (1 + 1) = 32.
int TReportView::RowIndent(const QModelIndex& index) const {
    return indentation() * (Depth(index) + (rootIsDecorated() ? 1 : 0));
}

// The full header width, less the row's indent and a margin on each side, but never under 40 px.
int TReportView::PreviewWidth(const QModelIndex& index) const {
    return std::max(40, header()->length() - RowIndent(index) - 2 * kPreviewMargin);
}

// This is 0 with the preview off, on group rows and for empty remarks. Otherwise it is the wrapped
// text height plus 4: 1 px above and below the text, 1 px short of the strip, and the grid line.
int TReportView::PreviewHeight(const QModelIndex& index) const {
    if (!m_preview || !index.isValid() || index.data(TReportModel::GroupRole).toBool()) return 0;
    const QString remarks = index.data(TReportModel::RemarksRole).toString();
    if (remarks.isEmpty()) return 0;
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, PreviewWidth(index), 1 << 20),
                                                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, remarks);
    return bounds.height() + 4;
}

// Hiding or showing a column changes the share of every flexible column.
void TReportView::SetColumnVisible(int column, bool visible) {
    setColumnHidden(column, !visible);
    FitColumns();
}

std::vector<int> TReportView::VisibleColumns() const {
    std::vector<int> columns;
    // Columns are collected in visual order, so the first entry is the leftmost shown column.
    for (int v = 0; v < header()->count(); ++v) {
        const int logical = header()->logicalIndex(v);
        if (!header()->isSectionHidden(logical)) columns.push_back(logical);
    }
    return columns;
}

void TReportView::FitColumns() {
    // The first column also holds the indentation of grouped rows.
    const int groupLevels = static_cast<int>(m_model.Grouping().size());
    // A fixed column shown first also holds the tree indent. For example, RecId with two group
    // levels at indentation 16 gets 30 + 16 * 3 = 78.
    const auto fixedWidth = [&](int c) {
        const int width = FixedWidth(c);
        return width > 0 && header()->visualIndex(c) == 0 && groupLevels > 0 ? width + indentation() * (groupLevels + 1)
                                                                              : width;
    };
    int fixed = 0, weights = 0;
    const std::vector<int> visible = VisibleColumns();
    for (const int c : visible) {
        fixed += fixedWidth(c);
        weights += ColumnWeight(c);
    }
    // This is the viewport width left after the fixed columns; it is never negative.
    int left = std::max(0, viewport()->width() - fixed);
    int remainingWeights = weights;
    for (const int c : visible) {
        if (FixedWidth(c) > 0) {
            header()->resizeSection(c, fixedWidth(c));
            continue;
        }
        // The last flexible column takes what rounding left over.
        const int width = remainingWeights > 0 ? left * ColumnWeight(c) / remainingWeights : 0;
        header()->resizeSection(c, std::max(30, width));
        left -= width;
        remainingWeights -= ColumnWeight(c);
    }
}

bool TReportView::viewportEvent(QEvent* event) {
    const bool handled = QTreeView::viewportEvent(event);
    // The base handler runs first, then the widths are refitted on every viewport resize so the
    // columns keep filling the width.
    if (event->type() == QEvent::Resize) FitColumns();
    return handled;
}

}  // namespace mirvex::reports

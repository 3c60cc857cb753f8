// The question analysis window.
#include "AnalizeFormUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "GridLook.h"
#include "ShellOpen.h"
#include "TestLogFormUnit.h"
#include "ViewExport.h"
#include "package/ZipTest.h"
#include "ui/MessageBoxes.h"

namespace mirvex::reports {
namespace {

// Count cells carry a small button at their right edge that opens the
// list behind the count.
class TCountDelegate : public TGridDelegate {
public:
    TCountDelegate(QTreeView* view, TfAnalize* window) : TGridDelegate(view, QColor(192, 192, 192)), m_window(window) {}

    static QRect ButtonRect(const QRect& cell) {
        const int h = std::min(cell.height() - 4, 18);
        return QRect(cell.right() - 19, cell.y() + 2, 18, h);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!TAnalizeModel::IsCountColumn(index.column())) {
            TGridDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        cell.rect.setRight(option.rect.right() - 20);
        QStyledItemDelegate::paint(painter, cell, index);
        QStyleOptionButton button;
        button.rect = ButtonRect(option.rect);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.text = QStringLiteral("…");
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, painter, widget);
        DrawGridLines(painter, option.rect);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (TAnalizeModel::IsCountColumn(index.column()) && event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && ButtonRect(option.rect).contains(mouse->position().toPoint())) {
                View()->setCurrentIndex(index);
                m_window->OpenList(index.row(), index.column());
                return true;
            }
        }
        return TGridDelegate::editorEvent(event, model, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = TGridDelegate::sizeHint(option, index);
        if (TAnalizeModel::IsCountColumn(index.column())) size.setHeight(std::max(size.height(), 22));
        return size;
    }

private:
    TfAnalize* m_window;
};

}  // namespace

TfAnalize::TfAnalize(QWidget* parent) : ui::TStackedModalForm(parent) {
    setObjectName("fAnalize");
    resize(940, 560);
    m_table = new QTreeView(this);
    m_table->setObjectName("tlAnalize");
    m_table->setModel(&m_model);
    SetFlatTableLook(m_table);
    m_table->setItemDelegate(new TCountDelegate(m_table, this));
    QHeaderView* header = m_table->header();
    header->setMinimumSectionSize(16);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    const int widths[] = {25, 575, 70, 70, 70, 70, 29};
    for (int c = 0; c < TAnalizeModel::kColumnCount; ++c) {
        header->resizeSection(c, widths[c]);
        header->setSectionResizeMode(c, c == TAnalizeModel::clQuestText
                                            ? QHeaderView::Stretch
                                            : (c == TAnalizeModel::clIndex ? QHeaderView::Interactive : QHeaderView::Fixed));
    }

    auto* toExcel = new QAction(QStringLiteral("Сохранить в Excel"), this);
    toExcel->setObjectName("NExportToExcel");
    auto* toText = new QAction(QStringLiteral("Сохранить в текстовый файл"), this);
    toText->setObjectName("NSaveToText");
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_table->addAction(toExcel);
    m_table->addAction(toText);
    connect(toExcel, &QAction::triggered, this, &TfAnalize::ExportSpreadsheet);
    connect(toText, &QAction::triggered, this, &TfAnalize::ExportText);

    auto* hint = new QLabel(QStringLiteral("* Используйте контекстное меню для экспорта"), this);
    hint->setObjectName("lbHint");
    QPalette grey = hint->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    hint->setPalette(grey);
    auto* ok = new QPushButton(QStringLiteral("ОК"), this);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(hint, 1);
    bottom->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);
}

bool TfAnalize::Fill(const std::string& testPath, const TStatistic& statistics) {
    m_model.SetAnalysis({});
    TZipTest package;
    if (!package.Open(testPath, "", false)) {
        ui::ShowMessageBox(this, QMessageBox::Critical, QStringLiteral("Ошибка открытия"),
                           QStringLiteral("Не удалось открыть файл теста!"));
        package.Close(false);
        return false;
    }
    setWindowTitle(QStringLiteral("Анализ статистики по вопросам"));
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(package.Count()));
    for (int i = 0; i < package.Count(); ++i) texts.push_back(package.Text(i));
    const std::string guid = package.TestIdentity();
    // Only the catalogue is needed: the package is let go before the window
    // shows, so no file stays open while the user looks.
    package.Close(false);
    m_model.SetAnalysis(AnalyseRecords(texts, guid, statistics));
    return true;
}

void TfAnalize::Analyse(const std::string& testPath, const TStatistic& statistics) {
    if (Fill(testPath, statistics)) ShowModal();
}

void TfAnalize::OpenList(int row, int column) {
    const std::string* list = m_model.List(row, column);
    if (!list) return;
    TfTestLog window(this);
    window.LoadLog(*list);
    window.setWindowTitle(QStringLiteral("Пользователи"));
    window.SetMessageCaption(QStringLiteral("Имя пользователя"));
    window.ShowModal();
}

void TfAnalize::ExportSpreadsheet() {
    const QString file = AskExportFile(this, QStringLiteral("Анализатор теста"), true);
    if (file.isEmpty()) return;
    if (ExportToSpreadsheet(m_table, file)) OpenDocument(file);
}

void TfAnalize::ExportText() {
    const QString file = AskExportFile(this, QStringLiteral("Анализатор теста"), false);
    if (file.isEmpty()) return;
    if (ExportToText(*m_table, file)) OpenDocument(file);
}

}  // namespace mirvex::reports

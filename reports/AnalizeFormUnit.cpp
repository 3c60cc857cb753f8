// The question analysis window.
#include "AnalizeFormUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QSplitter>
#include <QVBoxLayout>

#include "GridLook.h"
#include "ItemReport.h"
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
    // The window pointer lets a click on a count button call back into OpenList. The grey colour
    // is what TGridDelegate draws the cell borders with.
    TCountDelegate(QTreeView* view, TfAnalize* window) : TGridDelegate(view, QColor(192, 192, 192)), m_window(window) {}

    // paint and editorEvent share this geometry, so the drawn button and the clickable area are
    // the same rectangle: 18 wide, ending 2 pixels inside the right edge, 2 below the top, and at
    // most 18 high. Example: a cell spanning x=100..199 that is 30 high gives a button at
    // x=180..197 with height 18; a 16-high cell gives height 12.
    static QRect ButtonRect(const QRect& cell) {
        const int h = std::min(cell.height() - 4, 18);
        return QRect(cell.right() - 19, cell.y() + 2, 18, h);
    }

    // There are three kinds of cell. The flags column is drawn as marks, other non-count columns
    // by the grid delegate, and count columns as their text narrowed by 20 pixels with a push
    // button drawn in the freed strip.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() == TAnalizeModel::clFlags) {
            PaintFlags(painter, option, index);
            return;
        }
        if (!TAnalizeModel::IsCountColumn(index.column())) {
            TGridDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        // Cutting 20 pixels off the right keeps the count text from running under the button,
        // which starts 19 pixels from the cell's right edge.
        cell.rect.setRight(option.rect.right() - 20);
        // The base QStyledItemDelegate is called rather than TGridDelegate::paint, so the grid
        // lines are drawn once, on the full cell rectangle, after the button.
        QStyledItemDelegate::paint(painter, cell, index);
        QStyleOptionButton button;
        button.rect = ButtonRect(option.rect);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.text = QStringLiteral("…");
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, painter, widget);
        DrawGridLines(painter, option.rect);
    }

    // Only a left-button release inside the button rectangle of a count cell opens the list.
    // Presses and releases elsewhere go to the base delegate, so clicking the count text only
    // selects the row.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (TAnalizeModel::IsCountColumn(index.column()) && event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && ButtonRect(option.rect).contains(mouse->position().toPoint())) {
                // The current index is moved first so that the question shown in the answers pane
                // matches the list about to open.
                View()->setCurrentIndex(index);
                m_window->OpenList(index.row(), index.column());
                // Returning true marks the event as handled, so the view does not act on this
                // release as well.
                return true;
            }
        }
        return TGridDelegate::editorEvent(event, model, option, index);
    }

    // Count cells are held at least 22 high so the button, up to 18 high with 2-pixel margins
    // above and below, fits. The flags width of 72 leaves room for four marks at 16-pixel steps
    // plus margins.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The flags are drawn as marks: their names must not make the row
        // grow as wrapped text would.
        if (index.column() == TAnalizeModel::clFlags) return QSize(16 * 4 + 8, 22);
        QSize size = TGridDelegate::sizeHint(option, index);
        if (TAnalizeModel::IsCountColumn(index.column())) size.setHeight(std::max(size.height(), 22));
        return size;
    }

private:
    // One coloured mark per flag; the names are in the tooltip and the
    // exports.
    void PaintFlags(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
        // The background and selection are drawn through the style with the text removed, so the
        // flag names the model returns for the display role do not show under the marks.
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.text.clear();
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        // The flags arrive as a bit set. Each FlagLooks entry whose bit is set gets a 12-pixel
        // disc, laid left to right 16 pixels apart starting 6 pixels in, and unset flags leave no
        // gap. Example: with only the first and third entries set, the discs start at left+6 and
        // left+22.
        const unsigned flags = index.data(TAnalizeModel::kFlagsRole).toUInt();
        // save and restore keep the antialiasing, pen and brush changes from reaching the painting
        // of later cells.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        int x = option.rect.left() + 6;
        for (const TFlagLook& look : FlagLooks()) {
            if (!(flags & look.Flag)) continue;
            painter->setPen(Qt::NoPen);
            // Rgb is unpacked as 0xRRGGBB, with red in bits 16 to 23 and blue in the low byte.
            painter->setBrush(QColor((look.Rgb >> 16) & 0xFF, (look.Rgb >> 8) & 0xFF, look.Rgb & 0xFF));
            painter->drawEllipse(QRect(x, option.rect.top() + 4, 12, 12));
            x += 16;
        }
        painter->restore();
        DrawGridLines(painter, option.rect);
    }

    // This pointer is not owned. The delegate's parent is the table, which is a child of this
    // window.
    TfAnalize* m_window;
};

}  // namespace

TfAnalize::TfAnalize(QWidget* parent) : ui::TStackedModalForm(parent) {
    setObjectName("fAnalize");
    resize(1180, 780);
    m_table = new QTreeView(this);
    m_table->setObjectName("tlAnalize");
    m_table->setModel(&m_model);
    SetFlatTableLook(m_table);
    m_table->setItemDelegate(new TCountDelegate(m_table, this));
    QHeaderView* header = m_table->header();
    header->setMinimumSectionSize(16);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    // There is one width per column in Column order, ten entries for kColumnCount, and the loop
    // indexes it by column number, so it must change together with the enum. The question text
    // column stretches, the number column can be resized by the user, and the rest are fixed.
    const int widths[] = {25, 575, 70, 70, 70, 70, 90, 110, 80, 29};
    for (int c = 0; c < TAnalizeModel::kColumnCount; ++c) {
        header->resizeSection(c, widths[c]);
        header->setSectionResizeMode(c, c == TAnalizeModel::clQuestText
                                            ? QHeaderView::Stretch
                                            : (c == TAnalizeModel::clIndex ? QHeaderView::Interactive : QHeaderView::Fixed));
    }

    // One printer is kept for the window's lifetime, so page setup and dialog choices carry over
    // between printing and preview.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    SetupReportPage(*m_printer);
    auto* toExcel = new QAction(QStringLiteral("Сохранить в Excel"), this);
    toExcel->setObjectName("NExportToExcel");
    auto* toText = new QAction(QStringLiteral("Сохранить в текстовый файл"), this);
    toText->setObjectName("NSaveToText");
    // With ActionsContextMenu, the actions added to the table below become its right-click menu,
    // in the order they are added.
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* printAction = new QAction(QStringLiteral("Печать ..."), this);
    printAction->setObjectName("NPrint");
    auto* previewAction = new QAction(QStringLiteral("Предварительный просмотр"), this);
    previewAction->setObjectName("NPreview");
    m_table->addAction(toExcel);
    m_table->addAction(toText);
    m_table->addAction(printAction);
    m_table->addAction(previewAction);
    connect(toExcel, &QAction::triggered, this, &TfAnalize::ExportSpreadsheet);
    connect(toText, &QAction::triggered, this, &TfAnalize::ExportText);
    connect(printAction, &QAction::triggered, this, &TfAnalize::PrintWithDialog);
    connect(previewAction, &QAction::triggered, this, &TfAnalize::Preview);

    // Under the list: the answers of the selected question on the left,
    // the test's figures and the two charts on the right.
    m_answers = new QTreeView(this);
    m_answers->setObjectName("tvAnswers");
    m_answers->setModel(&m_answersModel);
    SetFlatTableLook(m_answers);
    m_answers->header()->setStretchLastSection(false);
    m_answers->header()->setSectionResizeMode(TAnswersModel::clText, QHeaderView::Stretch);
    m_answers->header()->resizeSection(TAnswersModel::clChosen, 70);
    m_answers->header()->resizeSection(TAnswersModel::clMeanPercent, 140);
    m_answersCaption = new QLabel(QStringLiteral("Варианты ответов"), this);
    m_answersCaption->setObjectName("lbAnswers");
    auto* answersPane = new QWidget(this);
    auto* answersLayout = new QVBoxLayout(answersPane);
    answersLayout->setContentsMargins(0, 0, 0, 0);
    answersLayout->addWidget(m_answersCaption);
    answersLayout->addWidget(m_answers, 1);

    m_summary = new QLabel(this);
    m_summary->setObjectName("lbSummary");
    m_summary->setWordWrap(true);
    m_histogram = new THistogramChart(this);
    m_scatter = new TScatterChart(this);
    // Picking a point selects the matching row. The current-row change then reaches ShowQuestion
    // through the connection below, so the answers pane and the scatter highlight follow the pick.
    // Scatter points and model rows share the catalogue order.
    m_scatter->SetOnPick([this](int row) {
        const QModelIndex index = m_model.index(row, TAnalizeModel::clQuestText);
        m_table->setCurrentIndex(index);
        m_table->scrollTo(index);
    });
    auto* chartsPane = new QWidget(this);
    auto* chartsLayout = new QVBoxLayout(chartsPane);
    chartsLayout->setContentsMargins(0, 0, 0, 0);
    chartsLayout->addWidget(m_summary);
    auto* charts = new QHBoxLayout;
    charts->addWidget(m_histogram, 1);
    charts->addWidget(m_scatter, 1);
    chartsLayout->addLayout(charts, 1);

    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(answersPane);
    lower->addWidget(chartsPane);
    // The lower area splits 2:3 between answers and charts, and the table takes 3 parts of the
    // height against 2 for the lower area.
    lower->setStretchFactor(0, 2);
    lower->setStretchFactor(1, 3);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName("spAnalysis");
    split->addWidget(m_table);
    split->addWidget(lower);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // Neither the table nor the lower pane can be dragged shut.
    split->setChildrenCollapsible(false);
    // An invalid current index, as after a model reset, passes -1, which clears the answers pane.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ShowQuestion(current.isValid() ? current.row() : -1); });

    auto* hint = new QLabel(QStringLiteral("* Используйте контекстное меню для экспорта"), this);
    hint->setObjectName("lbHint");
    QPalette grey = hint->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    hint->setPalette(grey);
    auto* ok = new QPushButton(QStringLiteral("ОК"), this);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    // OK ends the modal show by setting the modal result to mrOk.
    connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(hint, 1);
    bottom->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
}

bool TfAnalize::Fill(const std::string& testPath, const TStatistic& statistics) {
    // Clearing first means that a failed load leaves an empty table rather than the previous
    // test's rows.
    m_model.SetAnalysis({});
    // Only the catalogue and the questions' answers are needed: the package
    // is let go before the window shows, so no file stays open while the
    // user looks.
    TItemCatalogue catalogue;
    // On failure the error box is shown and false is returned before the title or the figures are
    // touched.
    if (!LoadItemCatalogue(testPath, catalogue)) {
        ui::ShowMessageBox(this, QMessageBox::Critical, QStringLiteral("Ошибка открытия"),
                           QStringLiteral("Не удалось открыть файл теста!"));
        return false;
    }
    setWindowTitle(QStringLiteral("Анализ статистики по вопросам"));
    std::vector<std::string> texts;
    texts.reserve(catalogue.Questions.size());
    // Short texts are collected in catalogue order. AnalyseRecords makes one row per entry, so
    // model row i is catalogue question i, and the scatter and answers pane rely on that.
    for (const TItemQuestion& q : catalogue.Questions) texts.push_back(q.Short);
    TItemAnalyser analyser(catalogue);
    analyser.AddAll(static_cast<std::size_t>(statistics.Count()),
                    [&](std::size_t i) { return &statistics.Items(static_cast<int>(i))->Record; }, AnalysisThreads());
    TItemAnalysis items = analyser.Result();
    const TTestFigures& t = items.Test;
    // The %2 to %5 markers are filled by the multi-argument arg in order: mean and median with one
    // decimal, deviation with one, and alpha with two. %6 takes the number of questions alpha was
    // computed over, and %7 takes the measurement error with two decimals.
    m_summary->setText(QStringLiteral("Сеансов: <b>%1</b> · средний процент: <b>%2</b> · медиана: <b>%3</b> · "
                                      "ст. отклонение: <b>%4</b> · альфа Кронбаха: <b>%5</b> (вопросов: %6) · "
                                      "ошибка измерения: <b>%7</b> балла")
                           .arg(t.Sessions)
                           .arg(QString::fromStdString(FigureText(t.Mean, 1)), QString::fromStdString(FigureText(t.Median, 1)),
                                QString::fromStdString(FigureText(t.Sd, 1)), QString::fromStdString(FigureText(t.Alpha, 2)))
                           .arg(t.AlphaItems)
                           .arg(QString::fromStdString(FigureText(t.Sem, 2))));
    m_summary->setToolTip(QStringLiteral("Альфа Кронбаха — согласованность вопросов, заданных во всех сеансах: "
                                         "0,7 и выше — тест измеряет устойчиво, ниже 0,5 — результатам доверять "
                                         "трудно. Ошибка измерения — на сколько баллов может случайно отличаться "
                                         "результат ученика."));
    m_histogram->SetTest(t);
    m_scatter->SetQuestions(items.Questions);
    // Counts come only from records whose TestGuid equals the catalogue's Identity exactly. The
    // item figures go in alongside them, one per row.
    m_model.SetAnalysis(AnalyseRecords(texts, catalogue.Identity, statistics), std::move(items));
    // Starting with no question selected clears the answers pane and shows the prompt caption.
    ShowQuestion(-1);
    return true;
}

void TfAnalize::ShowQuestion(int row) {
    // The highlight is set before the range check, so -1 also clears the scatter selection.
    m_scatter->SetSelected(row);
    // Any row outside the model, including -1, counts as no selection.
    if (row < 0 || row >= m_model.rowCount()) {
        m_answersModel.SetAnswers({});
        m_answersCaption->setText(QStringLiteral("Варианты ответов: выберите вопрос в списке или точку на диаграмме"));
        return;
    }
    // Indexing by row is in range because SetAnalysis keeps one entry of Questions per row.
    const TQuestionFigures& q = m_model.Items().Questions[static_cast<std::size_t>(row)];
    m_answersModel.SetAnswers(q.Answers);
    // The caption numbers questions from 1. Example: row 4 reads "Вопрос № 5". An empty answer
    // list gets the caption explaining which kinds of question have variants counted.
    m_answersCaption->setText(q.Answers.empty()
                                  ? QStringLiteral("Вопрос № %1: варианты ответов считаются для вопросов с выбором "
                                                   "ответа и с вводом ответа")
                                        .arg(row + 1)
                                  : QStringLiteral("Варианты ответов на вопрос № %1").arg(row + 1));
}

TPrintTable TfAnalize::PrintLayout() const {
    TPrintTable table;
    table.Title = windowTitle();
    const QHeaderView* header = m_table->header();
    for (int c = 0; c < TAnalizeModel::kColumnCount; ++c) {
        // clDummy is skipped for both the columns and the cells, so each row has exactly as many
        // cells as there are columns.
        if (c == TAnalizeModel::clDummy) continue;
        // Widths come from the current on-screen section sizes, so resizing the number column also
        // changes the printed layout. The third field is false only for the question text and
        // flags columns.
        table.Columns.push_back({m_model.headerData(c, Qt::Horizontal).toString(), static_cast<double>(header->sectionSize(c)),
                                 c != TAnalizeModel::clQuestText && c != TAnalizeModel::clFlags});
    }
    for (int r = 0; r < m_model.rowCount(); ++r) {
        TPrintTable::Row line;
        for (int c = 0; c < TAnalizeModel::kColumnCount; ++c)
            if (c != TAnalizeModel::clDummy) line.Cells.push_back(m_model.data(m_model.index(r, c)).toString());
        table.Rows.push_back(std::move(line));
    }
    return table;
}

void TfAnalize::print(QPrinter* printer) { PrintTable(printer, PrintLayout()); }

void TfAnalize::PrintWithDialog() {
    // The dialog edits the kept printer, so its settings remain for the next print or preview.
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() == QDialog::Accepted) print(m_printer.get());
}

void TfAnalize::Preview() {
    QPrintPreviewDialog dialog(m_printer.get(), this);
    // The preview requests pages through paintRequested whenever it needs to redraw them, and each
    // request rebuilds the layout from the current model.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { print(printer); });
    dialog.exec();
}

void TfAnalize::Analyse(const std::string& testPath, const TStatistic& statistics) {
    // The modal show happens only after a successful Fill. On failure the error box has already
    // been shown.
    if (Fill(testPath, statistics)) ShowModal();
}

void TfAnalize::OpenList(int row, int column) {
    // The list is null for columns without a list and for rows outside the model, and nothing
    // opens then. The string belongs to the model's cache and stays until the next SetAnalysis.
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
    // An empty name means the file dialog was cancelled. The file is opened only when the export
    // reports success.
    if (file.isEmpty()) return;
    if (ExportToSpreadsheet(m_table, file)) OpenDocument(file);
}

void TfAnalize::ExportText() {
    const QString file = AskExportFile(this, QStringLiteral("Анализатор теста"), false);
    if (file.isEmpty()) return;
    // Both exports read the table view, so they take the columns as they are laid out on screen.
    if (ExportToText(*m_table, file)) OpenDocument(file);
}

}  // namespace mirvex::reports

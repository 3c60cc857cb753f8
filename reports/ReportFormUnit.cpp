// The session report window.
#include "ReportFormUnit.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QVBoxLayout>
#include <unordered_set>

#include "AnalizeFormUnit.h"
#include "ReportIcons.h"
#include "ShellOpen.h"
#include "StatisticsMessages.h"
#include "TestLogFormUnit.h"
#include "ViewExport.h"
#include "package/ZipTest.h"
#include "ui/MessageBoxes.h"

namespace mirvex::reports {
namespace {

// Texts for the save dialog of one export format: its caption, its file filter and the suffix
// added when the user types a name without one.
struct TExportDialog {
    const char* Title;
    const char* Filter;
    const char* Suffix;
};

// A format value outside the three enumerators falls through to empty strings, which leaves the
// save dialog with no caption, filter or suffix.
TExportDialog DialogOf(TReportFormat format) {
    switch (format) {
        case TReportFormat::Spreadsheet: return {"Сохранение в Excel", "Файлы Excel (*.xlsx)", "xlsx"};
        case TReportFormat::Text: return {"Сохранение в текстовый файл", "Текстовые файлы (*.txt)", "txt"};
        case TReportFormat::Html: return {"Сохранение в html файл", "Файлы HTML (*.html)", "html"};
    }
    return {"", "", ""};
}

}  // namespace

TfReport::TfReport(QWidget* parent) : ui::TStackedModalForm(parent) {
    setObjectName("fReport");
    setWindowTitle(QString::fromUtf8(kReportTitle));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(1000, 640);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(2);
    // AddButton only creates and parents a button; this helper is what places it on the toolbar,
    // in call order.
    const auto add = [&](QToolButton* b) { tools->addWidget(b); };
    add(AddButton("btnClear", "clear", QStringLiteral("Удалить выделенное из списка ...")));
    // Kept as a member because Prepare sets its tooltip later.
    m_clearStat = AddButton("btnClearStat", "delete", QString());
    add(m_clearStat);
    add(AddButton("btnPreview", "preview", QStringLiteral("Предварительный просмотр")));
    add(AddButton("btnPrint", "print", QStringLiteral("Печать ...")));
    QToolButton* exportButton = AddButton("btnExport", "export", QString());
    exportButton->setText(QStringLiteral("Экспорт"));
    exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(exportButton);
    // Each menu action captures its own format by value, so "В файл txt" always calls
    // Export(TReportFormat::Text) whatever item was built last.
    const auto item = [&](const char* name, const char* text, TReportFormat format) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, format] { Export(format); });
    };
    item("NExcel", "В файл Excel", TReportFormat::Spreadsheet);
    item("NTxt", "В файл txt", TReportFormat::Text);
    item("NHtml", "В файл html", TReportFormat::Html);
    exportButton->setMenu(menu);
    add(exportButton);
    add(AddButton("btnAnalizeTest", "analyse", QStringLiteral("Анализ статистики по вопросам")));
    add(AddButton("btnClose", "close", QStringLiteral("Закрыть окно")));
    tools->addSpacing(12);
    m_remarks = new QCheckBox(QStringLiteral("Показывать заметки теста в отдельном стобце"), this);
    m_remarks->setObjectName("chbRemarks");
    m_remarks->setChecked(false);
    // clicked fires only on user interaction, not on setChecked, so Prepare calls ApplyRemarksMode
    // itself to bring the grid in line with the box.
    connect(m_remarks, &QCheckBox::clicked, this, [this] { ApplyRemarksMode(); });
    tools->addWidget(m_remarks);
    tools->addStretch(1);

    // findChild looks the buttons up by the names set in AddButton; renaming one there without
    // changing it here leaves a null sender and no connection.
    connect(findChild<QToolButton*>("btnClear"), &QToolButton::clicked, this, [this] { ClearSelected(); });
    connect(m_clearStat, &QToolButton::clicked, this, [this] { DeleteSelectedFromStat(); });
    connect(findChild<QToolButton*>("btnPreview"), &QToolButton::clicked, this, [this] { Preview(); });
    connect(findChild<QToolButton*>("btnPrint"), &QToolButton::clicked, this, [this] { PrintWithDialog(); });
    connect(findChild<QToolButton*>("btnAnalizeTest"), &QToolButton::clicked, this, [this] { AnalizeTest(); });
    connect(findChild<QToolButton*>("btnClose"), &QToolButton::clicked, this, [this] { SetModalResult(ui::mrOk); });

    m_groupPanel = new TGroupPanel(this);
    m_grid = new TReportView(this);
    m_grid->OnLogButton = [this](const QModelIndex& index) { ShowLog(index); };
    // The group panel hands over its column list, and SetGrouping rebuilds the row tree from it.
    m_groupPanel->OnChanged = [this](const std::vector<int>& columns) { Model().SetGrouping(columns); };
    // Fill, RemoveRecIds, SetGrouping and a sort while grouped all reset the model, so the status
    // count follows each of them.
    connect(&Model(), &QAbstractItemModel::modelReset, this, [this] { UpdateStatus(); });
    m_status = new QLabel(this);
    m_status->setObjectName("lbStatus");
    m_notice = new QLabel(this);
    m_notice->setObjectName("lbNotice");
    m_notice->setWordWrap(true);
    m_notice->setFrameShape(QFrame::StyledPanel);
    m_notice->setStyleSheet(QStringLiteral("QLabel { background: #fff4c2; padding: 4px; }"));
    // Stays hidden until Prepare finds something to report.
    m_notice->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(tools);
    layout->addWidget(m_notice);
    layout->addWidget(m_groupPanel);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_status);

    // A single printer serves both preview and the print dialog, so page and printer choices made
    // in one carry over to the other.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    SetupReportPage(*m_printer);
    // Shows the count of the still empty model until Prepare fills it.
    UpdateStatus();
}

TfReport::~TfReport() = default;

// Creates a 16 x 16 auto-raised tool button parented to the form but not placed in any layout. The
// object name is what findChild and the form's users look it up by.
QToolButton* TfReport::AddButton(const char* name, const char* icon, const QString& hint) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setIcon(ToolIcon(icon));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setToolTip(hint);
    return button;
}

// Resets the hidden columns and the delete tooltip on every call, then fills the model. The rows
// keep pointers into the statistics' items, so statistics must outlive the rows. A null statistics
// is shown as an empty report. The final ApplyRemarksMode call keeps the grid in line with the
// checkbox.
void TfReport::Prepare(const std::string& testPath, TStatistic* statistics) {
    m_testPath = testPath;
    m_statistics = statistics;
    m_grid->SetColumnVisible(TReportModel::colTest, false);
    m_grid->SetColumnVisible(TReportModel::colVerified, false);
    m_grid->SetColumnVisible(TReportModel::colNetAddr, false);
    m_clearStat->setToolTip(QStringLiteral("Безвозвратно удалить выделенные записи"));
    if (statistics) {
        Model().Fill(*statistics);
    } else {
        // The temporary has no items, so no row ends up pointing into it after it is destroyed.
        Model().Fill(TStatistic());
    }
    QString notice;
    // A read failure takes precedence over a missing index; only one notice is shown.
    if (statistics && !statistics->LastStatus().Ok()) {
        notice = QStringLiteral("Файл статистики прочитан не полностью: %1.").arg(StatErrorText(statistics->LastStatus()));
    } else if (statistics && statistics->IndexMissing()) {
        notice = QStringLiteral("В файле статистики нет оглавления (записи «Index») или оно повреждено. Показаны все "
                                "записи, найденные в файле, в порядке их имён. Следующий записанный результат "
                                "восстановит оглавление.");
    }
    m_notice->setText(notice);
    // The yellow panel takes space only when there is something to say.
    m_notice->setVisible(!notice.isEmpty());
    UpdateStatus();
    ApplyRemarksMode();
}

void TfReport::Open(const std::string& testPath, TStatistic* statistics, const TUsers&) {
    Prepare(testPath, statistics);
    ShowModal();
}

// Maximises on the first show only, so a window the user has since resized keeps that size when it
// is shown again.
void TfReport::showEvent(QShowEvent* event) {
    ui::TStackedModalForm::showEvent(event);
    if (m_maximised) return;
    m_maximised = true;
    setWindowState(windowState() | Qt::WindowMaximized);
}

// TopLevelCount counts the root's children, which are records only while nothing is grouped. For
// example, 10 sessions grouped by user over 3 users show 3.
void TfReport::UpdateStatus() {
    m_status->setText(QStringLiteral("Общее число записей: %1").arg(Model().TopLevelCount()));
}

// Checked puts the remarks in their own column and turns the under-row preview off; unchecked does
// the reverse, so the remarks are never shown twice.
void TfReport::ApplyRemarksMode() {
    const bool asColumn = m_remarks->isChecked();
    m_grid->SetColumnVisible(TReportModel::colRemarks, asColumn);
    m_grid->SetPreview(!asColumn);
}

// Walks the selection ranges in order and maps each row's column-0 index to its record. Group rows
// give null and are skipped. The RecId set drops a record that appears in several ranges, for
// example when its cells were picked one by one. The pointers are valid only until the model next
// rebuilds.
std::vector<const TReportRow*> TfReport::SelectedRows() const {
    std::vector<const TReportRow*> rows;
    std::unordered_set<int> seen;
    for (const QItemSelectionRange& range : m_grid->selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r) {
            // range.parent() is needed so that rows nested under group rows resolve to their own
            // node.
            const TReportRow* row = m_grid->Model().RowAt(m_grid->Model().index(r, 0, range.parent()));
            if (row && seen.insert(row->RecId).second) rows.push_back(row);
        }
    }
    return rows;
}

// Reports the number of distinct selected records through count; when there are none, it tells the
// user and returns false.
bool TfReport::CheckSelection(int& count) {
    count = static_cast<int>(SelectedRows().size());
    if (count > 0) return true;
    ui::ShowMessageBox(this, QMessageBox::Information, QStringLiteral("Ничего не выделено"),
                       QStringLiteral("Для удаления необходимо выделить одну или несколько записей"));
    return false;
}

// Removes rows from the view only; the statistics file is left untouched.
void TfReport::ClearSelected() {
    int count = 0;
    if (!CheckSelection(count)) return;
    if (ui::ShowMessageBox(this, QMessageBox::Question, QStringLiteral("Очистка списка"),
                           QStringLiteral("Убрать выделенные записи (%1 шт.) из списка?").arg(count),
                           QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The ids are copied out first because RemoveRecIds erases m_rows, which the row pointers
    // point into.
    std::vector<int> recIds;
    for (const TReportRow* row : SelectedRows()) recIds.push_back(row->RecId);
    Model().RemoveRecIds(recIds);
    UpdateStatus();
}

void TfReport::DeleteSelectedFromStat() {
    int count = 0;
    if (!CheckSelection(count)) return;
    if (ui::ShowMessageBox(
            this, QMessageBox::Question, QStringLiteral("Удаление записей из статистики"),
            QStringLiteral("Выделенные записи (%1 шт.) будут безвозвратно удалены из статистики. Продолжить?").arg(count),
            QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // Each row names the very record it shows, so records that share an Id
    // (files joined by hand) are never mixed up; and the file gives up that
    // record only while it still holds it, so a row of a stale view never
    // takes another program's record. A row leaves the view only when its
    // record left the file.
    std::vector<int> removed;
    // changed counts rows the file reported as Gone or Changed; failed counts every other error.
    int failed = 0, changed = 0;
    TStatStatus firstFailure;
    for (const TReportRow* row : SelectedRows()) {
        // The item is searched for anew for each row, by pointer identity, so indexes that shifted
        // after earlier deletes are still found correctly. With no statistics, or when the item is
        // no longer listed, index stays -1 and the row is dropped from the view as already gone.
        int index = -1;
        for (int i = 0; m_statistics && i < m_statistics->Count(); ++i)
            if (m_statistics->Items(i) == row->Ptr) index = i;
        if (index >= 0) {
            const TStatStatus status = m_statistics->Delete(index);
            // These rows stay in the view and are reported together in the first warning below.
            if (status.Code == TStatError::Gone || status.Code == TStatError::Changed) {
                ++changed;
                continue;
            }
            if (!status.Ok()) {
                // All failures are counted, but only the first one's status is kept to explain the
                // reason.
                if (failed++ == 0) firstFailure = status;
                continue;
            }
        }
        removed.push_back(row->RecId);
    }
    // A single reset removes every row whose record really left the file.
    Model().RemoveRecIds(removed);
    UpdateStatus();
    if (changed > 0)
        ui::ShowMessageBox(this, QMessageBox::Warning, QStringLiteral("Удаление записей из статистики"),
                           QStringLiteral("Записи (%1 шт.) не удалены: в файле статистики их уже нет или на их месте "
                                          "теперь другие записи — файл изменила другая программа. Они оставлены в "
                                          "списке; откройте отчёт заново, чтобы увидеть статистику такой, какая она "
                                          "сейчас.")
                               .arg(changed));
    if (failed > 0)
        ui::ShowMessageBox(this, QMessageBox::Warning, QStringLiteral("Удаление записей из статистики"),
                           QStringLiteral("Не удалось удалить из статистики записей: %1. Они оставлены в списке.\n"
                                          "Причина: %2.")
                               .arg(failed)
                               .arg(StatErrorText(firstFailure)));
}

// An invalid index, for example from a toolbar call, falls back to the current row. Group rows
// have no record and rows without an item have no log, so both do nothing.
void TfReport::ShowLog(const QModelIndex& index) {
    const TReportRow* row = Model().RowAt(index.isValid() ? index : m_grid->currentIndex());
    if (!row || !row->Ptr) return;
    TfTestLog window(this);
    window.LoadLog(row->Ptr->Record.Log);
    window.ShowModal();
}

// Takes the visible columns except the log buttons, with their on-screen widths and a flag for the
// right-aligned numeric columns. It then flattens the tree depth-first: a group line such as
// "Пользователь: Аноним (3)" at level 0, followed by its three records at level 1. The remarks are
// carried as preview text only while the grid shows them under the row.
TPrintTable TfReport::PrintLayout() const {
    TPrintTable table;
    table.Title = QString::fromUtf8(kReportTitle);
    std::vector<int> columns;
    for (const int c : m_grid->VisibleColumns()) {
        if (c == TReportModel::colLog) continue;
        columns.push_back(c);
        table.Columns.push_back({TReportModel::Caption(c), static_cast<double>(m_grid->header()->sectionSize(c)),
                                 c == TReportModel::colRecId || c == TReportModel::colQuestsCount});
    }
    const TReportModel& model = m_grid->Model();
    const bool preview = m_grid->Preview();
    // std::function is needed so the lambda can call itself for nested groups.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex index = model.index(r, 0, parent);
            TPrintTable::Row line;
            line.Level = level;
            if (const TReportRow* row = model.RowAt(index)) {
                for (const int c : columns) line.Cells.push_back(TReportModel::CellText(*row, c));
                if (preview) line.Preview = row->Remarks;
                table.Rows.push_back(std::move(line));
            } else {
                line.Group = true;
                line.Text = index.data().toString();
                table.Rows.push_back(std::move(line));
                walk(index, level + 1);
            }
        }
    };
    walk(QModelIndex(), 0);
    return table;
}

void TfReport::print(QPrinter* printer) { PrintTable(printer, PrintLayout()); }

void TfReport::Preview() {
    QPrintPreviewDialog dialog(m_printer.get(), this);
    // The preview may ask for the pages again, for example after a page setup change, and each
    // request lays them out afresh from the grid as it is now.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { print(printer); });
    dialog.exec();
}

void TfReport::PrintWithDialog() {
    QPrintDialog dialog(m_printer.get(), this);
    // Prints only on Accept; the choices made in the dialog stay in m_printer for the next print
    // or preview.
    if (dialog.exec() == QDialog::Accepted) print(m_printer.get());
}

// An empty name means the dialog was cancelled. On success the written file is opened with its
// associated program; on failure a generic message is shown, since no error text is requested.
void TfReport::Export(TReportFormat format) {
    const TExportDialog d = DialogOf(format);
    const QString file = ui::GetSaveFileName(this, QString::fromUtf8(d.Title), QStringLiteral("Статистика"),
                                             QString::fromUtf8(d.Filter), QString::fromUtf8(d.Suffix));
    if (file.isEmpty()) return;
    if (WriteReport(Model(), m_grid->VisibleColumns(), format, file)) {
        OpenDocument(file);
        return;
    }
    ui::ShowMessageBox(this, QMessageBox::Critical, QString::fromUtf8(kSaveFailureCaption),
                       QString::fromUtf8(kSaveFailureText));
}

// The package is opened only to read its test identity, and is closed again before any check. The
// function returns empty when some recorded session carries that identity, and also when there are
// no sessions at all, since then nothing contradicts the choice. For example, 5 sessions of other
// tests give the message, and 0 sessions give none.
QString AnalysisPackageProblem(const std::string& package, const TStatistic* statistics) {
    TZipTest test;
    const bool opened = test.Open(package, "", false);
    const std::string identity = test.TestIdentity();
    test.Close(false);
    const QString name = QFileInfo(QString::fromStdString(package)).fileName();
    if (!opened) return QStringLiteral("Файл «%1» — не пакет теста.").arg(name);
    // A wrong package would show every question unanswered.
    bool any = false;
    // The first matching session ends the check; any marks that at least one session was seen and
    // none matched so far.
    for (int i = 0; statistics && i < statistics->Count(); ++i) {
        if (statistics->Items(i)->Record.TestGuid == identity) return {};
        any = true;
    }
    if (!any) return {};
    return QStringLiteral("В файле статистики нет сеансов теста из файла «%1». Выберите пакет того теста, сеансы "
                          "которого записаны в этом файле.")
        .arg(name);
}

void TfReport::AnalizeTest() {
    // Over a statistics file opened on its own, the test is the one the
    // user picks; it is kept for the next analysis.
    if (m_testPath.empty()) {
        const QString package =
            ui::GetOpenFileName(this, QStringLiteral("Выберите пакет теста для анализа"), QString(), QString(),
                                QStringLiteral("Пакеты тестов (*.mxt);;Все файлы (*)"), true);
        if (package.isEmpty()) return;
        // A rejected package is not kept, so m_testPath stays empty and the next click asks again.
        if (const QString problem = AnalysisPackageProblem(package.toStdString(), m_statistics); !problem.isEmpty()) {
            ui::ShowMessageBox(this, QMessageBox::Warning, QStringLiteral("Анализ статистики по вопросам"), problem);
            return;
        }
        m_testPath = package.toStdString();
    }
    TfAnalize window(this);
    // Stands in for a null statistics and lives until AnalizeTest returns, which covers the
    // Analyse call.
    const TStatistic empty;
    window.Analyse(m_testPath, m_statistics ? *m_statistics : empty);
}

}  // namespace mirvex::reports

// The testing-log window.
#include "TestLogFormUnit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "GridLook.h"
#include "ShellOpen.h"
#include "ViewExport.h"

namespace mirvex::reports {

// Builds a flat, non-movable grid over the log model: the type and time columns keep fixed widths,
// and the last column, the message, takes the rest. Export is reached only through the grid's
// context menu.
TfTestLog::TfTestLog(QWidget* parent) : ui::TStackedModalForm(parent) {
    setObjectName("fTestLog");
    setWindowTitle(QStringLiteral("Журнал тестирования"));
    resize(640, 420);

    m_table = new QTreeView(this);
    m_table->setObjectName("tlLog");
    m_table->setModel(&m_model);
    SetFlatTableLook(m_table);
    m_table->setItemDelegate(new TGridDelegate(m_table, QColor(192, 192, 192)));
    QHeaderView* header = m_table->header();
    header->setStretchLastSection(true);
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(16);
    header->setSectionResizeMode(TLogModel::clType, QHeaderView::Fixed);
    header->setSectionResizeMode(TLogModel::clLogDatetime, QHeaderView::Fixed);
    header->resizeSection(TLogModel::clType, 25);
    header->resizeSection(TLogModel::clLogDatetime, 130);
    header->setDefaultAlignment(Qt::AlignCenter);

    m_saveText = new QAction(QStringLiteral("Сохранить журнал как текстовый файл"), this);
    m_saveText->setObjectName("N1");
    m_saveExcel = new QAction(QStringLiteral("Сохранить журнал как Excel-файл "), this);
    m_saveExcel->setObjectName("Excel1");
    // With ActionsContextMenu, the grid's right-click menu lists the actions added to it, in this
    // order.
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_table->addAction(m_saveText);
    m_table->addAction(m_saveExcel);
    connect(m_saveText, &QAction::triggered, this, &TfTestLog::SaveAsText);
    connect(m_saveExcel, &QAction::triggered, this, &TfTestLog::SaveAsSpreadsheet);

    m_hint = new QLabel(QStringLiteral("* Используйте контекстное меню для экспорта"), this);
    m_hint->setObjectName("lbHint");
    QPalette grey = m_hint->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    m_hint->setPalette(grey);
    m_ok = new QPushButton(QStringLiteral("ОК"), this);
    m_ok->setObjectName("btnOk");
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_hint, 1);
    bottom->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);
}

// Parses the whole text and replaces every row in one model reset; a text without a NUL leaves an
// empty table.
void TfTestLog::LoadLog(const std::string& cp1251Text) { m_model.SetLines(ParseLogLines(cp1251Text)); }

// Changes only the message column's header; the rows are kept.
void TfTestLog::SetMessageCaption(const QString& caption) { m_model.SetMessageCaption(caption); }

void TfTestLog::SaveAsText() {
    // The flag is false here and true for the spreadsheet command; an empty name ends the command
    // without writing anything.
    const QString file = AskExportFile(this, windowTitle(), false);
    if (file.isEmpty()) return;
    // Both exports take the view, not the model, and the file is opened with the desktop's program
    // only after a successful export.
    if (ExportToText(*m_table, file)) OpenDocument(file);
}

void TfTestLog::SaveAsSpreadsheet() {
    const QString file = AskExportFile(this, windowTitle(), true);
    if (file.isEmpty()) return;
    if (ExportToSpreadsheet(m_table, file)) OpenDocument(file);
}

void ShowTestLog(QWidget* parent, const std::string& cp1251LogText) {
    // The window lives on the stack and is destroyed when ShowModal returns; LoadLog comes first
    // so the table is filled before it is shown.
    TfTestLog window(parent);
    window.LoadLog(cp1251LogText);
    window.ShowModal();
}

}  // namespace mirvex::reports

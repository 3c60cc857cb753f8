// The ticket or category choice.
#include "SelectTicketOrCatFormUnit.h"

#include <QHeaderView>

#include "QtBridge.h"
#include "protocol/PacketTestFromServer.h"
#include "util/Cp1251.h"
#include "util/Strings.h"

namespace mirvex::ui {
namespace {


// Each cell carries its row's disabled flag under this role; the dialog itself decides from
// m_items.
constexpr int kDisabledRole = Qt::UserRole;
const QColor kDisabledColour(0xC0, 0xC0, 0xC0);

}  // namespace

// Example: lines "1=Alpha", "note", "1=Beta" give two rows, numbered 1 and 3, both titled "Alpha";
// the line without "=" gives no row yet still uses up its number.
std::vector<TSelectableItem> ParseSelectableItems(const std::string& cp1251Items) {
    const TStringList lines = SplitLines(cp1251Items);
    std::vector<TSelectableItem> items;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t eq = lines[i].find('=');
        if (eq == std::string::npos) continue;  // no key, no value
        const std::string_view key(lines[i].data(), eq);
        std::string title;
        for (const std::string& line : lines) {
            const std::size_t at = line.find('=');
            if (at != std::string::npos && SameText1251(std::string_view(line.data(), at), key)) {
                title = Trim(std::string_view(line).substr(at + 1));
                break;
            }
        }
        if (title.empty()) continue;
        TSelectableItem item;
        // The number counts every line, kept or not, so ChosenLine can map a row back to its line.
        item.Number = static_cast<int>(i) + 1;
        // The mark is checked after trimming, so it must be the title's last non-blank character.
        if (title.back() == kUnavailableItemMark) {
            title.pop_back();
            item.Disabled = true;
        }
        item.Title = FromCp1251(title);
        items.push_back(std::move(item));
    }
    return items;
}

TfSelectTicketOrCat::TfSelectTicketOrCat(QWidget* parent) : QDialog(parent) {
    // Only the title and the close button: no minimise or maximise on this fixed-size dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    setFixedSize(420, 279);

    lbPrompt = new QLabel(QStringLiteral("Название"), this);
    lbPrompt->setObjectName("lbPrompt");
    lbPrompt->setWordWrap(true);
    lbPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbPrompt->setGeometry(8, 8, 404, 34);

    lvItems = new QTableWidget(0, 2, this);
    lvItems->setObjectName("lvItems");
    lvItems->setGeometry(8, 46, 404, 196);
    lvItems->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Название")});
    lvItems->verticalHeader()->hide();
    lvItems->horizontalHeader()->setMinimumSectionSize(25);
    // The number column stays 25 pixels and the title column takes the rest; with no horizontal
    // scroll bar, long titles wrap instead.
    lvItems->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    lvItems->horizontalHeader()->resizeSection(0, 25);
    lvItems->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    lvItems->horizontalHeader()->setSectionsClickable(false);
    lvItems->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lvItems->setShowGrid(true);
    lvItems->setWordWrap(true);
    lvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvItems->setSelectionMode(QAbstractItemView::SingleSelection);
    lvItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvItems->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setGeometry(256, 249, 75, 25);
    btnOk->setDefault(true);
    // Off until a row is focused; FocusChanged then keeps OK enabled exactly for enabled rows.
    btnOk->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(337, 249, 75, 25);
    QObject::connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(lvItems, &QTableWidget::currentCellChanged, this, [this] { FocusChanged(); });
    QObject::connect(lvItems, &QTableWidget::cellDoubleClicked, this, [this] {
        // A double click on a greyed row does nothing, as the disabled OK button does.
        if (FocusedRowEnabled()) accept();
    });
}

void TfSelectTicketOrCat::SetItems(const QString& prompt, const std::vector<TSelectableItem>& items) {
    lbPrompt->setText(prompt);
    m_items = items;
    // Clearing to zero rows first drops the old cells before the new count is set.
    lvItems->setRowCount(0);
    lvItems->setRowCount(static_cast<int>(items.size()));
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        const TSelectableItem& item = items[static_cast<std::size_t>(row)];
        auto* number = new QTableWidgetItem(QString::number(item.Number));
        auto* title = new QTableWidgetItem(item.Title);
        for (QTableWidgetItem* cell : {number, title}) {
            // Not editable; disabled rows stay selectable and are only greyed, so the user can
            // still focus them.
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            cell->setData(kDisabledRole, item.Disabled);
            if (item.Disabled) cell->setForeground(kDisabledColour);
        }
        lvItems->setItem(row, 0, number);
        lvItems->setItem(row, 1, title);
    }
    // The first row gets focus even when disabled; FocusChanged then sets OK from it.
    if (!items.empty()) lvItems->setCurrentCell(0, 0);
    FocusChanged();
}

int TfSelectTicketOrCat::FocusedRow() const {
    const int row = lvItems->currentRow();
    // No current row, or one past the stored items, gives -1.
    return row >= 0 && row < static_cast<int>(m_items.size()) ? row : -1;
}

bool TfSelectTicketOrCat::FocusedRowEnabled() const {
    const int row = FocusedRow();
    return row >= 0 && !m_items[static_cast<std::size_t>(row)].Disabled;
}

void TfSelectTicketOrCat::FocusChanged() { btnOk->setEnabled(FocusedRowEnabled()); }

int TfSelectTicketOrCat::ChosenLine() const {
    // Cancel, closing the window, or a disabled row under focus all give -1.
    if (result() != QDialog::Accepted || !FocusedRowEnabled()) return -1;
    // Example: the row numbered 3 gives line index 2.
    return m_items[static_cast<std::size_t>(FocusedRow())].Number - 1;
}

void TfSelectTicketOrCat::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Multi-line titles need the final column width to find their height.
    lvItems->resizeRowsToContents();
}

int SelectTicketOrCat(QWidget* parent, const std::string& cp1251Prompt, const std::string& cp1251Items) {
    TfSelectTicketOrCat form(parent);
    form.SetItems(FromCp1251(cp1251Prompt), ParseSelectableItems(cp1251Items));
    form.exec();
    // Valid after exec returns, as result() then holds how the dialog ended.
    return form.ChosenLine();
}

}  // namespace mirvex::ui

// The choice of a ticket or a category before testing: one row per line of
// the engine's "identifier=name" list; lines the engine marked as having no
// questions are shown but cannot be chosen.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <string>
#include <vector>

namespace mirvex::ui {

// One row of the list.
struct TSelectableItem {
    int Number = 0;  // the line's number, from 1
    QString Title;
    bool Disabled = false;
};

// The rows of an item text (code page 1251 lines "key=title"): a line's
// title is that of the first line with the same key, ignoring letter case;
// lines with no title after trimming (lines without "=" among them) give no
// row but keep their number; a title ending in the unavailable mark (byte
// 0xA6) loses the mark and makes a disabled row.
std::vector<TSelectableItem> ParseSelectableItems(const std::string& cp1251Items);

class TfSelectTicketOrCat : public QDialog {
public:
    explicit TfSelectTicketOrCat(QWidget* parent = nullptr);

    // Fills the prompt and the rows and focuses the first row.
    void SetItems(const QString& prompt, const std::vector<TSelectableItem>& items);
    const std::vector<TSelectableItem>& Items() const { return m_items; }
    // The row under focus, -1 when none.
    int FocusedRow() const;
    // The chosen line's index (the row's number - 1) after an OK, else -1.
    int ChosenLine() const;

    QLabel* lbPrompt = nullptr;
    QTableWidget* lvItems = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Invariant: OK is enabled exactly when the focused row is enabled.
    void FocusChanged();
    bool FocusedRowEnabled() const;

    std::vector<TSelectableItem> m_items;
};

// Shows the choice. Returns the index of the chosen row's line among all
// lines of `cp1251Items` (counted from 0), or -1 when nothing was chosen.
// The engine reads the answer as that index; skipped lines therefore never
// shift the rows after them onto another ticket or category.
int SelectTicketOrCat(QWidget* parent, const std::string& cp1251Prompt, const std::string& cp1251Items);

}  // namespace mirvex::ui

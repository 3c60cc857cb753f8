// The input dialog: a prompt (plain with an icon, or a rich text with
// attachments) above a one-line edit, a drop-down list or a group of radio
// buttons; with "ОК" and "Отмена" for the login query, or a script's row
// of buttons.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <vector>

#include "ModalFormsStack.h"
#include "frTextWithAttachesUnit.h"

namespace mirvex::ui {

enum class TQueryControl { Radio, List, Edit };

class TfInputQuery : public TModalFormWithAutoButtons {
public:
    explicit TfInputQuery(QWidget* parent = nullptr);

    QLabel* imgIcon = nullptr;
    QLabel* lbPrompt = nullptr;
    QLineEdit* eInputText = nullptr;
    QComboBox* cbxMain = nullptr;
    QGroupBox* rgrMain = nullptr;
    std::vector<QRadioButton*> RadioItems;
    TfrTextWithAttaches* frTextWithAttaches = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void SetPrompt(const QString& prompt);
    void SetRichPrompt(TTextWithAttaches* text, const TVariableValues* values);
    void SetRadioItems(const QString& items, int initialItem);
    void SetListItems(const QString& items, int initialItem);
    void SetIcon(int kind);
    int ItemIndex() const;
    // The height of one radio item.
    int RadioItemHeight() const;
    void SetClientSize(int width, int height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceControls();
    int ControlLeft() const;
    int m_groupTop = -1;
};

// The login query: "ОК" and "Отмена" with an edit. `okPressed` is set
// when answered; `text` changes only when "ОК" was pressed.
bool ShowTextQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& text, int iconKind,
                   bool& okPressed);

struct TScriptQuery {
    TQueryControl Control = TQueryControl::Edit;
    QString Caption;
    // A plain prompt with an icon, or (when RichText is set) a rich text.
    QString Prompt;
    int IconKind = 0;
    TTextWithAttaches* RichText = nullptr;
    const TVariableValues* Values = nullptr;
    QString ButtonCaptions;
    // "|"-separated items, or the edit's initial text.
    QString ItemsOrText;
    int InitialItem = -1;
    int WidthRequest = 0;
    int AutoCloseSecs = 0;
};

// A script's query. When answered: `chosen` is the button pressed (-1 when
// none), `item` the selected item (-1 when none), `text` the edit's text.
bool ShowScriptQuery(QWidget* parent, const TScriptQuery& query, int& chosen, int& item, QString& text);

}  // namespace mirvex::ui

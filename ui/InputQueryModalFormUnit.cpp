// The input dialog.
#include "InputQueryModalFormUnit.h"

#include <algorithm>

#include "MessageBoxModalFormUnit.h"
#include "frCommonDataUnit.h"

namespace mirvex::ui {

// Every input control and both buttons start hidden; each Show function shows only what its query
// needs, and PlaceControls lays out the 360 by 87 start size.
TfInputQuery::TfInputQuery(QWidget* parent) : TModalFormWithAutoButtons(parent) {
    setObjectName("fInputQuery");
    setWindowTitle(QStringLiteral("Ввод текста"));
    resize(360, 87);
    imgIcon = new QLabel(this);
    imgIcon->setObjectName("imgIcon");
    imgIcon->setGeometry(8, 8, 50, 50);
    lbPrompt = new QLabel(this);
    lbPrompt->setObjectName("lbPrompt");
    lbPrompt->setWordWrap(true);
    lbPrompt->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbPrompt->setGeometry(66, 8, 286, 16);
    eInputText = new QLineEdit(this);
    eInputText->setObjectName("eInputText");
    eInputText->hide();
    cbxMain = new QComboBox(this);
    cbxMain->setObjectName("cbxMain");
    cbxMain->setEditable(false);
    cbxMain->hide();
    rgrMain = new QGroupBox(this);
    rgrMain->setObjectName("rgrMain");
    rgrMain->hide();
    frTextWithAttaches = new TfrTextWithAttaches(this);
    frTextWithAttaches->setObjectName("frTextWithAttaches");
    frTextWithAttaches->setGeometry(0, 0, 360, 40);
    frTextWithAttaches->hide();
    btnOk = new QPushButton(QStringLiteral("ОК"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnOk->hide();
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->hide();
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    PlaceControls();
}

// Controls start at 66, to the right of the 50-pixel icon at 8, unless the rich text is shown; it
// has no icon, so they start at 8. isVisibleTo gives the shown state even before the dialog itself
// is on screen.
int TfInputQuery::ControlLeft() const { return frTextWithAttaches->isVisibleTo(this) ? 8 : 66; }

// Measured on a throwaway radio button with a one-letter caption, so the height follows the
// current style and font.
int TfInputQuery::RadioItemHeight() const { return QRadioButton(QStringLiteral("X")).sizeHint().height(); }

void TfInputQuery::PlaceControls() {
    const int W = width(), H = height(), left = ControlLeft();
    lbPrompt->setGeometry(66, 8, std::max(0, W - 74), lbPrompt->height());
    frTextWithAttaches->resize(W, frTextWithAttaches->height());
    // The edit and the list share one place, 60 pixels above the bottom; the Show functions show
    // at most one of them.
    eInputText->setGeometry(left, H - 60, std::max(0, W - left - 8), 21);
    cbxMain->setGeometry(left, H - 60, std::max(0, W - left - 8), 21);
    // The group gets no place until SetRadioItems has set m_groupTop.
    if (m_groupTop >= 0) rgrMain->setGeometry(left, m_groupTop, std::max(0, W - left - 8), rgrMain->height());
    for (QRadioButton* b : RadioItems) b->resize(std::max(0, rgrMain->width() - 16), b->height());
    // The buttons sit in the bottom-right corner: with W = 360, Отмена is at x 277 and ОК at x
    // 198, both 31 pixels above the bottom.
    btnCancel->setGeometry(W - 8 - 75, H - 31, 75, 25);
    btnOk->setGeometry(W - 8 - 75 - 4 - 75, H - 31, 75, 25);
    PlaceAutoButtons();
}

void TfInputQuery::SetClientSize(int w, int h) {
    resize(w, h);
    PlaceControls();
}

void TfInputQuery::resizeEvent(QResizeEvent* event) {
    TModalFormWithAutoButtons::resizeEvent(event);
    PlaceControls();
}

void TfInputQuery::SetPrompt(const QString& prompt) {
    // The font is applied before measuring, so the wrapped height matches what the label draws at
    // its current width.
    InputQueryFont().ApplyTo(*lbPrompt);
    const int h = WrappedTextHeight(lbPrompt->font(), lbPrompt->width(), prompt, lbPrompt->alignment());
    const int frameExtra = frameGeometry().height() - height();
    // The client height is the text height plus 70, but never less than the frame's extra height
    // plus 85: a 16-pixel prompt with a 30-pixel frame extra gives max(86, 115) = 115.
    SetClientSize(width(), std::max(h + 70, frameExtra + 85));
    // The label's height is set after SetClientSize, because PlaceControls keeps the label's old
    // height.
    lbPrompt->resize(lbPrompt->width(), h);
    lbPrompt->setText(prompt);
}

void TfInputQuery::SetRichPrompt(TTextWithAttaches* text, const TVariableValues* values) {
    imgIcon->hide();
    lbPrompt->hide();
    frTextWithAttaches->show();
    // The rich text is given the full dialog width first, so it wraps at the width it will be
    // shown at.
    frTextWithAttaches->setGeometry(0, 0, width(), frTextWithAttaches->height());
    frTextWithAttaches->AutoHeight = true;
    frTextWithAttaches->MaxHeight = ScreenSize().height() - 200;
    frTextWithAttaches->Values = values;
    frTextWithAttaches->ShowContent(text);
    SetClientSize(width(), frTextWithAttaches->height() + 70);
}

void TfInputQuery::SetRadioItems(const QString& items, int initialItem) {
    // Buttons from an earlier call are deleted, so a second call replaces the items instead of
    // adding to them.
    for (QRadioButton* b : RadioItems) delete b;
    RadioItems.clear();
    const QStringList pieces = SplitCaptions(items);
    const int itemHeight = RadioItemHeight();
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        auto* b = new QRadioButton(pieces[i], rgrMain);
        b->setObjectName(QStringLiteral("rbItem%1").arg(i));
        // Items stack down from 8 pixels, one item height apart; PlaceControls sets their width.
        b->setGeometry(8, 8 + static_cast<int>(i) * itemHeight, 100, itemHeight);
        b->show();
        RadioItems.push_back(b);
    }
    // Three items of 20 pixels give a group 76 pixels high. The dialog needs the prompt (or rich
    // text), the group and 52 more, and the group starts 3 pixels below the prompt; this reads the
    // prompt's height, so the prompt must be set first.
    const int groupHeight = static_cast<int>(pieces.size()) * itemHeight + 16;
    int clientHeight;
    if (lbPrompt->isVisibleTo(this)) {
        clientHeight = lbPrompt->height() + groupHeight + 52;
        m_groupTop = lbPrompt->y() + lbPrompt->height() + 3;
    } else {
        clientHeight = frTextWithAttaches->height() + groupHeight + 52;
        m_groupTop = frTextWithAttaches->y() + frTextWithAttaches->height() + 3;
    }
    rgrMain->resize(rgrMain->width(), groupHeight);
    const int frameExtra = frameGeometry().height() - height();
    SetClientSize(width(), std::max(clientHeight, frameExtra + 85));
    // An initialItem outside the list leaves every button unchecked.
    if (initialItem >= 0 && static_cast<std::size_t>(initialItem) < RadioItems.size())
        RadioItems[static_cast<std::size_t>(initialItem)]->setChecked(true);
}

void TfInputQuery::SetListItems(const QString& items, int initialItem) {
    cbxMain->clear();
    cbxMain->addItems(SplitCaptions(items));
    // An index outside the list selects nothing.
    cbxMain->setCurrentIndex(initialItem >= 0 && initialItem < cbxMain->count() ? initialItem : -1);
}

int TfInputQuery::ItemIndex() const {
    // A shown radio group takes precedence over the list; with neither shown, or with no button
    // checked, the result is -1.
    if (rgrMain->isVisibleTo(this)) {
        for (std::size_t i = 0; i < RadioItems.size(); ++i)
            if (RadioItems[i]->isChecked()) return static_cast<int>(i);
        return -1;
    }
    if (cbxMain->isVisibleTo(this)) return cbxMain->currentIndex();
    return -1;
}

void TfInputQuery::SetIcon(int kind) {
    const QPixmap icon = DialogIcon(kind);
    imgIcon->setPixmap(icon);
    // A kind without a picture hides the icon label rather than leaving it empty.
    imgIcon->setVisible(!icon.isNull());
}

bool ShowTextQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& text, int iconKind,
                   bool& okPressed) {
    okPressed = false;
    TfInputQuery query(parent);
    query.btnOk->show();
    query.btnCancel->show();
    query.eInputText->show();
    query.setWindowTitle(caption);
    query.SavedCaption = caption;
    query.SetPrompt(prompt);
    query.eInputText->setText(text);
    query.SetIcon(iconKind);
    // The size is fixed only after the prompt has set the height.
    query.setFixedSize(query.size());
    query.eInputText->setFocus();
    const int result = query.ShowModal();
    const bool answered = result != mrAbort;
    // okPressed needs both an answer and the mrOk result; text is copied back only then.
    okPressed = answered && result == mrOk;
    if (okPressed) text = query.eInputText->text();
    return answered;
}

bool ShowScriptQuery(QWidget* parent, const TScriptQuery& q, int& chosen, int& item, QString& text) {
    TfInputQuery query(parent);
    query.ChosenButton = -1;
    // The width is settled first, because the prompt is wrapped and measured at the current width.
    query.SetClientSize(RequestedWidth(q.WidthRequest, ScreenSize().width(), query.width()), query.height());
    switch (q.Control) {
        // The control is shown before the prompt and the items are set, because SetRadioItems,
        // PlaceControls and ItemIndex depend on which controls are shown.
        case TQueryControl::Radio: query.rgrMain->show(); break;
        case TQueryControl::List: query.cbxMain->show(); break;
        case TQueryControl::Edit:
            query.eInputText->show();
            if (q.RichText) query.lbPrompt->hide();
            break;
    }
    query.setWindowTitle(q.Caption);
    query.SavedCaption = q.Caption;
    if (q.RichText)
        query.SetRichPrompt(q.RichText, q.Values);
    else
        query.SetPrompt(q.Prompt);
    query.SetButtons(q.ButtonCaptions);
    switch (q.Control) {
        // Items come after the prompt, because SetRadioItems sizes the dialog from the prompt's
        // height.
        case TQueryControl::Radio: query.SetRadioItems(q.ItemsOrText, q.InitialItem); break;
        case TQueryControl::List: query.SetListItems(q.ItemsOrText, q.InitialItem); break;
        case TQueryControl::Edit: query.eInputText->setText(q.ItemsOrText); break;
    }
    query.StartAutoClose(q.AutoCloseSecs, q.Caption);
    // The icon is only for a plain prompt; SetRichPrompt has already hidden it.
    if (!q.RichText) query.SetIcon(q.IconKind);
    query.setFixedSize(query.size());
    if (q.Control == TQueryControl::Edit) query.eInputText->setFocus();
    // On mrAbort, chosen, item and text are left as the caller passed them.
    const bool answered = query.ShowModal() != mrAbort;
    if (answered) {
        chosen = query.ChosenButton;
        item = query.ItemIndex();
        text = query.eInputText->text();
    }
    return answered;
}

}  // namespace mirvex::ui

// The user-text dialog.
#include "AnswerUserTextFormUnit.h"

#include "MessageBoxModalFormUnit.h"

namespace mirvex::ui {

TfAnswersUserText::TfAnswersUserText(QWidget* parent) : TModalFormWithAutoButtons(parent) {
    setObjectName("fAnswersUserText");
    setWindowTitle(QStringLiteral("Ответ на пользовательский текст"));
    resize(632, 403);
    frTextWithAttaches = new TfrTextWithAttaches(this);
    frTextWithAttaches->setObjectName("frTextWithAttaches");
    frTextWithAttaches->setGeometry(0, 0, 632, 40);
}

void TfAnswersUserText::resizeEvent(QResizeEvent* event) {
    TModalFormWithAutoButtons::resizeEvent(event);
    // Keeps the text frame as wide as the dialog; the frame's height is left to SetText.
    frTextWithAttaches->resize(width(), frTextWithAttaches->height());
}

void TfAnswersUserText::SetText(TTextWithAttaches* text, const TVariableValues* values) {
    // The frame gets the dialog's width before ShowContent, so that with AutoHeight on the text is
    // laid out and measured at that width, up to 200 pixels less than the screen height.
    frTextWithAttaches->resize(width(), frTextWithAttaches->height());
    frTextWithAttaches->AutoHeight = true;
    frTextWithAttaches->MaxHeight = ScreenSize().height() - 200;
    frTextWithAttaches->Values = values;
    frTextWithAttaches->ShowContent(text);
    // The dialog becomes the measured text height plus 36 pixels, and the buttons are then placed
    // for that size.
    resize(width(), frTextWithAttaches->height() + 36);
    PlaceAutoButtons();
}

bool ShowUserText(QWidget* parent, const QString& caption, TTextWithAttaches* text, const QString& buttonCaptions,
                  const TVariableValues* values, int widthRequest, int autoCloseSecs, int& chosen) {
    chosen = -1;
    TfAnswersUserText dialog(parent);
    dialog.ChosenButton = -1;
    // The width is settled before SetText, because SetText measures the text at the dialog's
    // current width.
    dialog.resize(RequestedWidth(widthRequest, ScreenSize().width(), dialog.width()), dialog.height());
    dialog.setWindowTitle(caption);
    dialog.SavedCaption = caption;
    dialog.SetText(text, values);
    dialog.SetButtons(buttonCaptions);
    dialog.StartAutoClose(autoCloseSecs, caption);
    // The size is fixed only after the text and the buttons have set the final size.
    dialog.setFixedSize(dialog.size());
    // Any end other than mrAbort counts as an answer; on mrAbort, chosen keeps its -1.
    const bool answered = dialog.ShowModal() != mrAbort;
    if (answered) chosen = dialog.ChosenButton;
    return answered;
}

}  // namespace mirvex::ui

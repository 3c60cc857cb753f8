// A rich text with attachments shown to the user with a script's buttons.
#pragma once

#include "ModalFormsStack.h"
#include "frTextWithAttachesUnit.h"

namespace mirvex::ui {

class TfAnswersUserText : public TModalFormWithAutoButtons {
public:
    explicit TfAnswersUserText(QWidget* parent = nullptr);
    TfrTextWithAttaches* frTextWithAttaches = nullptr;
    void SetText(TTextWithAttaches* text, const TVariableValues* values);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// `chosen` is the button pressed, -1 when the dialog ended otherwise.
bool ShowUserText(QWidget* parent, const QString& caption, TTextWithAttaches* text, const QString& buttonCaptions,
                  const TVariableValues* values, int widthRequest, int autoCloseSecs, int& chosen);

}  // namespace mirvex::ui

// The message dialog: a message with an icon and either its own "ОК"
// button or a row of buttons named by a script; and the font overrides a
// script sets for the message and input dialogs.
#pragma once

#include <QLabel>
#include <cstdint>

#include "ModalFormsStack.h"
#include "protocol/PacketTestFromServer.h"

namespace mirvex::ui {

// A script's choice of font for later dialogs; each field can be left
// without override (empty name, size 0, the no-colour value).
struct TFontOverride {
    QString Name;
    std::int32_t Color = kNoColourOverride;
    int Size = 0;
    void ApplyTo(QWidget& widget) const;
};
// Process-wide, in force until the next script dialog replaces them.
TFontOverride& MessageBoxFont();
TFontOverride& InputQueryFont();

// The height a text takes wrapped within `width` in `font`.
int WrappedTextHeight(const QFont& font, int width, const QString& text, Qt::Alignment alignment);
// The screen's size, with a usual desktop's when there is no screen.
QSize ScreenSize();

class TfMessageBox : public TModalFormWithAutoButtons {
public:
    explicit TfMessageBox(QWidget* parent = nullptr);
    QLabel* imgIcon = nullptr;
    QLabel* lbMessage = nullptr;
    QPushButton* btnOk = nullptr;

    void SetMessageText(const QString& text);
    void SetIcon(int kind);
    void SetClientSize(int width, int height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceControls();
};

// A message with the "ОК" button; returns whether it was answered.
bool ShowPlainMessage(QWidget* parent, const QString& caption, const QString& text, int iconKind);
// A message with script buttons; `chosen` is the button pressed, -1 when
// the dialog ended otherwise or was not answered.
bool ShowMessageButtons(QWidget* parent, const QString& caption, const QString& text, const QString& buttonCaptions,
                        int iconKind, int widthRequest, int autoCloseSecs, int& chosen);

}  // namespace mirvex::ui

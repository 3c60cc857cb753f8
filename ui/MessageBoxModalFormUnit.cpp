// The message dialog.
#include "MessageBoxModalFormUnit.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "QtBridge.h"
#include "frCommonDataUnit.h"

namespace mirvex::ui {

// Only the fields that carry an override change anything. A name that is blank after trimming
// keeps the family, a size of 0 or less keeps the size, and the no-colour value keeps the palette.
// A colour goes through ColorFromNumber with the current text colour passed as the fallback.
void TFontOverride::ApplyTo(QWidget& widget) const {
    QFont font = widget.font();
    if (!Name.trimmed().isEmpty()) font.setFamily(Name);
    if (Size > 0) font.setPointSize(Size);
    widget.setFont(font);
    if (Color != kNoColourOverride) {
        QPalette p = widget.palette();
        p.setColor(QPalette::WindowText, ColorFromNumber(Color, p.color(QPalette::WindowText)));
        widget.setPalette(p);
    }
}

// Function-local statics: each is created on first use and shared by every caller in the process.
TFontOverride& MessageBoxFont() {
    static TFontOverride font;
    return font;
}

TFontOverride& InputQueryFont() {
    static TFontOverride font;
    return font;
}

int WrappedTextHeight(const QFont& font, int width, const QString& text, Qt::Alignment alignment) {
    const QFontMetrics metrics(font);
    // A rectangle 2^20 pixels tall keeps the height from being clipped. The width is at least 1,
    // so a label with no width yet still wraps somewhere.
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), static_cast<int>(alignment) | Qt::TextWordWrap, text)
        .height();
}

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Falls back to 1024×768 when there is no primary screen.
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

TfMessageBox::TfMessageBox(QWidget* parent) : TModalFormWithAutoButtons(parent) {
    setObjectName("fMessageBox");
    setWindowTitle(QStringLiteral("Предупреждение"));
    resize(414, 82);
    imgIcon = new QLabel(this);
    imgIcon->setObjectName("imgIcon");
    imgIcon->setGeometry(8, 8, 50, 50);
    lbMessage = new QLabel(this);
    lbMessage->setObjectName("lbMessage");
    lbMessage->setWordWrap(true);
    lbMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbMessage->setGeometry(66, 8, 340, 41);
    btnOk = new QPushButton(QStringLiteral("ОК"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    // OK ends the modal run with mrOk; the other ways out of the dialog are handled by the base
    // class.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    PlaceControls();
}

void TfMessageBox::PlaceControls() {
    // Without an icon the text takes its place too, so that it is centred
    // in the box rather than in the part beside the icon.
    const int left = imgIcon->pixmap().isNull() ? 8 : 66;
    // The text spans the box minus 8-pixel margins and is never negative in width; its height is
    // left to SetMessageText.
    lbMessage->setGeometry(left, 8, std::max(0, width() - left - 8), lbMessage->height());
    // A 75×25 button, centred across the width, with 6 pixels below it.
    btnOk->setGeometry((width() - 75) / 2, height() - 31, 75, 25);
    PlaceAutoButtons();
}

void TfMessageBox::SetClientSize(int w, int h) {
    resize(w, h);
    PlaceControls();
}

void TfMessageBox::resizeEvent(QResizeEvent* event) {
    TModalFormWithAutoButtons::resizeEvent(event);
    PlaceControls();
}

void TfMessageBox::SetMessageText(const QString& text) {
    MessageBoxFont().ApplyTo(*lbMessage);
    // The font is applied before measuring, because the height depends on it. For example, a text
    // 30 pixels high gives a 40-pixel label and a client height of 85, unless the frame is taller.
    const int h = WrappedTextHeight(lbMessage->font(), lbMessage->width(), text, lbMessage->alignment());
    lbMessage->resize(lbMessage->width(), h + 10);
    // The frame and title bar are known only once the window has a frame.
    const int frameExtra = frameGeometry().height() - height();
    SetClientSize(width(), std::max(h + 55, frameExtra + 55));
    lbMessage->setText(text);
}

void TfMessageBox::SetIcon(int kind) {
    const QPixmap icon = DialogIcon(kind);
    imgIcon->setPixmap(icon);
    imgIcon->setVisible(!icon.isNull());
    PlaceControls();
    // The text's width changed with the icon: its height is measured again.
    if (!lbMessage->text().isEmpty()) SetMessageText(lbMessage->text());
}

// The text is set before the icon, and SetIcon then measures it again at its final width. The size
// is frozen only after both, and the result is false only for mrAbort.
bool ShowPlainMessage(QWidget* parent, const QString& caption, const QString& text, int iconKind) {
    TfMessageBox box(parent);
    box.setWindowTitle(caption);
    box.SavedCaption = caption;
    box.SetMessageText(text);
    box.SetIcon(iconKind);
    box.setFixedSize(box.size());
    return box.ShowModal() != mrAbort;
}

bool ShowMessageButtons(QWidget* parent, const QString& caption, const QString& text, const QString& buttonCaptions,
                        int iconKind, int widthRequest, int autoCloseSecs, int& chosen) {
    chosen = -1;
    TfMessageBox box(parent);
    box.ChosenButton = -1;
    box.SetClientSize(RequestedWidth(widthRequest, ScreenSize().width(), box.width()), box.height());
    // The script's buttons replace OK, so OK is hidden before they are placed.
    box.btnOk->hide();
    box.setWindowTitle(caption);
    box.SavedCaption = caption;
    box.SetMessageText(text);
    box.SetButtons(buttonCaptions);
    box.StartAutoClose(autoCloseSecs, caption);
    box.SetIcon(iconKind);
    box.setFixedSize(box.size());
    const bool answered = box.ShowModal() != mrAbort;
    // On abort, chosen stays at the -1 set at entry.
    if (answered) chosen = box.ChosenButton;
    return answered;
}

}  // namespace mirvex::ui

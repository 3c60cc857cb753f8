// The shared look of the small dialogs.
#include "DialogLook.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>

namespace mirvex::ui {

void SetDialogFrame(QWidget& dialog, int clientWidth, int clientHeight, bool closeBox) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeBox) flags |= Qt::WindowCloseButtonHint;
    dialog.setWindowFlags(flags);
    dialog.setFixedSize(clientWidth, clientHeight);
}

void CentreOnDesktop(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame is known only once the window is shown; before that the
    // client rectangle stands for it. move() places the frame.
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

QPixmap LoginPicture() {
    // Drawn rather than loaded: the program carries no picture files.
    QPixmap picture(64, 64);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1F, 0x3A, 0x68), 2));
    p.setBrush(QColor(0x5B, 0x8F, 0xD6));
    p.drawEllipse(QRectF(20, 6, 24, 24));
    QPainterPath shoulders;
    shoulders.moveTo(8, 60);
    shoulders.cubicTo(8, 36, 56, 36, 56, 60);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    return picture;
}

}  // namespace mirvex::ui

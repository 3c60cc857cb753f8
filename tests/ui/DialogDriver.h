// Driving real dialogs from GUI tests: typing any text (one key event per
// character carrying it, since QTest::keyClicks cannot type Cyrillic) and
// acting on the window that a modal call is about to show.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "ui/ModalFormsStack.h"

namespace mirvex::ui {

inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Ends a modal window with "abort" (modal result 3).
inline void Abort(QDialog& window) {
    if (auto* stacked = dynamic_cast<TStackedModalForm*>(&window)) stacked->SetModalResult(mrAbort);
    else window.done(mrAbort);
}

// Runs `action` on the modal window once the modal call that follows has
// shown it. A window still open after five seconds is ended with "abort"
// (modal result 3), so a failing test ends instead of hanging.
template <class Window>
void WhenModal(std::function<void(Window&)> action) {
    QTimer::singleShot(0, [action] {
        auto* window = dynamic_cast<Window*>(QApplication::activeModalWidget());
        if (!window) {
            ADD_FAILURE() << "no modal window of the expected class";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) Abort(*other);
            return;
        }
        QPointer<Window> guard(window);
        QTimer::singleShot(5000, window, [guard] {
            if (!guard || !guard->isVisible()) return;
            ADD_FAILURE() << "the modal window was still open";
            Abort(*guard);
        });
        action(*window);
    });
}

}  // namespace mirvex::ui

// What the small dialogs of the program share: their window frame, their
// placement on the desktop, and the picture the login windows show.
#pragma once

#include <QPixmap>

class QWidget;

namespace mirvex::ui {

// A dialog frame of fixed client size: a caption with a close box when
// `closeBox`, no other title-bar buttons.
void SetDialogFrame(QWidget& dialog, int clientWidth, int clientHeight, bool closeBox = true);
// Moves a top-level window to the middle of the screen it is on (the
// primary screen when it has none yet).
void CentreOnDesktop(QWidget& window);
// The decorative picture at the top left of the login windows.
QPixmap LoginPicture();

}  // namespace mirvex::ui

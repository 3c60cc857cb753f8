// Modal message boxes and file dialogs of the program, through one seam so
// that tests run through modal flows: a queued answer is taken instead of
// showing the dialog.
#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

namespace mirvex::ui {

// Shows a message box; returns the button pressed.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// The file-open dialog of the program; a file that does not exist yet may
// be named unless `existing`. Empty when cancelled.
QString GetOpenFileName(QWidget* parent, const QString& title, const QString& folder, const QString& fileName,
                        const QString& filter, bool existing = false);
// The file-save dialog of the program: `defaultSuffix` is added to a name
// typed without one, and an existing file is replaced only after the
// dialog's question; empty when cancelled. Shares the file answers of the
// test seam with GetOpenFileName.
QString GetSaveFileName(QWidget* parent, const QString& title, const QString& fileName, const QString& filter,
                        const QString& defaultSuffix);

// Makes the file list of a Qt file dialog Russian where Qt's catalogue
// and the system locale leave it English: a folder's type, sizes and
// modification times. The program's file dialogs call it themselves.
void MakeFileListRussian(QFileDialog& dialog);

// ---- test seam
struct TShownMessage {
    QMessageBox::Icon Icon;
    QString Caption, Text;
};
// The next message box returns `button` without showing; every message box
// shown through the seam is remembered.
void SetNextMessageAnswer(QMessageBox::StandardButton button);
void SetNextFileName(const QString& path);  // an empty path cancels
// With no queued answer, message boxes return this instead of showing
// (and file dialogs cancel); none shows them again.
void SetDefaultAnswer(std::optional<QMessageBox::StandardButton> button);
const std::vector<TShownMessage>& ShownMessages();
void ClearShownMessages();

}  // namespace mirvex::ui

// The dialog seam.
#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <utility>
#include <deque>
#include <vector>

namespace mirvex::ui {
namespace {

std::deque<QMessageBox::StandardButton>& MessageAnswers() {
    static std::deque<QMessageBox::StandardButton> answers;
    return answers;
}
std::deque<QString>& FileAnswers() {
    static std::deque<QString> answers;
    return answers;
}
std::optional<QMessageBox::StandardButton>& DefaultAnswer() {
    static std::optional<QMessageBox::StandardButton> answer;
    return answer;
}
std::vector<TShownMessage>& Shown() {
    static std::vector<TShownMessage> shown;
    return shown;
}

}  // namespace

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QMessageBox::StandardButtons buttons) {
    Shown().push_back({icon, caption, text});
    if (!MessageAnswers().empty()) {
        const auto answer = MessageAnswers().front();
        MessageAnswers().pop_front();
        return answer;
    }
    if (DefaultAnswer()) return *DefaultAnswer();
    QMessageBox box(icon, caption, text, buttons, parent);
    // The program's own words for the standard buttons, whether or not Qt's
    // translations are installed.
    static const std::pair<QMessageBox::StandardButton, const char*> kTexts[] = {
        {QMessageBox::Ok, "OK"},        {QMessageBox::Cancel, "Отмена"},   {QMessageBox::Yes, "Да"},
        {QMessageBox::No, "Нет"},       {QMessageBox::Close, "Закрыть"},   {QMessageBox::Abort, "Прервать"},
        {QMessageBox::Retry, "Повторить"}, {QMessageBox::Ignore, "Пропустить"}, {QMessageBox::Save, "Сохранить"},
    };
    for (const auto& [button, text] : kTexts)
        if (QAbstractButton* b = box.button(button)) b->setText(QString::fromUtf8(text));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString GetOpenFileName(QWidget* parent, const QString& title, const QString& folder, const QString& fileName,
                        const QString& filter, bool existing) {
    if (!FileAnswers().empty()) {
        const QString answer = FileAnswers().front();
        FileAnswers().pop_front();
        return answer;
    }
    if (DefaultAnswer()) return QString();
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setFileMode(existing ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

QString GetSaveFileName(QWidget* parent, const QString& title, const QString& fileName, const QString& filter,
                        const QString& defaultSuffix) {
    if (!FileAnswers().empty()) {
        const QString answer = FileAnswers().front();
        FileAnswers().pop_front();
        return answer;
    }
    if (DefaultAnswer()) return QString();
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

void SetNextMessageAnswer(QMessageBox::StandardButton button) { MessageAnswers().push_back(button); }
void SetNextFileName(const QString& path) { FileAnswers().push_back(path); }
void SetDefaultAnswer(std::optional<QMessageBox::StandardButton> button) { DefaultAnswer() = button; }
const std::vector<TShownMessage>& ShownMessages() { return Shown(); }
void ClearShownMessages() { Shown().clear(); }

}  // namespace mirvex::ui

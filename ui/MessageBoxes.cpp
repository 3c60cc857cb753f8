// The dialog seam.
#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <utility>
#include <deque>
#include <vector>

namespace mirvex::ui {
namespace {

// Queued answers are taken from the front, one per call. Shown keeps every message passed to
// ShowMessageBox, whether or not it was answered from a queue.
std::deque<QMessageBox::StandardButton>& MessageAnswers() {
    static std::deque<QMessageBox::StandardButton> answers;
    return answers;
}
std::deque<QString>& FileAnswers() {
    static std::deque<QString> answers;
    return answers;
}
// When set, no dialog is shown once the queues are empty. Message boxes return this button, and
// the file functions return an empty string whatever it holds.
std::optional<QMessageBox::StandardButton>& DefaultAnswer() {
    static std::optional<QMessageBox::StandardButton> answer;
    return answer;
}
std::vector<TShownMessage>& Shown() {
    static std::vector<TShownMessage> shown;
    return shown;
}

// Qt's file list names a folder's type through a catalogue entry that its
// Russian translation lacks ("Folder"), and writes the modification time
// and the size in the system's locale rather than the program's.
class TRussianFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only DisplayRole text from a file-system source is rewritten; everything else passes
    // through. Column 1 shows a file's size in the traditional units, column 2 shows "Папка" for a
    // folder's type, and column 3 shows the modification time as day.month.year hours:minutes.
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        switch (index.column()) {
        case 1:
            // A folder's size cell falls through to the source model's own text.
            if (files->isDir(source)) break;
            return russian.formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
        case 2:
            if (files->isDir(source)) return QStringLiteral("Папка");
            break;
        case 3:
            return russian.toString(files->lastModified(source), QStringLiteral("dd.MM.yyyy HH:mm"));
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

void MakeFileListRussian(QFileDialog& dialog) {
    // Qt's own dialog is forced because only that one uses a proxy model. The dialog owns the
    // proxy through the parent passed to it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new TRussianFileList(&dialog));
}

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QMessageBox::StandardButtons buttons) {
    Shown().push_back({icon, caption, text});
    // The order is: a queued answer first, then the default answer, and only then a real dialog.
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
    // Only buttons that this box actually has are renamed; box.button returns null for the others.
    for (const auto& [button, text] : kTexts)
        if (QAbstractButton* b = box.button(button)) b->setText(QString::fromUtf8(text));
    // exec returns the standard button that was clicked, which is cast back to the enum.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString GetOpenFileName(QWidget* parent, const QString& title, const QString& folder, const QString& fileName,
                        const QString& filter, bool existing) {
    if (!FileAnswers().empty()) {
        const QString answer = FileAnswers().front();
        FileAnswers().pop_front();
        return answer;
    }
    // With a default answer set, file requests behave as if cancelled and return an empty string.
    if (DefaultAnswer()) return QString();
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setFileMode(existing ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    MakeFileListRussian(dialog);
    dialog.selectFile(fileName);
    // A cancelled dialog and one with no selection both give an empty string.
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
    // No starting folder is given; only the file name selected below guides the dialog.
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The default suffix is appended when the typed name has no extension.
    dialog.setDefaultSuffix(defaultSuffix);
    MakeFileListRussian(dialog);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

// Each call queues one answer. ShowMessageBox and the two file functions take them in the order
// they were queued.
void SetNextMessageAnswer(QMessageBox::StandardButton button) { MessageAnswers().push_back(button); }
void SetNextFileName(const QString& path) { FileAnswers().push_back(path); }
void SetDefaultAnswer(std::optional<QMessageBox::StandardButton> button) { DefaultAnswer() = button; }
const std::vector<TShownMessage>& ShownMessages() { return Shown(); }
void ClearShownMessages() { Shown().clear(); }

}  // namespace mirvex::ui

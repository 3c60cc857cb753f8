// The stand-in testing window.
#include "StandInTestingWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "util/Cp1251.h"

namespace mirvex {

// Every argument is ignored. The call only shows a modal dialog that names the test and returns
// once the user closes it, whether with the quit button or the window's close control.
void TStandInTestingWindow::Run(TTestClientConnection&, TStatMode, bool, const std::string&) {
    QDialog dialog;
    dialog.setWindowTitle(QApplication::applicationName());
    auto* layout = new QVBoxLayout(&dialog);
    // Without a File the label names an empty test. The name is held in code page 1251, so it is
    // converted to UTF-8 before Qt sees it.
    layout->addWidget(new QLabel(QStringLiteral("Тест «%1» загружен.").arg(QString::fromStdString(Cp1251ToUtf8(File ? File->Name : std::string())))));
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* quit = buttons->addButton(QStringLiteral("Выход"), QDialogButtonBox::RejectRole);
    QObject::connect(quit, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}

}  // namespace mirvex

// The choice between tests.
#include "ChoiceFormUnit.h"

#include "DialogLook.h"

#include <QCloseEvent>

namespace mirvex::ui {

TfChoice::TfChoice(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Укажите Ваш выбор"));
    // Only a close box, which leaves the program: a window manager that is
    // told of no box at all draws every one of them.
    SetDialogFrame(*this, 330, 146, true);

    gbChoice = new QGroupBox(QStringLiteral("Выбирайте один из вариантов"), this);
    gbChoice->setObjectName("gbChoice");
    gbChoice->setGeometry(8, 6, 314, 100);
    rbViewStatistic = new QRadioButton(QStringLiteral("Просмотреть результаты тестирования"), gbChoice);
    rbViewStatistic->setObjectName("rbViewStatistic");
    rbViewStatistic->setGeometry(12, 22, 290, 20);
    rbStartTest = new QRadioButton(QStringLiteral("Пройти тестирование "), gbChoice);
    rbStartTest->setObjectName("rbStartTest");
    rbStartTest->setGeometry(12, 46, 290, 20);
    rbExit = new QRadioButton(QStringLiteral("Завершить работу программы"), gbChoice);
    rbExit->setObjectName("rbExit");
    rbExit->setGeometry(12, 70, 290, 20);

    btnOk = new QPushButton(QStringLiteral("ОК"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setGeometry(128, 114, 75, 25);
    btnOk->setDefault(true);
    QObject::connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TfChoice::closeEvent(QCloseEvent* event) {
    rbExit->setChecked(true);
    accept();
    event->accept();
}

void TfChoice::showEvent(QShowEvent* event) {
    CentreOnDesktop(*this);
    QDialog::showEvent(event);
}

}  // namespace mirvex::ui

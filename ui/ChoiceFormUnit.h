// What to do next, between tests: view the recorded results, take the test,
// or leave the program. The testing window presets and reads the buttons.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace mirvex::ui {

class TfChoice : public QDialog {
public:
    explicit TfChoice(QWidget* parent = nullptr);

    QGroupBox* gbChoice = nullptr;
    QRadioButton* rbViewStatistic = nullptr;
    QRadioButton* rbStartTest = nullptr;
    QRadioButton* rbExit = nullptr;
    QPushButton* btnOk = nullptr;

    // Escape does nothing: the window ends by its button, or by closing it
    // (the close box a window manager may still draw), which chooses to
    // leave the program, as closing a program's only window does.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

public:

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace mirvex::ui

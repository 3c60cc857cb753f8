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

    // The window has no close box: it ends only by its button, so the
    // reading of the choice never depends on how it was closed.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace mirvex::ui

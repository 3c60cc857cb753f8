// The result of a test: who, which program, how long, how many questions
// and how they went, and the final mark; with the link to the testing log.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <string>

#include "ModalFormsStack.h"

namespace mirvex::ui {

class TfTestResult : public TStackedModalForm {
public:
    explicit TfTestResult(QWidget* parent = nullptr);

    QLineEdit* eUser = nullptr;
    QLineEdit* eTest = nullptr;
    QLabel* lbTestingTime = nullptr;
    QLabel* lbQuestsCount = nullptr;
    QLabel* lbRightCount = nullptr;
    QLabel* lbHalfRightCount = nullptr;
    QLabel* lbWrongCount = nullptr;
    QLabel* lbSkippedCount = nullptr;
    QLabel* lbMark = nullptr;
    QLabel* lbTestLog = nullptr;
    QPushButton* btnOk = nullptr;
    // Code page 1251, as the engine sent it.
    std::string LogText;
};

// The text of the final mark: the engine's mark text when it is not blank;
// "Не определено" for the mark -1; otherwise the mark rounded, halves up.
QString MarkText(double mark, const QString& markString);

// How the testing-log link shows a log (code page 1251 text); the program
// puts the full log window here. The default lists the entries in a
// simple window.
std::function<void(QWidget* parent, const std::string& log)>& TestLogViewer();

bool ShowTestResult(QWidget* parent, const QString& userName, const QString& testName, const std::string& logText,
                    std::int32_t markColor, int asked, int right, int partlyRight, int wrong, int skipped, int seconds,
                    double mark, const QString& markString);

}  // namespace mirvex::ui

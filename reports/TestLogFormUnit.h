// The testing-log window: a text in the testing log format shown as a
// table of entries (icon, date and time, message), saved from its context
// menu as text or as a spreadsheet. The analysis shows its user lists in it
// too.
#pragma once

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <string>

#include "TestLogModel.h"
#include "ui/ModalFormsStack.h"

namespace mirvex::reports {

class TfTestLog : public ui::TStackedModalForm {
public:
    explicit TfTestLog(QWidget* parent = nullptr);

    // Empties the table and fills it from a log text in code page 1251.
    void LoadLog(const std::string& cp1251Text);
    // The caption of the message column ("Сообщение" unless changed).
    void SetMessageCaption(const QString& caption);

    QTreeView* Table() const { return m_table; }
    TLogModel& Model() { return m_model; }

    // The context menu's commands.
    void SaveAsText();
    void SaveAsSpreadsheet();

private:
    TLogModel m_model;
    QTreeView* m_table = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_ok = nullptr;
    QAction* m_saveText = nullptr;
    QAction* m_saveExcel = nullptr;
};

// Shows a session's log modally in a window captioned "Журнал
// тестирования", which is freed when it closes.
void ShowTestLog(QWidget* parent, const std::string& cp1251LogText);

}  // namespace mirvex::reports

// The question analysis window: one line per question of the test package
// with the counts of right, wrong, partly right and skipped answers in the
// recorded sessions of that test; the button in a count cell lists who
// answered so; exports to a spreadsheet or text from the context menu.
#pragma once

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <string>

#include "AnalizeModel.h"
#include "ui/ModalFormsStack.h"

namespace mirvex::reports {

class TfAnalize : public ui::TStackedModalForm {
public:
    explicit TfAnalize(QWidget* parent = nullptr);

    // Fills the window from the package at `testPath` and the statistics,
    // then shows it modally; shows the error message instead when the
    // package cannot be opened.
    void Analyse(const std::string& testPath, const TStatistic& statistics);
    // Analyse without the modal show; false after the error message.
    bool Fill(const std::string& testPath, const TStatistic& statistics);

    // The list behind a count cell, in the log window titled "Пользователи".
    void OpenList(int row, int column);
    void ExportSpreadsheet();
    void ExportText();

    QTreeView* Table() const { return m_table; }
    TAnalizeModel& Model() { return m_model; }

private:
    TAnalizeModel m_model;
    QTreeView* m_table = nullptr;
};

}  // namespace mirvex::reports

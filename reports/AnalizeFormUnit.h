// The question analysis window: one line per question of the test package
// with the counts of right, wrong, partly right and skipped answers in the
// recorded sessions of that test; the button in a count cell lists who
// answered so; exports to a spreadsheet or text from the context menu.
// Beside the counts: facility, discrimination and flags per question, the
// selected question's answer variants, the histogram of session percents
// and the scatter of facility against discrimination.
#pragma once

#include <QAction>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTreeView>
#include <memory>
#include <string>

#include "AnalizeModel.h"
#include "ItemCharts.h"
#include "ReportPrint.h"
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
    // The table as printed, the new columns included; one routine for the
    // print dialog and the preview.
    TPrintTable PrintLayout() const;
    void print(QPrinter* printer);
    void PrintWithDialog();
    void Preview();

    QTreeView* Table() const { return m_table; }
    TAnalizeModel& Model() { return m_model; }
    QTreeView* AnswersTable() const { return m_answers; }
    TScatterChart* Scatter() const { return m_scatter; }
    THistogramChart* Histogram() const { return m_histogram; }
    QLabel* Summary() const { return m_summary; }

private:
    void ShowQuestion(int row);

    TAnalizeModel m_model;
    TAnswersModel m_answersModel;
    QTreeView* m_table = nullptr;
    QTreeView* m_answers = nullptr;
    QLabel* m_answersCaption = nullptr;
    QLabel* m_summary = nullptr;
    THistogramChart* m_histogram = nullptr;
    TScatterChart* m_scatter = nullptr;
    std::unique_ptr<QPrinter> m_printer;
};

}  // namespace mirvex::reports

// The session report: one grid row per recorded session of the statistics
// file, from which rows are removed from the view or deleted from the file,
// printed, previewed, exported, a session's log is opened and the question
// analysis is started.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPrinter>
#include <QToolButton>
#include <memory>
#include <string>

#include "ReportModel.h"
#include "ReportPrint.h"
#include "ReportView.h"
#include "model/Users.h"
#include "ui/ModalFormsStack.h"

class QAction;

namespace mirvex::reports {

// Why a package cannot serve the analysis of these sessions: it does not
// open, or none of the recorded sessions is of its test. Empty when it can.
QString AnalysisPackageProblem(const std::string& package, const TStatistic* statistics);

class TfReport : public ui::TStackedModalForm {
public:
    explicit TfReport(QWidget* parent = nullptr);
    ~TfReport() override;

    // Fills the window from the statistics (not owned; the caller frees it
    // after the window has closed) and shows it modally. The test path is
    // kept for the analysis; the user list is not used.
    void Open(const std::string& testPath, TStatistic* statistics, const TUsers& users);
    // Open without the modal show.
    void Prepare(const std::string& testPath, TStatistic* statistics);

    // ---- the window's commands
    void ClearSelected();           // btnClear: out of the view only
    void DeleteSelectedFromStat();  // btnClearStat: out of the file for good
    void ShowLog(const QModelIndex& index);
    void Preview();
    void PrintWithDialog();
    void Export(TReportFormat format);
    void AnalizeTest();
    void ApplyRemarksMode();

    // Prints the grid as shown (without the "Лог" column); one routine for
    // the print dialog and the preview.
    void print(QPrinter* printer);
    // The grid as the printer draws it.
    TPrintTable PrintLayout() const;
    // The printer that the dialog and the preview share, set up for the
    // report's page.
    QPrinter& Printer() { return *m_printer; }

    TReportView* Grid() const { return m_grid; }
    TReportModel& Model() { return m_grid->Model(); }
    TGroupPanel* GroupPanel() const { return m_groupPanel; }
    QLabel* StatusLine() const { return m_status; }
    // Shown above the grid when the file was not read as it should be: no
    // readable index, or damage.
    QLabel* Notice() const { return m_notice; }
    QCheckBox* RemarksCheck() const { return m_remarks; }
    // The selected record rows, in the order they were selected.
    std::vector<const TReportRow*> SelectedRows() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* AddButton(const char* name, const char* icon, const QString& hint);
    void UpdateStatus();
    bool CheckSelection(int& count);

    std::string m_testPath;
    TStatistic* m_statistics = nullptr;
    TReportView* m_grid = nullptr;
    TGroupPanel* m_groupPanel = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_notice = nullptr;
    QCheckBox* m_remarks = nullptr;
    QToolButton* m_clearStat = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    bool m_maximised = false;
};

}  // namespace mirvex::reports

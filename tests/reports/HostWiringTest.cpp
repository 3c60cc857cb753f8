// The host's "view results" event opens the report over the file at its
// statistics path, with its temporary package for the analysis.
#include <QToolButton>

#include "ReportsSupport.h"
#include "app/MainFormUnit.h"
#include "package/PackageBuilder.h"
#include "reports/AnalizeFormUnit.h"
#include "reports/ReportFormUnit.h"
#include "ui/MessageBoxes.h"

namespace mirvex {
namespace {

using namespace mirvex::testing;

// A testing window whose methods all do nothing. It lets TfMain be built without a real one; the
// test only needs the OnViewResults callback the host gives it.
class TQuietTestingWindow : public ITestingWindow {
public:
    void Run(TTestClientConnection&, TStatMode, bool, const std::string&) override {}
    void HandlePacket(std::unique_ptr<TPacket>&) override {}
    void ShowTestingPanels(bool) override {}
    void RestartChoice() override {}
};

TEST(HostWiring, ViewResultsOpensTheReportOverTheStatisticsPath) {
    TScratchFolder folder("host-report");
    ui::SetDefaultAnswer(QMessageBox::Ok);
    const TMemoryResources resources;
    auto window = std::make_unique<TQuietTestingWindow>();
    // The raw pointer is taken before the unique_ptr is moved into the host, so the test can still
    // reach the window the host now owns.
    ITestingWindow* testing = window.get();
    TfMain host(resources, std::move(window));
    // The host must have set OnViewResults during construction, or nothing below could open the
    // report.
    ASSERT_TRUE(testing->OnViewResults);

    TPackageBuilder package;
    package.SetIdentity("{HOST}");
    TTestQuestion q;
    q.Answers.Add()->Priority = 1;
    TFullQuestionInfo info;
    info.EntryName = "Q1";
    package.AddQuestion(info, q);
    // The analysis reads the package from TempPackagePath, so it is written exactly there.
    host.TempPackagePath = folder.Path("package");
    ASSERT_TRUE(package.Write(host.TempPackagePath).Ok());
    // Two sessions of this test. Only B answers index 0, and it answers right, so the single
    // analysis row has Right = 1.
    TSingleRecord a = Session("A", At(2024, 2, 1, 9, 0, 0), 60), b = Session("B", At(2024, 2, 2, 9, 0, 0), 60);
    a.TestGuid = b.TestGuid = "{HOST}";
    b.Answers = {{0, TOutcome::Right}};
    host.StatPath = folder.Path("stat.dat");
    WriteStatistics(host.StatPath, {a, b});

    int reports = 0, analyses = 0;
    // The report callback registers the analysis callback first, so it is waiting when the
    // analysis button opens the analysis inside the report's loop.
    WhenShown<reports::TfReport>([&](reports::TfReport& report) {
        ++reports;
        // OnViewResults shows the report modally.
        EXPECT_TRUE(report.isModal());
        EXPECT_EQ(report.Model().RowCount(), 2);
        EXPECT_EQ(report.Model().data(report.Model().index(1, reports::TReportModel::colUser)).toString(), "B");
        // The analysis reads the host's temporary package.
        WhenShown<reports::TfAnalize>([&](reports::TfAnalize& analysis) {
            ++analyses;
            EXPECT_EQ(analysis.Model().Analysis().Rows.size(), 1u);
            EXPECT_EQ(analysis.Model().Analysis().Rows[0].Right, 1);
            analysis.SetModalResult(ui::mrOk);
        });
        report.findChild<QToolButton*>("btnAnalizeTest")->click();
        report.findChild<QToolButton*>("btnClose")->click();
    });
    // Opens the report over the file at StatPath.
    testing->OnViewResults();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(analyses, 1);
    // The window and the statistics were freed.
    for (auto* form : ui::TStackedModalForm::OpenStackedForms())
        EXPECT_EQ(dynamic_cast<reports::TfReport*>(form), nullptr);

    // A statistics place without a file shows an empty report.
    host.StatPath = folder.Path("none/stat.dat");
    // StatPath now lies in a folder that does not exist. The report still opens, with no rows.
    WhenShown<reports::TfReport>([&](reports::TfReport& report) {
        ++reports;
        EXPECT_EQ(report.Model().RowCount(), 0);
        report.SetModalResult(ui::mrOk);
    });
    testing->OnViewResults();
    EXPECT_EQ(reports, 2);
    ui::SetDefaultAnswer(std::nullopt);
    host.TempPackagePath.clear();
}

}  // namespace
}  // namespace mirvex

// Printing the report: a 50-row report printed to PDF and read back with
// poppler's tools (page size, fonts, texts, pages as pictures), and the
// print dialog and preview running the same printing routine.
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QToolButton>
#include <filesystem>

#include "ReportsSupport.h"
#include "reports/ReportFormUnit.h"
#include "ui/MessageBoxes.h"

namespace mirvex::reports {
namespace {

using namespace mirvex::testing;

// Runs a command through the shell with its output and errors sent to a temporary file named after
// the process id. It reads that file back, deletes it, fails the test unless the command exited
// with status 0, and returns the text.
std::string Shell(const std::string& command) {
    const std::string out = std::filesystem::temp_directory_path() / ("mirvex-print-" + std::to_string(::getpid()));
    const int raw = std::system((command + " >'" + out + "' 2>&1").c_str());
    std::string text = ReadFile(out);
    std::filesystem::remove(out);
    // WIFEXITED and WEXITSTATUS decode the wait status that std::system returns on POSIX.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command << "\n" << text;
    return text;
}

class ReportPrinting : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<TSingleRecord> records;
        for (int i = 0; i < 50; ++i) {
            // When i % 7 == 3 (i = 3, 10, 17, ...) the name is empty and prints as «Аноним».
            // Durations run 61 s, 122 s and so on, up to 3050 s.
            TSingleRecord r = Session(i % 7 == 3 ? "" : "Пользователь " + std::to_string(i + 1),
                                      At(2024, 4, 1 + i % 28, 8 + i % 9, i % 60, 0), 61.0 * (i + 1));
            // Marks cycle through 2 to 5, and the text mark alternates with the parity of i.
            r.Mark = 2 + i % 4;
            r.StrMark = Cp1251(i % 2 ? "хорошо" : "удовлетворительно");
            r.Answers.resize(static_cast<std::size_t>(10 + i % 5));
            // Every third record (i = 0, 3, ..., 48) has a remark. The last is «Заметка к сеансу
            // 49».
            if (i % 3 == 0) r.Remarks = Cp1251("Заметка к сеансу " + std::to_string(i + 1) + ": время вышло");
            records.push_back(r);
        }
        WriteStatistics(folder.Path("stat.dat"), records);
        statistic.LoadFromFile(folder.Path("stat.dat"));
        report.Prepare(folder.Path("test.mxt"), &statistic);
        // A fixed window size keeps the column widths, and so the printed layout, the same on
        // every run.
        report.resize(1280, 800);
        report.show();
        QApplication::processEvents();
    }

    TScratchFolder folder{"print"};
    TStatistic statistic;
    TfReport report;
};

TEST_F(ReportPrinting, FiftyRowsPrintToLandscapeA4PdfWithTitleHeadersAndPreviewLines) {
    const std::string pdf = folder.Path("report.pdf");
    // The report's own printer, whose page setup is expected to give A4 landscape.
    QPrinter& printer = report.Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    report.print(&printer);
    ASSERT_TRUE(std::filesystem::exists(pdf));

    const std::string info = Shell("pdfinfo '" + pdf + "'");
    // A4 landscape: 842 x 595 points.
    EXPECT_NE(info.find("Page size:       842 x 595 pts (A4)"), std::string::npos) << info;
    const std::string fonts = Shell("pdffonts '" + pdf + "'");
    EXPECT_NE(fonts.find("LiberationSerif-Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("LiberationSerif"), std::string::npos) << fonts;

    const std::string text = Shell("pdftotext -layout '" + pdf + "' -");
    // Counts occurrences of a text. Each search restarts one byte after the last match.
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Статистика Tervan"), 1u);
    // pdftotext ends every page with a form feed, so their number is the page count.
    const std::size_t pages = count("\f");
    EXPECT_GE(pages, 2u);
    // Column headers on every page; the log column never.
    EXPECT_EQ(count("Продолжительность"), pages);
    EXPECT_EQ(count("Лог"), 0u);
    EXPECT_NE(text.find("Пользователь 50"), std::string::npos);
    EXPECT_NE(text.find("Аноним"), std::string::npos);
    EXPECT_NE(text.find("Заметка к сеансу 49: время вышло"), std::string::npos);

    // The pages as pictures, for a look by eye when MIRVEX_PRINT_OUT names a
    // folder to keep them in.
    Shell("pdftoppm -r 60 -png '" + pdf + "' '" + folder.Path("page") + "'");
    // pdftoppm names the first page's picture page-1.png.
    EXPECT_TRUE(std::filesystem::exists(folder.Path("page-1.png")));
    // With MIRVEX_PRINT_OUT set, a picture of the window and every PNG and PDF in the scratch
    // folder are copied there.
    if (const char* keep = std::getenv("MIRVEX_PRINT_OUT")) {
        std::filesystem::create_directories(keep);
        report.grab().save(QString::fromStdString((std::filesystem::path(keep) / "window.png").string()));
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".png" || entry.path().extension() == ".pdf")
                std::filesystem::copy_file(entry.path(), std::filesystem::path(keep) / entry.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(ReportPrinting, RowsMoveToTheNextPageWholeAndGroupsPrintAsBands) {
    // The layout the printer is given. Eight columns: the nine visible grid columns without the
    // log column.
    const TPrintTable flat = report.PrintLayout();
    EXPECT_EQ(flat.Title, QString::fromUtf8("Статистика Tervan"));
    ASSERT_EQ(flat.Rows.size(), 50u);
    EXPECT_EQ(flat.Columns.size(), 8u);
    for (const auto& c : flat.Columns) EXPECT_NE(c.Caption, QString::fromUtf8("Лог"));
    // Record 1 (i = 0) has a remark. With the remarks column hidden, the remark becomes the row's
    // preview line.
    EXPECT_EQ(flat.Rows[0].Preview, QString::fromUtf8("Заметка к сеансу 1: время вышло"));
    // With the remarks as a column, no preview lines and one more column.
    report.RemarksCheck()->click();
    const TPrintTable withColumn = report.PrintLayout();
    EXPECT_EQ(withColumn.Columns.size(), 9u);
    EXPECT_TRUE(withColumn.Rows[0].Preview.isEmpty());

    report.Model().SetGrouping({TReportModel::colStrMark});
    const TPrintTable grouped = report.PrintLayout();
    // Fifty records plus two group bands, one for each text mark.
    ASSERT_EQ(grouped.Rows.size(), 52u);
    EXPECT_TRUE(grouped.Rows[0].Group);
    // The band gives the column caption, the value and the number of records. The 25 even-indexed
    // records have this mark.
    EXPECT_EQ(grouped.Rows[0].Text, QString::fromUtf8("Текстовая оценка: удовлетворительно (25)"));
    // Records under a band are one level deeper than the band.
    EXPECT_EQ(grouped.Rows[1].Level, 1);

    // A tall table on few pages: the page count grows with the rows, and
    // nothing is lost at page ends.
    QPrinter printer(QPrinter::HighResolution);
    // Gives this printer the report's page setup before printing the grouped table.
    SetupReportPage(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder.Path("grouped.pdf")));
    // PrintTable returns the number of pages it printed.
    const int pages = PrintTable(&printer, grouped);
    EXPECT_GE(pages, 2);
    const std::string text = Shell("pdftotext '" + folder.Path("grouped.pdf") + "' -");
    // Users are numbered i + 1, so i % 7 == 4 skips the anonymous records (i = 4 is record index
    // 3). The "\n" makes "Пользователь 1" not match inside "Пользователь 10" and shows the name
    // was not split across lines.
    for (int i = 1; i <= 50; ++i)
        if (i % 7 != 4) {
            EXPECT_NE(text.find("Пользователь " + std::to_string(i) + "\n"), std::string::npos) << i;
        }
}

TEST_F(ReportPrinting, PreviewAndPrintDialogUseThePrintRoutine) {
    int previewPages = 0;
    // A zero timer runs once the preview dialog's own event loop is running. It reads the page
    // count and rejects the dialog so the click returns.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        previewPages = dialog->findChild<QPrintPreviewWidget*>()->pageCount();
        dialog->reject();
    });
    report.findChild<QToolButton*>("btnPreview")->click();
    EXPECT_GE(previewPages, 2);

    const std::string pdf = folder.Path("dialog.pdf");
    // With PDF output set, accepting the print dialog writes the file.
    report.Printer().setOutputFormat(QPrinter::PdfFormat);
    report.Printer().setOutputFileName(QString::fromStdString(pdf));
    bool dialogShown = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialogShown = true;
        dialog->accept();
    });
    report.findChild<QToolButton*>("btnPrint")->click();
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // The print dialog leaves the printer in landscape.
    EXPECT_EQ(report.Printer().pageLayout().orientation(), QPageLayout::Landscape);
}

}  // namespace
}  // namespace mirvex::reports

// The testing-log window: the parsing rules of log texts, the icons, the
// modal show, and the text and spreadsheet exports read back from disk.
#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QPushButton>
#include <filesystem>

#include "ReportsSupport.h"
#include "reports/ReportIcons.h"
#include "reports/ShellOpen.h"
#include "reports/TestLogFormUnit.h"
#include "reports/ViewExport.h"
#include "statistics/TestingLog.h"
#include "ui/MessageBoxes.h"

namespace mirvex::reports {
namespace {

using namespace mirvex::testing;
using namespace std::string_literals;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

struct ParseCase {
    const char* name;
    std::string text;
    std::vector<TLogLine> lines;
};

// Each entry ends at a NUL. Its first two characters are the code, the text up to the first tab is
// the time, and the text after the last tab is the message. For example "09t\tpart one\tpart two"
// gives code 9, time "t" and message "part two". Text after the final NUL is dropped, and so is
// any entry that is empty.
TEST(LogParsing, EntriesEndAtNulsAndSplitAtTheirFirstAndLastTabs) {
    const ParseCase cases[] = {
        {"empty text", "", {}},
        {"code, time, tab, message", "0301.02.2024 9:05:07\tВопрос 1\0"s, {{3, "01.02.2024 9:05:07", U("Вопрос 1")}}},
        {"last entry without its NUL is left out", "01a\tstart\0" "04b\tright"s, {{1, "a", "start"}}},
        {"no tab: empty time, the rest is the message", "06no tab here\0"s, {{6, "", "no tab here"}}},
        {"tab inside the message: text after the last", "09t\tpart one\tpart two\0"s, {{9, "t", "part two"}}},
        {"empty entries make no line", "\0\0" "05t\tdone\0\0"s, {{5, "t", "done"}}},
        {"code that is not a number reads as 0", "xyT\tm\0"s, {{0, "T", "m"}}},
        {"one character only", "7\0"s, {{7, "", ""}}},
        {"code outside the icons", "99t\tm\0"s, {{99, "t", "m"}}},
        {"line breaks stay in the message", "02t\tline 1\r\nline 2\0"s, {{2, "t", "line 1\r\nline 2"}}},
        {"code page 1251 text", "08t\tИванов Ё\0"s, {{8, "t", U("Иванов Ё")}}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is converted to code page 1251, the form in which logs are stored. Expected
        // messages are compared as decoded QStrings, so the cyrillic cases also check that
        // decoding.
        const std::vector<TLogLine> lines = ParseLogLines(Cp1251(c.text));
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].Code, c.lines[i].Code);
            EXPECT_EQ(lines[i].TimeText, c.lines[i].TimeText);
            EXPECT_EQ(lines[i].Message, c.lines[i].Message);
        }
    }
}

// Entries built by FormatLogEntry are parsed here, so the writer and this reader must agree on the
// code, time and tab layout. TLogCode::Started reads back as code 1 and Skipped as code 11.
TEST(LogParsing, ReadsWhatTheEngineWrites) {
    const TDateTime when = At(2024, 3, 15, 14, 30, 5);
    const std::string log = FormatLogEntry(TLogCode::Started, when, Cp1251("Начало: 10 вопросов")) +
                            FormatLogEntry(TLogCode::Skipped, when, "q");
    const std::vector<TLogLine> lines = ParseLogLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Code, 1);
    EXPECT_EQ(lines[0].TimeText, "15.03.2024 14:30:05");
    EXPECT_EQ(lines[0].Message, U("Начало: 10 вопросов"));
    EXPECT_EQ(lines[1].Code, 11);
}

// Each code from 0 to kLogIconCount - 1 must give a 16×16 pixmap with at least one pixel that is
// not fully transparent. Codes just outside that range, -1 and 12, must give a null pixmap.
TEST(LogIcons, TwelveDistinctDrawnIconsAndNoneOutside) {
    std::vector<QImage> images;
    for (int code = 0; code < kLogIconCount; ++code) {
        const QPixmap icon = LogIcon(code);
        ASSERT_FALSE(icon.isNull()) << code;
        EXPECT_EQ(icon.size(), QSize(16, 16));
        const QImage image = icon.toImage();
        // Something is drawn: not every pixel is transparent.
        bool drawn = false;
        for (int y = 0; y < 16 && !drawn; ++y)
            for (int x = 0; x < 16 && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << code;
        // Every new icon is compared with every earlier one, so any two codes that share an image
        // fail here.
        for (std::size_t other = 0; other < images.size(); ++other) EXPECT_NE(image, images[other]) << code << " " << other;
        images.push_back(image);
    }
    EXPECT_TRUE(LogIcon(-1).isNull());
    EXPECT_TRUE(LogIcon(12).isNull());
}

class TestLogWindow : public ::testing::Test {
protected:
    TestLogWindow() {
        // Shown messages are cleared so that ShownMessages() only holds what this test caused.
        // Message boxes answer Ok without waiting, and documents that would be opened are only
        // recorded in `opened`.
        ui::ClearShownMessages();
        ui::SetDefaultAnswer(QMessageBox::Ok);
        SetOpenDocumentHook([this](const QString& path) { opened.push_back(path); });
    }
    // The hook and the default answer are reset, so that tests run after this fixture see neither
    // of them.
    ~TestLogWindow() override {
        SetOpenDocumentHook(nullptr);
        ui::SetDefaultAnswer(std::nullopt);
    }
    // Three entries: a question put, a right answer over two lines, an
    // entry with an unknown code.
    static std::string Log() {
        // The third entry has code 42, for which no icon exists. The second entry's message has a
        // line break, which is used for the row-height and export checks.
        return Cp1251("0301.02.2024 9:05:07\tВопрос 1\0" "0401.02.2024 9:05:20\tВерно\nвторая строка\0"
                      "4201.02.2024 9:06:00\tчужая\0"s);
    }
    TScratchFolder folder{"testlog"};
    // Paths handed to the open-document hook, in call order; a successful export adds exactly one.
    std::vector<QString> opened;
};

TEST_F(TestLogWindow, ShowsEachEntryWithItsIconTimeAndMessage) {
    TfTestLog window;
    window.LoadLog(Log());
    EXPECT_EQ(window.windowTitle(), U("Журнал тестирования"));
    const QAbstractItemModel& m = *window.Table()->model();
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), U("Тип"));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), U("Время"));
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), U("Сообщение"));
    EXPECT_EQ(m.data(m.index(0, 0), Qt::DecorationRole).value<QPixmap>().toImage(), LogIcon(3).toImage());
    EXPECT_EQ(m.data(m.index(1, 0), Qt::DecorationRole).value<QPixmap>().toImage(), LogIcon(4).toImage());
    // Code 42 has no icon, so the row has no decoration at all rather than an empty pixmap.
    EXPECT_FALSE(m.data(m.index(2, 0), Qt::DecorationRole).isValid());
    // The icon column carries only the image and no display text.
    EXPECT_TRUE(m.data(m.index(0, 0)).toString().isEmpty());
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "01.02.2024 9:05:07");
    EXPECT_EQ(m.data(m.index(1, 2)).toString(), U("Верно\nвторая строка"));
    // Loading again replaces the lines.
    window.LoadLog("");
    EXPECT_EQ(m.rowCount(), 0);

    window.SetMessageCaption(U("Имя пользователя"));
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), U("Имя пользователя"));
    // The icon and time columns keep fixed widths of 25 and 130 after a reload and a caption
    // change.
    EXPECT_EQ(window.Table()->header()->sectionSize(0), 25);
    EXPECT_EQ(window.Table()->header()->sectionSize(1), 130);
}

// WhenShown has to be armed before ShowTestLog, because ShowTestLog blocks inside the window's
// modal loop. The loop ends only when the timer callback clicks btnOk.
TEST_F(TestLogWindow, ShowTestLogRunsModallyAndTheTwoLineEntryIsTaller) {
    bool seen = false;
    WhenShown<TfTestLog>([&](TfTestLog& window) {
        seen = true;
        EXPECT_TRUE(window.isModal());
        EXPECT_EQ(window.windowTitle(), U("Журнал тестирования"));
        EXPECT_EQ(window.Table()->model()->rowCount(), 3);
        QTreeView* t = window.Table();
        // Row 1's message spans two lines, so its cell must be taller than the one-line cell of
        // row 0.
        EXPECT_GT(t->visualRect(t->model()->index(1, 2)).height(), t->visualRect(t->model()->index(0, 2)).height());
        window.findChild<QPushButton*>("btnOk")->click();
    });
    ShowTestLog(nullptr, Log());
    EXPECT_TRUE(seen);
    // The window was freed.
    for (auto* form : ui::TStackedModalForm::OpenStackedForms()) EXPECT_EQ(dynamic_cast<TfTestLog*>(form), nullptr);
}

TEST_F(TestLogWindow, TextExportStartsWithTheCaptionsAndAnEmptyLine) {
    TfTestLog window;
    window.LoadLog(Log());
    const std::string path = folder.Path("log.txt");
    ui::SetNextFileName(QString::fromStdString(path));
    window.findChild<QAction*>("N1")->trigger();
    // The export writes the captions, one empty line, and then one line per entry with an empty
    // icon column. The line break inside a message is written as CRLF, and the whole file is in
    // code page 1251.
    EXPECT_EQ(ReadFile(path), Cp1251("Тип\tВремя\tСообщение\r\n\r\n"
                                     "\t01.02.2024 9:05:07\tВопрос 1\r\n"
                                     "\t01.02.2024 9:05:20\tВерно\r\nвторая строка\r\n"
                                     "\t01.02.2024 9:06:00\tчужая\r\n"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QString::fromStdString(path));

    // Cancelling the dialog writes and opens nothing.
    ui::SetNextFileName(QString());
    // An empty name from SetNextFileName stands for a cancelled save dialog, so `opened` keeps its
    // single path.
    window.findChild<QAction*>("N1")->trigger();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(TestLogWindow, SpreadsheetHasAGreyBorderedHeaderAnEmptyIconColumnAndFittedWidths) {
    TfTestLog window;
    window.LoadLog(Log());
    const std::string path = folder.Path("log.xlsx");
    ui::SetNextFileName(QString::fromStdString(path));
    const QAction* excel = window.findChild<QAction*>("Excel1");
    ASSERT_NE(excel, nullptr);
    EXPECT_EQ(excel->text(), U("Сохранить журнал как Excel-файл "));
    window.findChild<QAction*>("Excel1")->trigger();
    ASSERT_EQ(opened.size(), 1u);

    // ReadWorkbook runs the reader script on the file and returns its JSON: the cell values per
    // row, the fill colour and border style per row and column, and the column widths by key.
    const QJsonObject book = ReadWorkbook(path, folder.string());
    const QJsonArray rows = book["rows"].toArray();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{U("Тип"), U("Время"), U("Сообщение")}));
    EXPECT_EQ(rows[2].toArray(), (QJsonArray{QJsonValue(), "01.02.2024 9:05:20", U("Верно\nвторая строка")}));
    // Every data row leaves the icon column empty, matching the text export.
    for (int r = 1; r < 4; ++r) EXPECT_TRUE(rows[r].toArray()[0].isNull()) << r;
    const QJsonArray fills = book["fills"].toArray();
    for (int c = 0; c < 3; ++c) {
        // Only the header row is filled grey; the first data row has no fill.
        EXPECT_EQ(fills[0].toArray()[c].toString(), "FF808080") << c;
        EXPECT_TRUE(fills[1].toArray()[c].isNull()) << c;
    }
    const QJsonArray borders = book["borders"].toArray();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(borders[r].toArray()[c].toString(), "thin") << r << "," << c;
    // Widths follow the content: the icon column is the narrowest, the
    // time column fits its 18 characters.
    const QJsonObject widths = book["widths"].toObject();
    // The time text "01.02.2024 9:05:07" has 18 characters: 10 for the date, 1 space and 7 for the
    // time. The column must be at least that wide but under 30, and wider than the icon column.
    EXPECT_LT(widths["1"].toDouble(), widths["2"].toDouble());
    EXPECT_GE(widths["2"].toDouble(), 18);
    EXPECT_LT(widths["2"].toDouble(), 30);
}

TEST_F(TestLogWindow, UnwritableWorkbookShowsTheSpreadsheetMessageAndOpensNothing) {
    TfTestLog window;
    window.LoadLog(Log());
    ui::SetNextFileName(QString::fromStdString(folder.Path("missing/log.xlsx")));
    window.findChild<QAction*>("Excel1")->trigger();
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(ui::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::ShownMessages()[0].Caption, U(kSpreadsheetFailureCaption));
    EXPECT_EQ(ui::ShownMessages()[0].Text,
              U("Не удалось сохранить файл «") + QString::fromStdString(folder.Path("missing/log.xlsx")) +
                  U("»: папка «") + QString::fromStdString(folder.Path("missing")) + U("» не существует."));
    EXPECT_EQ(ui::ShownMessages()[0].Icon, QMessageBox::Critical);
    // The failed export must not create the missing folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("missing")));
    // With no window to export, ExportToSpreadsheet reports failure by returning false.
    EXPECT_FALSE(ExportToSpreadsheet(nullptr, QString::fromStdString(folder.Path("x.xlsx"))));
}

}  // namespace
}  // namespace mirvex::reports

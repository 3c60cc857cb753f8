// The session report over real statistics files: its rows and texts, the
// remarks mode, removing rows from the view and records from the file,
// sorting, grouping, the log button and the exports read back by other
// programs.
#include <QAction>
#include <QCheckBox>
#include <QJsonArray>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <limits>

#include "ReportsSupport.h"
#include "reports/ReportFormUnit.h"
#include "reports/ShellOpen.h"
#include "reports/TestLogFormUnit.h"
#include "reports/ViewExport.h"
#include "statistics/TestingLog.h"
#include "ui/MessageBoxes.h"

namespace mirvex::reports {
namespace {

using namespace mirvex::testing;
using M = TReportModel;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Durations are rounded to whole seconds. 59.6 s gives 60 s, "1 мин.", and 0.4 s gives 0, an empty
// text. Zero seconds are omitted ("2 мин."), and a text without minutes starts with a space (" 5
// сек."). Negative, NaN and huge spans give an empty text.
TEST(DurationText, MinutesAndSecondsOfTheRoundedDuration) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {125, "2 мин. 5 сек."}, {120, "2 мин."},  {5, " 5 сек."},   {0, ""},          {59.6, "1 мин."},
        {59.4, " 59 сек."},     {0.4, ""},        {-30, ""},        {3600, "60 мин."}, {7261.6, "121 мин. 2 сек."},
    };
    const TDateTime start = At(2024, 3, 15, 9, 5, 7);
    for (const auto& c : cases)
        EXPECT_EQ(DurationText(start, start + c.seconds / 86400.0), U(c.text)) << c.seconds;
    EXPECT_EQ(DurationText(0, std::numeric_limits<double>::quiet_NaN()), QString());
    EXPECT_EQ(DurationText(0, 1e300), QString());
}

class ReportWindow : public ::testing::Test {
protected:
    ReportWindow() {
        ui::ClearShownMessages();
        ui::SetDefaultAnswer(QMessageBox::Ok);
        SetOpenDocumentHook([this](const QString& path) { opened.push_back(path); });
    }
    ~ReportWindow() override {
        SetOpenDocumentHook(nullptr);
        ui::SetDefaultAnswer(std::nullopt);
    }

    // Loads the statistics and shows the report without its modal loop.
    TfReport& Show() {
        // Loaded at this point, so a test can change the file first.
        statistic.LoadFromFile(stat);
        report = std::make_unique<TfReport>();
        report->Prepare(folder.Path("test.mxt"), &statistic);
        report->resize(1200, 700);
        report->show();
        // Lets the window finish showing and laying out before its geometry is read.
        QApplication::processEvents();
        return *report;
    }
    M& Model() { return report->Model(); }
    QModelIndex RowIndex(int row, int column = 0) { return Model().index(row, column); }
    // RecIds of the top-level rows in view order. It is meant for the ungrouped view, where every
    // top-level row is a record.
    std::vector<int> ShownRecIds() {
        std::vector<int> ids;
        for (int r = 0; r < Model().rowCount(); ++r) ids.push_back(Model().RowAt(RowIndex(r))->RecId);
        return ids;
    }
    // Clicks 5 px below the row's top, so the click lands on the row itself and not on a preview
    // line drawn under it.
    void Click(int row, int column, Qt::KeyboardModifiers modifiers = {}) {
        QTreeView* grid = report->Grid();
        const QRect rect = grid->visualRect(RowIndex(row, column));
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, QPoint(rect.center().x(), rect.top() + 5));
    }
    // Clicks the middle of a header section.
    void ClickHeader(int column) {
        QHeaderView* header = report->Grid()->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                 header->height() / 2));
    }
    QString Status() const { return report->StatusLine()->text(); }
    // Reads a fresh copy of the file, so it shows what is stored, not what the window's statistics
    // object holds.
    std::vector<std::int32_t> IdsInFile() const {
        TStatistic s;
        s.LoadFromFile(stat);
        std::vector<std::int32_t> ids;
        for (int i = 0; i < s.Count(); ++i) ids.push_back(s.Items(i)->Record.Id);
        return ids;
    }
    // Five sessions of users A, B, A, C, B on different days.
    void WriteFive() {
        std::vector<TSingleRecord> records;
        const char* users[] = {"A", "B", "A", "C", "B"};
        // Days 10 to 14 January, durations 60 s to 300 s. RecIds 1 and 3 are A, 2 and 5 are B, 4
        // is C.
        for (int i = 0; i < 5; ++i) records.push_back(Session(users[i], At(2024, 1, 10 + i, 9, 0, 0), 60.0 * (i + 1)));
        WriteStatistics(stat, records);
    }

    TScratchFolder folder{"report"};
    std::string stat = folder.Path("stat.dat");
    TStatistic statistic;
    std::unique_ptr<TfReport> report;
    std::vector<QString> opened;
};

TEST_F(ReportWindow, FileWithoutRecordsOpensAnEmptyGridAndTheControlsAsDesigned) {
    // One record is written and then deleted, leaving a file that exists but holds no records.
    WriteStatistics(stat, {Session("A", At(2024, 1, 1, 9, 0, 0), 1)});
    {
        TStatistic s;
        s.LoadFromFile(stat);
        s.Delete(0);
    }
    ASSERT_TRUE(std::filesystem::exists(stat));
    TfReport& w = Show();
    EXPECT_EQ(Model().rowCount(), 0);
    EXPECT_EQ(Status(), U("Общее число записей: 0"));
    EXPECT_TRUE(w.isMaximized());

    const struct {
        const char* name;
        const char* hint;
    } buttons[] = {
        {"btnClear", "Удалить выделенное из списка ..."},
        {"btnClearStat", "Безвозвратно удалить выделенные записи"},
        {"btnPreview", "Предварительный просмотр"},
        {"btnPrint", "Печать ..."},
        {"btnAnalizeTest", "Анализ статистики по вопросам"},
        {"btnClose", "Закрыть окно"},
    };
    // The buttons must be laid out left to right in this order. btnExport is checked to sit
    // between print and analysis.
    int lastX = -1;
    for (const auto& b : buttons) {
        const QToolButton* button = w.findChild<QToolButton*>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->toolTip(), U(b.hint)) << b.name;
        EXPECT_FALSE(button->icon().isNull()) << b.name;
        if (std::string(b.name) == "btnAnalizeTest") {
            // The export button sits between print and analysis.
            EXPECT_GT(w.findChild<QToolButton*>("btnExport")->x(), lastX);
            lastX = w.findChild<QToolButton*>("btnExport")->x();
        }
        EXPECT_GT(button->x(), lastX) << b.name;
        lastX = button->x();
    }
    EXPECT_EQ(w.findChild<QToolButton*>("btnExport")->text(), U("Экспорт"));
    const struct {
        const char* name;
        const char* text;
    } items[] = {{"NExcel", "В файл Excel"}, {"NTxt", "В файл txt"}, {"NHtml", "В файл html"}};
    for (const auto& i : items) {
        const QAction* action = w.findChild<QAction*>(i.name);
        ASSERT_NE(action, nullptr) << i.name;
        EXPECT_EQ(action->text(), U(i.text));
    }
    EXPECT_EQ(w.RemarksCheck()->text(), U("Показывать заметки теста в отдельном стобце"));
    EXPECT_FALSE(w.RemarksCheck()->isChecked());

    // Columns: captions, the hidden ones, the fixed widths.
    const char* captions[] = {"№",        "Дата",          "Время",  "Пользователь",       "Продолжительность",
                              "Вопросов", "Сетевой адрес", "Статус", "Наименование теста", "Лог",
                              "Оценка",   "Текстовая оценка", "Заметки"};
    for (int c = 0; c < M::kColumnCount; ++c) EXPECT_EQ(Model().headerData(c, Qt::Horizontal).toString(), U(captions[c]));
    // NetAddr, Verified, Test and Remarks start hidden.
    EXPECT_EQ(w.Grid()->VisibleColumns(), (std::vector<int>{M::colRecId, M::colDate, M::colTime, M::colUser,
                                                             M::colTestingTime, M::colQuestsCount, M::colLog,
                                                             M::colMark, M::colStrMark}));
    EXPECT_EQ(w.Grid()->header()->sectionSize(M::colRecId), 30);
    EXPECT_EQ(w.Grid()->header()->sectionSize(M::colLog), 25);
    // The visible columns fill the grid's width.
    EXPECT_EQ(w.Grid()->header()->length(), w.Grid()->viewport()->width());
    // The grouping panel shows its hint while empty.
    const QLabel* hint = w.GroupPanel()->findChild<QLabel*>("lbGroupHint");
    EXPECT_EQ(hint->text(), U("Перетаскивайте заголовки столбцов в эту область для группировки"));
    EXPECT_TRUE(hint->isVisible());
}

TEST_F(ReportWindow, RowsShowTheRecordsTextsInLoadOrder) {
    // 59.6 s rounds to 60 s, shown as "1 мин.".
    TSingleRecord a = Session("Иванов И.", At(2024, 3, 15, 9, 5, 7), 59.6);
    a.Mark = 4.5;
    a.StrMark = Cp1251("хорошо");
    a.NetAddr = "PC-1";
    a.Answers = {{0, TOutcome::Right}, {1, TOutcome::Wrong}, {2, TOutcome::Skipped}};
    // A name of spaces and a tab counts as no name and shows as «Аноним».
    TSingleRecord b = Session(" \t ", At(2024, 3, 16, 14, 0, 0), 125);
    b.Mark = 5;
    // A record of an older program whose script left the mark infinite.
    TSingleRecord c = Session("Петров", At(2024, 3, 17, 8, 0, 0), 10);
    // A NaN mark and an infinite mark both show as -1.
    c.Mark = std::numeric_limits<double>::quiet_NaN();
    TSingleRecord d = c;
    d.Mark = std::numeric_limits<double>::infinity();
    WriteStatistics(stat, {a, b, c, d});
    Show();
    ASSERT_EQ(Model().rowCount(), 4);
    const auto text = [&](int row, int column) { return Model().data(RowIndex(row, column)).toString(); };
    EXPECT_EQ(Model().data(RowIndex(0, M::colRecId)).toInt(), 1);
    EXPECT_EQ(text(0, M::colDate), "15.03.2024");
    // The hour has no leading zero.
    EXPECT_EQ(text(0, M::colTime), "9:05:07");
    EXPECT_EQ(text(0, M::colUser), U("Иванов И."));
    EXPECT_EQ(text(0, M::colTestingTime), U("1 мин."));
    // The number of questions is the number of recorded answers, three here.
    EXPECT_EQ(Model().data(RowIndex(0, M::colQuestsCount)).toInt(), 3);
    EXPECT_EQ(text(0, M::colNetAddr), "PC-1");
    EXPECT_EQ(text(0, M::colMark), "4,5");
    EXPECT_EQ(text(0, M::colStrMark), U("хорошо"));
    EXPECT_TRUE(text(0, M::colVerified).isEmpty());
    EXPECT_TRUE(text(0, M::colTest).isEmpty());
    EXPECT_TRUE(text(0, M::colLog).isEmpty());
    EXPECT_EQ(text(1, M::colUser), U("Аноним"));
    EXPECT_EQ(text(1, M::colTestingTime), U("2 мин. 5 сек."));
    EXPECT_EQ(text(1, M::colMark), "5");
    EXPECT_EQ(text(2, M::colMark), "-1");
    EXPECT_EQ(text(3, M::colMark), "-1");
    // RecId numbers the rows from 1 in load order, while StatRecId is the record's Id in the file.
    // They agree here because nothing has been deleted.
    EXPECT_EQ(Model().RowAt(RowIndex(1))->StatRecId, 2);
    EXPECT_EQ(Model().RowAt(RowIndex(1))->Ptr, statistic.Items(1));
    EXPECT_EQ(Status(), U("Общее число записей: 4"));
    // No cell can be edited.
    for (int c = 0; c < M::kColumnCount; ++c) EXPECT_FALSE(Model().flags(RowIndex(0, c)) & Qt::ItemIsEditable);
}

TEST_F(ReportWindow, RemarksMoveBetweenPreviewLinesAndTheirColumn) {
    TSingleRecord a = Session("A", At(2024, 1, 1, 9, 0, 0), 60);
    a.Remarks = Cp1251("Заметка сценария");
    WriteStatistics(stat, {a, Session("B", At(2024, 1, 2, 9, 0, 0), 60)});
    TfReport& w = Show();
    TReportView* grid = w.Grid();
    // Unchecked: the column is hidden and the remarks form a line under the
    // row, painted in the preview colour.
    const auto previewPixels = [&] {
        const QImage image = grid->viewport()->grab().toImage();
        const QRect row = grid->visualRect(RowIndex(0, M::colDate));
        int count = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.blue() > 90 && c.red() < 70 && c.green() < 70;
            }
        return count;
    };
    EXPECT_TRUE(grid->isColumnHidden(M::colRemarks));
    EXPECT_TRUE(grid->Preview());
    // Only row 0 has a remark, so only it is taller, by its preview line.
    const int withLine = grid->visualRect(RowIndex(0, M::colDate)).height();
    const int without = grid->visualRect(RowIndex(1, M::colDate)).height();
    EXPECT_GT(withLine, without);
    EXPECT_GT(previewPixels(), 20);

    QTest::mouseClick(w.RemarksCheck(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(w.RemarksCheck()->isChecked());
    EXPECT_FALSE(grid->isColumnHidden(M::colRemarks));
    EXPECT_FALSE(grid->Preview());
    // With the remarks in their column, both rows have the same height again.
    EXPECT_EQ(grid->visualRect(RowIndex(0, M::colDate)).height(), grid->visualRect(RowIndex(1, M::colDate)).height());
    EXPECT_EQ(previewPixels(), 0);
    EXPECT_EQ(Model().data(RowIndex(0, M::colRemarks)).toString(), U("Заметка сценария"));
    // The newly shown column still leaves the columns filling the grid's width.
    EXPECT_EQ(grid->header()->length(), grid->viewport()->width());

    QTest::mouseClick(w.RemarksCheck(), Qt::LeftButton);
    EXPECT_TRUE(grid->isColumnHidden(M::colRemarks));
    EXPECT_TRUE(grid->Preview());
}

TEST_F(ReportWindow, EverySecondRowIsPaintedInTheTooltipColour) {
    WriteFive();
    TfReport& w = Show();
    EXPECT_TRUE(w.Grid()->alternatingRowColors());
    // Alternate rows use the palette's tooltip colour.
    EXPECT_EQ(w.Grid()->palette().color(QPalette::AlternateBase), w.Grid()->palette().color(QPalette::ToolTipBase));
    // Colours are sampled 3 px inside the right edge of the text-mark cell, where no text is
    // drawn. Even rows have the base colour and odd rows the tooltip colour.
    const QImage image = w.Grid()->viewport()->grab().toImage();
    const auto background = [&](int row) {
        const QRect r = w.Grid()->visualRect(RowIndex(row, M::colStrMark));
        return image.pixelColor(r.right() - 3, r.center().y());
    };
    const QColor tip = w.Grid()->palette().color(QPalette::ToolTipBase);
    EXPECT_NE(background(0), tip);
    EXPECT_EQ(background(1), tip);
    EXPECT_NE(background(2), tip);
    EXPECT_EQ(background(3), tip);
}

TEST_F(ReportWindow, RemovingThreeRowsAsksAboutThreeAndLeavesTheFile) {
    WriteFive();
    TfReport& w = Show();
    // Nothing selected: the information message and nothing else.
    w.findChild<QToolButton*>("btnClear")->click();
    ASSERT_EQ(ui::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::ShownMessages()[0].Caption, U("Ничего не выделено"));
    EXPECT_EQ(ui::ShownMessages()[0].Text, U("Для удаления необходимо выделить одну или несколько записей"));
    EXPECT_EQ(ui::ShownMessages()[0].Icon, QMessageBox::Information);

    // Ctrl-clicks select rows 0, 2 and 3, which are RecIds 1, 3 and 4.
    Click(0, M::colUser);
    Click(2, M::colUser, Qt::ControlModifier);
    Click(3, M::colUser, Qt::ControlModifier);
    ASSERT_EQ(w.SelectedRows().size(), 3u);
    // Cancel keeps every row.
    ui::ClearShownMessages();
    // Cancel answers only the next question, so the later click falls back to Ok.
    ui::SetNextMessageAnswer(QMessageBox::Cancel);
    w.findChild<QToolButton*>("btnClear")->click();
    EXPECT_EQ(Model().rowCount(), 5);

    ui::ClearShownMessages();
    w.findChild<QToolButton*>("btnClear")->click();
    ASSERT_EQ(ui::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::ShownMessages()[0].Caption, U("Очистка списка"));
    EXPECT_EQ(ui::ShownMessages()[0].Text, U("Убрать выделенные записи (3 шт.) из списка?"));
    EXPECT_EQ(ui::ShownMessages()[0].Icon, QMessageBox::Question);
    EXPECT_EQ(ShownRecIds(), (std::vector<int>{2, 5}));
    EXPECT_EQ(Status(), U("Общее число записей: 2"));
    // Removing rows from the list leaves the file and the loaded statistics with all five records.
    EXPECT_EQ(IdsInFile(), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(statistic.Count(), 5);
}

TEST_F(ReportWindow, DeletingRecordsWhenIdAndRecIdDifferRemovesExactlyThoseRecords) {
    WriteFive();
    {
        // An earlier viewing deleted the first two records.
        TStatistic s;
        s.LoadFromFile(stat);
        s.Delete(0);
        s.Delete(0);
    }
    TfReport& w = Show();
    // File Ids 3, 4 and 5 show as RecIds 1, 2 and 3. Selecting rows 1 and 2 must delete Ids 4 and
    // 5. Going by row numbers 2 and 3 would point at Id 2, which is gone, and Id 3, which must
    // stay.
    ASSERT_EQ(ShownRecIds(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Model().RowAt(RowIndex(1))->StatRecId, 4);

    Click(1, M::colDate);
    Click(2, M::colDate, Qt::ControlModifier);
    // Cancelling the question deletes nothing from the file.
    ui::SetNextMessageAnswer(QMessageBox::Cancel);
    w.findChild<QToolButton*>("btnClearStat")->click();
    EXPECT_EQ(IdsInFile(), (std::vector<std::int32_t>{3, 4, 5}));

    ui::ClearShownMessages();
    w.findChild<QToolButton*>("btnClearStat")->click();
    ASSERT_EQ(ui::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::ShownMessages()[0].Caption, U("Удаление записей из статистики"));
    EXPECT_EQ(ui::ShownMessages()[0].Text,
              U("Выделенные записи (2 шт.) будут безвозвратно удалены из статистики. Продолжить?"));
    EXPECT_EQ(ui::ShownMessages()[0].Icon, QMessageBox::Question);
    EXPECT_EQ(ShownRecIds(), (std::vector<int>{1}));
    EXPECT_EQ(Status(), U("Общее число записей: 1"));
    EXPECT_EQ(IdsInFile(), (std::vector<std::int32_t>{3}));
}

TEST_F(ReportWindow, RecordsSharingAnIdAreDeletedByTheRowThatShowsThem) {
    TSingleRecord first = Session("first", At(2024, 1, 1, 9, 0, 0), 60), second = Session("second", At(2024, 1, 2, 9, 0, 0), 60);
    // Both records get Id 7, and WriteStatisticsAsIs keeps the Ids as given.
    first.Id = second.Id = 7;
    WriteStatisticsAsIs(stat, {first, second});
    TfReport& w = Show();
    Click(1, M::colUser);
    // Deleting row 1 removes "second" only. The record is found through the row, not through the
    // shared Id.
    w.findChild<QToolButton*>("btnClearStat")->click();
    TStatistic s;
    s.LoadFromFile(stat);
    ASSERT_EQ(s.Count(), 1);
    EXPECT_EQ(s.Items(0)->Record.UserName, "first");
    EXPECT_EQ(Model().data(RowIndex(0, M::colUser)).toString(), "first");
}

TEST_F(ReportWindow, ARecordThatCouldNotBeDeletedKeepsItsRowAndIsReported) {
    WriteFive();
    TfReport& w = Show();
    // The file went away behind the window's back.
    std::filesystem::remove(stat);
    Click(0, M::colUser);
    w.findChild<QToolButton*>("btnClearStat")->click();
    EXPECT_EQ(Model().rowCount(), 5);
    ASSERT_EQ(ui::ShownMessages().size(), 2u);
    EXPECT_EQ(ui::ShownMessages()[1].Icon, QMessageBox::Warning);
    EXPECT_EQ(ui::ShownMessages()[1].Text, U("Не удалось удалить из статистики записей: 1. Они оставлены в списке.\n"
                                             "Причина: ошибка чтения или записи файла."));
    EXPECT_EQ(Status(), U("Общее число записей: 5"));
}

// The report was opened long ago; meanwhile another program deleted the
// second record and a new session took its entry name. Deleting the stale
// row deletes nothing and says so; the other row's record goes.
TEST_F(ReportWindow, AStaleRowDeletesNoOtherRecordAndTheUserIsTold) {
    // Rows 0, 1 and 2 are A, B and C.
    WriteStatistics(stat, {Session("A", At(2024, 1, 1, 9, 0, 0), 60), Session("B", At(2024, 1, 2, 9, 0, 0), 60),
                           Session("C", At(2024, 1, 3, 9, 0, 0), 60)});
    TfReport& w = Show();
    EXPECT_TRUE(w.Notice()->isHidden());
    {
        TStatistic other;
        other.LoadFromFile(stat);
        ASSERT_TRUE(other.Delete(1).Ok());
        const int at = other.Append(Session("D", At(2024, 1, 4, 9, 0, 0), 60));
        ASSERT_GE(at, 0);
        // D reuses the entry name of the deleted B, so B's row now points at an entry that holds
        // another session.
        ASSERT_EQ(other.Items(at)->EntryName, "00000002");
    }
    Click(0, M::colUser);
    Click(1, M::colUser, Qt::ControlModifier);
    ui::ClearShownMessages();
    // A is deleted. B's row is not, because its entry now holds D. The file keeps C and D, and the
    // list keeps B and C.
    w.findChild<QToolButton*>("btnClearStat")->click();
    ASSERT_EQ(ui::ShownMessages().size(), 2u);
    EXPECT_EQ(ui::ShownMessages()[1].Icon, QMessageBox::Warning);
    EXPECT_EQ(ui::ShownMessages()[1].Text,
              U("Записи (1 шт.) не удалены: в файле статистики их уже нет или на их месте теперь другие записи — "
                "файл изменила другая программа. Они оставлены в списке; откройте отчёт заново, чтобы увидеть "
                "статистику такой, какая она сейчас."));
    EXPECT_EQ(Model().data(RowIndex(0, M::colUser)).toString(), "B");
    EXPECT_EQ(Status(), U("Общее число записей: 2"));
    TStatistic now;
    now.LoadFromFile(stat);
    std::vector<std::string> users;
    for (int i = 0; i < now.Count(); ++i) users.push_back(now.Items(i)->Record.UserName);
    EXPECT_EQ(users, (std::vector<std::string>{"C", "D"}));
}

// A file whose index is gone: the records present, in name order, and a
// notice above the grid.
TEST_F(ReportWindow, AFileWithoutItsIndexShowsTheRecordsPresentAndSaysSo) {
    WriteStatisticsAsIs(stat, {Session("first", At(2024, 1, 1, 9, 0, 0), 60), Session("second", At(2024, 1, 2, 9, 0, 0), 60)});
    {
        // The statistics file is a zip archive. Removing its "Index" entry leaves the records
        // without their index.
        TZipArchive archive;
        ASSERT_TRUE(archive.Open(stat).Ok());
        ASSERT_TRUE(archive.Delete("Index"));
        ASSERT_TRUE(archive.Commit().Ok());
    }
    TfReport& w = Show();
    ASSERT_EQ(Model().rowCount(), 2);
    EXPECT_EQ(Model().data(RowIndex(1, M::colUser)).toString(), "second");
    EXPECT_FALSE(w.Notice()->isHidden());
    EXPECT_EQ(w.Notice()->text(),
              U("В файле статистики нет оглавления (записи «Index») или оно повреждено. Показаны все записи, "
                "найденные в файле, в порядке их имён. Следующий записанный результат восстановит оглавление."));
}

TEST_F(ReportWindow, HeaderClicksSortByValueAndKeepTheSelection) {
    // Texts that sort wrongly as texts: dates across years, times across
    // ten o'clock, marks across ten, durations across ten minutes.
    TSingleRecord a = Session("борис", At(2024, 1, 2, 9, 0, 0), 600), b = Session("Алла", At(2023, 12, 10, 10, 0, 0), 59),
                  c = Session("Ёж", At(2023, 12, 31, 8, 30, 0), 125);
    a.Mark = 10;
    b.Mark = 9.5;
    c.Mark = 2;
    WriteStatistics(stat, {a, b, c});
    TfReport& w = Show();
    Click(0, M::colUser);  // select "борис" (RecId 1)
    const struct {
        int column;
        std::vector<int> ascending;
    } cases[] = {
        {M::colDate, {2, 3, 1}},        {M::colTime, {3, 1, 2}}, {M::colMark, {3, 2, 1}},
        {M::colTestingTime, {2, 3, 1}}, {M::colUser, {2, 1, 3}}, {M::colRecId, {1, 2, 3}},
    };
    // Ascending by value: the 2023 dates come before 2024, 8:30 before 10:00, mark 2 before 10,
    // and 59 s before 10 min. The users sort Алла, борис, Ёж, which plain code-point order (Ё
    // before А) would not give. A second click reverses each order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        ClickHeader(c.column);
        EXPECT_EQ(Model().SortColumn(), c.column);
        EXPECT_EQ(ShownRecIds(), c.ascending);
        ClickHeader(c.column);
        EXPECT_EQ(ShownRecIds(), std::vector<int>(c.ascending.rbegin(), c.ascending.rend()));
        // The selection follows record 1 through every sort.
        ASSERT_EQ(w.SelectedRows().size(), 1u);
        EXPECT_EQ(w.SelectedRows()[0]->RecId, 1);
    }
    // The log buttons have no order.
    ClickHeader(M::colLog);
    // A click on the log header leaves the previous sort column (RecId) in place.
    EXPECT_EQ(Model().SortColumn(), M::colRecId);
}

TEST_F(ReportWindow, ColumnsDroppedIntoTheGroupingPanelGroupRowsAndRemovingThemUngroups) {
    WriteFive();
    TfReport& w = Show();
    TGroupPanel* panel = w.GroupPanel();
    // Sends a drag-enter and then a drop carrying the column number as text under kColumnMimeType.
    // It checks whether the panel accepted the enter.
    const auto drop = [&](int column, bool accepted = true) {
        QMimeData mime;
        mime.setData(QString::fromLatin1(kColumnMimeType), QByteArray::number(column));
        const QPoint at = panel->rect().center();
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &enter);
        EXPECT_EQ(enter.isAccepted(), accepted);
        QDropEvent dropped(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &dropped);
        QApplication::processEvents();
    };
    drop(M::colUser);
    EXPECT_FALSE(panel->findChild<QLabel*>("lbGroupHint")->isVisible());
    // Three groups, A, B and C. The status line then counts the three top-level rows.
    ASSERT_EQ(Model().rowCount(), 3);
    EXPECT_EQ(Status(), U("Общее число записей: 3"));
    const char* groups[] = {"Пользователь: A (2)", "Пользователь: B (2)", "Пользователь: C (1)"};
    const std::vector<int> members[] = {{1, 3}, {2, 5}, {4}};
    for (int g = 0; g < 3; ++g) {
        const QModelIndex group = RowIndex(g);
        EXPECT_EQ(group.data().toString(), U(groups[g]));
        EXPECT_TRUE(w.Grid()->isExpanded(group));
        // Group rows span the whole width from the first column.
        EXPECT_TRUE(w.Grid()->isFirstColumnSpanned(g, QModelIndex()));
        // One line across the grid, not wrapped in the narrow first column.
        EXPECT_LT(w.Grid()->visualRect(group).height(), 2 * w.Grid()->fontMetrics().height());
        std::vector<int> ids;
        for (int r = 0; r < Model().rowCount(group); ++r) ids.push_back(Model().RowAt(Model().index(r, 0, group))->RecId);
        EXPECT_EQ(ids, members[g]) << g;
    }
    // The log column and unknown payloads are refused.
    drop(M::colLog, false);
    // The refused drop leaves the grouping as it was.
    EXPECT_EQ(Model().Grouping(), (std::vector<int>{M::colUser}));

    // Sorting works inside the groups; a second level nests.
    ClickHeader(M::colRecId);
    // Two clicks sort RecId descending, so group A's first member is 3.
    ClickHeader(M::colRecId);
    const QModelIndex a = RowIndex(0);
    EXPECT_EQ(Model().RowAt(Model().index(0, 0, a))->RecId, 3);
    // Group A splits by duration: record 1 with 60 s and record 3 with 180 s. The groups follow
    // their own column upward, "1 мин." first, even though the rows are sorted downward.
    drop(M::colTestingTime);
    // Groups follow their column's order, rows the sort order.
    EXPECT_EQ(Model().index(0, 0, RowIndex(0)).data().toString(), U("Продолжительность: 1 мин. (1)"));
    EXPECT_EQ(Model().index(1, 0, RowIndex(0)).data().toString(), U("Продолжительность: 3 мин. (1)"));

    // Removing a row of a group; the data rows can be selected, groups not.
    EXPECT_FALSE(Model().flags(RowIndex(0)) & Qt::ItemIsSelectable);

    // Each grouped column has its own ungroup button, named btnUngroup followed by the column
    // number.
    panel->findChild<QToolButton*>(QStringLiteral("btnUngroup%1").arg(M::colTestingTime))->click();
    panel->findChild<QToolButton*>(QStringLiteral("btnUngroup%1").arg(M::colUser))->click();
    QApplication::processEvents();
    EXPECT_TRUE(Model().Grouping().empty());
    EXPECT_EQ(Model().rowCount(), 5);
    EXPECT_EQ(Status(), U("Общее число записей: 5"));
    EXPECT_TRUE(panel->findChild<QLabel*>("lbGroupHint")->isVisible());
    // Ungrouped, the rows keep the descending RecId order.
    EXPECT_EQ(ShownRecIds(), (std::vector<int>{5, 4, 3, 2, 1}));
}

TEST_F(ReportWindow, DraggingAHeaderIntoThePanelGroupsByItsColumn) {
    WriteFive();
    TfReport& w = Show();
    auto* header = dynamic_cast<TGroupingHeader*>(w.Grid()->header());
    ASSERT_NE(header, nullptr);
    // The platform's drag loop is replaced by a drop on the panel of what
    // the drag carries.
    int drags = 0;
    // Stands in for the platform's drag loop. It sends the drag's data to the panel as a
    // drag-enter and, if that is accepted, as a drop, and returns the action the drag would have
    // ended with.
    header->RunDrag = [&](QDrag& drag) {
        ++drags;
        TGroupPanel* panel = w.GroupPanel();
        const QPoint at = panel->rect().center();
        QDragEnterEvent enter(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &enter);
        if (!enter.isAccepted()) return Qt::IgnoreAction;
        QDropEvent drop(QPointF(at), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &drop);
        return Qt::MoveAction;
    };
    QWidget* viewport = header->viewport();
    // Press in the middle of a section, then one move with the left button held, then release at
    // the offset.
    const auto dragFrom = [&](int column, int dx, int dy) {
        const QPoint from(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        const QPoint to = from + QPoint(dx, dy);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        QApplication::processEvents();
    };
    // Dragging 40 px down, out of the header, starts the drag.
    dragFrom(M::colUser, 0, 40);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(Model().Grouping(), (std::vector<int>{M::colUser}));
    EXPECT_EQ(Model().rowCount(), 3);
    // The press did not sort.
    EXPECT_EQ(Model().SortColumn(), -1);
    // The log column's header starts no drag; a plain click still sorts.
    dragFrom(M::colLog, 0, 40);
    EXPECT_EQ(drags, 1);
    ClickHeader(M::colDate);
    EXPECT_EQ(Model().SortColumn(), M::colDate);
    EXPECT_EQ(drags, 1);
}

TEST_F(ReportWindow, TheLogButtonOpensTheLogOfItsRow) {
    TSingleRecord a = Session("A", At(2024, 1, 1, 9, 0, 0), 60), b = Session("B", At(2024, 1, 2, 9, 0, 0), 60);
    // Record A gets one log entry and record B two.
    a.Log = FormatLogEntry(TLogCode::Started, a.StartTime, "first");
    b.Log = FormatLogEntry(TLogCode::Started, b.StartTime, "second") +
            FormatLogEntry(TLogCode::Finished, b.FinishTime, Cp1251("конец"));
    WriteStatistics(stat, {a, b});
    TfReport& w = Show();
    bool seen = false;
    WhenShown<TfTestLog>([&](TfTestLog& log) {
        seen = true;
        EXPECT_EQ(log.windowTitle(), U("Журнал тестирования"));
        const QAbstractItemModel* m = log.Table()->model();
        EXPECT_EQ(m->rowCount(), 2);
        EXPECT_EQ(m->data(m->index(0, 2)).toString(), "second");
        EXPECT_EQ(m->data(m->index(1, 2)).toString(), U("конец"));
        log.SetModalResult(ui::mrOk);
    });
    // The log button of row 1 opens B's log with its two entries. The click also makes row 1
    // current.
    Click(1, M::colLog);
    EXPECT_TRUE(seen);
    EXPECT_EQ(w.Grid()->currentIndex().row(), 1);
    // A click beside the button opens nothing (a window opened by mistake
    // is closed by the guard, which tells).
    seen = false;
    // If a log window opened anyway, this timer closes it after 200 ms so the click can return,
    // and marks it seen.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        for (auto* form : ui::TStackedModalForm::OpenStackedForms())
            if (auto* log = dynamic_cast<TfTestLog*>(form)) {
                seen = true;
                log->SetModalResult(ui::mrOk);
            }
    });
    guard.start(200);
    const QRect cell = w.Grid()->visualRect(RowIndex(0, M::colLog));
    // 1 px inside the left edge of the log cell: beside its button.
    QTest::mouseClick(w.Grid()->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 1, cell.center().y()));
    EXPECT_FALSE(seen);
}

class ReportExports : public ReportWindow {
protected:
    void SetUp() override {
        // Record a has a two-line remark, a mark and a text mark. Record b is nameless and lasts 5
        // s.
        TSingleRecord a = Session("Иванов", At(2024, 3, 15, 9, 5, 7), 125);
        a.Mark = 4.5;
        a.StrMark = Cp1251("хорошо");
        a.Remarks = Cp1251("строка 1\r\nстрока 2");
        a.Answers = {{0, TOutcome::Right}, {1, TOutcome::Right}};
        TSingleRecord b = Session("", At(2024, 3, 16, 10, 0, 0), 5);
        b.Mark = 2;
        WriteStatistics(stat, {a, b});
        Show();
    }
    // Answers the save dialog with a path in the scratch folder, triggers the export action and
    // returns that path.
    QString Export(const char* action, const std::string& name) {
        const std::string path = folder.Path(name);
        ui::SetNextFileName(QString::fromStdString(path));
        report->findChild<QAction*>(action)->trigger();
        return QString::fromStdString(path);
    }
};

TEST_F(ReportExports, TextHasTheCaptionsAnEmptyLineAndEveryRowWithoutTheLogColumn) {
    const QString path = Export("NTxt", "report.txt");
    // Captions, an empty line, then one row per record. The log column is left out, the remarks
    // keep their CRLF, and the nameless record has 0 questions and empty text mark and remarks.
    EXPECT_EQ(ReadFile(path.toStdString()),
              Cp1251("№\tДата\tВремя\tПользователь\tПродолжительность\tВопросов\tОценка\tТекстовая оценка\tЗаметки\r\n"
                     "\r\n"
                     "1\t15.03.2024\t9:05:07\tИванов\t2 мин. 5 сек.\t2\t4,5\tхорошо\tстрока 1\r\nстрока 2\r\n"
                     "2\t16.03.2024\t10:00:00\tАноним\t 5 сек.\t0\t2\t\t\r\n"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], path);

    // Cancelled: nothing written, nothing opened.
    ui::SetNextFileName(QString());
    report->findChild<QAction*>("NTxt")->trigger();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ReportExports, SpreadsheetReadsBackInOpenpyxl) {
    // The rows as sorted in the grid; the remarks as a column too.
    ClickHeader(M::colRecId);
    // Two clicks sort RecId descending, so the first data row is record 2.
    ClickHeader(M::colRecId);
    const QString path = Export("NExcel", "report.xlsx");
    const QJsonObject book = ReadWorkbook(path.toStdString(), folder.string());
    const QJsonArray rows = book["rows"].toArray();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toArray()[0].toString(), U("№"));
    EXPECT_EQ(rows[0].toArray()[8].toString(), U("Заметки"));
    EXPECT_EQ(rows[1].toArray()[0].toDouble(), 2);
    EXPECT_EQ(rows[1].toArray()[3].toString(), U("Аноним"));
    EXPECT_EQ(rows[2].toArray()[5].toDouble(), 2);
    // The question count is stored as a number and the mark as its displayed text.
    EXPECT_EQ(rows[2].toArray()[6].toString(), "4,5");
    // The remark's CRLF becomes a single line feed in the cell.
    EXPECT_EQ(rows[2].toArray()[8].toString(), U("строка 1\nстрока 2"));
    EXPECT_EQ(book["fills"].toArray()[0].toArray()[0].toString(), "FF808080");
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ReportExports, HtmlParsesIntoTheSameTable) {
    const QString path = Export("NHtml", "report.html");
    const std::string out = folder.Path("html.json");
    const std::string script = folder.Path("parse.py");
    // A small HTML parser. It collects each row's th and td texts, turns br into a line feed,
    // strips non-breaking spaces and keeps the title, then prints the result as JSON.
    std::ofstream(script) << "import html.parser, json, sys\n"
                             "class P(html.parser.HTMLParser):\n"
                             "    def __init__(s):\n"
                             "        super().__init__(); s.rows=[]; s.cell=None; s.title=''; s.t=False\n"
                             "    def handle_starttag(s, tag, a):\n"
                             "        if tag=='tr': s.rows.append([])\n"
                             "        if tag in ('td','th'): s.cell=''\n"
                             "        if tag=='br' and s.cell is not None: s.cell+='\\n'\n"
                             "        if tag=='title': s.t=True\n"
                             "    def handle_endtag(s, tag):\n"
                             "        if tag in ('td','th'): s.rows[-1].append(s.cell.replace('\\xa0','')); s.cell=None\n"
                             "        if tag=='title': s.t=False\n"
                             "    def handle_data(s, d):\n"
                             "        if s.cell is not None: s.cell+=d\n"
                             "        if s.t: s.title+=d\n"
                             "p=P(); p.feed(open(sys.argv[1],encoding='utf-8').read())\n"
                             "print(json.dumps({'title':p.title,'rows':p.rows},ensure_ascii=False))\n";
    // Runs the parser with the system's python3 and sends its JSON to a file.
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + path.toStdString() + "' >'" + out + "'").c_str()), 0);
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(out))).object();
    EXPECT_EQ(doc["title"].toString(), U("Статистика Tervan"));
    const QJsonArray rows = doc["rows"].toArray();
    ASSERT_EQ(rows.size(), 3);
    // Nine cells per row: the log column is not exported.
    EXPECT_EQ(rows[0].toArray().size(), 9);
    EXPECT_EQ(rows[0].toArray()[3].toString(), U("Пользователь"));
    EXPECT_EQ(rows[1].toArray()[3].toString(), U("Иванов"));
    EXPECT_EQ(rows[1].toArray()[8].toString(), U("строка 1\nстрока 2"));
    EXPECT_EQ(rows[2].toArray()[4].toString(), U(" 5 сек."));
}

TEST_F(ReportExports, AFailedExportShowsTheMessageAndOpensNothing) {
    // Both paths lie in a folder that does not exist, so both exports fail.
    Export("NHtml", "missing/report.html");
    Export("NExcel", "missing/report.xlsx");
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(ui::ShownMessages().size(), 2u);
    for (const auto& m : ui::ShownMessages()) {
        EXPECT_EQ(m.Caption, U("Не удалось сохранить в файл"));
        EXPECT_EQ(m.Text, U("В процессе сохранения файла произошла ошибка!"));
        EXPECT_EQ(m.Icon, QMessageBox::Critical);
    }
    // A failed export does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("missing")));
}

}  // namespace
}  // namespace mirvex::reports

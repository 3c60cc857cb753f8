// The question analysis over a real package and statistics file: counts and
// lists per catalogue entry, switched-off and text-less entries, records of
// other tests and of other versions of the test, the lists shown in the log
// window, the exports and the failure to open the package.
#include <QAction>
#include <QHeaderView>
#include <QJsonArray>
#include <QTest>
#include <QToolButton>

#include "ReportsSupport.h"
#include "package/PackageBuilder.h"
#include "reports/AnalizeFormUnit.h"
#include "reports/ReportFormUnit.h"
#include "reports/ShellOpen.h"
#include "reports/TestLogFormUnit.h"
#include "reports/ReportIcons.h"
#include "statistics/TestingLog.h"
#include "ui/MessageBoxes.h"

namespace mirvex::reports {
namespace {

using namespace mirvex::testing;
using A = TAnalizeModel;

// Turns a UTF-8 literal into a QString, so the expectations compare with what the window shows
// rather than with the Cp1251 bytes that go into the files.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
// The package's identity. Only statistics records whose TestGuid equals it are counted. A record
// with any other TestGuid must leave every count unchanged.
const char* const kGuid = "{0A0A0A0A-1111-2222-3333-444444444444}";

// Each test gets a fresh fixture. The message log is cleared, every message box is answered Ok,
// opened documents are collected instead of launched, and a four-entry package is written to the
// scratch folder.
class Analysis : public ::testing::Test {
protected:
    Analysis() {
        ui::ClearShownMessages();
        ui::SetDefaultAnswer(QMessageBox::Ok);
        // Exports hand their file to this hook. The tests compare `opened` with the paths they
        // chose, and no outside program is started.
        SetOpenDocumentHook([this](const QString& path) { opened.push_back(path); });
        // Four entries: a text, no text, switched off, a text.
        TPackageBuilder b;
        b.SetIdentity(kGuid);
        // The second text is only spaces, so the window shows its placeholder for it. The third
        // entry is switched off but must still get a row.
        const char* texts[] = {"Первый вопрос", "   ", "Выключенный", "Четвёртый"};
        for (int i = 0; i < 4; ++i) {
            TTestQuestion q;
            // Every entry carries the same body and a single answer, so the entries differ only in
            // their catalogue information.
            q.RichText.PlainText = {"q"};
            q.Answers.Add()->Priority = 1;
            TFullQuestionInfo info;
            info.Text = Cp1251(texts[i]);
            // Entry names are Q1 to Q4, from i + 1.
            info.EntryName = "Q" + std::to_string(i + 1);
            // Only i == 2, the third entry, is switched off.
            info.TurnOn = i != 2;
            b.AddQuestion(info, q);
        }
        // EXPECT rather than ASSERT, because googletest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_TRUE(b.Write(package).Ok());
    }
    ~Analysis() override {
        // Undoes the constructor's hook and default answer, so the next test sees neither.
        SetOpenDocumentHook(nullptr);
        ui::SetDefaultAnswer(std::nullopt);
    }
    // Three sessions are written. Иванов and a nameless session from host PC-7 belong to this
    // test; Петров belongs to another one. The statistics are loaded only after the file is
    // written, so `statistic` sees all three.
    void WriteSessions() {
        TSingleRecord ivanov = Session("Иванов", At(2024, 5, 6, 10, 0, 0), 300);
        ivanov.TestGuid = kGuid;
        // Each pair is a catalogue index and the outcome recorded for it. Index 0 is the first
        // entry.
        ivanov.Answers = {{0, TOutcome::Right}, {1, TOutcome::Wrong}, {3, TOutcome::PartlyRight}};
        // A name of two spaces counts as no name. The lists call this session «Аноним, хост
        // "PC-7"».
        TSingleRecord anonymous = Session("  ", At(2024, 5, 7, 11, 30, 15), 300);
        anonymous.TestGuid = kGuid;
        anonymous.NetAddr = "PC-7";
        // An older version of the test had a fifth question.
        anonymous.Answers = {{0, TOutcome::Right}, {3, TOutcome::Skipped}, {4, TOutcome::Right}, {-1, TOutcome::Wrong}};
        // Петров's wrong answers to indices 0 and 1 must not reach the counts. If they did, row 0
        // would show one wrong answer.
        TSingleRecord other = Session("Петров", At(2024, 5, 8, 9, 0, 0), 300);
        other.TestGuid = "{another test}";
        other.Answers = {{0, TOutcome::Wrong}, {1, TOutcome::Wrong}};
        WriteStatistics(stat, {ivanov, anonymous, other});
        statistic.LoadFromFile(stat);
    }
    // Reads the four count cells of a row in column order: right, wrong, partly right, skipped.
    // This relies on clRightAnswers through clSkips being adjacent and in that order.
    std::vector<int> Counts(const TfAnalize& w, int row) {
        const QAbstractItemModel& m = *w.Table()->model();
        std::vector<int> counts;
        for (int c = A::clRightAnswers; c <= A::clSkips; ++c) counts.push_back(m.data(m.index(row, c)).toInt());
        return counts;
    }
    // Clicks 9 px inside the cell's right edge and 8 px below its top. The log-window test shows
    // that a click at this point opens the cell's list of users.
    void ClickCountButton(TfAnalize& w, int row, int column) {
        QTreeView* t = w.Table();
        const QRect cell = t->visualRect(t->model()->index(row, column));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 9, cell.top() + 8));
    }

    // The members are initialised in declaration order, so `folder` must stay above `package` and
    // `stat`, whose initialisers call folder.Path.
    TScratchFolder folder{"analysis"};
    std::string package = folder.Path("test.mxt");
    std::string stat = folder.Path("stat.dat");
    TStatistic statistic;
    // The paths the open-document hook received, in call order.
    std::vector<QString> opened;
};

TEST_F(Analysis, CountsPerCatalogueEntryFromTheRecordsOfThisTestOnly) {
    WriteSessions();
    TfAnalize w;
    // Fill returns false when it cannot build the analysis. Here it must succeed before any cell
    // is read.
    ASSERT_TRUE(w.Fill(package, statistic));
    EXPECT_EQ(w.windowTitle(), U("Анализ статистики по вопросам"));
    const QAbstractItemModel& m = *w.Table()->model();
    // One row per catalogue entry. The switched-off third entry is included, and the answers
    // outside the catalogue add no rows.
    ASSERT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.data(m.index(0, A::clQuestText)).toString(), U("Первый вопрос"));
    // The text made only of spaces is replaced by the placeholder text.
    EXPECT_EQ(m.data(m.index(1, A::clQuestText)).toString(), U("Текст вопроса отсутствует"));
    EXPECT_EQ(m.data(m.index(2, A::clQuestText)).toString(), U("Выключенный"));
    // The index column numbers from 1, so row 3 shows 4.
    EXPECT_EQ(m.data(m.index(3, A::clIndex)).toInt(), 4);
    // Columns: right, wrong, partly right, skipped.
    EXPECT_EQ(Counts(w, 0), (std::vector<int>{2, 0, 0, 0}));
    EXPECT_EQ(Counts(w, 1), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(Counts(w, 2), (std::vector<int>{0, 0, 0, 0}));
    // Row 3 gets Иванов's partly right answer and the anonymous session's skip.
    EXPECT_EQ(Counts(w, 3), (std::vector<int>{0, 0, 1, 1}));
    // The anonymous session's answers to indices 4 and -1 fall outside entries 0 to 3, giving 2.
    EXPECT_EQ(w.Model().Analysis().OutsideCatalogue, 2);

    // The right list of the first question: two log entries, code 08.
    const std::string expected = "08" + LogTimeText(At(2024, 5, 6, 10, 0, 0)) + "\t" + Cp1251("Иванов") + '\0' + "08" +
                                 LogTimeText(At(2024, 5, 7, 11, 30, 15)) + "\t" + Cp1251("Аноним, хост \"PC-7\"") + '\0';
    // A list is one byte string of log entries in record order. Each entry is "08", the log time
    // text, a tab and the user text, ended by a NUL byte.
    EXPECT_EQ(*w.Model().List(0, A::clRightAnswers), expected);
    EXPECT_EQ(*w.Model().List(3, A::clSkips), "08" + LogTimeText(At(2024, 5, 7, 11, 30, 15)) + "\t" +
                                                  Cp1251("Аноним, хост \"PC-7\"") + '\0');
    // Only the count columns have lists. The text column gives nullptr.
    EXPECT_EQ(w.Model().List(0, A::clQuestText), nullptr);

    // Captions, widths and the look of the count cells.
    const char* captions[] = {"№",        "Текст вопроса", "Верно",   "Неверно", "Частично",
                              "Пропуски", "Трудность",     "Дискриминация", "Отметки", ""};
    // kColumnCount captions. The last, clDummy, is empty.
    for (int c = 0; c < A::kColumnCount; ++c) EXPECT_EQ(m.headerData(c, Qt::Horizontal).toString(), U(captions[c]));
    const QHeaderView* h = w.Table()->header();
    // Fixed pixel widths: 25 for the index column, 70 for each count column and 29 for the dummy
    // column.
    EXPECT_EQ(h->sectionSize(A::clIndex), 25);
    for (int c = A::clRightAnswers; c <= A::clSkips; ++c) EXPECT_EQ(h->sectionSize(c), 70);
    EXPECT_EQ(h->sectionSize(A::clDummy), 29);
    const struct {
        int column;
        QColor colour;
    } colours[] = {{A::clRightAnswers, QColor(0, 128, 0)}, {A::clBadAnswers, QColor(255, 0, 0)}, {A::clHalfRight, QColor(0, 0, 255)}};
    // Right answers are green, wrong ones red and partly right ones blue, and all three are bold.
    for (const auto& c : colours) {
        EXPECT_EQ(m.data(m.index(0, c.column), Qt::ForegroundRole).value<QBrush>().color(), c.colour);
        EXPECT_TRUE(m.data(m.index(0, c.column), Qt::FontRole).value<QFont>().bold());
    }
    EXPECT_TRUE(m.data(m.index(0, A::clSkips), Qt::FontRole).value<QFont>().bold());
    // The skip column is bold but has no ForegroundRole value, so the view falls back to its
    // palette colour.
    EXPECT_FALSE(m.data(m.index(0, A::clSkips), Qt::ForegroundRole).isValid());
    EXPECT_EQ(w.findChild<QLabel*>("lbHint")->text(), U("* Используйте контекстное меню для экспорта"));
    EXPECT_EQ(w.findChild<QPushButton*>("btnOk")->text(), U("ОК"));
}

TEST_F(Analysis, ListsDoNotNeedTheStatisticsAfterFilling) {
    WriteSessions();
    TfAnalize w;
    {
        // This statistics object is destroyed at the end of the block, before any list is read.
        // The lists must therefore be held by the model itself.
        TStatistic loaded;
        loaded.LoadFromFile(stat);
        ASSERT_TRUE(w.Fill(package, loaded));
    }
    const std::string ivanov = "08" + LogTimeText(At(2024, 5, 6, 10, 0, 0)) + "\t" + Cp1251("Иванов") + '\0';
    // Иванов answered index 1 wrong and index 3 partly right, so both lists hold only his entry.
    EXPECT_EQ(*w.Model().List(1, A::clBadAnswers), ivanov);
    EXPECT_EQ(*w.Model().List(3, A::clHalfRight), ivanov);
    // The switched-off entry has an empty list, not a null one.
    EXPECT_EQ(*w.Model().List(2, A::clRightAnswers), "");
    // A second request gives the same list; filling again makes new ones.
    EXPECT_EQ(w.Model().List(1, A::clBadAnswers), w.Model().List(1, A::clBadAnswers));
    ASSERT_TRUE(w.Fill(package, TStatistic()));
    EXPECT_EQ(*w.Model().List(1, A::clBadAnswers), "");
}

TEST_F(Analysis, WithoutRecordsOfThisTestEveryCountIsZero) {
    TfAnalize w;
    // `statistic` was never loaded here. Fill still succeeds and builds a row for each of the four
    // entries.
    ASSERT_TRUE(w.Fill(package, statistic));
    ASSERT_EQ(w.Table()->model()->rowCount(), 4);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(Counts(w, r), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(Analysis, TheCountButtonListsTheUsersInTheLogWindow) {
    WriteSessions();
    TfAnalize w;
    ASSERT_TRUE(w.Fill(package, statistic));
    // The window is shown and its events are run so that the table has real geometry for
    // visualRect in ClickCountButton.
    w.show();
    QApplication::processEvents();
    bool seen = false;
    // Runs when the list window appears. SetModalResult ends that window so the click that opened
    // it can return.
    WhenShown<TfTestLog>([&](TfTestLog& list) {
        seen = true;
        EXPECT_EQ(list.windowTitle(), U("Пользователи"));
        const QAbstractItemModel* m = list.Table()->model();
        EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), U("Имя пользователя"));
        ASSERT_EQ(m->rowCount(), 2);
        // The icon of the first row is LogIcon(8), matching the "08" that starts each list entry.
        EXPECT_EQ(m->data(m->index(0, 0), Qt::DecorationRole).value<QPixmap>().toImage(), LogIcon(8).toImage());
        EXPECT_EQ(m->data(m->index(0, 1)).toString(), "06.05.2024 10:00:00");
        EXPECT_EQ(m->data(m->index(0, 2)).toString(), U("Иванов"));
        EXPECT_EQ(m->data(m->index(1, 2)).toString(), U("Аноним, хост \"PC-7\""));
        list.SetModalResult(ui::mrOk);
    });
    // Right answers of the first question: Иванов and the anonymous session, in record order.
    ClickCountButton(w, 0, A::clRightAnswers);
    EXPECT_TRUE(seen);
    // The click also makes the clicked row current.
    EXPECT_EQ(w.Table()->currentIndex().row(), 0);

    // The skip list of the fourth question.
    seen = false;
    WhenShown<TfTestLog>([&](TfTestLog& list) {
        seen = true;
        // Only the anonymous session skipped the fourth question.
        EXPECT_EQ(list.Table()->model()->rowCount(), 1);
        list.SetModalResult(ui::mrOk);
    });
    ClickCountButton(w, 3, A::clSkips);
    EXPECT_TRUE(seen);
}

TEST_F(Analysis, ExportsToTextAndSpreadsheet) {
    WriteSessions();
    TfAnalize w;
    ASSERT_TRUE(w.Fill(package, statistic));
    const std::string text = folder.Path("a.txt"), book = folder.Path("a.xlsx");
    // Answers the next save dialog with this path, so the export writes there without asking.
    ui::SetNextFileName(QString::fromStdString(text));
    w.findChild<QAction*>("NSaveToText")->trigger();
    // Facility and discrimination of two sessions: the first question was
    // right in both (1,00), the second wrong in the one that had it; two
    // sessions are too few for a discrimination.
    EXPECT_EQ(ReadFile(text), Cp1251("№\tТекст вопроса\tВерно\tНеверно\tЧастично\tПропуски\tТрудность\tДискриминация\t"
                                     "Отметки\t\r\n\r\n"
                                     "1\tПервый вопрос\t2\t0\t0\t0\t1,00\t—\tслишком лёгкий\t\r\n"
                                     "2\tТекст вопроса отсутствует\t0\t1\t0\t0\t0,00\t—\tслишком трудный\t\r\n"
                                     "3\tВыключенный\t0\t0\t0\t0\t—\t—\t\t\r\n"
                                     "4\tЧетвёртый\t0\t0\t1\t1\t0,25\t—\t\t\r\n"));
    // The spreadsheet export repeats the text export's table: a caption row and one row per entry,
    // five rows in all.
    ui::SetNextFileName(QString::fromStdString(book));
    w.findChild<QAction*>("NExportToExcel")->trigger();
    // The workbook is read back by an outside reader into JSON, whose "rows" hold the cell values
    // row by row.
    const QJsonObject sheet = ReadWorkbook(book, folder.string());
    const QJsonArray rows = sheet["rows"].toArray();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].toArray()[2].toString(), U("Верно"));
    // The counts are stored as numbers, not as text.
    EXPECT_EQ(rows[1].toArray()[2].toDouble(), 2);
    EXPECT_EQ(rows[4].toArray()[1].toString(), U("Четвёртый"));
    // Each successful export is opened once, in the order the exports ran.
    EXPECT_EQ(opened, (std::vector<QString>{QString::fromStdString(text), QString::fromStdString(book)}));
    EXPECT_EQ(w.findChild<QAction*>("NExportToExcel")->text(), U("Сохранить в Excel"));
    EXPECT_EQ(w.findChild<QAction*>("NSaveToText")->text(), U("Сохранить в текстовый файл"));
}

TEST_F(Analysis, APackageThatCannotBeOpenedGivesTheMessageAndNoWindow) {
    TfAnalize w;
    // Unlike Fill, which returns false, Analyse reports a package it cannot open with a critical
    // message and never shows the window.
    w.Analyse(folder.Path("missing.mxt"), statistic);
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(ui::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::ShownMessages()[0].Caption, U("Ошибка открытия"));
    EXPECT_EQ(ui::ShownMessages()[0].Text, U("Не удалось открыть файл теста!"));
    EXPECT_EQ(ui::ShownMessages()[0].Icon, QMessageBox::Critical);
}

TEST_F(Analysis, TheReportOpensTheAnalysisOfItsTest) {
    WriteSessions();
    TfReport report;
    // The report keeps the package path and the statistics pointer. Its analysis button later
    // builds the analysis from both.
    report.Prepare(package, &statistic);
    bool seen = false;
    WhenShown<TfAnalize>([&](TfAnalize& w) {
        seen = true;
        EXPECT_EQ(w.windowTitle(), U("Анализ статистики по вопросам"));
        EXPECT_EQ(Counts(w, 0), (std::vector<int>{2, 0, 0, 0}));
        // Closes the analysis through its OK button, as a user would, so the report's click
        // returns.
        w.findChild<QPushButton*>("btnOk")->click();
    });
    report.findChild<QToolButton*>("btnAnalizeTest")->click();
    EXPECT_TRUE(seen);
}

// Opened over a statistics file alone (mirvex-build view), the report asks
// for the package: a cancelled dialog, a file that is no package and the
// package of another test leave it asking; the right one is kept.
TEST_F(Analysis, WithoutATestTheReportAsksForThePackageAndKeepsTheRightOne) {
    WriteSessions();
    // A second package with its own identity and one entry. No session in the statistics file
    // belongs to it.
    TPackageBuilder other;
    other.SetIdentity("{0B0B0B0B-1111-2222-3333-444444444444}");
    TTestQuestion q;
    q.Answers.Add()->Priority = 1;
    TFullQuestionInfo info;
    info.EntryName = "Q1";
    other.AddQuestion(info, q);
    const std::string otherPackage = folder.Path("other.mxt");
    ASSERT_TRUE(other.Write(otherPackage).Ok());

    TfReport report;
    // An empty package path: the report has no test, so the analysis button must ask for a
    // package.
    report.Prepare("", &statistic);
    QToolButton* analyse = report.findChild<QToolButton*>("btnAnalizeTest");
    // An empty name stands for a cancelled dialog. Nothing happens and no message is shown.
    ui::SetNextFileName(QString());
    analyse->click();
    EXPECT_TRUE(ui::ShownMessages().empty());
    // The statistics file is offered as the package. It is refused as not being a package.
    ui::SetNextFileName(QString::fromStdString(stat));
    analyse->click();
    // A real package, but of a test with no sessions in this file. It is refused with the second
    // message.
    ui::SetNextFileName(QString::fromStdString(otherPackage));
    analyse->click();
    ASSERT_EQ(ui::ShownMessages().size(), 2u);
    EXPECT_EQ(ui::ShownMessages()[0].Text, U("Файл «stat.dat» — не пакет теста."));
    EXPECT_EQ(ui::ShownMessages()[1].Text,
              U("В файле статистики нет сеансов теста из файла «other.mxt». Выберите пакет того теста, сеансы которого "
                "записаны в этом файле."));

    int shown = 0;
    const auto check = [&](TfAnalize& w) {
        ++shown;
        EXPECT_EQ(Counts(w, 0), (std::vector<int>{2, 0, 0, 0}));
        w.findChild<QPushButton*>("btnOk")->click();
    };
    // The right package is accepted and the analysis counts the sessions of this test.
    ui::SetNextFileName(QString::fromStdString(package));
    WhenShown<TfAnalize>(check);
    analyse->click();
    // Asked once: the second analysis has its package.
    WhenShown<TfAnalize>(check);
    analyse->click();
    EXPECT_EQ(shown, 2);
    // The second click asked nothing and failed nothing, so no message was added.
    EXPECT_EQ(ui::ShownMessages().size(), 2u);
}

}  // namespace
}  // namespace mirvex::reports

// The item statistics in the question analysis window, over the hand-made
// sessions of tests/statistics/ItemFixture.h: the figure and flag columns,
// the test's figures, the answer pane following the selected question, a
// click on the scatter selecting a question, and printing.
#include <QHeaderView>
#include <QPdfWriter>
#include <QTest>

#include "ReportsSupport.h"
#include "reports/AnalizeFormUnit.h"
#include "statistics/ItemFixture.h"

namespace mirvex::reports {
namespace {

using namespace mirvex::testing;
using A = TAnalizeModel;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

class ItemStatisticsWindow : public ::testing::Test {
protected:
    // Every test fills the window from the same package and records from TItemFixture. They are
    // written and loaded once here, before each test.
    ItemStatisticsWindow() {
        TItemFixture::WritePackage(package);
        WriteStatistics(stat, TItemFixture::Records());
        statistic.LoadFromFile(stat);
    }
    // Text of any role of one cell of the question table. The tests use it for display text and
    // for tooltips.
    QString Cell(const TfAnalize& w, int row, int column, int role = Qt::DisplayRole) {
        const QAbstractItemModel& m = *w.Table()->model();
        return m.data(m.index(row, column), role).toString();
    }
    // All cells of one answer row as text, in column order: variant, count, percentage.
    std::vector<QString> AnswerRow(const TfAnalize& w, int row) {
        const QAbstractItemModel& m = *w.AnswersTable()->model();
        std::vector<QString> cells;
        for (int c = 0; c < m.columnCount(); ++c) cells.push_back(m.data(m.index(row, c)).toString());
        return cells;
    }

    // `folder` must precede `package` and `stat`, whose initialisers call folder.Path.
    TScratchFolder folder{"item-window"};
    std::string package = folder.Path("items.mxt");
    std::string stat = folder.Path("stat.dat");
    TStatistic statistic;
};

TEST_F(ItemStatisticsWindow, FiguresFlagsAndTheTestAtAGlance) {
    TfAnalize w;
    ASSERT_TRUE(w.Fill(package, statistic));
    // Figures use a decimal comma. "—" marks a question without a discrimination, such as the
    // fourth one, which every session got right (facility 1,00).
    const struct {
        const char *facility, *discrimination, *flags;
    } rows[] = {
        {"0,50", "0,51", ""},
        {"0,50", "0,87", ""},
        {"0,50", "0,51", ""},
        {"1,00", "—", "слишком лёгкий"},
        {"0,50", "-0,30", "слабо различает, проверьте ключ"},
    };
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Cell(w, r, A::clFacility), U(rows[r].facility));
        EXPECT_EQ(Cell(w, r, A::clDiscrimination), U(rows[r].discrimination));
        EXPECT_EQ(Cell(w, r, A::clFlags), U(rows[r].flags));
    }
    // The counts keep the last outcome of a repeated question.
    EXPECT_EQ(Cell(w, 1, A::clHalfRight), "2");
    // kFlagsRole gives the raw flag bits behind the text. Row 4 carries both the weak and the
    // negative flag.
    EXPECT_EQ(w.Model().data(w.Model().index(4, A::clFlags), A::kFlagsRole).toUInt(), unsigned{kFlagWeak | kFlagNegative});
    // The tooltip explains each flag on its own line, beginning with the flag's text and a colon.
    const QString tip = Cell(w, 4, A::clFlags, Qt::ToolTipRole);
    EXPECT_TRUE(tip.startsWith(U("слабо различает: "))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(U("\nпроверьте ключ: Дискриминация отрицательна"))) << tip.toStdString();
    // A question without flags has no tooltip.
    EXPECT_TRUE(Cell(w, 0, A::clFlags, Qt::ToolTipRole).isEmpty());
    const QHeaderView* h = w.Table()->header();
    EXPECT_EQ(h->sectionSize(A::clFacility), 90);
    EXPECT_EQ(h->sectionSize(A::clDiscrimination), 110);

    // The summary is rich text with the figures in bold. Each expected fragment is searched for
    // separately.
    const QString summary = w.Summary()->text();
    for (const char* part : {"Сеансов: <b>6</b>", "средний процент: <b>59,6</b>", "медиана: <b>56,3</b>",
                             "альфа Кронбаха: <b>0,74</b> (вопросов: 4)", "ошибка измерения: <b>0,68</b>"})
        EXPECT_TRUE(summary.contains(U(part))) << part << "\n" << summary.toStdString();
}

TEST_F(ItemStatisticsWindow, TheAnswerPaneFollowsTheListAndTheScatter) {
    TfAnalize w;
    ASSERT_TRUE(w.Fill(package, statistic));
    w.show();
    // The window must be exposed before the scatter has the size that PointOf and the clicks rely
    // on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // Making row 1 current fills the answer pane with its three variants, each with its count and
    // its percentage.
    w.Table()->setCurrentIndex(w.Table()->model()->index(1, A::clQuestText));
    ASSERT_EQ(w.AnswersTable()->model()->rowCount(), 3);
    EXPECT_EQ(AnswerRow(w, 0), (std::vector<QString>{U("Небо"), "4", U("70,6")}));
    EXPECT_EQ(AnswerRow(w, 2), (std::vector<QString>{U("Море тёплое"), "2", U("32,5")}));
    EXPECT_EQ(w.findChild<QLabel*>("lbAnswers")->text(), U("Варианты ответов на вопрос № 2"));

    // A click on the point of the fifth question selects it; a click where
    // no point is changes nothing.
    TScatterChart* scatter = w.Scatter();
    // PointOf gives the widget position of a question's point. A negative x means the question has
    // no point.
    const QPointF point = scatter->PointOf(4);
    ASSERT_GE(point.x(), 0);
    EXPECT_LT(scatter->PointOf(3).x(), 0);  // no discrimination, no point
    QTest::mouseClick(scatter, Qt::LeftButton, {}, point.toPoint());
    EXPECT_EQ(w.Table()->currentIndex().row(), 4);
    EXPECT_EQ(AnswerRow(w, 0), (std::vector<QString>{U("Да"), "2", U("70,0")}));
    // A click at (2, 2), where no point lies, keeps the fifth question selected.
    QTest::mouseClick(scatter, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(w.Table()->currentIndex().row(), 4);

    // The ordering question has no variants to count.
    w.Table()->setCurrentIndex(w.Table()->model()->index(3, A::clQuestText));
    // The fourth question orders items, so the pane stays empty and the label names the question
    // instead.
    EXPECT_EQ(w.AnswersTable()->model()->rowCount(), 0);
    EXPECT_TRUE(w.findChild<QLabel*>("lbAnswers")->text().startsWith(U("Вопрос № 4: ")));
}

TEST_F(ItemStatisticsWindow, PrintingTakesTheNewColumns) {
    TfAnalize w;
    ASSERT_TRUE(w.Fill(package, statistic));
    // Nine captions against ten table columns: the empty dummy column is not printed.
    const TPrintTable table = w.PrintLayout();
    QStringList captions;
    for (const auto& c : table.Columns) captions << c.Caption;
    EXPECT_EQ(captions.join('|'), U("№|Текст вопроса|Верно|Неверно|Частично|Пропуски|Трудность|Дискриминация|Отметки"));
    ASSERT_EQ(table.Rows.size(), 5u);
    EXPECT_EQ(table.Rows[4].Cells.join('|'), U("5|Да или нет|2|2|0|0|0,50|-0,30|слабо различает, проверьте ключ"));

    // A high-resolution printer writing PDF. A file over 1000 bytes shows that something was
    // drawn.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder.Path("analysis.pdf")));
    w.print(&printer);
    EXPECT_GT(ReadFile(folder.Path("analysis.pdf")).size(), 1000u);
}

}  // namespace
}  // namespace mirvex::reports

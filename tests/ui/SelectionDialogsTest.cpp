// The ticket or category choice and the choice between tests on real
// widgets: rows from the engine's lines, unavailable rows, what a choice
// returns; the texts and the buttons of the choice window.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "DialogDriver.h"
#include "ui/ChoiceFormUnit.h"
#include "ui/SelectTicketOrCatFormUnit.h"
#include "util/Cp1251.h"

namespace mirvex::ui {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

struct TRow {
    QString Number, Title;
    bool Silver;
    bool operator==(const TRow&) const = default;
};

void PrintTo(const TRow& r, std::ostream* os) {
    *os << r.Number.toStdString() << " " << r.Title.toStdString() << (r.Silver ? " (silver)" : "");
}

std::vector<TRow> Rows(const TfSelectTicketOrCat& form) {
    std::vector<TRow> rows;
    for (int r = 0; r < form.lvItems->rowCount(); ++r) {
        const QTableWidgetItem* title = form.lvItems->item(r, 1);
        rows.push_back({form.lvItems->item(r, 0)->text(), title->text(),
                        title->foreground().color() == QColor(0xC0, 0xC0, 0xC0)});
    }
    return rows;
}

void DoubleClickRow(TfSelectTicketOrCat& form, int row) {
    const QRect cell = form.lvItems->visualItemRect(form.lvItems->item(row, 1));
    // As the system delivers it: a click, then the second press as a double click.
    QTest::mouseClick(form.lvItems->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(form.lvItems->viewport(), Qt::LeftButton, {}, cell.center());
}

// The engine's lines: key 1 with a title, key 2 whose title carries the
// unavailable mark, key 3 with an empty title.
const std::string kThreeLines = Cp1251("1=Алгебра\r\n2=Геометрия") + "\xA6" + "\r\n3=  \r\n";

TEST(SelectTicketOrCat, RowsFromTheLinesWithUnavailableOnesInSilver) {
    struct Case {
        const char* Name;
        std::string Items;
        std::vector<TRow> Want;
    };
    const Case cases[] = {
        {"three lines", kThreeLines, {{"1", U("Алгебра"), false}, {"2", U("Геометрия"), true}}},
        // Keys compare without letter case, Cyrillic included: the first
        // line's title twice.
        {"same key", Cp1251("я=Первый\nЯ=Второй\nб=Третий"),
         {{"1", U("Первый"), false}, {"2", U("Первый"), false}, {"3", U("Третий"), false}}},
        // Skipped lines keep their numbers; a line without "=" has no title.
        {"skipped lines", Cp1251("1=\r\nбез знака\r\n3= Третий \r\n=Без ключа"),
         {{"3", U("Третий"), false}, {"4", U("Без ключа"), false}}},
        {"only the mark", "1=\xA6", {{"1", "", true}}},
        {"nothing usable", Cp1251("\r\nпусто\r\n2=\r\n"), {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TfSelectTicketOrCat form;
        form.SetItems(U("Выберите билет"), ParseSelectableItems(c.Items));
        EXPECT_EQ(Rows(form), c.Want);
        // OK goes with the first row, when there is one and it can be chosen.
        EXPECT_EQ(form.btnOk->isEnabled(), !c.Want.empty() && !c.Want.front().Silver);
        EXPECT_EQ(form.FocusedRow(), c.Want.empty() ? -1 : 0);
    }
}

TEST(SelectTicketOrCat, LookOfTheWindow) {
    TfSelectTicketOrCat form;
    EXPECT_EQ(form.lbPrompt->text(), U("Название"));
    form.SetItems(U("Выберите, пожалуйста, один из билетов"), ParseSelectableItems(kThreeLines));
    form.show();
    EXPECT_TRUE(form.windowTitle().isEmpty());
    EXPECT_EQ(form.size(), QSize(420, 279));
    EXPECT_EQ(form.lbPrompt->text(), U("Выберите, пожалуйста, один из билетов"));
    EXPECT_TRUE(form.lbPrompt->wordWrap());
    EXPECT_EQ(form.lvItems->horizontalHeaderItem(0)->text(), U("№"));
    EXPECT_EQ(form.lvItems->horizontalHeaderItem(1)->text(), U("Название"));
    EXPECT_EQ(form.lvItems->columnWidth(0), 25);
    EXPECT_EQ(form.lvItems->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_TRUE(form.lvItems->showGrid());
    EXPECT_EQ(form.lvItems->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(form.btnOk->text(), "OK");
    EXPECT_TRUE(form.btnOk->isDefault());
    EXPECT_EQ(form.btnCancel->text(), U("Отмена"));
    // A long title wraps onto more lines and its row grows.
    form.SetItems("", ParseSelectableItems(Cp1251("1=Коротко\r\n2=" + std::string(40, 'x') + " " +
                                                  std::string(40, 'y') + " " + std::string(40, 'z'))));
    form.lvItems->resizeRowsToContents();
    EXPECT_GT(form.lvItems->rowHeight(1), form.lvItems->rowHeight(0));
}

TEST(SelectTicketOrCat, OnlyAnAvailableRowCanBeChosen) {
    enum TAct { kOk, kEnter, kDoubleClick, kCancel, kClose };
    struct Step {
        int Focus;  // the row to move to with the arrow keys
        TAct Act;
    };
    struct Case {
        const char* Name;
        std::string Items;
        std::vector<Step> Steps;  // all but the last leave the window open
        int Want;
    };
    const std::string skipped = Cp1251("1=\r\n2=Второй\r\nбез знака\r\n4=Четвёртый\r\n");
    const Case cases[] = {
        {"OK on the first row", kThreeLines, {{0, kOk}}, 0},
        {"Enter on the first row", kThreeLines, {{0, kEnter}}, 0},
        {"double click on the first row", kThreeLines, {{0, kDoubleClick}}, 0},
        {"the silver row refuses OK, Enter and double click", kThreeLines,
         {{1, kOk}, {1, kEnter}, {1, kDoubleClick}, {0, kOk}}, 0},
        {"cancel", kThreeLines, {{0, kCancel}}, -1},
        {"close box", kThreeLines, {{0, kClose}}, -1},
        {"nothing to choose", Cp1251("1=\r\nпусто"), {{-1, kOk}, {-1, kEnter}, {-1, kCancel}}, -1},
        // The answer names the row's line, which the engine reads as the
        // index into its list, also when lines before it were skipped.
        {"after skipped lines", skipped, {{1, kDoubleClick}}, 3},
        {"after skipped lines by OK", skipped, {{0, kOk}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WhenModal<TfSelectTicketOrCat>([&](TfSelectTicketOrCat& form) {
            EXPECT_EQ(form.lbPrompt->text(), U("Билет"));
            for (std::size_t i = 0; i < c.Steps.size(); ++i) {
                const Step& step = c.Steps[i];
                while (step.Focus >= 0 && form.FocusedRow() != step.Focus)
                    QTest::keyClick(form.lvItems, form.FocusedRow() < step.Focus ? Qt::Key_Down : Qt::Key_Up);
                switch (step.Act) {
                    case kOk: QTest::mouseClick(form.btnOk, Qt::LeftButton); break;
                    case kEnter: QTest::keyClick(form.lvItems, Qt::Key_Return); break;
                    case kDoubleClick: DoubleClickRow(form, step.Focus); break;
                    case kCancel: QTest::mouseClick(form.btnCancel, Qt::LeftButton); break;
                    case kClose: form.close(); break;
                }
                EXPECT_EQ(form.isVisible(), i + 1 < c.Steps.size()) << "step " << i;
                if (!form.isVisible()) break;
            }
        });
        EXPECT_EQ(SelectTicketOrCat(nullptr, Cp1251("Билет"), c.Items), c.Want);
    }
}

TEST(Choice, TextsButtonsAndTheChoiceReadAfterwards) {
    TfChoice form;
    EXPECT_EQ(form.windowTitle(), U("Укажите Ваш выбор"));
    EXPECT_EQ(form.gbChoice->title(), U("Выбирайте один из вариантов"));
    EXPECT_EQ(form.rbViewStatistic->text(), U("Просмотреть результаты тестирования"));
    EXPECT_EQ(form.rbStartTest->text(), U("Пройти тестирование "));
    EXPECT_EQ(form.rbExit->text(), U("Завершить работу программы"));
    EXPECT_EQ(form.btnOk->text(), U("ОК"));  // Cyrillic letters
    EXPECT_NE(form.btnOk->text(), "OK");
    EXPECT_TRUE(form.btnOk->isDefault());
    // The three in this order, top to bottom, in one group.
    EXPECT_LT(form.rbViewStatistic->y(), form.rbStartTest->y());
    EXPECT_LT(form.rbStartTest->y(), form.rbExit->y());
    for (QWidget* w : {form.rbViewStatistic, form.rbStartTest, form.rbExit}) EXPECT_EQ(w->parentWidget(), form.gbChoice);
    // No title-bar button but the close box.
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    // As the testing window uses it: preset, run, read.
    form.rbStartTest->setChecked(true);
    form.rbViewStatistic->setEnabled(false);
    QTimer::singleShot(0, &form, [&] {
        QTest::keyClick(&form, Qt::Key_Escape);  // a stray key does nothing
        EXPECT_TRUE(form.isVisible());
        QTest::mouseClick(form.rbViewStatistic, Qt::LeftButton);  // disabled
        EXPECT_TRUE(form.rbStartTest->isChecked());
        QTest::mouseClick(form.rbExit, Qt::LeftButton);
        QTest::keyClick(&form, Qt::Key_Return);
    });
    QTimer::singleShot(5000, &form, [&] { form.done(QDialog::Rejected); });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(form.rbExit->isChecked());
    EXPECT_FALSE(form.rbStartTest->isChecked());

    // Closing the window, as a window manager's close box does, leaves the
    // program rather than doing nothing.
    form.rbStartTest->setChecked(true);
    QTimer::singleShot(0, &form, [&] { form.close(); });
    QTimer::singleShot(5000, &form, [&] { form.done(QDialog::Rejected); });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(form.rbExit->isChecked());
}

}  // namespace
}  // namespace mirvex::ui

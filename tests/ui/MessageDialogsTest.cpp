// The message, input, user-text, right-answer and result dialogs: their
// sizes, texts, buttons, countdowns and what their show operations return.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QScrollArea>

#include "UiFixture.h"
#include "ui/AnswerUserTextFormUnit.h"
#include "ui/InputQueryModalFormUnit.h"
#include "ui/MessageBoxModalFormUnit.h"
#include "ui/RightAnswerFormUnit.h"
#include "ui/TestResultFormUnit.h"
#include "ui/frCommonDataUnit.h"
#include "util/Cp1251.h"

namespace mirvex::ui {
namespace {

using testing::SetRichText;

// Fixture that resets the shared message-box and input-query font overrides around each test, so a
// font set by one test cannot change the sizes and fonts another test measures.
class Dialogs : public ::testing::Test {
protected:
    Dialogs() {
        MessageBoxFont() = TFontOverride{};
        InputQueryFont() = TFontOverride{};
    }
    // The overrides are process-wide, so they are reset on teardown too:
    // FontOverridesStayUntilReplaced leaves a 20-point size behind that later dialogs would
    // otherwise pick up.
    ~Dialogs() override {
        MessageBoxFont() = TFontOverride{};
        InputQueryFont() = TFontOverride{};
    }
};

// WhenModal runs the callback while the box is open: it records the size and label, checks that
// the two captions from "Да|Нет" replace the plain OK button, then clicks the second one, so the
// call returns true with chosen set to that button's index.
TEST_F(Dialogs, ScriptMessageButtonsAndTheirAnswer) {
    // Starts at 7 so the checks show that every outcome below overwrites it.
    int chosen = 7;
    QSize size;
    QString label;
    WhenModal<TfMessageBox>([&](TfMessageBox& box) {
        size = box.size();
        label = box.lbMessage->text();
        ASSERT_EQ(box.AutoButtons().size(), 2u);
        EXPECT_FALSE(box.btnOk->isVisible());
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Выбор"));
        box.AutoButtons()[1]->click();
    });
    EXPECT_TRUE(ShowMessageButtons(nullptr, QStringLiteral("Выбор"), QStringLiteral("Продолжить?"),
                                   QStringLiteral("Да|Нет"), 2, -50, 0, chosen));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(label, QStringLiteral("Продолжить?"));
    // -50 is half of the 800-pixel offscreen screen; one short line.
    EXPECT_EQ(size.width(), 400);
    // The expected height is the wrapped text height at 400 - 74 = 326 pixels of width plus 55;
    // with one short line that is a single line height plus 55.
    const int line = WrappedTextHeight(QApplication::font(), 400 - 74, QStringLiteral("Продолжить?"), Qt::AlignHCenter);
    EXPECT_EQ(size.height(), line + 55);

    // Closed by its box: answered, no button.
    WhenModal<TfMessageBox>([](TfMessageBox& box) { box.close(); });
    // Closing through the window itself still returns true, but chosen becomes -1 because no
    // button was pressed.
    EXPECT_TRUE(ShowMessageButtons(nullptr, "c", "t", "A|B", 1, 0, 0, chosen));
    EXPECT_EQ(chosen, -1);
    // Aborted: not answered.
    WhenModal<TfMessageBox>([](TfMessageBox& box) { box.SetModalResult(mrAbort); });
    // An abort result makes the call return false, and chosen is still reset to -1.
    EXPECT_FALSE(ShowMessageButtons(nullptr, "c", "t", "A|B", 1, 0, 0, chosen));
    EXPECT_EQ(chosen, -1);
}

// Two seconds are asked for: the first tick adds one remaining second to the caption, the second
// ends the dialog, which returns true like a close by the window, with chosen -1.
TEST_F(Dialogs, CountdownEndsTheDialogWithoutAButton) {
    int chosen = 5;
    QStringList captions;
    WhenModal<TfMessageBox>([&](TfMessageBox& box) {
        // Read before any tick the caption is the plain title; after one tick it carries the
        // countdown.
        captions << box.windowTitle();
        box.AutoCloseTick();
        captions << box.windowTitle();
        box.AutoCloseTick();
    });
    EXPECT_TRUE(ShowMessageButtons(nullptr, QStringLiteral("Вопрос"), "t", "A|B", 1, 0, 2, chosen));
    EXPECT_EQ(chosen, -1);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Вопрос"), QStringLiteral("Вопрос [автозакрытие через 1 сек.]")}));
}

TEST_F(Dialogs, TheVerdictIsCentredAndTheCountdownCaptionFitsItsWindow) {
    // The verdict box: no icon, 280 pixels asked for, a two-second countdown.
    int chosen = -1;
    QRect text, box, button;
    QString longest;
    // Width of the two-second countdown caption in a bold title font; the box must be at least
    // this plus kTitleBarExtras wide so that caption is not cut off.
    int titleRoom = 0;
    WhenModal<TfMessageBox>([&](TfMessageBox& b) {
        text = b.lbMessage->geometry();
        box = b.rect();
        button = b.AutoButtons()[0]->geometry();
        QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        title.setBold(true);
        longest = TModalFormWithAutoButtons::CountdownCaption(QStringLiteral("Результат"), 2);
        titleRoom = QFontMetrics(title).horizontalAdvance(longest);
        b.AutoButtons()[0]->click();
    });
    EXPECT_TRUE(ShowMessageButtons(nullptr, QStringLiteral("Результат"), QStringLiteral("ПРАВИЛЬНО!"), "OK", 0, 280, 2,
                                   chosen));
    // As much room on the left of the text and of the button as on their right.
    EXPECT_EQ(text.left() - box.left(), box.right() - text.right());
    // The text must be centred exactly, the button within one pixel, since an odd leftover width
    // cannot be split evenly.
    EXPECT_LE(std::abs((button.left() - box.left()) - (box.right() - button.right())), 1);
    EXPECT_GE(box.width(), titleRoom + TModalFormWithAutoButtons::kTitleBarExtras);
    // The box is never narrower than the 280 pixels asked for.
    EXPECT_GE(box.width(), 280);
    // With an icon the text starts beside it.
    WhenModal<TfMessageBox>([&](TfMessageBox& b) {
        text = b.lbMessage->geometry();
        b.AutoButtons()[0]->click();
    });
    EXPECT_TRUE(ShowMessageButtons(nullptr, "c", "t", "OK", 2, 280, 0, chosen));
    // Kind 2 has an icon (see IconsByKind), so the label starts beside it at x 66 instead of being
    // centred.
    EXPECT_EQ(text.left(), 66);
}

TEST_F(Dialogs, FontOverridesStayUntilReplaced) {
    QFont seen;
    QColor colour;
    WhenModal<TfMessageBox>([&](TfMessageBox& box) {
        seen = box.lbMessage->font();
        colour = box.lbMessage->palette().color(QPalette::WindowText);
        box.btnOk->click();
    });
    // With the default overrides the label keeps the application font and window-text colour.
    EXPECT_TRUE(ShowPlainMessage(nullptr, "c", "t", 3));
    EXPECT_EQ(seen, QApplication::font());
    EXPECT_EQ(colour, QApplication::palette().color(QPalette::WindowText));

    // Set once, then two notices are shown: the second must still use them, so showing a box
    // neither consumes nor resets the overrides.
    MessageBoxFont().Size = 20;
    MessageBoxFont().Color = 0x0000FF;  // red in the stored order
    MessageBoxFont().Name = "Liberation Serif";
    for (int i = 0; i < 2; ++i) {  // a later notice still uses them
        WhenModal<TfMessageBox>([&](TfMessageBox& box) {
            seen = box.lbMessage->font();
            colour = box.lbMessage->palette().color(QPalette::WindowText);
            box.btnOk->click();
        });
        EXPECT_TRUE(ShowPlainMessage(nullptr, "c", "t", 3));
        EXPECT_EQ(seen.pointSize(), 20);
        EXPECT_EQ(seen.family(), QStringLiteral("Liberation Serif"));
        EXPECT_EQ(colour, QColor(255, 0, 0));
    }
}

TEST_F(Dialogs, IconsByKind) {
    // Kinds 1 to 4 each have a 50 by 50 icon; 0 and 5 give a null one, and a box of kind 9 hides
    // its icon widget.
    for (int kind : {1, 2, 3, 4}) EXPECT_EQ(DialogIcon(kind).size(), QSize(50, 50)) << kind;
    EXPECT_TRUE(DialogIcon(0).isNull());
    EXPECT_TRUE(DialogIcon(5).isNull());
    bool iconShown = true;
    WhenModal<TfMessageBox>([&](TfMessageBox& box) {
        iconShown = box.imgIcon->isVisible();
        box.btnOk->click();
    });
    ShowPlainMessage(nullptr, "c", "t", 9);
    EXPECT_FALSE(iconShown);
}

// ShowTextQuery returns true both times; only ok and the text differ. Cancel leaves the caller's
// text untouched, while OK copies the typed text back.
TEST_F(Dialogs, TextQueryChangesTheTextOnlyOnOk) {
    QString text = QStringLiteral("старое");
    bool ok = true;
    WhenModal<TfInputQuery>([](TfInputQuery& q) {
        EXPECT_TRUE(q.btnOk->isVisible());
        EXPECT_TRUE(q.btnCancel->isVisible());
        // The plain text query uses its fixed OK and Cancel buttons, with no generated button row.
        EXPECT_TRUE(q.AutoButtons().empty());
        q.eInputText->clear();
        ui::TypeText(q.eInputText, QStringLiteral("Иванов"));
        q.btnCancel->click();
    });
    EXPECT_TRUE(ShowTextQuery(nullptr, QStringLiteral("Ввод"), QStringLiteral("Ваше имя"), text, 2, ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, QStringLiteral("старое"));

    WhenModal<TfInputQuery>([](TfInputQuery& q) {
        EXPECT_EQ(q.eInputText->text(), QStringLiteral("старое"));
        q.eInputText->clear();
        ui::TypeText(q.eInputText, QStringLiteral("Иванов"));
        QTest::keyClick(q.eInputText, Qt::Key_Return);  // "ОК" is the default button
    });
    EXPECT_TRUE(ShowTextQuery(nullptr, QStringLiteral("Ввод"), QStringLiteral("Ваше имя"), text, 2, ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, QStringLiteral("Иванов"));
}

// One TScriptQuery is reused for radio, list and edit runs. Items are split on "|" with pieces
// trimmed and empty ones dropped, so "один| два |три||четыре" gives four items and " два " shows
// as "два".
TEST_F(Dialogs, ScriptQueriesWithRadioListAndEdit) {
    TScriptQuery query;
    query.Control = TQueryControl::Radio;
    query.Caption = "Radio";
    query.Prompt = QStringLiteral("Выберите");
    query.ButtonCaptions = QStringLiteral("Готово");
    query.ItemsOrText = QStringLiteral("один| два |три||четыре");
    query.InitialItem = 1;
    int chosen = -2, item = -2;
    QString text;
    int groupHeight = 0, itemHeight = 0, clientHeight = 0, promptHeight = 0;
    WhenModal<TfInputQuery>([&](TfInputQuery& q) {
        EXPECT_EQ(q.RadioItems.size(), 4u);
        EXPECT_EQ(q.RadioItems[1]->text(), QStringLiteral("два"));
        EXPECT_TRUE(q.RadioItems[1]->isChecked());
        groupHeight = q.rgrMain->height();
        itemHeight = q.RadioItemHeight();
        clientHeight = q.height();
        promptHeight = q.lbPrompt->height();
        // The radio group sits 3 pixels below the prompt.
        EXPECT_EQ(q.rgrMain->y(), q.lbPrompt->y() + promptHeight + 3);
        q.RadioItems[3]->click();
        q.AutoButtons()[0]->click();
    });
    EXPECT_TRUE(ShowScriptQuery(nullptr, query, chosen, item, text));
    // The group is four rows plus 16 pixels, and the dialog is prompt + group + 52 but at least
    // 85; with a 17-pixel prompt and 20-pixel rows that is 96 and 17 + 96 + 52 = 165.
    EXPECT_EQ(groupHeight, 4 * itemHeight + 16);
    EXPECT_EQ(clientHeight, std::max(promptHeight + groupHeight + 52, 85));
    // The single "Готово" button gives chosen 0, and item reports the radio clicked last, index 3.
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(item, 3);

    query.Control = TQueryControl::List;
    query.InitialItem = 7;  // outside the list: nothing selected
    WhenModal<TfInputQuery>([&](TfInputQuery& q) {
        EXPECT_EQ(q.cbxMain->count(), 4);
        EXPECT_EQ(q.cbxMain->currentIndex(), -1);
        q.cbxMain->setCurrentIndex(2);
        q.AutoCloseTick();  // no countdown was asked: nothing happens
        q.close();
    });
    // Closed by its window: chosen is -1, yet the list selection made before closing is still
    // reported as item 2.
    EXPECT_TRUE(ShowScriptQuery(nullptr, query, chosen, item, text));
    EXPECT_EQ(chosen, -1);
    EXPECT_EQ(item, 2);

    // The edit with a rich prompt: the rich text with its values instead of
    // the plain prompt and icon.
    TTextWithAttaches rich;
    // Names between dollar signs are replaced from values when shown, so $a$ and $b$ become 2 and
    // 3.
    SetRichText(rich.RichText, "Сколько будет $a$ + $b$?");
    TVariableValues values;
    values.Add("a", "2");
    values.Add("b", "3");
    query.Control = TQueryControl::Edit;
    query.RichText = &rich;
    query.Values = &values;
    query.ItemsOrText = QStringLiteral("0");
    // With one second a single AutoCloseTick ends the dialog.
    query.AutoCloseSecs = 1;
    QString shown;
    WhenModal<TfInputQuery>([&](TfInputQuery& q) {
        EXPECT_FALSE(q.lbPrompt->isVisible());
        EXPECT_FALSE(q.imgIcon->isVisible());
        EXPECT_TRUE(q.frTextWithAttaches->isVisible());
        shown = q.frTextWithAttaches->reMain->toPlainText();
        // The dialog's height is the rich frame's height plus 70.
        EXPECT_EQ(q.height(), q.frTextWithAttaches->height() + 70);
        q.eInputText->setText("5");
        q.AutoCloseTick();  // the countdown ends it; the text still counts
    });
    EXPECT_TRUE(ShowScriptQuery(nullptr, query, chosen, item, text));
    EXPECT_EQ(shown, QStringLiteral("Сколько будет 2 + 3?"));
    // The countdown gives chosen -1, but the typed "5" is still returned in text.
    EXPECT_EQ(chosen, -1);
    EXPECT_EQ(text, "5");
}

TEST_F(Dialogs, UserTextWithButtons) {
    TTextWithAttaches rich;
    SetRichText(rich.RichText, "Правила теста");
    int chosen = -2;
    WhenModal<TfAnswersUserText>([&](TfAnswersUserText& d) {
        // A fixed 632-pixel width; the height is the rich frame plus 36, and the button row sits
        // 31 pixels above the bottom, as SetButtons places it.
        EXPECT_EQ(d.width(), 632);
        EXPECT_EQ(d.height(), d.frTextWithAttaches->height() + 36);
        EXPECT_EQ(d.frTextWithAttaches->reMain->toPlainText(), QStringLiteral("Правила теста"));
        ASSERT_EQ(d.AutoButtons().size(), 2u);
        EXPECT_EQ(d.AutoButtons()[0]->y(), d.height() - 31);
        d.AutoButtons()[0]->click();
    });
    EXPECT_TRUE(ShowUserText(nullptr, QStringLiteral("Правила"), &rich, QStringLiteral("Понятно|Назад"), nullptr, 0, 0, chosen));
    EXPECT_EQ(chosen, 0);
}

// ------------------------------------------------------------ right answer

void FillAnswers(TTestAnswers& answers, const std::vector<std::pair<QString, int>>& texts) {
    // Appends one answer per pair with that rich text and priority. Below, a nonzero priority
    // marks a right answer for choice and typed questions, and for ordering it is the position,
    // shown in ascending order.
    for (const auto& [text, priority] : texts) {
        TTestAnswer* a = answers.Add();
        SetRichText(a->RichText, text);
        a->Priority = priority;
    }
}

TEST_F(Dialogs, RightAnswerForEachType) {
    // Right: a short window without answers.
    TTestAnswers single;
    FillAnswers(single, {{"Москва", 1}, {"Казань", 0}});
    WhenModal<TfRightAnswer>([](TfRightAnswer& f) {
        EXPECT_EQ(f.width(), 300);
        EXPECT_EQ(f.height(), TfRightAnswer::kHeaderHeight + 50);
        EXPECT_FALSE(f.sbAnswer->isVisible());
        EXPECT_EQ(f.lbResult->text(), QStringLiteral("Вы правильно ответили на вопрос!"));
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Результат ответа"));
        f.btnOk->click();
    });
    // Result 2 gives the "right" message, with no answer list and only the header height plus 50.
    EXPECT_TRUE(ShowRightAnswer(nullptr, 2, TQuestionType::SingleChoice, single, 0, -50, nullptr));

    // Wrong single choice: only the right variant, selected in red.
    WhenModal<TfRightAnswer>([](TfRightAnswer& f) {
        EXPECT_EQ(f.width(), 400);
        EXPECT_EQ(f.lbResult->text(),
                  QStringLiteral("Вы неправильно ответили на вопрос! Правильный ответ приведен ниже"));
        ASSERT_EQ(f.AnswerFrames.size(), 1u);
        EXPECT_EQ(f.AnswerFrames[0]->reMain->toPlainText(), QStringLiteral("Москва"));
        EXPECT_TRUE(f.AnswerFrames[0]->IsSelected());
        EXPECT_EQ(f.AnswerFrames[0]->SelectionColor, QColor(255, 0, 0));
        // The window's height is the one answer frame plus the header plus 80.
        EXPECT_EQ(f.height(), f.AnswerFrames[0]->height() + TfRightAnswer::kHeaderHeight + 80);
        f.btnOk->click();
    });
    EXPECT_TRUE(ShowRightAnswer(nullptr, 0, TQuestionType::SingleChoice, single, 0, -50, nullptr));

    // Ordering: every item, in the right order, none selected.
    TTestAnswers order;
    FillAnswers(order, {{"Волга", 1}, {"Нева", 3}, {"Енисей", 0}, {"Днепр", 2}});
    QStringList shown;
    WhenModal<TfRightAnswer>([&](TfRightAnswer& f) {
        for (TfrTextWithAttaches* frame : f.AnswerFrames) {
            shown << frame->reMain->toPlainText();
            EXPECT_FALSE(frame->IsSelected());
        }
        EXPECT_EQ(f.lbResult->text(), QStringLiteral("Ваш ответ не до конца верный. Точный ответ приведен ниже"));
        f.btnOk->click();
    });
    // Result 1 gives the "not fully right" message.
    EXPECT_TRUE(ShowRightAnswer(nullptr, 1, TQuestionType::Ordering, order, 0, 0, nullptr));
    // Sorted by ascending priority: Енисей 0, Волга 1, Днепр 2, Нева 3.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Енисей"), QStringLiteral("Волга"), QStringLiteral("Днепр"),
                                  QStringLiteral("Нева")}));

    // Typed input: the accepted texts, the second line starting with ",".
    TTestAnswers typed;
    FillAnswers(typed, {{"камертон", 1}, {"неверно", 0}, {"tuning fork", 1}});
    // Only the priority-1 answers are listed, each ending in CRLF, and every line after the first
    // starts with a comma.
    EXPECT_EQ(AcceptedTextsList(typed), QStringLiteral("камертон\r\n,tuning fork\r\n"));
    // Variants held in one answer are listed like separate answers.
    TTestAnswers variants;
    TTestAnswer* both = variants.Add();
    // Both variants are joined by kTypedAnswerSeparator in one Cp1251 plain text, and they are
    // listed just like two separate answers.
    both->RichText.PlainText = {Cp1251("камертон") + kTypedAnswerSeparator + "tuning fork"};
    both->Priority = 1;
    EXPECT_EQ(AcceptedTextsList(variants), QStringLiteral("камертон\r\n,tuning fork\r\n"));
    WhenModal<TfRightAnswer>([](TfRightAnswer& f) {
        EXPECT_TRUE(f.lbRightSinonims->isVisible());
        EXPECT_TRUE(f.lbRightSinonims->text().startsWith(
            QStringLiteral("\n\nВведенный текст должен был содержать следующие строки :\nкамертон")));
        f.btnOk->click();
    });
    EXPECT_TRUE(ShowRightAnswer(nullptr, 0, TQuestionType::TypedInput, typed, 0, 0, nullptr));

    // Conformity: the stored links, read-only, with the editor fitted.
    TTestAnswers pairs;
    FillAnswers(pairs, {{"Франция", 0}, {"Париж", 0}});
    // Франция is a left item whose Links is "p", the Ident of the right item Париж.
    pairs.Items(0)->Conformity = {true, "p", "f"};
    pairs.Items(1)->Conformity = {false, "", "p"};
    WhenModal<TfRightAnswer>([](TfRightAnswer& f) {
        EXPECT_TRUE(f.frEditConformities->isVisible());
        EXPECT_TRUE(f.frEditConformities->LinksReadOnly);
        EXPECT_EQ(f.frEditConformities->ItemFrames.size(), 2u);
        EXPECT_EQ(f.frEditConformities->height(), f.frEditConformities->ContentHeight + 10);
        // A single tick ends this window; its read-only editor leaves the stored links as they
        // were.
        f.AutoCloseTick();
    });
    EXPECT_TRUE(ShowRightAnswer(nullptr, 0, TQuestionType::Conformity, pairs, 1, 0, nullptr));
    EXPECT_EQ(pairs.Items(0)->Conformity.Links, "p");
}

// ------------------------------------------------------------------ result

TEST(MarkTexts, RoundingAndUndefined) {
    const struct {
        double Mark;
        const char* Text;
        const char* Shown;
    } cases[] = {
        {4.5, "", "5"},  {2.5, "", "3"},  {3.5, "", "4"},   {4.4, "", "4"},         {4.6, "", "5"},
        {-1, "", "Не определено"},        {-1, "  ", "Не определено"},              {3, "Хорошо", "Хорошо"},
        {0, "", "0"},    {1.2, " \t", "1"},
    };
    // Marks round half up (2.5 to 3, 4.5 to 5) and -1 gives "Не определено". A non-blank text
    // replaces the number, while blank or whitespace-only text is ignored.
    for (const auto& c : cases)
        EXPECT_EQ(MarkText(c.Mark, QString::fromUtf8(c.Text)), QString::fromUtf8(c.Shown)) << c.Mark << c.Text;
}

TEST(TestResultWindow, ShowsTheSessionAndOpensItsLog) {
    std::string openedLog;
    // The log viewer hook is shared, so it is saved, replaced with a recorder and restored at the
    // end.
    auto saved = TestLogViewer();
    TestLogViewer() = [&](QWidget*, const std::string& log) { openedLog = log; };
    WhenModal<TfTestResult>([&](TfTestResult& f) {
        EXPECT_EQ(f.eUser->text(), QStringLiteral("Иванов"));
        // The test field shows the application's file path; the "ignored" argument does not
        // appear.
        EXPECT_EQ(f.eTest->text(), QCoreApplication::applicationFilePath());
        // 125 seconds are shown as minutes and seconds; 59 seconds as seconds only.
        EXPECT_EQ(f.lbTestingTime->text(), QStringLiteral("2 мин 5 сек"));
        EXPECT_EQ(f.lbQuestsCount->text(), "10");
        EXPECT_EQ(f.lbRightCount->text(), "6");
        EXPECT_EQ(f.lbHalfRightCount->text(), "2");
        EXPECT_EQ(f.lbWrongCount->text(), "1");
        EXPECT_EQ(f.lbSkippedCount->text(), "1");
        EXPECT_EQ(f.lbMark->text(), "5");
        // The colour argument 0x008000 becomes (0, 128, 0) in the mark label.
        EXPECT_EQ(f.lbMark->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        // Activating the log link passes the log text given to ShowTestResult to the viewer hook.
        emit f.lbTestLog->linkActivated("log");
        f.btnOk->click();
    });
    EXPECT_TRUE(ShowTestResult(nullptr, QStringLiteral("Иванов"), "ignored", "log text", 0x008000, 10, 6, 2, 1, 1, 125,
                               4.5, ""));
    EXPECT_EQ(openedLog, "log text");

    // A long mark name is made to fit its box.
    WhenModal<TfTestResult>([&](TfTestResult& f) {
        EXPECT_EQ(f.lbTestingTime->text(), QStringLiteral("59 сек"));
        const QFontMetrics metrics(f.lbMark->font());
        EXPECT_TRUE(f.lbMark->wordWrap());
        // The long mark name wraps, and its wrapped height, measured 8 pixels narrower than the
        // label, fits inside the label.
        EXPECT_LE(metrics.boundingRect(QRect(0, 0, f.lbMark->width() - 8, 1000), Qt::TextWordWrap, f.lbMark->text()).height(),
                  f.lbMark->height());
        f.close();
    });
    EXPECT_TRUE(ShowTestResult(nullptr, "u", "t", "", 0, 1, 0, 0, 1, 0, 59, -1,
                               QStringLiteral("Неудовлетворительно, тест придётся пройти ещё раз")));
    TestLogViewer() = saved;
}

}  // namespace
}  // namespace mirvex::ui

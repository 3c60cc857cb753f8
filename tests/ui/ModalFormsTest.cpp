// The modal window bases on real widgets: button rows, the chosen button,
// the countdown, width requests and the close guard.
#include <gtest/gtest.h>

#include <QTimer>

#include "ui/ModalFormsStack.h"

namespace mirvex::ui {
namespace {

TEST(ModalForms, CaptionsSplitIntoTrimmedNonEmptyPieces) {
    // Pieces are split on "|" and trimmed of spaces, tabs and line breaks, and empty ones are
    // dropped, so input of blanks and separators only yields an empty list.
    EXPECT_EQ(SplitCaptions(QString::fromUtf8("Да|Нет")), (QStringList{QString::fromUtf8("Да"), QString::fromUtf8("Нет")}));
    EXPECT_EQ(SplitCaptions("  a |\t| b\r\n|"), (QStringList{"a", "b"}));
    EXPECT_TRUE(SplitCaptions("| |").isEmpty());
    EXPECT_TRUE(SplitCaptions("").isEmpty());
}

// Buttons follow caption order, with tags holding the caption index that later becomes
// ChosenButton; short captions get 100-pixel buttons 4 apart, 25 high and 31 above the bottom.
TEST(ModalForms, ButtonRowIsCentredInCaptionOrderAndAtLeastHundredWide) {
    TModalFormWithAutoButtons form;
    form.resize(400, 200);
    form.SetButtons(QString::fromUtf8("Да|Нет"));
    ASSERT_EQ(form.AutoButtons().size(), 2u);
    QPushButton* yes = form.AutoButtons()[0];
    QPushButton* no = form.AutoButtons()[1];
    EXPECT_EQ(yes->text(), QString::fromUtf8("Да"));
    EXPECT_EQ(yes->property("tag").toInt(), 0);
    EXPECT_EQ(no->property("tag").toInt(), 1);
    EXPECT_LT(yes->x(), no->x());
    EXPECT_EQ(yes->width(), 100);
    EXPECT_EQ(no->x() - (yes->x() + yes->width()), 4);
    EXPECT_EQ(yes->height(), 25);
    EXPECT_EQ(yes->y(), form.height() - 31);
    // Centred between the margins of 8 and 12; the gap the row keeps after
    // its first button counts on the left.
    const int left = yes->x() - 8, right = form.frameGeometry().width() - 12 - (no->x() + no->width());
    EXPECT_EQ(left - right, 4);

    // A blank caption string gives a single OK button, while separators alone give no buttons.
    form.SetButtons("  ");
    ASSERT_EQ(form.AutoButtons().size(), 1u);
    EXPECT_EQ(form.AutoButtons()[0]->text(), "OK");
    form.SetButtons("| |");
    EXPECT_TRUE(form.AutoButtons().empty());
    form.SetButtons("A very long caption that needs far more than a hundred pixels|x");
    EXPECT_GT(form.AutoButtons()[0]->width(), 100);
}

TEST(ModalForms, AnAutoButtonEndsTheDialogWithOkAndItsIndex) {
    TModalFormWithAutoButtons form;
    form.resize(300, 150);
    form.SetButtons(QString::fromUtf8("Да|Нет"));
    // The click is queued with a zero timer so that it runs inside ShowModal's event loop.
    QTimer::singleShot(0, &form, [&] { form.AutoButtons()[1]->click(); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(form.ChosenButton, 1);
}

TEST(ModalForms, CountdownClosesAfterItsSecondsWithCancel) {
    {
        // Three seconds: each tick lowers the count in the caption, and the third stops the timer
        // with cancel and no chosen button.
        TModalFormWithAutoButtons form;
        form.StartAutoClose(3, "Caption");
        EXPECT_TRUE(form.AutoCloseTimer().isActive());
        EXPECT_EQ(form.windowTitle(), "Caption");
        form.AutoCloseTick();
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Caption [автозакрытие через 2 сек.]"));
        form.AutoCloseTick();
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Caption [автозакрытие через 1 сек.]"));
        form.AutoCloseTick();
        EXPECT_FALSE(form.AutoCloseTimer().isActive());
        EXPECT_EQ(form.ModalResult(), mrCancel);
        EXPECT_EQ(form.ChosenButton, -1);
    }
    {
        // One second: closed after one tick, the countdown never shown; in a
        // modal run the dialog ends.
        TModalFormWithAutoButtons form;
        form.StartAutoClose(1, "C");
        QTimer::singleShot(0, &form, [&] { form.AutoCloseTick(); });
        EXPECT_EQ(form.ShowModal(), mrCancel);
        EXPECT_EQ(form.windowTitle(), "C");
    }
    for (const int seconds : {0, -5}) {
        TModalFormWithAutoButtons form;
        // Zero or negative seconds never start the timer.
        form.StartAutoClose(seconds, "C");
        EXPECT_FALSE(form.AutoCloseTimer().isActive());
    }
}

TEST(ModalForms, WidthRequests) {
    struct Case {
        int Request, Screen, Design, Want;
    };
    const Case cases[] = {{-50, 1024, 300, 512}, {-1, 1024, 300, 100}, {5000, 1024, 300, 1024}, {50, 1024, 300, 100},
                          {640, 1024, 300, 640}, {0, 1024, 300, 300},  {-150, 1024, 300, 1024}, {-25, 1022, 300, 256}};
    // Negative requests are percentages of the screen (-50 of 1024 = 512, -25 of 1022 = 255.5
    // rounded to 256) and positive ones are pixels, clamped between 100 and the screen width; 0
    // keeps the design width.
    for (const Case& c : cases) EXPECT_EQ(RequestedWidth(c.Request, c.Screen, c.Design), c.Want) << c.Request;
}

TEST(ModalForms, StackedFormsAreListedAndRefuseToCloseWithoutAResult) {
    // Each stacked form joins OpenStackedForms in construction order and leaves it when destroyed,
    // so after the block the count is back to its starting value.
    const std::size_t before = TStackedModalForm::OpenStackedForms().size();
    {
        TStackedModalForm a;
        TStackedModalForm b;
        ASSERT_EQ(TStackedModalForm::OpenStackedForms().size(), before + 2);
        EXPECT_EQ(TStackedModalForm::OpenStackedForms().back(), &b);
        a.show();
        // A stacked form shown without modality and with no result refuses to close until a result
        // such as abort is set.
        EXPECT_FALSE(a.close());  // shown without modality, no result
        EXPECT_TRUE(a.isVisible());
        a.SetModalResult(mrAbort);
        EXPECT_TRUE(a.close());
        // In a modal run the close box answers cancel.
        QTimer::singleShot(0, &b, [&] { b.close(); });
        EXPECT_EQ(b.ShowModal(), mrCancel);
    }
    EXPECT_EQ(TStackedModalForm::OpenStackedForms().size(), before);
}

}  // namespace
}  // namespace mirvex::ui

// The rich text frame's layout, selection and mouse surface; the picture
// viewer's fit; the question area's answering by mouse and keyboard and
// its layout; the conformity editor's links; the background picture.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>

#include "UiFixture.h"
#include "ui/frAttachPictureUnit.h"
#include "ui/frEditConformitiesUnit.h"
#include "ui/frShowQuestion.h"
#include "util/Cp1251.h"

namespace mirvex::ui {
namespace {

using testing::ClickFrame;
using testing::SetRichText;

TBytes PngBytes(int w, int h, QColor color = Qt::darkGreen) {
    // Encodes a solid w by h image as PNG bytes, to use as picture attachment data.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return TBytes(bytes.begin(), bytes.end());
}

TAttach* AddPicture(TTextWithAttaches& text, int w, int h, TFitMode fit = TFitMode::Natural) {
    // Appends a picture attachment with the given fit mode, returned so callers can set further
    // fields such as LayoutFlag.
    TAttach* a = text.Attachments.Add();
    a->Kind = TAttachKind::Picture;
    a->FitMode = fit;
    a->FileName = "picture.png";
    a->FileData = PngBytes(w, h);
    return a;
}

// A frame whose inner area is `areaWidth` wide.
std::unique_ptr<TfrTextWithAttaches> Frame(int areaWidth) {
    auto frame = std::make_unique<TfrTextWithAttaches>();
    // kBorder is added so the inner area is exactly areaWidth; the height of 50 is replaced when
    // ShowContent lays the frame out.
    frame->resize(areaWidth + TfrTextWithAttaches::kBorder, 50);
    return frame;
}

// 100 is under 40 % of the 400-pixel area (160), so the picture floats at (4, 4) with 4-pixel
// margins and the text starts at 100 + 8 = 108.
TEST(RichTextFrame, PictureFloatsLeftOfTheTextOnlyWhenNarrowEnough) {
    TTextWithAttaches text;
    SetRichText(text.RichText, "Текст рядом с картинкой, достаточно длинный, чтобы занять несколько строк.");
    AddPicture(text, 100, 60);

    auto wide = Frame(400);
    wide->ShowContent(&text);
    ASSERT_EQ(wide->Viewers.size(), 1u);
    EXPECT_EQ(wide->Viewers[0]->geometry(), QRect(4, 4, 100, 60));
    EXPECT_EQ(wide->reMain->x(), 108);
    EXPECT_EQ(wide->reMain->width(), 292);  // 400 - (100 + 8)
    EXPECT_EQ(wide->reMain->y(), 0);
    // Height: the taller of the picture with its margins and the text.
    EXPECT_EQ(wide->height(), std::max(68, wide->reMain->height()) + TfrTextWithAttaches::kBorder);

    auto narrow = Frame(200);
    narrow->ShowContent(&text);
    // 100 is not below 40 % of 200: the picture goes above the text.
    EXPECT_EQ(narrow->Viewers[0]->geometry(), QRect(4, 4, 192, 60));
    // Above the text, the picture spans the area less its margins (200 - 8 = 192) and the text
    // starts below it at 60 + 8 = 68.
    EXPECT_EQ(narrow->reMain->geometry().topLeft(), QPoint(0, 68));
    EXPECT_EQ(narrow->reMain->width(), 200);
    EXPECT_EQ(narrow->height(), 68 + narrow->reMain->height() + TfrTextWithAttaches::kBorder);
}

TEST(RichTextFrame, ScalableAndHiddenTextAndBelowPlacement) {
    // A stretched picture above the text scales its height with the width.
    TTextWithAttaches text;
    SetRichText(text.RichText, "Подпись");
    AddPicture(text, 400, 100, TFitMode::Stretch);
    auto frame = Frame(200);
    frame->ShowContent(&text);
    EXPECT_EQ(frame->Viewers[0]->geometry(), QRect(4, 4, 192, 48));  // 100 * 192 / 400

    // A picture with the layout flag hides the text: nothing floats.
    TTextWithAttaches hidden;
    SetRichText(hidden.RichText, "Скрытый текст");
    AddPicture(hidden, 50, 40)->LayoutFlag = 1;
    auto noText = Frame(400);
    noText->ShowContent(&hidden);
    EXPECT_FALSE(noText->reMain->isVisibleTo(noText.get()));
    EXPECT_FALSE(noText->Cover->isVisibleTo(noText.get()));
    // With no text beside it the picture spans 400 - 8 = 392, and the frame is the picture's 40
    // plus 8 pixels of margin.
    EXPECT_EQ(noText->Viewers[0]->geometry(), QRect(4, 4, 392, 40));
    EXPECT_EQ(noText->height(), 48 + TfrTextWithAttaches::kBorder);
}

TEST(RichTextFrame, MinimumGrowsTheTextAndMaximumGivesItAScrollBar) {
    TTextWithAttaches text;
    SetRichText(text.RichText, "Коротко");
    auto frame = Frame(300);
    frame->MinHeight = 200;
    frame->ShowContent(&text);
    EXPECT_EQ(frame->height(), 200);
    EXPECT_EQ(frame->reMain->height(), 200 - TfrTextWithAttaches::kBorder);
    // When the minimum stretches a short text the editor has no scroll bar; when the maximum caps
    // a long one, the bar appears as needed.
    EXPECT_EQ(frame->reMain->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    QString longText;
    for (int i = 0; i < 40; ++i) longText += QStringLiteral("Строка %1\n").arg(i);
    SetRichText(text.RichText, longText);
    auto capped = Frame(300);
    capped->MaxHeight = 120;
    capped->ShowContent(&text);
    EXPECT_EQ(capped->height(), 120);
    EXPECT_EQ(capped->reMain->height(), 120 - TfrTextWithAttaches::kBorder);
    EXPECT_EQ(capped->reMain->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // Both bounds 0: the frame takes its content's height.
    auto free = Frame(300);
    free->ShowContent(&text);
    EXPECT_GT(free->height(), 400);
}

TEST(RichTextFrame, ALongTextLaidOutWhileHiddenKeepsItsScrollBarAndTheWheelScrollsIt) {
    QWidget window;
    window.resize(400, 300);
    auto* frame = new TfrTextWithAttaches(&window);
    frame->hide();  // created hidden, as the question text and the dialogs are
    frame->resize(300, 10);
    frame->AutoHeight = true;
    frame->MaxHeight = 120;
    TTextWithAttaches content;
    QStringList lines;
    for (int i = 1; i <= 40; ++i) lines << QStringLiteral("Строка %1 длинного текста вопроса").arg(i);
    SetRichText(content.RichText, lines.join('\n'));
    frame->ShowContent(&content);
    window.show();
    frame->show();
    QScrollBar* bar = frame->reMain->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // The bar's rectangle in the area's coordinates must stay clear of the cover, or the cover
    // would take the clicks meant for the bar.
    const QRect barRect(bar->mapTo(frame->pnlArea, QPoint(0, 0)), bar->size());
    EXPECT_FALSE(frame->Cover->geometry().intersects(barRect));
    // The wheel over the text scrolls it, although the cover takes the mouse.
    EXPECT_EQ(bar->value(), 0);
    const QPoint at = frame->Cover->rect().center();
    // A delta of -120 is one wheel notch downwards, sent to the cover rather than to the editor
    // under it.
    QWheelEvent wheel(at, frame->Cover->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(frame->Cover, &wheel);
    EXPECT_GT(bar->value(), 0);
    // A text that fits has no scroll bar to leave free.
    SetRichText(content.RichText, QStringLiteral("Короткий текст"));
    frame->ShowContent(&content);
    // Without a scroll bar the cover covers the whole editor again.
    EXPECT_EQ(frame->Cover->geometry(), frame->reMain->geometry());
}

TEST(RichTextFrame, SelectionColoursAndValues) {
    TTextWithAttaches text;
    SetRichText(text.RichText, "Цена $Total$ руб.");
    TVariableValues values;
    // The value is named "total" while the text says $Total$: the match ignores letter case.
    values.Add("total", "10");
    const TBytes stored = text.RichText.RtfData;
    auto frame = Frame(300);
    frame->Values = &values;
    frame->SelectionColor = QColor(255, 0, 0);
    frame->ShowContent(&text);
    EXPECT_EQ(frame->reMain->toPlainText(), QStringLiteral("Цена 10 руб."));
    EXPECT_EQ(text.RichText.RtfData, stored);  // the record keeps its placeholder

    EXPECT_FALSE(frame->IsSelected());
    frame->Select(true);
    EXPECT_TRUE(frame->IsSelected());
    // Selection fills the area with a lightened form of the selection colour, as LightenedColor
    // turns (0, 128, 0) into (200, 255, 200).
    EXPECT_EQ(frame->pnlArea->palette().color(QPalette::Window), QColor(255, 200, 200));
    EXPECT_EQ(LightenedColor(QColor(0, 128, 0)), QColor(200, 255, 200));
    frame->Select(false);
    EXPECT_FALSE(frame->IsSelected());
    EXPECT_EQ(frame->pnlArea->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Base));
}

// Mouse-downs on the picture's cover and on the text's cover are both reported to OnMouseDown in
// the frame's own coordinates, and each click reaches OnClick.
TEST(RichTextFrame, MouseOnTextOrPictureIsTheFramesOwn) {
    TTextWithAttaches text;
    SetRichText(text.RichText, "Текст");
    AddPicture(text, 40, 30);
    auto frame = Frame(400);
    frame->show();
    frame->ShowContent(&text);
    std::vector<QPoint> downs;
    int clicks = 0;
    frame->OnMouseDown = [&](TfrTextWithAttaches*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint p) { downs.push_back(p); };
    frame->OnClick = [&](TfrTextWithAttaches*) { ++clicks; };
    auto* picture = dynamic_cast<TfrAttachPicture*>(frame->Viewers[0]);
    ASSERT_NE(picture, nullptr);
    QTest::mouseClick(picture->Cover, Qt::LeftButton, Qt::NoModifier, QPoint(3, 2));
    QTest::mouseClick(frame->Cover, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    ASSERT_EQ(downs.size(), 2u);
    const int inset = TfrTextWithAttaches::kBorder / 2;
    // The picture click at (3, 2) is shifted by the picture's 4-pixel margin and half the border;
    // the text click is shifted by the editor's x instead.
    EXPECT_EQ(downs[0], QPoint(inset + 4 + 3, inset + 4 + 2));
    EXPECT_EQ(downs[1], QPoint(inset + frame->reMain->x() + 10, inset + 5));
    EXPECT_EQ(clicks, 2);
}

TEST(PictureViewer, FitModes) {
    TAttach attach;
    attach.Kind = TAttachKind::Picture;
    attach.FileName = "wide.png";
    attach.FileData = PngBytes(200, 100);
    // A 200 by 100 picture: Proportional fits and centres it (100 by 50 at y 25, or 200 by 100 at
    // x 50), Stretch fills the frame, and Natural keeps its size, centred at x -50 in a 100-pixel
    // frame.
    const struct {
        TFitMode Fit;
        QSize Frame;
        QRect Image;
    } cases[] = {
        {TFitMode::Proportional, {100, 100}, {0, 25, 100, 50}},
        {TFitMode::Proportional, {300, 100}, {50, 0, 200, 100}},
        {TFitMode::Stretch, {100, 100}, {0, 0, 100, 100}},
        {TFitMode::Natural, {100, 100}, {-50, 0, 200, 100}},
    };
    for (const auto& c : cases) {
        attach.FitMode = c.Fit;
        TfrAttachPicture viewer(nullptr);
        viewer.Load(attach);
        EXPECT_EQ(viewer.Info.NaturalWidth, 200);
        EXPECT_EQ(viewer.Info.Scalable, c.Fit != TFitMode::Natural);
        viewer.resize(c.Frame);
        viewer.Arrange();
        EXPECT_EQ(viewer.imgMain->geometry(), c.Image) << static_cast<int>(c.Fit);
    }
    // Data that is no picture shows nothing and takes no room.
    attach.FileData = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    TfrAttachPicture broken(nullptr);
    broken.Load(attach);
    EXPECT_TRUE(broken.Picture().isNull());
    EXPECT_EQ(broken.Info.NaturalWidth, 0);
    broken.resize(50, 50);
    // Laying out a viewer with no picture is expected to go through without error.
    broken.Arrange();
}

// ------------------------------------------------------------ question area

class QuestionArea : public ::testing::Test {
protected:
    // Reuses one 800 by 600 area per test; the answers are cleared first so each call shows only
    // its own.
    void Show(TQuestionType type, const std::vector<QString>& answers) {
        area.resize(800, 600);
        area.show();
        area.Question.QuestionType = type;
        SetRichText(area.Question.RichText, "Вопрос");
        area.Question.Answers.Clear();
        for (const QString& a : answers) SetRichText(area.Question.Answers.Add()->RichText, a);
        area.ShowQuestion();
    }
    // Returns the collected result and, when asked, whether CollectAnswer counted it as answered.
    TQuestionResult Collect(bool* answered = nullptr) {
        TQuestionResult r;
        const bool a = area.CollectAnswer(r);
        if (answered) *answered = a;
        return r;
    }
    TfrShowQuest area;
};

TEST_F(QuestionArea, SingleAndMultipleChoiceByMouse) {
    Show(TQuestionType::SingleChoice, {"A", "B", "C"});
    bool answered = true;
    // Nothing selected: SingleAnswer is -1 and the question is not answered.
    EXPECT_EQ(Collect(&answered).SingleAnswer, -1);
    EXPECT_FALSE(answered);
    ClickFrame(area.AnswerFrames[0]);
    ClickFrame(area.AnswerFrames[2]);
    // Selecting a second single-choice answer takes the selection from the first.
    EXPECT_FALSE(area.AnswerFrames[0]->IsSelected());
    EXPECT_EQ(Collect(&answered).SingleAnswer, 2);
    EXPECT_TRUE(answered);
    EXPECT_EQ(area.AnswerFrames[2]->SelectionColor, QColor(255, 0, 0));
    // The question text takes no part.
    ClickFrame(area.frQuestText);
    EXPECT_EQ(Collect().SingleAnswer, 2);

    Show(TQuestionType::MultipleChoice, {"A", "B", "C"});
    ClickFrame(area.AnswerFrames[1]);
    ClickFrame(area.AnswerFrames[2]);
    ClickFrame(area.AnswerFrames[1]);  // a second click takes it back
    // Clicks toggle: B on, C on, B off, leaving only C checked.
    EXPECT_EQ(Collect(&answered).Checked, (TCheckedAnswers{0, 0, 1}));
    EXPECT_TRUE(answered);
    EXPECT_EQ(Collect().ResultKind, 1);
}

TEST_F(QuestionArea, OrderingByDroppingOneAnswerOntoAnother) {
    Show(TQuestionType::Ordering, {"0", "1", "2", "3"});
    EXPECT_EQ(Collect().Ordered, (TOrderedAnswers{0, 1, 2, 3}));
    TfrTextWithAttaches* third = area.AnswerFrames[2];
    TfrTextWithAttaches* first = area.AnswerFrames[0];
    // Pressing an ordering answer selects it and starts a drag.
    QTest::mousePress(third->Cover, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(third->IsSelected());
    EXPECT_TRUE(area.Dragging);
    // The point over the first answer, given in the pressed cover's terms.
    const QPoint over = third->Cover->mapFrom(&area, first->mapTo(&area, QPoint(30, 20)));
    QTest::mouseMove(third->Cover, over);
    EXPECT_EQ(area.DropTarget, first);
    QTest::mouseRelease(third->Cover, Qt::LeftButton, Qt::NoModifier, over);
    EXPECT_FALSE(area.Dragging);
    EXPECT_FALSE(third->IsSelected());
    // Dropping the third answer on the first swaps them, so 0 1 2 3 becomes 2 1 0 3.
    EXPECT_EQ(Collect().Ordered, (TOrderedAnswers{2, 1, 0, 3}));
    // Stacked again in the new order, without gaps.
    EXPECT_EQ(area.AnswerFrames[0]->y(), 0);
    EXPECT_EQ(area.AnswerFrames[1]->y(), area.AnswerFrames[0]->height());

    // A drop outside every other answer changes nothing.
    TfrTextWithAttaches* moved = area.AnswerFrames[3];
    QTest::mousePress(moved->Cover, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // A move of 3 pixels stays within the pressed answer, so there is no drop target.
    QTest::mouseMove(moved->Cover, QPoint(5, 8));
    EXPECT_EQ(area.DropTarget, nullptr);
    QTest::mouseRelease(moved->Cover, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    EXPECT_EQ(Collect().Ordered, (TOrderedAnswers{2, 1, 0, 3}));
}

TEST_F(QuestionArea, TypedInputByKeyboard) {
    Show(TQuestionType::TypedInput, {});
    EXPECT_TRUE(area.pnlInputText->isVisible());
    // The input panel starts at 60 % of the 600-pixel height, at y 360.
    EXPECT_EQ(area.pnlInputText->y(), static_cast<int>(600 * 0.6));
    ui::TypeText(area.mmInputQuest, QStringLiteral("Камертон"));
    QTest::keyClick(area.mmInputQuest, Qt::Key_Return);
    ui::TypeText(area.mmInputQuest, QStringLiteral("ля"));
    bool answered = false;
    // Return adds a line break, collected as CRLF in the Cp1251 text.
    EXPECT_EQ(Collect(&answered).TypedText, Cp1251("Камертон\r\nля"));
    EXPECT_TRUE(answered);

    Show(TQuestionType::TypedInput, {});
    EXPECT_TRUE(area.mmInputQuest->toPlainText().isEmpty());  // cleared for the next question
    ui::TypeText(area.mmInputQuest, QStringLiteral("  "));
    QTest::keyClick(area.mmInputQuest, Qt::Key_Return);
    EXPECT_EQ(Collect(&answered).TypedText, std::string("  \r\n"));
    // Whitespace and a line break alone are kept as text but do not count as an answer.
    EXPECT_FALSE(answered);
}

TEST_F(QuestionArea, LayoutByTypeAndHiding) {
    Show(TQuestionType::SingleChoice, {"A", "B"});
    // Choice layout at 800 by 600: the text sits from (10, 10), 390 wide; the answers start at x
    // 410, 370 wide, each answer 350 wide and 600 / 6 = 100 high, so two need only 200.
    EXPECT_EQ(area.frQuestText->geometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(area.frQuestText->width(), 390);
    EXPECT_GE(area.frQuestText->height(), 200);  // min(H / 3, H - 20)
    EXPECT_EQ(area.sbAnswers->geometry().topLeft(), QPoint(410, 10));
    EXPECT_EQ(area.sbAnswers->width(), 370);
    EXPECT_EQ(area.AnswerFrames[0]->width(), 350);
    EXPECT_EQ(area.AnswerFrames[0]->height(), 100);  // H / 6
    // Two answers take less than the box: it shrinks to them.
    EXPECT_EQ(area.sbAnswers->height(), 200);

    Show(TQuestionType::Conformity, {"L", "R"});
    EXPECT_EQ(area.frQuestText->width(), 780);
    EXPECT_EQ(area.frQuestText->height(), 190);  // H / 3 - 10 at both bounds
    // Conformity: the text spans 800 - 20 = 780, and the editor starts below it at 10 + 190 = 200,
    // running to 600 - 20 = 580, so it is 380 high.
    EXPECT_EQ(area.frEditConformities->geometry(), QRect(10, 200, 780, 380));
    EXPECT_FALSE(area.frEditConformities->LayoutLock);

    area.HideQuestion();
    // Hiding clears the question text pointer and the answer frames and hides the conformity
    // editor.
    EXPECT_EQ(area.frQuestText, nullptr);
    EXPECT_TRUE(area.AnswerFrames.empty());
    EXPECT_FALSE(area.frEditConformities->isVisible());
}

TEST_F(QuestionArea, SlidingInAndOutEndsWithTheRealControls) {
    area.UseAnimation = true;
    area.AnimationSteps = 5;
    Show(TQuestionType::SingleChoice, {"A", "B"});
    EXPECT_TRUE(area.frQuestText->isVisible());
    EXPECT_TRUE(area.sbAnswers->isVisible());
    EXPECT_EQ(area.frQuestText->geometry().topLeft(), QPoint(10, 10));
    // The sliding panels are gone once the slide is over.
    const auto slidingPanels = [this] {
        int n = 0;
        for (const QFrame* f : area.findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
            n += f->frameShape() == QFrame::Panel && f->frameShadow() == QFrame::Raised;
        return n;
    };
    EXPECT_EQ(slidingPanels(), 0);
    area.HideQuestion();
    EXPECT_EQ(area.frQuestText, nullptr);
    EXPECT_EQ(slidingPanels(), 0);
}

TEST_F(QuestionArea, BackgroundPlacements) {
    area.resize(400, 300);
    area.show();
    const TBytes png = PngBytes(40, 20);
    const struct {
        std::uint8_t Placement;
        QRect Where;
    } cases[] = {
        {0, {180, 140, 40, 20}}, {1, {0, 0, 40, 20}},     {3, {0, 280, 40, 20}},
        {5, {360, 280, 40, 20}}, {8, {180, 0, 40, 20}},   {9, {0, 0, 400, 300}},
    };
    for (const auto& c : cases) {
        // For a 40 by 20 picture in a 400 by 300 area: 0 centres it at (180, 140), 1 puts it
        // top-left, 3 bottom-left, 5 bottom-right, 8 top-centre and 9 stretches it over the whole
        // area.
        area.LoadBackground("back.png", png, c.Placement);
        EXPECT_FALSE(area.imgBack->isHidden());
        EXPECT_EQ(area.imgBack->geometry(), c.Where) << int(c.Placement);
    }
    // Placed pictures follow the area's size.
    area.resize(500, 400);
    // Placement 9, the last one loaded, stretches to the new size; placement 5 then stays
    // bottom-right, at 600 - 40 and 500 - 20.
    EXPECT_EQ(area.imgBack->geometry(), QRect(0, 0, 500, 400));
    area.LoadBackground("back.png", png, 5);
    area.resize(600, 500);
    EXPECT_EQ(area.imgBack->geometry(), QRect(560, 480, 40, 20));
    // Unreadable or no data: no picture.
    area.LoadBackground("back.png", {'x', 'y'}, 0);
    EXPECT_TRUE(area.imgBack->isHidden());
    area.LoadBackground("back.png", {}, 0);
    EXPECT_TRUE(area.imgBack->isHidden());
}

// ---------------------------------------------------------- conformity

TEST(ConformityEditor, LinksByClickingAndMissingIdents) {
    // Adds an ident to a space-separated list, or removes every case-insensitive occurrence of it
    // when present.
    EXPECT_EQ(ToggleLink("", "paris"), "paris");
    EXPECT_EQ(ToggleLink("paris", "rome"), "paris rome");
    EXPECT_EQ(ToggleLink("PARIS rome", "paris"), "rome");  // letter case is ignored
    EXPECT_EQ(ToggleLink("a b a", "a"), "b");              // every occurrence goes

    TTestAnswers items;
    const auto add = [&](bool left, const char* ident, const QString& text) {
        TTestAnswer* a = items.Add();
        a->Conformity.IsLeft = left;
        a->Conformity.Ident = ident;
        SetRichText(a->RichText, text);
    };
    add(true, "", "Франция");
    add(true, "2", "Япония");
    add(false, "", "Париж");
    add(false, "Tokyo", "Токио");
    TfrEditConformities editor;
    editor.resize(600, 300);
    editor.show();
    editor.LayoutLock = false;
    editor.SetAnswers(&items);
    // Missing identifiers take the smallest free numbers.
    EXPECT_EQ(items.Items(0)->Conformity.Ident, "1");
    EXPECT_EQ(items.Items(2)->Conformity.Ident, "3");
    ASSERT_EQ(editor.ItemFrames.size(), 4u);
    // The left items start at x 10, and the right column starts past them, also at y 10.
    EXPECT_EQ(editor.ItemFrames[0]->x(), 10);
    EXPECT_GT(editor.ItemFrames[2]->x(), editor.ItemFrames[0]->x() + editor.ItemFrames[0]->width());
    EXPECT_EQ(editor.ItemFrames[2]->y(), 10);

    // A right item with nothing selected does nothing.
    ClickFrame(editor.ItemFrames[3]);
    EXPECT_EQ(items.Items(0)->Conformity.Links, "");
    ClickFrame(editor.ItemFrames[0]);
    EXPECT_TRUE(editor.ItemFrames[0]->IsSelected());
    ClickFrame(editor.ItemFrames[3]);
    ClickFrame(editor.ItemFrames[2]);
    // With Франция selected, clicking Токио and then Париж appends their idents in click order.
    EXPECT_EQ(items.Items(0)->Conformity.Links, "Tokyo 3");
    ClickFrame(editor.ItemFrames[1]);  // another left item takes the selection
    EXPECT_FALSE(editor.ItemFrames[0]->IsSelected());
    ClickFrame(editor.ItemFrames[3]);
    EXPECT_EQ(items.Items(1)->Conformity.Links, "Tokyo");
    items.Items(1)->Conformity.Links = "TOKYO";
    ClickFrame(editor.ItemFrames[3]);  // stored in other letter case, still removed
    EXPECT_EQ(items.Items(1)->Conformity.Links, "");

    // A quick second click arrives as a double click: it counts as well.
    ClickFrame(editor.ItemFrames[1]);
    QTest::mousePress(editor.ItemFrames[3]->Cover, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(editor.ItemFrames[3]->Cover, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(items.Items(1)->Conformity.Links, "Tokyo");
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(5, 5), editor.ItemFrames[3]->Cover->mapToGlobal(QPointF(5, 5)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor.ItemFrames[3]->Cover, &second);
    QTest::mouseRelease(editor.ItemFrames[3]->Cover, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The press and release add the link; the double-click event and its release toggle it again,
    // removing it.
    EXPECT_EQ(items.Items(1)->Conformity.Links, "");

    // Read-only: clicks change nothing.
    editor.LinksReadOnly = true;
    ClickFrame(editor.ItemFrames[1]);
    ClickFrame(editor.ItemFrames[2]);
    EXPECT_EQ(items.Items(1)->Conformity.Links, "");

    // Fitted height and the lines drawn over a grab.
    editor.FitHeight = true;
    editor.SetAnswers(&items);
    // With FitHeight the editor is its content height plus 10.
    EXPECT_EQ(editor.height(), editor.ContentHeight + 10);
    const QImage grab = editor.Content()->grab().toImage();
    const QRect from = editor.ItemFrames[0]->geometry();
    const QColor line = editor.LineColor(0);
    // The link line is searched for in the pixel column midway between the first left item's right
    // edge and the right column.
    const QPoint mid((from.right() + editor.ItemFrames[3]->x()) / 2, 0);
    bool found = false;
    for (int y = 0; y < grab.height() && !found; ++y) found = grab.pixelColor(mid.x(), y) == line;
    EXPECT_TRUE(found);
}

TEST(ConformityEditor, LineColoursStandOutFromAnyBackground) {
    // Known contrasts: black on white 21:1, #777777 on white about 4.48:1.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor(0xD8, 0xE0, 0xEC), QColor(0xD8, 0xE0, 0xEC)), 1.0, 1e-9);
    // The demo's grey-blue, white, black, a middle grey and a pale yellow.
    for (const QColor background : {QColor(0xD8, 0xE0, 0xEC), QColor(Qt::white), QColor(Qt::black),
                                    QColor(0x80, 0x80, 0x80), QColor(0xFF, 0xFF, 0xC0)})
        for (int hue = 0; hue < 360; hue += 5) {
            const QColor line = ContrastingColor(hue, background);
            // Every sampled hue, every 5 degrees, reaches at least 3:1 contrast against each
            // background.
            EXPECT_GE(ContrastRatio(line, background), 3.0) << background.name().toStdString() << " " << hue;
        }
    // The editor draws its lines against its own background.
    TTestAnswers items;
    TTestAnswer* left = items.Add();
    left->Conformity = {true, "r", "l"};
    TTestAnswer* right = items.Add();
    right->Conformity = {false, "", "r"};
    TfrEditConformities editor;
    QPalette p = editor.palette();
    p.setColor(QPalette::Window, QColor(0xD8, 0xE0, 0xEC));
    editor.setPalette(p);
    editor.resize(600, 200);
    editor.SetAnswers(&items);
    EXPECT_GE(ContrastRatio(editor.LineColor(0), QColor(0xD8, 0xE0, 0xEC)), 3.0);
    EXPECT_FALSE(editor.LineColor(1).isValid());  // right items have no line of their own
}

}  // namespace
}  // namespace mirvex::ui

// The question area: layout by question type, stacking, sliding, mouse
// handling and collecting the answer.
#include "frShowQuestion.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>
#include <cmath>

#include "QtBridge.h"
#include "frAttachPictureUnit.h"
#include "util/Strings.h"

namespace mirvex::ui {
namespace {

// Selection colours of answer variants by question type.
QColor SelectionColorFor(TQuestionType type) {
    // Only the three types accepted by HasAnswerFrames get frames, so the yellow default
    // effectively marks the frame being dragged in ordering questions.
    switch (type) {
        case TQuestionType::SingleChoice: return QColor(255, 0, 0);
        case TQuestionType::MultipleChoice: return QColor(0, 0, 255);
        default: return QColor(255, 255, 0);
    }
}

// These types show their answers as frames stacked inside sbAnswers.
bool HasAnswerFrames(TQuestionType type) {
    return type == TQuestionType::SingleChoice || type == TQuestionType::MultipleChoice ||
           type == TQuestionType::Ordering;
}

// This raised, opaque panel stands in for a real widget during a slide. It is raised above its
// siblings so it covers them, and the caller deletes it.
QFrame* MakeSlidePanel(QWidget* parent, const QRect& bounds) {
    auto* panel = new QFrame(parent);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setAutoFillBackground(true);
    panel->setGeometry(bounds);
    panel->show();
    panel->raise();
    return panel;
}

// Moves the text's panel vertically and the answer area's panel in both
// directions, `steps` times; positions are kept as real numbers and rounded
// at each step, and the area is painted with a millisecond's pause between
// steps (no user input is taken meanwhile).
void SlidePanels(QFrame* first, double y1, double dy1, QFrame* second, double x2, double y2, double dx2, double dy2,
                 int steps) {
    // The positions are accumulated as doubles, so rounding never drifts. Moving 25 px in 10 steps
    // of 2.5 lands at 3, 5, 8, 10 and so on, and ends exactly on 25. msleep blocks the GUI thread,
    // and repaint paints synchronously.
    QWidget* area = first->parentWidget();
    for (int step = 0; step < steps; ++step) {
        y1 += dy1;
        x2 += dx2;
        y2 += dy2;
        first->move(first->x(), static_cast<int>(std::lround(y1)));
        if (second) second->move(static_cast<int>(std::lround(x2)), static_cast<int>(std::lround(y2)));
        area->repaint();
        QThread::msleep(1);
    }
}

}  // namespace

// The answer widgets are created once and hidden; each question shows the one its type needs.
TfrShowQuest::TfrShowQuest(QWidget* parent) : QWidget(parent) {
    setObjectName("frShowQuest");
    imgBack = new QLabel(this);
    imgBack->setObjectName("imgBack");
    imgBack->setScaledContents(true);
    // Mouse events pass through the background picture to the widgets under it.
    imgBack->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgBack->hide();

    sbAnswers = new QScrollArea(this);
    sbAnswers->setObjectName("sbAnswers");
    sbAnswers->setFrameShape(QFrame::NoFrame);
    sbAnswers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbAnswers->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sbAnswers->setWidgetResizable(false);
    sbAnswers->setStyleSheet("QScrollArea { background: transparent; }");
    // The content has no parent here; setWidget gives it one. It and the viewport are left
    // unfilled so the background picture shows through.
    m_answersContent = new QWidget;
    m_answersContent->setObjectName("pnlAnswers");
    sbAnswers->setWidget(m_answersContent);
    sbAnswers->viewport()->setAutoFillBackground(false);
    m_answersContent->setAutoFillBackground(false);
    sbAnswers->hide();

    pnlInputText = new QWidget(this);
    pnlInputText->setObjectName("pnlInputText");
    pnlInputText->resize(300, 160);
    auto* inputLayout = new QVBoxLayout(pnlInputText);
    inputLayout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("Введите ответ:"), pnlInputText);
    caption->setObjectName("lbInputText");
    inputLayout->addWidget(caption);
    mmInputQuest = new QPlainTextEdit(pnlInputText);
    mmInputQuest->setObjectName("mmInputQuest");
    mmInputQuest->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    inputLayout->addWidget(mmInputQuest, 1);
    pnlInputText->hide();

    // Attachments are shown in conformity items in this area.
    frEditConformities = new TfrEditConformities(this);
    frEditConformities->ShowAttachments = true;
    frEditConformities->hide();
}

TfrShowQuest::~TfrShowQuest() {
    // Override cursors stack application-wide, so one left by an unfinished drag would outlive
    // this widget.
    if (m_overrideCursor) QGuiApplication::restoreOverrideCursor();
    // The editor refers to the question's answers, which go with this frame.
    frEditConformities->SetAnswers(nullptr);
    Clear();
}

// Frames without a "tag" property read as 0.
int TfrShowQuest::FrameTag(const TfrTextWithAttaches* frame) { return frame->property("tag").toInt(); }

// Only the question text and answer frames are deleted; the other answer widgets are emptied,
// hidden and reused.
void TfrShowQuest::Clear() {
    delete frQuestText;
    frQuestText = nullptr;
    for (TfrTextWithAttaches* f : AnswerFrames) delete f;
    AnswerFrames.clear();
    Dragging = false;
    DropTarget = nullptr;
    // A drag can end without a mouse-up reaching a frame, so the cursor pushed in AnswerMouseMove
    // is popped here.
    if (m_overrideCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_overrideCursor = false;
    }
    mmInputQuest->clear();
    // The editors of the last question go too (a test may end without the
    // slide-out that hides them).
    frEditConformities->SetAnswers(nullptr);
    frEditConformities->hide();
    sbAnswers->hide();
    pnlInputText->hide();
}

// ------------------------------------------------------------ background

void TfrShowQuest::LoadBackground(const std::string& cp1251Name, const TBytes& data, std::uint8_t placement) {
    // The old picture is dropped first, so empty data or an unreadable image leaves no background.
    // The placement is stored only for a picture that loads.
    imgBack->hide();
    m_backPicture = QPixmap();
    if (data.empty()) return;
    TAttach picture;
    picture.FileName = cp1251Name;
    picture.FileData = data;
    const QImage image = ReadAttachPicture(picture);
    if (image.isNull()) return;
    m_backPicture = QPixmap::fromImage(image);
    m_backPlacement = placement;
    imgBack->setPixmap(m_backPicture);
    imgBack->resize(m_backPicture.size());
    PlaceBackground();
    // lower() keeps the picture behind every other child.
    imgBack->lower();
    imgBack->show();
}

// The picture is placed by its stored placement. In an 800×600 area, a 200×100 picture goes to
// (300, 250) for Center and (600, 500) for BottomRight. A picture larger than the area gets
// negative offsets and is cropped. The initial placement 255 hits the default branch.
void TfrShowQuest::PlaceBackground() {
    if (m_backPicture.isNull()) return;
    const int W = width(), H = height();
    const int w = m_backPicture.width(), h = m_backPicture.height();
    QPoint at;
    switch (static_cast<TBackPlacement>(m_backPlacement)) {
        case TBackPlacement::Stretch: imgBack->setGeometry(0, 0, W, H); return;
        case TBackPlacement::Center: at = QPoint((W - w) / 2, (H - h) / 2); break;
        case TBackPlacement::TopLeft: at = QPoint(0, 0); break;
        case TBackPlacement::LeftMiddle: at = QPoint(0, (H - h) / 2); break;
        case TBackPlacement::BottomLeft: at = QPoint(0, H - h); break;
        case TBackPlacement::BottomMiddle: at = QPoint((W - w) / 2, H - h); break;
        case TBackPlacement::BottomRight: at = QPoint(W - w, H - h); break;
        case TBackPlacement::RightMiddle: at = QPoint(W - w, (H - h) / 2); break;
        case TBackPlacement::TopRight: at = QPoint(W - w, 0); break;
        case TBackPlacement::TopMiddle: at = QPoint((W - w) / 2, 0); break;
        default: return;  // other values keep the picture where it is
    }
    imgBack->setGeometry(QRect(at, QSize(w, h)));
}

// Only the background follows a resize; the question layout is not redone here.
void TfrShowQuest::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceBackground();
}

// ---------------------------------------------------------------- showing

void TfrShowQuest::ShowQuestion() {
    // A new question proceeds in this order: clear, create frames, set geometry, show content,
    // stack, then slide or show. The frames are stacked only after ShowContent, because stacking
    // reads their heights.
    Clear();
    const TQuestionType type = Question.QuestionType;
    const int H = height();
    frQuestText = new TfrTextWithAttaches(this);
    frQuestText->setObjectName("frQuestText");
    frQuestText->hide();
    if (HasAnswerFrames(type)) {
        for (int i = 0; i < Question.Answers.Count(); ++i) {
            auto* frame = new TfrTextWithAttaches(m_answersContent);
            frame->setObjectName(QStringLiteral("frAnswer%1").arg(i));
            // The tag records the answer's index. It stays with the frame when ordering swaps
            // frames, which lets CollectAnswer report the order.
            frame->MinHeight = H / 6;
            frame->setProperty("tag", i);
            frame->SelectionColor = SelectionColorFor(type);
            frame->OnMouseDown = [this](TfrTextWithAttaches* f, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
                AnswerMouseDown(f);
            };
            frame->OnMouseMove = [this](TfrTextWithAttaches* f, Qt::KeyboardModifiers, QPoint p) { AnswerMouseMove(f, p); };
            frame->OnMouseUp = [this](TfrTextWithAttaches* f, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
                AnswerMouseUp(f);
            };
            AnswerFrames.push_back(frame);
        }
    }

    // Painting is suspended so the intermediate geometry changes are not drawn.
    setUpdatesEnabled(false);
    Layout();
    frQuestText->AutoHeight = true;
    frQuestText->Values = Values;
    frQuestText->ShowContent(&Question);
    for (TfrTextWithAttaches* frame : AnswerFrames) {
        frame->Values = Values;
        frame->ShowContent(Question.Answers.Items(FrameTag(frame)));
        frame->show();
    }
    // Layout has set the editor's geometry with LayoutLock held, so SetAnswers builds the editor
    // only once. StackAnswers then releases the lock so later resizes rebuild it.
    if (type == TQuestionType::Conformity) {
        frEditConformities->Values = Values;
        frEditConformities->SetAnswers(&Question.Answers);
    }
    StackAnswers();
    setUpdatesEnabled(true);

    if (UseAnimation) {
        SlideIn();
    } else {
        frQuestText->show();
        ShowAnswerArea();
    }
}

// Types with no answer widget get null, and the slides then move only the text panel.
QWidget* TfrShowQuest::AnswerArea() const {
    switch (Question.QuestionType) {
        case TQuestionType::TypedInput: return pnlInputText;
        case TQuestionType::Conformity: return frEditConformities;
        default: return HasAnswerFrames(Question.QuestionType) ? sbAnswers : nullptr;
    }
}

void TfrShowQuest::ShowAnswerArea() {
    if (QWidget* area = AnswerArea()) {
        area->show();
        area->raise();
    }
    if (Question.QuestionType == TQuestionType::TypedInput) mmInputQuest->setFocus();
}

// With W 800 and H 600, the text takes the left half and sbAnswers sits at (410, 10, 370, 580)
// with frames 350 px wide; the spare 20 px leaves room for the scroll bar. Typed input starts at y
// 360, and the conformity editor fills (10, 200, 780, 380) below a text fixed at 190 px.
void TfrShowQuest::Layout() {
    const int W = width(), H = height();
    frEditConformities->hide();
    sbAnswers->hide();
    pnlInputText->hide();
    frQuestText->hide();
    const TQuestionType type = Question.QuestionType;
    if (type == TQuestionType::Conformity) {
        frQuestText->setGeometry(10, 10, W - 20, frQuestText->height());
        frQuestText->MinHeight = frQuestText->MaxHeight = H / 3 - 10;
    } else {
        frQuestText->setGeometry(10, 10, W / 2 - 10, frQuestText->height());
        frQuestText->MaxHeight = H - 20;
        frQuestText->MinHeight = std::min(H / 3, H - 20);
    }
    if (HasAnswerFrames(type)) {
        sbAnswers->setGeometry(W / 2 + 10, 10, W / 2 - 30, H - 20);
        for (TfrTextWithAttaches* frame : AnswerFrames) frame->setGeometry(0, 0, std::max(0, sbAnswers->width() - 20), frame->height());
    } else if (type == TQuestionType::TypedInput) {
        pnlInputText->setGeometry(W / 2 + 10, static_cast<int>(H * 0.6), W / 2 - 30, pnlInputText->height());
    } else if (type == TQuestionType::Conformity) {
        // The lock is set before setGeometry, so that resize does not rebuild the editor from the
        // previous question's answers.
        frEditConformities->LayoutLock = true;
        frEditConformities->setGeometry(10, H / 3, W - 20, 2 * (H / 3) - 20);
    }
}

// The frames are placed top to bottom in AnswerFrames order with no gaps, and this order is the
// display order that ordering drags change.
void TfrShowQuest::StackAnswers() {
    if (Question.QuestionType == TQuestionType::Conformity) {
        frEditConformities->LayoutLock = false;
        return;
    }
    if (!HasAnswerFrames(Question.QuestionType)) return;
    const int scroll = sbAnswers->verticalScrollBar()->value();
    sbAnswers->verticalScrollBar()->setValue(0);
    int top = 0;
    for (TfrTextWithAttaches* frame : AnswerFrames) {
        frame->move(0, top);
        top += frame->height();
    }
    m_answersContent->resize(std::max(0, sbAnswers->width() - 20), top);
    sbAnswers->verticalScrollBar()->setValue(scroll);
    // sbAnswers only ever shrinks here to fit short content; Layout restores its full height for
    // the next question.
    if (top < sbAnswers->height()) sbAnswers->resize(sbAnswers->width(), top);
}

void TfrShowQuest::HideQuestion() {
    QRect textBounds, areaBounds;
    QWidget* area = AnswerArea();
    if (frQuestText) textBounds = frQuestText->geometry();
    if (area) areaBounds = area->geometry();
    const bool animate = UseAnimation && frQuestText;
    if (frQuestText) frQuestText->hide();
    sbAnswers->hide();
    frEditConformities->SetAnswers(nullptr);
    frEditConformities->hide();
    pnlInputText->hide();
    if (!animate) {
        Clear();
        return;
    }
    QFrame* first = MakeSlidePanel(this, textBounds);
    QFrame* second = area ? MakeSlidePanel(this, areaBounds) : nullptr;
    Clear();
    const int W = width(), H = height();
    // The slide-out takes between 1 and 10 steps, however large AnimationSteps is.
    const int m = std::max(1, std::min(10, AnimationSteps));
    // The text moves up by its own bottom edge, so after m steps its top is at minus its height,
    // fully above the area.
    const double dy1 = static_cast<double>(textBounds.top() + textBounds.height()) / m;
    double y1 = textBounds.top();
    double x2 = areaBounds.left(), y2 = areaBounds.top();
    double dx2 = 0, dy2 = 0;
    // The area leaves by the side it came from: typed input downward to H, conformity leftward to
    // minus its width, and answer variants rightward to W.
    switch (Question.QuestionType) {
        case TQuestionType::TypedInput: dy2 = static_cast<double>(H - areaBounds.top()) / m; break;
        case TQuestionType::Conformity: dx2 = -static_cast<double>(areaBounds.left() + areaBounds.width()) / m; break;
        default: dx2 = static_cast<double>(W - areaBounds.left()) / m; break;
    }
    SlidePanels(first, y1, -dy1, second, x2, y2, dx2, dy2, m);
    delete first;
    delete second;
}

// The empty panels slide in first, and the real text and answer area are shown only when they
// arrive. With 100 steps, a text at top 10 and 200 px high moves 2.1 px per step.
void TfrShowQuest::SlideIn() {
    const int W = width(), H = height();
    const int n = std::max(1, AnimationSteps);
    const QRect text = frQuestText->geometry();
    QWidget* area = AnswerArea();
    const QRect target = area ? area->geometry() : QRect();
    QFrame* first = MakeSlidePanel(this, QRect(text.left(), -text.height(), text.width(), text.height()));
    QPoint start;
    switch (Question.QuestionType) {
        case TQuestionType::TypedInput: start = QPoint(target.left(), H + target.height()); break;
        case TQuestionType::Conformity: start = QPoint(-target.width(), target.top()); break;
        default: start = QPoint(W + target.width(), target.top()); break;
    }
    QFrame* second = area ? MakeSlidePanel(this, QRect(start, target.size())) : nullptr;
    double y1 = -text.height();
    const double dy1 = static_cast<double>(text.top() - y1) / n;
    double x2 = start.x(), y2 = start.y();
    const double dx2 = static_cast<double>(target.left() - start.x()) / n;
    const double dy2 = static_cast<double>(target.top() - start.y()) / n;
    SlidePanels(first, y1, dy1, second, x2, y2, dx2, dy2, n);
    frQuestText->show();
    ShowAnswerArea();
    delete first;
    delete second;
}

// ------------------------------------------------------------------ mouse

void TfrShowQuest::AnswerMouseDown(TfrTextWithAttaches* frame) {
    switch (Question.QuestionType) {
        case TQuestionType::SingleChoice:
            for (TfrTextWithAttaches* f : AnswerFrames) f->Select(f == frame);
            break;
        case TQuestionType::MultipleChoice: frame->Select(!frame->IsSelected()); break;
        case TQuestionType::Ordering:
            DropTarget = nullptr;
            frame->Select(true);
            Dragging = true;
            break;
        default: break;
    }
}

void TfrShowQuest::AnswerMouseMove(TfrTextWithAttaches* frame, QPoint p) {
    if (Question.QuestionType != TQuestionType::Ordering || !Dragging) return;
    // p is in the pressed frame's coordinates, because that frame receives the moves for the whole
    // drag; mapping it to this widget lets it be tested against every frame.
    const QPoint at = frame->mapTo(this, p);
    TfrTextWithAttaches* found = nullptr;
    for (TfrTextWithAttaches* f : AnswerFrames) {
        const QPoint topLeft = f->mapTo(this, QPoint(0, 0));
        // Strict comparisons make a point on a frame's edge count as outside.
        if (topLeft.x() < at.x() && at.x() < topLeft.x() + f->width() && topLeft.y() < at.y() &&
            at.y() < topLeft.y() + f->height()) {
            found = f;
            break;
        }
    }
    const Qt::CursorShape shape = found && found != frame ? Qt::DragMoveCursor : Qt::ForbiddenCursor;
    DropTarget = found && found != frame ? found : nullptr;
    // The override cursor is pushed once and then only changed, so a single restore in
    // AnswerMouseUp or Clear removes it.
    if (m_overrideCursor) {
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        m_overrideCursor = true;
    }
}

// A drop swaps the two frames rather than inserting one: A B C D with A dropped on C becomes C B A
// D. StackAnswers then moves them to match.
void TfrShowQuest::AnswerMouseUp(TfrTextWithAttaches* frame) {
    if (Question.QuestionType != TQuestionType::Ordering) return;
    frame->Select(false);
    if (!Dragging) return;
    Dragging = false;
    if (m_overrideCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_overrideCursor = false;
    }
    if (!DropTarget) return;
    const auto a = std::find(AnswerFrames.begin(), AnswerFrames.end(), frame);
    const auto b = std::find(AnswerFrames.begin(), AnswerFrames.end(), DropTarget);
    DropTarget = nullptr;
    if (a == AnswerFrames.end() || b == AnswerFrames.end()) return;
    std::iter_swap(a, b);
    StackAnswers();
}

// ---------------------------------------------------------------- answer

bool TfrShowQuest::CollectAnswer(TQuestionResult& result) const {
    // The result is reset first, so fields belonging to other types stay at their defaults.
    result = TQuestionResult{};
    result.ResultKind = static_cast<std::uint8_t>(Question.QuestionType);
    switch (Question.QuestionType) {
        // The index is a position in AnswerFrames; single-choice frames are never reordered, so it
        // equals the answer's index. No selection leaves -1 and returns false.
        case TQuestionType::SingleChoice: {
            result.SingleAnswer = -1;
            for (std::size_t i = 0; i < AnswerFrames.size(); ++i)
                if (AnswerFrames[i]->IsSelected()) {
                    result.SingleAnswer = static_cast<std::int32_t>(i);
                    break;
                }
            return result.SingleAnswer >= 0;
        }
        case TQuestionType::MultipleChoice:
            // There is one 0/1 flag per frame, and it returns true even when nothing is checked.
            for (const TfrTextWithAttaches* f : AnswerFrames) result.Checked.push_back(f->IsSelected() ? 1 : 0);
            return true;
        case TQuestionType::Ordering:
            // The tags in display order give, for example, [2, 0, 1] when the third answer was
            // moved to the top.
            for (const TfrTextWithAttaches* f : AnswerFrames) result.Ordered.push_back(FrameTag(f));
            return true;
        case TQuestionType::TypedInput: {
            // Lines are joined by CR LF, as the stored answers are written.
            QString text = mmInputQuest->toPlainText();
            text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
            result.TypedText = ToCp1251(text);
            // Text made only of blanks counts as no answer.
            return !Trim(result.TypedText).empty();
        }
        case TQuestionType::Conformity:
            // Only the left items' conformity records are copied, and they carry the links the
            // editor wrote into Links.
            for (const auto& answer : Question.Answers)
                if (answer->Conformity.IsLeft) result.Conformity.push_back(answer->Conformity);
            return false;
    }
    // Reached only for type values the switch does not list.
    return false;
}

}  // namespace mirvex::ui

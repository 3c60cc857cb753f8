// The testing window's controls: the question list panel, the question
// area and the bottom panel with its hint, time limits, user, number,
// pre-mark, buttons and clock, and the question list's buttons.
#include "MainTestingForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QTime>
#include <QVBoxLayout>

#include "frCommonDataUnit.h"
#include "util/SystemInfo.h"

namespace mirvex::ui {
namespace {

// Returns a sunken, styled frame carrying the given object name; the bottom panel uses it for the
// user, question-number and pre-mark boxes.
QFrame* Box(QWidget* parent, const char* name) {
    auto* box = new QFrame(parent);
    box->setObjectName(QLatin1String(name));
    box->setFrameShape(QFrame::StyledPanel);
    box->setFrameShadow(QFrame::Sunken);
    return box;
}

// The bar's range is 0 to 100, so its value is a percentage of the limit used. It starts empty,
// draws no text and keeps a fixed thin height.
QProgressBar* LimitBar(QWidget* parent, const char* name) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(9);
    // Drawn plainly so that the first per cent already shows.
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #8a8a8a; background: white; }"
                                      "QProgressBar::chunk { background: #3a6ea5; }"));
    return bar;
}

// Panels on the desktop-coloured window keep the usual control colours.
void UsePlainColors(QWidget* panel) {
    // Starts from the panel's own palette and overwrites only Window and WindowText with the
    // application's colours. Without this, the panel would inherit the window's desktop colour set
    // in the constructor; all other roles stay as inherited.
    QPalette p = panel->palette();
    const QPalette app = QApplication::palette();
    // Group by group, so that disabled texts stay grey.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const auto role : {QPalette::Window, QPalette::WindowText})
            p.setColor(group, role, app.color(group, role));
    panel->setPalette(p);
    // Without auto-fill the panel would be transparent, and the window's desktop colour would show
    // through it.
    panel->setAutoFillBackground(true);
}

}  // namespace

// A fixed colour rather than one read from the system. It fills the window wherever no panel
// covers it.
QColor TfMainTesting::DesktopColor() { return QColor(58, 110, 165); }

// Builds a frameless top-level window filled with the desktop colour. The question list sits on
// the left, the question area beside it and the bottom panel below both. The timers and buttons
// are then wired, and the testing panels start hidden.
TfMainTesting::TfMainTesting(QWidget* parent) : TStackedModalForm(parent) {
    setObjectName("fMainTesting");
    setWindowTitle(QStringLiteral("Форма тестирования"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette p = palette();
    p.setColor(QPalette::Window, DesktopColor());
    setPalette(p);
    setAutoFillBackground(true);
    // Fixed once at construction; later changes to the program's folder are not seen.
    DataFolder = ProgramFolder();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    // Stretch 1 lets the top row take all the height that the 140-pixel bottom panel leaves.
    root->addLayout(top, 1);

    pnlLeft = new QWidget(this);
    pnlLeft->setObjectName("pnlLeft");
    // BuildQuestionList computes button widths from this fixed width, so it must stay fixed or
    // that computation must change.
    pnlLeft->setFixedWidth(133);
    UsePlainColors(pnlLeft);
    auto* leftLayout = new QVBoxLayout(pnlLeft);
    leftLayout->setContentsMargins(2, 2, 2, 2);
    sbQuestions = new QScrollArea(pnlLeft);
    sbQuestions->setObjectName("sbQuestions");
    sbQuestions->setFrameShape(QFrame::StyledPanel);
    sbQuestions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical bar is always shown, so BuildQuestionList can subtract its width whether or not
    // the list overflows. No horizontal bar is needed, because the buttons are fitted to the
    // width.
    sbQuestions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The container is not resized by the scroll area. BuildQuestionList sizes it to the buttons'
    // total height, and the area scrolls it rather than squeezing it.
    sbQuestions->setWidgetResizable(false);
    auto* questions = new QWidget;
    questions->setObjectName("pnlQuestions");
    sbQuestions->setWidget(questions);
    leftLayout->addWidget(sbQuestions);
    // The cover is a child of the same container as the toolbar, so PlaceCover can lay it over the
    // toolbar's rectangle; it starts hidden.
    Cover = new TTransparentCover(questions);
    Cover->setObjectName("Cover");
    Cover->hide();
    top->addWidget(pnlLeft);

    frShowQuest = new TfrShowQuest(this);
    frShowQuest->setAutoFillBackground(true);
    QFont inputFont(QStringLiteral("Arial"));
    // The answer-input control of the question area gets a large 32-pixel Arial font.
    inputFont.setPixelSize(32);
    frShowQuest->mmInputQuest->setFont(inputFont);
    // Stretch 1 gives the question area all the width beside the fixed 133-pixel panel.
    top->addWidget(frShowQuest, 1);

    pnlBottom = BuildBottomPanel();
    root->addWidget(pnlBottom);

    tmrDelayStart.setObjectName("tmrDelayStart");
    // A 1 ms interval makes DelayStartTick run as soon as the event loop gets control after the
    // timer is started; it is not started here.
    tmrDelayStart.setInterval(1);
    QObject::connect(&tmrDelayStart, &QTimer::timeout, this, [this] { DelayStartTick(); });
    tmrLimitQuestion.setObjectName("tmrLimitQuestion");
    // Both limit timers tick once a second and are only configured here; SetTimers and the tick
    // handlers decide when they run.
    tmrLimitQuestion.setInterval(1000);
    QObject::connect(&tmrLimitQuestion, &QTimer::timeout, this, [this] { LimitQuestionTick(); });
    tmrLimitTest.setObjectName("tmrLimitTest");
    tmrLimitTest.setInterval(1000);
    QObject::connect(&tmrLimitTest, &QTimer::timeout, this, [this] { LimitTestTick(); });
    m_clock.setInterval(1000);
    QObject::connect(&m_clock, &QTimer::timeout, this,
                     [this] { RxClock->setText(QTime::currentTime().toString(QStringLiteral("H:mm:ss"))); });
    // Set once now so that the label is not empty for the first second; the timer then rewrites it
    // each second, for example as "9:05:07".
    RxClock->setText(QTime::currentTime().toString(QStringLiteral("H:mm:ss")));
    m_clock.start();

    // The next open question is looked up at the moment of the click, not when the connection is
    // made.
    QObject::connect(btnAnswer, &QPushButton::clicked, this,
                     [this] { SendAnswer(TAnswerReason::AnswerButton, NextOpenQuestion()); });
    QObject::connect(btnInterrupt, &QPushButton::clicked, this, [this] { AskInterrupt(); });
    // This runs last, after every control it touches exists; BuildBottomPanel must therefore have
    // run before this point.
    ShowTestingPanels(false);
}

// Stops the three timers and then empties the question list. BuildQuestionList(0) schedules the
// toolbar for deletion, clears both vectors and hides the cover.
TfMainTesting::~TfMainTesting() {
    tmrDelayStart.stop();
    tmrLimitQuestion.stop();
    tmrLimitTest.stop();
    BuildQuestionList(0);
}

// Builds a 140-pixel-high panel. On the left, the hint sits above a row holding the time limits,
// the user, the question number and the pre-mark. On the right are the answer button, the
// interrupt button and the clock. The constructor uses btnAnswer and RxClock right after this
// call.
QWidget* TfMainTesting::BuildBottomPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName("pnlBottom");
    panel->setFixedHeight(140);
    UsePlainColors(panel);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    layout->addLayout(left, 1);

    auto* hint = new QFrame(panel);
    hint->setObjectName("pnlHint");
    hint->setAutoFillBackground(true);
    QPalette hp = hint->palette();
    // The hint strip takes the application's tooltip colours, so it stands out from the plain
    // panel around it.
    hp.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
    hp.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
    hint->setPalette(hp);
    hint->setFrameShape(QFrame::Box);
    hint->setFixedHeight(44);
    auto* hintLayout = new QHBoxLayout(hint);
    hintLayout->setContentsMargins(8, 2, 8, 2);
    imgHint = new QLabel(hint);
    imgHint->setObjectName("imgHint");
    imgHint->setPixmap(HintPicture());
    imgHint->setFixedSize(16, 16);
    hintLayout->addWidget(imgHint, 0, Qt::AlignVCenter);
    lbHint = new QLabel(QStringLiteral("Здесь выводится подсказка"), hint);
    lbHint->setObjectName("lbHint");
    lbHint->setWordWrap(true);
    lbHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hintLayout->addWidget(lbHint, 1);
    left->addWidget(hint);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    left->addLayout(row, 1);

    gbxTimeLimit = new QGroupBox(QStringLiteral("Ограничение по времени"), panel);
    gbxTimeLimit->setObjectName("gbxTimeLimit");
    gbxTimeLimit->setFixedWidth(300);
    auto* limits = new QGridLayout(gbxTimeLimit);
    limits->setContentsMargins(8, 4, 8, 4);
    limits->setVerticalSpacing(4);
    lbTimeLimitQuest = new QLabel(QStringLiteral("этого вопроса"), gbxTimeLimit);
    lbTimeLimitQuest->setObjectName("lbTimeLimitQuest");
    pbLimitQuestion = LimitBar(gbxTimeLimit, "pbLimitQuestion");
    lbTimeLimitTest = new QLabel(QStringLiteral("теста в целом"), gbxTimeLimit);
    lbTimeLimitTest->setObjectName("lbTimeLimitTest");
    pbLimitTest = LimitBar(gbxTimeLimit, "pbLimitTest");
    // Right-aligned, with a minimum width that fits "00:00:00", so the column keeps its width as
    // the text changes between forms such as "1:05" and "1:00:00".
    const auto leftLabel = [this](const char* name) {
        auto* label = new QLabel(gbxTimeLimit);
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")));
        label->setToolTip(QStringLiteral("Осталось времени"));
        return label;
    };
    lbLeftQuestion = leftLabel("lbLeftQuestion");
    lbLeftTest = leftLabel("lbLeftTest");
    limits->addWidget(lbTimeLimitQuest, 0, 0);
    limits->addWidget(pbLimitQuestion, 0, 1);
    limits->addWidget(lbLeftQuestion, 0, 2);
    limits->addWidget(lbTimeLimitTest, 1, 0);
    limits->addWidget(pbLimitTest, 1, 1);
    limits->addWidget(lbLeftTest, 1, 2);
    // Only the bar column stretches; the captions and the time-left labels keep their natural
    // widths.
    limits->setColumnStretch(1, 1);
    row->addWidget(gbxTimeLimit);

    QFrame* user = Box(panel, "pnlUser");
    auto* userLayout = new QVBoxLayout(user);
    userLayout->setContentsMargins(6, 4, 6, 4);
    lbUserName_ = new QLabel(QStringLiteral("Пользователь"), user);
    lbUserName_->setObjectName("lbUserName_");
    lbUserName = new QLabel(user);
    lbUserName->setObjectName("lbUserName");
    lbUserName->setWordWrap(true);
    // This bold font is shared by the user name, the question number and the pre-mark labels.
    QFont bold = lbUserName->font();
    bold.setBold(true);
    lbUserName->setFont(bold);
    userLayout->addWidget(lbUserName_);
    userLayout->addWidget(lbUserName, 1, Qt::AlignTop);
    row->addWidget(user, 1);

    QFrame* number = Box(panel, "pnlQuestNumber");
    number->setFixedWidth(150);
    auto* numberLayout = new QVBoxLayout(number);
    lbQuestNumber = new QLabel(QStringLiteral("Номер вопроса"), number);
    lbQuestNumber->setObjectName("lbQuestNumber");
    lbQuestNumber->setAlignment(Qt::AlignCenter);
    lbQuestNumber->setWordWrap(true);
    lbQuestNumber->setFont(bold);
    numberLayout->addWidget(lbQuestNumber);
    row->addWidget(number);

    QFrame* mark = Box(panel, "pnlPreMark");
    mark->setFixedWidth(190);
    auto* markLayout = new QVBoxLayout(mark);
    markLayout->setContentsMargins(6, 4, 6, 4);
    lbPreMarkCaption = new QLabel(QStringLiteral("Предварительная оценка"), mark);
    lbPreMarkCaption->setObjectName("lbPreMarkCaption");
    lbPreMarkCaption->setAlignment(Qt::AlignCenter);
    // The caption is shown disabled, so it is drawn in the disabled grey that UsePlainColors keeps
    // for each group.
    lbPreMarkCaption->setEnabled(false);
    lbPreMark = new QLabel(QStringLiteral("Оценка"), mark);
    lbPreMark->setObjectName("lbPreMark");
    lbPreMark->setAlignment(Qt::AlignCenter);
    lbPreMark->setWordWrap(true);
    lbPreMark->setFont(bold);
    markLayout->addWidget(lbPreMarkCaption);
    markLayout->addWidget(lbPreMark, 1);
    row->addWidget(mark);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    btnAnswer = new QPushButton(QStringLiteral("Ответить"), panel);
    btnAnswer->setObjectName("btnAnswer");
    btnAnswer->setFixedSize(140, 40);
    QFont big = btnAnswer->font();
    big.setBold(true);
    // The answer button's font is bold and two points larger than the default.
    big.setPointSize(big.pointSize() + 2);
    btnAnswer->setFont(big);
    btnInterrupt = new QPushButton(QStringLiteral("Прервать"), panel);
    btnInterrupt->setObjectName("btnInterrupt");
    btnInterrupt->setFixedSize(140, 32);
    // Enter has no role in the testing window: a stray key press must never
    // send an answer, chosen or not.
    btnAnswer->setAutoDefault(false);
    btnInterrupt->setAutoDefault(false);
    RxClock = new QLabel(panel);
    RxClock->setObjectName("RxClock");
    RxClock->setAlignment(Qt::AlignCenter);
    RxClock->setFrameShape(QFrame::StyledPanel);
    RxClock->setFrameShadow(QFrame::Sunken);
    QFont clockFont(QStringLiteral("DejaVu Sans Mono"));
    clockFont.setPointSize(14);
    clockFont.setBold(true);
    RxClock->setFont(clockFont);
    right->addWidget(btnAnswer);
    right->addWidget(btnInterrupt);
    // The clock takes whatever height the two fixed-size buttons leave in the column.
    right->addWidget(RxClock, 1);
    layout->addLayout(right);
    return panel;
}

// ------------------------------------------------------- question list

void TfMainTesting::BuildQuestionList(int count) {
    // The list is rebuilt from inside one of its own buttons' clicks when
    // that answer ends the test: the old buttons are removed once control is
    // back in the event loop, never under their own mouse handler.
    if (tbQuestions) {
        tbQuestions->hide();
        tbQuestions->deleteLater();
        tbQuestions = nullptr;
    }
    // Both vectors are cleared even when no list follows. QuestionButtons and m_pictures stay
    // index-aligned: index n-1 belongs to question n.
    QuestionButtons.clear();
    m_pictures.clear();
    QWidget* container = sbQuestions->widget();
    // A count of zero or less leaves tbQuestions null and hides the cover. PlaceCover relies on
    // that null.
    if (count <= 0) {
        Cover->hide();
        return;
    }
    tbQuestions = new QWidget(container);
    tbQuestions->setObjectName("tbQuestions");
    // Measured from the panel's fixed width: before the panel was ever
    // shown the scroll box has no laid-out width yet.
    const QMargins margins = pnlLeft->layout()->contentsMargins();
    // For example, 133 minus margins of 2 and 2 gives 129. With a frame width of 1 and a 16-pixel
    // scroll bar, the bar is 129 - 2 - 16 = 111 wide. It is never narrower than 20.
    const int boxWidth = pnlLeft->maximumWidth() - margins.left() - margins.right();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int barWidth = std::max(20, boxWidth - 2 * sbQuestions->frameWidth() - scrollBar);
    // The height of 8 is a placeholder; the loop grows it after each button.
    tbQuestions->setGeometry(0, 0, barWidth, 8);
    int top = 0;
    for (int n = 1; n <= count; ++n) {
        auto* button = new QToolButton(tbQuestions);
        button->setObjectName(QStringLiteral("btnQuestion%1").arg(n));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setText(QStringLiteral("Вопрос %1").arg(n));
        button->setIcon(QIcon(QuestPicture(qpUnvisited)));
        // The "tag" property holds the 1-based question number; the click lambda captures the same
        // n.
        button->setProperty("tag", n);
        // Each button is 24 pixels high, inset 3 pixels on each side and stacked with no gap, so
        // button n starts at y = 24 * (n - 1).
        button->setGeometry(3, top, barWidth - 6, 24);
        QObject::connect(button, &QToolButton::clicked, this, [this, n] { QuestionClicked(n); });
        button->show();
        QuestionButtons.push_back(button);
        m_pictures.push_back(qpUnvisited);
        top = button->y() + button->height();
        // The height is the last button's bottom plus 8; three buttons give 72 + 8 = 80.
        tbQuestions->resize(barWidth, top + 8);
    }
    // Because the scroll area does not resize its widget, the container must be given the
    // toolbar's height here, or there would be nothing to scroll.
    container->resize(barWidth, tbQuestions->height());
    tbQuestions->show();
    PlaceCover();
}

// Lays the cover exactly over the toolbar and raises it above the buttons. It does nothing while
// there is no list.
void TfMainTesting::PlaceCover() {
    if (!tbQuestions) return;
    Cover->setGeometry(tbQuestions->geometry());
    Cover->raise();
}

}  // namespace mirvex::ui

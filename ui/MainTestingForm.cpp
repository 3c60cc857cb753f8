// The testing window: its panels, the reactions to the engine's packets,
// answering, the timers and the choice between tests.
#include "MainTestingForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTime>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "AnswerUserTextFormUnit.h"
#include "ChoiceFormUnit.h"
#include "InputQueryModalFormUnit.h"
#include "LoginDialogUnit.h"
#include "MessageBoxModalFormUnit.h"
#include "MessageBoxes.h"
#include "QtBridge.h"
#include "RightAnswerFormUnit.h"
#include "SelectTicketOrCatFormUnit.h"
#include "TestResultFormUnit.h"
#include "UnlistedLoginFormUnit.h"
#include "frCommonDataUnit.h"
#include "util/Cp1251.h"
#include "util/IniText.h"
#include "util/Strings.h"
#include "util/SystemInfo.h"
#include "util/UtilsUnit.h"

namespace mirvex::ui {
namespace {

// The colour of an empty desktop behind the testing controls.
const QColor kDesktopColor(58, 110, 165);

QFrame* Box(QWidget* parent, const char* name) {
    auto* box = new QFrame(parent);
    box->setObjectName(QLatin1String(name));
    box->setFrameShape(QFrame::StyledPanel);
    box->setFrameShadow(QFrame::Sunken);
    return box;
}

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

// Per cent of a limit used, rounded to nearest with ties to even, as a
// bar of 0 to 100 shows it.
int Percent(int count, int limit) {
    return std::clamp(static_cast<int>(std::nearbyint(static_cast<double>(count) / limit * 100.0)), 0, 100);
}

void SetEnabledLook(QLabel* label, bool on) { label->setEnabled(on); }

// Panels on the desktop-coloured window keep the usual control colours.
void UsePlainColors(QWidget* panel) {
    QPalette p = panel->palette();
    const QPalette app = QApplication::palette();
    // Group by group, so that disabled texts stay grey.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const auto role : {QPalette::Window, QPalette::WindowText})
            p.setColor(group, role, app.color(group, role));
    panel->setPalette(p);
    panel->setAutoFillBackground(true);
}

}  // namespace

TfMainTesting::TfMainTesting(QWidget* parent) : TStackedModalForm(parent) {
    setObjectName("fMainTesting");
    setWindowTitle(QStringLiteral("Форма тестирования"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette p = palette();
    p.setColor(QPalette::Window, kDesktopColor);
    setPalette(p);
    setAutoFillBackground(true);
    DataFolder = ProgramFolder();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    root->addLayout(top, 1);

    pnlLeft = new QWidget(this);
    pnlLeft->setObjectName("pnlLeft");
    pnlLeft->setFixedWidth(133);
    UsePlainColors(pnlLeft);
    auto* leftLayout = new QVBoxLayout(pnlLeft);
    leftLayout->setContentsMargins(2, 2, 2, 2);
    sbQuestions = new QScrollArea(pnlLeft);
    sbQuestions->setObjectName("sbQuestions");
    sbQuestions->setFrameShape(QFrame::StyledPanel);
    sbQuestions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbQuestions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sbQuestions->setWidgetResizable(false);
    auto* questions = new QWidget;
    questions->setObjectName("pnlQuestions");
    sbQuestions->setWidget(questions);
    leftLayout->addWidget(sbQuestions);
    Cover = new TTransparentCover(questions);
    Cover->setObjectName("Cover");
    Cover->hide();
    top->addWidget(pnlLeft);

    frShowQuest = new TfrShowQuest(this);
    frShowQuest->setAutoFillBackground(true);
    QFont inputFont(QStringLiteral("Arial"));
    inputFont.setPixelSize(32);
    frShowQuest->mmInputQuest->setFont(inputFont);
    top->addWidget(frShowQuest, 1);

    pnlBottom = BuildBottomPanel();
    root->addWidget(pnlBottom);

    tmrDelayStart.setObjectName("tmrDelayStart");
    tmrDelayStart.setInterval(1);
    QObject::connect(&tmrDelayStart, &QTimer::timeout, this, [this] { DelayStartTick(); });
    tmrLimitQuestion.setObjectName("tmrLimitQuestion");
    tmrLimitQuestion.setInterval(1000);
    QObject::connect(&tmrLimitQuestion, &QTimer::timeout, this, [this] { LimitQuestionTick(); });
    tmrLimitTest.setObjectName("tmrLimitTest");
    tmrLimitTest.setInterval(1000);
    QObject::connect(&tmrLimitTest, &QTimer::timeout, this, [this] { LimitTestTick(); });
    m_clock.setInterval(1000);
    QObject::connect(&m_clock, &QTimer::timeout, this,
                     [this] { RxClock->setText(QTime::currentTime().toString(QStringLiteral("H:mm:ss"))); });
    RxClock->setText(QTime::currentTime().toString(QStringLiteral("H:mm:ss")));
    m_clock.start();

    QObject::connect(btnAnswer, &QPushButton::clicked, this,
                     [this] { SendAnswer(TAnswerReason::AnswerButton, NextOpenQuestion()); });
    QObject::connect(btnInterrupt, &QPushButton::clicked, this, [this] { AskInterrupt(); });
    ShowTestingPanels(false);
}

TfMainTesting::~TfMainTesting() {
    tmrDelayStart.stop();
    tmrLimitQuestion.stop();
    tmrLimitTest.stop();
    BuildQuestionList(0);
}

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
    right->addWidget(RxClock, 1);
    layout->addLayout(right);
    return panel;
}

// ------------------------------------------------------------------- host

void TfMainTesting::Run(TTestClientConnection& connection, TStatMode, bool showResultsChoice,
                        const std::string& statPath) {
    Connection = &connection;
    ViewResultsAllowed = showResultsChoice;
    StatPath = statPath;
    tmrDelayStart.start();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    setWindowState(Qt::WindowMaximized);
    ShowModal();
}

void TfMainTesting::RestartChoice() { tmrDelayStart.start(); }

void TfMainTesting::Quit() {
    tmrDelayStart.stop();
    SetTimers(false, 0);
    SetModalResult(mrCancel);
    close();
}

void TfMainTesting::ShowTestingPanels(bool show) {
    pnlLeft->setVisible(show && ShowQuestionsPanel);
    pnlBottom->setVisible(show);
    frShowQuest->setVisible(show);
    imgHint->hide();
    lbHint->hide();
    if (!show) {
        // Nothing of the last test stays behind: no medium keeps playing and
        // no editor of its last question shows in the next one.
        frShowQuest->Clear();
        BuildQuestionList(0);
    }
}

void TfMainTesting::reject() {}

void TfMainTesting::resizeEvent(QResizeEvent* event) {
    TStackedModalForm::resizeEvent(event);
    PlaceCover();
}

void TfMainTesting::Send(TPacketTestToServer& packet) {
    if (Connection) (void)Connection->Send(packet);
}

// ---------------------------------------------------------- choice loop

void TfMainTesting::DelayStartTick() {
    tmrDelayStart.stop();
    const bool first = DelayStartTag == 0;
    DelayStartTag = 1;
    ShowChoice(first);
}

void TfMainTesting::ShowChoice(bool firstStart) {
    const auto statsExist = [this] {
        std::error_code ec;
        return !StatPath.empty() && std::filesystem::is_regular_file(StatPath, ec);
    };
    if (firstStart && (!ViewResultsAllowed || !statsExist())) {
        if (OnStartTest) OnStartTest();
        return;
    }
    for (;;) {
        TfChoice choice(this);
        choice.rbStartTest->setChecked(true);
        choice.rbViewStatistic->setEnabled(ViewResultsAllowed && statsExist());
        choice.exec();
        if (choice.rbExit->isChecked()) {
            SetModalResult(mrCancel);
            close();
            return;
        }
        if (choice.rbViewStatistic->isChecked()) {
            if (OnViewResults) OnViewResults();
            continue;
        }
        if (OnStartTest) OnStartTest();
        return;
    }
}

// ------------------------------------------------------------- packets

void TfMainTesting::HandlePacket(std::unique_ptr<TPacket>& packet) {
    if (!packet || packet->Direction() != TPacketDirection::FromServer) return;
    TPacket* p = packet.get();
    switch (p->PacketType()) {
        case TServerPleaseLogin::kPacketType:
            if (auto* login = dynamic_cast<TServerPleaseLogin*>(p)) LoginRequested(*login);
            break;
        case TServerPleasePrepareToTest::kPacketType:
            if (auto* prepare = dynamic_cast<TServerPleasePrepareToTest*>(p)) PrepareToTest(*prepare);
            break;
        case TServerPleaseAnswerQuestion::kPacketType:
            if (auto* question = dynamic_cast<TServerPleaseAnswerQuestion*>(p)) ShowQuestionPacket(*question);
            break;
        case TServerPleaseAnswerUserText::kPacketType:
            if (auto* text = dynamic_cast<TServerPleaseAnswerUserText*>(p)) {
                int chosen = -1;
                if (ShowUserText(this, FromCp1251(text->Caption), &text->Text, FromCp1251(text->ButtonCaptions),
                                 &text->Values, text->DialogWidth, text->AutoCloseSecs, chosen)) {
                    TClientAnsweredUserText reply;
                    reply.RequestId = text->RequestId;
                    reply.ButtonIndex = chosen;
                    Send(reply);
                }
            }
            break;
        case TServerPleaseAnswerMessageBox::kPacketType:
            if (auto* box = dynamic_cast<TServerPleaseAnswerMessageBox*>(p)) ScriptDialog(*box);
            break;
        case TServerPleaseWatchRightAnswer::kPacketType:
            if (auto* right = dynamic_cast<TServerPleaseWatchRightAnswer*>(p)) {
                if (ShowRightAnswer(this, right->Outcome, right->QuestionType, right->Answers, right->AutoCloseSecs,
                                    right->DialogWidth, &right->Values)) {
                    TClientWatchedRightAnswer reply;
                    reply.RequestId = right->RequestId;
                    Send(reply);
                }
            }
            break;
        case TServerPleaseWatchTestResult::kPacketType:
            if (auto* result = dynamic_cast<TServerPleaseWatchTestResult*>(p)) {
                frShowQuest->Clear();  // the test is over: its media stop
                if (ShowTestResult(this, FromCp1251(result->UserString), FromCp1251(result->TestName), result->LogText,
                                   result->MarkColor, result->AskedCount, result->RightCount, result->PartlyRightCount,
                                   result->WrongCount, result->SkipCount, result->DurationSecs, result->Mark,
                                   FromCp1251(result->MarkString))) {
                    TClientWatchedRightAnswer reply;
                    reply.RequestId = result->RequestId;
                    Send(reply);
                }
            }
            break;
        case TServerIniPacket::kPacketType:
            if (auto* ini = dynamic_cast<TServerIniPacket*>(p)) IniRequest(*ini);
            break;
        case TServerPleaseSelectTicketOrCat::kPacketType:
            if (auto* select = dynamic_cast<TServerPleaseSelectTicketOrCat*>(p)) {
                TClientSelectedCatOrTicket reply;
                reply.RequestId = select->RequestId;
                reply.ItemPosition = SelectTicketOrCat(this, select->Prompt, select->Items);
                Send(reply);
            }
            break;
        case TServerPleaseShellExecute::kPacketType:
            if (auto* shell = dynamic_cast<TServerPleaseShellExecute*>(p)) {
                TClientShellExecuted reply;
                reply.RequestId = shell->RequestId;
                // The command line travels in code page 1251; the system
                // takes UTF-8 paths and arguments.
                reply.ExitCode = RunProgram(Cp1251ToUtf8(shell->CommandLine), shell->Hidden, shell->Wait,
                                            [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
                Send(reply);
            }
            break;
        default: break;
    }
}

void TfMainTesting::LoginRequested(const TServerPleaseLogin& packet) {
    ShowTestingPanels(false);
    if (!Trim(packet.Message).empty() &&
        !ShowPlainMessage(this, FromCp1251(packet.MessageCaption), FromCp1251(packet.Message), 3))
        return;
    TClientLogedIn reply;
    switch (packet.LoginMode) {
        case 1: {
            QString name;
            bool ok = false;
            if (!ShowTextQuery(this, QStringLiteral("Ввод пользовательских данных"), FromCp1251(packet.LoginPrompt), name,
                               2, ok))
                return;
            reply.Cancelled = !ok;
            reply.LoginName = ok ? ToCp1251(name) : std::string();
            break;
        }
        case 2: {
            QString name, password;
            bool ok = false;
            if (!ShowUnlistedLogin(this, ok, name, password)) return;
            reply.Cancelled = !ok;
            if (ok) {
                reply.LoginName = ToCp1251(name);
                reply.PasswordHash = PasswordHash(ToCp1251(password));
            }
            break;
        }
        case 3: {
            // The dialog writes the typed password into its copy of the list.
            TUsers users;
            (void)users.CopyFrom(packet.Users);
            bool ok = false;
            TUser* user = nullptr;
            if (!ShowUserListLogin(this, users, ok, user)) return;
            reply.Cancelled = !ok || !user;
            if (user) {
                reply.UserId = user->UserId;
                reply.PasswordHash = PasswordHash(user->Password);
            }
            break;
        }
        default: return;  // no login: nothing to answer
    }
    Send(reply);
}

void TfMainTesting::PrepareToTest(const TServerPleasePrepareToTest& packet) {
    QPalette p = frShowQuest->palette();
    p.setColor(QPalette::Window, packet.BackColor == kNoColourOverride ? kDesktopColor
                                                                       : ColorFromNumber(packet.BackColor, kDesktopColor));
    frShowQuest->setPalette(p);
    if (!Trim(packet.UserString).empty()) {
        lbUserName->setText(FromCp1251(packet.UserString));
        lbUserName->show();
        lbUserName_->setText(QStringLiteral("Пользователь"));
    } else {
        lbUserName->hide();
        lbUserName_->setText(QStringLiteral("- пользователь не указан -"));
    }
    lbQuestNumber->clear();
    lbPreMark->clear();
    TestTimerCount = 0;
    TestTimeLimit = packet.TestTimeLimit;
    frShowQuest->Clear();
    frShowQuest->LoadBackground(packet.BackPictureName, packet.BackPicture, packet.BackPictureMode);
    frShowQuest->UseAnimation = packet.UseAnimation;
    frShowQuest->AnimationSteps = std::max(1, packet.AnimationSteps);
    QuestionTimeLimit = 0;
    CurrentQuestion = 0;
    BuildQuestionList(packet.QuestionCount);
    ShowQuestionsPanel = packet.ShowQuestsPanel;
    btnInterrupt->setEnabled(packet.ShowInterruptBtn);
    ShowTestingPanels(true);
    EnableAnswering(false);
}

void TfMainTesting::ShowQuestionPacket(const TServerPleaseAnswerQuestion& packet) {
    ShowQuestionsPanel = packet.ShowQuestsPanel;
    pnlLeft->setVisible(packet.ShowQuestsPanel);
    btnInterrupt->setEnabled(packet.ShowInterruptBtn);
    QuestionTimeLimit = packet.QuestionTimeLimit;
    SetTimers(true, packet.SecondsAlreadySpent);
    const int count = static_cast<int>(QuestionButtons.size());
    if (packet.CurrentQuestion >= 1 && packet.CurrentQuestion <= count) {
        SetQuestionPicture(packet.CurrentQuestion, qpCurrent);
        CurrentQuestion = packet.CurrentQuestion;
        sbQuestions->ensureWidgetVisible(QuestionButtons[static_cast<std::size_t>(CurrentQuestion - 1)]);
    }
    if (packet.PrevQuestion >= 1 && packet.PrevQuestion <= count) {
        int picture = qpSkipped;
        switch (packet.PrevOutcome) {
            case 0: picture = qpChecked3; break;
            case 1: picture = qpChecked2; break;
            case 2: picture = qpChecked1; break;
            default: picture = qpSkipped; break;
        }
        // With free navigation the list does not tell how an answer went.
        if (!Cover->isVisibleTo(Cover->parentWidget()) && packet.PrevOutcome < 3) picture = qpAnsweredHidden;
        SetQuestionPicture(packet.PrevQuestion, picture);
    }
    FreeNavigation = packet.FreeNavigation;
    if (FreeNavigation) {
        Cover->hide();
    } else {
        PlaceCover();
        Cover->show();
        Cover->raise();
    }
    lbPreMark->setText(FromCp1251(packet.MarkString));
    QPalette mp = lbPreMark->palette();
    mp.setColor(QPalette::WindowText, ColorFromNumber(packet.MarkColor, QApplication::palette().color(QPalette::WindowText)));
    lbPreMark->setPalette(mp);

    TTestQuestion& q = frShowQuest->Question;
    q.RichText.Assign(packet.Text.RichText);
    q.Attachments.Assign(packet.Text.Attachments);
    q.QuestionType = packet.QuestionType;
    q.Answers.Assign(packet.Answers);
    m_values.Text = packet.Values.Text;
    frShowQuest->Values = &m_values;
    lbQuestNumber->setText(QStringLiteral("Вопрос %1 из %2").arg(CurrentQuestion).arg(count));
    frShowQuest->ShowQuestion();
    lbHint->setText(HintForQuestionType(static_cast<int>(packet.QuestionType)));
    EnableAnswering(true);
}

void TfMainTesting::ScriptDialog(TServerPleaseAnswerMessageBox& packet) {
    for (TFontOverride* font : {&MessageBoxFont(), &InputQueryFont()}) {
        font->Name = FromCp1251(packet.FontName);
        font->Color = packet.FontColor;
        font->Size = packet.FontSize;
    }
    TClientAnsweredMessageBox reply;
    reply.RequestId = packet.RequestId;
    reply.DialogKind = static_cast<std::uint8_t>(packet.DialogKind);
    bool answered = false;
    if (packet.DialogKind == TMessageDialogKind::Buttons) {
        int chosen = -1;
        answered = ShowMessageButtons(this, FromCp1251(packet.Caption), FromCp1251(packet.MessageText),
                                      FromCp1251(packet.ButtonCaptions), packet.IconKind, packet.DialogWidth,
                                      packet.AutoCloseSecs, chosen);
        reply.ButtonIndex = chosen;
    } else {
        TScriptQuery query;
        switch (packet.DialogKind) {
            case TMessageDialogKind::RadioItems: query.Control = TQueryControl::Radio; break;
            case TMessageDialogKind::ListItems: query.Control = TQueryControl::List; break;
            default: query.Control = TQueryControl::Edit; break;
        }
        query.Caption = FromCp1251(packet.Caption);
        query.Prompt = FromCp1251(packet.MessageText);
        query.IconKind = packet.IconKind;
        if (packet.UseRichText) {
            query.RichText = &packet.RichText;
            query.Values = &packet.Values;
        }
        query.ButtonCaptions = FromCp1251(packet.ButtonCaptions);
        query.ItemsOrText = FromCp1251(packet.ItemsOrInitialText);
        query.InitialItem = packet.InitialItem;
        query.WidthRequest = packet.DialogWidth;
        query.AutoCloseSecs = packet.AutoCloseSecs;
        int chosen = -1, item = -1;
        QString text;
        answered = ShowScriptQuery(this, query, chosen, item, text);
        reply.ButtonIndex = chosen;
        if (query.Control == TQueryControl::Edit)
            reply.InputText = ToCp1251(text);
        else
            reply.ItemIndex = item;
    }
    if (answered) Send(reply);
}

void TfMainTesting::IniRequest(const TServerIniPacket& packet) {
    const std::string path = IncludeTrailingBackslash(DataFolder) + "Data.ini";
    TIniText ini;
    (void)ini.LoadFromFile(path);  // a missing file reads as empty
    if (packet.WriteFlag) {
        ini.WriteString(packet.Section, packet.Key, packet.Value);
        (void)ini.SaveToFile(path);
        return;
    }
    TClientAnsweredIni reply;
    reply.RequestId = packet.RequestId;
    reply.Value = ini.ReadString(packet.Section, packet.Key, packet.Value);
    Send(reply);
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
    QuestionButtons.clear();
    m_pictures.clear();
    QWidget* container = sbQuestions->widget();
    if (count <= 0) {
        Cover->hide();
        return;
    }
    tbQuestions = new QWidget(container);
    tbQuestions->setObjectName("tbQuestions");
    // Measured from the panel's fixed width: before the panel was ever
    // shown the scroll box has no laid-out width yet.
    const QMargins margins = pnlLeft->layout()->contentsMargins();
    const int boxWidth = pnlLeft->maximumWidth() - margins.left() - margins.right();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int barWidth = std::max(20, boxWidth - 2 * sbQuestions->frameWidth() - scrollBar);
    tbQuestions->setGeometry(0, 0, barWidth, 8);
    int top = 0;
    for (int n = 1; n <= count; ++n) {
        auto* button = new QToolButton(tbQuestions);
        button->setObjectName(QStringLiteral("btnQuestion%1").arg(n));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setText(QStringLiteral("Вопрос %1").arg(n));
        button->setIcon(QIcon(QuestPicture(qpUnvisited)));
        button->setProperty("tag", n);
        button->setGeometry(3, top, barWidth - 6, 24);
        QObject::connect(button, &QToolButton::clicked, this, [this, n] { QuestionClicked(n); });
        button->show();
        QuestionButtons.push_back(button);
        m_pictures.push_back(qpUnvisited);
        top = button->y() + button->height();
        tbQuestions->resize(barWidth, top + 8);
    }
    container->resize(barWidth, tbQuestions->height());
    tbQuestions->show();
    PlaceCover();
}

void TfMainTesting::PlaceCover() {
    if (!tbQuestions) return;
    Cover->setGeometry(tbQuestions->geometry());
    Cover->raise();
}

int TfMainTesting::QuestionPicture(int number) const {
    if (number < 1 || number > static_cast<int>(m_pictures.size())) return -1;
    return m_pictures[static_cast<std::size_t>(number - 1)];
}

void TfMainTesting::SetQuestionPicture(int number, int picture) {
    if (number < 1 || number > static_cast<int>(QuestionButtons.size())) return;
    m_pictures[static_cast<std::size_t>(number - 1)] = picture;
    QuestionButtons[static_cast<std::size_t>(number - 1)]->setIcon(QIcon(QuestPicture(picture)));
}

void TfMainTesting::QuestionClicked(int number) {
    const int picture = QuestionPicture(number);
    if ((picture == qpUnvisited || picture == qpSkipped) && FreeNavigation)
        SendAnswer(TAnswerReason::OtherQuestionChosen, number);
}

int TfMainTesting::NextOpenQuestion() const {
    const int count = static_cast<int>(QuestionButtons.size());
    for (int i = 1; i <= count; ++i) {
        const int n = (CurrentQuestion - 1 + i + count) % count + 1;
        if (n == CurrentQuestion) break;
        const int picture = QuestionPicture(n);
        if (picture == qpUnvisited || picture == qpSkipped) return n;
    }
    return 0;
}

QString TfMainTesting::HintForQuestionType(int type) {
    switch (type) {
        case 0:
            return QStringLiteral("Кликните мышью по правильному ответу (он выделится красным цветом) и нажмите "
                                  "\"Ответить\"");
        case 1:
            return QStringLiteral("Клинките по одному или нескольким ответам, которые Вы считаете правильными "
                                  "(повторный клик отменяет выделение ответа). Затем нажмите кнопку \"Ответить\"");
        case 2:
            return QStringLiteral("Кликая на поле ответа и удерживая левую кнопку мыши, перетаскивайте ответы друг на "
                                  "друга, расставляя их в нужном порядке. Затем нажмите кнопку \"Ответить\"");
        case 3: return QStringLiteral("Введите требуемый текст в поле ввода и нажмите \"Ответить\"");
        case 4:
            return QStringLiteral("Для расстановки соответствий кликните сначала по пункту слева, затем по нужным "
                                  "пунктам справа (повторный клик отменяет установку соответствия). Затем нажмите "
                                  "кнопку \"Ответить\"");
        default: return QStringLiteral("Нажмите кнопку \"Ответить\", чтобы продолжить");
    }
}

// ----------------------------------------------------------- answering

void TfMainTesting::EnableAnswering(bool on) {
    btnAnswer->setEnabled(on);
    if (tbQuestions) tbQuestions->setEnabled(on);
    imgHint->setVisible(on);
    lbHint->setVisible(on);
}

void TfMainTesting::SendAnswer(TAnswerReason reason, int nextQuestion) {
    TClientAnsweredQuestion packet;
    packet.SecondsSpent = QuestionTimerCount;
    packet.NextQuestion = nextQuestion;
    packet.CurrentQuestion = CurrentQuestion;
    packet.Reason = reason;
    (void)frShowQuest->CollectAnswer(packet.Result);
    // Further packets may arrive inside the send: the window waits first.
    EnableAnswering(false);
    SetTimers(false, 0);
    frShowQuest->HideQuestion();
    Send(packet);
}

void TfMainTesting::AskInterrupt() {
    const auto answer = ShowMessageBox(this, QMessageBox::Question, QStringLiteral("Внмание!"),
                                       QStringLiteral("Вы действительно хотите прервать тестирование?"),
                                       QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok) return;
    // The result window is shown inside this send; no timer may answer
    // meanwhile, and the question's sound or video stops before it.
    EnableAnswering(false);
    SetTimers(false, 0);
    frShowQuest->Clear();
    TClientInterruptedTesting packet;
    packet.ReasonText.clear();
    packet.ReasonCode = TInterruptReason::UserInterrupted;
    Send(packet);
}

// -------------------------------------------------------------- timers

QString TfMainTesting::TimeLeftText(int seconds) {
    seconds = std::max(0, seconds);
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0) return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
}

void TfMainTesting::SetTimers(bool running, int spent) {
    if (TestTimeLimit > 0) {
        if (running)
            tmrLimitTest.start();
        else
            tmrLimitTest.stop();
        lbLeftTest->setText(TimeLeftText(TestTimeLimit - TestTimerCount));
    } else {
        pbLimitTest->setValue(0);
        lbLeftTest->clear();
    }
    if (QuestionTimeLimit > 0) {
        if (running) QuestionTimerCount = spent;
        if (running)
            tmrLimitQuestion.start();
        else
            tmrLimitQuestion.stop();
        pbLimitQuestion->setValue(Percent(QuestionTimerCount, QuestionTimeLimit));
        lbLeftQuestion->setText(TimeLeftText(QuestionTimeLimit - QuestionTimerCount));
    } else {
        pbLimitQuestion->setValue(0);
        lbLeftQuestion->clear();
    }
    SetEnabledLook(lbTimeLimitQuest, tmrLimitQuestion.isActive());
    SetEnabledLook(lbTimeLimitTest, tmrLimitTest.isActive());
    SetEnabledLook(lbLeftQuestion, tmrLimitQuestion.isActive());
    SetEnabledLook(lbLeftTest, tmrLimitTest.isActive());
}

void TfMainTesting::LimitQuestionTick() {
    if (QuestionTimeLimit <= 0) return;
    ++QuestionTimerCount;
    pbLimitQuestion->setValue(Percent(QuestionTimerCount, QuestionTimeLimit));
    lbLeftQuestion->setText(TimeLeftText(QuestionTimeLimit - QuestionTimerCount));
    if (QuestionTimerCount >= QuestionTimeLimit) {
        tmrLimitQuestion.stop();
        SendAnswer(TAnswerReason::QuestionTimeOut, NextOpenQuestion());
    }
}

void TfMainTesting::LimitTestTick() {
    if (TestTimeLimit <= 0) return;
    ++TestTimerCount;
    pbLimitTest->setValue(Percent(TestTimerCount, TestTimeLimit));
    lbLeftTest->setText(TimeLeftText(TestTimeLimit - TestTimerCount));
    if (TestTimerCount >= TestTimeLimit) {
        tmrLimitTest.stop();
        SendAnswer(TAnswerReason::TestTimeOut, 0);
    }
}

}  // namespace mirvex::ui

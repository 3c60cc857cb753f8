// The testing window's behaviour: the reactions to the engine's packets,
// answering, the question list's state, the timers and the choice between
// tests. Its controls are built in MainTestingFormBuild.cpp.
#include "MainTestingForm.h"

#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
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

// Per cent of a limit used, rounded to nearest with ties to even, as a
// bar of 0 to 100 shows it.
int Percent(int count, int limit) {
    return std::clamp(static_cast<int>(std::nearbyint(static_cast<double>(count) / limit * 100.0)), 0, 100);
}

void SetEnabledLook(QLabel* label, bool on) { label->setEnabled(on); }

}  // namespace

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
    if (firstStart && (StartAtOnce || !ViewResultsAllowed || !statsExist())) {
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
    // The first packet after a resumed session's replay that is not the
    // question on screen: the question's own count is not this one's.
    if (m_resumeTimers && p->PacketType() != TServerPleaseAnswerQuestion::kPacketType) {
        TestTimerCount = m_resumeTimers->first;
        m_resumeTimers.reset();
    }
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
    p.setColor(QPalette::Window, packet.BackColor == kNoColourOverride ? DesktopColor()
                                                                       : ColorFromNumber(packet.BackColor, DesktopColor()));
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
    TakeQuestionState(packet);
    QuestionTimeLimit = packet.QuestionTimeLimit;
    int spent = packet.SecondsAlreadySpent;
    if (m_resumeTimers) {
        // The question that was on screen when the session stopped: its
        // time and the test's go on from where they were.
        TestTimerCount = m_resumeTimers->first;
        spent = m_resumeTimers->second;
        m_resumeTimers.reset();
    }
    SetTimers(true, spent);

    TTestQuestion& q = frShowQuest->Question;
    q.RichText.Assign(packet.Text.RichText);
    q.Attachments.Assign(packet.Text.Attachments);
    q.QuestionType = packet.QuestionType;
    q.Answers.Assign(packet.Answers);
    m_values.Text = packet.Values.Text;
    frShowQuest->Values = &m_values;
    lbQuestNumber->setText(
        QStringLiteral("Вопрос %1 из %2").arg(CurrentQuestion).arg(static_cast<int>(QuestionButtons.size())));
    frShowQuest->ShowQuestion();
    lbHint->setText(HintForQuestionType(static_cast<int>(packet.QuestionType)));
    EnableAnswering(true);
}

void TfMainTesting::TakeQuestionState(const TServerPleaseAnswerQuestion& packet) {
    ShowQuestionsPanel = packet.ShowQuestsPanel;
    pnlLeft->setVisible(packet.ShowQuestsPanel);
    btnInterrupt->setEnabled(packet.ShowInterruptBtn);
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
}

// ------------------------------------------------------------ resuming

void TfMainTesting::ReplayPacket(const TPacketTestFromServer& packet) {
    if (const auto* prepare = dynamic_cast<const TServerPleasePrepareToTest*>(&packet)) {
        PrepareToTest(*prepare);
    } else if (const auto* question = dynamic_cast<const TServerPleaseAnswerQuestion*>(&packet)) {
        TakeQuestionState(*question);
        lbQuestNumber->setText(
            QStringLiteral("Вопрос %1 из %2").arg(CurrentQuestion).arg(static_cast<int>(QuestionButtons.size())));
    }
}

void TfMainTesting::ResumeTimers(int testSeconds, int questionSeconds) {
    m_resumeTimers = std::make_pair(std::max(0, testSeconds), std::max(0, questionSeconds));
}

void TfMainTesting::TimeCounters(int& testSeconds, int& questionSeconds) const {
    testSeconds = TestTimerCount;
    questionSeconds = tmrLimitQuestion.isActive() || QuestionTimerCount > 0 ? QuestionTimerCount : 0;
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

// The answer handler, time limits, skips, interruption and finishing.
#include <algorithm>
#include <cmath>

#include "TestClient.h"
#include "VariantMath.h"
#include "util/Cp1251.h"
#include "util/FormatSettings.h"
#include "util/Strings.h"

namespace mirvex {

std::int32_t TTestingProcessInfo::QuestionTimeLimit() const {
    const std::int64_t rule = std::clamp<std::int64_t>(SysInt(TSys::TimeLimitRule), 0, 5);
    const auto value = Clamp32(SysInt(TSys::TimeLimitValue));
    switch (rule) {
        case 1:
        case 5: return Question.TimeLimit;
        case 3: return value;
        case 4: return Question.QuestionType == TQuestionType::TypedInput ? 0 : value;
        default: return 0;
    }
}

std::int32_t TTestingProcessInfo::TestTimeLimit() const {
    const std::int64_t rule = std::clamp<std::int64_t>(SysInt(TSys::TimeLimitRule), 0, 5);
    return rule == 2 || rule == 5 ? Clamp32(SysInt(TSys::TimeLimitValue)) : 0;
}

bool TTestingProcessInfo::FreeNavigation() const {
    const std::int64_t max = SysInt(TSys::SkipQuestsMaxCount);
    return SysBool(TSys::UseSkipQuests) && (max == 0 || max > SysInt(TSys::SkippedQuestsCount));
}

std::int32_t TTestingProcessInfo::SkipsLeft() const {
    return static_cast<std::int32_t>(
        std::max<std::int64_t>(0, SysInt(TSys::SkipQuestsMaxCount) - SysInt(TSys::SkippedQuestsCount)));
}

void TTestingProcessInfo::HandleAnswer(const TClientAnsweredQuestion& packet) {
    // Answers are ignored when no run is active, and also while an earlier answer is still being
    // handled, so a packet that arrives during this handler's scripts or dialogs is dropped rather
    // than nested.
    if (!Running || m_answering) return;
    // This guard sets m_answering for the whole handler and clears it on every way out, including
    // the early returns below.
    struct Answering {
        bool& flag;
        explicit Answering(bool& f) : flag(f) { flag = true; }
        ~Answering() { flag = false; }
    } answering(m_answering);
    // The run number is captured here so that, after the scripts and dialogs further down,
    // StillRunning(run) can tell whether this run was finished or replaced in the meantime.
    const std::uint64_t run = RunNumber;
    const std::int64_t idx = SysInt(TSys::CurQuestionIndex);
    if (idx < 0 || idx >= static_cast<std::int64_t>(Questions.size())) {
        // No question is on screen: an answer that belongs to no run.
        InterruptWithMessage(Cp1251("Произошла ошибка согласования индексов вопросов. Сообщите об ошибке администратору!"));
        return;
    }
    TOneQuestionInfo& entry = Questions[static_cast<std::size_t>(idx)];
    // r is the question number the client asks to go to next. Zero or a negative number matches no
    // question, so requestedAnswered stays false.
    const std::int32_t r = packet.NextQuestion;
    bool requestedAnswered = false;
    // The search matches the question Number, not its index. If the question on screen differs
    // from the packet's current question, or the requested next question was already answered, the
    // run ends with the index-consistency message.
    for (const TOneQuestionInfo& q : Questions)
        if (r > 0 && q.Number == r) {
            requestedAnswered = q.Answered;
            break;
        }
    if (entry.Number != packet.CurrentQuestion || requestedAnswered) {
        InterruptWithMessage(Cp1251("Произошла ошибка согласования индексов вопросов. Сообщите об ошибке администратору!"));
        return;
    }
    // Reason 0 is a skip and reasons 1 to 3 are answers; the log texts show that 2 is the
    // question's time-out and 3 the test's. Any other value neither counts a skip nor evaluates an
    // answer, so the previous CurQuest points stay in place.
    const auto reason = static_cast<int>(packet.Reason);
    SetSys(TSys::AnswerReason, TVariant(reason));
    // A skip counts against the skip limit and zeroes the question's points, so
    // UpdatePointsAndMark adds nothing to either total. The question stays unanswered and can be
    // returned to.
    if (reason == 0) {
        ++entry.SkipCount;
        entry.SkipTime = packet.SecondsSpent;
        SetSys(TSys::SkippedQuestsCount, TVariant(SysInt(TSys::SkippedQuestsCount) + 1));
        SetSys(TSys::CurQuestMaxPoints, TVariant(0));
        SetSys(TSys::CurQuestUserPoints, TVariant(0));
    } else if (reason >= 1 && reason <= 3) {
        entry.Answered = true;
        EvaluateAnswer(packet.Result);
    }

    // A positive limit ends the run once the points lost (available minus earned) reach it. For
    // example, limit 5, available 12 and earned 6 gives 6 >= 5 and the penalty finish. The totals
    // here do not yet include this answer, because UpdatePointsAndMark runs later.
    const std::int64_t limit = SysInt(TSys::MaxAssessesPoints);
    if (reason == 3) {
        FinishReason = kFinishTestTime;
        // A NextQuestionIndex of -1 means no question follows, so AdvanceByNumber is skipped
        // below.
        SetSys(TSys::NextQuestionIndex, TVariant(-1));
    } else if (limit > 0 && SysInt(TSys::MaxAvailPoints) - SysInt(TSys::CurUserPoints) >= limit) {
        FinishReason = kFinishPenalty;
        SetSys(TSys::NextQuestionIndex, TVariant(-1));
    } else {
        ChooseAfterAnswer(r);
    }

    // The question's answer script runs before the test's after-answer script. Both run before the
    // points are added, so they see, and may change, this answer's CurQuest points. Either may
    // open dialogs during which the run can end.
    Owner.RunScript(Question.AnswerScript);
    Owner.RunScript(TestSettings.AfterAnswerScript);
    if (!StillRunning(run)) return;  // interrupted while a script's dialog was open
    ReserveNumber(r);
    UpdatePointsAndMark();
    SetSys(TSys::CurrentMarkString, TVariant(MarkText()));
    SetSys(TSys::CurrentMarkColor, TVariant(MarkColour()));
    // LastResult is 0 for wrong, 1 for partly right, 2 for right and 3 for skipped. It picks the
    // log code from kCodes, and std::min keeps the index inside the four entries.
    LastResult = QuestionResult();

    std::string text;
    if (reason == 0) text += Format(Cp1251("Пользователь пропустил этот вопрос и перешел на вопрос №%d\r\n"), {r});
    if (reason == 2) text += Cp1251("Пользователь не успел ответить на вопрос (вышло время вопроса)\r\n");
    if (reason == 3) text += Cp1251("Пользователь не успел ответить на вопрос (вышло время теста)\r\n");
    if (reason != 0) text += Format(Cp1251("Ответ пользователя: %s"), {AnswerAsText(packet.Result)});
    const std::string markString = SysStr(TSys::CurrentMarkString);
    const double mark = CurrentMark();
    if (!markString.empty()) text += Format(Cp1251("Текущая оценка %8.3f (%s)"), {mark, markString});
    else text += Format(Cp1251("Текущая оценка %8.3f"), {mark});
    static const std::uint8_t kCodes[] = {9, 10, 4, 11};
    const std::uint8_t code = kCodes[std::min<int>(LastResult, 3)];
    AddLog(code, text);
    AddShortLog(code, text);
    // The record gets one outcome per handled packet, skips included. A question that was skipped
    // and later answered therefore appears twice, once as skipped and once with its result.
    Record.Answers.push_back({entry.QuestionIndex, static_cast<TOutcome>(LastResult)});

    // A script that set an interrupt reason ends the run here, after the answer has been logged
    // and recorded but before anything is shown after the answer.
    if (!ScriptInterruptReason.empty()) {
        FinishReason = kFinishScript;
        Finish();
        return;
    }
    ShowAfterAnswer();
    // ShowAfterAnswer can open a dialog, so the run is checked again before moving on.
    if (!StillRunning(run)) return;
    if (SysInt(TSys::NextQuestionIndex) != -1) AdvanceByNumber();
    // PutNextQuestion is called whether or not a next number was chosen; AdvanceByNumber runs only
    // when one was.
    PutNextQuestion();
}

// Does nothing when no run is active; otherwise it maps the client's interruption kind to a finish
// reason and finishes.
void TTestingProcessInfo::HandleInterrupt(const TClientInterruptedTesting& packet) {
    if (!Running) return;
    switch (packet.ReasonCode) {
        case TInterruptReason::UserInterrupted: FinishReason = kFinishUserInterrupt; break;
        case TInterruptReason::BackToTestChoice: FinishReason = kFinishBackToTests; break;
        case TInterruptReason::BackToLogin: FinishReason = kFinishBackToLogin; break;
        case TInterruptReason::WindowClosed: FinishReason = kFinishWindowClosed; break;
        // A kind this engine does not know still ends the run as the user's
        // interruption, with its finish entry and a way back to the start.
        default: FinishReason = kFinishUserInterrupt; break;
    }
    Finish();
}

// Used for the index-consistency errors. The text is later put into the log's engine-message entry
// through its %s.
void TTestingProcessInfo::InterruptWithMessage(const std::string& text) {
    FinishReason = kFinishEngineMessage;
    InterruptMessage = text;
    Finish();
}

// AskedCount counts each answered question once, while SkipCount adds up every skip of every
// question. A question skipped twice and then answered gives 1 asked and 2 skips. The right,
// partly right and wrong counts come from the record's outcomes instead.
void TTestingProcessInfo::ShowResultWindow() {
    TServerPleaseWatchTestResult packet;
    for (const TOneQuestionInfo& q : Questions) {
        packet.AskedCount += q.Answered ? 1 : 0;
        packet.SkipCount += q.SkipCount;
    }
    for (const TQuestionOutcome& o : Record.Answers) {
        if (o.Outcome == TOutcome::Right) ++packet.RightCount;
        else if (o.Outcome == TOutcome::PartlyRight) ++packet.PartlyRightCount;
        else if (o.Outcome == TOutcome::Wrong) ++packet.WrongCount;
    }
    packet.UserString = SysStr(TSys::UserString);
    // A blank user string is replaced by an anonymous label that carries the remote computer's
    // name.
    if (Trim(packet.UserString).empty())
        packet.UserString = Format(Cp1251("Аноним, хост \"%s\""), {SysStr(TSys::RemoteCompName)});
    packet.TestName = SysStr(TSys::TestName);
    // Times are in days, and the downtime is taken off before converting to seconds. For example,
    // 0.01 days elapsed with 0.002 days of downtime gives 691.2, which rounds to 691. A negative
    // duration becomes 0.
    const double seconds = (Now() - TestingStart - DowntimeDays) * 86400.0;
    packet.DurationSecs = static_cast<std::int32_t>(std::nearbyint(std::max(0.0, seconds)));
    packet.LogText = ShortLog;
    packet.Mark = CurrentMark();
    packet.MarkColor = Clamp32(SysInt(TSys::CurrentMarkColor));
    packet.MarkString = SysStr(TSys::CurrentMarkString);
    Owner.RequestWithoutValue(packet);
}

// When a run ends early, this adds the maximum points of the questions left unanswered to the
// available total, so under the share rule they count as lost.
void TTestingProcessInfo::CountUnansweredQuestions() {
    // Finishing normally (reason 1) has nothing left; a run that never put a
    // question (no questions, the ticket or category not chosen) has no
    // mark to protect; under rule 8 only the scripts know what would come.
    switch (FinishReason) {
        case kFinishPenalty:
        case kFinishTestTime:
        case kFinishScript:
        case kFinishBackToTests:
        case kFinishBackToLogin:
        case kFinishWindowClosed:
        case kFinishConnectionLost:
        case kFinishEngineMessage:
        case kFinishUserInterrupt: break;
        default: return;
    }
    if (RuleInForce() == 8) return;
    const std::vector<int> left = QuestionsLeftUnanswered();
    if (left.empty()) return;
    TZipArchive archive;
    // If the package cannot be opened, nothing is added and the mark stays as it is.
    if (!archive.Open(PackagePath).Ok()) return;
    TVariant missing(0);
    for (const int index : left) {
        const TOneQuestionInfo& entry = Questions[static_cast<std::size_t>(index)];
        TTestQuestion question;
        // Questions that fail to load are skipped. Each loaded one adds its maximum times the
        // entry's Weight.
        if (!LoadQuestionEntry(archive, entry.QuestionIndex, question)) continue;
        missing = VarAdd(missing, TVariant(QuestionMaxPoints(question) * entry.Weight));
    }
    // When nothing is missing, the totals and the mark are left untouched.
    if (VarFloat(missing) == 0) return;
    const TVariant available = VarAdd(Sys(TSys::MaxAvailPoints), missing);
    SetSys(TSys::MaxAvailPoints, available);
    // Under the counting rule a question without an answer adds nothing to
    // the mark anyway, and under rule 2 the scripts keep the mark.
    if (std::clamp<std::int64_t>(SysInt(TSys::CalcMarkRule), 0, 2) == 1) {
        // For example, 6 points earned of 10 available with a maximum mark of 5 gives 3.0. Zero or
        // fewer available points give -1, which means no mark.
        const std::int64_t a = VarInt(available);
        SetSys(TSys::CurrentMark,
               TVariant(a <= 0 ? -1.0 : VarFloat(Sys(TSys::CurUserPoints)) / static_cast<double>(a) * SysFloat(TSys::MaxMark)));
    }
    // The mark text and colour are refreshed whenever missing points were added, even under rule 0
    // or 2 where the mark itself is unchanged.
    SetSys(TSys::CurrentMarkString, TVariant(MarkText()));
    SetSys(TSys::CurrentMarkColor, TVariant(MarkColour()));
}

void TTestingProcessInfo::Finish() {
    // Running is cleared first, so answer and interrupt packets that arrive during the scripts and
    // dialogs below are ignored. RunNumber is captured to notice a new run started from inside
    // them.
    Running = false;
    const std::uint64_t run = RunNumber;
    // The reason is stored before the unanswered questions are counted and before the finish
    // script runs, so both can read it.
    SetSys(TSys::TestFinishReason, TVariant(int{FinishReason}));
    CountUnansweredQuestions();
    // A script's overflow leaves no mark rather than an infinite one.
    if (!std::isfinite(SysFloat(TSys::CurrentMark))) SetSys(TSys::CurrentMark, TVariant(-1.0));
    if (SysBool(TSys::SaveResults)) {
        struct Entry {
            std::uint8_t Code;
            const char* Text;
        };
        // The table is indexed by finish reason and holds the log code and text. Entries with a
        // null text, and any reason past the end of the table, write no log line.
        static const Entry kEntries[] = {
            {0, nullptr},
            {5, "Все вопросы отработаны. Тестирование завершено."},
            {2, "Тестирование прервано: достигнут максимально допустимый штрафной балл."},
            {2, "Тестирование прервано: вышло время теста"},
            {2, "Пользователь отменил выбор билета/категории"},
            {2, "Прерывание теста скриптом. Причина: %s"},
            {2, "Тестирование прервано: пользователь вернулся к выбору тестов"},
            {2, "Тестирование прервано: пользователь вернулся к окну входа пользователя"},
            {2, "Тестирование прервано: пользователь закрыл окно программы "},
            {2, "Тестирование прервано: неожиданно разорвано соединение (соединение неожиданно разорвано удаленной "
                "стороной)"},
            {2, "Тестирование прервано: %s"},
            {0, nullptr},
            {2, "Пользователь прервал тестирование"},
        };
        if (FinishReason < std::size(kEntries) && kEntries[FinishReason].Text) {
            std::string text = Cp1251(kEntries[FinishReason].Text);
            // Only the script and engine-message entries carry a %s, which receives the matching
            // reason text.
            if (FinishReason == kFinishScript) text = Format(text, {ScriptInterruptReason});
            if (FinishReason == kFinishEngineMessage) text = Format(text, {InterruptMessage});
            AddLog(kEntries[FinishReason].Code, text);
        }
        // When results are saved, the short log always gets the finished line, whatever the
        // reason.
        AddShortLog(5, Cp1251("Тестирование завершено"));
        // A session resumed after failures lasted without the time it was
        // stopped: the record keeps its first start and ends that much
        // earlier.
        Record.FinishTime = Now() - DowntimeDays;
        Record.Mark = CurrentMark();
        Record.StrMark = SysStr(TSys::CurrentMarkString);
        Record.Remarks = SysStr(TSys::SesstionRemarks);
        // A record without a mark string stores the numeric mark as text instead.
        if (Record.StrMark.empty()) Record.StrMark = FloatToStr(Record.Mark);
        if (Owner.Host) Owner.Host->SaveResult(Record);
    }
    // The session is over, with its record stored or kept out on purpose:
    // nothing is left to resume.
    if (Owner.Journal) Owner.Journal->SessionEnded(SysBool(TSys::SaveResults));
    const std::uint8_t reason = FinishReason;
    // The finish script runs only for reasons 1 to 7 and for the user's interruption; other
    // reasons finish without it.
    if ((reason >= 1 && reason <= 7) || reason == kFinishUserInterrupt) Owner.RunScript(TestSettings.FinishScript);
    if (RunNumber != run) return;  // a new run began from inside the script's dialog
    if (reason >= 1 && reason <= 3) {
        // Results are shown only for reasons 1 to 3. Rule 0 shows the mark description and then
        // the results window. Rule 1 shows the window only when no description was shown. Rule 2
        // shows neither.
        switch (std::clamp<std::int64_t>(SysInt(TSys::ShowResultRule), 0, 2)) {
            case 0:
                ShowMarkDescription(CurrentMark());
                ShowResultWindow();
                break;
            case 1:
                if (!ShowMarkDescription(CurrentMark())) ShowResultWindow();
                break;
            default: break;
        }
    }
    // The result dialogs can also start a new run, so the run is checked once more before
    // navigating.
    if (RunNumber != run) return;
    // A run that ran out of questions without a cause (a script's selection
    // gave none) also goes back to the start: otherwise the window would
    // stay on an empty question area with no way on.
    if (reason <= 6 || reason == kFinishEngineMessage || reason == kFinishUserInterrupt) {
        // The listed reasons return to the start-up choice, and the back-to-login reason asks for
        // a login with the interrupt message. Any other reason leaves the window as it is.
        if (Owner.Host) Owner.Host->BackToStart();
    } else if (reason == kFinishBackToLogin) {
        Owner.RequestLogin("", InterruptMessage);
    }
}

}  // namespace mirvex

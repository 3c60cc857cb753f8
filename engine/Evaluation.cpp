// Answer evaluation, points, marks and what is shown after an answer.
#include <algorithm>
#include <cmath>

#include "TestClient.h"
#include "VariantMath.h"
#include "util/Cp1251.h"
#include "util/FormatSettings.h"
#include "util/UtilsUnit.h"

namespace mirvex {
namespace {

// Joins the numbers with ", "; for example {1, 3, 4} becomes "1, 3, 4", and an empty list gives an
// empty string.
std::string Join(const std::vector<std::int64_t>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(items[i]);
    }
    return out;
}

// Synonyms of a typed-input answer: split at the separator, trimmed,
// empty ones dropped.
TStringList Synonyms(const std::string& text) {
    TStringList out;
    std::size_t start = 0;
    // Looping while start <= size lets text that ends in the separator produce one last empty
    // piece, which is then dropped. Empty text gives an empty list.
    while (start <= text.size()) {
        std::size_t end = text.find(kTypedAnswerSeparator, start);
        if (end == std::string::npos) end = text.size();
        std::string piece = Trim(text.substr(start, end - start));
        if (!piece.empty()) out.push_back(std::move(piece));
        start = end + 1;
    }
    return out;
}

}  // namespace

// A single choice is worth its best answer's priority, or 0 when none is positive. Multiple choice
// and typed input add up the positive priorities. Ordering is worth 1. Conformity counts the links
// of the left items. With priorities 2, 0, -1 and 3, a single choice is worth 3 and a multiple
// choice 5.
std::int64_t QuestionMaxPoints(const TTestQuestion& question) {
    const TTestAnswers& answers = question.Answers;
    std::int64_t max = 0;
    switch (question.QuestionType) {
        case TQuestionType::SingleChoice:
            for (const auto& a : answers) max = std::max<std::int64_t>(max, a->Priority);
            break;
        case TQuestionType::MultipleChoice:
        case TQuestionType::TypedInput:
            // Answers of no or negative points only take points away.
            for (const auto& a : answers) max += std::max(0, a->Priority);
            break;
        case TQuestionType::Ordering: max = 1; break;
        case TQuestionType::Conformity:
            for (const auto& a : answers)
                if (a->Conformity.IsLeft) max += static_cast<std::int64_t>(SplitAtBlanks(a->Conformity.Links).size());
            break;
    }
    return max;
}

void TTestingProcessInfo::EvaluateAnswer(const TQuestionResult& answer) {
    const std::string empty;
    // Every last-answer value is cleared first, so only the one matching this question type is
    // filled. A result kind that differs from the question type leaves max and user at 0.
    SetSys(TSys::LastUserInputText, TVariant(empty));
    SetSys(TSys::LastUserAnswerIndex, TVariant(-1));
    SetSys(TSys::LastUserAnswerIndexes, TVariant(empty));
    SetSys(TSys::LastUserAnswerOrders, TVariant(empty));
    SetSys(TSys::LastUserAnswerConfs, TVariant(empty));
    std::int64_t max = 0, user = 0;
    const TTestAnswers& answers = Question.Answers;
    const int count = answers.Count();
    // The stored position is 1-based within AnswersInStoredOrder and 0 when the answer is absent.
    // The packet's indexes refer to the order the answers were shown in.
    const auto storedPosition = [this](const TTestAnswer* a) -> std::int64_t {
        const auto it = std::find(AnswersInStoredOrder.begin(), AnswersInStoredOrder.end(), a);
        return it == AnswersInStoredOrder.end() ? 0 : (it - AnswersInStoredOrder.begin()) + 1;
    };
    if (answer.ResultKind == static_cast<std::uint8_t>(Question.QuestionType)) {
        switch (Question.QuestionType) {
            case TQuestionType::SingleChoice: {
                max = QuestionMaxPoints(Question);
                const std::int32_t p = answer.SingleAnswer;
                // -1 means nothing was chosen and scores 0, and so does an index for which Items
                // gives null.
                if (p != -1) {
                    if (const TTestAnswer* a = answers.Items(p)) {
                        user = a->Priority;
                        SetSys(TSys::LastUserAnswerIndex, TVariant(storedPosition(a)));
                    }
                }
                break;
            }
            case TQuestionType::MultipleChoice: {
                max = QuestionMaxPoints(Question);
                std::vector<std::int64_t> ticked;
                bool stopped = false;
                // Ticks past the last answer are ignored. Once a ticked answer worth less than 1
                // point is met, the points become 0 and later ticks add nothing, though they are
                // still listed. With priorities 2, 3 and 0, ticking the first two gives 5, while
                // ticking the first and third gives 0.
                for (std::size_t i = 0; i < answer.Checked.size(); ++i) {
                    const TTestAnswer* a = answers.Items(static_cast<int>(i));
                    if (!answer.Checked[i] || !a) continue;
                    ticked.push_back(storedPosition(a));
                    if (stopped) continue;
                    if (a->Priority < 1) {
                        user = 0;
                        stopped = true;
                    } else {
                        user += a->Priority;
                    }
                }
                // Only the answers worth points make up the maximum, so ticking
                // every one of them is exactly right and never more.
                user = std::min(user, max);
                SetSys(TSys::LastUserAnswerIndexes, TVariant(Join(ticked)));
                break;
            }
            case TQuestionType::Ordering: {
                max = 1;
                // Every answer must have its place: an order with places
                // missing (a damaged packet, a time-out before any move) is
                // not the right order.
                user = static_cast<int>(answer.Ordered.size()) == count ? 1 : 0;
                std::vector<std::int64_t> order;
                for (std::size_t i = 0; i < answer.Ordered.size(); ++i) {
                    const TTestAnswer* a = answers.Items(answer.Ordered[i]);
                    if (!a) {
                        user = 0;
                        continue;
                    }
                    order.push_back(storedPosition(a));
                    // Each answer's Priority holds its 0-based correct place, so a single
                    // misplaced or unknown answer makes the whole order score 0.
                    if (a->Priority != static_cast<std::int32_t>(i)) user = 0;
                }
                SetSys(TSys::LastUserAnswerOrders, TVariant(Join(order)));
                break;
            }
            case TQuestionType::TypedInput: {
                max = QuestionMaxPoints(Question);
                // Matching ignores case and looks for each synonym anywhere in the typed text.
                // Each answer counts at most once, however many of its synonyms appear, and
                // negative answers subtract. The total is floored at 0 but not capped at the
                // maximum; for example, matching answers worth 2 and -1 gives 1.
                const std::string typed = UpperCase1251(answer.TypedText);
                for (int i = 0; i < count; ++i) {
                    const TTestAnswer& a = *answers.Items(i);
                    for (const std::string& synonym : Synonyms(a.RichText.Text()))
                        if (typed.find(UpperCase1251(synonym)) != std::string::npos) {
                            user += a.Priority;
                            break;
                        }
                }
                user = std::max<std::int64_t>(0, user);
                SetSys(TSys::LastUserInputText, TVariant(answer.TypedText));
                break;
            }
            case TQuestionType::Conformity: {
                // Each left item is matched to the given item with the same Ident. Each expected
                // link adds 1 and each extra link takes 1 away. The floor at 0 applies to the
                // running total after each item: key {1,2} given {1,2} brings the total to 2, then
                // key {3} given {4,5} takes 2 away, leaving 0.
                std::string text;
                for (int i = 0; i < count; ++i) {
                    const TTestAnswer& item = *answers.Items(i);
                    if (!item.Conformity.IsLeft) continue;
                    const auto given = std::find_if(answer.Conformity.begin(), answer.Conformity.end(),
                                                    [&](const TConformitySettings& c) { return c.Ident == item.Conformity.Ident; });
                    const TStringList key = SplitAtBlanks(item.Conformity.Links);
                    max += static_cast<std::int64_t>(key.size());
                    // A left item the answer leaves out gains nothing, but its
                    // links still count towards the maximum.
                    if (given == answer.Conformity.end()) continue;
                    const TStringList mine = SplitAtBlanks(given->Links);
                    for (const std::string& k : key)
                        if (std::find(mine.begin(), mine.end(), k) != mine.end()) ++user;
                    for (const std::string& m : mine)
                        if (std::find(key.begin(), key.end(), m) == key.end()) --user;
                    user = std::max<std::int64_t>(0, user);
                    std::string links;
                    // Builds text such as "A=1, 2; B=4" for the log; the trailing "; " is cut off
                    // after the loop.
                    for (std::size_t k = 0; k < mine.size(); ++k) links += (k ? ", " : "") + mine[k];
                    text += item.Conformity.Ident + "=" + links + "; ";
                }
                if (text.size() >= 2) text.resize(text.size() - 2);
                SetSys(TSys::LastUserAnswerConfs, TVariant(text));
                break;
            }
        }
    }
    SetSys(TSys::CurQuestMaxPoints, TVariant(max));
    SetSys(TSys::CurQuestUserPoints, TVariant(user));
}

std::uint8_t TTestingProcessInfo::QuestionResult() const {
    // A skip gives 3 and reaching exactly the maximum gives 2. Otherwise any positive points give
    // 1, which includes typed-input points above the maximum, and 0 or less gives 0.
    if (SysInt(TSys::AnswerReason) == 0) return 3;
    const std::int64_t user = SysInt(TSys::CurQuestUserPoints), max = SysInt(TSys::CurQuestMaxPoints);
    if (user == max) return 2;
    return user > 0 ? 1 : 0;
}

void TTestingProcessInfo::UpdatePointsAndMark() {
    // Variant arithmetic: integer points stay integers, a script that gives
    // fractional points gets them added as they are.
    const TVariant prio = Sys(TSys::CurQuestPrio);
    const TVariant qMax = Sys(TSys::CurQuestMaxPoints), qUser = Sys(TSys::CurQuestUserPoints);
    // Both totals add this question's points multiplied by CurQuestPrio.
    const TVariant available = VarAdd(Sys(TSys::MaxAvailPoints), VarMul(qMax, prio));
    const TVariant userPoints = VarAdd(Sys(TSys::CurUserPoints), VarMul(qUser, prio));
    SetSys(TSys::MaxAvailPoints, available);
    SetSys(TSys::CurUserPoints, userPoints);
    // A mark a script made infinite or NaN stays so: the finish stores it as
    // no mark, rather than as 0 or as a number that overflowed.
    double m = SysFloat(TSys::CurrentMark);
    // A stored mark of -1 means no mark yet, so counting starts from 0.
    if (m == -1) m = 0;
    switch (std::clamp<std::int64_t>(SysInt(TSys::CalcMarkRule), 0, 2)) {
        case 0: {
            // A weighted count: the question's share of its points times its
            // priority, so a fully right question adds its priority (1 with
            // the usual priority 1) and a heavier question counts for more.
            const double max = VarFloat(qMax);
            // For example, 3 of 4 points with priority 2 adds 1.5 to the mark. A question worth 0
            // points adds nothing.
            if (max != 0) m += VarFloat(qUser) / max * VarFloat(prio);
            break;
        }
        case 1: {
            // The share of the points earned, scaled to the mark range. The
            // totals already carry every question's priority; weighting the
            // share once more by the last question's priority would push the
            // mark past the maximum whenever that priority is above 1.
            const std::int64_t a = VarInt(available);
            if (a <= 0) m = -1;
            else m = VarFloat(userPoints) / static_cast<double>(a) * SysFloat(TSys::MaxMark);
            break;
        }
        // Under rule 2 the mark is left as the scripts set it.
        default: break;
    }
    SetSys(TSys::CurrentMark, TVariant(m));
}

double TTestingProcessInfo::CurrentMark() const {
    const double m = SysFloat(TSys::CurrentMark);
    // An infinite or NaN mark is reported as -1, meaning no mark.
    return std::isfinite(m) ? m : -1;
}

std::string TTestingProcessInfo::MarkText() const {
    // The text is empty when the preliminary mark is not shown. A negative mark gives the "not
    // determined" text; otherwise the matching mark description's text is used, or the number
    // itself when none matches.
    if (!SysBool(TSys::ShowPremark)) return {};
    const double m = CurrentMark();
    if (m < 0) return Cp1251("Оценка не определена");
    if (auto mark = TestSettings.FindMark(TestSettings.MarkOnScale(m))) return mark->Text;
    return FloatToStr(m);
}

std::int32_t TTestingProcessInfo::MarkColour() const {
    const auto mark = TestSettings.FindMark(TestSettings.MarkOnScale(CurrentMark()));
    // The colour is 0 when no mark description matches the scaled mark.
    return mark ? mark->Colour : 0;
}

void TTestingProcessInfo::ShowAfterAnswer() {
    if (SysInt(TSys::AnswerReason) == 0) return;
    const std::int64_t user = SysInt(TSys::CurQuestUserPoints), max = SysInt(TSys::CurQuestMaxPoints);
    // Reaching the maximum is 2, any other non-zero points are 1, and 0 points are 0. The verdict
    // indexes kNames and kColours below.
    const std::int32_t verdict = user == max ? 2 : (user != 0 ? 1 : 0);
    const auto autoClose = Clamp32(SysInt(TSys::AnswerAutoCloseSecs));
    switch (std::clamp<std::int64_t>(SysInt(TSys::ShowAnswerRule), 0, 2)) {
        case 1: {
            TServerPleaseWatchRightAnswer packet;
            packet.DialogWidth = Clamp32(SysInt(TSys::RightAnswerDialogWidth));
            packet.AutoCloseSecs = autoClose;
            packet.QuestionType = Question.QuestionType;
            packet.Outcome = verdict;
            // The answers and their values are sent only when the answer was not fully right.
            if (verdict != 2) {
                packet.Answers.Assign(Question.Answers);
                for (const auto& a : Question.Answers) Owner.CollectValues(a->RichText, packet.Values);
            }
            Owner.RequestWithoutValue(packet);
            AddLog(0, Cp1251("Пользователю показан правильный ответ.\r\n"));
            break;
        }
        case 2: {
            TServerPleaseAnswerMessageBox packet;
            packet.DialogKind = TMessageDialogKind::Buttons;
            packet.IconKind = 0;
            packet.Caption = Cp1251("Результат");
            packet.DialogWidth = 280;
            packet.UseRichText = false;
            packet.AutoCloseSecs = autoClose;
            packet.ButtonCaptions = "OK";
            packet.FontSize = 16;
            static const TSys kNames[] = {TSys::StrMessageWrong, TSys::StrMessageHalfRight, TSys::StrMessageRight};
            static const std::int32_t kColours[] = {0xFF, 0xFF0000, 0x8000};
            packet.MessageText = SysStr(kNames[verdict]);
            packet.FontColor = kColours[verdict];
            Owner.RequestWithoutValue(packet);
            break;
        }
        default: break;
    }
}

bool TTestingProcessInfo::ShowMarkDescription(double mark) {
    // The first mark description whose range contains the scaled mark and which has a present text
    // is shown, and the call waits for its button. The return value tells Finish under rule 1
    // whether to show the results window instead.
    mark = TestSettings.MarkOnScale(mark);
    for (int i = 0; i < TestSettings.MarkCount(); ++i) {
        const TMarkDescription m = TestSettings.GetMark(i);
        if (!(m.Low <= mark && mark <= m.High) || !m.TextObject || !m.TextObject->Present) continue;
        TServerPleaseAnswerUserText packet;
        packet.Text.Assign(m.TextObject->Text);
        Owner.CollectValues(m.TextObject->Text.RichText, packet.Values);
        packet.DialogWidth = Clamp32(SysInt(TSys::DialogsWidth));
        packet.AutoCloseSecs = 0;
        packet.Caption = m.Text;
        (void)Owner.RequestButton(packet);
        return true;
    }
    return false;
}

std::string TTestingProcessInfo::AnswerAsText(const TQuestionResult& answer) const {
    const auto t = [this](std::int64_t k) {
        // DisplayTexts is indexed by answer position plus 1. An index outside the int range gives
        // an empty text.
        return k < 0 || k > INT32_MAX ? std::string() : TrimTrailingCrLf(DisplayTexts.Get(static_cast<int>(k)));
    };
    std::string out;
    // The layout follows the packet's ResultKind, 0 to 4, rather than the question type.
    switch (answer.ResultKind) {
        case 0:
            if (answer.SingleAnswer == -1) return Cp1251("Не выбран ни один ответ\r\n");
            return Format("\"%s\"\r\n", {t(std::int64_t{answer.SingleAnswer} + 1)});
        case 1: {
            int n = 0;
            for (std::size_t p = 0; p < answer.Checked.size(); ++p)
                if (answer.Checked[p]) out += Format("%d. \"%s\"\r\n", {++n, t(static_cast<int>(p) + 1)});
            return out;
        }
        case 2:
            for (std::size_t i = 0; i < answer.Ordered.size(); ++i)
                out += Format("%d. \"%s\"\r\n", {static_cast<int>(i) + 1, t(std::int64_t{answer.Ordered[i]} + 1)});
            return out;
        case 3: return Format(Cp1251("Пользователь ввел строку \"%s\"\r\n"), {answer.TypedText});
        case 4: {
            int n = 0;
            const TTestAnswers& answers = Question.Answers;
            // Left and right texts are found by Ident among the matching side's answers, and an
            // unknown Ident shows empty quotes. The link counter n runs on across all items
            // instead of restarting for each one.
            for (const TConformitySettings& c : answer.Conformity) {
                if (!c.IsLeft) continue;
                std::string leftText;
                for (int i = 0; i < answers.Count(); ++i)
                    if (answers.Items(i)->Conformity.IsLeft && answers.Items(i)->Conformity.Ident == c.Ident) {
                        leftText = t(i + 1);
                        break;
                    }
                out += Format(Cp1251("Ответ \"%s\" ассоциируется с: "), {leftText});
                for (const std::string& id : SplitAtBlanks(c.Links)) {
                    std::string rightText;
                    for (int i = 0; i < answers.Count(); ++i)
                        if (!answers.Items(i)->Conformity.IsLeft && answers.Items(i)->Conformity.Ident == id) {
                            rightText = t(i + 1);
                            break;
                        }
                    out += Format("(%d)\"%s\" ", {++n, rightText});
                }
            }
            return out;
        }
        default: return {};
    }
}

}  // namespace mirvex

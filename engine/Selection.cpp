// Question selection, numbering and putting a question.
#include <algorithm>

#include "TestClient.h"
#include "VariantMath.h"
#include "util/Cp1251.h"
#include "util/FormatSettings.h"
#include "util/UtilsUnit.h"

namespace mirvex {

// Draws uniformly from 0 to n-1 with the owner's generator. For n of 0 or less it returns 0
// without drawing.
int TTestingProcessInfo::RandomBelow(int n) {
    if (n <= 0) return 0;
    return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(Owner.Random));
}

// The rule is script-settable, so it is clamped: 12 acts as 8 and -3 acts as 0.
int TTestingProcessInfo::RuleInForce() const {
    return static_cast<int>(std::clamp<std::int64_t>(SysInt(TSys::SelectQuestsRule), 0, 8));
}

// Counts by rule: 0 and 1 ask every enabled question; 2 asks min(n, all); 3 sums min(count, n)
// over category lines, so lines with 5 and 2 questions and n=3 give 3+2=5. Rules 4 and 5 ask the
// chosen ticket's count, 6 the chosen category's, 7 min(category, n), and 8 the script's wanted
// count.
std::int64_t TTestingProcessInfo::CountToAsk() const {
    const std::int64_t n = SysInt(TSys::SelectQuestsRuleCount);
    const auto entries = static_cast<std::int64_t>(Questions.size());
    const int ticket = Index32(SysInt(TSys::TicketNumber));
    const int category = Index32(SysInt(TSys::CategoryNumber));
    switch (RuleInForce()) {
        case 0:
        case 1: return entries;
        case 2: return std::min(n, entries);
        case 3: {
            std::int64_t sum = 0;
            for (int i = 0; i < static_cast<int>(Categories.size()); ++i)
                sum += std::min<std::int64_t>(CategoryQuestionCount(i), n);
            return sum;
        }
        case 4:
        case 5: return TicketQuestionCount(ticket);
        case 6: return CategoryQuestionCount(category);
        case 7: return std::min<std::int64_t>(CategoryQuestionCount(category), n);
        default: return SysInt(TSys::WantedQuestionsCount);
    }
}

// Collects every fresh, accepted question other than exclude and picks one uniformly; returns -1
// when none qualifies.
int TTestingProcessInfo::RandomFreshWhere(const std::function<bool(const TOneQuestionInfo&)>& accept,
                                          std::int32_t exclude) {
    std::vector<int> candidates;
    for (int i = 0; i < static_cast<int>(Questions.size()); ++i)
        if (i != exclude && Questions[static_cast<std::size_t>(i)].Fresh() && accept(Questions[static_cast<std::size_t>(i)]))
            candidates.push_back(i);
    if (candidates.empty()) return -1;
    return candidates[static_cast<std::size_t>(RandomBelow(static_cast<int>(candidates.size())))];
}

// Scans cyclically, starting just after the given position. The double modulo keeps the index
// non-negative, so after=-1 scans 0..count-1; with count 5 and after 3 it checks 4, 0, 1, 2, 3. An
// empty list skips the loop and returns -1.
int TTestingProcessInfo::ScanFreshAfter(const std::function<bool(const TOneQuestionInfo&)>& accept,
                                        std::int32_t after) const {
    const int count = static_cast<int>(Questions.size());
    for (int k = 1; k <= count; ++k) {
        const int i = ((after + k) % count + count) % count;
        const TOneQuestionInfo& q = Questions[static_cast<std::size_t>(i)];
        if (q.Fresh() && accept(q)) return i;
    }
    return -1;
}

// Rule 3 gives each category line a quota. With no number requested, the first line in list order
// that still has a fresh question other than the current one, and has used fewer than the quota,
// gets a random draw. Used counts non-fresh questions plus the current one; for example, quota 2
// with 2 used closes the line.
int TTestingProcessInfo::QuotaChoice(std::int32_t requested) {
    const std::int32_t c = static_cast<std::int32_t>(SysInt(TSys::CurQuestionIndex));
    const std::int64_t quota = TestSettings.SelectQuestsRuleCount;
    const auto inCategory = [this](int line) {
        const int id = IdOfLine(Categories, line);
        return [id](const TOneQuestionInfo& q) { return q.CategoryId == id; };
    };
    if (requested <= 0) {
        for (int line = 0; line < static_cast<int>(Categories.size()); ++line) {
            const std::string& text = Categories[static_cast<std::size_t>(line)];
            if (!TryStrToInt(text.substr(0, text.find('=')))) continue;  // closed: not a number
            const int id = IdOfLine(Categories, line);
            int fresh = 0, used = 0;
            for (int i = 0; i < static_cast<int>(Questions.size()); ++i) {
                const TOneQuestionInfo& q = Questions[static_cast<std::size_t>(i)];
                if (q.CategoryId != id) continue;
                if (q.Fresh() && i != c) ++fresh;
                else ++used;
            }
            if (fresh == 0 || used >= quota) continue;  // closed
            return RandomFreshWhere(inCategory(line), c);
        }
        return -1;
    }
    // For a requested number, each category line provides min(n, count) numbered slots in list
    // order. For example, with n=2 and lines of 3 and 1 questions, slots 1 and 2 fall in the first
    // line and slot 3 in the second. Earlier slots are drawn too and their draws discarded.
    const std::int64_t n = SysInt(TSys::SelectQuestsRuleCount);
    std::int64_t slot = 0;
    for (int line = 0; line < static_cast<int>(Categories.size()); ++line) {
        const std::int64_t slots = std::min<std::int64_t>(n, CategoryQuestionCount(line));
        for (std::int64_t k = 0; k < slots; ++k) {
            const int choice = RandomFreshWhere(inCategory(line), c);
            if (++slot == requested) return choice;
        }
    }
    return -1;
}

// Stores the next question's position in NextQuestionIndex, or -1 once QuestionsPassed reaches the
// count to ask or nothing fits. A positive r is a requested question number. Rule 0 maps it to
// position r-1. Rule 4 takes the r-th question of the ticket in list order, fresh or not.
// Otherwise rules 0 and 4 scan for the next fresh question after the current one.
void TTestingProcessInfo::ChooseNext(std::int32_t r) {
    const std::int32_t c = static_cast<std::int32_t>(SysInt(TSys::CurQuestionIndex));
    int result = -1;
    if (SysInt(TSys::QuestionsPassed) < SysInt(TSys::TotalAskQuestsCount)) {
        // These system values are line positions and are converted to the ids that questions
        // carry.
        const int ticketId = IdOfLine(Tickets, Index32(SysInt(TSys::TicketNumber)));
        const int categoryId = IdOfLine(Categories, Index32(SysInt(TSys::CategoryNumber)));
        const auto any = [](const TOneQuestionInfo&) { return true; };
        const auto ofTicket = [ticketId](const TOneQuestionInfo& q) { return q.TicketId == ticketId; };
        const auto ofCategory = [categoryId](const TOneQuestionInfo& q) { return q.CategoryId == categoryId; };
        switch (RuleInForce()) {
            case 0:
                if (r > 0) result = r - 1;
                else result = ScanFreshAfter(any, c);
                break;
            case 1:
            case 2: result = RandomFreshWhere(any, c); break;
            case 3: result = QuotaChoice(r); break;
            case 4:
                if (r > 0) {
                    int seen = 0;
                    for (int i = 0; i < static_cast<int>(Questions.size()) && result < 0; ++i)
                        if (ofTicket(Questions[static_cast<std::size_t>(i)]) && ++seen == r) result = i;
                } else {
                    result = ScanFreshAfter(ofTicket, c);
                }
                break;
            case 5: result = RandomFreshWhere(ofTicket, c); break;
            case 6:
            case 7: result = RandomFreshWhere(ofCategory, c); break;
            // Rule 8 uses the script's wanted index as it stands, -1 included.
            default: result = Index32(SysInt(TSys::WantedNextQuestionIndex)); break;
        }
    }
    SetSys(TSys::NextQuestionIndex, TVariant(result));
}

// Draws positions until one whose ticket has questions. The drawn flags count distinct positions,
// so if no ticket has questions, the last draw is returned once every position has come up.
int TTestingProcessInfo::RandomTicket() {
    const int n = static_cast<int>(Tickets.size());
    if (n == 0) return 0;
    std::vector<bool> drawn(static_cast<std::size_t>(n), false);
    int left = n, last = 0;
    while (true) {
        last = RandomBelow(n);
        if (!drawn[static_cast<std::size_t>(last)]) {
            drawn[static_cast<std::size_t>(last)] = true;
            --left;
        }
        if (TicketQuestionCount(last) > 0 || left == 0) return last;
    }
}

// Same as RandomTicket, over the category lines.
int TTestingProcessInfo::RandomCategory() {
    const int n = static_cast<int>(Categories.size());
    if (n == 0) return 0;
    std::vector<bool> drawn(static_cast<std::size_t>(n), false);
    int left = n, last = 0;
    while (true) {
        last = RandomBelow(n);
        if (!drawn[static_cast<std::size_t>(last)]) {
            drawn[static_cast<std::size_t>(last)] = true;
            --left;
        }
        if (CategoryQuestionCount(last) > 0 || left == 0) return last;
    }
}

// True only when at least two lines have questions: ticket lines for rules 4 and 5, category lines
// otherwise.
bool TTestingProcessInfo::HasRealChoice() const {
    const int rule = RuleInForce();
    const bool tickets = rule == 4 || rule == 5;
    const TStringList& lines = tickets ? Tickets : Categories;
    int withQuestions = 0;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i)
        withQuestions += (tickets ? TicketQuestionCount(i) : CategoryQuestionCount(i)) > 0 ? 1 : 0;
    return withQuestions > 1;
}

// Sends every line separated by CRLF, marking lines without questions, and waits for an integer
// with -1 as the default. The reply is stored as the chosen position unchecked, and -1 means the
// choice was cancelled.
bool TTestingProcessInfo::AskTicketOrCategory() {
    if (!HasRealChoice()) return true;
    const int rule = RuleInForce();
    const bool tickets = rule == 4 || rule == 5;
    const TStringList& lines = tickets ? Tickets : Categories;
    TServerPleaseSelectTicketOrCat packet;
    packet.Prompt = SysStr(TSys::InternalDialogPrompt);
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        packet.Items += lines[static_cast<std::size_t>(i)];
        if ((tickets ? TicketQuestionCount(i) : CategoryQuestionCount(i)) == 0) packet.Items += kUnavailableItemMark;
        packet.Items += "\r\n";
    }
    const std::int32_t chosen = Owner.RequestInteger(packet, -1);
    SetSys(tickets ? TSys::TicketNumber : TSys::CategoryNumber, TVariant(chosen));
    return chosen != -1;
}

// Numbers run 1..total and wrap, so with total 5 the successor of 5 is 1. If the successor number
// is free, NextNumber is set to it. Otherwise this walks the consecutively numbered questions from
// there: the first unanswered one becomes RevisitIndex, and the first gap becomes NextNumber. For
// example, numbers 1, 2, 3 all answered, current 1 and total 5 give NextNumber 4.
void TTestingProcessInfo::FindNumberedSuccessor() {
    const std::int64_t total = SysInt(TSys::TotalAskQuestsCount);
    const auto successor = [total](std::int64_t k) { return k + 1 > total ? std::int64_t{1} : k + 1; };
    RevisitIndex = -1;
    NextNumber = static_cast<std::int32_t>(successor(CurrentNumber));
    struct Triple {
        int Index;
        std::int32_t Number;
        bool Answered;
    };
    std::vector<Triple> triples;
    for (int i = 0; i < static_cast<int>(Questions.size()); ++i) {
        const TOneQuestionInfo& q = Questions[static_cast<std::size_t>(i)];
        if (q.Number > 0) triples.push_back({i, q.Number, q.Answered});
    }
    std::stable_sort(triples.begin(), triples.end(), [](const Triple& a, const Triple& b) { return a.Number < b.Number; });
    std::int64_t i = successor(CurrentNumber);
    std::size_t at = 0;
    while (at < triples.size() && triples[at].Number != i) ++at;
    if (at == triples.size()) return;
    const std::size_t begin = at;
    while (true) {
        if (!triples[at].Answered) {
            RevisitIndex = triples[at].Index;
            return;
        }
        i = successor(i);
        at = (at + 1) % triples.size();
        // Every numbered question is answered and they leave no gap, so NextNumber keeps the plain
        // successor.
        if (at == begin) return;  // a whole cycle: nothing open, nothing free
        if (triples[at].Number != i) {
            NextNumber = static_cast<std::int32_t>(i);
            return;
        }
    }
}

// An open numbered question is revisited before any new one is drawn.
void TTestingProcessInfo::AdvanceByNumber() {
    FindNumberedSuccessor();
    if (RevisitIndex != -1) SetSys(TSys::NextQuestionIndex, TVariant(RevisitIndex));
    else ChooseNext(0);
}

// A positive r first goes to the question already holding number r, and otherwise draws a question
// for that number. An r of 0 or less ends the run as all done.
void TTestingProcessInfo::ChooseAfterAnswer(std::int32_t r) {
    if (r > 0)
        for (int i = 0; i < static_cast<int>(Questions.size()); ++i)
            if (Questions[static_cast<std::size_t>(i)].Number == r) {
                SetSys(TSys::NextQuestionIndex, TVariant(i));
                return;
            }
    if (r > 0) {
        ChooseNext(r);
        return;
    }
    FinishReason = kFinishAllDone;
    SetSys(TSys::NextQuestionIndex, TVariant(-1));
}

// Does nothing when no valid next question is set. Under rule 8, a script that picks the current
// question again keeps its current number instead of r.
void TTestingProcessInfo::ReserveNumber(std::int32_t r) {
    const std::int64_t next = SysInt(TSys::NextQuestionIndex);
    if (next < 0 || next >= static_cast<std::int64_t>(Questions.size())) return;
    if (RuleInForce() == 8 && next == SysInt(TSys::CurQuestionIndex)) {
        Questions[static_cast<std::size_t>(next)].Number = CurrentNumber;
        return;
    }
    Questions[static_cast<std::size_t>(next)].Number = r;
}

// Ordering answers are always shuffled; other types are shuffled when RandomizeAnswers is set,
// except typed input. It makes 1 to min(count,10) swaps of two distinct places, so 4 answers get 1
// to 4 swaps. A count of at least 2 guarantees each swap loop ends.
void TTestingProcessInfo::ShuffleAnswers() {
    TTestAnswers& answers = Question.Answers;
    const int count = answers.Count();
    if (count <= 1) return;
    const auto type = Question.QuestionType;
    const bool shuffle = type == TQuestionType::Ordering || (SysBool(TSys::RandomizeAnswers) && type != TQuestionType::TypedInput);
    if (!shuffle) return;
    const int s = RandomBelow(std::min(count, 10));
    int swaps = 0;
    const auto swapTwo = [&] {
        while (true) {
            const int a = RandomBelow(count), b = RandomBelow(count);
            if (a == b) continue;
            answers.Swap(a, b);
            return;
        }
    };
    while (swaps < s + 1) {
        swapTwo();
        ++swaps;
    }
    // The swaps can restore the right order (with two answers, half of all
    // draws): an ordering question would then be shown solved. Its right
    // order puts the answer of priority i at place i; a single further swap
    // of two answers always breaks that order, and the draw stays
    // repeatable for a seed.
    if (type == TQuestionType::Ordering) {
        bool solved = true;
        for (int i = 0; i < count && solved; ++i) solved = answers.Items(i)->Priority == i;
        if (solved) swapTwo();
    }
}

namespace {

std::string WithoutTrailingBreak(const std::string& s) { return TrimTrailingCrLf(s); }

}  // namespace

// Builds the full log text. It relies on DisplayTexts, filled by PutNextQuestion, with the
// question text at 0 and answer i at i+1, in the shuffled order.
std::string TTestingProcessInfo::DetailedPutText(int index) const {
    const TOneQuestionInfo& q = Questions[static_cast<std::size_t>(index)];
    const std::string header = Format(
        Cp1251("Задан вопрос № %d. Индекс %d. Вес %d. Билет \"%s\". Категория \"%s\"\r\nКраткий текст вопроса : \"%s\""),
        {CurrentNumber, index, q.Weight, NameOfId(Tickets, q.TicketId), NameOfId(Categories, q.CategoryId),
         DisplayTexts.Get(0)});
    std::string lines;
    const TTestAnswers& answers = Question.Answers;
    for (int i = 0; i < answers.Count(); ++i) {
        const TTestAnswer& a = *answers.Items(i);
        const std::string t = WithoutTrailingBreak(DisplayTexts.Get(i + 1));
        switch (Question.QuestionType) {
            case TQuestionType::SingleChoice:
            case TQuestionType::MultipleChoice:
                lines += Format(Cp1251("%d. Приоритет %d. Текст: \"%s\"\r\n"), {i + 1, a.Priority, t});
                break;
            case TQuestionType::Ordering:
                // The stored priority is 0-based, so the logged position is shifted to start at 1.
                lines += Format(Cp1251("%d. Порядковый номер %d. Текст: \"%s\"\r\n"), {i + 1, std::int64_t{a.Priority} + 1, t});
                break;
            case TQuestionType::TypedInput: {
                // Leading and trailing separators are dropped and the inner ones are shown as ";
                // "; with separator S, "SaSbS" is logged as "a; b".
                std::string synonyms = t;
                while (!synonyms.empty() && synonyms.front() == kTypedAnswerSeparator) synonyms.erase(0, 1);
                while (!synonyms.empty() && synonyms.back() == kTypedAnswerSeparator) synonyms.pop_back();
                std::string joined;
                for (char ch : synonyms) {
                    if (ch == kTypedAnswerSeparator) joined += "; ";
                    else joined += ch;
                }
                lines += Format(Cp1251("%d. Приоритет %d. Синонимы: \"%s\"\r\n"), {i + 1, a.Priority, joined});
                break;
            }
            case TQuestionType::Conformity: {
                // Only left items are listed. Their Links hold blank-separated idents, and each
                // ident is matched to the first right item that carries it.
                if (!a.Conformity.IsLeft) break;
                std::string matches;
                int count = 0;
                for (const std::string& id : SplitAtBlanks(a.Conformity.Links)) {
                    for (int k = 0; k < answers.Count(); ++k) {
                        const TTestAnswer& right = *answers.Items(k);
                        if (!right.Conformity.IsLeft && right.Conformity.Ident == id) {
                            matches += Format(Cp1251("(%d).\"%s\" "),
                                              {++count, WithoutTrailingBreak(right.RichText.Text())});
                            break;
                        }
                    }
                }
                lines += Format(Cp1251("%d. Текст: \"%s\". Поставлен в соответствие с %s"), {i + 1, t, matches});
                break;
            }
        }
    }
    return Format(Cp1251("%s\r\nОтветы на вопрос:\r\n%s"), {header, lines});
}

// The answer list is logged only for the choice and ordering types.
std::string TTestingProcessInfo::ShortPutText() const {
    const std::string header = Format(Cp1251("Задан вопрос: \"%s\""), {DisplayTexts.Get(0)});
    const auto type = Question.QuestionType;
    if (type == TQuestionType::TypedInput || type == TQuestionType::Conformity) return header;
    std::string lines;
    for (int i = 0; i < Question.Answers.Count(); ++i)
        lines += Format(Cp1251("%d. Текст: \"%s\"\r\n"), {i + 1, WithoutTrailingBreak(DisplayTexts.Get(i + 1))});
    return Format(Cp1251("%s\r\nВарианты ответов:\r\n%s"), {header, lines});
}

// The overload below is given the index of the entry's package position, not its position in
// Questions. The open fails, and so does the load, when PackagePath cannot be opened, for example
// before any test is loaded.
bool TTestingProcessInfo::LoadQuestionEntry(std::int32_t questionIndex, TTestQuestion& into) const {
    // The package is opened afresh for every question and closed at once.
    TZipArchive archive;
    return archive.Open(PackagePath).Ok() && LoadQuestionEntry(archive, questionIndex, into);
}

bool TTestingProcessInfo::LoadQuestionEntry(TZipArchive& archive, std::int32_t questionIndex, TTestQuestion& into) const {
    if (questionIndex < 0 || questionIndex >= static_cast<std::int32_t>(m_entryNames.size())) return false;
    TBytes bytes;
    if (!archive.Extract(m_entryNames[static_cast<std::size_t>(questionIndex)], bytes).Ok()) return false;
    TMemoryStream stream(std::move(bytes));
    // A kind of question this program does not know cannot be put: its
    // key could not even be hidden.
    return into.LoadFromStream(stream) && static_cast<std::uint8_t>(into.QuestionType) <= 4;
}

// Returns the numbered but unanswered questions first, then those the rule would still draw.
// Questions and both index values are restored afterwards, although the draws still advance the
// owner's generator.
std::vector<int> TTestingProcessInfo::QuestionsLeftUnanswered() {
    std::vector<int> left;
    std::int64_t numbered = 0;
    for (int i = 0; i < static_cast<int>(Questions.size()); ++i) {
        const TOneQuestionInfo& q = Questions[static_cast<std::size_t>(i)];
        if (q.Number <= 0) continue;
        ++numbered;
        if (!q.Answered) left.push_back(i);
    }
    // The questions the run would still have put: drawn by the rule in
    // force, as after an answer with no number requested, on a copy of the
    // run's state. Each drawn entry is marked used so that the next draw
    // passes it over, exactly as putting it would.
    const std::vector<TOneQuestionInfo> saved = Questions;
    // Those already numbered are counted above; a draw must not take them
    // (a reserved question is still fresh).
    for (TOneQuestionInfo& q : Questions)
        if (q.Number > 0) q.Answered = true;
    const TVariant current = Sys(TSys::CurQuestionIndex), next = Sys(TSys::NextQuestionIndex);
    const std::int64_t total = SysInt(TSys::TotalAskQuestsCount);
    // The loop runs at most total minus the numbered count times, and stops early when a draw
    // fails or repeats.
    for (std::int64_t k = numbered; k < total; ++k) {
        ChooseNext(0);
        const std::int64_t idx = SysInt(TSys::NextQuestionIndex);
        if (idx < 0 || idx >= static_cast<std::int64_t>(Questions.size())) break;
        TOneQuestionInfo& q = Questions[static_cast<std::size_t>(idx)];
        if (q.Number != 0 || q.Answered) break;  // the rule offers nothing new
        q.Answered = true;
        // The number -1 marks the entry as taken for the rest of this simulation; the saved copy
        // undoes it.
        q.Number = -1;
        left.push_back(static_cast<int>(idx));
        // Moving the current index lets the scanning rules continue after the entry just drawn.
        SetSys(TSys::CurQuestionIndex, TVariant(idx));
    }
    Questions = saved;
    SetSys(TSys::CurQuestionIndex, current);
    SetSys(TSys::NextQuestionIndex, next);
    return left;
}

void TTestingProcessInfo::PutNextQuestion() {
    const std::int64_t idx = SysInt(TSys::NextQuestionIndex);
    if (idx < 0 || idx >= static_cast<std::int64_t>(Questions.size())) {
        Finish();
        return;
    }
    const std::uint64_t run = RunNumber;
    TOneQuestionInfo& entry = Questions[static_cast<std::size_t>(idx)];
    const std::int32_t previous = CurrentNumber;
    // A revisited question keeps its number. A new one takes the next free number, assigned before
    // loading, so it stays assigned even if the load fails.
    if (entry.Number != 0) {
        CurrentNumber = entry.Number;
    } else {
        FindNumberedSuccessor();
        CurrentNumber = NextNumber;
        entry.Number = NextNumber;
    }
    AnswersInStoredOrder.clear();  // they point into the question about to be replaced
    if (!LoadQuestionEntry(entry.QuestionIndex, Question)) {
        InterruptWithMessage(Cp1251("На сервере произошла ошибка извлечения вопроса теста!"));
        return;
    }
    // These values describe the question before its scripts run, so the scripts can read them and
    // change them.
    SetSys(TSys::CurQuestionIndex, TVariant(idx));
    SetSys(TSys::CurQuestCategory, TVariant(entry.CategoryId));
    SetSys(TSys::CurQuestTicket, TVariant(entry.TicketId));
    SetSys(TSys::CurQuestType, TVariant(static_cast<int>(Question.QuestionType)));
    SetSys(TSys::QuestText, TVariant(entry.ShortText));
    SetSys(TSys::CurQuestTimeLimit, TVariant(Question.TimeLimit));
    SetSys(TSys::CurQuestPrio, TVariant(entry.Weight));

    Owner.RunScript(TestSettings.BeforeQuestionScript);
    Owner.RunScript(Question.QuestionScript);
    if (!StillRunning(run)) return;  // interrupted while a script's dialog was open

    AnswersInStoredOrder.clear();
    // The stored order is kept before ShuffleAnswers reorders Question.Answers.
    for (int i = 0; i < Question.Answers.Count(); ++i) AnswersInStoredOrder.push_back(Question.Answers.Items(i));
    ShuffleAnswers();

    TServerPleaseAnswerQuestion packet;
    packet.ShowQuestsPanel = SysBool(TSys::ShowQuestsPanel);
    packet.ShowInterruptBtn = SysBool(TSys::ShowInterruptBtn);
    packet.PrevQuestion = previous;
    packet.PrevOutcome = LastResult;
    packet.CurrentQuestion = CurrentNumber;
    packet.FreeNavigation = FreeNavigation();
    packet.SkipsLeft = SkipsLeft();
    packet.MarkString = SysStr(TSys::CurrentMarkString);
    packet.MarkColor = Clamp32(SysInt(TSys::CurrentMarkColor));
    packet.QuestionType = Question.QuestionType;
    packet.Text.Assign(Question);
    // Values collected from the question and every answer accumulate in one packet.Values, which
    // also supplies the substitution for the logged texts.
    Owner.CollectValues(Question.RichText, packet.Values);
    DisplayTexts.Clear();
    DisplayTexts.Add(TTestClient::SubstitutePlain(Question.RichText.Text(), packet.Values));
    packet.Answers.Assign(Question.Answers);
    for (int i = 0; i < Question.Answers.Count(); ++i) {
        const TTestAnswer& a = *Question.Answers.Items(i);
        Owner.CollectValues(a.RichText, packet.Values);
        DisplayTexts.Add(TTestClient::SubstitutePlain(a.RichText.Text(), packet.Values));
    }
    // The key stays with the engine.
    switch (Question.QuestionType) {
        case TQuestionType::SingleChoice:
        case TQuestionType::MultipleChoice:
        case TQuestionType::Ordering:
            for (const auto& a : packet.Answers) a->Priority = 0;
            break;
        case TQuestionType::TypedInput: packet.Answers.Clear(); break;
        case TQuestionType::Conformity:
            for (const auto& a : packet.Answers)
                if (a->Conformity.IsLeft) a->Conformity.Links.clear();
            break;
    }
    // The logs are written only after the send, and only if this run is still going.
    packet.QuestionTimeLimit = QuestionTimeLimit();
    // The log texts describe this question even if the window answers it
    // inside the send and the next one replaces it.
    const std::string detailed = DetailedPutText(static_cast<int>(idx));
    const std::string brief = ShortPutText();
    Owner.Send(packet);
    if (!StillRunning(run)) return;  // the run ended inside the send
    AddLog(3, detailed);
    AddShortLog(3, brief);
}

}  // namespace mirvex

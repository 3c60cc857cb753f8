// A package's questions as a quiz: rich texts as Markdown, attachments as
// media, the answers of each kind in the quiz's shape. What the quiz cannot
// hold (scripts, extra texts, time limits, tickets) is said, question by
// question.
#include "PackageQuiz.h"

#include <QTextDocument>
#include <map>
#include <sstream>

#include "richtext/RichText.h"
#include "util/Cp1251.h"
#include "util/UtilsUnit.h"

namespace mirvex::tools::exchange {
namespace {

// Turns every question of a test package into a quiz question. QuizFromPackage reads the category
// lines into a number-to-name map, then loads each question and copies its title, weight and
// category. TextOf converts the question text and each answer into plain text, Markdown and media.
// The answers are reshaped by question type. Features the quiz cannot hold are logged per
// question, tickets once per package, and an unreadable question is logged as an error and
// skipped.
std::string PlainOf(const TRTFText& rich) { return Trimmed(Cp1251ToUtf8(TrimTrailingCrLf(rich.Text()))); }

TQuizText TextOf(const TTextWithAttaches& text) {
    TQuizText out;
    out.Plain = PlainOf(text.RichText);
    // Only a text with RTF data goes through QTextDocument, which is why a Qt GUI application is
    // required; a plain text is escaped so its characters are not read as Markdown syntax.
    if (!text.RichText.RtfData.empty()) {
        QTextDocument doc;
        richtext::ShowRichText(text.RichText, doc);
        out.Markdown = Trimmed(doc.toMarkdown(QTextDocument::MarkdownDialectGitHub).toStdString());
    } else {
        out.Markdown = EscapeMarkdown(out.Plain);
    }
    for (int i = 0; i < text.Attachments.Count(); ++i) {
        const TAttach& a = *text.Attachments.Items(i);
        // Attachments with no bytes are dropped.
        if (a.FileData.empty()) continue;
        out.Media.push_back({Cp1251ToUtf8(a.FileName), a.FileData});
    }
    return out;
}

}  // namespace

TQuiz QuizFromPackage(TZipTest& package, const std::string& file, TQuizLog& log) {
    TQuiz quiz;
    std::map<std::int32_t, std::string> categories;
    // Lines have the form "number=name", so "3=Algebra" maps 3 to "Algebra". A line without '=' is
    // skipped, and so is a number std::stoi cannot read. A repeated number keeps the last name.
    for (const std::string& line : package.Categories()) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        try {
            categories[std::stoi(line.substr(0, eq))] = Cp1251ToUtf8(line.substr(eq + 1));
        } catch (const std::exception&) {
        }
    }
    bool tickets = false;
    for (int i = 0; i < package.Count(); ++i) {
        const TFullQuestionInfo* info = package.Info(i);
        const auto question = package.LoadQuestion(i);
        TQuizQuestion q;
        // The place is the package name plus the question's entry name, or its 1-based position
        // when the package has no info for it.
        q.Place = {file + "#" + (info ? info->EntryName : std::to_string(i + 1)), 0, 0};
        if (!question) {
            log.Error(q.Place, "вопрос не читается из пакета");
            continue;
        }
        q.Title = Trimmed(Cp1251ToUtf8(package.Text(i)));
        q.Weight = package.Prio(i);
        if (const auto it = categories.find(package.Category(i)); it != categories.end()) q.Category = it->second;
        // Tickets are only noted here and reported once, after the loop.
        tickets = tickets || package.Ticket(i) != 0;
        if (!package.TurnOn(i)) log.Warn(q.Place, "вопрос выключен в тесте, но выгружен");
        if (!question->QuestionScript.empty() || !question->AnswerScript.empty())
            log.Warn(q.Place, "сценарии вопроса не выгружаются");
        if (question->ExtraTexts.Count() > 0) log.Warn(q.Place, "дополнительные тексты вопроса не выгружаются");
        if (question->TimeLimit > 0) log.Warn(q.Place, "время на вопрос не выгружается");
        q.Text = TextOf(*question);
        const TTestAnswers& answers = question->Answers;
        // A question type with no case below keeps the default kind and no answers, but is still
        // added to the quiz.
        switch (question->QuestionType) {
            case TQuestionType::SingleChoice:
            case TQuestionType::MultipleChoice:
                q.Kind = question->QuestionType == TQuestionType::SingleChoice ? TQuizKind::Single : TQuizKind::Multiple;
                // The answer's priority becomes the points of that choice.
                for (int a = 0; a < answers.Count(); ++a)
                    q.Choices.push_back({TextOf(*answers.Items(a)), answers.Items(a)->Priority});
                break;
            case TQuestionType::Ordering: {
                q.Kind = TQuizKind::Order;
                std::vector<std::pair<std::int32_t, int>> order;
                // Answers are sorted by priority, which holds their place in the right order, with
                // the answer index breaking ties. For example, priorities 2, 1 and 3 give the
                // second, first and third answers in that order.
                for (int a = 0; a < answers.Count(); ++a) order.emplace_back(answers.Items(a)->Priority, a);
                std::stable_sort(order.begin(), order.end());
                for (const auto& [place, a] : order) q.Choices.push_back({TextOf(*answers.Items(a)), 0});
                break;
            }
            case TQuestionType::TypedInput:
                q.Kind = TQuizKind::Typed;
                for (int a = 0; a < answers.Count(); ++a) {
                    TQuizTypedAnswer typed;
                    typed.Points = answers.Items(a)->Priority;
                    // One answer holds several accepted variants in one text, all sharing its
                    // points; splitting happens on the raw CP1251 text, before conversion.
                    const std::string all = TrimTrailingCrLf(answers.Items(a)->RichText.Text());
                    std::size_t start = 0;
                    // Because the loop also runs when start equals the size, an empty text or a
                    // trailing separator yields an empty piece. That piece is dropped, as are
                    // pieces between adjacent separators.
                    while (start <= all.size()) {
                        std::size_t end = all.find(kTypedAnswerSeparator, start);
                        if (end == std::string::npos) end = all.size();
                        const std::string v = Trimmed(Cp1251ToUtf8(all.substr(start, end - start)));
                        if (!v.empty()) typed.Variants.push_back(v);
                        start = end + 1;
                    }
                    if (!typed.Variants.empty()) q.Typed.push_back(std::move(typed));
                }
                break;
            case TQuestionType::Conformity: {
                q.Kind = TQuizKind::Matching;
                // Right-hand answers are indexed by Ident first so left answers can name them; a
                // repeated Ident keeps the index of its last answer.
                std::map<std::string, int> rights;
                for (int a = 0; a < answers.Count(); ++a)
                    if (!answers.Items(a)->Conformity.IsLeft) {
                        rights[answers.Items(a)->Conformity.Ident] = static_cast<int>(q.Right.size());
                        q.Right.push_back({TextOf(*answers.Items(a)), 0});
                    }
                for (int a = 0; a < answers.Count(); ++a) {
                    const TTestAnswer& left = *answers.Items(a);
                    if (!left.Conformity.IsLeft) continue;
                    q.Left.push_back({TextOf(left), 0});
                    q.Links.emplace_back();
                    // Links is a whitespace-separated list of right Idents. Each left answer gets
                    // one entry in q.Links, possibly empty, and an Ident naming no right answer is
                    // skipped.
                    std::istringstream links(left.Conformity.Links);
                    for (std::string id; links >> id;)
                        if (const auto it = rights.find(id); it != rights.end()) q.Links.back().push_back(it->second);
                }
                break;
            }
        }
        quiz.Questions.push_back(std::move(q));
    }
    if (tickets) log.Warn({file, 0, 0}, "билеты не выгружаются: в других системах их нет");
    return quiz;
}

}  // namespace mirvex::tools::exchange

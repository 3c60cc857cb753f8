// Moodle XML (<quiz> with <question type="...">): multichoice, truefalse,
// shortanswer, matching, ordering and category; texts in HTML, Markdown or
// plain text with their @@PLUGINFILE@@ files given in base64.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "Formats.h"
#include "XmlTree.h"

namespace mirvex::tools::exchange {
namespace {

// Read parses the XML and walks the <question> children of <quiz> in order. A category question
// sets m_category for the questions after it. Every other question goes through Common, then
// through the branch for its type. It is appended only if that branch does not return early.
class TMoodleReader {
public:
    TMoodleReader(const std::string& file, TQuizLog& log) : m_file(file), m_log(log) {}

    TQuiz Read(const std::string& text) {
        std::string error;
        int line = 0, column = 0;
        const auto root = ParseXml(text, error, line, column);
        // A parse failure is reported at the line and column the parser gives, and an empty quiz
        // is returned.
        if (!root) {
            m_log.Error({m_file, line, column}, "файл не читается как XML: " + error);
            return {};
        }
        const TXmlNode* quiz = root->Child("quiz");
        if (!quiz) {
            m_log.Error({m_file, 0, 0}, "нет элемента <quiz>: это не файл Moodle XML");
            return {};
        }
        for (const TXmlNode* q : quiz->ChildrenNamed("question")) Question(*q);
        return std::move(m_quiz);
    }

private:
    TQuizPlace At(const TXmlNode& n) const { return {m_file, n.Line, n.Column}; }

    // Returns the content of the <text> child, or an empty string when the node or its <text> is
    // missing.
    static std::string TextOf(const TXmlNode* n) {
        const TXmlNode* t = n ? n->Child("text") : nullptr;
        return t ? t->InnerText() : std::string();
    }

    // A text element (<questiontext>, <answer>, <subquestion>) with its
    // format and its files.
    TQuizText Text(const TXmlNode& n, const std::string& defaultFormat = "moodle_auto_format") {
        std::map<std::string, TBytes> files;
        for (const TXmlNode* f : n.ChildrenNamed("file")) {
            bool ok = true;
            TBytes data = Base64Decoded(f->InnerText(), &ok);
            if (!ok) m_log.Warn(At(*f), "файл «" + f->Attribute("name") + "» не читается как base64");
            else files[f->Attribute("name")] = std::move(data);
        }
        const TMediaResolver resolve = [&files](const std::string& reference, TQuizMedia& media) {
            std::string name = reference;
            if (!name.starts_with("@@PLUGINFILE@@/")) return false;
            name = PercentDecoded(name.substr(15));
            const auto slash = name.rfind('/');
            const std::string bare = slash == std::string::npos ? name : name.substr(slash + 1);
            const auto it = files.find(bare);
            if (it == files.end()) return false;
            media.Name = bare;
            media.Data = it->second;
            return true;
        };
        // "markdown" is converted as Markdown. "plain_text", and auto text that does not look like
        // HTML, is escaped as plain text. Any other format, "html" included, goes through the HTML
        // converter.
        const std::string format = n.Attribute("format", defaultFormat);
        const std::string text = TextOf(&n);
        if (format == "markdown") return TextFromMarkdown(text, resolve, m_log, At(n));
        if (format == "plain_text" || (format == "moodle_auto_format" && !LooksLikeHtml(text))) {
            TQuizText plain;
            plain.Markdown = EscapeMarkdown(Trimmed(text));
            return plain;
        }
        return TextFromHtml(text, resolve, m_log, At(n));
    }

    static bool NonEmpty(const TXmlNode* n) { return n && !Trimmed(TextOf(n)).empty(); }

    // std::stod reads a leading number, so "2abc" gives 2. Input it cannot parse, an empty string
    // included, gives `fallback`.
    static double Number(const std::string& s, double fallback) {
        try {
            return std::stod(s);
        } catch (const std::exception&) {
            return fallback;
        }
    }

    // Fills in the fields shared by every question type, and warns about each feature that is
    // lost: penalty, general feedback, the three overall feedbacks and hints.
    void Common(const TXmlNode& n, TQuizQuestion& q) {
        q.Place = At(n);
        q.Category = m_category;
        q.Title = Trimmed(TextOf(n.Child("name")));
        if (const TXmlNode* t = n.Child("questiontext")) q.Text = Text(*t);
        if (const TXmlNode* g = n.Child("defaultgrade")) {
            const double grade = Number(g->InnerText(), 1);
            // The grade is rounded, and a negative grade becomes 0. For example, 2.5 becomes 3
            // with a warning, while 1.0000001 gives 1 with no warning.
            q.Weight = std::max(0, static_cast<int>(std::lround(grade)));
            if (std::fabs(grade - q.Weight) > 1e-6)
                m_log.Warn(At(*g), "вес вопроса " + Trimmed(g->InnerText()) + " округлён до целого: " + std::to_string(q.Weight));
        }
        if (const TXmlNode* p = n.Child("penalty"); p && Number(p->InnerText(), 0) > 0)
            m_log.Warn(At(*p), "штраф за повторную попытку (penalty " + Trimmed(p->InnerText()) +
                                   ") не переносится: попытка здесь одна");
        if (NonEmpty(n.Child("generalfeedback"))) m_log.Warn(At(*n.Child("generalfeedback")), "общий отзыв на вопрос не переносится");
        for (const char* name : {"correctfeedback", "partiallycorrectfeedback", "incorrectfeedback"})
            if (NonEmpty(n.Child(name))) m_log.Warn(At(*n.Child(name)), std::string("отзыв <") + name + "> не переносится");
        for (const TXmlNode* h : n.ChildrenNamed("hint"))
            if (NonEmpty(h)) m_log.Warn(At(*h), "подсказки не переносятся");
    }

    // `said` is shared across one question's answers, so at most one feedback warning is logged
    // per question.
    void AnswerFeedback(const TXmlNode& answer, bool& said) {
        const TXmlNode* f = answer.Child("feedback");
        if (!said && NonEmpty(f)) {
            m_log.Warn(At(*f), "отзывы на ответы не переносятся");
            said = true;
        }
    }

    void Question(const TXmlNode& n) {
        const std::string type = n.Attribute("type");
        if (type == "category") {
            m_category = CategoryFromPath(TextOf(n.Child("category")));
            return;
        }
        TQuizQuestion q;
        Common(n, q);
        bool feedback = false;
        const auto answers = n.ChildrenNamed("answer");
        if (type == "multichoice") {
            // A missing <single> means single choice; "true" and "1" are the only values that also
            // mean single choice.
            const std::string single = Trimmed(n.Child("single") ? n.Child("single")->InnerText() : "true");
            q.Kind = single == "true" || single == "1" ? TQuizKind::Single : TQuizKind::Multiple;
            std::vector<double> weights;
            for (const TXmlNode* a : answers) {
                weights.push_back(Number(a->Attribute("fraction", "0"), 0));
                q.Choices.push_back({Text(*a), 0});
                AnswerFeedback(*a, feedback);
            }
            // Returning here skips the push at the end, so the question is dropped after the
            // error.
            if (q.Choices.empty()) return m_log.Error(q.Place, "у вопроса нет ответов");
            if (!SetChoicePoints(q, weights, m_log)) return;
        } else if (type == "truefalse") {
            q.Kind = TQuizKind::Single;
            for (const TXmlNode* a : answers) {
                const std::string value = Trimmed(TextOf(a));
                // The answers "true" and "false" get fixed labels; any other value is shown
                // escaped. Any positive fraction is worth 1 point.
                q.Choices.push_back({{value == "true" ? "Верно" : value == "false" ? "Неверно" : EscapeMarkdown(value), {}, ""},
                                     Number(a->Attribute("fraction", "0"), 0) > 0 ? 1 : 0});
                AnswerFeedback(*a, feedback);
            }
            // A true/false question needs at least one answer with points, otherwise it is
            // dropped.
            if (std::none_of(q.Choices.begin(), q.Choices.end(), [](const TQuizItem& c) { return c.Points > 0; }))
                return m_log.Error(q.Place, "ни один ответ не даёт баллов");
        } else if (type == "shortanswer" || type == "numerical") {
            q.Kind = TQuizKind::Typed;
            // A warning is logged when <usecase> is 1, because answers here are compared without
            // regard to letter case.
            if (type == "shortanswer" && Trimmed(n.Child("usecase") ? n.Child("usecase")->InnerText() : "0") == "1")
                m_log.Warn(At(*n.Child("usecase")), "ответ здесь сравнивается без учёта регистра букв");
            std::vector<double> weights;
            std::vector<std::string> variants;
            bool tolerance = false;
            for (const TXmlNode* a : answers) {
                std::string v = Trimmed(TextOf(a));
                AnswerFeedback(*a, feedback);
                // Outer '*' wildcards are stripped as in GIFT, because a variant is found anywhere
                // in the typed text.
                if (type == "shortanswer") {
                    while (v.starts_with("*")) v.erase(0, 1);
                    while (v.ends_with("*")) v.pop_back();
                    if (v.find('*') != std::string::npos)
                        m_log.Warn(At(*a), "знак «*» внутри ответа «" + v + "» здесь — обычный знак, а не шаблон");
                } else if (NonEmpty(a->Child("tolerance")) || (a->Child("tolerance") && Number(a->Child("tolerance")->InnerText(), 0) != 0)) {
                    tolerance = true;
                }
                if (v.empty()) continue;
                weights.push_back(Number(a->Attribute("fraction", "0"), 0));
                variants.push_back(v);
            }
            if (type == "numerical")
                m_log.Warn(q.Place, std::string("числовой ответ перенесён как ввод ответа с точным числом") +
                                        (tolerance ? ": допуск не сохраняется" : "") +
                                        "; засчитывается текст, содержащий это число");
            // When SetTypedAnswers rejects the answers, the question is dropped.
            if (!SetTypedAnswers(q, weights, variants, m_log)) return;
        } else if (type == "matching") {
            q.Kind = TQuizKind::Matching;
            // Right answers are plain text, deduplicated by their trimmed text. A <subquestion>
            // with empty text only adds a distractor right item.
            std::map<std::string, int> rights;
            for (const TXmlNode* s : n.ChildrenNamed("subquestion")) {
                const TXmlNode* answer = s->Child("answer");
                const std::string right = Trimmed(TextOf(answer));
                int index;
                if (const auto it = rights.find(right); it != rights.end()) {
                    index = it->second;
                } else {
                    index = static_cast<int>(q.Right.size());
                    rights[right] = index;
                    TQuizItem item;
                    // Right items keep no media; their text is escaped as plain text.
                    item.Text.Markdown = EscapeMarkdown(right);
                    q.Right.push_back(item);
                }
                if (Trimmed(TextOf(s)).empty()) continue;  // a right item that matches nothing
                q.Left.push_back({Text(*s), 0});
                q.Links.push_back({index});
            }
            if (q.Left.empty()) return m_log.Error(q.Place, "в вопросе на соответствие нет ни одной пары");
        } else if (type == "ordering") {
            q.Kind = TQuizKind::Order;
            std::vector<std::pair<double, const TXmlNode*>> items;
            // Each answer's fraction holds its intended position. Sorting happens only if all
            // fractions differ; otherwise document order is kept. For example, fractions 3, 1, 2
            // give the order of 1, 2, 3.
            for (const TXmlNode* a : answers) items.emplace_back(Number(a->Attribute("fraction", "0"), 0), a);
            // The answers carry their right places as fractions 1, 2, 3…
            std::set<double> places;
            for (const auto& i : items) places.insert(i.first);
            if (places.size() == items.size())
                std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& i : items) q.Choices.push_back({Text(*i.second), 0});
            if (q.Choices.size() < 2) return m_log.Error(q.Place, "в вопросе на упорядочение меньше двух элементов");
            // Any grading type other than ALL_OR_NOTHING or "0" is only warned about; grading
            // stays all-or-nothing.
            if (const TXmlNode* g = n.Child("gradingtype"); g && Trimmed(g->InnerText()) != "ALL_OR_NOTHING" &&
                                                            Trimmed(g->InnerText()) != "0")
                m_log.Warn(At(*g), "частичные баллы за упорядочение (" + Trimmed(g->InnerText()) +
                                       ") не переносятся: здесь балл дают, только если все элементы на своих местах");
            if (const TXmlNode* s = n.Child("selecttype"); s && Trimmed(s->InnerText()) != "ALL" && Trimmed(s->InnerText()) != "0")
                m_log.Warn(At(*s), "выбор части элементов не переносится: показываются все");
        } else {
            // Known unsupported types are named in the warning; any other type is named by its raw
            // attribute value.
            static const std::map<std::string, std::string> kNames = {
                {"essay", "эссе (развёрнутый ответ)"}, {"multianswer", "вложенные ответы (cloze)"},
                {"description", "описание (текст без ответов)"}, {"calculated", "вычисляемый"},
                {"calculatedsimple", "простой вычисляемый"}, {"calculatedmulti", "вычисляемый с выбором"},
                {"ddwtos", "перетаскивание в текст"}, {"gapselect", "выбор пропущенных слов"},
                {"randomsamatch", "случайный на соответствие"}, {"random", "случайный"}};
            const auto it = kNames.find(type);
            m_log.Warn(q.Place, "вопрос вида «" + (it == kNames.end() ? type : it->second) +
                                    "» не переносится: такого вида вопроса здесь нет");
            return;
        }
        // Reached only when no branch returned early.
        m_quiz.Questions.push_back(std::move(q));
    }

    std::string m_file;
    TQuizLog& m_log;
    TQuiz m_quiz;
    std::string m_category;
};

// ---- writing

// Right items of a matching question are plain text there.
std::string PlainOf(const TQuizText& text) { return text.Plain.empty() ? text.Markdown : text.Plain; }

// Builds the document in m_out. Write resets m_out, and Text, End and Question append to it in
// document order.
class TMoodleWriter {
public:
    explicit TMoodleWriter(TQuizLog& log) : m_log(log) {}

    std::string Write(const TQuiz& quiz) {
        m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Вопросы выгружены командой mirvex-build export. -->\n<quiz>\n";
        std::string category;
        bool first = true;
        for (const TQuizQuestion& q : quiz.Questions) {
            // `first` forces a category question even when the category is empty, so an import
            // lands in "$course$/top".
            if (first || q.Category != category) {
                category = q.Category;
                m_out += "  <question type=\"category\">\n    <category><text>" +
                         XmlEscaped("$course$/top" + (category.empty() ? "" : "/" + category)) +
                         "</text></category>\n  </question>\n";
            }
            first = false;
            Question(q);
        }
        return m_out + "</quiz>\n";
    }

private:
    // A Markdown text with its pictures as @@PLUGINFILE@@ files.
    void Text(const std::string& element, const TQuizText& text, const std::string& attributes = "") {
        std::string markdown = text.Markdown;
        for (const TQuizMedia& m : text.Media) {
            std::string target;
            for (const char c : m.Name) target += c == ' ' ? std::string("%20") : std::string(1, c);
            markdown += (markdown.empty() ? "" : "\n\n") + std::string("![](@@PLUGINFILE@@/") + target + ")";
        }
        m_out += "    <" + element + attributes + " format=\"markdown\">\n      <text>" + XmlEscaped(markdown) + "</text>\n";
        for (const TQuizMedia& m : text.Media)
            m_out += "      <file name=\"" + XmlEscaped(m.Name) + "\" path=\"/\" encoding=\"base64\">" + Base64Encoded(m.Data) +
                     "</file>\n";
    }
    void End(const std::string& element) { m_out += "    </" + element + ">\n"; }

    void Question(const TQuizQuestion& q) {
        // The table is indexed by the numeric value of TQuizKind, so its order must follow that
        // enum. Single and Multiple both map to "multichoice" and differ only in <single>.
        static const char* const kTypes[] = {"multichoice", "multichoice", "ordering", "shortanswer", "matching"};
        m_out += std::string("  <question type=\"") + kTypes[static_cast<int>(q.Kind)] + "\">\n";
        std::string name = q.Title;
        // Without a title, the first line of the Markdown text becomes the name.
        if (name.empty()) name = Trimmed(q.Text.Markdown.substr(0, q.Text.Markdown.find('\n')));
        m_out += "    <name><text>" + XmlEscaped(name) + "</text></name>\n";
        Text("questiontext", q.Text);
        End("questiontext");
        m_out += "    <defaultgrade>" + std::to_string(q.Weight) + "</defaultgrade>\n    <penalty>0</penalty>\n"
                 "    <hidden>0</hidden>\n";
        int max = 0, sum = 0;
        for (const TQuizItem& a : q.Choices) max = std::max(max, a.Points), sum += std::max(0, a.Points);
        switch (q.Kind) {
            case TQuizKind::Single:
            case TQuizKind::Multiple: {
                const bool single = q.Kind == TQuizKind::Single;
                m_out += std::string("    <single>") + (single ? "true" : "false") +
                         "</single>\n    <shuffleanswers>true</shuffleanswers>\n    <answernumbering>abc</answernumbering>\n";
                for (const TQuizItem& a : q.Choices) {
                    // A ticked answer without points zeroes a multiple
                    // choice here, as -100 % does there.
                    const std::string fraction = single ? PercentText(std::max(0, a.Points), max)
                                                        : a.Points > 0 ? PercentText(a.Points, sum) : "-100";
                    Text("answer", a.Text, " fraction=\"" + fraction + "\"");
                    End("answer");
                }
                break;
            }
            // The fraction is the 1-based position, which the reader sorts by when it reads the
            // file back.
            case TQuizKind::Order:
                m_out += "    <layouttype>VERTICAL</layouttype>\n    <selecttype>ALL</selecttype>\n"
                         "    <selectcount>0</selectcount>\n    <gradingtype>ALL_OR_NOTHING</gradingtype>\n";
                for (std::size_t i = 0; i < q.Choices.size(); ++i) {
                    Text("answer", q.Choices[i].Text, " fraction=\"" + std::to_string(i + 1) + "\"");
                    End("answer");
                }
                break;
            // Each variant becomes its own plain-text answer, with a fraction relative to `top`,
            // the highest points.
            case TQuizKind::Typed: {
                m_out += "    <usecase>0</usecase>\n";
                int top = 0;
                for (const TQuizTypedAnswer& a : q.Typed) top = std::max(top, a.Points);
                for (const TQuizTypedAnswer& a : q.Typed) {
                    if (a.Points < 0)
                        m_log.Warn(q.Place, "отрицательные баллы ответа в Moodle XML не записываются: ответ записан с "
                                            "весом 0");
                    for (const std::string& v : a.Variants)
                        m_out += "    <answer fraction=\"" + PercentText(std::max(0, a.Points), top) +
                                 "\" format=\"plain_text\">\n      <text>" + XmlEscaped(v) + "</text>\n    </answer>\n";
                }
                break;
            }
            // Only the first link of each left item is written. Unused right items become
            // subquestions with empty text, which the reader treats as distractors. Right items go
            // through PlainOf as plain text.
            case TQuizKind::Matching: {
                m_out += "    <shuffleanswers>true</shuffleanswers>\n";
                std::vector<bool> used(q.Right.size(), false);
                for (std::size_t i = 0; i < q.Left.size(); ++i) {
                    if (q.Links[i].size() != 1)
                        m_log.Warn(q.Place, "в Moodle XML у элемента соответствия одна пара: записана только первая связь");
                    if (q.Links[i].empty()) continue;
                    used[q.Links[i][0]] = true;
                    Text("subquestion", q.Left[i].Text);
                    m_out += "      <answer><text>" + XmlEscaped(PlainOf(q.Right[q.Links[i][0]].Text)) + "</text></answer>\n";
                    End("subquestion");
                }
                for (std::size_t r = 0; r < q.Right.size(); ++r)
                    if (!used[r])
                        m_out += "    <subquestion format=\"markdown\">\n      <text></text>\n      <answer><text>" +
                                 XmlEscaped(PlainOf(q.Right[r].Text)) + "</text></answer>\n    </subquestion>\n";
                // One warning for each right item with pictures, because its media is not written.
                for (const TQuizItem& r : q.Right)
                    if (!r.Text.Media.empty())
                        m_log.Warn(q.Place, "вложения правых элементов соответствия в Moodle XML не записываются");
                break;
            }
        }
        // Closes the question element opened at the start of Question.
        m_out += "  </question>\n";
    }

    TQuizLog& m_log;
    std::string m_out;
};

}  // namespace

TQuiz ReadMoodleXml(const std::string& text, const std::string& file, TQuizLog& log) {
    // A fresh reader for each call, because Read moves its quiz out.
    return TMoodleReader(file, log).Read(text);
}

// A fresh writer for each call, because Write builds its output in the writer's own m_out.
std::string WriteMoodleXml(const TQuiz& quiz, TQuizLog& log) { return TMoodleWriter(log).Write(quiz); }

}  // namespace mirvex::tools::exchange

// Aiken: a question on a line, lettered options ("A." or "A)"), and an
// "ANSWER: B" line naming the right one. Blank lines between questions are
// allowed; a question text over several lines is taken as it is.

#include "Formats.h"

namespace mirvex::tools::exchange {
namespace {

// Only space and tab count as blanks, since a trailing '\r' is removed before a line is examined.
bool Space(char c) { return c == ' ' || c == '\t'; }
bool Latin(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// "ANSWER: B" (blanks allowed around the colon): the letter, or 0.
char AnswerLetter(const std::string& line) {
    // "ANSWER" must start the trimmed line in upper case, and index 6 is just past it. The letter
    // must be the last character: "ANSWER : b" gives 'B', while "ANSWER: BC" gives 0.
    const std::string t = Trimmed(line);
    if (!t.starts_with("ANSWER")) return 0;
    std::size_t i = 6;
    while (i < t.size() && Space(t[i])) ++i;
    if (i >= t.size() || t[i] != ':') return 0;
    ++i;
    while (i < t.size() && Space(t[i])) ++i;
    return i + 1 == t.size() && Latin(t[i]) ? Upper(t[i]) : 0;
}

// "B. text" or "B) text": the letter and the text, or false.
bool Option(const std::string& line, char& letter, std::string& text) {
    // A single Latin letter, then '.' or ')', then a blank: "b) text" gives 'B', but "B.text" and
    // "Bob." are rejected.
    std::size_t i = 0;
    while (i < line.size() && Space(line[i])) ++i;
    if (i >= line.size() || !Latin(line[i])) return false;
    letter = Upper(line[i++]);
    while (i < line.size() && Space(line[i])) ++i;
    if (i >= line.size() || (line[i] != '.' && line[i] != ')')) return false;
    ++i;
    if (i >= line.size() || !Space(line[i])) return false;
    text = Trimmed(line.substr(i));
    return true;
}

}  // namespace

TQuiz ReadAiken(const std::string& input, const std::string& file, TQuizLog& log) {
    std::string text = input;
    // Drops the UTF-8 byte-order mark, so that it does not become part of the first question's
    // text.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    TQuiz quiz;
    TQuizQuestion q;
    std::string questionText;
    std::vector<char> letters;
    // True once a question line has set the place and kind. The reset lambda clears the question,
    // text, letters and this flag after every ANSWER line or error.
    bool open = false;
    const auto reset = [&] {
        q = TQuizQuestion();
        questionText.clear();
        letters.clear();
        open = false;
    };
    int number = 0;
    std::size_t start = 0;
    // The `<=` also reads a last line that has no newline; a trailing newline yields one empty
    // line, which is skipped. The counter includes blank lines, so logged line numbers are file
    // line numbers.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const TQuizPlace at{file, number, 1};
        if (Trimmed(line).empty()) continue;
        char option = 0;
        std::string optionText;
        if (const char letter = AnswerLetter(line)) {
            if (!open || q.Choices.empty()) {
                log.Error(at, "строка ANSWER без вопроса и вариантов ответа");
                reset();
                continue;
            }
            bool found = false;
            // Every option carrying the named letter gets 1 point, so a repeated letter marks each
            // copy right.
            for (std::size_t i = 0; i < letters.size(); ++i)
                if (letters[i] == letter) q.Choices[i].Points = 1, found = true;
            // On either error the question is dropped and not added to the quiz.
            if (!found) log.Error(at, std::string("в ANSWER названа буква ") + letter + ", а такого варианта нет");
            else if (q.Choices.size() < 2) log.Error(q.Place, "у вопроса меньше двух вариантов ответа");
            else {
                q.Text.Markdown = EscapeMarkdown(Trimmed(questionText));
                quiz.Questions.push_back(std::move(q));
            }
            reset();
            continue;
        }
        // Options are tried only once question text exists, so an "A. …" line at the start becomes
        // question text.
        if (open && !questionText.empty() && Option(line, option, optionText)) {
            letters.push_back(option);
            TQuizItem item;
            item.Text.Markdown = EscapeMarkdown(optionText);
            q.Choices.push_back(std::move(item));
            continue;
        }
        // Any other line after options have begun discards the question and that line; later lines
        // start a new question.
        if (!q.Choices.empty()) {
            log.Error(at, "ожидается вариант ответа («A. …») или строка «ANSWER: A»");
            reset();
            continue;
        }
        if (!open) {
            q.Place = at;
            q.Kind = TQuizKind::Single;
            open = true;
        }
        // Lines are joined untrimmed; the text is trimmed and escaped only when ANSWER completes
        // it.
        questionText += (questionText.empty() ? "" : "\n") + line;
    }
    // A question still open at the end of input is reported and not added.
    if (open) log.Error(q.Place, "у вопроса нет строки «ANSWER: …»");
    return quiz;
}

}  // namespace mirvex::tools::exchange

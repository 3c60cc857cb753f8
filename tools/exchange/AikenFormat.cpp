// Aiken: a question on a line, lettered options ("A." or "A)"), and an
// "ANSWER: B" line naming the right one. Blank lines between questions are
// allowed; a question text over several lines is taken as it is.
#include <regex>

#include "Formats.h"

namespace mirvex::tools::exchange {

TQuiz ReadAiken(const std::string& input, const std::string& file, TQuizLog& log) {
    static const std::regex kOption(R"(^\s*([A-Za-z])\s*[.)]\s+(.*)$)");
    static const std::regex kAnswer(R"(^\s*ANSWER\s*:\s*([A-Za-z])\s*$)");
    std::string text = input;
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    TQuiz quiz;
    TQuizQuestion q;
    std::string questionText;
    std::vector<char> letters;
    bool open = false;
    const auto reset = [&] {
        q = TQuizQuestion();
        questionText.clear();
        letters.clear();
        open = false;
    };
    int number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const TQuizPlace at{file, number, 1};
        std::smatch m;
        if (Trimmed(line).empty()) continue;
        if (std::regex_match(line, m, kAnswer)) {
            if (!open || q.Choices.empty()) {
                log.Error(at, "строка ANSWER без вопроса и вариантов ответа");
                reset();
                continue;
            }
            const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(m[1].str()[0])));
            bool found = false;
            for (std::size_t i = 0; i < letters.size(); ++i)
                if (letters[i] == letter) q.Choices[i].Points = 1, found = true;
            if (!found) log.Error(at, std::string("в ANSWER названа буква ") + letter + ", а такого варианта нет");
            else if (q.Choices.size() < 2) log.Error(q.Place, "у вопроса меньше двух вариантов ответа");
            else {
                q.Text.Markdown = EscapeMarkdown(Trimmed(questionText));
                quiz.Questions.push_back(std::move(q));
            }
            reset();
            continue;
        }
        if (open && !questionText.empty() && std::regex_match(line, m, kOption)) {
            letters.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(m[1].str()[0]))));
            TQuizItem item;
            item.Text.Markdown = EscapeMarkdown(Trimmed(m[2].str()));
            q.Choices.push_back(std::move(item));
            continue;
        }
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
        questionText += (questionText.empty() ? "" : "\n") + line;
    }
    if (open) log.Error(q.Place, "у вопроса нет строки «ANSWER: …»");
    return quiz;
}

}  // namespace mirvex::tools::exchange

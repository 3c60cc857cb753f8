// Russian YAML syntax errors at the place of the mistake, and near names.
#include "YamlSupport.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "util/Stream.h"

namespace mirvex::tools {
namespace {

struct TQuotePlace {
    int Line = 0, Column = 0;  // 1-based, of the opening quote
    int ClosedLine = 0;        // 0 while it is still open
};

// The quoted scalars of the text, found as a YAML scanner would find their
// starts: a quote opens a scalar at the start of a line or after one of
// ": - [ { , ?" and blanks. Comments and the lines of block scalars ("|",
// ">": scripts, Markdown) are skipped.
std::vector<TQuotePlace> QuotedScalars(std::string_view text) {
    std::vector<TQuotePlace> out;
    char quote = 0;         // the open quote, or 0
    int blockParent = -1;   // inside a block scalar: the indentation of its key's line
    int line = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view l = text.substr(start, end - start);
        ++line;
        start = end + 1;
        int indent = 0;
        while (static_cast<std::size_t>(indent) < l.size() && l[indent] == ' ') ++indent;
        const bool blank = static_cast<std::size_t>(indent) == l.size();
        if (quote == 0 && blockParent >= 0) {
            if (blank || indent > blockParent) continue;
            blockParent = -1;
        }
        char previous = 0;  // the last non-blank character of this line outside quotes
        for (std::size_t i = 0; i < l.size(); ++i) {
            const char c = l[i];
            if (quote == '"') {
                if (c == '\\') ++i;
                else if (c == '"') quote = 0, out.back().ClosedLine = line, previous = c;
            } else if (quote == '\'') {
                if (c == '\'' && i + 1 < l.size() && l[i + 1] == '\'') ++i;
                else if (c == '\'') quote = 0, out.back().ClosedLine = line, previous = c;
            } else if (c == '#' && (i == 0 || l[i - 1] == ' ' || l[i - 1] == '\t')) {
                break;
            } else if ((c == '"' || c == '\'') &&
                       (previous == 0 || std::string_view(":-[{,?").find(previous) != std::string_view::npos)) {
                quote = c;
                // Columns count bytes, as the parser's marks do.
                out.push_back({line, static_cast<int>(i) + 1, 0});
            } else if (c != ' ' && c != '\t') {
                previous = c;
            }
        }
        // "key: |", "- >-", "|2": a block scalar follows, more indented.
        if (quote == 0) {
            std::size_t last = l.find(" #");
            std::string_view head = l.substr(0, last == std::string_view::npos ? l.size() : last);
            while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.remove_suffix(1);
            while (!head.empty() && (head.back() == '-' || head.back() == '+' || (head.back() >= '1' && head.back() <= '9')))
                head.remove_suffix(1);
            if (!head.empty() && (head.back() == '|' || head.back() == '>') &&
                (head.size() == 1 || head[head.size() - 2] == ' '))
                blockParent = indent;
        }
    }
    return out;
}

// yaml-cpp's messages, in Russian; the longest matching start wins.
std::string Translate(const std::string& message) {
    static const std::pair<const char*, const char*> kTexts[] = {
        {"illegal tab when looking for indentation", "табуляция в отступе: в YAML отступы делаются только пробелами"},
        {"end of map not found", "не найден конец словаря: проверьте отступы"},
        {"end of map flow not found", "не найдена закрывающая фигурная скобка «}»"},
        {"end of sequence not found", "не найден конец списка: проверьте отступы"},
        {"end of sequence flow not found", "не найдена закрывающая квадратная скобка «]»"},
        {"illegal map value", "здесь не может стоять значение ключа: возможно, пропущен перевод строки или текст с "
                              "двоеточием надо взять в кавычки"},
        {"illegal map key", "здесь не может стоять ключ"},
        {"illegal block entry", "здесь не может начинаться элемент списка «- »: проверьте отступы"},
        {"illegal flow end", "лишняя закрывающая скобка"},
        {"unknown token", "непонятный знак"},
        {"illegal EOF in scalar", "файл кончился внутри значения: не закрыта кавычка"},
        {"illegal character in scalar", "недопустимый знак в значении"},
        {"illegal document indicator in scalar", "«---» или «...» внутри значения"},
        {"unknown escape character: ", "неизвестная последовательность после «\\» в кавычках: "},
        {"bad character found while scanning hex number", "неверная шестнадцатеричная последовательность в кавычках"},
        {"invalid unicode: ", "неверный код символа: "},
        {"unexpected character in block scalar", "недопустимый знак в многострочном тексте после «|» или «>»"},
        {"alias not found after *", "после «*» нет имени ссылки"},
        {"anchor not found after &", "после «&» нет имени метки"},
        {"the referenced anchor is not defined", "ссылка на метку, которой нет"},
        {"cannot assign multiple anchors to the same node", "у одного значения две метки «&»"},
        {"cannot assign multiple tags to the same node", "у одного значения два тега «!»"},
    };
    std::size_t best = 0;
    std::string out;
    for (const auto& [english, russian] : kTexts) {
        const std::string_view e(english);
        if (message.rfind(e, 0) == 0 && e.size() > best) {
            best = e.size();
            out = std::string(russian) + message.substr(e.size());
        }
    }
    return best ? out : "ошибка синтаксиса YAML (" + message + ")";
}

}  // namespace

TYamlSyntaxError DescribeYamlSyntaxError(std::string_view text, const YAML::ParserException& e) {
    TYamlSyntaxError out{e.mark.line + 1, e.mark.column + 1, Translate(e.msg)};
    if (e.mark.line < 0) out.Line = 0, out.Column = 0;
    // A quote left open swallows the lines after it, and the parser gives up
    // far below; the mistake is at the quote.
    for (const TQuotePlace& q : QuotedScalars(text)) {
        if (out.Line > 0 && q.Line > out.Line) break;
        if (q.ClosedLine == 0) {
            return {q.Line, q.Column, "кавычка открыта здесь и не закрыта до конца файла"};
        }
        if (q.ClosedLine > q.Line) {
            return {q.Line, q.Column,
                    "кавычка открыта здесь и не закрыта в этой строке (следующая кавычка — в строке " +
                        std::to_string(q.ClosedLine) + "); из-за этого: " + out.Text};
        }
    }
    // A tab is reported where it stands, not at the start of its line.
    if (out.Line > 0 && e.msg.rfind("illegal tab", 0) == 0) {
        int line = 1;
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size() && line < out.Line; ++i)
            if (text[i] == '\n') ++line, start = i + 1;
        std::size_t i = start;
        while (i < text.size() && text[i] == ' ') ++i;
        if (i < text.size() && text[i] == '\t') out.Column = static_cast<int>(i - start) + 1;
    }
    return out;
}

std::string NearestName(std::string_view name, const std::vector<std::string_view>& candidates) {
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string a = lower(name);
    std::size_t bestDistance = std::string::npos;
    std::string best;
    for (const std::string_view candidate : candidates) {
        const std::string b = lower(candidate);
        // Edit distance with a swap of two neighbours counted as one edit
        // ("txet" is one edit from "text").
        std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
        for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
        for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i)
            for (std::size_t j = 1; j <= b.size(); ++j) {
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        const std::vector<std::size_t>& row = d[a.size()];
        if (row[b.size()] < bestDistance) bestDistance = row[b.size()], best = std::string(candidate);
    }
    // Near: a third of the letters at most, and at least one letter kept.
    const std::size_t allowed = std::max<std::size_t>(1, std::max(a.size(), best.size()) / 3);
    return bestDistance <= allowed && bestDistance < a.size() ? best : std::string();
}

bool LoadYamlFile(const std::string& path, YAML::Node& out, TYamlSyntaxError& error) {
    TBytes bytes;
    if (!ReadFileBytes(path, bytes)) {
        error = {0, 0, "файл не читается: его нет или нет прав на чтение"};
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    try {
        out = YAML::Load(text);
        // The parser takes a quote still open at the end of the file for a
        // text that runs to the end; the author forgot to close it.
        for (const TQuotePlace& q : QuotedScalars(text))
            if (q.ClosedLine == 0) {
                error = {q.Line, q.Column, "кавычка открыта здесь и не закрыта до конца файла"};
                return false;
            }
    } catch (const YAML::ParserException& e) {
        error = DescribeYamlSyntaxError(text, e);
        return false;
    } catch (const YAML::Exception& e) {
        error = {0, 0, std::string("ошибка чтения YAML: ") + e.what()};
        return false;
    }
    return true;
}

int CharacterColumn(std::string_view text, int line, int byteColumn) {
    if (line < 1 || byteColumn < 1) return byteColumn;
    std::size_t start = 0;
    for (int l = 1; l < line; ++l) {
        start = text.find('\n', start);
        if (start == std::string_view::npos) return byteColumn;
        ++start;
    }
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(byteColumn - 1), end - start);
    int column = 1;
    // Every byte but a UTF-8 continuation byte starts a character.
    for (std::size_t i = start; i < start + bytes; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    return column + byteColumn - 1 - static_cast<int>(bytes);
}

}  // namespace mirvex::tools

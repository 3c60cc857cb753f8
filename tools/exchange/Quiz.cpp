// Helpers shared by the quiz formats: points from percentages, texts from
// HTML and Markdown with their pictures, base64.
#include "Quiz.h"

#include <QByteArray>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

namespace mirvex::tools::exchange {

std::string TQuizMessage::Format() const {
    std::string out = Place.File;
    if (Place.Line > 0) out += ":" + std::to_string(Place.Line) + ":" + std::to_string(std::max(Place.Column, 1));
    return out + (Warning ? ": предупреждение: " : ": ошибка: ") + Text;
}

bool TQuizLog::HasErrors() const {
    for (const TQuizMessage& m : m_messages)
        if (!m.Warning) return true;
    return false;
}

std::vector<int> PointsFromPercents(const std::vector<double>& percents) {
    // Invariant: the scale found keeps the ratios of the positive weights
    // to within a hundredth of a point.
    for (int scale = 1; scale <= 100; ++scale) {
        bool whole = true;
        for (const double p : percents) {
            if (p <= 0) continue;
            const double v = p * scale / 100.0;
            if (std::fabs(v - std::round(v)) > 0.01 || std::round(v) < 1) whole = false;
        }
        if (!whole) continue;
        std::vector<int> out;
        for (const double p : percents) out.push_back(p <= 0 ? 0 : static_cast<int>(std::lround(p * scale / 100.0)));
        return out;
    }
    std::vector<int> out;
    for (const double p : percents) out.push_back(p <= 0 ? 0 : std::max(1, static_cast<int>(std::lround(p))));
    return out;
}

bool SetChoicePoints(TQuizQuestion& q, const std::vector<double>& percents, TQuizLog& log) {
    const bool single = q.Kind == TQuizKind::Single;
    const std::vector<int> points = PointsFromPercents(percents);
    bool negative = false, zero = false;
    for (std::size_t i = 0; i < q.Choices.size() && i < points.size(); ++i) {
        q.Choices[i].Points = points[i];
        negative = negative || (percents[i] < 0 && (single || percents[i] > -100));
        zero = zero || (!single && percents[i] == 0);
    }
    if (std::all_of(points.begin(), points.end(), [](int p) { return p <= 0; })) {
        log.Error(q.Place, "ни один ответ не даёт баллов");
        return false;
    }
    if (negative)
        log.Warn(q.Place, single ? "отрицательный вес ответа в выборе одного здесь даёт 0 баллов"
                                 : "отрицательный вес ответа, кроме -100 %, не переносится точно: отмеченный ответ без "
                                   "баллов здесь обнуляет весь вопрос");
    if (zero) log.Warn(q.Place, "ответ с весом 0 в выборе нескольких здесь, если его отметить, обнуляет весь вопрос");
    return true;
}

bool SetTypedAnswers(TQuizQuestion& q, const std::vector<double>& percents, const std::vector<std::string>& variants,
                     TQuizLog& log) {
    const std::vector<int> points = PointsFromPercents(percents);
    for (std::size_t i = 0; i < variants.size(); ++i) {
        auto it = std::find_if(q.Typed.begin(), q.Typed.end(), [&](const TQuizTypedAnswer& a) { return a.Points == points[i]; });
        if (it == q.Typed.end()) q.Typed.push_back({{variants[i]}, points[i]});
        else it->Variants.push_back(variants[i]);
    }
    const auto positive = std::count_if(q.Typed.begin(), q.Typed.end(), [](const TQuizTypedAnswer& a) { return a.Points > 0; });
    if (positive == 0) {
        log.Error(q.Place, "ни один ответ не даёт баллов");
        q.Typed.clear();
        return false;
    }
    if (positive > 1)
        log.Warn(q.Place, "ответы с разными весами: здесь баллы всех вариантов, найденных во введённом тексте, складываются");
    return true;
}

std::string PercentText(double points, double total) {
    if (total <= 0) return "0";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.5f", points * 100.0 / total);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string EscapeMarkdown(const std::string& plain) {
    std::string out;
    bool lineStart = true;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const char c = plain[i];
        if (std::string_view("\\`*_[]#<>!|~").find(c) != std::string_view::npos ||
            (lineStart && (c == '-' || c == '+' || c == '='))) {
            out += '\\';
        }
        // A line of plain text stays a line: a paragraph of its own.
        out += c == '\n' ? std::string("\n\n") : std::string(1, c);
        // "1." at a line's start would open a numbered list.
        if (lineStart && c >= '0' && c <= '9') {
            std::size_t j = i + 1;
            while (j < plain.size() && plain[j] >= '0' && plain[j] <= '9') out += plain[j++];
            if (j < plain.size() && (plain[j] == '.' || plain[j] == ')')) out += '\\';
            i = j - 1;
        }
        lineStart = c == '\n' || (lineStart && c == ' ');
    }
    return out;
}

bool LooksLikeHtml(const std::string& text) {
    static const std::regex kTag(R"(<\s*/?\s*(p|br|b|i|u|em|strong|img|div|span|sub|sup|ul|ol|li|table|h[1-6])\b)",
                                 std::regex::icase);
    return std::regex_search(text, kTag);
}

std::string PercentDecoded(const std::string& text) {
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

TBytes Base64Decoded(const std::string& text, bool* ok) {
    std::string clean;
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
    const auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(clean));
    if (ok) *ok = result.decodingStatus == QByteArray::Base64DecodingStatus::Ok;
    return TBytes(result.decoded.begin(), result.decoded.end());
}

std::string Base64Encoded(const TBytes& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()))
        .toBase64()
        .toStdString();
}

namespace {

void Attach(const std::string& reference, const TMediaResolver& resolve, TQuizText& text, TQuizLog& log,
            const TQuizPlace& at) {
    TQuizMedia media;
    if (resolve && resolve(reference, media)) {
        for (const TQuizMedia& m : text.Media)
            if (m.Name == media.Name && m.Data == media.Data) return;
        text.Media.push_back(std::move(media));
    } else {
        log.Warn(at, "картинка «" + reference + "» не найдена; она не перенесена");
    }
}

std::string MarkdownOf(QTextDocument& doc) {
    return Trimmed(doc.toMarkdown(QTextDocument::MarkdownDialectGitHub).toStdString());
}

}  // namespace

TQuizText TextFromHtml(const std::string& html, const TMediaResolver& resolve, TQuizLog& log, const TQuizPlace& at) {
    static const std::regex kImage(R"(<img\b[^>]*>)", std::regex::icase);
    static const std::regex kSource(R"re(\bsrc\s*=\s*("([^"]*)"|'([^']*)'|([^\s>]+)))re", std::regex::icase);
    TQuizText text;
    std::string rest;
    auto begin = html.cbegin();
    for (std::sregex_iterator it(html.begin(), html.end(), kImage), end; it != end; ++it) {
        rest.append(begin, html.cbegin() + it->position());
        begin = html.cbegin() + it->position() + it->length();
        const std::string tag = it->str();
        std::smatch src;
        if (std::regex_search(tag, src, kSource)) {
            std::string reference = src[2].matched ? src[2].str() : src[3].matched ? src[3].str() : src[4].str();
            // &amp; and the like inside an attribute.
            QTextDocument decode;
            decode.setHtml(QString::fromStdString(reference));
            reference = decode.toPlainText().toStdString();
            Attach(reference, resolve, text, log, at);
        }
    }
    rest.append(begin, html.cend());
    QTextDocument doc;
    doc.setHtml(QString::fromStdString(rest));
    text.Markdown = MarkdownOf(doc);
    return text;
}

TQuizText TextFromMarkdown(const std::string& markdown, const TMediaResolver& resolve, TQuizLog& log,
                           const TQuizPlace& at) {
    static const std::regex kImage(R"(!\[[^\]]*\]\(\s*<?([^)\s>]+)>?[^)]*\))");
    TQuizText text;
    auto begin = markdown.cbegin();
    for (std::sregex_iterator it(markdown.begin(), markdown.end(), kImage), end; it != end; ++it) {
        text.Markdown.append(begin, markdown.cbegin() + it->position());
        begin = markdown.cbegin() + it->position() + it->length();
        Attach((*it)[1].str(), resolve, text, log, at);
    }
    text.Markdown.append(begin, markdown.cend());
    text.Markdown = Trimmed(text.Markdown);
    return text;
}

std::string CategoryFromPath(const std::string& text) {
    std::string path = Trimmed(text);
    if (path.starts_with("$")) {
        const auto end = path.find("$/", 1);
        path = end == std::string::npos ? std::string() : path.substr(end + 2);
    }
    if (path == "top") return "";
    if (path.starts_with("top/")) path = path.substr(4);
    return Trimmed(path);
}

const char* KindName(TQuizKind kind) {
    switch (kind) {
        case TQuizKind::Single: return "single";
        case TQuizKind::Multiple: return "multiple";
        case TQuizKind::Order: return "order";
        case TQuizKind::Typed: return "typed";
        case TQuizKind::Matching: return "matching";
    }
    return "single";
}

}  // namespace mirvex::tools::exchange

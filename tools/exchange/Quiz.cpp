// Helpers shared by the quiz formats: points from percentages, texts from
// HTML and Markdown with their pictures, base64.
#include "Quiz.h"

#include <QByteArray>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace mirvex::tools::exchange {

// The location part appears only when Line is positive, and the column is raised to at least 1.
// For example, {"a.xml", 3, 0} as an error formats as "a.xml:3:1: ошибка: …", while {"a.xml", 0,
// 0} gives just "a.xml: ошибка: …".
std::string TQuizMessage::Format() const {
    std::string out = Place.File;
    if (Place.Line > 0) out += ":" + std::to_string(Place.Line) + ":" + std::to_string(std::max(Place.Column, 1));
    return out + (Warning ? ": предупреждение: " : ": ошибка: ") + Text;
}

// Only messages added through Error make this true; a log holding nothing but warnings reports no
// errors.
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
            // The check for a result below 1 stops a tiny weight from passing as 0. For 0.4 % at
            // scale 1, v is 0.004, which is within 0.01 of 0 but rounds to 0, so that scale is
            // rejected.
            if (std::fabs(v - std::round(v)) > 0.01 || std::round(v) < 1) whole = false;
        }
        if (!whole) continue;
        std::vector<int> out;
        for (const double p : percents) out.push_back(p <= 0 ? 0 : static_cast<int>(std::lround(p * scale / 100.0)));
        return out;
    }
    // Reached when no scale up to 100 fits. Each positive percentage is then rounded on its own
    // and kept at least 1, so the ratios are only approximate. For 70.5/29.5 a scale of 200 would
    // be needed, so the result is 71 and 30.
    std::vector<int> out;
    for (const double p : percents) out.push_back(p <= 0 ? 0 : std::max(1, static_cast<int>(std::lround(p))));
    return out;
}

bool SetChoicePoints(TQuizQuestion& q, const std::vector<double>& percents, TQuizLog& log) {
    const bool single = q.Kind == TQuizKind::Single;
    const std::vector<int> points = PointsFromPercents(percents);
    bool negative = false, zero = false;
    // Runs only over the shorter of Choices and points, so surplus choices keep their old points.
    // In a single-choice question every negative weight is flagged. In a multiple-choice question
    // only weights strictly between -100 and 0 are flagged, and only an exact 0 counts as zero.
    for (std::size_t i = 0; i < q.Choices.size() && i < points.size(); ++i) {
        q.Choices[i].Points = points[i];
        negative = negative || (percents[i] < 0 && (single || percents[i] > -100));
        zero = zero || (!single && percents[i] == 0);
    }
    // Tests every computed point, not only those assigned. An empty percentage list also ends here
    // as an error. The points already set on the choices stay set even when this returns false.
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
    // Indexes points[i] for every variant, so percents must have at least as many entries as
    // variants. Variants with equal points join one answer, and this includes answers already in
    // q.Typed before the call. For 100, 100, 50 the points are 2, 2, 1, giving {v1, v2} worth 2
    // and {v3} worth 1, and then the mixed-weights warning.
    const std::vector<int> points = PointsFromPercents(percents);
    for (std::size_t i = 0; i < variants.size(); ++i) {
        auto it = std::find_if(q.Typed.begin(), q.Typed.end(), [&](const TQuizTypedAnswer& a) { return a.Points == points[i]; });
        if (it == q.Typed.end()) q.Typed.push_back({{variants[i]}, points[i]});
        else it->Variants.push_back(variants[i]);
    }
    const auto positive = std::count_if(q.Typed.begin(), q.Typed.end(), [](const TQuizTypedAnswer& a) { return a.Points > 0; });
    if (positive == 0) {
        log.Error(q.Place, "ни один ответ не даёт баллов");
        // Clears every typed answer, including any present before the call, so a failed question
        // carries no answers.
        q.Typed.clear();
        return false;
    }
    if (positive > 1)
        log.Warn(q.Place, "ответы с разными весами: здесь баллы всех вариантов, найденных во введённом тексте, складываются");
    return true;
}

std::string PercentText(double points, double total) {
    // A non-positive total yields "0" and avoids dividing by zero.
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
        // Markdown punctuation is escaped anywhere. '-', '+' and '=' are escaped only at the start
        // of a line, which still counts as the start after leading spaces, because there they
        // would open a list or a heading underline.
        if (std::string_view("\\`*_[]#<>!|~").find(c) != std::string_view::npos ||
            (lineStart && (c == '-' || c == '+' || c == '='))) {
            out += '\\';
        }
        // A line of plain text stays a line: a paragraph of its own.
        out += c == '\n' ? std::string("\n\n") : std::string(1, c);
        // "1." at a line's start would open a numbered list.
        if (lineStart && c >= '0' && c <= '9') {
            // Copies the whole run of leading digits, then escapes a following '.' or ')', so "12.
            // x" becomes "12\. x". Setting i to j-1 resumes the loop after the digits. lineStart
            // is then computed from the first digit, so it turns false.
            std::size_t j = i + 1;
            while (j < plain.size() && plain[j] >= '0' && plain[j] <= '9') out += plain[j++];
            if (j < plain.size() && (plain[j] == '.' || plain[j] == ')')) out += '\\';
            i = j - 1;
        }
        lineStart = c == '\n' || (lineStart && c == ' ');
    }
    return out;
}

namespace {

// Hand-written scanners rather than std::regex: its matcher recurses once
// per character and runs out of stack on long lines.

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool Letter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool Space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The name of the tag that opens at `at` ("<p", "</b"), lower-cased.
std::string TagName(const std::string& text, std::size_t at) {
    // at must point at a '<'. One '/' is skipped, so "</b" also gives "b". At most 16 letters or
    // digits are taken, and "< 3" gives an empty name.
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '/') ++i;
    std::string name;
    while (i < text.size() && Letter(text[i]) && name.size() < 16) name += Lower(text[i++]);
    return name;
}

// The value of the attribute `name` inside one tag's text.
bool AttributeValue(const std::string& tag, const std::string& name, std::string& value) {
    // tag is the text from '<' up to, not including, '>'. name must be lower case, because it is
    // compared against lower-cased characters, and it must follow whitespace. It must also be
    // followed, after optional spaces, by '='. This is why "srcset=" is not taken for "src": the
    // character after "src" is 's', not '='.
    for (std::size_t i = 1; i + name.size() < tag.size(); ++i) {
        if (!Space(tag[i - 1])) continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k) same = Lower(tag[i + k]) == name[k];
        if (!same) continue;
        std::size_t j = i + name.size();
        while (j < tag.size() && Space(tag[j])) ++j;
        if (j >= tag.size() || tag[j] != '=') continue;
        ++j;
        while (j < tag.size() && Space(tag[j])) ++j;
        if (j >= tag.size()) return false;
        // A quoted value runs to the matching quote, and a missing closing quote gives false. An
        // unquoted value stops at whitespace, '>' or '/'.
        if (tag[j] == '"' || tag[j] == '\'') {
            const std::size_t end = tag.find(tag[j], j + 1);
            if (end == std::string::npos) return false;
            value = tag.substr(j + 1, end - j - 1);
        } else {
            std::size_t end = j;
            while (end < tag.size() && !Space(tag[end]) && tag[end] != '>' && tag[end] != '/') ++end;
            value = tag.substr(j, end - j);
        }
        return true;
    }
    return false;
}

}  // namespace

bool LooksLikeHtml(const std::string& text) {
    static const std::set<std::string> kTags = {"p", "br", "b", "i", "u", "em", "strong", "img", "div", "span", "sub",
                                                "sup", "ul", "ol", "li", "table", "h1", "h2", "h3", "h4", "h5", "h6"};
    // Closing tags count as well, since TagName skips the '/'. A stray '<' as in "a < b" gives an
    // empty name and matches nothing.
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
        if (kTags.count(TagName(text, at))) return true;
    return false;
}

std::string PercentDecoded(const std::string& text) {
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

std::string Trimmed(const std::string& text) {
    // Only space, tab, CR and LF are trimmed, and a text made only of these yields "".
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

TBytes Base64Decoded(const std::string& text, bool* ok) {
    // All whitespace is dropped first, so base64 wrapped over several lines decodes as one block.
    // ok may be null, and when given it only reports Qt's decoding status.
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
    // An empty resolver, or one that returns false, attaches nothing and warns, naming the
    // reference. A medium equal in both name and bytes to one already on the text is attached only
    // once.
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
    TQuizText text;
    std::string rest;
    std::size_t from = 0;
    // Each non-closing <img …> tag is cut out of the HTML, whether or not its src is found or
    // resolved, and the text before it is kept in rest. An <img with no '>' after it ends the
    // scan, and the tag stays in rest. Setting open to close resumes the search after the tag.
    for (std::size_t open = html.find('<'); open != std::string::npos; open = html.find('<', open + 1)) {
        if (TagName(html, open) != "img" || (open + 1 < html.size() && html[open + 1] == '/')) continue;
        const std::size_t close = html.find('>', open);
        if (close == std::string::npos) break;
        rest.append(html, from, open - from);
        from = close + 1;
        std::string reference;
        if (AttributeValue(html.substr(open, close - open), "src", reference)) {
            // &amp; and the like inside an attribute.
            QTextDocument decode;
            // The src value is passed through a QTextDocument as HTML so that entities such as
            // &amp; become the plain characters the resolver needs.
            decode.setHtml(QString::fromStdString(reference));
            Attach(decode.toPlainText().toStdString(), resolve, text, log, at);
        }
        open = close;
    }
    rest.append(html, from, std::string::npos);
    QTextDocument doc;
    // Only the HTML without images is converted, so the Markdown holds no picture references; the
    // pictures live in Media only.
    doc.setHtml(QString::fromStdString(rest));
    text.Markdown = MarkdownOf(doc);
    return text;
}

TQuizText TextFromMarkdown(const std::string& markdown, const TMediaResolver& resolve, TQuizLog& log,
                           const TQuizPlace& at) {
    // ![alt](target "title"): the target up to the first blank.
    TQuizText text;
    std::size_t from = 0;
    for (std::size_t bang = markdown.find("!["); bang != std::string::npos; bang = markdown.find("![", bang + 1)) {
        const std::size_t alt = markdown.find("](", bang + 2);
        if (alt == std::string::npos) break;
        // Skips a candidate when '[', ']' or a newline lies between "![" and "](", so brackets
        // inside the alt text or an alt spanning lines are not taken for an image. The next search
        // starts one character after this "![".
        if (markdown.find_first_of("[]\n", bang + 2) < alt) continue;
        const std::size_t close = markdown.find(')', alt + 2);
        if (close == std::string::npos) break;
        // The target runs to the first ')', so a target containing ')' is cut short. An optional
        // leading '<' is dropped, and the target then ends at the first space, tab or '>'. An
        // empty target leaves the whole image text in the Markdown.
        std::string target = Trimmed(markdown.substr(alt + 2, close - alt - 2));
        if (target.starts_with("<")) target.erase(0, 1);
        target = target.substr(0, std::min(target.find_first_of(" \t>"), target.size()));
        if (target.empty()) continue;
        // A recognised image is removed from the Markdown entirely and becomes only an attachment.
        text.Markdown.append(markdown, from, bang - from);
        from = close + 1;
        Attach(target, resolve, text, log, at);
        bang = close;
    }
    text.Markdown.append(markdown, from, std::string::npos);
    text.Markdown = Trimmed(text.Markdown);
    return text;
}

std::string CategoryFromPath(const std::string& text) {
    // A leading "$…$/" prefix is removed, and a '$' with no "$/" after it empties the path. Then
    // "top" alone, or a leading "top/", is dropped. "$course$/top/Algebra" gives "Algebra", and
    // "$course$/top" gives "". The final trim also catches "top/ X ".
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
    // These names are the "type" values written to test.yaml. The return after the switch covers
    // values outside the enum.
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

// GIFT, the plain-text quiz format: questions separated by blank lines,
// "::title::", "[format]", the question text and an answer block in braces.
// Reading follows the format's public description: "=" right, "~" wrong,
// "%50%" weights, "#" feedback, "->" matching pairs, "#" numbers, "T"/"F",
// "$CATEGORY:" and backslash escapes of ~ = # { } : and \n.
#include <algorithm>
#include <filesystem>
#include <map>

#include "Formats.h"
#include "util/Stream.h"

namespace mirvex::tools::exchange {
namespace {

namespace fs = std::filesystem;

// The characters GIFT treats as syntax. Escape puts a backslash before each of them and Unescape
// removes it, so together with the "\n" pair the two functions undo each other for these
// characters.
const std::string_view kSpecial = "~=#{}:\\";

// The position of `token` in `s` from `from` that no backslash escapes.
std::size_t FindUnescaped(const std::string& s, std::string_view token, std::size_t from = 0) {
    // A backslash makes the loop skip the character after it, so an escaped "\::" or "\{" is never
    // reported as the token. A token that would run past the end of `s` fails the compare, so a
    // partial match at the tail does not count.
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
            continue;
        }
        if (s.compare(i, token.size(), token) == 0) return i;
    }
    return std::string::npos;
}

// Turns "\n" into a newline and "\x" into x when x is in kSpecial. Any other backslash, including
// one at the very end, stays as it is. For example, "a\{b\q" becomes "a{b\q".
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char next = s[i + 1];
            if (next == 'n') {
                out += '\n';
                ++i;
                continue;
            }
            if (kSpecial.find(next) != std::string_view::npos) {
                out += next;
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Auto lets the text decide: LooksLikeHtml chooses between HTML and plain. Plain always escapes
// the text for Markdown.
enum class TFormat { Auto, Plain, Html, Markdown };

// Read splits the file into blocks separated by blank lines. Block joins each block's lines into
// m_text and records where each line starts. Question parses that text and appends finished
// questions to m_quiz. At maps offsets in m_text back to a file line and column for log messages.
class TGiftReader {
public:
    TGiftReader(const std::string& file, const std::string& folder, TQuizLog& log)
        : m_file(file), m_folder(fs::u8path(folder)), m_log(log) {}

    TQuiz Read(std::string text) {
        // Takes the text by value so a UTF-8 byte-order mark can be removed in place before lines
        // are counted.
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        std::vector<std::pair<std::string, int>> block;
        int number = 0;
        std::size_t start = 0;
        // The `<=` makes sure the last line is processed even when the file has no final newline.
        // A file that ends in "\n" produces one extra empty line, and that line closes the last
        // block.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            // Drops the carriage return of CRLF line endings so lines compare the same as with LF
            // endings.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ++number;
            const std::string trimmed = Trimmed(line);
            // A "//" line is dropped, but it does not end the block. A comment placed between two
            // lines of a question therefore keeps them in one question.
            if (trimmed.starts_with("//")) {
                // A comment line is not a blank line.
            } else if (trimmed.empty()) {
                Block(block);
                block.clear();
            } else {
                // The line is stored untrimmed, together with its 1-based number, so column
                // numbers count from the real start of the line in the file.
                block.emplace_back(line, number);
            }
            start = end + 1;
        }
        // Flushes the last block, which no blank line followed.
        Block(block);
        // m_quiz is moved out, so one reader can only Read once.
        return std::move(m_quiz);
    }

private:
    // upper_bound over m_starts finds the last line start that is not after `offset`. For example,
    // with starts {0, 6} and offset 8, k = 1; the line is m_lines[1] and the column is counted
    // from offset 6.
    TQuizPlace At(std::size_t offset) const {
        if (m_lines.empty()) return {m_file, 0, 0};
        // Clamps the offset so that positions past the end of the block map to its last character.
        offset = std::min(offset, m_text.size());
        const std::size_t k = static_cast<std::size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), offset) -
                                                       m_starts.begin()) - 1;
        // Columns count characters, not the bytes of UTF-8. Places are
        // mostly asked in increasing order, so the count goes on from the
        // last one.
        if (m_cache.Line != k || m_cache.Offset > offset) m_cache = {k, m_starts[k], 1};
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). A two-byte Cyrillic
        // letter therefore moves the column by one.
        for (std::size_t i = m_cache.Offset; i < offset; ++i)
            m_cache.Column += (static_cast<unsigned char>(m_text[i]) & 0xC0) != 0x80 ? 1 : 0;
        m_cache.Offset = offset;
        return {m_file, m_lines[k], m_cache.Column};
    }

    // Rebuilds m_text from the block's lines joined by '\n' and records each line's start and file
    // number. It resets the column cache because old offsets no longer match the new text. A
    // leading "$CATEGORY:" line only sets m_category for the questions that follow.
    void Block(const std::vector<std::pair<std::string, int>>& lines) {
        if (lines.empty()) return;
        m_text.clear();
        m_starts.clear();
        m_lines.clear();
        m_cache = {};
        for (const auto& [line, number] : lines) {
            if (!m_text.empty()) m_text += '\n';
            m_starts.push_back(m_text.size());
            m_lines.push_back(number);
            m_text += line;
        }
        // Block lines are never blank, so pos is the first non-space character of the block.
        std::size_t pos = m_text.find_first_not_of(" \t");
        if (m_text.compare(pos, 10, "$CATEGORY:") == 0) {
            // std::min turns npos, meaning the category line is the whole block, into the end of
            // the block.
            const std::size_t end = std::min(m_text.find('\n', pos), m_text.size());
            m_category = CategoryFromPath(m_text.substr(pos + 10, end - pos - 10));
            // A block made of only a category line creates no question.
            if (end >= m_text.size()) return;
            pos = end + 1;
        }
        Question(pos);
    }

    // Unescapes the trimmed raw text, then converts it according to `format`. Pictures referenced
    // from HTML or Markdown are loaded through `resolve`; a false return leaves that reference
    // unresolved.
    TQuizText Text(const std::string& raw, TFormat format, const TQuizPlace& at) {
        const std::string text = Unescape(Trimmed(raw));
        const TMediaResolver resolve = [this](const std::string& reference, TQuizMedia& media) {
            std::string name = reference;
            // Strips the "@@PLUGINFILE@@/" prefix so that such references resolve against the GIFT
            // file's folder.
            if (name.starts_with("@@PLUGINFILE@@/")) name = name.substr(15);
            name = PercentDecoded(name);
            // Only files in the GIFT file's own folder and below it.
            const fs::path relative = fs::u8path(name);
            // Rejects URLs, absolute paths and any ".." component. Only files at or below m_folder
            // are read.
            if (name.find("://") != std::string::npos || relative.is_absolute()) return false;
            for (const fs::path& part : relative)
                if (part == "..") return false;
            media.Name = fs::u8path(name).filename().string();
            return ReadFileBytes((m_folder / fs::u8path(name)).string(), media.Data);
        };
        if (format == TFormat::Markdown) return TextFromMarkdown(text, resolve, m_log, at);
        if (format == TFormat::Html || (format == TFormat::Auto && LooksLikeHtml(text)))
            return TextFromHtml(text, resolve, m_log, at);
        // Plain text, and Auto text that does not look like HTML, is escaped so that Markdown
        // characters in it show literally.
        TQuizText plain;
        plain.Markdown = EscapeMarkdown(text);
        return plain;
    }

    // Removes a leading "[html]", "[markdown]", "[plain]" or "[moodle]" tag and returns its
    // format; raw is left trimmed. "[moodle]" and a missing tag both mean Auto. Without a tag, raw
    // is left untouched.
    static TFormat TakeFormat(std::string& raw) {
        const std::string t = Trimmed(raw);
        static const std::pair<const char*, TFormat> kFormats[] = {
            {"[html]", TFormat::Html}, {"[markdown]", TFormat::Markdown}, {"[plain]", TFormat::Plain},
            {"[moodle]", TFormat::Auto}};
        for (const auto& [tag, format] : kFormats)
            if (t.starts_with(tag)) {
                raw = t.substr(std::string_view(tag).size());
                return format;
            }
        return TFormat::Auto;
    }

    // Weight starts at 100 for '=' and 0 for '~' unless "%n%" overrides it. Offset is a position
    // in m_text, at the first non-blank character after the marker.
    struct TPiece {
        char Marker;      // '=' or '~'
        double Weight;    // percent
        bool Weighted;    // "%n%" given
        std::string Raw;  // the answer without weight and feedback
        std::size_t Offset;
    };

    // The answers of a block: each starts at an unescaped "=" or "~".
    std::vector<TPiece> Pieces(const std::string& block, std::size_t base, std::size_t& feedback) {
        // Each piece runs from its marker to the next unescaped marker. For example, "=Paris#yes
        // ~%50%Lyon" gives ('=', 100, "Paris") and ('~', 50, "Lyon"). `feedback` receives the
        // m_text offset of the first '#' followed by non-empty text.
        std::vector<TPiece> pieces;
        std::size_t i = FindFirstMarker(block, 0);
        while (i != std::string::npos) {
            const std::size_t next = FindFirstMarker(block, i + 1);
            std::string raw = block.substr(i + 1, (next == std::string::npos ? block.size() : next) - i - 1);
            TPiece p{block[i], block[i] == '=' ? 100.0 : 0.0, false, "", base + i + 1};
            const std::size_t lead = raw.find_first_not_of(" \t\n");
            // Moves Offset past leading blanks so messages point at the answer itself.
            p.Offset += lead == std::string::npos ? 0 : lead;
            raw = Trimmed(raw);
            if (raw.starts_with("%")) {
                const auto end = raw.find('%', 1);
                if (end != std::string::npos) {
                    // A weight that is not a number is logged as an error. The piece then keeps
                    // its default weight, but the "%...%" is removed from the answer either way.
                    try {
                        p.Weight = std::stod(raw.substr(1, end - 1));
                        p.Weighted = true;
                    } catch (const std::exception&) {
                        m_log.Error(At(p.Offset), "вес «" + raw.substr(0, end + 1) + "» — не число");
                    }
                    raw = raw.substr(end + 1);
                }
            }
            const std::size_t hash = FindUnescaped(raw, "#");
            if (hash != std::string::npos) {
                // Only the first non-empty feedback is recorded, so a question gives at most one
                // feedback warning.
                if (!Trimmed(raw.substr(hash + 1)).empty() && feedback == std::string::npos) feedback = p.Offset + hash;
                raw = raw.substr(0, hash);
            }
            p.Raw = raw;
            pieces.push_back(std::move(p));
            i = next;
        }
        return pieces;
    }
    // Works like FindUnescaped for either marker: a backslash skips the next character, so "\="
    // and "\~" stay inside answer text.
    static std::size_t FindFirstMarker(const std::string& s, std::size_t from) {
        for (std::size_t i = from; i < s.size(); ++i) {
            if (s[i] == '\\') ++i;
            else if (s[i] == '=' || s[i] == '~') return i;
        }
        return std::string::npos;
    }

    // Parses, from pos, an optional "::title::", an optional format tag, the text up to the first
    // unescaped "{", the answer block up to the next unescaped "}", and any text after it.
    // `offset` follows where `text` starts in m_text, so errors reported after the title is cut
    // off still map to the right place.
    void Question(std::size_t pos) {
        TQuizQuestion q;
        q.Category = m_category;
        q.Place = At(pos);
        std::string text = m_text.substr(pos);
        std::size_t offset = pos;
        const std::size_t lead = text.find_first_not_of(" \t\n");
        if (lead != std::string::npos && text.compare(lead, 2, "::") == 0) {
            const std::size_t end = FindUnescaped(text, "::", lead + 2);
            if (end == std::string::npos) {
                m_log.Error(At(offset + lead), "название вопроса не закрыто знаками «::»");
                return;
            }
            q.Title = Trimmed(Unescape(text.substr(lead + 2, end - lead - 2)));
            // From here on, positions in `text` are shifted by the length of the removed title.
            offset += end + 2;
            text = text.substr(end + 2);
        }
        const std::size_t open = FindUnescaped(text, "{");
        if (open == std::string::npos) {
            // A text with no answer block is only warned about and creates no question.
            m_log.Warn(q.Place, "текст без ответов (описание) не переносится: вопросом он не является");
            return;
        }
        const std::size_t close = FindUnescaped(text, "}", open + 1);
        if (close == std::string::npos) {
            m_log.Error(At(offset + open), "блок ответов не закрыт скобкой «}»");
            return;
        }
        std::string before = text.substr(0, open);
        const TFormat format = TakeFormat(before);
        std::string after = Trimmed(text.substr(close + 1));
        std::string questionText = Trimmed(before);
        // A missing-word question: the answer block stands inside the text.
        if (!after.empty()) questionText += " _____ " + after;
        q.Text = Text(questionText, format, q.Place);

        std::string block = text.substr(open + 1, close - open - 1);
        const std::size_t blockBase = offset + open + 1;
        const TQuizPlace blockAt = At(blockBase);
        // The "####" general feedback is cut off first, so its '#' characters are not taken for
        // answer feedback or a numeric question.
        if (const std::size_t general = FindUnescaped(block, "####"); general != std::string::npos) {
            m_log.Warn(At(blockBase + general), "общий отзыв на вопрос не переносится");
            block = block.substr(0, general);
        }
        const std::string trimmed = Trimmed(block);
        std::size_t feedback = std::string::npos;
        // For the true/false test, only the part before the first '#' counts, uppercased. So
        // "t#well done" is still recognised as "T".
        std::string upper = trimmed.substr(0, trimmed.find('#'));
        upper = Trimmed(upper);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

        if (trimmed.empty()) {
            m_log.Warn(q.Place, "вопрос-эссе (развёрнутый ответ) не переносится: такого вида вопроса здесь нет");
            return;
        }
        // A block starting with '#' is a numeric question; its body follows the '#'.
        if (trimmed[0] == '#') {
            Numerical(q, trimmed.substr(1), blockAt);
            return;
        }
        if (upper == "T" || upper == "TRUE" || upper == "F" || upper == "FALSE") {
            const bool truth = upper[0] == 'T';
            if (const auto hash = block.find('#'); hash != std::string::npos) feedback = blockBase + hash;
            q.Kind = TQuizKind::Single;
            // True/false becomes a single choice of two answers; the right answer gets 1 point.
            q.Choices.push_back({{"Верно", {}, ""}, truth ? 1 : 0});
            q.Choices.push_back({{"Неверно", {}, ""}, truth ? 0 : 1});
        } else {
            const std::vector<TPiece> pieces = Pieces(block, blockBase, feedback);
            const bool hasWrong = std::any_of(pieces.begin(), pieces.end(), [](const TPiece& p) { return p.Marker == '~'; });
            const bool hasRight = std::any_of(pieces.begin(), pieces.end(), [](const TPiece& p) { return p.Marker == '='; });
            // A block counts as matching only if it has at least one '=', no '~', and "->" in
            // every piece. Any '~' sends the block to Choices: it is Single when some '=' is
            // present and Multiple when there is none.
            const bool pairs = hasRight && !hasWrong && std::all_of(pieces.begin(), pieces.end(), [](const TPiece& p) {
                                   return p.Raw.find("->") != std::string::npos;
                               });
            if (pieces.empty()) {
                m_log.Error(blockAt, "в блоке ответов нет ни одного ответа «=» или «~»");
                return;
            }
            if (hasWrong) Choices(q, pieces, hasRight, format);
            else if (pairs) Matching(q, pieces, format);
            else Typed(q, pieces);
            // The helpers leave their lists empty when they reject a question, having already
            // logged why, so the question is dropped here.
            if (q.Choices.empty() && q.Typed.empty() && q.Left.empty()) return;
        }
        if (feedback != std::string::npos) m_log.Warn(At(feedback), "отзывы на ответы (после «#») не переносятся");
        m_quiz.Questions.push_back(std::move(q));
    }

    // The pieces' weights go to SetChoicePoints. When it returns false, the choices are cleared,
    // and Question then drops the question.
    void Choices(TQuizQuestion& q, const std::vector<TPiece>& pieces, bool single, TFormat format) {
        q.Kind = single ? TQuizKind::Single : TQuizKind::Multiple;
        std::vector<double> weights;
        for (const TPiece& p : pieces) {
            weights.push_back(p.Weight);
            q.Choices.push_back({Text(p.Raw, format, At(p.Offset)), 0});
        }
        if (!SetChoicePoints(q, weights, m_log)) q.Choices.clear();
    }

    // Right sides are deduplicated by their text through `rights`, so several left items can link
    // to one right item. For example, "=a -> 1 =b -> 1 = -> 2" gives Right {1, 2}, Left {a, b} and
    // Links {0}, {0}; the piece with an empty left side only adds a distractor.
    void Matching(TQuizQuestion& q, const std::vector<TPiece>& pieces, TFormat format) {
        q.Kind = TQuizKind::Matching;
        std::map<std::string, int> rights;
        for (const TPiece& p : pieces) {
            const std::size_t arrow = p.Raw.find("->");
            // `arrow` is never npos here, because `pairs` required "->" in every piece.
            const std::string left = Trimmed(p.Raw.substr(0, arrow)), right = Trimmed(p.Raw.substr(arrow + 2));
            int index;
            if (const auto it = rights.find(right); it != rights.end()) {
                index = it->second;
            } else {
                index = static_cast<int>(q.Right.size());
                rights[right] = index;
                q.Right.push_back({Text(right, format, At(p.Offset)), 0});
            }
            if (left.empty()) continue;  // a right item that matches nothing
            q.Left.push_back({Text(left, format, At(p.Offset)), 0});
            q.Links.push_back({index});
        }
        // Only distractors and no pairs: the right items are cleared, so Question drops the
        // question.
        if (q.Left.empty()) {
            m_log.Error(q.Place, "в вопросе на соответствие нет ни одной пары «слева -> справа»");
            q.Right.clear();
        }
    }

    // Each variant is unescaped and trimmed, and its outer '*' are stripped. For example, "*cat*"
    // becomes "cat". An empty variant such as "=*" is skipped.
    void Typed(TQuizQuestion& q, const std::vector<TPiece>& pieces) {
        q.Kind = TQuizKind::Typed;
        std::vector<double> weights;
        std::vector<std::string> variants;
        for (const TPiece& p : pieces) {
            std::string v = Trimmed(Unescape(p.Raw));
            if (v.find('*') != std::string::npos) {
                // A variant here is found anywhere in the typed text, so
                // outer wildcards are implied; inner ones cannot be kept.
                while (v.starts_with("*")) v.erase(0, 1);
                while (v.ends_with("*")) v.pop_back();
                if (v.find('*') != std::string::npos)
                    m_log.Warn(At(p.Offset), "знак «*» внутри ответа «" + v + "» здесь — обычный знак, а не шаблон");
            }
            if (v.empty()) continue;
            weights.push_back(p.Weight);
            variants.push_back(v);
        }
        Group(q, weights, variants);
    }

    void Group(TQuizQuestion& q, const std::vector<double>& weights, const std::vector<std::string>& variants) {
        // The result of SetTypedAnswers is not checked here; callers look at whether q.Typed is
        // empty instead.
        SetTypedAnswers(q, weights, variants, m_log);
    }

    // "#3.14:0.01", "#1..5" or "#=3.14:0.01 =%50%3:1".
    void Numerical(TQuizQuestion& q, const std::string& body, const TQuizPlace& at) {
        // A numeric answer becomes typed text answers. A body with no '=' or '~' becomes one right
        // answer. Text after ':' (the tolerance) is dropped, and "a..b" ranges are skipped. For
        // example, "=3.14:0.01 =%50%3:1" gives "3.14" at 100 and "3" at 50.
        q.Kind = TQuizKind::Typed;
        std::string b = body;
        std::size_t feedback = std::string::npos;
        std::vector<TPiece> pieces;
        if (FindFirstMarker(b, 0) == std::string::npos) {
            const std::size_t hash = FindUnescaped(b, "#");
            if (hash != std::string::npos) {
                if (!Trimmed(b.substr(hash + 1)).empty()) feedback = hash;
                b = b.substr(0, hash);
            }
            // The plain form "3.14:0.01" is treated as a single '=' answer at full weight.
            pieces.push_back({'=', 100, false, b, 0});
        } else {
            // Pieces gets base 0 here, so offsets are relative to the body rather than to m_text.
            // Messages for this question use `at` instead.
            pieces = Pieces(b, 0, feedback);
        }
        std::vector<double> weights;
        std::vector<std::string> variants;
        bool tolerance = false, range = false;
        for (const TPiece& p : pieces) {
            std::string v = Trimmed(p.Raw);
            if (v.find("..") != std::string::npos) {
                range = true;
                continue;
            }
            if (const auto colon = v.find(':'); colon != std::string::npos) {
                try {
                    // A tolerance of 0 is not counted as one, and a tolerance that cannot be
                    // parsed is ignored.
                    tolerance = tolerance || std::stod(v.substr(colon + 1)) != 0;
                } catch (const std::exception&) {
                }
                v = Trimmed(v.substr(0, colon));
            }
            if (v.empty()) continue;
            weights.push_back(p.Weight);
            variants.push_back(v);
        }
        // A question given only as ranges leaves nothing to compare, so it is warned about and
        // skipped.
        if (variants.empty()) {
            m_log.Warn(at, "числовой ответ, заданный промежутком, не переносится: проверки числа с допуском здесь нет");
            return;
        }
        m_log.Warn(at, std::string("числовой ответ перенесён как ввод ответа с точным числом") +
                           (tolerance || range ? ": допуск и промежутки не сохраняются" : "") +
                           "; засчитывается текст, содержащий это число");
        if (feedback != std::string::npos) m_log.Warn(at, "отзывы на ответы (после «#») не переносятся");
        Group(q, weights, variants);
        // The question is added only if SetTypedAnswers left at least one answer.
        if (!q.Typed.empty()) m_quiz.Questions.push_back(std::move(q));
    }

    std::string m_file;
    fs::path m_folder;
    TQuizLog& m_log;
    TQuiz m_quiz;
    std::string m_category;
    // The current block: its text and where each of its lines starts.
    std::string m_text;
    std::vector<std::size_t> m_starts;
    std::vector<int> m_lines;
    // The line, offset and column of the last place computed. At is const, so the cache is
    // mutable.
    struct TColumnCache {
        std::size_t Line = 0, Offset = 0;
        int Column = 1;
    };
    mutable TColumnCache m_cache;
};

// ---- writing

std::string Escape(const std::string& text) {
    // Undoes Unescape: a newline becomes "\n", a carriage return is dropped, and each kSpecial
    // character gets a backslash. For example, "a=b" becomes "a\=b".
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r') continue;
        if (kSpecial.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Write emits a header comment, then a "$CATEGORY:" line whenever the category changes, then each
// question followed by a blank line. Pictures are saved into m_folder along the way.
class TGiftWriter {
public:
    TGiftWriter(const std::string& mediaFolder, TQuizLog& log) : m_folder(fs::u8path(mediaFolder)), m_log(log) {}

    std::string Write(const TQuiz& quiz) {
        std::string out = "// Вопросы выгружены командой mirvex-build export.\n\n";
        std::string category;
        for (const TQuizQuestion& q : quiz.Questions) {
            // `category` starts empty, so questions with an empty category at the start get no
            // "$CATEGORY:" line. For example, categories "", "A", "A" emit a single "$CATEGORY:
            // $course$/top/A".
            if (q.Category != category) {
                category = q.Category;
                out += "$CATEGORY: $course$/top" + (category.empty() ? "" : "/" + category) + "\n\n";
            }
            out += Question(q) + "\n\n";
        }
        return out;
    }

private:
    // Markdown, with each picture saved beside the GIFT file and named by an
    // image reference that "import" turns back into an attachment.
    std::string Text(const TQuizText& text, const TQuizPlace& at) {
        // Each picture is appended as a Markdown image reference with spaces written as %20; the
        // reader percent-decodes them back. A failed write is only warned about, and the reference
        // is still added.
        std::string markdown = text.Markdown;
        for (const TQuizMedia& m : text.Media) {
            std::error_code ec;
            // Errors are kept in `ec` and not reported; a missing folder shows up as the warning
            // for a failed file write.
            fs::create_directories(m_folder, ec);
            if (!WriteFileBytes((m_folder / fs::u8path(m.Name)).string(), m.Data.data(), m.Data.size()))
                m_log.Warn(at, "не удалось записать вложение «" + m.Name + "»");
            std::string target;
            for (const char c : m.Name) target += c == ' ' ? std::string("%20") : std::string(1, c);
            markdown += (markdown.empty() ? "" : "\n\n") + std::string("![](") + target + ")";
        }
        // Escaping is done after the references are added, and the reader's Unescape reverses it
        // before the Markdown is parsed.
        return Escape(markdown);
    }

    // A side of a matching pair: "->" inside it would split the pair, and
    // GIFT has no escape for it, so its ">" is escaped for Markdown.
    std::string Pair(const TQuizText& text, const TQuizQuestion& q) {
        std::string out = Text(text, q.Place);
        // Each replacement removes that "->", so the loop ends once none is left.
        for (std::size_t p; (p = out.find("->")) != std::string::npos;) out.replace(p, 2, "-\\>");
        return out;
    }

    // Writes the title, the text tagged "[markdown]" and one tab-indented answer line each. `max`
    // is the highest choice points and `sum` the total of positive points; the percentages come
    // from these.
    std::string Question(const TQuizQuestion& q) {
        std::string out;
        if (!q.Title.empty()) out += "::" + Escape(q.Title) + "::";
        out += "[markdown]" + Text(q.Text, q.Place) + " {\n";
        if (q.Weight != 1)
            m_log.Warn(q.Place, "вес вопроса (" + std::to_string(q.Weight) + ") в GIFT не записывается");
        int max = 0, sum = 0;
        for (const TQuizItem& a : q.Choices) max = std::max(max, a.Points), sum += std::max(0, a.Points);
        switch (q.Kind) {
            case TQuizKind::Single:
                for (const TQuizItem& a : q.Choices) {
                    // Every answer with the highest points is written with "="; if all answers
                    // have 0 points, they all get "=". A lower positive answer gets a weight, for
                    // example PercentText(1, 2) beside a 2-point maximum; other answers get a
                    // plain "~".
                    if (a.Points == max) out += "\t=";
                    else if (a.Points > 0) out += "\t~%" + PercentText(a.Points, max) + "%";
                    else out += "\t~";
                    out += Text(a.Text, q.Place) + "\n";
                }
                break;
            case TQuizKind::Multiple:
                // A ticked answer without points zeroes the question, as
                // -100 % does once the sum is cut at 0.
                for (const TQuizItem& a : q.Choices)
                    out += "\t~%" + (a.Points > 0 ? PercentText(a.Points, sum) : std::string("-100")) + "%" +
                           Text(a.Text, q.Place) + "\n";
                break;
            // Each element is paired with its 1-based position. Reading the file back therefore
            // gives a Matching question, not an Order question.
            case TQuizKind::Order:
                m_log.Warn(q.Place, "в GIFT нет вопросов на упорядочение: вопрос записан как соответствие элементов и их "
                                    "мест (1, 2, …); точно его переносит формат moodle-xml");
                for (std::size_t i = 0; i < q.Choices.size(); ++i)
                    out += "\t=" + Pair(q.Choices[i].Text, q) + " -> " + std::to_string(i + 1) + "\n";
                break;
            // `top` is the highest typed-answer points. Answers with `top` points get a bare "=".
            // Others get a percentage of `top`, with negative points counted as 0. Each variant is
            // written on its own "=" line.
            case TQuizKind::Typed: {
                int top = 0;
                for (const TQuizTypedAnswer& a : q.Typed) top = std::max(top, a.Points);
                for (const TQuizTypedAnswer& a : q.Typed) {
                    if (a.Points < 0)
                        m_log.Warn(q.Place, "отрицательные баллы ответа в GIFT не записываются: ответ записан с весом 0");
                    for (const std::string& v : a.Variants)
                        out += "\t=" + (a.Points == top ? std::string() : "%" + PercentText(std::max(0, a.Points), top) + "%") +
                               Escape(v) + "\n";
                }
                break;
            }
            // Only the first link of each left item is written. A right item that no written pair
            // used is written as "= -> right"; the reader turns that back into an unpaired
            // distractor.
            case TQuizKind::Matching: {
                std::vector<bool> used(q.Right.size(), false);
                for (std::size_t i = 0; i < q.Left.size(); ++i) {
                    if (q.Links[i].size() != 1)
                        m_log.Warn(q.Place, "в GIFT у элемента соответствия одна пара: записана только первая связь");
                    if (q.Links[i].empty()) continue;
                    used[q.Links[i][0]] = true;
                    out += "\t=" + Pair(q.Left[i].Text, q) + " -> " + Pair(q.Right[q.Links[i][0]].Text, q) + "\n";
                }
                for (std::size_t r = 0; r < q.Right.size(); ++r)
                    if (!used[r]) out += "\t= -> " + Pair(q.Right[r].Text, q) + "\n";
                break;
            }
        }
        // The closing brace ends the answer block that was opened after the question text.
        return out + "}";
    }

    fs::path m_folder;
    TQuizLog& m_log;
};

}  // namespace

TQuiz ReadGift(const std::string& text, const std::string& file, const std::string& folder, TQuizLog& log) {
    // A fresh reader for each call, because Read moves its quiz out.
    return TGiftReader(file, folder, log).Read(text);
}

std::string WriteGift(const TQuiz& quiz, const std::string& mediaFolder, TQuizLog& log) {
    // A fresh writer for each call; the media folder is created only when some text has pictures.
    return TGiftWriter(mediaFolder, log).Write(quiz);
}

}  // namespace mirvex::tools::exchange

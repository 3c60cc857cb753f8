// The questions of a quiz as other systems keep them, between a foreign file
// and a test source: the five kinds of question this system asks, texts in
// Markdown with their pictures, points as whole numbers, categories as
// paths. Readers and writers of the foreign formats meet here, and every
// loss on the way is a message with its place in the input.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "util/Stream.h"

namespace mirvex::tools::exchange {

struct TQuizPlace {
    std::string File;  // UTF-8, as shown to the author
    int Line = 0;      // 1-based; 0 for the whole file
    int Column = 0;
};

struct TQuizMessage {
    TQuizPlace Place;
    std::string Text;  // Russian
    bool Warning = true;
    // "FILE:LINE:COL: предупреждение: …" / "…: ошибка: …".
    std::string Format() const;
};

class TQuizLog {
public:
    void Warn(const TQuizPlace& at, const std::string& text) { m_messages.push_back({at, text, true}); }
    void Error(const TQuizPlace& at, const std::string& text) { m_messages.push_back({at, text, false}); }
    bool HasErrors() const;
    const std::vector<TQuizMessage>& Messages() const { return m_messages; }

private:
    std::vector<TQuizMessage> m_messages;
};

struct TQuizMedia {
    std::string Name;  // a bare file name
    TBytes Data;
};

struct TQuizText {
    std::string Markdown;
    std::vector<TQuizMedia> Media;
    std::string Plain;  // when known: the text as it shows, for formats without markup
};

enum class TQuizKind { Single, Multiple, Order, Typed, Matching };

// A choice, an item to order or an item of a matching column.
struct TQuizItem {
    TQuizText Text;
    int Points = 0;  // choices only
};

// One right answer of a typed question: every variant earns its points.
struct TQuizTypedAnswer {
    std::vector<std::string> Variants;  // plain text
    int Points = 1;
};

struct TQuizQuestion {
    TQuizKind Kind = TQuizKind::Single;
    TQuizPlace Place;
    std::string Title;     // "short" of the source; empty for the first line
    TQuizText Text;
    int Weight = 1;        // the question's priority
    std::string Category;  // "Algebra/Equations"; empty for none
    std::vector<TQuizItem> Choices;  // single, multiple; order in its right order
    std::vector<TQuizTypedAnswer> Typed;
    std::vector<TQuizItem> Left, Right;  // matching
    std::vector<std::vector<int>> Links;  // per left item, indexes into Right
};

struct TQuiz {
    std::vector<TQuizQuestion> Questions;
};

// ---- helpers shared by the formats

// Whole points from percentages (100 = full credit): the smallest scale on
// which every positive weight is a whole number, so 50/50 gives 1 and 1,
// 33.33333 ×3 gives 1, 1, 1 and 75/25 gives 3 and 1. Weights of 0 or less
// give 0; the caller says what that loses.
std::vector<int> PointsFromPercents(const std::vector<double>& percents);

// Sets the points of q.Choices (single or multiple, by q.Kind) from their
// percentages and says what the rules here change. False, with an error,
// when no answer earns points.
bool SetChoicePoints(TQuizQuestion& q, const std::vector<double>& percents, TQuizLog& log);
// Sets q.Typed: variants of equal weight become one answer, whose points
// any of them earns once. False, with an error, when none earns points.
bool SetTypedAnswers(TQuizQuestion& q, const std::vector<double>& percents, const std::vector<std::string>& variants,
                     TQuizLog& log);

// The percentage of `points` in `total`, as Moodle writes fractions.
std::string PercentText(double points, double total);

// Plain text as Markdown that shows the same characters.
std::string EscapeMarkdown(const std::string& plain);

// Finds the file an image reference names: fills `media` and returns true.
using TMediaResolver = std::function<bool(const std::string& reference, TQuizMedia& media)>;

// An HTML fragment as Markdown; each <img> becomes an attachment when
// `resolve` finds it, otherwise a warning at `at`. Requires a Qt GUI
// application.
TQuizText TextFromHtml(const std::string& html, const TMediaResolver& resolve, TQuizLog& log, const TQuizPlace& at);
// Markdown with its ![](file) images turned into attachments the same way.
TQuizText TextFromMarkdown(const std::string& markdown, const TMediaResolver& resolve, TQuizLog& log,
                           const TQuizPlace& at);
// Whether a text of unknown format looks like HTML.
bool LooksLikeHtml(const std::string& text);

// "%20" and the like decoded.
std::string PercentDecoded(const std::string& text);
std::string Trimmed(const std::string& text);

// Base64 both ways (whitespace in the input is skipped).
TBytes Base64Decoded(const std::string& text, bool* ok = nullptr);
std::string Base64Encoded(const TBytes& data);

const char* KindName(TQuizKind kind);

// A category path of the larger systems ("$course$/top/Algebra") as the
// name of a category here ("Algebra"); empty for the top category.
std::string CategoryFromPath(const std::string& path);

}  // namespace mirvex::tools::exchange

// Item statistics of classical test theory over the recorded sessions of one
// test: per question how easy it was and how well it separates strong from
// weak sessions, per answer variant who chose it, and for the test as a
// whole the distribution of session percents and its reliability. The
// analysis window and the tool's "analyze" command print these same figures.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "SingleRecord.h"

namespace mirvex {

// What the analysis needs of one catalogue entry of the package.
struct TItemQuestion {
    std::string Short;  // the entry's short text, code page 1251
    // The question type (0 single, 1 multiple, 2 order, 3 typed,
    // 4 matching); -1 when the question could not be loaded.
    int Type = -1;
    // The answer texts of a choice question in stored order, each without
    // its trailing line break, as the testing log quotes them.
    std::vector<std::string> Variants;
};

struct TItemCatalogue {
    std::string Identity;  // the package's test identity
    std::vector<TItemQuestion> Questions;
};

// Reads the catalogue and every question of the package at `path`; false
// when it is not a package that opens.
bool LoadItemCatalogue(const std::string& path, TItemCatalogue& catalogue);

enum TItemFlag : unsigned {
    kFlagTooEasy = 1,   // facility > 0.9
    kFlagTooHard = 2,   // facility < 0.2
    kFlagWeak = 4,      // discrimination < 0.2
    kFlagNegative = 8,  // discrimination < 0: the key may be wrong
};
constexpr double kTooEasyAbove = 0.9;
constexpr double kTooHardBelow = 0.2;
constexpr double kWeakBelow = 0.2;

struct TAnswerFigures {
    std::string Text;  // code page 1251
    int Chosen = 0;    // sessions whose last answer to the question chose it
    std::optional<double> MeanPercent;  // of those sessions; none when 0
};

struct TQuestionFigures {
    int Index = 0;  // catalogue position, as QuestionIndex
    int Asked = 0;  // sessions that were put the question
    int Right = 0, Partly = 0, Wrong = 0, Skipped = 0;  // by last outcome
    std::optional<double> Facility, Sd, Discrimination, UpperLower;
    unsigned Flags = 0;
    // Choice questions: every variant of the package in stored order, then
    // any other text the logs quote (a variant with placeholders). Typed
    // answers: the ten most frequent texts, most frequent first.
    std::vector<TAnswerFigures> Answers;
};

constexpr int kHistogramBins = 10;

struct TTestFigures {
    std::string Identity;
    int Sessions = 0;
    std::optional<double> Mean, Median, Sd;  // of the session percent
    std::optional<double> Alpha, Sem;
    int AlphaItems = 0;  // questions asked in every session
    // Bin b counts percents in [10b, 10b + 10); the last bin takes 100.
    std::array<int, kHistogramBins> Histogram{};
};

struct TItemAnalysis {
    TTestFigures Test;
    std::vector<TQuestionFigures> Questions;  // one per catalogue entry
    // Outcomes of this test naming a question the catalogue lacks (records
    // of another version of the test); left out of every figure.
    int OutsideCatalogue = 0;
};

// What one session contributes, worked out from its record alone, so that
// many records can be digested on several threads and taken in order.
struct TSessionDigest {
    bool Counted = false;  // of this test, with an outcome for a catalogue question
    int Outside = 0;       // outcomes naming a question the catalogue lacks
    // Per catalogue question: -1 not asked, 0..2 the last outcome's score in
    // half points, 3 skipped last.
    std::vector<std::int8_t> Scores;
    std::int32_t Half = 0, Asked = 0;
    // The last answer of each choice or typed question that the log shows
    // answered, as (question, what was chosen) in question order: a chosen
    // text that is a variant of the package as the variant's position (the
    // first of equal texts; each at most once per question), any other
    // chosen text and a typed text as the text (choice texts of a question
    // sorted, each at most once).
    std::vector<std::pair<std::int32_t, std::int32_t>> Variants;
    std::vector<std::pair<std::int32_t, std::string>> Texts;
};

// Collects sessions one record at a time, so that a caller can stream a
// large file; only the item scores of each session are kept.
class TItemAnalyser {
public:
    explicit TItemAnalyser(TItemCatalogue catalogue);
    // Takes the record when its TestGuid equals the identity exactly and it
    // has an outcome for a catalogue question; otherwise ignores it.
    void Add(const TSingleRecord& record) { Take(Digest(record)); }
    // Digest may run on any thread; Take the digests in record order (the
    // order breaks ties between equal percents).
    TSessionDigest Digest(const TSingleRecord& record) const;
    // The same into `out`, whose storage is reused: digesting many records
    // through a few digests allocates nothing per record.
    void Digest(const TSingleRecord& record, TSessionDigest& out) const;
    void Take(const TSessionDigest& digest);
    // Adds `count` records, record(i) giving the i-th, digesting them on
    // `threads` threads.
    void AddAll(std::size_t count, const std::function<const TSingleRecord*(std::size_t)>& record, int threads);
    // Adds every record of the statistics file at `path` in index order,
    // reading and digesting on `threads` threads; when the file has no
    // readable index, as TStatistic reads it.
    void AddFile(const std::string& path, int threads);
    const TItemCatalogue& Catalogue() const { return m_catalogue; }
    TItemAnalysis Result() const;

private:
    struct TChoiceTally {
        int Chosen = 0;
        double PercentSum = 0;
    };
    struct TQuestionTally {
        std::vector<TChoiceTally> Variants;  // parallel to the texts
        // The package's variants, then other chosen texts as first met.
        std::vector<std::string> Texts;
        std::vector<std::pair<std::string, TChoiceTally>> Typed;  // as first met
        // Where a text sits in Texts (beyond the package's variants) or in
        // Typed, so that many distinct texts do not make taking quadratic.
        std::unordered_map<std::string, std::size_t> Where;
    };

    TItemCatalogue m_catalogue;
    std::vector<TQuestionTally> m_tallies;
    int m_outside = 0;
    // Row-major, one row per session: TSessionDigest::Scores.
    std::vector<std::int8_t> m_scores;
    std::vector<double> m_percent;
    std::vector<std::int32_t> m_halfTotal;
};

// The threads worth using for digesting: the processors, at most eight.
int AnalysisThreads();

TItemAnalysis AnalyseItems(const TItemCatalogue& catalogue, const std::vector<const TSingleRecord*>& records);

// The answer a log entry of an answered question quotes, split by the
// question type: the chosen texts of a choice question, the typed text of a
// typed one (one element). Empty when the entry holds no answer (a skip,
// nothing chosen). Exposed for tests.
std::vector<std::string> QuotedAnswer(std::string_view message, int type);

// The question type's name in the tool's JSON: "single", "multiple",
// "order", "typed", "matching"; empty for -1.
const char* QuestionTypeName(int type);

// The analysis as the tool's JSON document.
std::string ItemAnalysisJson(const TItemAnalysis& analysis, const TItemCatalogue& catalogue);

}  // namespace mirvex

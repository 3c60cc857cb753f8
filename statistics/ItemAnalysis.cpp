// Item statistics over the sessions of one test.
#include "ItemAnalysis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string_view>
#include <thread>

#include "model/TestQuestion.h"
#include "package/ZipArchive.h"
#include "package/ZipTest.h"
#include "Statistic.h"
#include "util/Cp1251.h"
#include "util/JsonWriter.h"
#include "util/Strings.h"
#include "util/UtilsUnit.h"

namespace mirvex {
namespace {

// The most typed texts that Result lists for a typed question; texts past this number are still
// tallied but not reported.
constexpr int kTypedShown = 10;

// Log texts the engine writes (code page 1251), found once.
struct TLogTexts {
    // Compared byte for byte with log messages, which are in code page 1251.
    std::string Put = Cp1251("Задан вопрос № ");
    std::string Index = Cp1251(". Индекс ");
    std::string Answer = Cp1251("Ответ пользователя: ");
    std::string Mark = Cp1251("Текущая оценка ");
    std::string Typed = Cp1251("Пользователь ввел строку \"");
};
// A function-local static is built once, on first use, and C++ guarantees that this initialisation
// is thread-safe; Digest calls it from several threads.
const TLogTexts& LogTexts() {
    static const TLogTexts texts;
    return texts;
}

// Types 0 and 1 are single and multiple choice (see QuestionTypeName); only these have answer
// variants.
bool IsChoice(int type) { return type == 0 || type == 1; }

// Item score of an outcome in half points.
std::int8_t HalfScore(TOutcome outcome) {
    // Half points keep every sum an integer: right gives 2, partly right gives 1, and any other
    // outcome, skips included, gives 0.
    switch (outcome) {
        case TOutcome::Right: return 2;
        case TOutcome::PartlyRight: return 1;
        default: return 0;
    }
}

// The catalogue index a "question put" message names, or -1.
int PutIndex(std::string_view message) {
    const TLogTexts& t = LogTexts();
    // The question number that follows the prefix is skipped by searching for the index marker
    // after the prefix.
    if (!message.starts_with(t.Put)) return -1;
    const std::size_t at = message.find(t.Index, t.Put.size());
    if (at == std::string_view::npos) return -1;
    // Parses the decimal index after the marker: digits "12" give 12. A leading minus, no digits,
    // or a value of 2^31 or more all give -1, so the int cast cannot overflow.
    std::size_t i = at + t.Index.size();
    bool negative = false;
    if (i < message.size() && message[i] == '-') {
        negative = true;
        ++i;
    }
    long long value = 0;
    const std::size_t first = i;
    while (i < message.size() && message[i] >= '0' && message[i] <= '9' && value < (1LL << 31))
        value = value * 10 + (message[i++] - '0');
    if (i == first || value >= (1LL << 31)) return -1;
    return negative ? -1 : static_cast<int>(value);
}

// The last place of `what` in `text`, or npos. std::string_view::rfind
// calls memcmp at every position; this one only where the first byte
// matches.
std::size_t FindLast(std::string_view text, std::string_view what) {
    // As with rfind, an empty needle matches at text.size(); a needle longer than the text never
    // matches.
    if (what.empty() || what.size() > text.size()) return what.empty() ? text.size() : std::string_view::npos;
    // The number of start positions where `what` fits: a text of 10 bytes and a needle of 3 give
    // positions 0..7, so 8 candidates.
    std::size_t candidates = text.size() - what.size() + 1;
    while (candidates > 0) {
        // memrchr, a GNU extension, finds the last match of the first byte among the candidate
        // start positions.
        const void* at = memrchr(text.data(), static_cast<unsigned char>(what[0]), candidates);
        if (!at) break;
        const auto pos = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
        if (std::memcmp(text.data() + pos, what.data(), what.size()) == 0) return pos;
        // The next search covers only the positions before this failed match.
        candidates = pos;
    }
    return std::string_view::npos;
}

// `before`, the number n and `. "` written into `buffer` (32 bytes).
std::string_view NumberedHead(char* buffer, std::string_view before, int n) {
    // Callers pass `before` of at most 3 bytes. to_chars may write up to buffer+24, and the 3-byte
    // tail then still fits in 32 bytes. For example, before "\"\r\n" and n 2 give a 7-byte view.
    std::memcpy(buffer, before.data(), before.size());
    char* end = std::to_chars(buffer + before.size(), buffer + 24, n).ptr;
    std::memcpy(end, ". \"", 3);
    return {buffer, static_cast<std::size_t>(end + 3 - buffer)};
}

// Calls take(text) for each text the answer entry `message` quotes (see
// QuotedAnswer), in order; the views point into the message.
template <class Take>
void ForEachQuoted(std::string_view message, int type, Take&& take) {
    const TLogTexts& t = LogTexts();
    // Anything before the answer prefix is ignored; a message without the prefix yields no texts.
    const std::size_t begin = message.find(t.Answer);
    if (begin == std::string_view::npos) return;
    std::string_view block = message.substr(begin + t.Answer.size());
    // The answer text ends with a line break before the mark, which comes
    // last; a typed text may itself contain the mark's words.
    const std::size_t mark = FindLast(block, t.Mark);
    // Without a mark, the block runs to the end of the message.
    if (mark != std::string_view::npos) block = block.substr(0, mark);
    if (type == 0) {
        // "text"\r\n, or the words for nothing chosen
        if (block.size() >= 4 && block.front() == '"' && block.ends_with("\"\r\n")) take(block.substr(1, block.size() - 4));
    } else if (type == 1) {
        // 1. "text"\r\n2. "text"\r\n ... ; a text may hold line breaks and
        // quotes, so each one runs to the next numbered item.
        char headBuffer[32], nextBuffer[32];
        // Item n must start with the text "n. \"". The loop stops at the first number that is
        // missing, so items are read only while they run 1, 2, 3 and so on without a gap.
        for (int n = 1;; ++n) {
            const std::string_view head = NumberedHead(headBuffer, "", n);
            if (!block.starts_with(head)) break;
            block.remove_prefix(head.size());
            // The end of item n is found as its closing quote and CRLF followed by the head of
            // item n+1; for n 1 that is the quote, CRLF and "2. \"".
            const std::string_view next = NumberedHead(nextBuffer, "\"\r\n", n + 1);
            std::size_t end = block.find(next);
            // The last item has no successor: it counts only when it closes the block with a quote
            // and CRLF; otherwise it is dropped.
            if (end == std::string_view::npos) {
                if (!block.ends_with("\"\r\n")) break;
                end = block.size() - 3;
            }
            take(block.substr(0, end));
            // Skips the text and its 3-byte closing, leaving the block at the next head.
            block.remove_prefix(end + 3);
        }
    } else if (type == 3) {
        // Only the last 3 bytes are cut, so quotes inside the typed text are kept.
        if (block.starts_with(t.Typed) && block.ends_with("\"\r\n"))
            take(block.substr(t.Typed.size(), block.size() - t.Typed.size() - 3));
    }
}

// Takes its argument by value, so sorting leaves m_percent in record order. Callers must pass a
// non-empty vector. For an even count the two middle values are averaged: {1, 3, 4, 8} gives 3.5.
double Median(std::vector<double> values) {
    const std::size_t n = values.size();
    std::sort(values.begin(), values.end());
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

bool LoadItemCatalogue(const std::string& path, TItemCatalogue& catalogue) {
    // Reset first, so the catalogue is empty when false is returned.
    catalogue = {};
    TZipTest package;
    if (!package.Open(path, "", false)) {
        package.Close(false);
        return false;
    }
    catalogue.Identity = package.TestIdentity();
    // One entry per package question, in package order, so a catalogue index is the question index
    // used in records and logs.
    for (int i = 0; i < package.Count(); ++i) {
        TItemQuestion q;
        q.Short = package.Text(i);
        TTestQuestion question;
        // When the question cannot be loaded, only Short is filled in; Type keeps its default and
        // Variants stays empty.
        if (package.LoadQuestion(i, question)) {
            q.Type = static_cast<int>(question.QuestionType);
            if (IsChoice(q.Type))
                for (int a = 0; a < question.Answers.Count(); ++a)
                    q.Variants.push_back(TrimTrailingCrLf(question.Answers.Items(a)->RichText.Text()));
        }
        catalogue.Questions.push_back(std::move(q));
    }
    package.Close(false);
    return true;
}

std::vector<std::string> QuotedAnswer(std::string_view message, int type) {
    std::vector<std::string> out;
    // The texts are copied into strings because the views point into `message`.
    ForEachQuoted(message, type, [&](std::string_view text) { out.emplace_back(text); });
    return out;
}

const char* QuestionTypeName(int type) {
    static const char* const names[] = {"single", "multiple", "order", "typed", "matching"};
    // Types outside 0..4 give an empty string.
    return type >= 0 && type < 5 ? names[type] : "";
}

TItemAnalyser::TItemAnalyser(TItemCatalogue catalogue) : m_catalogue(std::move(catalogue)) {
    const std::size_t q = m_catalogue.Questions.size();
    m_tallies.resize(q);
    for (std::size_t i = 0; i < q; ++i) {
        // Tallies start with the catalogue variants in catalogue order, so catalogue variant v is
        // tally slot v; texts found only in sessions are appended after them by Take.
        m_tallies[i].Texts = m_catalogue.Questions[i].Variants;
        m_tallies[i].Variants.resize(m_tallies[i].Texts.size());
    }
}

TSessionDigest TItemAnalyser::Digest(const TSingleRecord& record) const {
    TSessionDigest d;
    Digest(record, d);
    return d;
}

void TItemAnalyser::Digest(const TSingleRecord& record, TSessionDigest& d) const {
    // Every output is cleared first, because DigestInBatches reuses digests from one batch to the
    // next.
    d.Counted = false;
    d.Outside = 0;
    d.Half = d.Asked = 0;
    d.Scores.clear();
    d.Variants.clear();
    d.Texts.clear();
    // A record of another test counts for nothing, and its Outside stays 0.
    if (record.TestGuid != m_catalogue.Identity) return;
    const std::size_t q = m_catalogue.Questions.size();
    // Scratch reused by every record digested on this thread.
    thread_local std::vector<std::int8_t> last;
    // thread_local gives each digesting thread its own scratch. The views in answers point into
    // record.Log and are used only within this call.
    thread_local std::vector<std::string_view> answers;
    // The last outcome of a question counts: a skip answered later is an
    // answer.
    last.assign(q, -1);
    // -1 in `last` marks a question that was not asked; answers to indexes outside the catalogue
    // are only counted in Outside.
    for (const TQuestionOutcome& a : record.Answers) {
        if (a.QuestionIndex < 0 || static_cast<std::size_t>(a.QuestionIndex) >= q) {
            ++d.Outside;
            continue;
        }
        last[static_cast<std::size_t>(a.QuestionIndex)] = static_cast<std::int8_t>(a.Outcome);
    }
    d.Scores.assign(q, -1);
    for (std::size_t i = 0; i < q; ++i) {
        if (last[i] < 0) continue;
        const std::int8_t score = HalfScore(static_cast<TOutcome>(last[i]));
        // Score codes: 2, 1 and 0 half points, 3 for skipped and -1 for not asked. A skip is
        // counted as asked and adds 0 to Half.
        d.Scores[i] = last[i] == static_cast<std::int8_t>(TOutcome::Skipped) ? 3 : score;
        d.Half += score;
        ++d.Asked;
    }
    // A record with no answer inside the catalogue is not counted, but Take still adds its
    // Outside.
    if (d.Asked == 0) return;
    d.Counted = true;

    // For each question the message of its last answer entry; an answer
    // entry belongs to the question put last before it.
    const std::string_view log = record.Log;
    answers.assign(q, {});
    int current = -1;
    std::size_t pos = 0;
    // The log is a run of NUL-separated entries, each made of a two-digit code, then some text, a
    // tab and the message.
    while (pos < log.size()) {
        const char* nul = static_cast<const char*>(std::memchr(log.data() + pos, '\0', log.size() - pos));
        const std::size_t end = nul ? static_cast<std::size_t>(nul - log.data()) : log.size();
        const std::string_view entry = log.substr(pos, end - pos);
        pos = end + 1;
        // Entries shorter than 3 bytes or not starting with two digits are skipped.
        if (entry.size() < 3 || entry[0] < '0' || entry[0] > '9' || entry[1] < '0' || entry[1] > '9') continue;
        const int code = (entry[0] - '0') * 10 + (entry[1] - '0');
        // Code 3 puts a question; codes 4, 9, 10 and 11 are taken as answer entries of the
        // question put last; every other code is ignored.
        if (code != 3 && code != 4 && code != 9 && code != 10 && code != 11) continue;
        const std::size_t tab = entry.find('\t');
        if (tab == std::string_view::npos) continue;
        const std::string_view message = entry.substr(tab + 1);
        if (code == 3) {
            // A put message that does not parse, or that names an index outside the catalogue,
            // sets current to -1, so answer entries are dropped until the next valid put.
            current = PutIndex(message);
            if (current >= 0 && static_cast<std::size_t>(current) >= q) current = -1;
        } else if (current >= 0) {
            // A later answer entry overwrites an earlier one, so the last entry before the next
            // put wins.
            answers[static_cast<std::size_t>(current)] = message;
        }
    }
    d.Variants.reserve(q);
    for (std::size_t i = 0; i < q; ++i) {
        const TItemQuestion& question = m_catalogue.Questions[i];
        const int type = question.Type;
        // Skipped: questions with no answer message, questions whose type is neither choice nor
        // typed, and questions not asked according to the outcomes.
        if (answers[i].empty() || (!IsChoice(type) && type != 3) || d.Scores[i] < 0) continue;
        const auto index = static_cast<std::int32_t>(i);
        if (type == 3) {
            // Typed texts are trimmed and kept as they come, with no matching and no removal of
            // repeats.
            ForEachQuoted(answers[i], type, [&](std::string_view text) { d.Texts.emplace_back(index, Trim(text)); });
            continue;
        }
        // A session that ticks a text twice (two variants with one text)
        // chose it once.
        const std::size_t firstVariant = d.Variants.size(), firstText = d.Texts.size();
        ForEachQuoted(answers[i], type, [&](std::string_view text) {
            // Variants often differ only near the end ("... 1", "... 2"):
            // the last byte rules most out before a full compare.
            const auto known = std::find_if(question.Variants.begin(), question.Variants.end(), [&](const std::string& v) {
                // Equal size is checked first, then the last byte, then the whole text. An empty
                // text matches only an empty variant.
                return v.size() == text.size() && (text.empty() || (v.back() == text.back() && v == text));
            });
            if (known != question.Variants.end()) {
                const auto v = static_cast<std::int32_t>(known - question.Variants.begin());
                // Each variant is counted at most once per question per session.
                if (std::none_of(d.Variants.begin() + static_cast<std::ptrdiff_t>(firstVariant), d.Variants.end(),
                                 [&](const auto& p) { return p.second == v; }))
                    d.Variants.emplace_back(index, v);
            } else if (std::none_of(d.Texts.begin() + static_cast<std::ptrdiff_t>(firstText), d.Texts.end(),
                                    [&](const auto& p) { return p.second == text; })) {
                d.Texts.emplace_back(index, text);
            }
        });
        // Sorts this question's free texts, so that new texts reach the tally in the same order
        // whatever order the session quoted them in.
        std::sort(d.Texts.begin() + static_cast<std::ptrdiff_t>(firstText), d.Texts.end());
    }
}

void TItemAnalyser::Take(const TSessionDigest& d) {
    // Take changes the analyser and must be called from one thread in record order. Outside adds
    // up even for records that are not counted.
    m_outside += d.Outside;
    if (!d.Counted) return;
    // For example, Half 5 over 4 asked questions gives 100 * 5 / 8 = 62.5.
    const double percent = 100.0 * d.Half / (2.0 * d.Asked);
    // m_scores is row-major, one row of q scores per counted session; Result relies on every row
    // having exactly q entries.
    m_scores.insert(m_scores.end(), d.Scores.begin(), d.Scores.end());
    m_percent.push_back(percent);
    m_halfTotal.push_back(d.Half);
    // Each tally adds the percents in record order, whatever the threads.
    for (const auto& [index, v] : d.Variants) {
        TChoiceTally& t = m_tallies[static_cast<std::size_t>(index)].Variants[static_cast<std::size_t>(v)];
        ++t.Chosen;
        t.PercentSum += percent;
    }
    for (const auto& [index, text] : d.Texts) {
        TQuestionTally& tally = m_tallies[static_cast<std::size_t>(index)];
        const bool typed = m_catalogue.Questions[static_cast<std::size_t>(index)].Type == 3;
        // Where maps a text to its slot in Typed for a typed question, or in Texts and Variants
        // otherwise. The size is read before the push, so a new text gets the index of the element
        // appended next.
        const auto [at, added] = tally.Where.try_emplace(text, typed ? tally.Typed.size() : tally.Texts.size());
        if (added && typed) tally.Typed.emplace_back(text, TChoiceTally{});
        if (added && !typed) {
            tally.Texts.push_back(text);
            tally.Variants.emplace_back();
        }
        TChoiceTally& t = typed ? tally.Typed[at->second].second : tally.Variants[at->second];
        ++t.Chosen;
        t.PercentSum += percent;
    }
}

namespace {

// Digests records [0, count) in batches: within a batch, thread t takes
// every threads-th record; the batch is then taken in order, so memory
// holds one batch of digests at a time. The digests are reused from batch
// to batch; a record that `digest` cannot give (false) counts for nothing.
void DigestInBatches(TItemAnalyser& analyser, std::size_t count, int threads,
                     const std::function<bool(int thread, std::size_t i, TSessionDigest& out)>& digest) {
    // Bounds memory to 4096 digests whatever the record count.
    constexpr std::size_t kBatch = 4096;
    threads = std::max(1, threads);
    // Sized for the first batch; every later batch is no larger.
    std::vector<TSessionDigest> digests(std::min(kBatch, count));
    for (std::size_t first = 0; first < count; first += kBatch) {
        const std::size_t n = std::min(kBatch, count - first);
        // Thread t takes k = t, t+threads and so on. With 3 threads and n 7, thread 0 takes 0, 3
        // and 6, thread 1 takes 1 and 4, and thread 2 takes 2 and 5, so each digest slot is
        // written by one thread only.
        const auto work = [&](int t) {
            for (std::size_t k = static_cast<std::size_t>(t); k < n; k += static_cast<std::size_t>(threads))
                if (!digest(t, first + k, digests[k])) {
                    // Only these two fields are reset; Take reads nothing else from a digest that
                    // is not counted.
                    digests[k].Counted = false;
                    digests[k].Outside = 0;
                }
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
        // The calling thread does share 0 instead of waiting.
        work(0);
        for (std::thread& th : pool) th.join();
        // Taken only after all threads have joined and in index order, so the result does not
        // depend on scheduling.
        for (std::size_t k = 0; k < n; ++k) analyser.Take(digests[k]);
    }
}

}  // namespace

void TItemAnalyser::AddAll(std::size_t count, const std::function<const TSingleRecord*(std::size_t)>& record,
                           int threads) {
    DigestInBatches(*this, count, threads, [&](int, std::size_t i, TSessionDigest& out) {
        const TSingleRecord* r = record(i);
        // A null record makes digest return false, so the slot counts for nothing.
        if (r) Digest(*r, out);
        return r != nullptr;
    });
}

void TItemAnalyser::AddFile(const std::string& path, int threads) {
    // Each thread reads through an archive object of its own.
    threads = std::max(1, threads);
    std::vector<TZipArchive> archives(static_cast<std::size_t>(threads));
    TBytes index;
    bool readable = true;
    // If any archive fails to open, or the index entry cannot be extracted, the whole statistic
    // file is loaded instead and its records are added one by one on this thread.
    for (TZipArchive& a : archives) readable = readable && a.Open(path).Ok();
    readable = readable && archives[0].Extract(kStatIndexEntry, index).Ok();
    if (!readable) {
        TStatistic statistic;
        statistic.LoadFromFile(path);
        for (int i = 0; i < statistic.Count(); ++i) Add(statistic.Items(i)->Record);
        return;
    }
    // The index entry lists one archive entry name per line; names not found in the archive are
    // skipped.
    const TStringList names = SplitLines(std::string_view(reinterpret_cast<const char*>(index.data()), index.size()));
    std::vector<int> entries;
    for (const std::string& name : names) {
        const int at = archives[0].Find(name);
        if (at >= 0) entries.push_back(at);
    }
    // i indexes `entries`, so records are taken in the order of the index file.
    DigestInBatches(*this, entries.size(), threads, [&](int t, std::size_t i, TSessionDigest& out) {
        TBytes bytes;
        // An entry that cannot be extracted or parsed counts for nothing.
        if (!archives[static_cast<std::size_t>(t)].Extract(entries[i], bytes).Ok()) return false;
        TMemoryStream stream(std::move(bytes));
        TSingleRecord record;
        if (!ReadRecordBody(stream, record)) return false;
        Digest(record, out);
        return true;
    });
}

TItemAnalysis TItemAnalyser::Result() const {
    TItemAnalysis result;
    const std::size_t q = m_catalogue.Questions.size();
    const std::size_t n = m_percent.size();
    TTestFigures& test = result.Test;
    test.Identity = m_catalogue.Identity;
    test.Sessions = static_cast<int>(n);
    result.OutsideCatalogue = m_outside;
    // The scores question by question: every figure below runs down one
    // question's column, often in percent order, which the row-major
    // m_scores would turn into a stride through the whole table.
    std::vector<std::int8_t> columns(m_scores.size());
    // Turns m_scores around into columns[i * n + s]. With n 2, session 1's score for question 2
    // lands at 2 * 2 + 1 = 5.
    for (std::size_t s = 0; s < n; ++s)
        for (std::size_t i = 0; i < q; ++i) columns[i * n + s] = m_scores[s * q + i];
    const auto raw = [&](std::size_t s, std::size_t i) -> int { return columns[i * n + s]; };
    // Maps a skip (3) to 0 half points; raw keeps -1 for not asked and 3 for skipped, which the
    // tallies below need.
    const auto score = [&](std::size_t s, std::size_t i) -> int {
        const int v = raw(s, i);
        return v == 3 ? 0 : v;
    };

    // The session percents.
    if (n > 0) {
        double sum = 0;
        for (const double p : m_percent) sum += p;
        const double mean = sum / static_cast<double>(n);
        test.Mean = mean;
        test.Median = Median(m_percent);
        if (n >= 2) {
            double ss = 0;
            for (const double p : m_percent) ss += (p - mean) * (p - mean);
            // Sample standard deviation (divisor n - 1); left unset when there is only one
            // session.
            test.Sd = std::sqrt(ss / static_cast<double>(n - 1));
        }
    }
    for (std::size_t s = 0; s < n; ++s) {
        // Counted from the half points so that 70 % is bin 7 exactly.
        int asked = 0;
        for (std::size_t i = 0; i < q; ++i) asked += m_scores[s * q + i] >= 0;
        // Integer division floors to the decile: Half 7 over 5 asked gives 70 / 10 = 7. A full
        // score gives bin 10, which is clamped into the last bin. Asked is at least 1 for every
        // counted session.
        const long long bin = 10LL * m_halfTotal[s] / (2LL * asked);
        ++test.Histogram[static_cast<std::size_t>(std::min<long long>(bin, kHistogramBins - 1))];
    }

    // Sessions from the lowest percent to the highest; among equal
    // percents the earlier record first.
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // stable_sort keeps record order among equal percents.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return m_percent[a] < m_percent[b]; });

    std::vector<std::size_t> everywhere;  // questions asked in every session
    result.Questions.resize(q);
    for (std::size_t i = 0; i < q; ++i) {
        TQuestionFigures& f = result.Questions[i];
        f.Index = static_cast<int>(i);
        // Sums in half points are integers, so a variance of 0 is seen
        // exactly.
        long long sx = 0, sxx = 0, sr = 0, srr = 0;
        for (std::size_t s = 0; s < n; ++s) {
            const int value = raw(s, i);
            if (value < 0) continue;
            ++f.Asked;
            switch (value) {
                case 2: ++f.Right; break;
                case 1: ++f.Partly; break;
                case 0: ++f.Wrong; break;
                default: ++f.Skipped; break;
            }
            // r is the rest score, the session's total minus this question, so discrimination
            // relates the question to the other questions rather than to itself.
            const long long x = score(s, i), r = m_halfTotal[s] - x;
            sx += x;
            sxx += x * x;
            sr += r;
            srr += r * r;
        }
        const long long m = f.Asked;
        if (m == 0) continue;
        if (static_cast<std::size_t>(m) == n) everywhere.push_back(i);
        const double mx = static_cast<double>(sx) / static_cast<double>(m);
        const double mr = static_cast<double>(sr) / static_cast<double>(m);
        // Facility in points from 0 to 1: half-point scores 2, 1 and 0 give mean 1 and facility
        // 0.5.
        f.Facility = mx / 2;
        // The variance is zero exactly when m·Σx² equals (Σx)², compared in integers, so a
        // constant column is never correlated.
        const bool xVaries = m * sxx != sx * sx, rVaries = m * srr != sr * sr;
        double vx = 0, vr = 0, cxr = 0;
        for (std::size_t s = 0; s < n; ++s) {
            if (raw(s, i) < 0) continue;
            const double dx = score(s, i) - mx, dr = (m_halfTotal[s] - score(s, i)) - mr;
            vx += dx * dx;
            vr += dr * dr;
            cxr += dx * dr;
        }
        // Half points are divided by 2 to give points.
        if (m >= 2) f.Sd = std::sqrt(vx / static_cast<double>(m - 1)) / 2;
        // Pearson correlation between the item and the rest score; it needs at least 3 sessions
        // and variation on both sides.
        if (m >= 3 && xVaries && rVaries) f.Discrimination = cxr / std::sqrt(vx * vr);

        if (m >= 4) {
            // Groups of round(0.27 m) sessions (half up), at least one each.
            const long long g = std::max<long long>(1, (27 * m + 50) / 100);
            long long low = 0, high = 0, taken = 0;
            // The lower group is the first g sessions, by ascending percent, that were asked this
            // question; the upper group is the last g.
            for (std::size_t k = 0; k < n && taken < g; ++k)
                if (raw(order[k], i) >= 0) {
                    low += score(order[k], i);
                    ++taken;
                }
            taken = 0;
            for (std::size_t k = n; k-- > 0 && taken < g;)
                if (raw(order[k], i) >= 0) {
                    high += score(order[k], i);
                    ++taken;
                }
            // The mean difference in points per session between the groups, from -1 to 1.
            f.UpperLower = static_cast<double>(high - low) / (2.0 * static_cast<double>(g));
        }
        // Facility is always set here because m is greater than 0.
        if (*f.Facility > kTooEasyAbove) f.Flags |= kFlagTooEasy;
        if (*f.Facility < kTooHardBelow) f.Flags |= kFlagTooHard;
        // Weak and negative are flagged only where a discrimination was computed.
        if (f.Discrimination && *f.Discrimination < kWeakBelow) f.Flags |= kFlagWeak;
        if (f.Discrimination && *f.Discrimination < 0) f.Flags |= kFlagNegative;
    }

    // Cronbach's alpha over the questions every session was asked.
    const std::size_t k = everywhere.size();
    test.AlphaItems = static_cast<int>(k);
    // Alpha needs at least two items and two sessions.
    if (k >= 2 && n >= 2) {
        std::vector<long long> totals(n, 0);
        double itemVariances = 0;
        for (const std::size_t i : everywhere) {
            long long sx = 0;
            // Every session was asked these questions, so each score is valid; skips count as 0.
            for (std::size_t s = 0; s < n; ++s) sx += score(s, i);
            const double mx = static_cast<double>(sx) / static_cast<double>(n);
            double v = 0;
            for (std::size_t s = 0; s < n; ++s) {
                const double d = score(s, i) - mx;
                v += d * d;
                totals[s] += score(s, i);
            }
            itemVariances += v / static_cast<double>(n - 1);
        }
        long long st = 0, stt = 0;
        for (const long long t : totals) {
            st += t;
            stt += t * t;
        }
        // Total variance zero: alpha and Sem stay unset instead of dividing by zero.
        if (static_cast<long long>(n) * stt != st * st) {
            const double mt = static_cast<double>(st) / static_cast<double>(n);
            double vt = 0;
            for (const long long t : totals) vt += (static_cast<double>(t) - mt) * (static_cast<double>(t) - mt);
            vt /= static_cast<double>(n - 1);
            // alpha = k / (k - 1) · (1 - Σ item variances / total variance). Both variances are in
            // half points squared, so the units cancel.
            const double alpha = static_cast<double>(k) / static_cast<double>(k - 1) * (1 - itemVariances / vt);
            test.Alpha = alpha;
            // Half points squared are quarter points: the sd in points is
            // half the sd in half points.
            test.Sem = std::sqrt(vt) / 2 * std::sqrt(std::max(0.0, 1 - alpha));
        }
    }

    // Answer variants.
    for (std::size_t i = 0; i < q; ++i) {
        const TQuestionTally& tally = m_tallies[i];
        std::vector<TAnswerFigures>& answers = result.Questions[i].Answers;
        const auto figures = [](const std::string& text, const TChoiceTally& t) {
            TAnswerFigures a{text, t.Chosen, std::nullopt};
            // The mean session percent of the sessions that chose this answer; unset when no
            // session did.
            if (t.Chosen > 0) a.MeanPercent = t.PercentSum / t.Chosen;
            return a;
        };
        if (IsChoice(m_catalogue.Questions[i].Type)) {
            // Catalogue variants come first, in catalogue order, then free texts in the order they
            // were first taken.
            for (std::size_t v = 0; v < tally.Texts.size(); ++v) answers.push_back(figures(tally.Texts[v], tally.Variants[v]));
        } else if (m_catalogue.Questions[i].Type == 3) {
            auto typed = tally.Typed;
            // Most chosen first, ties broken by byte order of the text; only the first kTypedShown
            // are kept.
            std::stable_sort(typed.begin(), typed.end(), [](const auto& a, const auto& b) {
                return a.second.Chosen != b.second.Chosen ? a.second.Chosen > b.second.Chosen : a.first < b.first;
            });
            if (typed.size() > kTypedShown) typed.resize(kTypedShown);
            for (const auto& [text, t] : typed) answers.push_back(figures(text, t));
        }
    }
    return result;
}

// hardware_concurrency may return 0; the result is clamped to between 1 and 8.
int AnalysisThreads() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

TItemAnalysis AnalyseItems(const TItemCatalogue& catalogue, const std::vector<const TSingleRecord*>& records) {
    TItemAnalyser analyser(catalogue);
    // Runs on the calling thread alone.
    analyser.AddAll(records.size(), [&](std::size_t i) { return records[i]; }, 1);
    return analyser.Result();
}

std::string ItemAnalysisJson(const TItemAnalysis& analysis, const TItemCatalogue& catalogue) {
    TJsonWriter w;
    // An unset optional is written as null.
    const auto number = [&](const char* key, const std::optional<double>& v) {
        w.Key(key);
        if (v) w.Number(*v);
        else w.Null();
    };
    const TTestFigures& t = analysis.Test;
    w.BeginObject().Key("test").BeginObject();
    // Texts are stored in code page 1251 and converted to UTF-8 for JSON.
    w.Key("identity").String(Cp1251ToUtf8(t.Identity));
    w.Key("sessions").Integer(t.Sessions);
    number("mean", t.Mean);
    number("median", t.Median);
    number("sd", t.Sd);
    number("alpha", t.Alpha);
    w.Key("alpha_items").Integer(t.AlphaItems);
    number("sem", t.Sem);
    w.Key("histogram").BeginArray();
    for (const int c : t.Histogram) w.Integer(c);
    w.EndArray();
    w.Key("outside_catalogue").Integer(analysis.OutsideCatalogue);
    w.EndObject();
    w.Key("questions").BeginArray();
    for (const TQuestionFigures& f : analysis.Questions) {
        // f.Index is a catalogue index, so `catalogue` must be the one the analysis was built
        // from.
        const TItemQuestion& q = catalogue.Questions[static_cast<std::size_t>(f.Index)];
        w.BeginObject();
        w.Key("index").Integer(f.Index);
        w.Key("short").String(Cp1251ToUtf8(q.Short));
        w.Key("type");
        // A negative type gives null; any other unknown type gives an empty string.
        if (q.Type < 0) w.Null();
        else w.String(QuestionTypeName(q.Type));
        w.Key("asked").Integer(f.Asked);
        w.Key("right").Integer(f.Right);
        w.Key("partly").Integer(f.Partly);
        w.Key("wrong").Integer(f.Wrong);
        w.Key("skipped").Integer(f.Skipped);
        number("facility", f.Facility);
        number("sd", f.Sd);
        number("discrimination", f.Discrimination);
        number("upper_lower", f.UpperLower);
        w.Key("flags").BeginArray();
        if (f.Flags & kFlagTooEasy) w.String("too_easy");
        if (f.Flags & kFlagTooHard) w.String("too_hard");
        if (f.Flags & kFlagWeak) w.String("weak");
        if (f.Flags & kFlagNegative) w.String("negative");
        w.EndArray();
        w.Key("answers").BeginArray();
        for (const TAnswerFigures& a : f.Answers) {
            w.BeginObject();
            w.Key("text").String(Cp1251ToUtf8(a.Text));
            w.Key("chosen").Integer(a.Chosen);
            number("mean_percent", a.MeanPercent);
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    // The text ends with a newline.
    return w.Text() + "\n";
}

}  // namespace mirvex

// Item statistics over a real package and statistics file of six hand-made
// sessions (ItemFixture.h), against figures worked out independently.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "ItemFixture.h"
#include "ScratchFolder.h"
#include "statistics/ItemAnalysis.h"
#include "statistics/Statistic.h"

namespace mirvex {
namespace {

using namespace mirvex::testing;

// NaN stands for "undefined" in the expected tables; ExpectFigure then requires the optional to be
// empty instead of comparing numbers.
constexpr double kNull = NAN;

// Compares an optional figure with an expected one: NaN demands no value, anything else demands a
// value within 1e-12. The streamed `*actual` on the empty branch is only evaluated when that
// expectation fails, so a value is present then.
void ExpectFigure(const std::optional<double>& actual, double expected, const char* what) {
    if (std::isnan(expected)) {
        EXPECT_FALSE(actual.has_value()) << what << " = " << *actual;
    } else {
        // ASSERT leaves only this helper on failure, so the dereference below is skipped but the
        // calling test goes on.
        ASSERT_TRUE(actual.has_value()) << what;
        EXPECT_NEAR(*actual, expected, 1e-12) << what;
    }
}

class ItemAnalysis : public ::testing::Test {
protected:
    // The order matters: the records are appended through one TStatistic and then read back
    // through another. That way the analysis sees them as stored in the file, and each Append must
    // return a non-negative index.
    ItemAnalysis() {
        TItemFixture::WritePackage(package);
        TStatistic s;
        s.LoadFromFile(stat);
        for (const TSingleRecord& r : TItemFixture::Records()) EXPECT_GE(s.Append(r), 0);
        statistic.LoadFromFile(stat);
        EXPECT_TRUE(LoadItemCatalogue(package, catalogue));
        // These pointers point into `statistic`'s items, so they stay valid only while `statistic`
        // is unchanged, which no test here does.
        for (int i = 0; i < statistic.Count(); ++i) records.push_back(&statistic.Items(i)->Record);
        result = AnalyseItems(catalogue, records);
    }
    // Declared before the two paths because members are initialised in declaration order and the
    // paths are built from `folder`.
    TScratchFolder folder{"items"};
    std::string package = folder.Path("items.mxt");
    std::string stat = folder.Path("stat.dat");
    TStatistic statistic;
    TItemCatalogue catalogue;
    std::vector<const TSingleRecord*> records;
    TItemAnalysis result;
};

TEST_F(ItemAnalysis, CatalogueComesFromThePackage) {
    EXPECT_EQ(catalogue.Identity, kItemGuid);
    ASSERT_EQ(catalogue.Questions.size(), 5u);
    EXPECT_EQ(catalogue.Questions[1].Type, 1);
    EXPECT_EQ(catalogue.Questions[1].Variants,
              (std::vector<std::string>{Cp1251("Небо"), Cp1251("Солнце \"яркое\""), Cp1251("Море\r\nтёплое")}));
    EXPECT_EQ(catalogue.Questions[4].Short, Cp1251("Да или нет"));
    EXPECT_TRUE(catalogue.Questions[2].Variants.empty());  // typed: no variants to count
    TItemCatalogue none;
    EXPECT_FALSE(LoadItemCatalogue(stat, none));  // a statistics file is not a package
}

TEST_F(ItemAnalysis, TestFigures) {
    const TTestFigures& t = result.Test;
    // The file has eight records; the foreign-test session and the one without outcomes are left
    // out.
    EXPECT_EQ(t.Sessions, 6);  // not the other test's, not the one without outcomes
    // Percents 100, 62.5, 50, 25, 80 and 40 sum to 357.5, and 357.5 / 6 gives 59.5833. Sorted, the
    // middle two are 50 and 62.5, so the median is 56.25.
    ExpectFigure(t.Mean, 59.583333333333336, "mean");
    ExpectFigure(t.Median, 56.25, "median");
    ExpectFigure(t.Sd, 27.313763319371915, "sd");
    // Questions 0-3 were asked everywhere; question 4 was not.
    EXPECT_EQ(t.AlphaItems, 4);
    // Item scores per session for q0–q3 give sample variances of 0.3, 0.2, 0.3 and 0 (sum 0.8).
    // The totals 4, 2.5, 2.5, 1, 4, 1 have variance 1.8, so alpha = 4/3 * (1 - 0.8/1.8) = 0.7407.
    // SEM = sqrt(1.8) * sqrt(1 - alpha) = 0.6831.
    ExpectFigure(t.Alpha, 0.7407407407407407, "alpha");
    ExpectFigure(t.Sem, 0.6831300510639733, "sem");
    // Ten bins of ten percent: 25 falls in bin 2, 40 in 4, 50 in 5, 62.5 in 6, 80 in 8 and 100 in
    // 9, so 100 lands in the last bin.
    EXPECT_EQ(t.Histogram, (std::array<int, 10>{0, 0, 1, 0, 1, 1, 1, 0, 1, 1}));
    // Session 5's outcome for question 9, which the catalogue lacks.
    EXPECT_EQ(result.OutsideCatalogue, 1);
}

TEST_F(ItemAnalysis, QuestionFigures) {
    // Facility counts a partly right answer as half. For question 1 that gives (2 + 2 * 0.5) / 6 =
    // 0.5, and its sd is the sample sd of the scores 1, 0.5, 0.5, 0, 1, 0.
    const struct {
        int asked, right, partly, wrong, skipped;
        double facility, sd, discrimination, upperLower;
        unsigned flags;
    } expected[] = {
        {6, 3, 0, 2, 1, 0.5, 0.5477225575051661, 0.50709255283711, 1, 0},
        // The skip of session 3 is followed by its answer: the answer counts.
        {6, 2, 2, 2, 0, 0.5, 0.4472135954999579, 0.8660254037844385, 1, 0},
        {6, 3, 0, 2, 1, 0.5, 0.5477225575051661, 0.50709255283711, 1, 0},
        // Everyone right: no variance, no discrimination, too easy.
        {6, 6, 0, 0, 0, 1, 0, kNull, 0, kFlagTooEasy},
        // Asked in four sessions only; the stronger ones got it wrong.
        {4, 2, 0, 2, 0, 0.5, 0.5773502691896257, -0.30151134457776363, 0, kFlagWeak | kFlagNegative},
    };
    ASSERT_EQ(result.Questions.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("question " + std::to_string(i));
        const TQuestionFigures& f = result.Questions[static_cast<std::size_t>(i)];
        const auto& e = expected[i];
        EXPECT_EQ(f.Index, i);
        EXPECT_EQ(f.Asked, e.asked);
        // Packed into vectors so that one failure shows all four counts at once.
        EXPECT_EQ((std::vector<int>{f.Right, f.Partly, f.Wrong, f.Skipped}),
                  (std::vector<int>{e.right, e.partly, e.wrong, e.skipped}));
        ExpectFigure(f.Facility, e.facility, "facility");
        ExpectFigure(f.Sd, e.sd, "sd");
        ExpectFigure(f.Discrimination, e.discrimination, "discrimination");
        ExpectFigure(f.UpperLower, e.upperLower, "upper-lower");
        EXPECT_EQ(f.Flags, e.flags);
    }
}

TEST_F(ItemAnalysis, AnswerVariantsFromTheLogs) {
    const struct {
        int question;
        const char* text;
        int chosen;
        double meanPercent;
    } expected[] = {
        {0, "Москва", 3, 80.83333333333333},
        {0, "Казань", 1, 50},
        {0, "Омск", 0, kNull},  // "nothing chosen" is no variant
        {1, "Небо", 4, 70.625},
        {1, "Солнце \"яркое\"", 3, 76.66666666666667},  // session 3's answer after its skip
        {1, "Море\r\nтёплое", 2, 32.5},
        // Typed texts, most frequent first, blanks trimmed.
        {2, "камертон", 3, 76.66666666666667},
        {2, "свисток", 2, 51.25},
        {4, "Да", 2, 70},
        {4, "Нет", 2, 65},
    };
    // A cursor per question: the rows for each question must match its Answers in the listed
    // order, so the table also fixes that order.
    std::size_t next[5] = {};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        // For Москва, sessions 1, 2 and 5 give (100 + 62.5 + 80) / 3 = 80.8333.
        const auto& answers = result.Questions[static_cast<std::size_t>(e.question)].Answers;
        const std::size_t k = next[e.question]++;
        ASSERT_LT(k, answers.size());
        EXPECT_EQ(answers[k].Text, Cp1251(e.text));
        EXPECT_EQ(answers[k].Chosen, e.chosen);
        ExpectFigure(answers[k].MeanPercent, e.meanPercent, "mean percent");
    }
    EXPECT_EQ(result.Questions[0].Answers.size(), 3u);
    EXPECT_EQ(result.Questions[2].Answers.size(), 2u);
    EXPECT_TRUE(result.Questions[3].Answers.empty());  // ordering: no variants
}

TEST(ItemAnalysisEdges, FewSessionsLeaveFiguresUndefined) {
    TItemCatalogue c;
    c.Identity = "{T}";
    c.Questions.resize(2);
    const auto session = [](std::vector<TQuestionOutcome> answers) {
        TSingleRecord r;
        r.TestGuid = "{T}";
        r.Answers = std::move(answers);
        return r;
    };
    // No session: nothing is defined.
    TItemAnalysis none = AnalyseItems(c, {});
    EXPECT_EQ(none.Test.Sessions, 0);
    // Questions exists with one entry per catalogue question even with no sessions, so indexing
    // [0] is valid here.
    EXPECT_FALSE(none.Test.Mean || none.Test.Median || none.Test.Sd || none.Test.Alpha);
    EXPECT_FALSE(none.Questions[0].Facility);

    // One session: a mean and median but no spread; two: no discrimination
    // (below 3) and no upper-lower index (below 4), but alpha.
    const TSingleRecord a = session({{0, TOutcome::Right}, {1, TOutcome::Wrong}});
    const TSingleRecord b = session({{0, TOutcome::Wrong}, {1, TOutcome::Wrong}});
    TItemAnalysis one = AnalyseItems(c, {&a});
    // Right on one of two questions: 1 / 2 = 50 percent.
    EXPECT_EQ(one.Test.Mean, 50.0);
    EXPECT_FALSE(one.Test.Sd || one.Questions[0].Sd || one.Test.Alpha);
    TItemAnalysis two = AnalyseItems(c, {&a, &b});
    // Percents 50 and 0 give a median of 25.
    EXPECT_EQ(two.Test.Median, 25.0);
    EXPECT_FALSE(two.Questions[0].Discrimination || two.Questions[0].UpperLower);
    // Item variances 0.5 and 0, total variance 0.5: alpha = 2 * (1 - 1) = 0.
    ASSERT_TRUE(two.Test.Alpha);
    EXPECT_DOUBLE_EQ(*two.Test.Alpha, 0.0);
    // Question 1 is wrong in both sessions, so its facility is 0.
    EXPECT_EQ(two.Questions[1].Flags, unsigned{kFlagTooHard});
}

TEST(ItemAnalysisEdges, ChoiceTextsBeyondThePackageAndRepeatedTexts) {
    using L = TLogCode;
    TItemCatalogue c;
    c.Identity = kItemGuid;
    // Two variants with one text: a tick of that text counts for the first.
    c.Questions.push_back({"?", 1, {Cp1251("А"), Cp1251("Б"), Cp1251("А")}});
    const auto session = [](TOutcome outcome, const std::string& answerUtf8) {
        TSingleRecord r = TItemFixture::Record("У");
        r.Answers = {{0, outcome}};
        r.Log = TItemFixture::Put(1, 0) + TItemFixture::Answer(outcome == TOutcome::Right ? L::Right : L::Wrong, answerUtf8);
        return r;
    };
    // Texts the package lacks (variants with placeholders) follow the
    // variants as first met, those of one session in text order.
    const TSingleRecord a = session(TOutcome::Right, "1. \"Я\"\r\n2. \"А\"\r\n3. \"Ю\"\r\n4. \"А\"\r\n5. \"Я\"\r\n");
    const TSingleRecord b = session(TOutcome::Wrong, "1. \"Э\"\r\n2. \"Я\"\r\n");
    const TSingleRecord d = session(TOutcome::Wrong, "1. \"Б\"\r\n2. \"Ю\"\r\n");
    const TItemAnalysis r = AnalyseItems(c, {&a, &b, &d});
    const struct {
        const char* text;
        int chosen;
        double meanPercent;
    } expected[] = {{"А", 1, 100}, {"Б", 1, 0}, {"А", 0, kNull}, {"Ю", 2, 50}, {"Я", 2, 50}, {"Э", 1, 0}};
    const auto& answers = r.Questions[0].Answers;
    ASSERT_EQ(answers.size(), std::size(expected));
    for (std::size_t k = 0; k < answers.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(answers[k].Text, Cp1251(expected[k].text));
        EXPECT_EQ(answers[k].Chosen, expected[k].chosen);
        ExpectFigure(answers[k].MeanPercent, expected[k].meanPercent, "mean percent");
    }
}

TEST(ItemAnalysisEdges, ThreadsAndBatchesDoNotChangeTheFigures) {
    // Enough sessions for several batches, typed texts of many kinds, and
    // records that cannot be given (null) among them.
    using L = TLogCode;
    TItemCatalogue c;
    c.Identity = kItemGuid;
    c.Questions.push_back({"?", 0, {Cp1251("Да"), Cp1251("Нет")}});
    c.Questions.push_back({"?", 3, {}});
    c.Questions.push_back({"?", 1, {Cp1251("Раз"), Cp1251("Два")}});
    std::vector<TSingleRecord> sessions;
    for (int i = 0; i < 9000; ++i) {
        TSingleRecord r = TItemFixture::Record("У");
        const bool yes = i % 3 != 0, typedRight = i % 7 < 3;
        r.Answers = {{0, yes ? TOutcome::Right : TOutcome::Wrong}, {1, typedRight ? TOutcome::Right : TOutcome::Wrong}};
        r.Log = TItemFixture::Put(1, 0) + TItemFixture::Answer(yes ? L::Right : L::Wrong, TItemFixture::One(yes ? "Да" : "Нет")) +
                TItemFixture::Put(2, 1) +
                TItemFixture::Answer(L::Wrong, TItemFixture::Typed(typedRight ? "да" : "ответ " + std::to_string(i % 40)));
        if (i % 5 == 0) {
            r.Answers.push_back({2, TOutcome::PartlyRight});
            r.Log += TItemFixture::Put(3, 2) + TItemFixture::Answer(L::PartlyRight, "1. \"Два\"\r\n2. \"Три\"\r\n");
        }
        // Question 7 is outside the catalogue, so these outcomes count in OutsideCatalogue only.
        if (i % 11 == 0) r.Answers.push_back({7, TOutcome::Wrong});
        sessions.push_back(std::move(r));
    }
    // Indices 5, 4104 and 8203 give null, which is why three sessions fewer are expected.
    const auto given = [&](std::size_t i) -> const TSingleRecord* { return i % 4099 == 5 ? nullptr : &sessions[i]; };
    std::vector<const TSingleRecord*> records;
    for (std::size_t i = 0; i < sessions.size(); ++i)
        if (given(i)) records.push_back(given(i));
    const TItemAnalysis one = AnalyseItems(c, records);
    EXPECT_EQ(one.Test.Sessions, 9000 - 3);
    // Question 1 sees "да" and "ответ 0" to "ответ 39", 41 distinct texts, yet ten entries are
    // expected.
    EXPECT_EQ(one.Questions[1].Answers.size(), 10u);
    for (const int threads : {2, 3}) {
        SCOPED_TRACE(threads);
        TItemAnalyser analyser(c);
        // AddAll takes the count and a getter that may return null, and must skip the nulls just
        // as the pointer list above leaves them out. The whole result is compared through its
        // JSON.
        analyser.AddAll(sessions.size(), given, threads);
        const TItemAnalysis many = analyser.Result();
        EXPECT_EQ(ItemAnalysisJson(many, c), ItemAnalysisJson(one, c));
    }
}

TEST(ItemAnalysisEdges, QuotedAnswersOfEachKind) {
    const auto quoted = [](const char* utf8, int type) {
        std::vector<std::string> out;
        for (const std::string& s : QuotedAnswer(Cp1251(utf8), type)) out.push_back(Cp1251ToUtf8(s));
        return out;
    };
    using V = std::vector<std::string>;
    // The outer quotes are removed and the inner ones kept: the text runs to the last quote before
    // the line end.
    EXPECT_EQ(quoted("Ответ пользователя: \"a \"b\"\"\r\nТекущая оценка    1.000", 0), V{"a \"b\""});
    // This text means nothing was chosen, so there is no variant to count.
    EXPECT_EQ(quoted("Ответ пользователя: Не выбран ни один ответ\r\nТекущая оценка    1.000", 0), V{});
    // An unclosed quote runs on to the next closing quote, swallowing the line break and the third
    // variant.
    EXPECT_EQ(quoted("Ответ пользователя: 1. \"x\"\r\n2. \"y\r\n3. \"z\"\r\nТекущая оценка    0.000", 1),
              (V{"x", "y\r\n3. \"z"}));
    // A typed text that quotes the mark's own words.
    EXPECT_EQ(quoted("Ответ пользователя: Пользователь ввел строку \"Текущая оценка \"\r\nТекущая оценка    0.000", 3),
              V{"Текущая оценка "});
    // A skip line has no "Ответ пользователя:" part, so nothing is quoted.
    EXPECT_EQ(quoted("Пользователь пропустил этот вопрос\r\nТекущая оценка    0.000", 0), V{});
    // Type 2 yields no texts, even with a well-formed answer.
    EXPECT_EQ(quoted("Ответ пользователя: 1. \"x\"\r\n", 2), V{});  // ordering answers are not counted
}

}  // namespace
}  // namespace mirvex

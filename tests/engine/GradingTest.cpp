// Grades a teacher can trust: the points of each question type at their
// edges, the weighted count, marks between the lines of a scale, runs that
// end early, and ordering questions that are never shown solved. Every
// expected figure is worked out by hand in the case's comment.
#include <map>
#include <set>

#include "EngineFixture.h"

namespace mirvex::testing {
namespace {

using Q = TQuestionType;
using Move = std::function<std::unique_ptr<TPacketTestToServer>(TSessionRig&, const TServerPleaseAnswerQuestion&)>;

// Makes CP1251 text from the engine comparable with UTF-8 literals.
std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

// A reply of the given kind with nothing filled in. The ordering and matching cases use it as an
// untouched answer.
TQuestionResult Kind(Q type) {
    TQuestionResult r;
    r.ResultKind = static_cast<std::uint8_t>(type);
    return r;
}

// One flag per displayed answer, set by looking up each text. The ticks therefore land on the
// right answers however the display is ordered.
TQuestionResult Ticks(const TServerPleaseAnswerQuestion& q, std::initializer_list<const char*> texts) {
    TQuestionResult r = Kind(Q::MultipleChoice);
    r.Checked.assign(static_cast<std::size_t>(q.Answers.Count()), 0);
    for (const char* t : texts) r.Checked[static_cast<std::size_t>(PositionOf(q, t))] = 1;
    return r;
}

// Sent in place of an answer, this ends the run from the client side with the given reason.
std::unique_ptr<TPacketTestToServer> Interrupt(TInterruptReason kind = TInterruptReason::UserInterrupted) {
    auto stop = std::make_unique<TClientInterruptedTesting>();
    stop->ReasonCode = kind;
    return stop;
}

TEST(EngineGrading, NegativePointsNeverRaiseTheMaximumOrTheMark) {
    // A=1, B=1, C=-1: the maximum is the two positive answers, 2 points.
    // Mark rule 1 with max_mark 5: the share of 2 points times 5.
    struct Case {
        std::initializer_list<const char*> Ticked;
        std::int64_t User;
        TOutcome Outcome;
        double Mark;
    };
    // The table shows that a negative tick does not just subtract. With A+B+C the sum would be 1,
    // yet the user gets 0, and A+C also gets 0. A alone gives 1 of 2 points, so 1/2 × 5 = 2.5.
    const Case cases[] = {
        {{"A"}, 1, TOutcome::PartlyRight, 2.5},
        {{"A", "B"}, 2, TOutcome::Right, 5},
        {{"A", "C"}, 0, TOutcome::Wrong, 0},
        {{"A", "B", "C"}, 0, TOutcome::Wrong, 0},
        {{}, 0, TOutcome::Wrong, 0},
    };
    for (const Case& c : cases) {
        // Labels each case by ticks × 10 + points. For example, {"A", "C"} is traced as 20.
        SCOPED_TRACE(c.Ticked.size() * 10 + c.User);
        TSessionRig rig;
        // A new rig per case, because Saved expects a single record per session.
        rig.Add(*MakeQuestion(Q::MultipleChoice, {{"A", 1}, {"B", 1}, {"C", -1}}));
        rig.builder.Settings.CalcMarkRule = 1;
        rig.builder.Settings.MaxMark = 5;
        rig.AnswerAll([&](const TServerPleaseAnswerQuestion& q) { return Ticks(q, c.Ticked); });
        ASSERT_TRUE(rig.RunSession());
        // The maximum stays 2 whatever is ticked. This shows that C's negative value never lowers
        // or raises it.
        EXPECT_EQ(VarInt(rig.Sys("SysCurQuestMaxPoints")), 2);
        EXPECT_EQ(VarInt(rig.Sys("SysCurQuestUserPoints")), c.User);
        ASSERT_EQ(rig.Saved().Answers.size(), 1u);
        EXPECT_EQ(rig.Saved().Answers[0].Outcome, c.Outcome);
        EXPECT_DOUBLE_EQ(rig.Saved().Mark, c.Mark);
    }
}

TEST(EngineGrading, CountingRuleWeighsEachQuestionByItsPriority) {
    // Q1 single choice, Q2 multiple choice with two right answers of 1 point.
    struct Case {
        std::int32_t Prio1, Prio2;
        bool Right1;
        std::initializer_list<const char*> Ticked2;
        double Mark;
    };
    // Rule 0 sums, over all questions, the share of points won times the question's priority. In
    // the third row, Q1 right at priority 1 gives 1 and Q2 at half with priority 2 gives 1, so the
    // mark is 2.
    const Case cases[] = {
        {1, 2, true, {"a", "b"}, 3},     // 1 + 2
        {1, 1, true, {"a", "b"}, 2},     // priority 1: a plain count
        {1, 2, true, {"a"}, 2},          // 1 + (1 of 2) × 2
        {3, 1, false, {"a"}, 0.5},       // 0 + (1 of 2) × 1
        {0, 2, true, {"a", "b"}, 2},     // a question of priority 0 counts nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mark);
        TSessionRig rig;
        rig.Add(*TwoChoices("Q1"), 0, 0, c.Prio1);
        rig.Add(*MakeQuestion(Q::MultipleChoice, {{"a", 1}, {"b", 1}, {"c", 0}}, "Q2"), 0, 0, c.Prio2);
        rig.builder.Settings.CalcMarkRule = 0;
        rig.AnswerAll([&](const TServerPleaseAnswerQuestion& q) {
            // Only Q2 is multiple choice, so the question type tells the two questions apart.
            if (q.QuestionType == Q::MultipleChoice) return Ticks(q, c.Ticked2);
            return Single(PositionOf(q, c.Right1 ? "Верно" : "Неверно"));
        });
        ASSERT_TRUE(rig.RunSession());
        EXPECT_DOUBLE_EQ(rig.Saved().Mark, c.Mark);
    }
}

TEST(EngineGrading, IncompleteAnswersAreNotRight) {
    // The priorities 0, 1, 2 set the right places, so "first second third" is the only right
    // order.
    const auto order = MakeQuestion(Q::Ordering, {{"first", 0}, {"second", 1}, {"third", 2}});
    const auto match = MakeQuestion(Q::Conformity, {{"L1", 0, true, "A", "1"},
                                                    {"L2", 0, true, "B", "2 3"},
                                                    {"one", 0, false, "1"},
                                                    {"two", 0, false, "2"},
                                                    {"three", 0, false, "3"}});
    using Give = std::function<TQuestionResult(const TServerPleaseAnswerQuestion&)>;
    struct Case {
        const char* Name;
        const TTestQuestion* Question;
        Give Answer;
        std::int64_t Max, User;
        TOutcome Outcome;
    };
    const Case cases[] = {
        {"ordering untouched", order.get(), [](const auto&) { return Kind(Q::Ordering); }, 1, 0, TOutcome::Wrong},
        {"ordering with a place missing", order.get(),
         [](const TServerPleaseAnswerQuestion& q) {
             TQuestionResult r = Kind(Q::Ordering);
             // Two of the three places are filled. The table shows this still scores 0 of 1 rather
             // than a share.
             r.Ordered = {PositionOf(q, "first"), PositionOf(q, "second")};
             return r;
         },
         1, 0, TOutcome::Wrong},
        // L1 has one key link, L2 two: 3 in all, whatever the answer holds.
        {"matching untouched", match.get(), [](const auto&) { return Kind(Q::Conformity); }, 3, 0, TOutcome::Wrong},
        {"matching without its second item", match.get(),
         [](const auto&) {
             TQuestionResult r = Kind(Q::Conformity);
             r.Conformity = {{true, "1", "A"}};
             return r;
         },
         3, 1, TOutcome::PartlyRight},
        {"matching whole", match.get(),
         [](const auto&) {
             TQuestionResult r = Kind(Q::Conformity);
             // The key for B is "2 3". Answering "3 2" still scores all 3 points, so the order of
             // the links within one item does not count.
             r.Conformity = {{true, "1", "A"}, {true, "3 2", "B"}};
             return r;
         },
         3, 3, TOutcome::Right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSessionRig rig;
        rig.Add(*c.Question);
        // Sent as the window sends a question that ran out of time.
        rig.driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
            // Sending with the question-timeout reason checks that a partly filled answer is
            // graded on its content, not taken as right.
            return rig.driver.Answer(q, c.Answer(q), TAnswerReason::QuestionTimeOut);
        };
        ASSERT_TRUE(rig.RunSession());
        EXPECT_EQ(VarInt(rig.Sys("SysCurQuestMaxPoints")), c.Max);
        EXPECT_EQ(VarInt(rig.Sys("SysCurQuestUserPoints")), c.User);
        ASSERT_EQ(rig.Saved().Answers.size(), 1u);
        EXPECT_EQ(rig.Saved().Answers[0].Outcome, c.Outcome);
    }
}

TEST(EngineGrading, OrderingIsNeverShownInItsRightOrderAndASeedRepeatsTheDisplay) {
    // Each call runs a fresh session and records, per question, its answer texts joined in display
    // order.
    const auto displays = [](std::uint64_t seed) {
        TSessionRig rig;
        rig.Add(*MakeQuestion(Q::Ordering, {{"a", 0}, {"b", 1}}, "two"));
        rig.Add(*MakeQuestion(Q::Ordering, {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}}, "five"));
        // Replaces the rig's fixed seed. It has to happen before RunSession, where the shuffle is
        // drawn.
        rig.driver.Engine().Random.seed(seed);
        rig.AnswerAll([](const auto&) { return Kind(Q::Ordering); });
        EXPECT_TRUE(rig.RunSession());
        std::vector<std::string> out;
        for (const auto* q : rig.driver.Sent<TServerPleaseAnswerQuestion>()) {
            std::string order;
            for (int i = 0; i < q->Answers.Count(); ++i) order += TrimTrailingCrLf(q->Answers.Items(i)->RichText.Text());
            out.push_back(order);
        }
        return out;
    };
    std::set<std::string> fives;
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        const auto shown = displays(seed);
        ASSERT_EQ(shown.size(), 2u);
        // With two items the only order that is not right is "ba", so every seed must show that.
        EXPECT_EQ(shown[0], "ba") << seed;
        EXPECT_NE(shown[1], "abcde") << seed;
        fives.insert(shown[1]);
    }
    // Over 300 seeds, more than 20 different five-item displays must appear. This shows that
    // avoiding the right order does not collapse into a single arrangement.
    EXPECT_GT(fives.size(), 20u);  // still shuffled, not one fixed display
    EXPECT_EQ(displays(7), displays(7));
}

TEST(EngineGrading, MarksBetweenScaleLinesTakeTheLineOfTheRoundedMark) {
    // Ten questions of one point, mark rule 1 with max_mark 5: k right
    // answers give k / 2. The scale has whole bounds: 0-2, 3-4, 5.
    struct Case {
        int Right;
        double Mark;
        const char* Name;
        std::int32_t Colour;
    };
    // The line texts read as low bound, high bound, colour and name. Their colours 255, 16711680
    // and 32768 are the Colour values 0xFF, 0xFF0000 and 0x8000. A mark of 2.5 is off every line;
    // it rounds half up to 3 and takes the 3–4 line.
    const Case cases[] = {
        {4, 2.0, "Плохо", 0xFF},      // on a line
        {5, 2.5, "Хорошо", 0xFF0000},  // rounds half up to 3
        {7, 3.5, "Хорошо", 0xFF0000},  // between 3 and 4: a line holds it
        {9, 4.5, "Отлично", 0x8000},   // rounds up to 5
        {10, 5.0, "Отлично", 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Right);
        TSessionRig rig;
        for (int i = 1; i <= 10; ++i) rig.Add(*TwoChoices("Q" + std::to_string(i)));
        TTestSettings& s = rig.builder.Settings;
        s.CalcMarkRule = 1;
        s.MaxMark = 5;
        s.ShowPremark = true;
        s.ShowResultRule = 0;
        const std::pair<const char*, const char*> lines[] = {
            {"0 2 255 Плохо", "Плохо"}, {"3 4 16711680 Хорошо", "Хорошо"}, {"5 5 32768 Отлично", "Отлично"}};
        for (const auto& [line, text] : lines) {
            TUserTextWithAttach* t = s.AddMark(Cp1251(line));
            t->Present = true;
            // Each line gets a text "Итог: " plus its name, so the test can tell which line's text
            // was sent.
            SetText(t->Text.RichText, std::string("Итог: ") + text);
        }
        // CurrentQuestion counts from 1. With Right = 4, questions 1–4 get position 0 and the rest
        // position 1, and the expected marks count position 0 as right.
        rig.AnswerAll([&](const TServerPleaseAnswerQuestion& q) { return Single(q.CurrentQuestion <= c.Right ? 0 : 1); });
        ASSERT_TRUE(rig.RunSession());
        const TSingleRecord& record = rig.Saved();
        // Only the line is chosen by the rounded mark. The saved mark stays unrounded, for example
        // 2.5.
        EXPECT_DOUBLE_EQ(record.Mark, c.Mark);  // the mark itself is kept
        EXPECT_EQ(U(record.StrMark), c.Name);
        // Exactly one result window and one mark text are sent. Each carries the chosen line's
        // name, and the text's caption is that name.
        const auto results = rig.driver.Sent<TServerPleaseWatchTestResult>();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(U(results[0]->MarkString), c.Name);
        EXPECT_EQ(results[0]->MarkColor, c.Colour);
        const auto texts = rig.driver.Sent<TServerPleaseAnswerUserText>();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(U(texts[0]->Caption), c.Name);
        EXPECT_EQ(U(TrimTrailingCrLf(texts[0]->Text.RichText.Text())), std::string("Итог: ") + c.Name);
    }
}

TEST(EngineGrading, ARunEndedEarlyCountsTheQuestionsItNeverAnswered) {
    // Single-choice questions of one point and priority 1 unless a case
    // says otherwise; mark rule 1 with max_mark 5 unless it says otherwise.
    struct Case {
        const char* Name;
        int Questions;
        std::function<void(TSessionRig&)> Setup;
        // The move for the n-th question put (from 1).
        std::function<std::unique_ptr<TPacketTestToServer>(TSessionRig&, const TServerPleaseAnswerQuestion&, int)> Move;
        std::uint8_t Reason;
        std::int64_t Available;
        double Mark;
    };
    // Answers by text, not by position, so the right answer is picked whatever the display order.
    const auto right = [](TSessionRig& rig, const TServerPleaseAnswerQuestion& q) { return rig.driver.Answer(q, Single(PositionOf(q, "Верно"))); };
    // In every row the mark is points won over SysMaxAvailPoints times 5. Under rule 1, unanswered
    // and unreached questions stay in the denominator; this holds for every row except the
    // counting rule and the scripts' choice. The script row stops after SysCurQuestionIndex 1, the
    // second answer, which shows the index counts from 0.
    const Case cases[] = {
        {"3 right of 25, then «Прервать»: 3 / 25 × 5", 25, nullptr,
         [&](TSessionRig& rig, const auto& q, int n) { return n <= 3 ? right(rig, q) : Interrupt(); }, 12, 25, 0.6},
        {"test time out with the 5th of 8: 5 / 8 × 5", 8, nullptr,
         [&](TSessionRig& rig, const auto& q, int n) {
             // The answer sent with the test-timeout reason is still counted. That gives 5 right
             // of 8, so the mark is 5/8 × 5 = 3.125.
             return n < 5 ? right(rig, q)
                          : rig.driver.Answer(q, Single(PositionOf(q, "Верно")), TAnswerReason::TestTimeOut);
         },
         3, 8, 3.125},
        {"a script interrupts after the 2nd of 4: 2 / 4 × 5", 4,
         [](TSessionRig& rig) {
             rig.builder.Settings.AfterAnswerScript = "if SysCurQuestionIndex = 1 then InterruptTest('стоп');";
         },
         [&](TSessionRig& rig, const auto& q, int) { return right(rig, q); }, 5, 4, 2.5},
        {"window closed at the 2nd of 4: 1 / 4 × 5", 4, nullptr,
         [&](TSessionRig& rig, const auto& q, int n) {
             return n == 1 ? right(rig, q) : Interrupt(TInterruptReason::WindowClosed);
         },
         8, 4, 1.25},
        {"the first skipped, the second right, then stopped: 1 / 4 × 5", 4,
         [](TSessionRig& rig) { rig.builder.Settings.UseSkipQuests = true; },
         [&](TSessionRig& rig, const auto& q, int n) {
             // Wrapped so that both branches of the lambda return the same packet type.
             if (n == 1) return std::unique_ptr<TPacketTestToServer>(rig.driver.Skip(q));
             return n == 2 ? right(rig, q) : Interrupt();
         },
         12, 4, 1.25},
        {"4 drawn of 10, stopped after 1 right: 1 / 4 × 5", 10,
         [](TSessionRig& rig) {
             rig.builder.Settings.SelectQuestsRule = 2;
             rig.builder.Settings.SelectQuestsRuleCount = 4;
         },
         [&](TSessionRig& rig, const auto& q, int n) { return n == 1 ? right(rig, q) : Interrupt(); }, 12, 4, 1.25},
        {"a heavier question not reached: 1 / (1 + 3 × 2) × 5", 1,
         [](TSessionRig& rig) {
             // Three 1-point answers at priority 2 weigh 3 × 2 = 6. With the single-choice
             // question's 1 point, 7 points are available even though this question is never
             // reached.
             rig.Add(*MakeQuestion(Q::MultipleChoice, {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 0}}, "heavy"), 0, 0, 2);
         },
         [&](TSessionRig& rig, const auto& q, int n) { return n == 1 ? right(rig, q) : Interrupt(); }, 12, 7, 5.0 / 7},
        {"the ticket's questions only: 1 / 3 × 5", 0,
         [](TSessionRig& rig) {
             rig.builder.AddTicket(1, "a");
             rig.builder.AddTicket(2, "b");
             for (int i = 0; i < 3; ++i) rig.Add(*TwoChoices("a" + std::to_string(i)), 0, 1);
             for (int i = 0; i < 5; ++i) rig.Add(*TwoChoices("b" + std::to_string(i)), 0, 2);
             rig.builder.Settings.SelectQuestsRule = 4;
             // Questions is 0 for this row, so only the ticket questions exist. Available 3 shows
             // that ticket number 0 yields ticket 1's three questions, and ticket 2's five are
             // left out.
             rig.builder.Settings.StartScript = "SysTicketNumber := 0;";
         },
         [&](TSessionRig& rig, const auto& q, int n) { return n == 1 ? right(rig, q) : Interrupt(); }, 12, 3, 5.0 / 3},
        {"counting rule: the mark stays the count, 2", 5, [](TSessionRig& rig) { rig.builder.Settings.CalcMarkRule = 0; },
         [&](TSessionRig& rig, const auto& q, int n) { return n <= 2 ? right(rig, q) : Interrupt(); }, 12, 5, 2},
        {"rule 8: the scripts' choice is kept, 1 / 1 × 5", 3,
         [](TSessionRig& rig) {
             rig.builder.Settings.SelectQuestsRule = 8;
             // The scripts ask for three questions, but the run stops after one. The 1 available
             // point shows that the count actually put is kept, not the count the scripts wanted.
             rig.builder.Settings.StartScript = "SysWantedQuestionsCount := 3; SysWantedNextQuestionIndex := 0;";
             rig.builder.Settings.AfterAnswerScript = "SysWantedNextQuestionIndex := SysCurQuestionIndex + 1;";
         },
         [&](TSessionRig& rig, const auto& q, int n) { return n == 1 ? right(rig, q) : Interrupt(); }, 12, 1, 5},
        {"finished normally: unchanged, 2 / 3 × 5", 3, nullptr,
         [&](TSessionRig& rig, const auto& q, int n) {
             // Ends with a wrong answer rather than a stop, to show that a normal finish keeps 2
             // of 3, so 10/3.
             return n <= 2 ? right(rig, q) : rig.driver.Answer(q, Single(PositionOf(q, "Неверно")));
         },
         1, 3, 10.0 / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSessionRig rig;
        for (int i = 1; i <= c.Questions; ++i) rig.Add(*TwoChoices("Q" + std::to_string(i)));
        rig.builder.Settings.CalcMarkRule = 1;
        rig.builder.Settings.MaxMark = 5;
        if (c.Setup) c.Setup(rig);
        int put = 0;
        // `put` is incremented before the call, so Move sees the first question as n = 1.
        rig.driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) { return c.Move(rig, q, ++put); };
        ASSERT_TRUE(rig.RunSession());
        // Each row's expected finish reason code is compared as a raw number.
        EXPECT_EQ(rig.Process().FinishReason, c.Reason);
        EXPECT_EQ(VarInt(rig.Sys("SysMaxAvailPoints")), c.Available);
        EXPECT_DOUBLE_EQ(rig.Saved().Mark, c.Mark);
    }
}

TEST(EngineGrading, AnEarlyEndCountsBeforeTheMarkTextAndTheResultWindow) {
    // 2 right of 4, then stopped: 2 / 4 × 5 = 2.5, which the scale shows as
    // its line for 3; without counting the two questions left it would be 5.
    TSessionRig rig;
    for (int i = 1; i <= 4; ++i) rig.Add(*TwoChoices("Q" + std::to_string(i)));
    rig.builder.Settings.CalcMarkRule = 1;
    rig.builder.Settings.MaxMark = 5;
    rig.builder.Settings.ShowPremark = true;
    rig.builder.Settings.AddMark(Cp1251("0 2 255 Плохо"));
    rig.builder.Settings.AddMark(Cp1251("3 4 16711680 Хорошо"));
    rig.builder.Settings.AddMark(Cp1251("5 5 32768 Отлично"));
    // At finish, the script logs the mark and its line name. The system values read after the run
    // must already hold the counted mark.
    rig.builder.Settings.FinishScript = "AddLineToLog(FloatToStr(SysCurrentMark) + ' ' + SysCurrentMarkString);";
    int put = 0;
    rig.driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
        // The first two questions are answered right, and the third question packet is met with an
        // interrupt.
        if (++put <= 2) return rig.driver.Answer(q, Single(PositionOf(q, "Верно")));
        return Interrupt();
    };
    ASSERT_TRUE(rig.RunSession());
    // Index 2 is the third question packet, sent after two right answers of two put. Its interim
    // mark is 5, so the shown line is "Отлично".
    EXPECT_EQ(U(rig.driver.Sent<TServerPleaseAnswerQuestion>()[2]->MarkString), "Отлично");  // 2 of 2 so far
    EXPECT_EQ(U(rig.Saved().StrMark), "Хорошо");
    EXPECT_DOUBLE_EQ(rig.Saved().Mark, 2.5);
    EXPECT_EQ(U(VarText(rig.Sys("SysCurrentMarkString")).value_or("")), "Хорошо");
    // The colour follows the final line, 3–4 (16711680), not the interim one.
    EXPECT_EQ(VarInt(rig.Sys("SysCurrentMarkColor")), 0xFF0000);
}

}  // namespace
}  // namespace mirvex::testing

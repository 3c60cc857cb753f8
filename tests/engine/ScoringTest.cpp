// Scoring of the five question types, points, marks and what the user is
// shown after an answer and at the end.
#include "EngineFixture.h"

namespace mirvex::testing {
namespace {

// Turns the engine's cp1251 texts into UTF-8, so that they can be compared with the plain Russian
// literals in this file.
std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

// Returns an empty result whose ResultKind byte carries the question type. The "wrong kind" case
// shows that a single-choice question given a multiple-choice result scores 0 of 0 points and
// reports no index.
TQuestionResult Kind(TQuestionType type) {
    TQuestionResult r;
    r.ResultKind = static_cast<std::uint8_t>(type);
    return r;
}

// Each case builds a fresh session with one question and answers it with Give. It then checks the
// question's maximum and earned points, the saved outcome and, when Variable is set, the text of
// that last-answer variable.
TEST(EngineScoring, EachQuestionTypeAgainstItsKey) {
    const std::string sep = "\xC2\xA6";  // the synonym separator
    using Q = TQuestionType;
    const auto single = MakeQuestion(Q::SingleChoice, {{"a", 0}, {"b", 1}, {"c", 0}});
    const auto multi = MakeQuestion(Q::MultipleChoice, {{"a", 1}, {"b", 1}, {"c", 0}});
    const auto order = MakeQuestion(Q::Ordering, {{"first", 0}, {"second", 1}, {"third", 2}});
    const auto city = MakeQuestion(Q::TypedInput, {{("Москва" + sep + "Moscow").c_str(), 1}});
    // The penalty key "Мос" lies inside "Москва", so typing "Москва" matches both keys. The -1
    // then cancels the right key's point, giving 0 of 1.
    const auto both = MakeQuestion(Q::TypedInput, {{"Москва", 1}, {"Мос", -1}});
    // The left item L links to right items 1 and 2, so the maximum is 2. Linking "1 3" scores 0
    // rather than 1, so one wrong link voids the right one. "2  1", reordered and with a double
    // space, scores 2; "2" alone scores 1.
    const auto match = MakeQuestion(
        Q::Conformity, {{"L", 0, true, "L", "1 2"}, {"one", 0, false, "1"}, {"two", 0, false, "2"}, {"three", 0, false, "3"}});

    using Answer = std::function<TQuestionResult(const TServerPleaseAnswerQuestion&)>;
    // A null text sends -1, meaning nothing chosen. The variable then reads "-1" and the outcome
    // is Wrong. For "b" it reads "2", its number in the key counting from 1.
    const auto pick = [](const char* text) -> Answer {
        return [text](const TServerPleaseAnswerQuestion& q) {
            TQuestionResult r = Kind(Q::SingleChoice);
            r.SingleAnswer = text ? PositionOf(q, text) : -1;
            return r;
        };
    };
    // The checkbox vector is sized to the answers on screen and starts all zero. Each chosen
    // text's on-screen position is then set to 1.
    const auto tick = [](std::vector<const char*> texts) -> Answer {
        return [texts](const TServerPleaseAnswerQuestion& q) {
            TQuestionResult r = Kind(Q::MultipleChoice);
            r.Checked.assign(static_cast<std::size_t>(q.Answers.Count()), 0);
            for (const char* t : texts) r.Checked[static_cast<std::size_t>(PositionOf(q, t))] = 1;
            return r;
        };
    };
    // Lists on-screen positions in the order the user arranges them. Choosing first, third, second
    // shows up in the variable as "1, 3, 2".
    const auto arrange = [](std::vector<const char*> texts) -> Answer {
        return [texts](const TServerPleaseAnswerQuestion& q) {
            TQuestionResult r = Kind(Q::Ordering);
            for (const char* t : texts) r.Ordered.push_back(PositionOf(q, t));
            return r;
        };
    };
    // The text goes through Cp1251 like every other text these tests hand to the engine. The
    // expected variable value is compared after U turns it back.
    const auto type = [](const char* text) -> Answer {
        return [text](const TServerPleaseAnswerQuestion&) {
            TQuestionResult r = Kind(Q::TypedInput);
            r.TypedText = Cp1251(text);
            return r;
        };
    };
    // Sends a single row: left item "L" linked to the right items named by the space-separated ids
    // in links.
    const auto link = [](const char* links) -> Answer {
        return [links](const TServerPleaseAnswerQuestion&) {
            TQuestionResult r = Kind(Q::Conformity);
            r.Conformity = {{true, links, "L"}};
            return r;
        };
    };

    // Max and User are the expected SysCurQuestMaxPoints and SysCurQuestUserPoints after the
    // session. A null Variable skips the variable check.
    struct Case {
        const char* Name;
        const TTestQuestion* Question;
        Answer Give;
        std::int64_t Max, User;
        TOutcome Outcome;
        const char* Variable;  // a last-answer variable and its value
        const char* Value;
    };
    const Case cases[] = {
        {"single right", single.get(), pick("b"), 1, 1, TOutcome::Right, "SysLastUserAnswerIndex", "2"},
        {"single none", single.get(), pick(nullptr), 1, 0, TOutcome::Wrong, "SysLastUserAnswerIndex", "-1"},
        {"multi both", multi.get(), tick({"a", "b"}), 2, 2, TOutcome::Right, "SysLastUserAnswerIndexes", "1, 2"},
        {"multi one", multi.get(), tick({"b"}), 2, 1, TOutcome::PartlyRight, "SysLastUserAnswerIndexes", "2"},
        {"multi with a wrong one", multi.get(), tick({"a", "b", "c"}), 2, 0, TOutcome::Wrong, "SysLastUserAnswerIndexes",
         "1, 2, 3"},
        {"order right", order.get(), arrange({"first", "second", "third"}), 1, 1, TOutcome::Right,
         "SysLastUserAnswerOrders", "1, 2, 3"},
        {"order misplaced", order.get(), arrange({"first", "third", "second"}), 1, 0, TOutcome::Wrong,
         "SysLastUserAnswerOrders", "1, 3, 2"},
        {"typed contained", city.get(), type("г. москва"), 1, 1, TOutcome::Right, "SysLastUserInputText", "г. москва"},
        {"typed other script", city.get(), type("I live in MOSCOW"), 1, 1, TOutcome::Right, nullptr, nullptr},
        {"typed missing", city.get(), type("Мск"), 1, 0, TOutcome::Wrong, nullptr, nullptr},
        {"typed penalty cancels", both.get(), type("Москва"), 1, 0, TOutcome::Wrong, nullptr, nullptr},
        {"match one wrong link", match.get(), link("1 3"), 2, 0, TOutcome::Wrong, "SysLastUserAnswerConfs", "L=1, 3"},
        {"match right", match.get(), link("2  1"), 2, 2, TOutcome::Right, "SysLastUserAnswerConfs", "L=2, 1"},
        {"match partly", match.get(), link("2"), 2, 1, TOutcome::PartlyRight, nullptr, nullptr},
        // A result for another question type: nothing of nothing.
        {"wrong kind", single.get(), [](const auto&) { return Kind(Q::MultipleChoice); }, 0, 0, TOutcome::Right,
         "SysLastUserAnswerIndex", "-1"},
    };
    // Each case gets its own rig, so points and variables from one session cannot carry into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSessionRig rig;
        rig.Add(*c.Question);
        rig.AnswerAll(c.Give);
        ASSERT_TRUE(rig.RunSession());
        EXPECT_EQ(VarInt(rig.Sys("SysCurQuestMaxPoints")), c.Max);
        EXPECT_EQ(VarInt(rig.Sys("SysCurQuestUserPoints")), c.User);
        ASSERT_EQ(rig.Saved().Answers.size(), 1u);
        EXPECT_EQ(rig.Saved().Answers[0].Outcome, c.Outcome);
        if (c.Variable) {
            // value_or("?") turns a missing or non-text variable into a failed comparison instead
            // of an empty optional.
            EXPECT_EQ(U(VarText(rig.Sys(c.Variable)).value_or("?")), c.Value);
        }
    }
}

// Each case checks that the log holds the exact entry for one answer: the user's answer rendered
// in words, then the current mark with a comma and three decimals.
TEST(EngineScoring, AnswerLogTextsOfEachType) {
    using Q = TQuestionType;
    struct Case {
        std::unique_ptr<TTestQuestion> Question;
        std::function<TQuestionResult(const TServerPleaseAnswerQuestion&)> Give;
        const char* Text;
    };
    const Case cases[] = {
        {MakeQuestion(Q::MultipleChoice, {{"a", 1}, {"b", 1}, {"c", 0}}),
         [](const TServerPleaseAnswerQuestion&) {
             TQuestionResult r = Kind(Q::MultipleChoice);
             // Ticks are given by position here, not by text. The log lists "a" and "c",
             // renumbered 1 and 2 in the order of the ticks.
             r.Checked = {1, 0, 1};
             return r;
         },
         "Ответ пользователя: 1. \"a\"\r\n2. \"c\"\r\nТекущая оценка    0,000"},
        {MakeQuestion(Q::Ordering, {{"a", 0}, {"b", 1}}),
         [](const TServerPleaseAnswerQuestion& q) {
             TQuestionResult r = Kind(Q::Ordering);
             // The log numbers the texts in the order the user placed them, not by their key
             // order.
             r.Ordered = {PositionOf(q, "b"), PositionOf(q, "a")};
             return r;
         },
         "Ответ пользователя: 1. \"b\"\r\n2. \"a\"\r\nТекущая оценка    0,000"},
        {MakeQuestion(Q::TypedInput, {{"x", 1}}),
         [](const TServerPleaseAnswerQuestion&) {
             TQuestionResult r = Kind(Q::TypedInput);
             r.TypedText = Cp1251("ответ");
             return r;
         },
         "Ответ пользователя: Пользователь ввел строку \"ответ\"\r\nТекущая оценка    0,000"},
        {MakeQuestion(Q::Conformity, {{"L1", 0, true, "A", "1"}, {"L2", 0, true, "B", "2"}, {"R1", 0, false, "1"},
                                      {"R2", 0, false, "2"}}),
         [](const TServerPleaseAnswerQuestion&) {
             TQuestionResult r = Kind(Q::Conformity);
             // The log shows right items by their texts, not their ids. The numbering runs across
             // the whole answer: (1) under L1, then (2) and (3) under L2.
             r.Conformity = {{true, "2", "A"}, {true, "1 2", "B"}};
             return r;
         },
         "Ответ пользователя: Ответ \"L1\" ассоциируется с: (1)\"R2\" Ответ \"L2\" ассоциируется с: (2)\"R1\" "
         "(3)\"R2\" Текущая оценка    0,000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TSessionRig rig;
        rig.Add(*c.Question);
        rig.AnswerAll(c.Give);
        ASSERT_TRUE(rig.RunSession());
        const auto log = rig.Entries(rig.Saved().Log);
        bool found = false;
        for (const auto& [code, message] : log) found |= message == c.Text;
        EXPECT_TRUE(found);
    }
}

// In every case Q1 is answered right, Q2 gets one of its two right keys, and Q3 is answered wrong.
// Rule selects CalcMarkRule, and Prios gives the three priorities.
TEST(EngineMarks, CountingAndScalingRules) {
    struct Case {
        std::uint8_t Rule;
        std::vector<std::int32_t> Prios;
        double Mark;
        const char* StrMark;
    };
    // Right, partly right (one of two) and wrong answers, in that order.
    const Case cases[] = {
        {0, {1, 1, 1}, 1.5, "1,5"},
        // 2 of 4 points.
        {1, {1, 1, 1}, 2.5, "2,5"},
        // Totals weighted by priority: 1×2 + 1×5 of 1×2 + 2×5 + 1×3.
        {1, {2, 5, 3}, 7.0 / 15 * 5, nullptr},
        // Scripts set the mark; without one it turns from "none" to 0.
        {2, {1, 1, 1}, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.Rule});
        TSessionRig rig;
        rig.Add(*MakeQuestion(TQuestionType::SingleChoice, {{"right", 1}, {"wrong", 0}}, "Q1"), 0, 0, c.Prios[0]);
        rig.Add(*MakeQuestion(TQuestionType::MultipleChoice, {{"a", 1}, {"b", 1}}, "Q2"), 0, 0, c.Prios[1]);
        rig.Add(*MakeQuestion(TQuestionType::SingleChoice, {{"right", 1}, {"wrong", 0}}, "Q3"), 0, 0, c.Prios[2]);
        rig.builder.Settings.CalcMarkRule = c.Rule;
        // Both keys of Q2 are right, so ticking either place earns exactly one of two points
        // whatever the shown order.
        rig.AnswerAll([](const TServerPleaseAnswerQuestion& q) {
            if (q.QuestionType == TQuestionType::MultipleChoice) {
                TQuestionResult r = Kind(TQuestionType::MultipleChoice);
                r.Checked = {1, 0};
                return r;
            }
            // CurrentQuestion is 1 only for Q1, so Q1 gets "right" and Q3 gets "wrong".
            return Single(PositionOf(q, q.CurrentQuestion == 1 ? "right" : "wrong"));
        });
        ASSERT_TRUE(rig.RunSession());
        EXPECT_NEAR(rig.Saved().Mark, c.Mark, 1e-12);
        if (c.StrMark) {
            EXPECT_EQ(rig.Saved().StrMark, c.StrMark);
        }
    }
}

TEST_F(EngineSession, ScalingRuleStaysWithinTheMarkRangeWithPriorities) {
    // 2 + 5 of 10 points, the last question (priority 3) wrong: 7/10 of 5.
    Add(*TwoChoices("Q1"), 0, 0, 2);
    Add(*TwoChoices("Q2"), 0, 0, 5);
    Add(*TwoChoices("Q3"), 0, 0, 3);
    builder.Settings.CalcMarkRule = 1;
    builder.Settings.MaxMark = 5;
    // Position 0 is answered on Q1 and Q2 and position 1 on Q3. The maximum of 10 is the sum of
    // the priorities 2 + 5 + 3, of which 7 are earned.
    AnswerAll([](const TServerPleaseAnswerQuestion& q) { return Single(q.CurrentQuestion == 3 ? 1 : 0); });
    ASSERT_TRUE(RunSession());
    EXPECT_DOUBLE_EQ(Saved().Mark, 3.5);
    EXPECT_EQ(Saved().StrMark, "3,5");
    EXPECT_EQ(VarInt(Sys("SysMaxAvailPoints")), 10);
    EXPECT_EQ(VarInt(Sys("SysCurUserPoints")), 7);
}

// The script overrides each answered question's points to 1 of 4 before they are added up. Two
// answers total 2 of 8, and 2/8 of MaxMark 10 gives 2.5. The outcomes follow the rewritten points,
// so both become PartlyRight even though the choice was the same.
TEST_F(EngineSession, AnswerScriptsMayRescoreBeforeThePointsAreTotalled) {
    Add(*TwoChoices("Q1"));
    Add(*TwoChoices("Q2"));
    builder.Settings.CalcMarkRule = 1;
    builder.Settings.MaxMark = 10;
    builder.Settings.AfterAnswerScript = "SysCurQuestMaxPoints := 4; SysCurQuestUserPoints := 1;";
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    EXPECT_EQ(VarInt(Sys("SysMaxAvailPoints")), 8);
    EXPECT_EQ(VarInt(Sys("SysCurUserPoints")), 2);
    EXPECT_DOUBLE_EQ(Saved().Mark, 2.5);
    EXPECT_EQ(Saved().Answers, (std::vector<TQuestionOutcome>{{0, TOutcome::PartlyRight}, {1, TOutcome::PartlyRight}}));
}

// Each mark entry reads: low mark, high mark, colour, name. put[0] is sent before any answer, so
// its string is empty. After the priority-0 question no points can be earned yet. After Q2 the
// mark is 1 of 1, or 5, which falls in Хорошо; the log entry with "5,000" is that answer's. After
// the wrong Q3 it is 1 of 2, or 2.5.
TEST_F(EngineSession, PremarkShowsTheScaleNameTheNumberOrNoMarkYet) {
    Add(*TwoChoices("free"), 0, 0, 0);  // priority 0: no points can be earned yet
    Add(*TwoChoices("Q2"));
    Add(*TwoChoices("Q3"));
    Add(*TwoChoices("Q4"));
    builder.Settings.CalcMarkRule = 1;
    builder.Settings.MaxMark = 5;
    builder.Settings.ShowPremark = true;
    builder.Settings.AddMark(Cp1251("0 2 255 Плохо"));
    builder.Settings.AddMark(Cp1251("3 5 32768 Хорошо"));
    AnswerAll([](const TServerPleaseAnswerQuestion& q) { return Single(q.CurrentQuestion == 3 ? 1 : 0); });
    ASSERT_TRUE(RunSession());
    const auto put = driver.Sent<TServerPleaseAnswerQuestion>();
    ASSERT_EQ(put.size(), 4u);
    EXPECT_EQ(put[0]->MarkString, "");
    EXPECT_EQ(U(put[1]->MarkString), "Оценка не определена");
    EXPECT_EQ(U(put[2]->MarkString), "Хорошо");
    EXPECT_EQ(put[2]->MarkColor, 32768);
    // 2.5 lies between the entries: it takes the entry of the whole mark 3.
    EXPECT_EQ(U(put[3]->MarkString), "Хорошо");
    EXPECT_EQ(put[3]->MarkColor, 32768);
    EXPECT_EQ(U(Saved().StrMark), "Хорошо");  // 2 of 3 points: 3.33
    EXPECT_TRUE(HasEntry(Saved().Log, 4, "Ответ пользователя: \"Верно\"\r\nТекущая оценка    5,000 (Хорошо)"));
}

// The only mark entry covers 0 to 5. Even so, the packets and SysCurrentMarkString stay empty when
// ShowPremark is off, and the saved StrMark is the plain number "2".
TEST_F(EngineSession, WithoutPremarkTheMarkStringStaysEmpty) {
    Add(*TwoChoices("Q1"));
    Add(*TwoChoices("Q2"));
    builder.Settings.AddMark(Cp1251("0 5 255 Любая"));
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    for (const auto* q : driver.Sent<TServerPleaseAnswerQuestion>()) EXPECT_EQ(q->MarkString, "");
    EXPECT_EQ(VarText(Sys("SysCurrentMarkString")).value_or("?"), "");
    EXPECT_EQ(Saved().StrMark, "2");
}

// Rule 2 sends a verdict message box after each answer. Rule 1 sends the right-answer window. Rule
// 0, tried only with a wrong answer, sends neither. The trace value is Rule × 10 + Pick, so 21
// means rule 2 with a wrong pick.
TEST(EngineAfterAnswer, VerdictMessageAndRightAnswerWindow) {
    struct Case {
        std::uint8_t Rule;
        std::int32_t Pick;  // 0 right, 1 wrong
    };
    for (const Case c : {Case{2, 0}, Case{2, 1}, Case{1, 0}, Case{1, 1}, Case{0, 1}}) {
        SCOPED_TRACE(int{c.Rule} * 10 + c.Pick);
        TSessionRig rig;
        rig.Add(*TwoChoices("Q1"));
        rig.Add(*TwoChoices("Q2"));
        rig.builder.Settings.ShowAnswerRule = c.Rule;
        rig.builder.Settings.AnswerAutoCloseSecs = 4;
        int step = 0;
        // step counts the questions put on screen. The first is skipped and Q1 comes back at the
        // end, so two answers follow: Q2 and then Q1.
        rig.driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
            if (++step == 1) return rig.driver.Skip(q);  // a skip shows nothing
            return rig.driver.Answer(q, Single(c.Pick));
        };
        ASSERT_TRUE(rig.RunSession());
        const auto boxes = rig.driver.Sent<TServerPleaseAnswerMessageBox>();
        const auto windows = rig.driver.Sent<TServerPleaseWatchRightAnswer>();
        const std::size_t answered = 2;
        EXPECT_EQ(boxes.size(), c.Rule == 2 ? answered : 0u);
        EXPECT_EQ(windows.size(), c.Rule == 1 ? answered : 0u);
        if (c.Rule == 2 && !boxes.empty()) {
            const TServerPleaseAnswerMessageBox& b = *boxes[0];
            EXPECT_EQ(U(b.MessageText), c.Pick == 0 ? "ПРАВИЛЬНО!" : "НЕВЕРНО!");
            EXPECT_EQ(b.FontColor, c.Pick == 0 ? 0x8000 : 0xFF);
            EXPECT_EQ(U(b.Caption), "Результат");
            EXPECT_EQ(b.ButtonCaptions, "OK");
            EXPECT_EQ(b.DialogWidth, 280);
            EXPECT_EQ(b.FontSize, 16);
            EXPECT_EQ(b.AutoCloseSecs, 4);
            EXPECT_FALSE(b.UseRichText);
        }
        if (c.Rule == 1 && !windows.empty()) {
            const TServerPleaseWatchRightAnswer& w = *windows[0];
            // Outcome is 2 for a right answer and 0 for a wrong one.
            EXPECT_EQ(w.DialogWidth, -70);
            EXPECT_EQ(w.Outcome, c.Pick == 0 ? 2 : 0);
            // The key goes with a wrong answer only.
            ASSERT_EQ(w.Answers.Count(), c.Pick == 0 ? 0 : 2);
            if (c.Pick == 1) {
                // The position of "Верно" is taken from the first question packet, as the user saw
                // it. The window's key marks that same position with Priority 1.
                const int right = PositionOf(*rig.driver.Sent<TServerPleaseAnswerQuestion>()[0], "Верно");
                EXPECT_EQ(w.Answers.Items(right)->Priority, 1);
            }
            EXPECT_TRUE(rig.HasEntry(rig.Saved().Log, 0, "Пользователю показан правильный ответ.\r\n"));
        }
    }
}

// Rule 0 sends both the mark text and the result window. Rule 1 sends the text if the matching
// entry has one, and otherwise the window. Rule 2 sends neither. The trace value is Rule × 10 +
// MarkHasText.
TEST(EngineResult, ShowResultRuleChoosesMarkTextAndResultWindow) {
    struct Case {
        std::uint8_t Rule;
        bool MarkHasText;
        std::size_t Texts, Windows;
    };
    const Case cases[] = {{0, true, 1, 1}, {1, true, 1, 0}, {1, false, 0, 1}, {2, true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.Rule} * 10 + c.MarkHasText);
        TSessionRig rig;
        rig.Add(*TwoChoices("Q1"));
        rig.builder.Settings.ShowResultRule = c.Rule;
        // An entry that matches without a text is passed over.
        rig.builder.Settings.AddMark(Cp1251("1 1 255 Без текста"));
        // This entry also covers mark 1 and comes after the textless one, which is passed over.
        // Present decides whether this entry has a text to send.
        TUserTextWithAttach* text = rig.builder.Settings.AddMark(Cp1251("1 5 32768 Итог"));
        text->Present = c.MarkHasText;
        SetText(text->Text.RichText, "Оценка $SysCurrentMark$");
        rig.AnswerAll([](const auto&) { return Single(0); });
        ASSERT_TRUE(rig.RunSession());
        const auto texts = rig.driver.Sent<TServerPleaseAnswerUserText>();
        EXPECT_EQ(texts.size(), c.Texts);
        EXPECT_EQ(rig.driver.Sent<TServerPleaseWatchTestResult>().size(), c.Windows);
        if (!texts.empty()) {
            EXPECT_EQ(U(texts[0]->Caption), "Итог");
            EXPECT_EQ(texts[0]->ButtonCaptions, "");
            EXPECT_EQ(texts[0]->AutoCloseSecs, 0);
            EXPECT_EQ(texts[0]->DialogWidth, 500);
            // Values lists the variables named in the text as name=value lines ending in CRLF.
            // SysCurrentMark is 1 after one right answer.
            EXPECT_EQ(texts[0]->Values.Text, "SysCurrentMark=1\r\n");
        }
    }
}

}  // namespace
}  // namespace mirvex::testing

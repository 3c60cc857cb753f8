// Packages built on disk and whole sessions driven through the headless
// user-interface end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ScratchFolder.h"
#include "engine/SessionDriver.h"
#include "engine/VariantMath.h"
#include "package/PackageBuilder.h"
#include "statistics/TestingLog.h"
#include "util/Cp1251.h"
#include "util/UtilsUnit.h"

namespace mirvex::testing {

// One answer as MakeQuestion copies it into a question. Text has no default, so every braced draft
// must give it first. The matching fields default to a right-hand item with an empty identifier
// and no links.
struct TAnswerDraft {
    const char* Text;  // UTF-8
    std::int32_t Priority = 0;
    // Matching questions: left item, its identifier and its links.
    bool IsLeft = false;
    const char* Ident = "";
    const char* Links = "";
};

// Converts the UTF-8 text to CP1251 and splits it into lines for PlainText. RtfData is emptied, so
// the plain lines are the only content the text carries.
inline void SetText(TRTFText& text, const std::string& utf8) {
    text.PlainText = SplitLines(Cp1251(utf8));
    text.RtfData.clear();
}

// Drafts become answers in the order given, each appended with Answers.Add. Priority is copied
// unchanged. The grading tests use it as an answer's points in choice questions and as the right
// place in ordering questions (0, 1, 2 …).
inline std::unique_ptr<TTestQuestion> MakeQuestion(TQuestionType type, const std::vector<TAnswerDraft>& answers,
                                                   const std::string& text = "Вопрос") {
    auto q = std::make_unique<TTestQuestion>();
    q->QuestionType = type;
    SetText(q->RichText, text);
    for (const TAnswerDraft& draft : answers) {
        TTestAnswer* a = q->Answers.Add();
        SetText(a->RichText, draft.Text);
        a->Priority = draft.Priority;
        a->Conformity.IsLeft = draft.IsLeft;
        a->Conformity.Ident = draft.Ident;
        a->Conformity.Links = draft.Links;
    }
    return q;
}

// Single choice: answer 0 right (priority 1), answer 1 wrong.
inline std::unique_ptr<TTestQuestion> TwoChoices(const std::string& text) {
    return MakeQuestion(TQuestionType::SingleChoice, {{"Верно", 1}, {"Неверно", 0}}, text);
}

// A single-choice reply naming a display position. PositionOf supplies that position, and a -1
// from it is passed through unchanged.
inline TQuestionResult Single(std::int32_t position) {
    TQuestionResult r;
    r.ResultKind = 0;
    r.SingleAnswer = position;
    return r;
}

// The display position of the answer whose plain text is `utf8`.
inline std::int32_t PositionOf(const TServerPleaseAnswerQuestion& q, const std::string& utf8) {
    // Compares in CP1251, after trimming trailing CR/LF from each answer, against the order in the
    // packet as sent. That order can differ from the package order. The first match wins, and -1
    // means no answer has that text.
    const std::string wanted = Cp1251(utf8);
    for (int i = 0; i < q.Answers.Count(); ++i)
        if (TrimTrailingCrLf(q.Answers.Items(i)->RichText.Text()) == wanted) return i;
    return -1;
}

// One session: its package, the driver and the test file.
class TSessionRig {
public:
    // Seeds the engine's random generator with a fixed value so that shuffles repeat from run to
    // run. A test can reseed it before RunSession. ProgramFolder points into the scratch folder,
    // so the session writes its files there.
    TSessionRig() : folder("engine") {
        builder.Settings.TimeLimitRule = 0;
        builder.SetIdentity("{00000000-0000-0000-0000-00000000C0DE}");
        driver.Engine().Random.seed(12345);
        driver.Engine().ProgramFolder = folder.string();
    }

    // Adds a question to the package; `category` and `ticket` are catalogue ids.
    void Add(const TTestQuestion& q, std::int32_t category = 0, std::int32_t ticket = 0, std::int32_t prio = 1,
             bool on = true) {
        // The counter numbers entries Q1, Q2, … across calls, so every added question gets its own
        // entry name. The catalogue text is the question's own text with trailing CR/LF trimmed.
        TFullQuestionInfo info;
        info.TurnOn = on;
        info.Category = category;
        info.Ticket = ticket;
        info.Prio = prio;
        info.Text = TrimTrailingCrLf(q.RichText.Text());
        info.EntryName = "Q" + std::to_string(++questions);
        builder.AddQuestion(info, q);
    }

    // Writes the package and runs a session on it.
    bool RunSession() {
        // The package is written from the builder here. Any change to builder.Settings must
        // therefore come before this call, and the tests make theirs after Add. The call returns
        // false if writing, loading or the run fails.
        const std::string path = folder.Path("test.mtp");
        if (!builder.Write(path).Ok()) return false;
        if (!file.LoadFromPackage(path)) return false;
        return driver.Run(file);
    }

    // Answers every question with `answer` (as a function of the packet).
    void AnswerAll(std::function<TQuestionResult(const TServerPleaseAnswerQuestion&)> answer) {
        // The rig is captured by pointer and `answer` by value. driver.Answer turns each result
        // into the reply packet for that question.
        driver.OnQuestion = [this, answer](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
            return driver.Answer(q, answer(q));
        };
    }

    TVariant Sys(const char* name) { return driver.Engine().Scripts.ReadSystemValue(name); }
    TTestingProcessInfo& Process() { return driver.Engine().Process; }
    const TSingleRecord& Saved() {
        // Exactly one saved record is expected per session. With none, a static empty record is
        // returned so the checks that follow can still run. With several, the last one is used.
        EXPECT_EQ(driver.Host.Saved.size(), 1u);
        static const TSingleRecord none;
        return driver.Host.Saved.empty() ? none : driver.Host.Saved.back();
    }
    std::vector<std::int32_t> PutNumbers() {
        std::vector<std::int32_t> out;
        // The CurrentQuestion number of each question packet, in the order the packets were sent.
        for (const auto* q : driver.Sent<TServerPleaseAnswerQuestion>()) out.push_back(q->CurrentQuestion);
        return out;
    }
    std::vector<std::string> PutTexts() {
        std::vector<std::string> out;
        for (const auto* q : driver.Sent<TServerPleaseAnswerQuestion>())
            out.push_back(Cp1251ToUtf8(TrimTrailingCrLf(q->Text.RichText.Text())));
        return out;
    }

    // A log's entries as code and UTF-8 message.
    static std::vector<std::pair<int, std::string>> Entries(const std::string& log) {
        std::vector<std::pair<int, std::string>> out;
        // Splits a log into its entries and turns each message from CP1251 into UTF-8.
        for (const TLogEntry& e : SplitLog(log)) out.emplace_back(e.Code, Cp1251ToUtf8(e.Message));
        return out;
    }
    // True only when a single entry matches both the code and the exact message.
    static bool HasEntry(const std::string& log, int code, const std::string& utf8) {
        for (const auto& [c, m] : Entries(log))
            if (c == code && m == utf8) return true;
        return false;
    }

    // Members are built in declaration order and destroyed in reverse, so the folder exists before
    // the constructor body uses it and outlives the driver and the file.
    TScratchFolder folder;
    TPackageBuilder builder;
    TSessionDriver driver;
    TTestFile file;
    // Numbers the entries that Add creates.
    int questions = 0;
};

// A gtest fixture with a rig. The grading cases build a fresh TSessionRig for each case instead.
class EngineSession : public ::testing::Test, public TSessionRig {};

}  // namespace mirvex::testing

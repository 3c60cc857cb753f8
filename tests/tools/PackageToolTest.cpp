// mirvex-build package: the demo and the format's features land where a
// package keeps them, the identity is written back, and every kind of
// error is reported at its place with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ToolTest.h"
#include "package/ZipArchive.h"
#include "package/ZipTest.h"
#include "util/Cp1251.h"
#include "util/UtilsUnit.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;

class PackageToolTest : public TToolTest {
protected:
    // Rewrites src/test.yaml on every call and returns the folder. The folder is shared, so files
    // written by earlier cases in the same test (end.pas, icon.png) stay beside the new test.yaml.
    // Binary mode keeps the YAML's bytes exactly as given, with no newline translation, so
    // reported lines and columns match the literal.
    std::string Source(const std::string& yaml) {
        fs::create_directories(m_dir / "src");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before any Build reads it.
        std::ofstream(m_dir / "src" / "test.yaml", std::ios::binary) << yaml;
        return (m_dir / "src").string();
    }
    // Both paths are wrapped in single quotes inside the command line that Run executes, so
    // folders with spaces or Cyrillic names pass through as one argument each.
    RunResult Build(const std::string& source, const std::string& out) {
        return Run("package '" + source + "' -o '" + out + "'");
    }
    // One output path serves every build in a test. Tests that check nothing was written must
    // delete it first, as the error loop does.
    std::string Out() const { return (m_dir / "out.mxt").string(); }
};

// Builds the bundled demo and reads it back through TZipTest, checking that each YAML feature
// reached the field a package reader uses.
TEST_F(PackageToolTest, DemoLandsWhereAPackageKeepsItsParts) {
    const RunResult r = Build(MIRVEX_DEMO_SOURCE, Out());
    ASSERT_EQ(r.status, 0) << r.err;
    // Unlike the teacher's test, the demo must build with no warning at all.
    EXPECT_EQ(r.err.find("предупреждение"), std::string::npos) << r.err;
    TZipTest package;
    ASSERT_TRUE(package.Open(Out(), "", true));
    // The demo's test.yaml already carries this identity, so packaging must keep it unchanged
    // rather than generate one.
    EXPECT_EQ(package.TestIdentity(), "{6D1F3C52-7A0B-4E4B-9C1D-2B7E5A9F0C31}");
    ASSERT_EQ(package.Count(), 5);
    EXPECT_EQ(package.Category(0), 1);
    EXPECT_EQ(package.Prio(0), 1);
    EXPECT_EQ(Cp1251ToUtf8(package.Text(0)), "Столица России");
    // Categories are kept as "id=name" lines in Cp1251, so the expected list is converted before
    // comparing.
    EXPECT_EQ(package.Categories(), (TStringList{Cp1251("1=География"), Cp1251("2=Природа")}));

    const TTestSettings& s = package.Settings();
    EXPECT_EQ(s.TimeLimitRule, 1);
    EXPECT_EQ(s.ShowAnswerRule, 2);
    EXPECT_EQ(s.AnswerAutoCloseSecs, 2);
    EXPECT_TRUE(s.RandomizeAnswers);
    EXPECT_EQ(s.CalcMarkRule, 1);
    EXPECT_DOUBLE_EQ(s.MaxMark, 5.0);
    EXPECT_EQ(s.ShowResultRule, 0);
    EXPECT_EQ(s.SelectQuestsRule, 0);  // a default kept
    ASSERT_EQ(s.MarkCount(), 3);
    const TMarkDescription bad = s.GetMark(0);
    EXPECT_EQ(bad.Low, 0);
    EXPECT_EQ(bad.High, 2);
    EXPECT_EQ(bad.Colour, 0x0000C0);  // #C00000 as 0x00BBGGRR
    EXPECT_EQ(Cp1251ToUtf8(bad.Text), "Неудовлетворительно");
    // ASSERT stops the test here when the mark has no text object, so the next line never
    // dereferences a null pointer.
    ASSERT_TRUE(bad.TextObject && bad.TextObject->Present);
    EXPECT_NE(Cp1251ToUtf8(bad.TextObject->Text.RichText.Text()).find("$SysCurUserPoints$"), std::string::npos);
    EXPECT_NE(Cp1251ToUtf8(s.StartScript).find("Демонстрационный прогон"), std::string::npos);
    EXPECT_FALSE(s.AfterAnswerScript.empty());

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void. The index is streamed so a failure names the question.
    const auto q = [&](int i) {
        auto question = package.LoadQuestion(i);
        EXPECT_NE(question, nullptr) << i;
        return question;
    };
    // Rich text's plain form ends with CR/LF; trimming it and converting from Cp1251 lets answers
    // compare against plain UTF-8 literals.
    const auto text = [](const TTextWithAttaches& t) { return Cp1251ToUtf8(TrimTrailingCrLf(t.RichText.Text())); };
    const auto single = q(0);
    EXPECT_EQ(single->QuestionType, TQuestionType::SingleChoice);
    EXPECT_EQ(single->TimeLimit, 60);
    ASSERT_EQ(single->Answers.Count(), 4);
    EXPECT_EQ(text(*single->Answers.Items(0)), "Москва");
    // For a single-choice question the answer with points gets priority 1 and the others 0.
    EXPECT_EQ(single->Answers.Items(0)->Priority, 1);
    EXPECT_EQ(single->Answers.Items(1)->Priority, 0);
    // The RTF bytes are searched for the \b control word, which shows the Markdown bold became RTF
    // bold.
    EXPECT_NE(std::string(single->RichText.RtfData.begin(), single->RichText.RtfData.end()).find("\\b"),
              std::string::npos);  // the Markdown bold

    const auto multi = q(1);
    ASSERT_EQ(multi->Attachments.Count(), 2);
    const TAttach& picture = *multi->Attachments.Items(0);
    EXPECT_EQ(picture.Kind, TAttachKind::Picture);
    EXPECT_EQ(picture.FileName, "landscape.png");
    EXPECT_EQ(picture.FitMode, TFitMode::Proportional);
    // Attachments embed the whole file, so the stored size equals the source file's size on disk.
    EXPECT_EQ(picture.FileData.size(), fs::file_size(fs::path(MIRVEX_DEMO_SOURCE) / "landscape.png"));
    const TAttach& video = *multi->Attachments.Items(1);
    EXPECT_EQ(video.Kind, TAttachKind::Video);
    EXPECT_EQ(video.FileName, "sun.webm");
    EXPECT_EQ(video.PlayMode, TPlayMode::AutoWithPanel);
    EXPECT_EQ(video.Width, 160);
    EXPECT_EQ(video.Height, 120);
    EXPECT_EQ(video.FileData.size(), fs::file_size(fs::path(MIRVEX_DEMO_SOURCE) / "sun.webm"));

    const auto order = q(2);
    ASSERT_EQ(order->Answers.Count(), 4);
    // An order question stores the correct place as Priority, counting 0 to 3 in stored order.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(order->Answers.Items(i)->Priority, i);
    EXPECT_EQ(text(*order->Answers.Items(0)), "Енисей");

    const auto typed = q(3);
    ASSERT_EQ(typed->Answers.Count(), 1);
    // All typed variants become a single plain-text line, joined with the ¦ separator.
    EXPECT_EQ(typed->Answers.Items(0)->RichText.PlainText, TStringList{Cp1251("камертон¦tuning fork")});
    ASSERT_EQ(typed->Attachments.Count(), 1);
    EXPECT_EQ(typed->Attachments.Items(0)->Kind, TAttachKind::Sound);
    EXPECT_EQ(typed->Attachments.Items(0)->PlayMode, TPlayMode::AutoWithPanel);

    const auto matching = q(4);
    // Both matching columns share one answer list. Items 0 to 2 are left items, and each item's
    // Links holds the ids of the right items it pairs with. Item 3 onward are right items.
    ASSERT_EQ(matching->Answers.Count(), 7);
    const TTestAnswer& france = *matching->Answers.Items(0);
    EXPECT_TRUE(france.Conformity.IsLeft);
    EXPECT_EQ(france.Conformity.Ident, "fr");
    EXPECT_EQ(france.Conformity.Links, "paris");
    EXPECT_FALSE(matching->Answers.Items(3)->Conformity.IsLeft);
    EXPECT_EQ(matching->Answers.Items(3)->Conformity.Ident, "paris");
    EXPECT_EQ(text(*matching->Answers.Items(6)), "Рим");
}

// The source has no identity key, so the first build must invent one and write it back into
// test.yaml.
TEST_F(PackageToolTest, FirstBuildGivesTheTestAnIdentityAndKeepsIt) {
    const std::string source = Source(
        "protection: readonly\n"
        "tickets: [{id: 3, name: \"Билет 3\"}]\n"
        "pictures: {icon: icon.png}\n"
        "values: [{name: Bonus, kind: float, value: 0.5, readonly: true}]\n"
        "extra_texts: [\"Подсказка\", {rtf: hint.rtf}]\n"
        "questions:\n"
        "  - {id: First, type: typed, text: \"Город?\", ticket: 3, priority: 2, enabled: false,\n"
        "     answers: [{variants: [Москва], points: 2}, {variants: [Мск], points: -1}]}\n"
        "  - {type: single, text: \"Да?\", answers: [{text: да, points: 1}, нет],\n"
        "     scripts: {question: {file: q.pas}, answer: \"SysCurQuestUserPoints := 0;\"}}\n");
    // Only the icon's name and presence are checked below, so its bytes need not form a real
    // image.
    WriteText("src/icon.png", "\x89PNG fake");
    WriteText("src/hint.rtf", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'ee\\'e4\\'f1\\'ea\\'e0\\'e7\\'ea\\'e0 RTF\\par}");
    WriteText("src/q.pas", "if SysCurQuestPrio > 1 then AddLineToLog('вес ' + FloatToStr(Bonus));\n");
    ASSERT_EQ(Build(source, Out()).status, 0);
    const std::string yaml = ReadAll(fs::path(source) / "test.yaml");
    // rfind with position 0 works as a starts-with test: the identity line must be the file's
    // first line.
    ASSERT_EQ(yaml.rfind("identity: \"{", 0), 0u) << yaml;
    // Offset 11 skips `identity: "` (9 + 1 + 1 characters). The length 38 covers the braced GUID:
    // 32 hex digits, 4 dashes and 2 braces.
    const std::string identity = yaml.substr(11, 38);

    TZipTest package;
    ASSERT_TRUE(package.Open(Out(), "", true));
    EXPECT_EQ(package.TestIdentity(), identity);
    EXPECT_EQ(package.Protection(), TProtectionState::ReadOnly);
    EXPECT_EQ(package.Tickets(), TStringList{Cp1251("3=Билет 3")});
    EXPECT_EQ(package.Info(0)->EntryName, "First");
    // TurnOn is false because the question says enabled: false.
    EXPECT_FALSE(package.TurnOn(0));
    EXPECT_EQ(package.Ticket(0), 3);
    EXPECT_EQ(package.Prio(0), 2);
    const TTestSettings& s = package.Settings();
    ASSERT_EQ(s.ScriptValues.Count(), 1);
    EXPECT_EQ(s.ScriptValues.Items(0)->ValueKind, TScriptValueKind::Float);
    EXPECT_TRUE(s.ScriptValues.Items(0)->ReadOnly);
    ASSERT_EQ(s.ExtraTexts.Count(), 2);
    // Index 1 is the extra text loaded from hint.rtf; only its plain text is compared.
    EXPECT_EQ(s.ExtraTexts.Items(1)->RichText.PlainText, TStringList{Cp1251("Подсказка RTF")});
    std::string name;
    TMemoryStream icon;
    // The icon named under pictures is read back from slot 1.
    ASSERT_TRUE(package.Picture(1, name, icon));
    EXPECT_EQ(name, "icon.png");
    const auto second = package.LoadQuestion(1);
    ASSERT_NE(second, nullptr);
    // The question script is read from q.pas and stored in Cp1251, hence the conversion before the
    // search.
    EXPECT_NE(Cp1251ToUtf8(second->QuestionScript).find("FloatToStr(Bonus)"), std::string::npos);
    EXPECT_EQ(second->AnswerScript, "SysCurQuestUserPoints := 0;");

    // The next build keeps the identity.
    ASSERT_EQ(Build(source, Out()).status, 0);
    // The second build finds the identity present and leaves test.yaml byte-identical.
    EXPECT_EQ(ReadAll(fs::path(source) / "test.yaml"), yaml);
}

// Every entry of both archives, by name, with its bytes.
std::map<std::string, TBytes> Entries(const std::string& path) {
    // operator[] creates each entry before Extract fills it. EXPECT is used because this helper
    // returns a value, which rules out ASSERT.
    std::map<std::string, TBytes> out;
    TZipArchive archive;
    EXPECT_TRUE(archive.Open(path).Ok()) << path;
    for (int i = 0; i < archive.Count(); ++i) EXPECT_TRUE(archive.Extract(i, out[archive.Entry(i).Name]).Ok());
    return out;
}

// Package, unpack, then package again must give identical archive entries, first for the demo and
// then for a source with features the demo lacks.
TEST_F(PackageToolTest, UnpackThenPackageGivesTheSamePackage) {
    // The demo, and a package with what the demo lacks.
    const std::string features = Source(
        "identity: \"{00000000-0000-0000-0000-0000000000AB}\"\n"
        "protection: protected\n"
        "description: {rtf: d.rtf}\n"
        "tickets: [{id: 3, name: \"Билет 3\"}]\n"
        "pictures: {background: \"фон.png\"}\n"
        "values: [{name: Bonus, kind: integer, value: 7, description: \"Бонус\"}, {name: On, kind: boolean, value: true}]\n"
        "extra_texts: [\"Подсказка\"]\n"
        "marks: [{low: 0, high: 5, color: 255, name: \"Любая\"}]\n"
        "questions:\n"
        "  - {id: First, type: typed, text: \"Город?\", ticket: 3, priority: 2, enabled: false,\n"
        "     answers: [{variants: [Москва, Moscow], points: 2}]}\n"
        "  - type: order\n"
        "    text: \"Порядок\"\n"
        "    answers: [{text: b, place: 2}, {text: a, place: 1}, {text: c, place: 3}]\n"
        "    extra_texts: [{markdown: \"*x*\", attachments: [{file: \"фон.png\", kind: picture, repeat: 2, width: 5}]}]\n"
        "    scripts: {question: \"AddLineToLog('q');\", answer: {file: a.pas}}\n");
    // Support files named by the features YAML: a description RTF, a background picture with a
    // Cyrillic file name, and an answer script.
    WriteText("src/d.rtf", "{\\rtf1\\ansi\\ansicpg1251 \\'ce\\'ef\\'e8\\'f1\\'e0\\'ed\\'e8\\'e5\\par}");
    WriteText("src/фон.png", "\x89PNG background");
    WriteText("src/a.pas", "AddLineToLog('ответ');\n");
    // first.mxt, second.mxt and the unpacked folder are reused by both passes. The unpacked folder
    // is removed each time, because unpack refuses a folder that already holds a source.
    for (const std::string& source : {std::string(MIRVEX_DEMO_SOURCE), features}) {
        SCOPED_TRACE(source);
        const std::string first = (m_dir / "first.mxt").string(), second = (m_dir / "second.mxt").string();
        const fs::path unpacked = m_dir / "unpacked";
        fs::remove_all(unpacked);
        ASSERT_EQ(Build(source, first).status, 0);
        const RunResult u = Run("unpack '" + first + "' -o '" + unpacked.string() + "'");
        ASSERT_EQ(u.status, 0) << u.err;
        const RunResult p = Build(unpacked.string(), second);
        ASSERT_EQ(p.status, 0) << p.err;
        // Sizes are compared first, so an entry present only in the second archive also fails; the
        // loop then checks names and bytes.
        const auto a = Entries(first), b = Entries(second);
        ASSERT_EQ(a.size(), b.size());
        for (const auto& [name, bytes] : a) {
            ASSERT_TRUE(b.count(name)) << name;
            EXPECT_EQ(bytes, b.at(name)) << name;
        }
    }
    // A folder that already holds a source is not overwritten.
    EXPECT_EQ(Run("unpack '" + (m_dir / "first.mxt").string() + "' -o '" + features + "'").status, 1);
    // A package that does not exist also gives status 1.
    EXPECT_EQ(Run("unpack '" + (m_dir / "missing.mxt").string() + "' -o '" + (m_dir / "x").string() + "'").status, 1);
}

// Each bad source must fail with status 1, print its message prefixed by the source folder's path,
// and leave no output file.
TEST_F(PackageToolTest, EveryKindOfErrorIsReportedAtItsPlaceAndNothingIsWritten) {
    struct Case {
        const char* Yaml;
        // Matched as a substring, so some cases give only a prefix, such as "test.yaml:4:" or a
        // message's first words.
        const char* Message;  // the whole "FILE:LINE:COL: error: ..." tail
    };
    // Columns are 1-based characters. In "  - {type: order, text: a, answers: [x, y], zzz: 1}" the
    // z of zzz is character 45. Replacing "a" with "Порядок" adds 6 characters, giving 51.
    // Counting bytes would give 58 instead, since each Cyrillic letter takes two bytes.
    const Case cases[] = {
        // An unknown key names the nearest key known at that place, or all of them.
        {"questions:\n  - type: single\n    txt: x\n",
         "test.yaml:3:5: ошибка: неизвестный ключ «txt» в вопросе; может быть, «text»?"},
        {"settings: {show_answers_rule: 1}\nquestions:\n  - {type: order, text: a, answers: [x, y]}\n",
         "test.yaml:1:12: ошибка: неизвестный ключ «show_answers_rule» в settings; может быть, «show_answer_rule»?"},
        {"questions:\n  - {type: order, text: a, answers: [x, y], zzz: 1}\n",
         "test.yaml:2:45: ошибка: неизвестный ключ «zzz» в вопросе; допустимы: id, type, text,"},
        {"questions:\n  - {type: single, text: a, answers: [{text: x, points: 0}, y]}\n",
         "test.yaml:2:38: ошибка: в вопросе с одним верным ответом нужен ответ с баллами"},
        // A missing file says where it was looked for.
        {"questions:\n  - type: multiple\n    text: a\n    answers:\n      - text: x\n        attachments: [nope.png]\n"
         "        points: 1\n",
         "test.yaml:6:23: ошибка: файл «nope.png» не найден; искали здесь: "},
        {"questions:\n  - type: matching\n    left: [{id: a, text: A, links: [x, zz]}]\n    right: [{id: x, text: X}]\n",
         "test.yaml:3:40: ошибка: «zz» — не id элемента правого столбца"},
        {"categories:\n  - {id: 1, name: A}\n  - {id: 1, name: B}\nquestions:\n  - {type: order, text: a, answers: [x, y]}\n",
         "test.yaml:3:10: ошибка: номер 1 уже встречался в categories"},
        // A script in test.yaml points into test.yaml: line and column.
        {"scripts:\n  start: |\n    var i: Integer;\n    i := 'text';\nquestions:\n  - {type: order, text: a, answers: [x, y]}\n",
         "test.yaml:4:"},
        {"scripts:\n  finish: |\n    AddLineToLog('a');\n    AddLineToLog(Missing);\n"
         "questions:\n  - {type: order, text: a, answers: [x, y]}\n",
         "test.yaml:4:18: ошибка: сценарий: неизвестное имя «Missing»"},
        {"questions:\n  - {type: order, text: a, answers: [x, y], scripts: {answer: \"AddLineToLog(Nope);\"}}\n",
         "test.yaml:2:77: ошибка: сценарий: неизвестное имя «Nope»"},
        // Columns count characters, as an editor does, not the bytes of the Cyrillic before them.
        {"questions:\n  - {type: order, text: Порядок, answers: [x, y], zzz: 1}\n",
         "test.yaml:2:51: ошибка: неизвестный ключ «zzz» в вопросе"},
        {"questions:\n  - {type: order, text: Порядок, answers: [x, y], scripts: {answer: \"AddLineToLog('Ы'); "
         "AddLineToLog(Nope);\"}}\n",
         "test.yaml:2:102: ошибка: сценарий: неизвестное имя «Nope»"},
        {"questions:\n  - {type: essay, text: a}\n", "test.yaml:2:12: ошибка: type: ожидается single, multiple, order, typed или matching"},
        {"questions: [\n", "test.yaml:2:1: ошибка: "},
        // YAML mistakes where they are, not where the parser gave up.
        {"questions:\n  - type: single\n    text: \"Столица?\n    answers:\n      - {text: \"Москва\", points: 1}\n",
         "test.yaml:3:11: ошибка: кавычка открыта здесь и не закрыта в этой строке"},
        {"questions:\n  - type: single\n    text: x\n\t  answers: [y]\n",
         "test.yaml:4:1: ошибка: табуляция в отступе"},
        {"questions:\n  - type: single\n    text: 'x\n", "test.yaml:3:11: ошибка: кавычка открыта здесь и не закрыта до конца файла"},
        {"settings: {time_limit_rule: 9}\nquestions:\n  - {type: order, text: a, answers: [x, y]}\n",
         "test.yaml:1:29: ошибка: значение должно быть от 0 до 5"},
        {"settings: {max_mark: пять}\nquestions:\n  - {type: order, text: a, answers: [x, y]}\n",
         "test.yaml:1:22: ошибка: «пять» — ожидается число"},
        {"questions:\n  - {type: order, text: a, category: 4, answers: [x, y]}\n",
         "test.yaml:2:38: ошибка: категории 4 нет в списке categories"},
        // Letter case does not matter to scripts, so not here either.
        {"values:\n  - {name: Total, kind: integer}\n  - {name: sysSaveResults, kind: boolean}\n"
         "questions:\n  - {type: order, text: a, answers: [x, y]}\n",
         "test.yaml:3:12: ошибка: «sysSaveResults» — имя системной переменной"},
    };
    // Each case rewrites src/test.yaml through Source, so the cases do not affect one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Yaml);
        const std::string source = Source(c.Yaml);
        // Deleting the output first means the absence check below proves this build wrote nothing,
        // not just an earlier one.
        fs::remove(Out());
        const RunResult r = Build(source, Out());
        EXPECT_EQ(r.status, 1);
        // The message must follow the full source path and a slash, so errors name the file by its
        // location.
        EXPECT_NE(r.err.find(source + "/" + c.Message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(Out()));
    }
    // A script in a file reports its own place.
    const std::string source = Source("scripts: {finish: {file: end.pas}}\nquestions:\n  - {type: order, text: a, answers: [x, y]}\n");
    WriteText("src/end.pas", "AddLineToLog('a');\nAddLineToLog(Missing);\n");
    const RunResult r = Build(source, Out());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("end.pas:2:14: ошибка: сценарий: неизвестное имя «Missing»"), std::string::npos) << r.err;
    // No test.yaml at all.
    fs::remove(fs::path(source) / "test.yaml");
    const RunResult none = Build(source, Out());
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("ошибка: нет файла test.yaml в папке"), std::string::npos) << none.err;
}

// These sources build with status 0; only warnings on stderr differ.
TEST_F(PackageToolTest, ScaleGapsAndLooseTypedVariantsAreWarnedAboutWithTheirPlace) {
    struct Case {
        const char* Yaml;
        std::vector<const char*> Warnings;  // each a "LINE:COL: warning: ..." part; none expected when empty
    };
    // Appended to each case: two questions with priorities 2 and 1, so a counting rule can reach
    // 3.
    const char* const questions =
        "questions:\n"
        "  - {type: order, text: a, priority: 2, answers: [x, y]}\n"
        "  - {type: order, text: b, answers: [x, y]}\n";
    const Case cases[] = {
        // Rule 1 up to 5: 2.6 rounds to 3, which no line holds.
        {"settings: {mark_rule: 1, max_mark: 5}\nmarks: [{low: 0, high: 2, name: a}, {low: 4, high: 5, name: b}]\n",
         {"2:8: предупреждение: ни одна строка шкалы не покрывает оценку 3: по mark_rule 1 оценка бывает от 0 до max_mark, 5"}},
        // The demo's scale covers every whole mark: fractions round into it.
        {"settings: {mark_rule: 1, max_mark: 5}\n"
         "marks: [{low: 0, high: 2, name: a}, {low: 3, high: 4, name: b}, {low: 5, high: 5, name: c}]\n",
         {}},
        // A max_mark of 4.5 can give 4.5, which shows as 5.
        {"settings: {mark_rule: 1, max_mark: 4.5}\nmarks: [{low: 0, high: 4, name: a}]\n",
         {"предупреждение: ни одна строка шкалы не покрывает оценку 5: по mark_rule 1 оценка бывает от 0 до max_mark, 4.5"}},
        // The counting rule reaches the sum of the priorities, 2 + 1.
        {"settings: {mark_rule: 0}\nmarks: [{low: 0, high: 1, name: a}]\n",
         {"предупреждение: ни одна строка шкалы не покрывает оценку 2-3: по правилу подсчёта (mark_rule 0) оценка бывает "
          "от 0 до суммы весов вопросов, 3"}},
        {"marks: [{low: 0, high: 5, name: a}, {low: 5, high: 9, name: b}]\nsettings: {mark_rule: 1, max_mark: 5}\n",
         {"1:8: предупреждение: строки шкалы перекрываются на оценке 5; берётся первая из них"}},
        // Scripts set the marks under rule 2: nothing to check.
        {"settings: {mark_rule: 2}\nmarks: [{low: 7, high: 7, name: a}]\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Yaml);
        // Each case's settings and marks come first, and the shared questions follow.
        const RunResult r = Build(Source(std::string(c.Yaml) + questions), Out());
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* w : c.Warnings) EXPECT_NE(r.err.find(w), std::string::npos) << r.err;
        // With no expected warning, even the stem of the word for "scale" must not appear, which
        // rules out any scale message.
        if (c.Warnings.empty()) EXPECT_EQ(r.err.find("шкал"), std::string::npos) << r.err;
    }

    // Checks which typed variants draw warnings about numbers or short length. The last answer's
    // text uses the YAML escape for the ¦ separator, which splits it into the variants Ом and
    // Омега.
    const RunResult r = Build(Source("questions:\n"
                                     "  - type: typed\n"
                                     "    text: a\n"
                                     "    answers:\n"
                                     "      - {variants: [\"8400\", \"восемь тысяч четыреста\"]}\n"
                                     "      - {variants: [\"0,5\", \"ок\"], points: 1}\n"
                                     "      - {variants: [\"84000\", \"x\"], points: -1}\n"
                                     "      - {text: \"Ом\\u00a6Омега\"}\n"),
                              Out());
    EXPECT_EQ(r.status, 0) << r.err;
    // Column 21 is the opening quote of "0,5": six spaces, "- {variants: [", then the quote.
    EXPECT_NE(r.err.find("test.yaml:6:21: предупреждение: вариант «0,5» — число: он засчитывается внутри любого ответа, "
                         "где встречается («0,50», «10,5»); добавьте похожие неверные ответы вариантом с отрицательными "
                         "баллами"),
              std::string::npos)
        << r.err;
    // The near miss "84000" is already listed with negative points.
    EXPECT_EQ(r.err.find("«8400» —"), std::string::npos) << r.err;
    // Column 28 is the opening quote of "ок", just after `"0,5", `.
    EXPECT_NE(r.err.find("test.yaml:6:28: предупреждение: вариант «ок» длиной всего 2 буквы"), std::string::npos) << r.err;
    // Column 16 is the quote that opens the text; both variants it yields are reported at that
    // place.
    EXPECT_NE(r.err.find("test.yaml:8:16: предупреждение: вариант «Ом» длиной всего 2 буквы"), std::string::npos) << r.err;
    // A variant that takes points away may be as short as it likes.
    EXPECT_EQ(r.err.find("«84000» —"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("«x»"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("«восемь"), std::string::npos) << r.err;
}

// A question with no text and gaps or overlaps in the scale are only warnings: the package is
// still written.
TEST_F(PackageToolTest, DoubtfulContentIsWarnedAboutButBuilt) {
    const std::string source = Source(
        "identity: \"{00000000-0000-0000-0000-000000000001}\"\n"
        "settings: {mark_rule: 1, max_mark: 5}\n"
        "marks: [{low: 0, high: 2, name: a}, {low: 2, high: 3, name: b}]\n"
        "questions:\n  - {type: order, answers: [x, y]}\n");
    const RunResult r = Build(source, Out());
    EXPECT_EQ(r.status, 0) << r.err;
    // Column 5 is the "{" that opens the question's mapping, because the missing key has no place
    // of its own.
    EXPECT_NE(r.err.find("test.yaml:5:5: предупреждение: у вопроса нет текста"), std::string::npos) << r.err;
    // The rows 0–2 and 2–3 share mark 2, and marks 4 and 5 under max_mark 5 fall in no row.
    EXPECT_NE(r.err.find("предупреждение: строки шкалы перекрываются на оценке 2"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("предупреждение: ни одна строка шкалы не покрывает оценку 4"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(Out()));
}

TEST_F(PackageToolTest, PreviewRefusesWhatItCannotShowAndSaysWhyInRussian) {
    // Each of these ends before a window opens.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string good = Source("questions:\n  - {type: order, text: a, answers: [x, y]}\n");
    const RunResult beyond = Run("preview '" + good + "' --question 4");
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.err.find("ошибка: вопроса 4 нет: в тесте 1 вопрос(ов)"), std::string::npos) << beyond.err;
    // The source is not touched: no identity is written back.
    EXPECT_EQ(ReadAll(fs::path(good) / "test.yaml").find("identity"), std::string::npos);

    const std::string bad = Source("questions:\n  - {type: order, txet: a, answers: [x, y]}\n");
    // Preview also accepts the path of test.yaml itself. Column 19 is where the misspelled key
    // starts.
    const RunResult wrong = Run("preview '" + bad + "/test.yaml'");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("test.yaml:2:19: ошибка: неизвестный ключ «txet» в вопросе; может быть, «text»?"),
              std::string::npos)
        << wrong.err;

    // A missing path is reported with where it was looked for, with status 1.
    const RunResult missing = Run("preview '" + (m_dir / "nothing.mxt").string() + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("ошибка: нет такого файла или папки (искали: "), std::string::npos) << missing.err;
    // Status 2 sets usage errors apart. "--question 0" is refused as usage, while 4 parses but
    // names no question, giving status 1.
    EXPECT_EQ(Run("preview").status, 2);
    EXPECT_EQ(Run("preview '" + good + "' --question 0").status, 2);
}

}  // namespace
}  // namespace mirvex

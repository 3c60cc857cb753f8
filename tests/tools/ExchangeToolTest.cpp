// mirvex-build import and export: a file of each foreign format, written by
// hand from that format's documentation, becomes a source that builds; what
// cannot be carried over is a warning at its place; broken input is a
// Russian error with nothing written; export then import keeps every
// question, answer, point and category.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "ToolTest.h"
#include "package/ZipArchive.h"
#include "package/ZipTest.h"
#include "util/Cp1251.h"
#include "util/UtilsUnit.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;

// One example input per foreign format, read from the source tree's examples/import folder.
const fs::path kExamples = fs::path(MIRVEX_SOURCE_ROOT) / "examples" / "import";

// Text of a question or answer as UTF-8, with the rich text's trailing CRLF removed so summaries
// compare only visible text.
std::string Plain(const TTextWithAttaches& t) { return Cp1251ToUtf8(TrimTrailingCrLf(t.RichText.Text())); }

// Joins parts with the separator, sorting first when asked; parts is taken by value, so sorting
// never reorders the caller's vector. For example, {"b","a"} with sort gives "a;b".
std::string Join(std::vector<std::string> parts, bool sort, const char* separator = ";") {
    if (sort) std::sort(parts.begin(), parts.end());
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : separator) + p;
    return out;
}

// Attachments as "[name:bytes,...]" in stored order, or an empty string when there are none; one
// picture of 83 bytes gives "[volga.png:83]".
std::string Attachments(const TTextWithAttaches& t) {
    std::vector<std::string> names;
    for (int i = 0; i < t.Attachments.Count(); ++i)
        names.push_back(Cp1251ToUtf8(t.Attachments.Items(i)->FileName) + ":" +
                        std::to_string(t.Attachments.Items(i)->FileData.size()));
    return names.empty() ? "" : "[" + Join(names, false, ",") + "]";
}

// One line per question of a package: kind, short text, text, category,
// weight, attachments and the answers in a form that does not depend on
// their grouping ("Москва=1", "Кенгуру>Австралия", variants sorted).
std::vector<std::string> Summaries(const std::string& path, bool withWeight = true) {
    TZipTest package;
    EXPECT_TRUE(package.Open(path, "", true)) << path;
    // Category lines have the form "1=География": the number before '=' maps to the UTF-8 label,
    // and a question whose category is missing from the map gets an empty label from operator[].
    std::map<std::int32_t, std::string> categories;
    for (const std::string& line : package.Categories())
        categories[std::stoi(line.substr(0, line.find('=')))] = Cp1251ToUtf8(line.substr(line.find('=') + 1));
    std::vector<std::string> out;
    for (int i = 0; i < package.Count(); ++i) {
        // A question that fails to load is recorded as a failure, but the rest of the package is
        // still summarised.
        const auto q = package.LoadQuestion(i);
        if (!q) {
            ADD_FAILURE() << "question " << i;
            continue;
        }
        // Indexed by the integer value of TQuestionType, so this array's order must follow the
        // enum's order.
        static const char* const kKinds[] = {"single", "multiple", "order", "typed", "matching"};
        std::string s = std::string(kKinds[static_cast<int>(q->QuestionType)]) + "|" + Cp1251ToUtf8(package.Text(i)) +
                        "|" + Plain(*q) + Attachments(*q) + "|" + categories[package.Category(i)];
        // Comparisons after a GIFT round trip pass withWeight false, because GIFT carries no
        // question weight.
        if (withWeight) s += "|w" + std::to_string(package.Prio(i));
        std::vector<std::string> answers;
        std::map<std::string, std::string> rights;
        // The first pass collects right-hand matching items by Ident, so the second pass can turn
        // a left item's Links into texts whatever order the items are stored in.
        for (int a = 0; a < q->Answers.Count(); ++a) {
            const TTestAnswer& answer = *q->Answers.Items(a);
            if (q->QuestionType == TQuestionType::Conformity && !answer.Conformity.IsLeft)
                rights[answer.Conformity.Ident] = Plain(answer) + Attachments(answer);
        }
        for (int a = 0; a < q->Answers.Count(); ++a) {
            const TTestAnswer& answer = *q->Answers.Items(a);
            const std::string text = Plain(answer) + Attachments(answer);
            switch (q->QuestionType) {
                case TQuestionType::SingleChoice:
                case TQuestionType::MultipleChoice: answers.push_back(text + "=" + std::to_string(answer.Priority)); break;
                case TQuestionType::Ordering: answers.push_back(std::to_string(answer.Priority) + ":" + text); break;
                case TQuestionType::TypedInput: {
                    std::string all = Plain(answer);
                    // Typed variants are separated by "¦", and each gets the answer's Priority.
                    // The <= bound emits an empty last variant after a trailing separator, and
                    // start advances by the separator's UTF-8 byte length. For example,
                    // "Baikal¦Байкал" with Priority 1 gives "Baikal=1" and "Байкал=1".
                    for (std::size_t start = 0; start <= all.size();) {
                        std::size_t end = all.find("¦", start);
                        if (end == std::string::npos) end = all.size();
                        answers.push_back(all.substr(start, end - start) + "=" + std::to_string(answer.Priority));
                        start = end + std::string("¦").size();
                    }
                    break;
                }
                case TQuestionType::Conformity: {
                    // A right item is listed on its own, as ">text", only when no left item links
                    // to it. Padding both strings with spaces makes "b" match the whole id, not
                    // part of "bc".
                    if (!answer.Conformity.IsLeft) {
                        bool linked = false;
                        for (int l = 0; l < q->Answers.Count(); ++l) {
                            const auto& c = q->Answers.Items(l)->Conformity;
                            linked = linked || (c.IsLeft && (" " + c.Links + " ").find(" " + answer.Conformity.Ident + " ") !=
                                                                 std::string::npos);
                        }
                        if (!linked) answers.push_back(">" + text);
                        break;
                    }
                    // A left item's Links are space-separated ids; each is replaced by its right
                    // item's text and joined with "+", e.g. "Жираф>Африка".
                    std::string links;
                    std::istringstream ids(answer.Conformity.Links);
                    for (std::string id; ids >> id;) links += (links.empty() ? "" : "+") + rights[id];
                    answers.push_back(text + ">" + links);
                    break;
                }
            }
        }
        // Choice answers keep their stored order. Every other kind is sorted, so typed variants
        // and matching pairs compare however they were grouped, and ordering answers line up by
        // their leading Priority.
        const bool ordered = q->QuestionType == TQuestionType::SingleChoice ||
                             q->QuestionType == TQuestionType::MultipleChoice;
        out.push_back(s + "|" + Join(answers, !ordered));
    }
    return out;
}

class ExchangeToolTest : public TToolTest {
protected:
    // import, then package; the package's path.
    std::string ImportAndBuild(const std::string& input, const std::string& name, const std::string& extra = "") {
        // Imports into m_dir/name and then packages that source to name.mxt. Import's stderr is
        // kept in m_lastErr for warning checks; the packaging step's stderr must not contain
        // "error".
        const std::string source = (m_dir / name).string();
        const RunResult imported = Run("import '" + input + "' -o '" + source + "' " + extra);
        EXPECT_EQ(imported.status, 0) << imported.err;
        m_lastErr = imported.err;
        const std::string package = source + ".mxt";
        const RunResult built = Run("package '" + source + "' -o '" + package + "'");
        EXPECT_EQ(built.status, 0) << built.err;
        EXPECT_EQ(built.err.find("error"), std::string::npos) << built.err;
        return package;
    }
    std::string m_lastErr;
};

// The example picture as Attachments formats it: file name and byte size.
const char* const kPicture = "volga.png:83";

// Each example is imported and packaged, and its summaries must equal the expected lines in order.
// Aiken has no short title, so the short text repeats the question; Aiken and QTI carry no
// category, hence the empty field.
TEST_F(ExchangeToolTest, EachFormatsExampleBecomesATestWithEveryKindOfQuestion) {
    struct Case {
        const char* file;
        std::vector<std::string> expected;
    };
    const std::string picture = std::string("[") + kPicture + "]";
    const Case cases[] = {
        {"geography.gift",
         {"single|Столица|Какой город — столица России?|География|w1|Москва=1;Санкт-Петербург=0;Казань=0",
          "multiple|Реки Европы|Какие из этих рек впадают в Каспийское море?|География|w1|Волга=1;Урал=1;Днепр=0;Дон=0",
          "single|Волга на карте|Река на картинке — Волга?" + picture + "|География|w1|Верно=1;Неверно=0",
          "typed|Самое глубокое озеро|Как называется самое глубокое озеро мира?|География|w1|Baikal=1;Байкал=1;озеро "
          "Байкал=1",
          "matching|Животные и материки|Сопоставьте животных и материки.|Природа|w1|>Антарктида;Жираф>Африка;Кенгуру>"
          "Австралия;Ягуар>Южная Америка",
          "typed|Спецзнаки|Какой знак ставят между числами в записи 2=2 (ответ — знак {равно})?|Природа|w1|==1;равно=1",
          "typed|Высота Эльбруса|Высота Эльбруса в метрах?|Природа|w1|5642=1"}},
        {"geography-moodle.xml",
         {"single|Столица|Какой город — столица России?|География|w2|Москва=1;Казань=0;Самара=0",
          "multiple|Реки|Какие реки впадают в Каспийское море? Одна из них — на картинке:" + picture +
              "|География|w1|Волга=1;Урал=1;Днепр=0",
          "single|Байкал|Байкал — самое глубокое озеро мира.|География|w1|Верно=1;Неверно=0",
          "typed|Самая длинная река|Самая длинная река Европы?|География|w1|Volga=1;Волга=1",
          "matching|Животные|Сопоставьте животных и материки.|Природа|w1|>Антарктида;Кенгуру>Австралия;Ягуар>Южная "
          "Америка",
          "order|Реки по длине|Расположите реки от длинной к короткой.|Природа|w1|0:Енисей;1:Волга;2:Нева",
          "typed|Эльбрус|Высота Эльбруса в метрах?|Природа|w1|5642=1"}},
        {"geography-aiken.txt",
         {"single|Какой город — столица России?|Какой город — столица России?||w1|Москва=1;Казань=0;Самара=0",
          "single|Какая река впадает в Каспийское море?|Какая река впадает в Каспийское море?||w1|Днепр=0;Волга=1;Нева=0;"
          "Дон=0"}},
        {"geography-qti.zip",
         {"single|Столица|Какой город — столица России?||w1|Москва=1;Казань=0;Самара=0",
          "multiple|Реки Каспия|Какие реки впадают в Каспийское море? Одна из них — на картинке." + picture +
              "||w1|Волга=1;Урал=1;Днепр=0",
          "order|Реки по длине|Расположите реки от длинной к короткой.||w1|0:Енисей;1:Волга;2:Нева",
          "typed|Озеро|Самое глубокое озеро мира — _____ .||w1|Baikal=1;Байкал=1",
          "matching|Животные и материки|Сопоставьте животных и материки.||w1|>Антарктида;Кенгуру>Австралия;Ягуар>Южная "
          "Америка",
          "matching|Страны и столицы|Соедините страны с их столицами.||w1|Италия>Рим;Франция>Париж"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string package = ImportAndBuild((kExamples / c.file).string(), "src");
        EXPECT_EQ(Summaries(package), c.expected);
        // Import refuses a target that already holds a source, so src is removed before the next
        // case.
        fs::remove_all(m_dir / "src");
    }
}

// Each quoted warning must appear as file:line:column; count includes warnings not quoted here and
// is checked against the total printed on stdout.
TEST_F(ExchangeToolTest, WhatCannotBeCarriedOverIsAWarningAtItsPlace) {
    struct Case {
        const char* file;
        std::vector<std::string> warnings;
        std::size_t count;  // every warning, those not quoted above too
    };
    const Case cases[] = {
        {"geography.gift",
         {"geography.gift:9:9: предупреждение: отзывы на ответы (после «#») не переносятся",
          "geography.gift:41:47: предупреждение: числовой ответ перенесён как ввод ответа с точным числом: допуск и "
          "промежутки не сохраняются",
          "geography.gift:43:1: предупреждение: вопрос-эссе (развёрнутый ответ) не переносится"},
         3},
        {"geography-moodle.xml",
         {"geography-moodle.xml:14:13: предупреждение: штраф за повторную попытку (penalty 0.3333333) не переносится",
          "geography-moodle.xml:19:84: предупреждение: отзывы на ответы не переносятся",
          "geography-moodle.xml:75:29: предупреждение: числовой ответ перенесён как ввод ответа с точным числом: допуск "
          "не сохраняется",
          "geography-moodle.xml:81:25: предупреждение: вопрос вида «эссе (развёрнутый ответ)» не переносится"},
         5},
        {"geography-qti.zip",
         {"geography-qti.zip/pairs.xml:8:91: предупреждение: пары без направления перенесены как соответствие"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Warnings alone do not fail the import: the status stays 0.
        const RunResult r = Run("import '" + (kExamples / c.file).string() + "' -o '" + (m_dir / "src").string() + "'");
        EXPECT_EQ(r.status, 0);
        for (const std::string& w : c.warnings) EXPECT_NE(r.err.find(w), std::string::npos) << w << "\n" << r.err;
        EXPECT_NE(r.out.find("предупреждений: " + std::to_string(c.count)), std::string::npos) << r.out;
        fs::remove_all(m_dir / "src");
    }
}

// Weights become the smallest whole points with the same ratios; a wrong
// answer's weight other than -100 % and weights of typed answers are said.
TEST_F(ExchangeToolTest, GiftWeightsEscapesAndMissingWords) {
    const std::string gift = WriteText("w.gift",
                                       "// веса\n"
                                       "Трети {~%33.33333%а ~%33.33333%б ~%33.33333%в ~%-50%г}\n"
                                       "\n"
                                       "::Части::Выберите {=%100%верно ~%50%почти ~неверно}\n"
                                       "\n"
                                       "Столица Франции — {=Париж =%25%Paris} город.\n"
                                       "\n"
                                       "::Знаки\\: все::[plain]a\\~b\\nc \\#1 *звёздочка* {=a\\=b}\n"
                                       "\n"
                                       "Меньше или равно? {=≤ =не больше}\n");
    // The expected lines below show the GIFT weights, escapes and missing-word forms as they come
    // out after import.
    const std::string package = ImportAndBuild(gift, "w");
    const std::vector<std::string> s = Summaries(package);
    ASSERT_EQ(s.size(), 5u);
    // Three equal weights of 33.33333 % become 1 point each, and the -50 % answer becomes 0 with
    // the warning at 2:1.
    EXPECT_EQ(s[0], "multiple|Трети|Трети||w1|а=1;б=1;в=1;г=0");
    // Weights of 100 % and 50 % keep their 2:1 ratio as 2 and 1; the unweighted wrong answer is 0.
    EXPECT_EQ(s[1], "single|Части|Выберите||w1|верно=2;почти=1;неверно=0");
    // In the missing-word form, the braces are replaced by "_____" in both texts. Full-credit
    // Париж and 25 % Paris become 4 and 1, with the differing-weights warning at 6:1.
    EXPECT_EQ(s[2], "typed|Столица Франции — _____ город.|Столица Франции — _____ город.||w1|Paris=1;Париж=4");
    // The escapes \: \~ \# \= give the literal signs and \n a CRLF; with [plain], *звёздочка*
    // stays as typed.
    EXPECT_EQ(s[3], "typed|Знаки: все|a~b\r\nc #1 *звёздочка*||w1|a=b=1");
    EXPECT_NE(m_lastErr.find("w.gift:2:1: предупреждение: отрицательный вес ответа, кроме -100 %"), std::string::npos)
        << m_lastErr;
    EXPECT_NE(m_lastErr.find("w.gift:6:1: предупреждение: ответы с разными весами"), std::string::npos) << m_lastErr;
    // A typed variant is kept in code page 1251, which has no "≤".
    EXPECT_EQ(s[4], "typed|Меньше или равно?|Меньше или равно?||w1|?=1;не больше=1");
    EXPECT_NE(m_lastErr.find("w.gift:10:1: предупреждение: вариант ответа «≤» содержит знаки, которых нет в кодировке 1251"),
              std::string::npos)
        << m_lastErr;
}

// For each broken input, import must exit with 1, name the place of the fault and leave no output
// folder behind.
TEST_F(ExchangeToolTest, BrokenInputIsARussianErrorAndNothingIsWritten) {
    // A zip without a manifest, written with the standard signatures.
    {
        // Built in its own block, so the archive object is gone before import opens the file.
        TZipArchive zip(kStandardZipSignatures);
        zip.CreateNew((m_dir / "plain.zip").string());
        ASSERT_TRUE(zip.Put("item.xml", TBytes{'<', 'a', '/', '>'}).Ok());
        ASSERT_TRUE(zip.Commit().Ok());
    }
    struct Case {
        const char* name;
        std::string content;
        const char* from;
        std::string error;
    };
    // plain.zip has empty content: it is the archive written above, and the loop does not
    // overwrite it.
    const Case cases[] = {
        {"open.gift", "Вопрос {=да ~нет\n", "", "open.gift:1:8: ошибка: блок ответов не закрыт скобкой «}»"},
        {"title.gift", "::Без конца {=да}\n", "", "title.gift:1:1: ошибка: название вопроса не закрыто"},
        {"zero.gift", "\n\nВопрос {~a ~b}\n", "--from gift", "zero.gift:3:1: ошибка: ни один ответ не даёт баллов"},
        {"broken.xml", "<quiz>\n  <question type=\"truefalse\">\n</quiz>\n", "", "broken.xml:3:"},
        {"other.xml", "<?xml version=\"1.0\"?>\n<html/>\n", "", "other.xml: ошибка: нет элемента <quiz>"},
        {"a.txt", "Вопрос?\nA. да\nB. нет\n", "--from aiken", "a.txt:1:1: ошибка: у вопроса нет строки «ANSWER: …»"},
        {"b.txt", "Вопрос?\nA. да\nB. нет\nANSWER: C\n", "--from aiken", "b.txt:4:1: ошибка: в ANSWER названа буква C"},
        {"junk.zip", "not a zip at all", "", "junk.zip: ошибка: файл не открывается как zip-архив"},
        {"plain.zip", "", "", "plain.zip: ошибка: в архиве нет imsmanifest.xml"},
        {"empty.gift", "// только комментарий\n", "", "empty.gift: ошибка: в файле нет ни одного вопроса"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.content.empty()) WriteText(c.name, c.content);
        const fs::path out = m_dir / (std::string(c.name) + "-src");
        const RunResult r = Run(std::string("import '") + (m_dir / c.name).string() + "' -o '" + out.string() + "' " + c.from);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    // A source already there is kept.
    WriteText("ok.gift", "Да? {T}\n");
    // A test.yaml already in the target makes import stop with status 1 and leave the file's
    // content untouched.
    fs::create_directories(m_dir / "kept");
    WriteText("kept/test.yaml", "questions: []\n");
    const RunResult kept = Run("import '" + (m_dir / "ok.gift").string() + "' -o '" + (m_dir / "kept").string() + "'");
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find("уже есть исходник теста"), std::string::npos) << kept.err;
    EXPECT_EQ(ReadAll(m_dir / "kept" / "test.yaml"), "questions: []\n");
    // An unknown --from or --to format is a usage error with status 2; exporting a .gift file,
    // which is neither a source nor a package, fails with 1.
    EXPECT_EQ(Run("import '" + (m_dir / "ok.gift").string() + "' -o x --from cloze").status, 2);
    EXPECT_EQ(Run("export '" + (m_dir / "ok.gift").string() + "' --to qti x").status, 2);
    EXPECT_EQ(Run("export '" + (m_dir / "ok.gift").string() + "' --to gift '" + (m_dir / "x.gift").string() + "'").status, 1);
}

// GIFT has no escape for "->", which would split a matching pair.
TEST_F(ExchangeToolTest, ArrowsInsideGiftPairsSurvive) {
    // The left item "x -> y" links to "p->q", and "<-> лишний" is unlinked. After export to GIFT
    // and import back, every arrow must survive; the unlinked item sorts first because '>' comes
    // before 'x'.
    fs::create_directories(m_dir / "arrows");
    WriteText("arrows/test.yaml",
              "questions:\n"
              "  - {type: matching, text: \"Стрелки\", left: [{id: a, text: \"x -> y\", links: [b]}],\n"
              "     right: [{id: b, text: \"p->q\"}, {id: c, text: \"<-> лишний\"}]}\n");
    const std::string gift = (m_dir / "arrows.gift").string();
    ASSERT_EQ(Run("export '" + (m_dir / "arrows").string() + "' --to gift '" + gift + "'").status, 0);
    EXPECT_EQ(Summaries(ImportAndBuild(gift, "back")),
              std::vector<std::string>{"matching|Стрелки|Стрелки||w1|><-> лишний;x -> y>p->q"});
}

// Megabyte-long lines once ran a recursive matcher out of stack.
TEST_F(ExchangeToolTest, LongLinesAreReadWithoutACrash) {
    // A one-mebibyte run of one character inside a single line; the last case instead has 100000
    // wrong answers, each with "#f" feedback. Only the exit status is checked, and stderr is cut
    // to 500 characters to keep failure messages short.
    const std::string filler(1 << 20, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"long-aiken.txt", "Вопрос?\nA. " + filler + "\nB. нет\nANSWER: A\n"},
        {"long-tag.gift", "[html]<p><img " + filler + " {=a ~b}\n"},
        {"long-image.gift", "[markdown]![](" + filler + " {=a ~b}\n"},
        {"long-answers.gift", "Вопрос {" + [] {
             std::string many;
             for (int i = 0; i < 100000; ++i) many += " ~a#f";
             return many;
         }() + " =b}\n"},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        WriteText(name, content);
        const RunResult r = Run("import '" + (m_dir / name).string() + "' -o '" + (m_dir / (name + "-src")).string() + "'");
        EXPECT_EQ(r.status, 0) << r.err.substr(0, 500);
    }
}

// export then import gives the same questions: the Moodle example (all five
// kinds, a picture) and the demo test (sound and video attachments too).
TEST_F(ExchangeToolTest, ExportThenImportKeepsEveryQuestion) {
    // Two originals: the Moodle example imported and packaged, and the demo source packaged.
    const std::string moodle = ImportAndBuild((kExamples / "geography-moodle.xml").string(), "moodle");
    const std::string demo = (m_dir / "demo.mxt").string();
    ASSERT_EQ(Run(std::string("package '") + MIRVEX_DEMO_SOURCE + "' -o '" + demo + "'").status, 0);
    // The source folder is read the same way as its package.
    for (const auto& [name, input] : {std::pair<std::string, std::string>{"moodle", moodle},
                                      {"demo", demo}, {"demo-source", MIRVEX_DEMO_SOURCE}}) {
        SCOPED_TRACE(name);
        // Summaries opens only packages, so the demo-source folder is compared with the demo
        // package built from that same folder.
        const std::string original = name == "demo-source" ? demo : input;
        const std::string xml = (m_dir / (name + ".xml")).string();
        const RunResult exported = Run("export '" + input + "' --to moodle-xml '" + xml + "'");
        ASSERT_EQ(exported.status, 0) << exported.err;
        // A Moodle XML round trip must reproduce every summary, weights included.
        EXPECT_EQ(Summaries(ImportAndBuild(xml, name + "-xml")), Summaries(original));

        // GIFT has no question weight and no ordering: the ordering comes
        // back as a matching of items and places, with a warning.
        const std::string gift = (m_dir / (name + "-gift") / "out.gift").string();
        fs::create_directories(m_dir / (name + "-gift"));
        const RunResult giftOut = Run("export '" + input + "' --to gift '" + gift + "'");
        ASSERT_EQ(giftOut.status, 0) << giftOut.err;
        EXPECT_NE(giftOut.err.find("предупреждение: в GIFT нет вопросов на упорядочение"), std::string::npos);
        // Keeps the kind and short text, everything before the second '|': "order|Реки по длине|…"
        // gives "order|Реки по длине".
        const auto shortText = [](const std::string& s) { return s.substr(0, s.find('|', s.find('|') + 1)); };
        std::vector<std::string> expected, actual;
        std::set<std::string> orders;
        // Each ordering question is expected back as a matching with the same short text;
        // substr(5) drops "order", so "order|X" becomes "matching|X". These are left out of both
        // sides, and every other summary must match exactly.
        for (const std::string& s : Summaries(original, false)) {
            if (s.starts_with("order|")) orders.insert("matching" + shortText(s).substr(5));
            else expected.push_back(s);
        }
        // Each input must contain an ordering question; otherwise the warning check and the
        // exclusion would test nothing.
        ASSERT_FALSE(orders.empty());
        for (const std::string& s : Summaries(ImportAndBuild(gift, name + "-back"), false))
            if (!orders.count(shortText(s))) actual.push_back(s);
        EXPECT_EQ(actual, expected);
    }
}

}  // namespace
}  // namespace mirvex

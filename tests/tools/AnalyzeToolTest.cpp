// mirvex-build analyze: the item statistics of the hand-made sessions
// (tests/statistics/ItemFixture.h) split over two statistics files, of
// sessions the real engine recorded for the demo test, the workbook and the
// page read back by other programs, and the errors of wrong files.
#include <gtest/gtest.h>

#include "ToolTest.h"
#include "statistics/ItemFixture.h"
#include "statistics/Statistic.h"

namespace mirvex {
namespace {

using namespace mirvex::testing;

// Every test gets the fixture package and the fixture's sessions, split over two statistics files
// that each analyze run reads together.
class AnalyzeToolTest : public TToolTest {
protected:
    // The first three sessions go to a.dat and the rest to b.dat. Neither file exists yet, so each
    // load is empty and the appends create them.
    AnalyzeToolTest() {
        TItemFixture::WritePackage(package);
        const std::vector<TSingleRecord> records = TItemFixture::Records();
        TStatistic first, second;
        first.LoadFromFile(stat1);
        second.LoadFromFile(stat2);
        for (std::size_t i = 0; i < records.size(); ++i) EXPECT_GE((i < 3 ? first : second).Append(records[i]), 0);
    }
    // Runs a Python expression over the JSON document `doc` (Debian's
    // Python); prints strings as they are, anything else as JSON.
    std::string Query(const std::string& jsonPath, const std::string& expr) {
        // Rewrites q.py on every call and runs it on the JSON path, with stdout and stderr both
        // sent to q.out. A failed run comes back prefixed with python failed, so it can never
        // match an expected string.
        const std::string script = WriteText("q.py", "import json,sys\ndoc=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                                                     "r=" + expr + "\nprint(r if isinstance(r,str) else json.dumps(r,ensure_ascii=False))\n");
        const std::string out = (m_dir / "q.out").string();
        const int raw = std::system(("/usr/bin/python3 '" + script + "' '" + jsonPath + "' >'" + out + "' 2>&1").c_str());
        const std::string result = ReadAll(out);
        return WIFEXITED(raw) && WEXITSTATUS(raw) == 0 ? result : "python failed: " + result;
    }
    // Both statistics files and the package, each quoted for the shell, as every analyze run takes
    // them.
    std::string Files() { return "'" + stat1 + "' '" + stat2 + "' --package '" + package + "'"; }

    std::string package = (m_dir / "items.mxt").string();
    std::string stat1 = (m_dir / "a.dat").string();
    std::string stat2 = (m_dir / "b.dat").string();
};

// The figures are compared as Python prints them from the JSON, at full precision. The summary on
// stdout counts six sessions over both files and five questions.
TEST_F(AnalyzeToolTest, JsonOverTwoFilesCarriesEveryFigureUnrounded) {
    const std::string out = (m_dir / "items.json").string();
    const RunResult r = Run("analyze " + Files() + " --json '" + out + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Сеансов теста: 6, вопросов: 5; записано в «" + out + "»\n");
    EXPECT_EQ(Query(out, "[doc['test'][k] for k in ('identity','sessions','mean','median','sd','alpha','alpha_items','sem','histogram')]"),
              std::string("[\"") + kItemGuid +
                  "\", 6, 59.583333333333336, 56.25, 27.313763319371915, 0.7407407407407407, 4, 0.6831300510639733, "
                  "[0, 0, 1, 0, 1, 1, 1, 0, 1, 1]]\n");
    // Only the last two questions are checked. Every session got the order question right, so it
    // has facility 1, discrimination null and the flag too_easy; the yes-or-no one, half right,
    // has a negative discrimination.
    EXPECT_EQ(Query(out, "[[q[k] for k in ('index','short','type','asked','right','partly','wrong','skipped','facility',"
                         "'discrimination','upper_lower','flags')] for q in doc['questions'][3:]]"),
              "[[3, \"Порядок\", \"order\", 6, 6, 0, 0, 0, 1, null, 0, [\"too_easy\"]], "
              "[4, \"Да или нет\", \"single\", 4, 2, 0, 2, 0, 0.5, -0.30151134457776363, 0, [\"weak\", \"negative\"]]]\n");
    // Answer texts keep their quotes and CRLF, which JSON escapes. An answer no session chose has
    // chosen 0 and mean_percent null.
    EXPECT_EQ(Query(out, "doc['questions'][1]['answers']"),
              "[{\"text\": \"Небо\", \"chosen\": 4, \"mean_percent\": 70.625}, "
              "{\"text\": \"Солнце \\\"яркое\\\"\", \"chosen\": 3, \"mean_percent\": 76.66666666666667}, "
              "{\"text\": \"Море\\r\\nтёплое\", \"chosen\": 2, \"mean_percent\": 32.5}]\n");
    EXPECT_EQ(Query(out, "doc['questions'][0]['answers'][2]"), "{\"text\": \"Омск\", \"chosen\": 0, \"mean_percent\": null}\n");
}

TEST_F(AnalyzeToolTest, WorkbookAndPageOpenInOtherPrograms) {
    const std::string book = (m_dir / "items.xlsx").string(), page = (m_dir / "items.html").string();
    // The same analysis is written as a workbook and as a page, and both are then read by openpyxl
    // and Python's HTML parser.
    ASSERT_EQ(Run("analyze " + Files() + " --xlsx '" + book + "'").status, 0);
    ASSERT_EQ(Run("analyze " + Files() + " --html '" + page + "'").status, 0);
    // The script prints the sheet names, a header and a row of the questions sheet, the answers
    // sheet's row count and one of its rows, and the alpha cell of the first sheet. It then prints
    // the page's chart and point counts and whether two texts appear as whole text nodes.
    const std::string script = WriteText("check.py",
                                         "import sys, openpyxl, html.parser\n"
                                         "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                         "print(wb.sheetnames)\n"
                                         "q = wb['Вопросы']\n"
                                         "print([c.value for c in q[1]][:3], [c.value for c in q[6]][8:])\n"
                                         "a = wb['Ответы']\n"
                                         "print(a.max_row, [c.value for c in a[7]])\n"
                                         "print(wb['Тест']['B7'].value)\n"
                                         "text = open(sys.argv[2], encoding='utf-8').read()\n"
                                         "cells = []\n"
                                         "class P(html.parser.HTMLParser):\n"
                                         "    def handle_data(self, d): cells.append(d)\n"
                                         "P().feed(text)\n"
                                         "print(text.count('<svg'), text.count('<circle'), '0,741' in cells, '● проверьте ключ' in cells)\n");
    const std::string out = (m_dir / "check.out").string();
    const int raw = std::system(("/usr/bin/python3 '" + script + "' '" + book + "' '" + page + "' >'" + out + "' 2>&1").c_str());
    EXPECT_EQ(raw, 0) << ReadAll(out);
    // The page shows alpha rounded to three places with a decimal comma, while the workbook cell
    // keeps the full value.
    EXPECT_EQ(ReadAll(out),
              "['Тест', 'Вопросы', 'Ответы']\n"
              "['№', 'Текст вопроса', 'Тип'] [0.5, 0.5773502691896257, -0.3015113445777636, 0, 'слабо различает, "
              "проверьте ключ']\n"
              "11 [2, 'Море тёплое', 2, 32.5]\n"
              "0.7407407407407407\n"
              // Two charts; a point for each question with a discrimination.
              // (The workbook keeps 15 significant digits.)
              "2 4 True True\n");
}

TEST_F(AnalyzeToolTest, SessionsOfTheRealEngineAreRead) {
    // The demo test played by the engine: the log entries it writes are the
    // ones the answer counts are read from.
    const std::string demo = (m_dir / "demo.mxt").string(), stat = (m_dir / "demo.dat").string();
    // Builds the demo package with the package command, then plays three sessions on it with
    // simulate, each from its own plan and seed, all recorded in demo.dat.
    ASSERT_EQ(Run(std::string("package '") + MIRVEX_DEMO_SOURCE + "' -o '" + demo + "'").status, 0);
    const char* plans[] = {
        "steps: [{answer: [1]}, {answer: [1, 2, 3]}, {answer: right}, {answer: right}, {answer: right}]",
        "steps: [{answer: [2]}, {answer: [1, 4]}, {answer: wrong}, {answer: \"камертон\"}, {answer: wrong}]",
        "steps: [{skip: 2}, {answer: [1, 2]}, {answer: wrong}, {answer: \"свисток\"}, {answer: wrong}, {answer: [1]}]",
    };
    for (int i = 0; i < 3; ++i) {
        const std::string plan = WriteText("plan.yaml", plans[i]);
        const RunResult r = Run("simulate '" + demo + "' --plan '" + plan + "' --seed " + std::to_string(i + 1) +
                                " --stat '" + stat + "'");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string out = (m_dir / "demo.json").string();
    // The counts of the first, second and fourth questions' answers, read from the engine's log
    // entries, must add up over the three plans.
    const RunResult r = Run("analyze '" + stat + "' --package '" + demo + "' --json '" + out + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Query(out, "[doc['test']['sessions']] + [[(a['text'], a['chosen']) for a in doc['questions'][i]['answers']] for i in (0, 1, 3)]"),
              "[3, [[\"Москва\", 2], [\"Санкт-Петербург\", 1], [\"Казань\", 0], [\"Новосибирск\", 0]], "
              "[[\"Небо\", 3], [\"Солнце\", 2], [\"Трава\", 1], [\"Море\", 1], [\"Снег\", 0]], "
              "[[\"камертон\", 2], [\"свисток\", 1]]]\n");
    // The third session skipped the first question and answered it later.
    EXPECT_EQ(Query(out, "[doc['questions'][0][k] for k in ('asked','right','wrong','skipped')]"), "[3, 2, 1, 0]\n");
}

TEST_F(AnalyzeToolTest, WrongFilesAndArgumentsAreErrors) {
    // plain is a text file, not an archive.
    const std::string plain = WriteText("plain.dat", "not an archive");
    const std::string json = (m_dir / "x.json").string();
    // Each case gives the arguments, the exit status and a text that stderr must contain. Status 1
    // is for a file that is missing, of the wrong kind or not writable; status 2 is for a wrong
    // set of options.
    const struct {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"analyze '" + (m_dir / "none.dat").string() + "' --package '" + package + "' --json x", 1, "нет файла"},
        {"analyze '" + stat1 + "' '" + plain + "' --package '" + package + "' --json x", 1, "не файл статистики"},
        {"analyze '" + package + "' --package '" + package + "' --json x", 1, "не файл статистики"},
        {"analyze '" + stat1 + "' --package '" + stat2 + "' --json x", 1, "не пакет теста"},
        {"analyze '" + stat1 + "' --package '" + (m_dir / "none.mxt").string() + "' --json x", 1, "нет файла"},
        {"analyze '" + stat1 + "' --package '" + package + "' --json '" + (m_dir / "no" / "x.json").string() + "'", 1,
         "не удалось записать"},
        {"analyze '" + stat1 + "' --package '" + package + "' --xlsx '" + (m_dir / "no" / "x.xlsx").string() + "'", 1,
         "не удалось записать"},
        {"analyze '" + stat1 + "' --json x", 2, "использование"},
        {"analyze --package '" + package + "' --json x", 2, "использование"},
        {"analyze '" + stat1 + "' --package '" + package + "'", 2, "использование"},
        {"analyze '" + stat1 + "' --package '" + package + "' --json a --html b", 2, "использование"},
        {"analyze '" + stat1 + "' --package '" + package + "' --pdf a", 2, "использование"},
    };
    for (const auto& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
}

}  // namespace
}  // namespace mirvex

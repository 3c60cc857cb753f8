// The worked examples of the authors' guide to points and marks: every row
// of its example table is packaged and played with mirvex-build, and the
// points, the mark and the scale's name must be the ones the guide states.
#include <gtest/gtest.h>

#include <regex>

#include "ToolTest.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;

struct TGuideRow {
    std::string Source, Plan;
    int Rule = 1;
    int User = 0, Available = 0;
    double Mark = 0;
    std::string Name;  // "—" when the guide names none
};

std::string Cell(const std::string& cell) {
    std::string s = cell;
    while (!s.empty() && (s.front() == ' ' || s.front() == '`')) s.erase(0, 1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '`')) s.pop_back();
    return s;
}

// The table rows whose first cell names an example folder.
std::vector<TGuideRow> GuideRows(const std::string& guide) {
    std::vector<TGuideRow> rows;
    std::istringstream in(guide);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("| `examples/", 0) != 0) continue;
        std::vector<std::string> cells;
        std::size_t start = 1;
        for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
            cells.push_back(Cell(line.substr(start, bar - start)));
        if (cells.size() != 7) continue;
        TGuideRow row;
        row.Source = cells[0];
        row.Plan = cells[1];
        row.Rule = std::stoi(cells[2]);
        row.User = std::stoi(cells[3]);
        row.Available = std::stoi(cells[4]);
        std::string mark = cells[5];
        for (char& ch : mark)
            if (ch == ',') ch = '.';
        row.Mark = std::stod(mark);
        row.Name = cells[6];
        rows.push_back(row);
    }
    return rows;
}

class ScoringGuideTest : public TToolTest {
protected:
    std::string Query(const std::string& json, const std::string& expr) {
        const std::string file = WriteText("out.json", json);
        const std::string script = WriteText("q.py", "import json,sys\ndoc=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                                                     "print(" + expr + ")\n");
        const std::string out = (m_dir / "q.out").string();
        const int raw = std::system(("/usr/bin/python3 '" + script + "' '" + file + "' >'" + out + "' 2>&1").c_str());
        std::string result = ReadAll(out);
        if (!result.empty() && result.back() == '\n') result.pop_back();
        return WIFEXITED(raw) && WEXITSTATUS(raw) == 0 ? result : "python failed: " + result;
    }
};

TEST_F(ScoringGuideTest, EveryWorkedExampleGivesThePointsMarkAndNameOfTheGuide) {
    const std::string root = MIRVEX_SOURCE_ROOT;
    const std::vector<TGuideRow> rows = GuideRows(ReadAll(root + "/docs/scoring.md"));
    ASSERT_GE(rows.size(), 10u);
    for (const TGuideRow& row : rows) {
        SCOPED_TRACE(row.Source + " " + row.Plan + " rule " + std::to_string(row.Rule));
        // The source is copied so that a row of another mark rule changes
        // only that rule.
        const fs::path source = m_dir / "source";
        fs::remove_all(source);
        fs::copy(root + "/" + row.Source, source, fs::copy_options::recursive);
        std::string yaml = ReadAll(source / "test.yaml");
        yaml = std::regex_replace(yaml, std::regex("mark_rule: [0-2]"), "mark_rule: " + std::to_string(row.Rule));
        WriteText("source/test.yaml", yaml);
        const std::string package = (m_dir / "test.mxt").string();
        const RunResult built = Run("package '" + source.string() + "' -o '" + package + "'");
        ASSERT_EQ(built.status, 0) << built.err;
        const RunResult played =
            Run("simulate '" + package + "' --plan '" + (source / row.Plan).string() + "' --seed 1");
        ASSERT_EQ(played.status, 0) << played.err;
        EXPECT_EQ(Query(played.out, "doc['variables']['SysCurUserPoints']"), std::to_string(row.User));
        EXPECT_EQ(Query(played.out, "doc['variables']['SysMaxAvailPoints']"), std::to_string(row.Available));
        // The guide gives marks to two decimals.
        EXPECT_EQ(Query(played.out, "'%.2f' % doc['record']['Mark']"), [&] {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", row.Mark);
            return std::string(text);
        }());
        if (row.Name != "—") EXPECT_EQ(Query(played.out, "doc['record']['StrMark']"), row.Name);
    }
}

}  // namespace
}  // namespace mirvex

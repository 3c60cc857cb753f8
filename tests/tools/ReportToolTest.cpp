// mirvex-build report: the report's exports of a statistics file written
// without a display, read back as files; and the errors of wrong paths and
// arguments.
#include <gtest/gtest.h>

#include "ToolTest.h"
#include "statistics/Statistic.h"
#include "util/Cp1251.h"

namespace mirvex {
namespace {

class ReportToolTest : public TToolTest {
protected:
    // Writes a two-record statistics file into the scratch folder and returns its path. The second
    // record copies the first, then loses its name, remarks and answers, so every export shows how
    // blanks come out: the text export names that user "Аноним" and gives 0 questions and an empty
    // remarks cell.
    std::string Statistics() {
        const std::string path = (m_dir / "stat.dat").string();
        TStatistic s;
        // The file does not exist yet; the tests rely on the Append calls below writing their
        // records to this path, which the report command then reads.
        s.LoadFromFile(path);
        TSingleRecord a;
        a.UserName = Cp1251("Иванов");
        // A day count plus a fraction of a day: 9*3600 + 5*60 + 7 = 32707 seconds out of 86400,
        // which the export prints as the time 9:05:07.
        a.StartTime = 45366 + (9 * 3600 + 5 * 60 + 7) / 86400.0;  // 15.03.2024 9:05:07
        // 125 seconds after the start, which the text export writes as "2 мин. 5 сек.".
        a.FinishTime = a.StartTime + 125 / 86400.0;
        a.Mark = 4.5;
        a.StrMark = Cp1251("хорошо");
        a.Remarks = Cp1251("заметка");
        // One answer, which gives the question count of 1 in the first row.
        a.Answers = {{0, TOutcome::Right}};
        TSingleRecord b = a;
        b.UserName.clear();
        b.Remarks.clear();
        b.Answers.clear();
        // Append returns the index of the new record, 0 and then 1; the export numbers its rows
        // from 1.
        EXPECT_EQ(s.Append(a), 0);
        EXPECT_EQ(s.Append(b), 1);
        return path;
    }
};

// The text export is compared byte for byte in CP1251: a tab-separated header, one empty line,
// then one CRLF-ended line per record, with the mark written with a decimal comma.
TEST_F(ReportToolTest, TextExportIsTheReportWindowsText) {
    const std::string stat = Statistics(), out = (m_dir / "report.txt").string();
    const RunResult r = Run("report '" + stat + "' --txt '" + out + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 records written to " + out + "\n");
    EXPECT_EQ(ReadAll(out),
              Cp1251("№\tДата\tВремя\tПользователь\tПродолжительность\tВопросов\tОценка\tТекстовая оценка\tЗаметки\r\n"
                     "\r\n"
                     "1\t15.03.2024\t9:05:07\tИванов\t2 мин. 5 сек.\t1\t4,5\tхорошо\tзаметка\r\n"
                     "2\t15.03.2024\t9:05:07\tАноним\t2 мин. 5 сек.\t0\t4,5\tхорошо\t\r\n"));
}

// Neither file is parsed here. A Python script reads the workbook with openpyxl and the page with
// html.parser, and its printed lines are compared as one string.
TEST_F(ReportToolTest, SpreadsheetAndHtmlOpenInOtherPrograms) {
    const std::string stat = Statistics(), book = (m_dir / "report.xlsx").string(), page = (m_dir / "report.html").string();
    ASSERT_EQ(Run("report '" + stat + "' --xlsx '" + book + "'").status, 0);
    ASSERT_EQ(Run("report '" + stat + "' --html '" + page + "'").status, 0);
    // The script prints the row count, the header's fourth cell, the first data row's number, the
    // second data row's user name and the fill colour of A1. The count is 3, header plus two
    // records, so unlike the text export the sheet has no empty row.
    const std::string script = WriteText("check.py",
                                         "import sys, openpyxl, html.parser\n"
                                         "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                         "rows = [[c.value for c in r] for r in ws.iter_rows()]\n"
                                         "cells = []\n"
                                         "class P(html.parser.HTMLParser):\n"
                                         "    def handle_data(self, d): cells.append(d)\n"
                                         "P().feed(open(sys.argv[2], encoding='utf-8').read())\n"
                                         "print(len(rows), rows[0][3], rows[1][0], rows[2][3], ws['A1'].fill.fgColor.rgb)\n"
                                         "print('Иванов' in cells, 'Аноним' in cells, 'Статистика Tervan' in cells)\n");
    const std::string out = (m_dir / "check.out").string();
    // Python's stderr goes to the same file, so a failing import or assertion shows in the failure
    // message.
    const int raw = std::system(("/usr/bin/python3 '" + script + "' '" + book + "' '" + page + "' >'" + out + "' 2>&1").c_str());
    EXPECT_EQ(raw, 0) << ReadAll(out);
    EXPECT_EQ(ReadAll(out), "3 Пользователь 1 Аноним FF808080\nTrue True True\n");
}

// A file that cannot be read or written gives status 1, and a wrong command line gives status 2.
// Each case is matched by a fragment of its stderr message.
TEST_F(ReportToolTest, WrongFilesAndArgumentsAreErrors) {
    const std::string stat = Statistics();
    // A file that exists but is not a statistics archive.
    const std::string notStat = WriteText("plain.dat", "not an archive");
    const struct {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"report '" + (m_dir / "none.dat").string() + "' --txt x.txt", 1, "ошибка: нет такого файла"},
        {"report '" + notStat + "' --txt x.txt", 1, "ошибка: это не файл статистики"},
        {"report '" + stat + "' --txt '" + (m_dir / "missing" / "x.txt").string() + "'", 1, "ошибка: не записать"},
        {"report '" + stat + "'", 2, "использование: mirvex-build report"},
        {"report '" + stat + "' --txt", 2, "использование: mirvex-build report"},
        {"report '" + stat + "' --txt a --html b", 2, "использование: mirvex-build report"},
        {"report '" + stat + "' --pdf a", 2, "использование: mirvex-build report"},
    };
    // The argument string goes into every failure message, so a broken case can be told from the
    // others.
    for (const auto& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
}

}  // namespace
}  // namespace mirvex

// mirvex-build stats: the files of two machines and an unsaved result
// joined into one that the report shows whole; damage found and named by
// check; the whole records of damaged files recovered by repair, from the
// directory or from the local headers when the directory is lost.
#include <gtest/gtest.h>

#include "ToolTest.h"
#include "package/ZipArchive.h"
#include "statistics/Statistic.h"
#include "util/Cp1251.h"

namespace mirvex {
namespace {

TSingleRecord Session(const std::string& user, const std::string& computer, int day) {
    TSingleRecord r;
    r.TestGuid = "{MERGE}";
    r.UserName = Cp1251(user);
    r.NetAddr = computer;
    r.StartTime = 45366 + day + 0.375;  // 9:00
    r.FinishTime = r.StartTime + 60 / 86400.0;
    r.Mark = day;
    r.Answers = {{0, TOutcome::Right}};
    return r;
}

std::uint32_t Get32(const TBytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

class StatsToolTest : public TToolTest {
protected:
    std::string Stat(const std::string& name, const std::vector<TSingleRecord>& records) {
        const std::string path = (m_dir / name).string();
        TStatistic s;
        s.SetFileName(path);
        for (const TSingleRecord& r : records) EXPECT_GE(s.Append(r), 0);
        return path;
    }
    std::vector<std::string> Users(const std::string& path) {
        TStatistic s;
        s.LoadFromFile(path);
        std::vector<std::string> users;
        for (int i = 0; i < s.Count(); ++i)
            users.push_back(Cp1251ToUtf8(s.Items(i)->Record.UserName) + "#" + std::to_string(s.Items(i)->Record.Id));
        return users;
    }
    // Spoils the first bytes of the central directory.
    void SpoilDirectory(const std::string& path) {
        TBytes bytes;
        ASSERT_TRUE(ReadFileBytes(path, bytes));
        const std::size_t central = Get32(bytes, bytes.size() - 22 + 16);
        for (std::size_t i = 0; i < 8; ++i) bytes[central + i] = 0;
        ASSERT_TRUE(WriteFileBytes(path, bytes.data(), bytes.size()));
    }
};

// Two machines, and a session that machine B could not write into its file
// at first and kept apart: the joined file has each session once, in the
// order they started, numbered anew, and the report shows them all.
TEST_F(StatsToolTest, MergingTwoMachinesGivesTheReportOfBoth) {
    const TSingleRecord a1 = Session("Анна", "PC-A", 1), a2 = Session("Борис", "PC-A", 3);
    const TSingleRecord b1 = Session("Вера", "PC-B", 2), b2 = Session("Глеб", "PC-B", 4);
    const std::string a = Stat("a.dat", {a1, a2});
    const std::string b = Stat("b.dat", {b1, b2});
    const std::string unsaved = Stat("unsaved.dat", {b2});
    const std::string all = (m_dir / "all.dat").string();
    RunResult r = Run("stats merge '" + a + "' '" + b + "' '" + unsaved + "' -o '" + all + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "записей: 4 из файлов: 3, записано в " + all + " (повторов, взятых один раз: 1)\n");
    EXPECT_EQ(Users(all), (std::vector<std::string>{"Анна#1", "Вера#2", "Борис#3", "Глеб#4"}));

    const std::string text = (m_dir / "all.txt").string();
    r = Run("report '" + all + "' --txt '" + text + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAll(text),
              Cp1251("№\tДата\tВремя\tПользователь\tПродолжительность\tВопросов\tОценка\tТекстовая оценка\tЗаметки\r\n"
                     "\r\n"
                     "1\t16.03.2024\t9:00:00\tАнна\t1 мин.\t1\t1\t\t\r\n"
                     "2\t17.03.2024\t9:00:00\tВера\t1 мин.\t1\t2\t\t\r\n"
                     "3\t18.03.2024\t9:00:00\tБорис\t1 мин.\t1\t3\t\t\r\n"
                     "4\t19.03.2024\t9:00:00\tГлеб\t1 мин.\t1\t4\t\t\r\n"));
    // The joined file takes the next session as any other.
    TStatistic next;
    next.SetFileName(all);
    const int at = next.Append(Session("Дина", "PC-A", 5));
    ASSERT_GE(at, 0);
    EXPECT_EQ(next.Items(at)->Record.Id, 5);

    // A joined file is always a new one, and every input must be there.
    r = Run("stats merge '" + a + "' -o '" + all + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ошибка: файл уже есть"), std::string::npos) << r.err;
    r = Run("stats merge '" + a + "' '" + (m_dir / "none.dat").string() + "' -o '" + (m_dir / "x.dat").string() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ошибка: нет такого файла"), std::string::npos) << r.err;
}

TEST_F(StatsToolTest, CheckNamesTheDamageItFinds) {
    const std::vector<TSingleRecord> three = {Session("a", "PC", 1), Session("b", "PC", 2), Session("c", "PC", 3)};
    const std::string clean = Stat("clean.dat", three);
    RunResult r = Run("stats check '" + clean + "'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, clean + ": записей: 3, повреждений нет\n");

    // A record entry whose bytes no longer match its CRC.
    const std::string spoilt = Stat("spoilt.dat", three);
    {
        TZipArchive archive;
        ASSERT_TRUE(archive.Open(spoilt).Ok());
        const TZipEntry e = archive.Entry(archive.Find("00000002"));
        archive.Close();
        TBytes bytes;
        ASSERT_TRUE(ReadFileBytes(spoilt, bytes));
        bytes[e.LocalHeaderOffset + 30 + 8 + 3] ^= 0xFF;
        ASSERT_TRUE(WriteFileBytes(spoilt, bytes.data(), bytes.size()));
    }
    // An index that lost a line, and one that is gone.
    const std::string unlisted = Stat("unlisted.dat", three), noIndex = Stat("noindex.dat", three);
    for (const auto& [path, index] : {std::pair{unlisted, std::string("00000001\r\n00000003\r\n")},
                                      std::pair{noIndex, std::string()}}) {
        TZipArchive archive;
        ASSERT_TRUE(archive.Open(path).Ok());
        if (index.empty()) ASSERT_TRUE(archive.Delete("Index"));
        else ASSERT_TRUE(archive.Put("Index", index.data(), index.size()).Ok());
        ASSERT_TRUE(archive.Commit().Ok());
    }
    const std::string notStat = WriteText("plain.dat", "this is not an archive, only a text of some length");
    const struct {
        std::string Path;
        std::string Line;
    } cases[] = {
        {spoilt, spoilt + ": 00000002: "},  // the inflater's word or the CRC's, whichever fails first
        {unlisted, unlisted + ": 00000002: запись не указана в оглавлении: её никто не видит\n"},
        {noIndex, noIndex + ": Index: нет: записи показываются в порядке имён\n"},
        {notStat, notStat + ": оглавление архива не читается: no end of central directory record\n"},
    };
    for (const auto& c : cases) {
        r = Run("stats check '" + c.Path + "'");
        EXPECT_EQ(r.status, 1) << c.Path;
        EXPECT_NE(r.out.find(c.Line), std::string::npos) << c.Line << " in " << r.out;
    }
    EXPECT_EQ(Run("stats check").status, 2);
    EXPECT_EQ(Run("stats check '" + clean + "' -o x").status, 2);
    EXPECT_EQ(Run("stats nothing").status, 2);
}

// A file whose directory is lost: its records are found by their local
// headers, listed as the last whole index says, so a record deleted before
// (whose bytes the file still holds) stays deleted.
TEST_F(StatsToolTest, RepairRecoversWholeRecordsEvenWithoutTheDirectory) {
    const std::string path =
        Stat("lost.dat", {Session("a", "PC", 1), Session("b", "PC", 2), Session("c", "PC", 3), Session("d", "PC", 4)});
    {
        TStatistic s;
        s.LoadFromFile(path);
        ASSERT_TRUE(s.Delete(1).Ok());  // "b"
    }
    SpoilDirectory(path);
    EXPECT_EQ(Run("stats check '" + path + "'").status, 1);
    const std::string out = (m_dir / "mended.dat").string();
    RunResult r = Run("stats repair '" + path + "' -o '" + out + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "восстановлено записей: 3 (по локальным заголовкам элементов), записано в " + out + "\n");
    EXPECT_EQ(Users(out), (std::vector<std::string>{"a#1", "c#3", "d#4"}));
    EXPECT_EQ(Run("stats check '" + out + "'").status, 0);

    // A damaged record in a readable file: the others, from the directory.
    const std::string one = Stat("one.dat", {Session("a", "PC", 1), Session("b", "PC", 2)});
    {
        TZipArchive archive;
        ASSERT_TRUE(archive.Open(one).Ok());
        const TZipEntry e = archive.Entry(archive.Find("00000001"));
        archive.Close();
        TBytes bytes;
        ASSERT_TRUE(ReadFileBytes(one, bytes));
        bytes[e.LocalHeaderOffset + 30 + 8 + 2] ^= 0xFF;
        ASSERT_TRUE(WriteFileBytes(one, bytes.data(), bytes.size()));
    }
    const std::string oneOut = (m_dir / "one-mended.dat").string();
    r = Run("stats repair '" + one + "' -o '" + oneOut + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(one + ": 00000001: пропущена: ")) << r.out;
    EXPECT_TRUE(r.out.ends_with("\nвосстановлено записей: 1 (по оглавлению архива), записано в " + oneOut + "\n")) << r.out;
    EXPECT_EQ(Users(oneOut), (std::vector<std::string>{"b#2"}));

    // Never over another file; nothing from no file.
    EXPECT_EQ(Run("stats repair '" + one + "' -o '" + oneOut + "'").status, 1);
    EXPECT_EQ(Run("stats repair '" + (m_dir / "none.dat").string() + "' -o '" + (m_dir / "y.dat").string() + "'").status, 1);
    EXPECT_EQ(Run("stats repair '" + one + "'").status, 2);
}

}  // namespace
}  // namespace mirvex

// The statistics file: records, naming, the index, damage, and the safety
// of appends against kills and concurrent writers.
#include "statistics/Statistic.h"

#include <gtest/gtest.h>

#include "ScratchFolder.h"
#include "WriteReplay.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "package/ZipArchive.h"
#include "statistics/TestingLog.h"
#include "util/Cp1251.h"
#include "util/FormatSettings.h"
#include "util/Strings.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;

// Builds a record whose only varying fields are UserId and UserName, both taken from n, so a check
// can rebuild the expected record from a UserId alone. The remarks hold a CRLF, the log a tab, and
// the answers are out of question order, so a round trip shows that each is kept as written.
TSingleRecord SampleRecord(int n) {
    TSingleRecord r;
    r.Id = 999;  // replaced by Append
    r.TestGuid = "{11111111-2222-4333-8444-555555555555}";
    r.TestFileName = "geo.mxt";
    r.UserId = n;
    r.UserName = Cp1251("Иванов ") + std::to_string(n);
    r.StartTime = 46000.25;
    r.FinishTime = 46000.26;
    r.NetAddr = "PC-15";
    r.Mark = 4.35;
    r.StrMark = Cp1251("Хорошо");
    r.Remarks = Cp1251("замечание\r\nвторая строка");
    r.Log = FormatLogEntry(TLogCode::Started, 46000.25, Cp1251("Начато тестирование. Вопросов: 2")) +
            FormatLogEntry(TLogCode::Right, 46000.251, Cp1251("ответ\tс табуляцией"));
    r.Answers = {{0, TOutcome::Right}, {3, TOutcome::Skipped}, {1, TOutcome::PartlyRight}};
    return r;
}

// Each test gets its own scratch folder. SetUp only names stat.dat inside it and does not create
// it, so every test starts with no statistics file unless it writes one.
class StatisticTest : public ::testing::Test {
protected:
    void SetUp() override { m_path = (m_dir / "stat.dat").string(); }

    // Reads the Index entry straight from the archive and splits it into lines. An archive that
    // fails to open, or has no Index, gives an empty list, the same as an empty index.
    TStringList IndexLines() const {
        TZipArchive archive;
        TBytes bytes;
        if (!archive.Open(m_path).Ok() || !archive.Extract("Index", bytes).Ok()) return {};
        return SplitLines(std::string(bytes.begin(), bytes.end()));
    }

    // Writes a file whose records carry the given entry names and Ids.
    void WriteFile(const std::vector<std::pair<std::string, int>>& records, bool listAll = true) {
        // Builds the archive directly, without TStatistic, so a test can choose entry names and
        // Ids that an append would never pick. Each record's UserId equals its Id, and with
        // listAll false the Index is written empty.
        TZipArchive archive;
        archive.CreateNew(m_path);
        TStringList index;
        for (const auto& [name, id] : records) {
            TSingleRecord r = SampleRecord(id);
            r.Id = id;
            TMemoryStream body;
            ASSERT_TRUE(WriteRecordBody(body, r));
            ASSERT_TRUE(archive.Put(name, body.Bytes()).Ok());
            if (listAll) index.push_back(name);
        }
        // Index lines keep the order given, and a load lists records in that order, as the later
        // check on UserId 3 at position 1 relies on.
        const std::string text = JoinLines(index);
        ASSERT_TRUE(archive.Put("Index", text.data(), text.size()).Ok());
        ASSERT_TRUE(archive.Commit().Ok());
    }

    TScratchFolder m_dir{"stat"};
    std::string m_path;
};

// Loading a path that does not exist leaves an empty list. The first append then creates the
// archive with the record entry first and Index last; the record gets Id 1 and the lowest unused
// eight-digit name, 00000001.
TEST_F(StatisticTest, FirstAppendCreatesTheFile) {
    TStatistic stat;
    stat.LoadFromFile(m_path);
    EXPECT_EQ(stat.Count(), 0);
    EXPECT_EQ(stat.Append(SampleRecord(1)), 0);
    EXPECT_EQ(stat.Items(0)->Record.Id, 1);
    EXPECT_EQ(stat.Items(0)->EntryName, "00000001");
    TZipArchive archive;
    ASSERT_TRUE(archive.Open(m_path).Ok());
    ASSERT_EQ(archive.Count(), 2);
    EXPECT_EQ(archive.Entry(0).Name, "00000001");
    EXPECT_EQ(archive.Entry(1).Name, "Index");
    EXPECT_EQ(IndexLines(), (TStringList{"00000001"}));
}

// One full record and one with no answers but a Reserved text make the round trip. Append assigns
// them Ids 1 and 2, so the expected copies are given those Ids before comparing.
TEST_F(StatisticTest, EveryFieldReadsBackUnchanged) {
    TStatistic stat;
    stat.LoadFromFile(m_path);
    TSingleRecord noAnswers = SampleRecord(2);
    noAnswers.Answers.clear();
    noAnswers.Reserved = "kept";
    ASSERT_EQ(stat.Append(SampleRecord(1)), 0);
    ASSERT_EQ(stat.Append(noAnswers), 1);

    TStatistic again;
    again.LoadFromFile(m_path);
    ASSERT_EQ(again.Count(), 2);
    TSingleRecord expected = SampleRecord(1);
    expected.Id = 1;
    EXPECT_EQ(again.Items(0)->Record, expected);
    noAnswers.Id = 2;
    EXPECT_EQ(again.Items(1)->Record, noAnswers);
    EXPECT_EQ(again.LastId(), 2);

    // The body of a record without answers ends with the count 0.
    TMemoryStream body;
    ASSERT_TRUE(WriteRecordBody(body, noAnswers));
    const TBytes& b = body.Bytes();
    // Integers are four little-endian bytes. The answer count 0 closes the body, and the body
    // opens with Reserved as the length 4 and the bytes of kept, followed by the Id 2.
    EXPECT_EQ((TBytes(b.end() - 4, b.end())), (TBytes{0, 0, 0, 0}));
    // Reserved comes before Id.
    EXPECT_EQ((TBytes(b.begin(), b.begin() + 12)), (TBytes{4, 0, 0, 0, 'k', 'e', 'p', 't', 2, 0, 0, 0}));
}

// The records are 00000005 with Id 3 and 00000001 with Id 7. The append takes Id 8, one past the
// largest Id whatever the names, and the name 00000002, the lowest number not in use: names and
// Ids are chosen apart.
TEST_F(StatisticTest, NextIdFollowsTheLargestWhateverTheNames) {
    WriteFile({{"00000005", 3}, {"00000001", 7}});
    TStatistic stat;
    stat.LoadFromFile(m_path);
    ASSERT_EQ(stat.Count(), 2);
    const int at = stat.Append(SampleRecord(9));
    ASSERT_EQ(at, 2);
    EXPECT_EQ(stat.Items(at)->Record.Id, 8);
    EXPECT_EQ(stat.Items(at)->EntryName, "00000002");
}

// Three appends make 00000001 to 00000003 with Ids 1 to 3. Deleting list item 1 frees 00000002,
// which the next append takes again, with Id 4, one past the largest left; its name goes to the
// end of the Index.
TEST_F(StatisticTest, DeletedNamesAreUsedAgain) {
    TStatistic stat;
    stat.LoadFromFile(m_path);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(stat.Append(SampleRecord(i)), i);
    stat.Delete(1);
    ASSERT_EQ(stat.Count(), 2);
    EXPECT_EQ(IndexLines(), (TStringList{"00000001", "00000003"}));
    stat.Delete(7);  // outside: nothing
    EXPECT_EQ(stat.Count(), 2);
    ASSERT_EQ(stat.Append(SampleRecord(9)), 2);
    EXPECT_EQ(stat.Items(2)->EntryName, "00000002");
    EXPECT_EQ(stat.Items(2)->Record.Id, 4);
    EXPECT_EQ(IndexLines(), (TStringList{"00000001", "00000003", "00000002"}));
}

// Starts from two good records, then cuts 00000002 to six bytes, adds 00000009, which the Index
// does not list, and lists the name missing, which has no entry. Only 00000001 loads: a load reads
// just the listed entries and drops those that fail to read.
TEST_F(StatisticTest, DamagedEntriesAreSkipped) {
    WriteFile({{"00000001", 1}, {"00000002", 2}});
    {
        TZipArchive archive;
        ASSERT_TRUE(archive.Open(m_path).Ok());
        ASSERT_TRUE(archive.Put("00000002", TBytes{0, 0, 0, 0, 2, 0}).Ok());  // cut short
        ASSERT_TRUE(archive.Put("00000009", TBytes{1}).Ok());                  // never listed
        const std::string index = "00000001\r\nmissing\r\n00000002\r\n";
        ASSERT_TRUE(archive.Put("Index", index.data(), index.size()).Ok());
        ASSERT_TRUE(archive.Commit().Ok());
    }
    TStatistic stat;
    stat.LoadFromFile(m_path);
    ASSERT_EQ(stat.Count(), 1);
    EXPECT_EQ(stat.Items(0)->EntryName, "00000001");
}

// A file that is not a zip archive loads as Damaged with no records. An append then returns -1
// with the same code, and the file's bytes stay exactly as they were.
TEST_F(StatisticTest, ForeignFileIsNeverOverwritten) {
    const std::string junk = "this is somebody's text, not a statistics file";
    ASSERT_TRUE(WriteFileBytes(m_path, junk.data(), junk.size()));
    TStatistic stat;
    stat.LoadFromFile(m_path);
    EXPECT_EQ(stat.Count(), 0);
    EXPECT_EQ(stat.LastStatus().Code, TStatError::Damaged);
    EXPECT_EQ(stat.Append(SampleRecord(1)), -1);
    EXPECT_EQ(stat.LastStatus().Code, TStatError::Damaged);
    TBytes after;
    ASSERT_TRUE(ReadFileBytes(m_path, after));
    EXPECT_EQ(std::string(after.begin(), after.end()), junk);
    EXPECT_EQ(stat.Count(), 0);
}

// Views a and b both load before the file exists. After b appends Ids 1 and 2, a's append still
// takes Id 3 and the name 00000003, so Append reads the file's current state rather than a's list;
// the new record appears at a's position 0.
TEST_F(StatisticTest, StaleViewStillGetsAFreshIdAndName) {
    TStatistic a, b;
    a.LoadFromFile(m_path);
    b.LoadFromFile(m_path);
    ASSERT_EQ(b.Append(SampleRecord(1)), 0);
    ASSERT_EQ(b.Append(SampleRecord(2)), 1);
    ASSERT_EQ(a.Append(SampleRecord(3)), 0);
    EXPECT_EQ(a.Items(0)->Record.Id, 3);
    EXPECT_EQ(a.Items(0)->EntryName, "00000003");
    TStatistic all;
    all.LoadFromFile(m_path);
    EXPECT_EQ(all.Count(), 3);
    // A deletion by a stale view keeps the records others appended.
    a.Delete(0);
    all.LoadFromFile(m_path);
    EXPECT_EQ(all.Count(), 2);
}

// A row of a report loaded long ago deletes the record it shows, or
// nothing: not the record that took its entry name since.
TEST_F(StatisticTest, ADeleteTakesOnlyTheRecordItLoaded) {
    // The writer appends UserIds 1 to 3 as 00000001 to 00000003, and stale loads all three.
    // Another view then deletes UserId 2 and gives 00000002 to a new session with UserId 40.
    TStatistic writer;
    writer.LoadFromFile(m_path);
    for (int i = 1; i <= 3; ++i) ASSERT_GE(writer.Append(SampleRecord(i)), 0);
    TStatistic stale;
    stale.LoadFromFile(m_path);
    ASSERT_EQ(stale.Count(), 3);
    {
        // Another program deletes the second record; a new session takes
        // its entry name.
        TStatistic other;
        other.LoadFromFile(m_path);
        ASSERT_TRUE(other.Delete(1).Ok());
        const int at = other.Append(SampleRecord(40));
        ASSERT_GE(at, 0);
        ASSERT_EQ(other.Items(at)->EntryName, "00000002");
    }
    // Stale's item 1 still names 00000002, but that entry now holds UserId 40. The delete reports
    // Changed, removes nothing and leaves stale's list at three.
    EXPECT_EQ(stale.Delete(1).Code, TStatError::Changed);
    EXPECT_EQ(stale.Count(), 3);
    {
        TStatistic other;
        other.LoadFromFile(m_path);
        ASSERT_EQ(other.Items(1)->Record.UserId, 3);  // the index lists 00000001, 00000003, 00000002
        ASSERT_TRUE(other.Delete(1).Ok());
    }
    // Stale's item 2 is 00000003, which the other view has just removed, so the delete reports
    // Gone. The item stays in stale's list, since the later Delete(0) still leaves two.
    EXPECT_EQ(stale.Delete(2).Code, TStatError::Gone);
    // Item 0, 00000001, is unchanged since stale loaded it, so its delete succeeds. That leaves
    // the file holding only UserId 40.
    const TStatStatus first = stale.Delete(0);
    EXPECT_TRUE(first.Ok()) << first.Message;
    EXPECT_EQ(stale.Count(), 2);

    TStatistic now;
    now.LoadFromFile(m_path);
    ASSERT_EQ(now.Count(), 1);
    EXPECT_EQ(now.Items(0)->Record.UserId, 40);
}

// Without a readable index the records present are listed in name order,
// the list says so, and the next append neither takes a name in use nor
// forgets a record: it writes a whole index again.
TEST_F(StatisticTest, WithoutAReadableIndexTheRecordsPresentAreListedAndTheNextAppendMendsIt) {
    // Two ways to lose the index: the Index entry removed, or kept with the last byte of its
    // stored data flipped on the disk. Both must load and mend in the same way.
    const std::function<void(TZipArchive&)> damages[] = {
        [](TZipArchive& a) { ASSERT_TRUE(a.Delete("Index")); },
        // A stored index, whose last byte is then spoilt on the disk.
        [](TZipArchive& a) { ASSERT_TRUE(a.Put("Index", "00000003\r\n00000001\r\n", 20).Ok()); },
    };
    // Each damage starts from a fresh file whose index lists 00000003 (Id 3) before 00000001 (Id
    // 7). A load that followed that index would therefore show 00000003 first.
    for (std::size_t d = 0; d < std::size(damages); ++d) {
        SCOPED_TRACE(d);
        std::filesystem::remove(m_path);
        WriteFile({{"00000003", 3}, {"00000001", 7}});
        {
            TZipArchive archive;
            ASSERT_TRUE(archive.Open(m_path).Ok());
            damages[d](archive);
            ASSERT_TRUE(archive.Commit().Ok());
        }
        if (d == 1) {
            // Spoil the stored index's last byte on the disk.
            TZipArchive archive;
            ASSERT_TRUE(archive.Open(m_path).Ok());
            const TZipEntry e = archive.Entry(archive.Find("Index"));
            archive.Close();
            TBytes bytes;
            ASSERT_TRUE(ReadFileBytes(m_path, bytes));
            // Past the zip local header's 30 fixed bytes and the five bytes of the name Index lies
            // the entry's stored data. Flipping its last byte makes the index unreadable while the
            // archive still opens.
            bytes[e.LocalHeaderOffset + 30 + 5 + e.CompressedSize - 1] ^= 0x55;
            ASSERT_TRUE(WriteFileBytes(m_path, bytes.data(), bytes.size()));
        }
        TStatistic stat;
        stat.LoadFromFile(m_path);
        // With no readable index, the load lists the entries present in name order, 00000001
        // before 00000003, and reports the index as missing.
        EXPECT_TRUE(stat.IndexMissing());
        ASSERT_EQ(stat.Count(), 2);
        EXPECT_EQ(stat.Items(0)->EntryName, "00000001");
        EXPECT_EQ(stat.Items(1)->EntryName, "00000003");

        TStatistic appender;
        // A view given only the file name still appends. It takes the free name 00000002 and Id 8,
        // one past the 7 found in the records, and writes an index that lists all three names.
        appender.SetFileName(m_path);
        const int at = appender.Append(SampleRecord(9));
        ASSERT_GE(at, 0);
        EXPECT_EQ(appender.Items(at)->EntryName, "00000002");
        EXPECT_EQ(appender.Items(at)->Record.Id, 8);
        EXPECT_EQ(IndexLines(), (TStringList{"00000001", "00000003", "00000002"}));
        // Reloading the same view finds the rewritten index, so IndexMissing clears and all three
        // records are listed.
        stat.LoadFromFile(m_path);
        EXPECT_FALSE(stat.IndexMissing());
        EXPECT_EQ(stat.Count(), 3);
    }
}

// The largest Id goes with the index, so an append does not read every
// record; an index that another program rewrote is not trusted for it.
TEST_F(StatisticTest, TheLargestIdTravelsWithTheIndexUntilAnotherProgramChangesIt) {
    // With Ids 3 and 7 written in one go, the first append gets 8 from the largest Id kept with
    // the index.
    TSingleRecord a = SampleRecord(1), b = SampleRecord(2);
    a.Id = 3;
    b.Id = 7;
    ASSERT_TRUE(WriteStatisticsFile(m_path, {a, b}).Ok());
    TStatistic stat;
    stat.SetFileName(m_path);
    int at = stat.Append(SampleRecord(3));
    ASSERT_GE(at, 0);
    EXPECT_EQ(stat.Items(at)->Record.Id, 8);
    // The record entries say 7 and 8 at most; the Index says 30.
    {
        // Only the Index entry's central extra field changes here; the records are untouched. The
        // next append's Id of 31 can therefore only have come from that field, not from a scan of
        // the records.
        TZipArchive archive;
        ASSERT_TRUE(archive.Open(m_path).Ok());
        const int index = archive.Find("Index");
        std::string hint = archive.Entry(index).Extra;
        hint[4 + 1] = 30;  // the Id's low byte
        archive.SetCentralExtra(index, hint);
        ASSERT_TRUE(archive.Commit().Ok());
    }
    at = stat.Append(SampleRecord(4));
    EXPECT_EQ(stat.Items(at)->Record.Id, 31);
    // Another program adds a record with Id 50 and rewrites the index with
    // the old field: the field no longer matches the index.
    {
        TZipArchive archive;
        ASSERT_TRUE(archive.Open(m_path).Ok());
        const std::string old = archive.Entry(archive.Find("Index")).Extra;
        TSingleRecord foreign = SampleRecord(5);
        foreign.Id = 50;
        TMemoryStream body;
        ASSERT_TRUE(WriteRecordBody(body, foreign));
        ASSERT_TRUE(archive.Put("00000009", body.Bytes()).Ok());
        TBytes index;
        ASSERT_TRUE(archive.Extract("Index", index).Ok());
        const std::string text = std::string(index.begin(), index.end()) + "00000009\r\n";
        ASSERT_TRUE(archive.Put("Index", text.data(), text.size()).Ok());
        archive.SetCentralExtra(archive.Find("Index"), old);
        ASSERT_TRUE(archive.Commit().Ok());
    }
    // A fresh view's append gets 51, one past the foreign record's Id 50, which appears in no
    // extra field. So the mismatched field was set aside and the records themselves were read.
    TStatistic fresh;
    fresh.SetFileName(m_path);
    at = fresh.Append(SampleRecord(6));
    EXPECT_EQ(fresh.Items(at)->Record.Id, 51);
}

// One append and one delete, recorded, then cut off after every byte they
// write, and by power cuts that keep some sectors of what was not synced:
// no earlier record is lost, the new one is whole or absent, and the file
// takes the next append.
TEST_F(StatisticTest, AnAppendOrDeleteCutOffAnywhereLosesNoRecord) {
    // Twelve separate views each append one record, giving UserIds 1 to 12 as the starting file.
    for (int i = 1; i <= 12; ++i) {
        TStatistic stat;
        stat.SetFileName(m_path);
        ASSERT_GE(stat.Append(SampleRecord(i)), 0);
    }
    TBytes before, afterAppend;
    ASSERT_TRUE(ReadFileBytes(m_path, before));
    TStatistic loaded;
    loaded.LoadFromFile(m_path);
    // RecordWrites runs the operation and returns the writes it made, which the cut images below
    // replay. The append of UserId 99 is recorded on the twelve-record file, and the delete of
    // list item 4 on the file after that append.
    const std::vector<TRecordedWrite> appendWrites = RecordWrites([&] { ASSERT_GE(loaded.Append(SampleRecord(99)), 0); });
    ASSERT_TRUE(ReadFileBytes(m_path, afterAppend));
    const std::vector<TRecordedWrite> deleteWrites = RecordWrites([&] { ASSERT_TRUE(loaded.Delete(4).Ok()); });

    // userId -> record as written
    const auto records = [&](const std::string& what, std::map<int, TSingleRecord>& out) {
        // Loads the current file, requires a clean status and maps each record by UserId. A UserId
        // seen twice fails, since that would mean a record was duplicated.
        TStatistic stat;
        stat.LoadFromFile(m_path);
        ASSERT_TRUE(stat.LastStatus().Ok()) << what << ": " << stat.LastStatus().Message;
        out.clear();
        for (int i = 0; i < stat.Count(); ++i) {
            TSingleRecord r = stat.Items(i)->Record;
            ASSERT_TRUE(out.emplace(r.UserId, r).second) << what;
        }
    };
    int images = 0;
    // Writes an image over the file, then checks that every must record loads, that nothing
    // outside must and may appears, and that each record equals the sample for its UserId apart
    // from the Id. With appendAfter it also shows the file takes one more append and then holds
    // exactly one more record.
    const auto check = [&](const TBytes& image, const std::set<int>& must, const std::set<int>& may,
                           bool appendAfter, const std::string& what) {
        ASSERT_TRUE(WriteFileBytes(m_path, image.data(), image.size()));
        std::map<int, TSingleRecord> seen;
        records(what, seen);
        for (int id : must) ASSERT_TRUE(seen.contains(id)) << what << " lost " << id;
        for (const auto& [id, r] : seen) {
            ASSERT_TRUE(must.contains(id) || may.contains(id)) << what << " has " << id;
            TSingleRecord expected = SampleRecord(id);
            expected.Id = r.Id;
            ASSERT_EQ(r, expected) << what;
        }
        ++images;
        if (!appendAfter) return;
        TStatistic next;
        next.SetFileName(m_path);
        ASSERT_GE(next.Append(SampleRecord(500)), 0) << what << ": " << next.LastStatus().Message;
        std::map<int, TSingleRecord> later;
        records(what + ", then an append", later);
        ASSERT_EQ(later.size(), seen.size() + 1) << what;
    };
    std::set<int> first12;
    for (int i = 1; i <= 12; ++i) first12.insert(i);
    std::set<int> eleven = first12;
    eleven.erase(5);  // the record at list index 4
    // After the append, UserIds 1 to 12 must survive and 99 may. After the delete, the eleven left
    // plus 99 must survive, and 5, the deleted record, may.
    struct Change {
        const char* Name;
        const TBytes& From;
        const std::vector<TRecordedWrite>& Writes;
        std::set<int> Must, May;
    } changes[] = {
        {"append", before, appendWrites, first12, {99}},
        {"delete", afterAppend, deleteWrites, [&] {
             std::set<int> s = eleven;
             s.insert(99);
             return s;
         }(), {5}},
    };
    // A fixed seed makes the power-cut images the same on every run.
    std::mt19937 rng(3);
    for (const Change& c : changes) {
        // op runs one past the last write, where only a cut after zero bytes is tried, so the
        // state after all the writes is checked too.
        for (std::size_t op = 0; op <= c.Writes.size(); ++op) {
            const std::size_t size = op < c.Writes.size() ? c.Writes[op].Data.size() : 0;
            // Every byte count of write op is tried. Only every 61st count and the full write go
            // on to the follow-up append, which bounds how many appends run.
            for (std::size_t bytes = 0; bytes <= size; ++bytes)
                check(CutImage(c.From, c.Writes, op, bytes), c.Must, c.May, bytes % 61 == 0 || bytes == size,
                      std::string(c.Name) + " killed in write " + std::to_string(op) + " after " +
                          std::to_string(bytes) + " bytes");
            // Ten power-cut images per point, each drawn from the generator; every third is
            // followed by an append.
            for (int trial = 0; trial < 10; ++trial)
                check(PowerCutImage(c.From, c.Writes, op, rng), c.Must, c.May, trial % 3 == 0,
                      std::string(c.Name) + " power cut before write " + std::to_string(op));
        }
    }
    // The count of checked images shows that the loops really went through the recorded writes.
    EXPECT_GT(images, 1000);
}

// A file of 100,000 sessions that another zip program wrote (its three
// signatures swapped to the system's): zip64 end records, no index field of
// ours, every entry laid out its way.
TEST_F(StatisticTest, AHundredThousandSessionsWrittenByAnotherZipToolOpenAppendAndReadBack) {
    // The records carry only an Id, a user name and a start time, with Ids running from 1 to
    // 100000.
    constexpr int kSessions = 100000;
    std::vector<TSingleRecord> records(kSessions);
    for (int i = 0; i < kSessions; ++i) {
        records[i].Id = i + 1;
        records[i].UserName = "user " + std::to_string(i);
        records[i].StartTime = 45000 + i;
    }
    const std::string ours = (m_dir / "ours.dat").string();
    ASSERT_TRUE(WriteStatisticsFile(ours, records).Ok());
    // Runs the interop script under python3 with all output discarded and returns std::system's
    // raw status, which is 0 only when the script exits with 0.
    const auto python = [&](const std::string& args) {
        const std::string command = "python3 '" MIRVEX_ZIP_INTEROP "' " + args + " >/dev/null 2>&1";
        return std::system(command.c_str());
    };
    // The file is made by WriteStatisticsFile, given standard signatures, rewritten into m_path by
    // the other tool and switched back. The archive's layout is therefore the other tool's.
    ASSERT_EQ(python("swap '" + ours + "' standard"), 0);
    ASSERT_EQ(python("rezip '" + ours + "' '" + m_path + "'"), 0);
    ASSERT_EQ(python("swap '" + m_path + "' system"), 0);

    TStatistic stat;
    stat.SetFileName(m_path);
    // With no Index extra field of ours to go by, the append must still find the largest Id,
    // 100000, and gives 100001 with the matching entry name.
    const int at = stat.Append(SampleRecord(7));
    ASSERT_GE(at, 0) << stat.LastStatus().Message;
    EXPECT_EQ(stat.Items(at)->Record.Id, kSessions + 1);
    EXPECT_EQ(stat.Items(at)->EntryName, StatEntryName(kSessions + 1));
    TStatistic all;
    all.LoadFromFile(m_path);
    // The reload lists the original sessions in order, user 99999 at position 99999, followed by
    // the appended one.
    ASSERT_EQ(all.Count(), kSessions + 1);
    EXPECT_EQ(all.Items(kSessions - 1)->Record.UserName, "user 99999");
    EXPECT_EQ(all.Items(kSessions)->Record.UserId, 7);
}

// A million records in one file; made in one go, then one append.
TEST_F(StatisticTest, AMillionRecordsInOneFile) {
    // The vector lives in its own scope, so the million records are freed before the append runs.
    constexpr int kRecords = 1000000;
    {
        std::vector<TSingleRecord> records(kRecords);
        for (int i = 0; i < kRecords; ++i) records[i].Id = i + 1;
        ASSERT_TRUE(WriteStatisticsFile(m_path, records).Ok());
    }
    TStatistic stat;
    stat.SetFileName(m_path);
    const int at = stat.Append(SampleRecord(1));
    ASSERT_GE(at, 0) << stat.LastStatus().Message;
    EXPECT_EQ(stat.Items(at)->Record.Id, kRecords + 1);
    TZipArchive archive;
    ASSERT_TRUE(archive.Open(m_path).Ok());
    // The archive holds the million and one record entries plus Index, and the Index has one line
    // per record, counted by its line feeds.
    ASSERT_EQ(archive.Count(), kRecords + 2);
    TBytes index, body;
    ASSERT_TRUE(archive.Extract("Index", index).Ok());
    EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), kRecords + 1);
    // The appended body is read back from its own entry to show it was written whole.
    ASSERT_TRUE(archive.Extract(StatEntryName(kRecords + 1), body).Ok());
    TMemoryStream s(body);
    TSingleRecord back;
    ASSERT_TRUE(ReadRecordBody(s, back));
    EXPECT_EQ(back.UserName, SampleRecord(1).UserName);
}

// CopyFrom gives a second view with the same records, which are compared field by field.
TEST_F(StatisticTest, TankerBodyRoundTrip) {
    TStatistic stat;
    stat.LoadFromFile(m_path);
    ASSERT_EQ(stat.Append(SampleRecord(1)), 0);
    ASSERT_EQ(stat.Append(SampleRecord(2)), 1);
    TStatistic copy;
    ASSERT_TRUE(copy.CopyFrom(stat));
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(1)->Record, stat.Items(1)->Record);
}

TEST(TestingLogTest, EntryFormatAndSplitting) {
    // One moment is built from a date and a time of day, added together.
    TDateTime when = 0, time = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 12, 11, when));
    ASSERT_TRUE(TryEncodeTime(8, 5, 9, 0, time));
    when += time;
    // An entry is the two-digit code, then the date day first, the hour without a leading zero, a
    // tab, the message and a closing NUL. Skipped is written as 11 and QuestionPut as 03.
    const std::string entry = FormatLogEntry(TLogCode::Skipped, when, "msg");
    EXPECT_EQ(entry, std::string("1111.12.2026 8:05:09\tmsg") + '\0');
    EXPECT_EQ(FormatLogEntry(TLogCode::QuestionPut, when, "").substr(0, 4), "0311");

    // Two full entries are followed by a piece with a code but no NUL. SplitLog keeps the CRLF and
    // the tabs inside messages and gives the unterminated piece the rest of the string as its
    // message; ShownMessage returns c, the part after the last tab.
    const std::string log = FormatLogEntry(TLogCode::Started, when, "line1\r\nline2") +
                            FormatLogEntry(TLogCode::Wrong, when, "a\tb\tc") + "07tail without NUL";
    const auto entries = SplitLog(log);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Code, 1);
    EXPECT_EQ(entries[0].TimeText, "11.12.2026 8:05:09");
    EXPECT_EQ(entries[0].Message, "line1\r\nline2");
    EXPECT_EQ(entries[1].Code, 9);
    EXPECT_EQ(entries[1].Message, "a\tb\tc");
    EXPECT_EQ(entries[1].ShownMessage(), "c");
    EXPECT_EQ(entries[2].Code, 7);
    EXPECT_EQ(entries[2].Message, "tail without NUL");
    // An empty log gives no entries, and a piece with no two-digit code gets code -1.
    EXPECT_TRUE(SplitLog("").empty());
    EXPECT_EQ(SplitLog("x")[0].Code, -1);
}

// Two processes append 200 records each to one file.
TEST_F(StatisticTest, ConcurrentAppendersLoseNothing) {
    // Each child loads the file on its own, possibly before the other has created it. Every Id and
    // name must therefore come from the file at the moment of the append.
    constexpr int kPerProcess = 200;
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TStatistic stat;
            stat.LoadFromFile(m_path);
            int failures = 0;
            // A child counts its failed appends and leaves with _exit, which skips the exit
            // handlers inherited from the parent. Its status is 0 only when there was no failure.
            for (int i = 0; i < kPerProcess; ++i) failures += stat.Append(SampleRecord(i)) < 0 ? 1 : 0;
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // There are 400 records with 400 distinct names and 400 distinct Ids, the largest 400. With
    // Ids counted from 1, they run 1 to 400, none given twice or skipped.
    TStatistic stat;
    stat.LoadFromFile(m_path);
    ASSERT_EQ(stat.Count(), 2 * kPerProcess);
    std::set<std::string> names;
    std::set<int> ids;
    for (int i = 0; i < stat.Count(); ++i) {
        names.insert(stat.Items(i)->EntryName);
        ids.insert(stat.Items(i)->Record.Id);
    }
    EXPECT_EQ(names.size(), 2u * kPerProcess);
    EXPECT_EQ(ids.size(), 2u * kPerProcess);
    EXPECT_EQ(*ids.rbegin(), 2 * kPerProcess);
}

// A child appends records and reports each acknowledged Id through a pipe;
// it is killed at a random moment. The file must load with every
// acknowledged record, however often this happens.
TEST_F(StatisticTest, AppendSurvivesKills) {
    // With this fixed seed, the kill delays of 1 to 41 ms repeat on every run.
    std::mt19937 rng(12345);
    std::set<int> acknowledged;
    for (int round = 0; round < 40; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // The child appends forever and sends each Id only after its Append has returned. The
            // exit codes 3 and 4 are its own, for a failed append or a failed pipe write.
            TStatistic stat;
            stat.LoadFromFile(m_path);
            for (int i = 0;; ++i) {
                const int at = stat.Append(SampleRecord(i));
                if (at < 0) ::_exit(3);
                const std::int32_t id = stat.Items(at)->Record.Id;
                if (::write(pipeFds[1], &id, sizeof id) != sizeof id) ::_exit(4);
            }
        }
        ::close(pipeFds[1]);
        // Sleeps 1 to 41 ms, then kills the child wherever it happens to be in an append.
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + rng() % 40000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the appender stopped by itself: " << WEXITSTATUS(status);
        // The parent closed its write end, so once the child is dead the reads drain the pipe and
        // stop at end of file.
        std::int32_t id = 0;
        while (::read(pipeFds[0], &id, sizeof id) == sizeof id) acknowledged.insert(id);
        ::close(pipeFds[0]);

        // Every Id acknowledged in any round so far must load. The file may hold at most one extra
        // record per kill: the one written before its Id could be sent.
        TStatistic stat;
        stat.LoadFromFile(m_path);
        std::set<int> present;
        for (int i = 0; i < stat.Count(); ++i) present.insert(stat.Items(i)->Record.Id);
        for (int acked : acknowledged) ASSERT_TRUE(present.contains(acked)) << "round " << round << " lost " << acked;
        // Each kill may leave one record written but not yet acknowledged.
        ASSERT_LE(present.size(), acknowledged.size() + static_cast<std::size_t>(round) + 1) << "round " << round;
    }
    // More than 25 Ids over 40 rounds shows the children got appends done between kills.
    EXPECT_GT(acknowledged.size(), 25u);
    // No temporary archive is left once the next writer has run.
    TStatistic last;
    // After the killed writers, one ordinary append runs; the scratch folder is then searched for
    // names that begin with .stat.dat.~.
    last.LoadFromFile(m_path);
    ASSERT_GE(last.Append(SampleRecord(0)), 0);
    for (const auto& e : fs::directory_iterator(m_dir))
        EXPECT_FALSE(e.path().filename().string().starts_with(".stat.dat.~")) << e.path();
}

}  // namespace
}  // namespace mirvex

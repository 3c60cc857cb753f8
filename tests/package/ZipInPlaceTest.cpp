// In-place commits, zip64 records and continued deflate streams. A commit
// cut off after any byte it writes, or by a power cut that keeps only some
// sectors of what it wrote since its last sync, leaves a file that reads as
// the old archive or the new one, and that the next writer turns into
// exactly one of the two. Archives carry zip64 records only when they need
// them, and Python's zipfile reads them both ways.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ScratchFolder.h"
#include "WriteReplay.h"
#include "package/ZipArchive.h"
#include "package/ZipJournal.h"

namespace mirvex {
namespace {

using TContents = std::map<std::string, std::string>;

TBytes Text(std::string_view s) { return TBytes(s.begin(), s.end()); }

std::uint32_t Get32(const TBytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

// Every entry of the archive in `file`, or an error text.
std::string ReadAll(TZipArchive& archive, TContents& out) {
    out.clear();
    TBytes bytes;
    for (int i = 0; i < archive.Count(); ++i) {
        const TZipStatus s = archive.Extract(i, bytes);
        if (!s.Ok()) return archive.Entry(i).Name + ": " + s.Message;
        out[archive.Entry(i).Name] = std::string(bytes.begin(), bytes.end());
    }
    return {};
}

class ZipInPlace : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_dir.Path(name); }

    int Python(const std::string& args, std::string* out = nullptr) {
        const std::string outPath = Path("python.out");
        const std::string command = "python3 '" MIRVEX_ZIP_INTEROP "' " + args + " >'" + outPath + "' 2>&1";
        const int raw = std::system(command.c_str());
        std::ifstream in(outPath);
        std::stringstream ss;
        ss << in.rdbuf();
        if (out) *out = ss.str();
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // Opens `path` for update and runs `change` on the archive in it.
    TZipStatus Change(const std::string& path, const std::function<void(TZipArchive&)>& change) {
        auto file = TFileStream::Open(path, TFileMode::OpenReadWrite);
        if (!file) return {TZipError::Io, "cannot open", errno};
        TZipArchive archive;
        if (TZipStatus s = archive.Open(*file, TZipAccess::Update); !s.Ok()) return s;
        change(archive);
        return archive.CommitInPlace();
    }

    TScratchFolder m_dir{"zip-inplace"};
};

TEST_F(ZipInPlace, WritesOnlyAfterTheLastEntryKeptAndKeepsTheFile) {
    const std::string path = Path("a.zip");
    {
        TZipArchive archive;
        archive.CreateNew(path);
        for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(archive.Put(name, Text(std::string(300, *name))).Ok());
        ASSERT_TRUE(archive.Commit().Ok());
    }
    TBytes before;
    ASSERT_TRUE(ReadFileBytes(path, before));
    struct stat st1 {};
    ASSERT_EQ(::stat(path.c_str(), &st1), 0);
    std::uint64_t keptEnd = 0;
    ASSERT_TRUE(Change(path, [&](TZipArchive& a) {
                    // "b" is kept; "c", the last entry, goes, so the new
                    // entry is written where "c" was.
                    keptEnd = a.Entry(2).LocalHeaderOffset;
                    ASSERT_TRUE(a.Delete("c"));
                    ASSERT_TRUE(a.Put("d", Text("new")).Ok());
                    a.SetCentralExtra(0, WithZipExtra({}, 0x584D, "kept"));
                }).Ok());
    struct stat st2 {};
    ASSERT_EQ(::stat(path.c_str(), &st2), 0);
    EXPECT_EQ(st1.st_ino, st2.st_ino);
    TBytes after;
    ASSERT_TRUE(ReadFileBytes(path, after));
    ASSERT_GT(after.size(), keptEnd);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(keptEnd), after.begin()));
    EXPECT_EQ(Get32(after, static_cast<std::size_t>(keptEnd)), kSystemZipSignatures.LocalHeader);

    TZipArchive reread;
    ASSERT_TRUE(reread.Open(path).Ok());
    EXPECT_EQ(reread.Tail(), TZipTail::Clean);
    TContents contents;
    ASSERT_EQ(ReadAll(reread, contents), "");
    EXPECT_EQ(contents, (TContents{{"a", std::string(300, 'a')}, {"b", std::string(300, 'b')}, {"d", "new"}}));
    EXPECT_EQ(FindZipExtra(reread.Entry(0).Extra, 0x584D), "kept");
    // Python reads it as a zip once the signatures are the standard ones.
    ASSERT_EQ(Python("swap '" + path + "' standard"), 0);
    std::string listing;
    EXPECT_EQ(Python("count '" + path + "'", &listing), 0) << listing;
    EXPECT_EQ(listing, "3\n");
}

// The archive before and after one in-place commit that adds an entry,
// drops one and continues another's stream; every way of cutting the
// commit off must leave one of the two.
TEST_F(ZipInPlace, ACommitCutOffAnywhereLeavesTheOldArchiveOrTheNew) {
    const std::string path = Path("cut.zip");
    std::string log;
    for (int i = 0; i < 40; ++i) log += "line " + std::to_string(i) + "\r\n";
    {
        TZipArchive archive;
        archive.CreateNew(path);
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(archive.Put("e" + std::to_string(i), Text(std::string(200 + i, 'a' + i))).Ok());
        ASSERT_TRUE(archive.PutContinued("log", Text(log), {}).Ok());
        ASSERT_TRUE(archive.Commit().Ok());
    }
    TBytes old;
    ASSERT_TRUE(ReadFileBytes(path, old));
    const std::vector<TRecordedWrite> writes = RecordWrites([&] {
        ASSERT_TRUE(Change(path, [&](TZipArchive& a) {
                        TBytes current;
                        TZipResume resume;
                        ASSERT_TRUE(a.Extract(a.Find("log"), current, &resume).Ok());
                        ASSERT_TRUE(resume.Valid);
                        const std::string more = "line 40\r\n";
                        current.insert(current.end(), more.begin(), more.end());
                        ASSERT_TRUE(a.Delete("e3"));
                        ASSERT_TRUE(a.Put("new", Text(std::string(900, 'n'))).Ok());
                        ASSERT_TRUE(a.PutContinued("log", current, resume).Ok());
                        a.MoveToEnd(a.Find("log"));
                    }).Ok());
    });
    TBytes fresh;
    ASSERT_TRUE(ReadFileBytes(path, fresh));
    // The writes: journal, sync, trailer, sync, the new end, sync, truncation.
    ASSERT_EQ(writes.size(), 7u);

    TContents oldContents, newContents;
    for (const auto& [image, contents] : {std::pair{&old, &oldContents}, std::pair{&fresh, &newContents}}) {
        ASSERT_TRUE(WriteFileBytes(path, image->data(), image->size()));
        TZipArchive archive;
        ASSERT_TRUE(archive.Open(path).Ok());
        ASSERT_EQ(ReadAll(archive, *contents), "");
    }
    ASSERT_NE(oldContents, newContents);
    EXPECT_EQ(newContents.count("e3"), 0u);
    EXPECT_EQ(newContents.at("log"), log + "line 40\r\n");

    int asOld = 0, asNew = 0;
    const auto check = [&](const TBytes& image, const std::string& what) {
        ASSERT_TRUE(WriteFileBytes(path, image.data(), image.size()));
        TContents seen;
        {
            TZipArchive reader;
            const TZipStatus s = reader.Open(path);
            ASSERT_TRUE(s.Ok()) << what << ": " << s.Message;
            ASSERT_EQ(ReadAll(reader, seen), "") << what;
            ASSERT_TRUE(seen == oldContents || seen == newContents) << what;
        }
        // The next writer leaves exactly the archive the reader saw.
        ASSERT_TRUE(Change(path, [](TZipArchive&) {}).Ok()) << what;
        TBytes recovered;
        ASSERT_TRUE(ReadFileBytes(path, recovered));
        ASSERT_TRUE(recovered == old || recovered == fresh) << what;
        TZipArchive reread;
        ASSERT_TRUE(reread.Open(path).Ok()) << what;
        TContents after;
        ASSERT_EQ(ReadAll(reread, after), "") << what;
        ASSERT_EQ(after, seen) << what;
        ++(seen == oldContents ? asOld : asNew);
    };
    for (std::size_t op = 0; op <= writes.size(); ++op) {
        const std::size_t size = op < writes.size() ? writes[op].Data.size() : 0;
        for (std::size_t bytes = 0; bytes <= size; ++bytes)
            check(CutImage(old, writes, op, bytes), "killed in write " + std::to_string(op) + " after " +
                                                         std::to_string(bytes) + " bytes");
    }
    std::mt19937 rng(7);
    for (std::size_t op = 0; op <= writes.size(); ++op)
        for (int trial = 0; trial < 20; ++trial)
            check(PowerCutImage(old, writes, op, rng), "power cut before write " + std::to_string(op));
    EXPECT_GT(asOld, 0);
    EXPECT_GT(asNew, 0);
    // With every write made, the file is the new archive byte for byte.
    EXPECT_EQ(CutImage(old, writes, writes.size(), 0), fresh);
}

TEST_F(ZipInPlace, ContinuedStreamsKeepTheirCompressedBytes) {
    const std::string path = Path("c.zip");
    std::string first;
    for (int i = 1; i <= 3000; ++i) first += std::to_string(10000000 + i) + "\r\n";
    TBytes content = Text(first);
    {
        TZipArchive archive;
        archive.CreateNew(path);
        ASSERT_TRUE(archive.PutContinued("Index", content, {}).Ok());
        ASSERT_TRUE(archive.Put("plain", content).Ok());
        ASSERT_TRUE(archive.Commit().Ok());
    }
    TBytes rawBefore, rawAfter, out;
    TZipResume resume, plainResume;
    {
        TZipArchive archive;
        ASSERT_TRUE(archive.Open(path).Ok());
        ASSERT_TRUE(archive.RawData(0, rawBefore).Ok());
        ASSERT_TRUE(archive.Extract(0, out, &resume).Ok());
        EXPECT_TRUE(resume.Valid);
        // A stream written in one go has no flush point to go on from.
        ASSERT_TRUE(archive.Extract(1, out, &plainResume).Ok());
        EXPECT_FALSE(plainResume.Valid);
    }
    const std::string more = "10003001\r\n";
    content.insert(content.end(), more.begin(), more.end());
    ASSERT_TRUE(Change(path, [&](TZipArchive& a) {
                    ASSERT_TRUE(a.PutContinued("Index", content, resume).Ok());
                    ASSERT_TRUE(a.PutContinued("plain", content, plainResume).Ok());
                }).Ok());
    TZipArchive archive;
    ASSERT_TRUE(archive.Open(path).Ok());
    ASSERT_TRUE(archive.RawData(0, rawAfter).Ok());
    // The old stream up to its final block, then a few bytes for the line.
    ASSERT_GT(rawAfter.size(), rawBefore.size() - 2);
    EXPECT_TRUE(std::equal(rawBefore.begin(), rawBefore.end() - 2, rawAfter.begin()));
    EXPECT_LT(rawAfter.size(), rawBefore.size() + 20);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(archive.Extract(i, out).Ok()) << i;
        EXPECT_EQ(out, content) << i;
    }
    // A resume taken from another entry is not used: the content is
    // compressed whole, and still right.
    TZipResume wrong = resume;
    wrong.EntryCrc ^= 1;
    ASSERT_TRUE(Change(path, [&](TZipArchive& a) { ASSERT_TRUE(a.PutContinued("Index", content, wrong).Ok()); }).Ok());
    TZipArchive again;
    ASSERT_TRUE(again.Open(path).Ok());
    ASSERT_TRUE(again.Extract("Index", out).Ok());
    EXPECT_EQ(out, content);
}

// 65,534 entries fit the end record; one more needs the zip64 end record
// and its locator, with their standard signatures, whichever way the
// archive is written. Python reads both, and writes such archives too.
TEST_F(ZipInPlace, Zip64RecordsOnlyWhenTheEntriesNeedThem) {
    const auto endRecords = [](const std::string& path, std::uint32_t& count, bool& zip64) {
        TBytes bytes;
        ASSERT_TRUE(ReadFileBytes(path, bytes));
        const std::size_t end = bytes.size() - 22;
        ASSERT_EQ(Get32(bytes, end), kSystemZipSignatures.EndOfCentralDir);
        count = bytes[end + 10] | (bytes[end + 11] << 8);
        zip64 = Get32(bytes, end - 20) == kZip64LocatorSignature;
        if (zip64) {
            const std::size_t record = Get32(bytes, end - 20 + 8);
            EXPECT_EQ(record, end - 20 - 56);
            EXPECT_EQ(Get32(bytes, record), kZip64EndSignature);
            EXPECT_EQ(Get32(bytes, record + 32), 65535u);  // entries, low half
        }
    };
    const std::string path = Path("many.zip");
    {
        TZipArchive archive;
        archive.CreateNew(path);
        for (int i = 0; i < 65534; ++i) ASSERT_TRUE(archive.Put(std::to_string(i), Text("x")).Ok());
        ASSERT_TRUE(archive.Commit().Ok());
    }
    std::uint32_t count = 0;
    bool zip64 = false;
    endRecords(path, count, zip64);
    EXPECT_EQ(count, 65534u);
    EXPECT_FALSE(zip64);

    // One more, in place: the zip64 records appear...
    ASSERT_TRUE(Change(path, [](TZipArchive& a) { ASSERT_TRUE(a.Put("one more", Text("y")).Ok()); }).Ok());
    endRecords(path, count, zip64);
    EXPECT_EQ(count, 0xFFFFu);
    EXPECT_TRUE(zip64);
    TZipArchive archive;
    ASSERT_TRUE(archive.Open(path).Ok());
    EXPECT_EQ(archive.Count(), 65535);
    TBytes out;
    ASSERT_TRUE(archive.Extract("one more", out).Ok());
    EXPECT_EQ(out, Text("y"));
    archive.Close();

    // ...Python reads them, and writes them its own way, which reads here...
    const std::string copy = Path("copy.zip"), python = Path("python.zip");
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(Python("swap '" + copy + "' standard"), 0);
    std::string listing;
    ASSERT_EQ(Python("count '" + copy + "'", &listing), 0) << listing;
    EXPECT_EQ(listing, "65535\n");
    ASSERT_EQ(Python("rezip '" + copy + "' '" + python + "'", &listing), 0) << listing;
    ASSERT_EQ(Python("swap '" + python + "' system", &listing), 0) << listing;
    ASSERT_TRUE(archive.Open(python).Ok());
    EXPECT_EQ(archive.Count(), 65535);
    ASSERT_TRUE(archive.Extract("65533", out).Ok());
    EXPECT_EQ(out, Text("x"));
    archive.Close();

    // ...and go again when an entry goes.
    ASSERT_TRUE(Change(path, [](TZipArchive& a) { ASSERT_TRUE(a.Delete("0")); }).Ok());
    endRecords(path, count, zip64);
    EXPECT_EQ(count, 65534u);
    EXPECT_FALSE(zip64);
}

TEST_F(ZipInPlace, AnEmptyFileBecomesAnEmptyArchiveFirst) {
    const std::string path = Path("empty.zip");
    ASSERT_TRUE(WriteFileBytes(path, "", 0));
    const std::vector<TRecordedWrite> writes = RecordWrites([&] {
        ASSERT_TRUE(Change(path, [](TZipArchive& a) { ASSERT_TRUE(a.Put("first", Text("1")).Ok()); }).Ok());
    });
    // The lone end record, synced, before anything else.
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0].Offset, 0u);
    EXPECT_EQ(writes[0].Data.size(), 22u);
    EXPECT_EQ(writes[1].Kind, TZipWrite::TKind::Sync);
    TZipArchive archive;
    ASSERT_TRUE(archive.Open(path).Ok());
    EXPECT_EQ(archive.Count(), 1);
}

}  // namespace
}  // namespace mirvex

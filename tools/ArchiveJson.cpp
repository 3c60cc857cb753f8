// JSON images of packages and statistics files.
#include "ArchiveJson.h"

#include <cstdio>

#include "RecordJson.h"
#include "package/ZipTest.h"
#include "statistics/Statistic.h"
#include "statistics/TestingLog.h"
#include "util/Cp1251.h"
#include "util/FormatSettings.h"

namespace mirvex::json {
namespace {

// Lists the archive entries in index order with the compression method, both sizes and the CRC as
// eight zero-padded lowercase hex digits, e.g. 0x1A2B becomes "00001a2b".
void Entries(TJsonWriter& w, const TZipArchive& archive) {
    w.Key("Entries").BeginArray();
    for (int i = 0; i < archive.Count(); ++i) {
        const TZipEntry& e = archive.Entry(i);
        // Sixteen bytes hold the eight digits and the terminator with room to spare.
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08x", e.Crc32);
        w.BeginObject().Key("Name");
        WriteText(w, e.Name);
        w.Key("Method").Integer(e.Method)
            .Key("CompressedSize").Integer(static_cast<std::int64_t>(e.CompressedSize))
            .Key("UncompressedSize").Integer(static_cast<std::int64_t>(e.UncompressedSize))
            .Key("Crc32").String(crc)
            .EndObject();
    }
    w.EndArray();
}

}  // namespace

// The package is opened again through TZipTest; the archive argument only supplies the entry list.
// Whatever the open reports, a document is still written, and Protection and LastError carry the
// package's state into it.
void WritePackage(TJsonWriter& w, const std::string& path, const TZipArchive& archive) {
    TZipTest package;
    package.Open(path, "", true);
    w.BeginObject().Key("Kind").String("package");
    Entries(w, archive);
    w.Key("Protection").Integer(static_cast<int>(package.Protection()));
    w.Key("LastError").Integer(static_cast<int>(package.LastError()));
    w.Key("TestIdentity");
    WriteText(w, package.TestIdentity());

    w.Key("Catalogue").BeginArray();
    // Catalogue position i is the same index later given to LoadQuestion, so "Catalogue" and
    // "Questions" line up one to one.
    for (int i = 0; i < package.Count(); ++i) {
        const TFullQuestionInfo& info = *package.Info(i);
        w.BeginObject().Key("Index").Integer(i).Key("EntryName");
        WriteText(w, info.EntryName);
        w.Key("TurnOn").Boolean(info.TurnOn).Key("Category").Integer(info.Category)
            .Key("Ticket").Integer(info.Ticket).Key("Text");
        WriteText(w, info.Text);
        w.Key("Prio").Integer(info.Prio).EndObject();
    }
    w.EndArray();

    w.Key("Ini").BeginArray();
    // Each INI section becomes an object holding its lines as ReadSectionValues returns them, in
    // section order.
    for (const std::string& section : package.Ini().Sections()) {
        w.BeginObject().Key("Section");
        WriteText(w, section);
        w.Key("Lines").BeginArray();
        for (const std::string& line : package.Ini().ReadSectionValues(section)) WriteText(w, line);
        w.EndArray().EndObject();
    }
    w.EndArray();

    w.Key("Settings");
    // Settings are written only when they loaded and no package error is pending. Otherwise the
    // key holds null, so a reader always finds it.
    if (package.SettingsLoaded() && package.LastError() == TPackageError::None) Write(w, package.Settings());
    else w.Null();

    w.Key("Questions").BeginArray();
    for (int i = 0; i < package.Count(); ++i) {
        TTestQuestion question;
        w.BeginObject().Key("EntryName");
        WriteText(w, package.Info(i)->EntryName);
        // A question that fails to load still gets an object, with the error code in place of the
        // question, so the array keeps one element per catalogue entry. LastError is read straight
        // after the failed load, so the code belongs to that question.
        if (package.LoadQuestion(i, question)) {
            w.Key("Question");
            Write(w, question);
        } else {
            w.Key("Error").Integer(static_cast<int>(package.LastError()));
        }
        w.EndObject();
    }
    w.EndArray();

    w.Key("Pictures").BeginArray();
    // Picture kinds 1 to 3 are probed in turn and a kind the package lacks is skipped, so the
    // array holds at most three objects.
    for (int kind = 1; kind <= 3; ++kind) {
        std::string name;
        TMemoryStream data;
        if (!package.Picture(kind, name, data)) continue;
        w.BeginObject().Key("Kind").Integer(kind).Key("EntryName").String(TZipTest::PictureEntryName(kind)).Key("Name");
        WriteText(w, name);
        w.Key("Data");
        WriteBytes(w, data.Bytes());
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    package.Close(false);
}

// The entry name comes first, and only when a pointer is given, as WriteStatistics does.
void WriteRecord(TJsonWriter& w, const TSingleRecord& r, const std::string* entryName) {
    w.BeginObject();
    if (entryName) {
        w.Key("EntryName");
        WriteText(w, *entryName);
    }
    w.Key("Id").Integer(r.Id).Key("Reserved");
    WriteText(w, r.Reserved);
    w.Key("TestGuid");
    WriteText(w, r.TestGuid);
    w.Key("TestFileName");
    WriteText(w, r.TestFileName);
    w.Key("UserId").Integer(r.UserId).Key("UserName");
    WriteText(w, r.UserName);
    // Both times are written twice, as the stored number and as the text LogTimeText makes of it,
    // so the JSON can be read without converting.
    w.Key("StartTime").Number(r.StartTime).Key("StartTimeText");
    WriteText(w, LogTimeText(r.StartTime));
    w.Key("FinishTime").Number(r.FinishTime).Key("FinishTimeText");
    WriteText(w, LogTimeText(r.FinishTime));
    w.Key("NetAddr");
    WriteText(w, r.NetAddr);
    w.Key("Mark").Number(r.Mark).Key("StrMark");
    WriteText(w, r.StrMark);
    w.Key("Remarks");
    WriteText(w, r.Remarks);
    w.Key("Log").BeginArray();
    // The log string is split by SplitLog into entries, and each becomes an object with its code,
    // time text and message.
    for (const TLogEntry& entry : SplitLog(r.Log)) {
        w.BeginObject().Key("Code").Integer(entry.Code).Key("Time");
        WriteText(w, entry.TimeText);
        w.Key("Message");
        WriteText(w, entry.Message);
        w.EndObject();
    }
    w.EndArray();
    w.Key("Answers").BeginArray();
    // Each answer keeps its question index and its outcome enum as an integer.
    for (const TQuestionOutcome& a : r.Answers)
        w.BeginObject().Key("QuestionIndex").Integer(a.QuestionIndex).Key("Outcome").Integer(static_cast<int>(a.Outcome)).EndObject();
    w.EndArray().EndObject();
}

void WriteStatistics(TJsonWriter& w, const std::string& path) {
    TStatistic statistic;
    // Writes whatever records the statistic holds after loading, from 0 to Count, each with the
    // entry name it is stored under.
    statistic.LoadFromFile(path);
    w.BeginObject().Key("Kind").String("statistics").Key("Records").BeginArray();
    for (int i = 0; i < statistic.Count(); ++i) {
        const TListItem& item = *statistic.Items(i);
        WriteRecord(w, item.Record, &item.EntryName);
    }
    w.EndArray().EndObject();
}

}  // namespace mirvex::json

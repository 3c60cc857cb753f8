// Checking, recovering and joining statistics files.
#include "StatTools.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <unordered_set>

#include "package/ZipArchive.h"
#include "util/Strings.h"

namespace mirvex {
namespace {

// Splits the bytes as text into lines; the index entry holds one entry name per line.
TStringList Lines(const TBytes& text) {
    return SplitLines(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

// Reads a record body from an entry's bytes through a memory stream; false when the body is not
// whole.
bool ParseRecord(const TBytes& bytes, TSingleRecord& record) {
    TMemoryStream s(bytes);
    return ReadRecordBody(s, record);
}

// The first field marks damage. Damaged() counts only findings made by Damage, never those made by
// Note.
TStatFinding Damage(std::string entry, std::string text) { return {true, std::move(entry), std::move(text)}; }
TStatFinding Note(std::string entry, std::string text) { return {false, std::move(entry), std::move(text)}; }

}  // namespace

// True as soon as one finding is damage, so a file with only notes (an interrupted change, a
// repeated Id) still checks as undamaged.
bool TStatCheck::Damaged() const {
    return std::any_of(Findings.begin(), Findings.end(), [](const TStatFinding& f) { return f.Damage; });
}

// Returns at once, with one damage finding, when the path is not a regular file or the archive's
// directory does not open. Otherwise every entry is examined, and Records counts the entries that
// parse and are listed in the index (or that merely parse, when the index is missing).
TStatCheck CheckStatisticsFile(const std::string& path) {
    TStatCheck check;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        check.Findings.push_back(Damage({}, "нет такого файла"));
        return check;
    }
    TZipArchive archive;
    if (const TZipStatus s = archive.Open(path); !s.Ok()) {
        check.Findings.push_back(Damage({}, "оглавление архива не читается: " + s.Message));
        return check;
    }
    // An interrupted change is a note, not damage: the archive still opens, and the next change
    // tidies the tail.
    if (archive.Tail() == TZipTail::Torn)
        check.Findings.push_back(Note({}, "изменение прервано до того, как записан его журнал; байты, оставшиеся "
                                          "после архива, уберёт следующее изменение"));
    if (archive.Tail() == TZipTail::Journal)
        check.Findings.push_back(Note({}, "изменение прервано после записи его журнала; следующее изменение "
                                          "завершит его, а до тех пор читается журнал"));
    TBytes bytes;
    const int indexAt = archive.Find(kStatIndexEntry);
    bool indexReadable = false;
    // A missing or unreadable index is damage, but the scan goes on with indexReadable false, so
    // no entry is later reported as unlisted.
    if (indexAt < 0) {
        check.Findings.push_back(Damage(kStatIndexEntry, "нет: записи показываются в порядке имён"));
    } else if (const TZipStatus s = archive.Extract(indexAt, bytes); !s.Ok()) {
        check.Findings.push_back(Damage(kStatIndexEntry, "не читается (" + s.Message +
                                                             "): записи показываются в порядке имён"));
    } else {
        indexReadable = true;
    }
    std::set<std::string> listed;
    // A name listed three times gives two findings, one per repeat; `listed` also serves the
    // unlisted check below.
    if (indexReadable)
        for (const std::string& name : Lines(bytes)) {
            if (!listed.insert(name).second) check.Findings.push_back(Damage(name, "дважды указана в оглавлении"));
            else if (archive.Find(name) < 0) check.Findings.push_back(Damage(name, "указана в оглавлении, но её нет в файле"));
        }
    std::map<std::int32_t, int> ids;
    for (int i = 0; i < archive.Count(); ++i) {
        const std::string& name = archive.Entry(i).Name;
        // The index entry itself is skipped, so it is not reported as a foreign entry.
        if (i == indexAt) continue;
        if (!IsStatEntryName(name)) {
            check.Findings.push_back(Damage(name, "это не запись о сеансе"));
            continue;
        }
        TSingleRecord record;
        if (const TZipStatus s = archive.Extract(i, bytes); !s.Ok()) {
            check.Findings.push_back(Damage(name, s.Message));
            continue;
        }
        if (!ParseRecord(bytes, record)) {
            check.Findings.push_back(Damage(name, "запись о сеансе не целая"));
            continue;
        }
        // Comes after parsing, so an entry that is both broken and unlisted is reported only as
        // broken.
        if (indexReadable && !listed.contains(name)) {
            check.Findings.push_back(Damage(name, "запись не указана в оглавлении: её никто не видит"));
            continue;
        }
        ++check.Records;
        // Counts per Id and notes only on the second sighting, so an Id found three times gives
        // one note.
        if (++ids[record.Id] == 2)
            check.Findings.push_back(Note(name, "Id " + std::to_string(record.Id) + " встречается не один раз"));
    }
    return check;
}

// With a readable directory, records come in index order, or in name order when there is no index,
// and the result is Ok even when findings hold damage. Only an Io failure with a system error ends
// the call; any other failure to open falls through to salvaging the local headers.
TStatStatus RecoverRecords(const std::string& path, TRecovery& out) {
    out = {};
    TBytes bytes;
    TZipArchive archive;
    if (const TZipStatus opened = archive.Open(path); opened.Ok()) {
        const int indexAt = archive.Find(kStatIndexEntry);
        TStringList names;
        std::set<std::string> listed;
        if (indexAt >= 0 && archive.Extract(indexAt, bytes).Ok()) {
            names = Lines(bytes);
            listed.insert(names.begin(), names.end());
        } else {
            for (int i = 0; i < archive.Count(); ++i)
                if (IsStatEntryName(archive.Entry(i).Name)) names.push_back(archive.Entry(i).Name);
            std::sort(names.begin(), names.end());
            out.Findings.push_back(Note(kStatIndexEntry, "нет или не читается: взяты все записи, что есть"));
        }
        std::set<std::string> taken;
        for (const std::string& name : names) {
            // A name repeated in the index yields its record once.
            if (!taken.insert(name).second) continue;
            TSingleRecord record;
            if (const TZipStatus s = archive.Extract(name, bytes); !s.Ok())
                out.Findings.push_back(Damage(name, "пропущена: " + s.Message));
            else if (!ParseRecord(bytes, record))
                out.Findings.push_back(Damage(name, "пропущена: запись о сеансе не целая"));
            else
                out.Records.push_back(std::move(record));
        }
        // Runs only when an index with names was read; otherwise `listed` is empty and the loop
        // stops before its first step.
        for (int i = 0; i < archive.Count() && !listed.empty(); ++i)
            if (IsStatEntryName(archive.Entry(i).Name) && !listed.contains(archive.Entry(i).Name))
                out.Findings.push_back(Note(archive.Entry(i).Name, "пропущена: её нет в оглавлении"));
        return {};
    } else if (opened.Code == TZipError::Io && opened.SysError != 0) {
        return StatusFromErrno(opened.SysError, "не читается " + path);
    }

    // No directory: the entries by their local headers; a later copy of a
    // name is the newer one.
    out.FromLocalHeaders = true;
    // Keyed by name, so a later copy overwrites an earlier one, and the fallback names below come
    // out sorted.
    std::map<std::string, TBytes> records;
    TBytes index;
    bool indexFound = false;
    const TZipStatus salvaged = SalvageZipEntries(path, [&](TZipSalvaged& found) {
        if (found.Entry.Name == kStatIndexEntry) {
            index = std::move(found.Content);
            indexFound = true;
        } else if (IsStatEntryName(found.Entry.Name)) {
            records[found.Entry.Name] = std::move(found.Content);
        }
    });
    if (!salvaged.Ok()) return StatusFromErrno(salvaged.SysError, "не читается " + path);
    TStringList names;
    if (indexFound) {
        names = Lines(index);
    } else {
        for (const auto& [name, content] : records) names.push_back(name);
        out.Findings.push_back(Note(kStatIndexEntry, "не найдено целым: взяты все найденные целые записи, "
                                                     "включая удалённые, чьи байты остались"));
    }
    std::set<std::string> taken;
    for (const std::string& name : names) {
        if (!taken.insert(name).second) continue;
        TSingleRecord record;
        const auto it = records.find(name);
        // An index name with no whole copy among the salvaged entries is damage, but the other
        // records are still taken.
        if (it == records.end()) out.Findings.push_back(Damage(name, "пропущена: целой копии не найдено"));
        else if (!ParseRecord(it->second, record)) out.Findings.push_back(Damage(name, "пропущена: запись о сеансе не целая"));
        else out.Records.push_back(std::move(record));
    }
    // Fails only when nothing whole was found. An index found with no records still returns Ok,
    // with an empty Records and damage findings.
    if (records.empty() && !indexFound) return {TStatError::Damaged, path + " holds no whole entry"};
    return {};
}

// Two records count as the same session when their serialized bodies match with Id set to zero;
// `duplicates` counts those dropped, and the first copy met, in file order, is kept.
std::vector<TSingleRecord> MergeRecords(const std::vector<std::vector<TSingleRecord>>& files, int& duplicates) {
    duplicates = 0;
    std::vector<TSingleRecord> merged;
    std::unordered_set<std::string> seen;
    for (const auto& file : files)
        for (TSingleRecord record : file) {
            // Equal in all but Id: the same session kept twice.
            record.Id = 0;
            TMemoryStream body;
            if (!WriteRecordBody(body, record)) continue;
            if (!seen.insert(std::string(body.Bytes().begin(), body.Bytes().end())).second) {
                ++duplicates;
                continue;
            }
            merged.push_back(std::move(record));
        }
    // A NaN time sorts as minus infinity, ahead of every real time, which keeps the comparison a
    // strict weak ordering. For example, start times NaN, 5 and 3 sort as NaN, 3, 5.
    const auto key = [](double t) { return std::isnan(t) ? -std::numeric_limits<double>::infinity() : t; };
    // Stable, so records with equal start and finish keep their input order.
    std::stable_sort(merged.begin(), merged.end(), [&](const TSingleRecord& a, const TSingleRecord& b) {
        if (key(a.StartTime) != key(b.StartTime)) return key(a.StartTime) < key(b.StartTime);
        return key(a.FinishTime) < key(b.FinishTime);
    });
    // Ids are renumbered from 1 in the sorted order: three merged records get 1, 2 and 3,
    // replacing the zero set above.
    for (std::size_t i = 0; i < merged.size(); ++i) merged[i].Id = static_cast<std::int32_t>(i + 1);
    return merged;
}

}  // namespace mirvex

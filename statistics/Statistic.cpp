// The statistics file.
#include "Statistic.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "package/ZipArchive.h"
#include "util/Coding.h"
#include "util/Strings.h"

namespace mirvex {

const char* const kStatIndexEntry = "Index";

namespace {

// The central header of "Index" carries the largest Id in the file, so
// that an append need not read every record to choose the next Id: extra
// field 0x584D ("MX"), u8 version 1, i32 largest Id, u32 CRC-32 of the
// index it was written with. A program that rewrites the index without
// knowing the field leaves a CRC that no longer matches, and the next
// append reads the Ids of the records again.
constexpr std::uint16_t kLastIdTag = 0x584D;

// Lays out the 9 bytes little-endian after the version byte: for lastId 258 bytes 1..4 are 02 01
// 00 00. The cast to unsigned keeps the shifts defined for any Id.
std::string EncodeLastId(std::int32_t lastId, std::uint32_t indexCrc) {
    std::string data(9, '\0');
    data[0] = 1;
    for (int i = 0; i < 4; ++i) {
        data[1 + i] = static_cast<char>(static_cast<std::uint32_t>(lastId) >> (8 * i));
        data[5 + i] = static_cast<char>(indexCrc >> (8 * i));
    }
    return data;
}

// Fails, and so sends the caller to ScanLastId, when the field is absent, has another size or
// version, or was written for an index whose CRC-32 differs from the entry's current one. The loop
// runs from the high byte down to rebuild both little-endian numbers.
bool DecodeLastId(const TZipEntry& index, std::int32_t& lastId) {
    const std::string_view data = FindZipExtra(index.Extra, kLastIdTag);
    if (data.size() != 9 || data[0] != 1) return false;
    std::uint32_t id = 0, crc = 0;
    for (int i = 3; i >= 0; --i) {
        id = (id << 8) | static_cast<std::uint8_t>(data[1 + i]);
        crc = (crc << 8) | static_cast<std::uint8_t>(data[5 + i]);
    }
    if (crc != index.Crc32) return false;
    lastId = static_cast<std::int32_t>(id);
    return true;
}

// Resume is filled by Extract in ReadIndex and handed back to PutContinued when the index is
// written again.
struct TIndex {
    int Position = -1;      // of the "Index" entry
    bool Readable = false;  // an "Index" entry that extracts whole
    TBytes Text;
    TZipResume Resume;

    // The view aliases Text, so it is valid only while Text is neither changed nor moved.
    std::string_view View() const { return {reinterpret_cast<const char*>(Text.data()), Text.size()}; }
    TStringList Names() const { return SplitLines(View()); }
};

// Position stays -1 when the archive has no "Index"; Readable stays false then and when extraction
// fails.
TIndex ReadIndex(const TZipArchive& archive) {
    TIndex index;
    index.Position = archive.Find(kStatIndexEntry);
    if (index.Position >= 0 && archive.Extract(index.Position, index.Text, &index.Resume).Ok()) index.Readable = true;
    return index;
}

// The record entries present, in name order.
TStringList RecordEntries(const TZipArchive& archive) {
    // The archive may list one name more than once, so sorting and unique give each name once;
    // fixed-width names make name order equal to number order.
    TStringList names;
    for (int i = 0; i < archive.Count(); ++i)
        if (IsStatEntryName(archive.Entry(i).Name)) names.push_back(archive.Entry(i).Name);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// An archive that holds anything but records and "Index" is not ours.
bool OnlyStatisticsEntries(const TZipArchive& archive) {
    // An empty archive passes.
    for (int i = 0; i < archive.Count(); ++i) {
        const std::string& name = archive.Entry(i).Name;
        if (!IsStatEntryName(name) && name != kStatIndexEntry) return false;
    }
    return true;
}

// The Id of a record entry, read from its first bytes only.
bool ReadEntryId(const TZipArchive& archive, int index, std::int32_t& id) {
    // A record body begins with an int32 length, that many reserved bytes, then the int32 Id, so
    // two prefixes are read: 4 bytes for the length, then 8 + length. For length 12 the Id sits at
    // bytes 16..19 of a 20-byte prefix. The 1 << 20 cap bounds that second read.
    TBytes head;
    if (!archive.ExtractPrefix(index, 4, head).Ok() || head.size() < 4) return false;
    TMemoryStream s(head);
    std::int32_t reservedLength = 0;
    if (!ReadInt32(s, reservedLength) || reservedLength < 0 || reservedLength > (1 << 20)) return false;
    if (!archive.ExtractPrefix(index, 8 + static_cast<std::size_t>(reservedLength), head).Ok()) return false;
    if (head.size() < 8 + static_cast<std::size_t>(reservedLength)) return false;
    TMemoryStream full(head);
    full.SetPosition(4 + reservedLength);
    return ReadInt32(full, id);
}

// The largest Id of the records present, each read from its first bytes.
std::int32_t ScanLastId(const TZipArchive& archive) {
    // Starting at 0 makes an archive without readable records give 0, and no negative Id can win.
    // Entries whose Id cannot be read are skipped.
    std::int32_t last = 0;
    for (int i = 0; i < archive.Count(); ++i) {
        std::int32_t id = 0;
        if (IsStatEntryName(archive.Entry(i).Name) && ReadEntryId(archive, i, id)) last = std::max(last, id);
    }
    return last;
}

// The lowest record name that none of the three uses (the index as its
// text); empty when all 99,999,999 are taken.
std::string FreeName(const TZipArchive& archive, std::string_view index,
                     const std::vector<std::unique_ptr<TListItem>>& items) {
    // Among n names the lowest free number is at most n + 1.
    // (A line takes at least one byte and its break.)
    const std::size_t lines = index.size() / 2 + 1;
    // Each name marked takes one slot, and the vector leaves one number more than all names can
    // fill, so some number from 1 up is always free. With 3 entries, a 10-byte index (6 lines) and
    // no items the size is 11.
    std::vector<bool> taken(static_cast<std::size_t>(archive.Count()) + lines + items.size() + 2);
    const auto mark = [&](std::string_view name) {
        if (!IsStatEntryName(name)) return;
        std::size_t n = 0;
        // Only eight-digit names get here, so n is at most 99999999.
        for (const char c : name) n = n * 10 + static_cast<std::size_t>(c - '0');
        // A number beyond the vector can never be the lowest free one, so it need not be marked.
        if (n < taken.size()) taken[n] = true;
    };
    for (int i = 0; i < archive.Count(); ++i) mark(archive.Entry(i).Name);
    // Running to at == size marks a last line without a break. "\r\n" yields an empty piece
    // between them, which mark ignores.
    for (std::size_t at = 0, start = 0; at <= index.size(); ++at) {
        if (at < index.size() && index[at] != '\r' && index[at] != '\n') continue;
        mark(index.substr(start, at - start));
        start = at + 1;
    }
    for (const auto& item : items) mark(item->EntryName);
    // Starts at 1: 00000000 is never handed out.
    for (std::size_t n = 1; n < taken.size(); ++n)
        if (!taken[n]) return n <= 99999999 ? StatEntryName(static_cast<int>(n)) : std::string();
    return {};
}

// Only I/O failures keep their errno; every other zip failure is reported as a damaged file.
TStatStatus FromZip(const TZipStatus& s, const std::string& path) {
    if (s.Code == TZipError::Io) return StatusFromErrno(s.SysError, path + ": " + s.Message);
    return {TStatError::Damaged, path + " is not a whole statistics file: " + s.Message};
}

// A break is added first when the text does not end with one, so "00000001" plus "00000002" gives
// "00000001\r\n00000002\r\n" rather than one glued line.
void AppendLine(TBytes& text, const std::string& line) {
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text.insert(text.end(), {'\r', '\n'});
    text.insert(text.end(), line.begin(), line.end());
    text.insert(text.end(), {'\r', '\n'});
}

// Stages the index as the last entry, with the largest Id when known.
// `position`: where the index was (-1: nowhere), so that it is not looked up.
TZipStatus PutIndex(TZipArchive& archive, int position, const TBytes& text, const TZipResume& resume,
                    std::int32_t lastId, bool lastIdKnown) {
    if (TZipStatus s = archive.PutContinued(kStatIndexEntry, text, resume); !s.Ok()) return s;
    // Afterwards the index is the last entry, which is why `at` below is Count() - 1.
    archive.MoveToEnd(position >= 0 ? position : archive.Count() - 1);
    const int at = archive.Count() - 1;
    const TZipEntry& entry = archive.Entry(at);
    // The extra field is set after staging because it carries the CRC of the new text, known only
    // from the staged entry. When the Id is not known an empty value is passed instead of an
    // encoded one.
    archive.SetCentralExtra(at, WithZipExtra(entry.Extra, kLastIdTag,
                                             lastIdKnown ? EncodeLastId(lastId, entry.Crc32) : std::string()));
    return TZipStatus::Success();
}

}  // namespace

// 42 gives "00000042". Numbers above 99999999 would give more than eight digits, and callers stop
// before them.
std::string StatEntryName(int number) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08d", number);
    return buffer;
}

// "00000000" also counts.
bool IsStatEntryName(std::string_view name) {
    return name.size() == 8 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TStatistic::TStatistic() = default;
TStatistic::~TStatistic() = default;

TListItem* TStatistic::Items(int index) const {
    return index >= 0 && index < Count() ? m_items[static_cast<std::size_t>(index)].get() : nullptr;
}

// Every piece of state is reset so that records, Ids and status of an earlier file do not carry
// into Append on this one.
void TStatistic::SetFileName(const std::string& path) {
    m_items.clear();
    m_lastId = 0;
    m_indexMissing = false;
    m_status = {};
    m_fileName = path;
}

void TStatistic::LoadFromFile(const std::string& path) {
    SetFileName(path);
    auto file = TStatFile::OpenForReading(path, m_status);
    // m_status is whatever OpenForReading set; an empty file gives no records and no error.
    if (!file || file->Stream().Size() == 0) return;  // no file, or one being created
    TZipArchive archive;
    if (TZipStatus s = archive.Open(file->Stream(), TZipAccess::Read); !s.Ok()) {
        m_status = FromZip(s, path);
        return;
    }
    const TIndex index = ReadIndex(archive);
    // An archive with no entries at all is not called index-missing.
    m_indexMissing = !index.Readable && archive.Count() > 0;
    const TStringList names = index.Readable ? index.Names() : RecordEntries(archive);
    TBytes bytes;
    for (const std::string& name : names) {
        // Entries that cannot be extracted or parsed are skipped and loading goes on.
        if (!archive.Extract(name, bytes).Ok()) continue;
        auto item = std::make_unique<TListItem>();
        item->EntryName = name;
        TMemoryStream s(std::move(bytes));
        if (!ReadRecordBody(s, item->Record)) continue;
        // Append uses this as a floor for the next Id.
        m_lastId = std::max(m_lastId, item->Record.Id);
        m_items.push_back(std::move(item));
    }
}

int TStatistic::Append(const TSingleRecord& record) {
    m_status = {};
    if (m_fileName.empty()) {
        m_status = {TStatError::NoFile, "no statistics file"};
        return -1;
    }
    auto file = TStatFile::OpenForWriting(m_fileName, m_status, true);
    if (!file) return -1;
    TZipArchive archive;
    if (TZipStatus s = archive.Open(file->Stream(), TZipAccess::Update); !s.Ok()) {
        m_status = FromZip(s, m_fileName);
        return -1;
    }
    TIndex index = ReadIndex(archive);
    // Without an index, only an archive of record entries alone is written into.
    if (!index.Readable && !OnlyStatisticsEntries(archive)) {
        // Somebody's archive that merely lacks an index: never write into it.
        m_status = {TStatError::Damaged, m_fileName + " holds entries that are not session records"};
        return -1;
    }
    // Without a readable index every record entry present is listed again.
    if (!index.Readable) {
        const std::string joined = JoinLines(RecordEntries(archive));
        index.Text.assign(joined.begin(), joined.end());
        // The text is rebuilt rather than continued from what the file holds, so no resume state
        // applies.
        index.Resume = {};
    }
    std::int32_t lastId = 0;
    // The stored Id is trusted only when its CRC matches; otherwise every record's first bytes are
    // read.
    if (!index.Readable || !DecodeLastId(archive.Entry(index.Position), lastId)) lastId = ScanLastId(archive);
    // Taking the larger value keeps any Id this list has already seen from being handed out again.
    lastId = std::max(lastId, m_lastId);
    auto item = std::make_unique<TListItem>();
    item->EntryName = FreeName(archive, index.View(), m_items);
    // Stopping at INT32_MAX keeps lastId + 1 from overflowing.
    if (lastId == INT32_MAX || item->EntryName.empty()) {
        m_status = {TStatError::Full, m_fileName + " has no free record number left"};
        return -1;
    }
    item->Record = record;
    item->Record.Id = lastId + 1;

    TMemoryStream body;
    if (!WriteRecordBody(body, item->Record)) {
        m_status = {TStatError::Io, "the record cannot be written"};
        return -1;
    }
    // Record entry, then index, then commit: on any failure -1 is returned and the list stays
    // unchanged.
    TBytes text = std::move(index.Text);
    AppendLine(text, item->EntryName);
    TZipStatus s = archive.Put(item->EntryName, body.Bytes());
    if (s.Ok()) s = PutIndex(archive, index.Position, text, index.Resume, item->Record.Id, true);
    if (s.Ok()) s = archive.CommitInPlace();
    if (!s.Ok()) {
        m_status = FromZip(s, m_fileName);
        return -1;
    }
    m_lastId = item->Record.Id;
    m_items.push_back(std::move(item));
    return Count() - 1;
}

// An index outside the list returns the cleared, successful status.
TStatStatus TStatistic::Delete(int index) {
    m_status = {};
    TListItem* item = Items(index);
    if (!item) return m_status;
    if (m_fileName.empty()) return m_status = {TStatError::NoFile, "no statistics file"};
    auto file = TStatFile::OpenForWriting(m_fileName, m_status, false);
    if (!file) return m_status;
    TZipArchive archive;
    if (TZipStatus s = archive.Open(file->Stream(), TZipAccess::Update); !s.Ok()) return m_status = FromZip(s, m_fileName);

    // The very record this list loaded, or nothing.
    const int at = archive.Find(item->EntryName);
    if (at < 0) return m_status = {TStatError::Gone, "entry " + item->EntryName + " is no longer in " + m_fileName};
    TBytes bytes;
    TSingleRecord present;
    if (TZipStatus s = archive.Extract(at, bytes); !s.Ok()) return m_status = FromZip(s, m_fileName);
    TMemoryStream stream(std::move(bytes));
    if (!ReadRecordBody(stream, present))
        return m_status = {TStatError::Damaged, "entry " + item->EntryName + " of " + m_fileName + " is damaged"};
    // The whole record, Id included, must equal the one this list loaded.
    if (!(present == item->Record))
        return m_status = {TStatError::Changed, "entry " + item->EntryName + " of " + m_fileName +
                                                    " holds another record now"};

    const TIndex current = ReadIndex(archive);
    TStringList names = current.Readable ? current.Names() : RecordEntries(archive);
    // Removes every line naming the entry, duplicates included.
    std::erase(names, item->EntryName);
    std::int32_t lastId = 0;
    // The old largest Id is rewritten against the new index's CRC, so the deleted record's Id
    // stays below the next one chosen.
    const bool lastIdKnown = current.Readable && DecodeLastId(archive.Entry(current.Position), lastId);
    const std::string joined = JoinLines(names);
    const TBytes text(joined.begin(), joined.end());
    archive.Delete(item->EntryName);
    // Looked up again because deleting the entry can shift positions.
    TZipStatus s = PutIndex(archive, archive.Find(kStatIndexEntry), text, {}, lastId, lastIdKnown);
    if (s.Ok()) s = archive.CommitInPlace();
    if (!s.Ok()) return m_status = FromZip(s, m_fileName);
    // The list changes only after the commit succeeded.
    m_items.erase(m_items.begin() + index);
    return m_status;
}

// Items loaded this way have empty entry names, so Delete cannot find them in a file.
bool TStatistic::LoadBody(TStream& s) {
    m_items.clear();
    std::int32_t count = 0;
    if (!TCustomTanker::LoadBody(s) || !ReadCount(s, count, 4)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        auto item = std::make_unique<TListItem>();
        if (!ReadRecordBody(s, item->Record)) return false;
        m_items.push_back(std::move(item));
    }
    return true;
}

// Only records are written; entry names are not, and a round trip loses them.
bool TStatistic::SaveBody(TStream& s) const {
    if (!TCustomTanker::SaveBody(s) || !WriteInt32(s, Count())) return false;
    for (const auto& item : m_items)
        if (!WriteRecordBody(s, item->Record)) return false;
    return true;
}

// Names follow position while Ids are kept as given; the stored largest Id is the maximum of
// those, or 0 for no records.
TStatStatus WriteStatisticsFile(const std::string& path, const std::vector<TSingleRecord>& records) {
    TZipArchive archive;
    archive.CreateNew(path);
    TBytes text;
    std::int32_t lastId = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Stops before a name would need a ninth digit.
        if (i >= 99999999) return {TStatError::Full, "more records than entry names"};
        const std::string name = StatEntryName(static_cast<int>(i + 1));
        TMemoryStream body;
        if (!WriteRecordBody(body, records[i])) return {TStatError::Io, "a record cannot be written"};
        if (TZipStatus s = archive.Put(name, body.Bytes()); !s.Ok()) return FromZip(s, path);
        AppendLine(text, name);
        lastId = std::max(lastId, records[i].Id);
    }
    if (TZipStatus s = PutIndex(archive, -1, text, {}, lastId, true); !s.Ok()) return FromZip(s, path);
    // Commit writes the whole new archive, unlike the in-place commits of Append and Delete.
    if (TZipStatus s = archive.Commit(); !s.Ok()) return FromZip(s, path);
    return {};
}

}  // namespace mirvex

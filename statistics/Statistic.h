// The statistics file: an archive in the package container with one entry
// per recorded session (named 00000001, 00000002, ...) and an "Index" entry
// listing the record entries in order, one per line.
//
// Many programs, under many accounts and on many machines, append to one
// file for years. Every change is made under an exclusive lock on the file
// itself, reads the file's current directory and index under that lock,
// and writes into the file in place (ZipJournal.h): only the new record,
// the index and the directory are written, the file keeps its inode,
// owner, group, mode and ACL, and a change cut off at any byte loses no
// earlier record. A failure is never silent: Append returns -1 and
// LastStatus() says why, for the caller to tell the user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SingleRecord.h"
#include "StatFile.h"
#include "model/CustomTanker.h"

namespace mirvex {

struct TListItem {
    TSingleRecord Record;
    std::string EntryName;
};

// "00000001" for 1: decimal, left-padded with "0" to 8 digits.
std::string StatEntryName(int number);
// Whether a name is that of a record entry: eight decimal digits.
bool IsStatEntryName(std::string_view name);

extern const char* const kStatIndexEntry;  // "Index"

class TStatistic : public TCustomTanker {
public:
    TStatistic();
    ~TStatistic() override;

    // Remembers the path (native) and reads every record the index lists;
    // when the index is missing or unreadable, every record entry present,
    // in name order (IndexMissing() then says so). A missing file gives no
    // records; a damaged one what could be read. Never raises.
    void LoadFromFile(const std::string& path);
    // Remembers the path without reading the records: enough for Append.
    void SetFileName(const std::string& path);
    int Count() const { return static_cast<int>(m_items.size()); }
    // Null outside 0..Count()-1.
    TListItem* Items(int index) const;
    // Adds the record to the file and to the list, with an Id above every
    // Id in the file and the lowest entry name that neither the index, the
    // archive nor the list uses; returns its list index, or -1 (see
    // LastStatus()).
    int Append(const TSingleRecord& record);
    // Removes the record at `index` from the file, but only when the file
    // still holds that very record (its entry with the same Id and
    // content); then from the list. Gone or Changed when it does not, and
    // nothing is deleted. An index outside the list does nothing.
    TStatStatus Delete(int index);

    const std::string& FileName() const { return m_fileName; }
    std::int32_t LastId() const { return m_lastId; }
    bool IndexMissing() const { return m_indexMissing; }
    // What the last LoadFromFile, Append or Delete ran into.
    const TStatStatus& LastStatus() const { return m_status; }

    // Body after Version: int32 count, then each item's record body.
    [[nodiscard]] bool LoadBody(TStream& s) override;
    [[nodiscard]] bool SaveBody(TStream& s) const override;

private:
    std::string m_fileName;
    std::vector<std::unique_ptr<TListItem>> m_items;
    std::int32_t m_lastId = 0;
    bool m_indexMissing = false;
    TStatStatus m_status;
};

// Writes a new statistics file at `path` (replacing any file there) with
// these records, in this order, under the names 00000001, 00000002, ...,
// each with the Id it carries. For tools that join or mend files.
TStatStatus WriteStatisticsFile(const std::string& path, const std::vector<TSingleRecord>& records);

}  // namespace mirvex

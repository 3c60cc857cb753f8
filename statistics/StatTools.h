// What the administrator's tools do with statistics files: check one for
// damage, recover every whole record of a damaged one, and join the files
// of several machines (or the files of unsaved results) into one.
#pragma once

#include <string>
#include <vector>

#include "Statistic.h"

namespace mirvex {

struct TStatFinding {
    bool Damage = true;  // false: worth knowing, nothing is lost
    std::string Entry;   // the entry concerned, or empty for the file
    std::string Text;    // English
};

struct TStatCheck {
    int Records = 0;  // whole records the index lists
    std::vector<TStatFinding> Findings;
    bool Damaged() const;
};

// Reads the directory, the index and every entry of the file at `path`
// (nothing is written) and reports what it finds.
TStatCheck CheckStatisticsFile(const std::string& path);

struct TRecovery {
    std::vector<TSingleRecord> Records;
    // Where they came from: the directory, or local headers alone.
    bool FromLocalHeaders = false;
    std::vector<TStatFinding> Findings;
};

// Every whole record of the file at `path`, in index order. When the
// directory cannot be read, the entries are found by their local headers
// (the last copy of a name in the file counts); when no index can be read
// either, every whole record entry counts, in name order, which may bring
// back records that were deleted but whose bytes the file still holds.
TStatStatus RecoverRecords(const std::string& path, TRecovery& out);

// The records of several files joined: a record found again (equal in all
// but Id) is taken once, the rest ordered by start time (then finish time,
// then as given), with new Ids from 1. `duplicates` counts those left out.
std::vector<TSingleRecord> MergeRecords(const std::vector<std::vector<TSingleRecord>>& files, int& duplicates);

}  // namespace mirvex

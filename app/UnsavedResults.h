// A session that its statistics file could not take is kept in a
// statistics file of its own in the user's data folder, named by the test,
// the computer and the time: "<data folder>/unsaved/<test identity>_
// <computer>_<yyyy-mm-dd>_<hh-mm-ss>.dat". "mirvex-build stats merge" joins
// such files to the others.
#pragma once

#include <ctime>
#include <string>

#include "statistics/Statistic.h"

namespace mirvex {

// The folder of such files (not created here).
std::string UnsavedResultsFolder();
// The file name for a record of the test `identity` made on `computer` at
// the local time `when`; characters that do not belong in a file name
// become "_".
std::string UnsavedResultName(const std::string& identity, const std::string& computer, const std::tm& when);
// Writes the record to a new such file; its path goes to `path` whether or
// not that worked.
TStatStatus SaveUnsavedResult(const TSingleRecord& record, const std::string& identity, std::string& path);

}  // namespace mirvex

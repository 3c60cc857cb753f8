// What the user is told when the statistics file cannot take or give up a
// record: the reason of a failed statistics operation, in Russian.
#pragma once

#include <QString>

#include "statistics/StatFile.h"

namespace mirvex::reports {

// The reason alone, to follow a sentence: "нет прав на запись ...".
QString StatErrorText(const TStatStatus& status);

}  // namespace mirvex::reports

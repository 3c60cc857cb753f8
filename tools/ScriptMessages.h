// The script compiler's messages retold in Russian for test authors.
#pragma once

#include <string>

namespace mirvex::tools {

// A compiler message ("undeclared identifier: 'X' near 'X'") in Russian;
// one the table does not know keeps its words after a Russian lead.
std::string ScriptErrorRu(const std::string& message);

}  // namespace mirvex::tools

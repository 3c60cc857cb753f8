// Where the tool finds the testing program that bundles are made from.
#pragma once

#include <string>

namespace mirvex::tools {

// `mirvex` beside the running tool (the build tree, /usr/bin of the
// installed packages), else the first executable `mirvex` on PATH; empty
// when there is none.
std::string FindTestingProgram();

}  // namespace mirvex::tools

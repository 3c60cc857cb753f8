// The subcommands of mirvex-build. Each takes the arguments after its name
// and returns the process exit status.
#pragma once

#include <string>
#include <vector>

#include "package/ZipArchive.h"

namespace mirvex::tools {

using TArgs = std::vector<std::string>;

// An archive failure told in Russian, for the messages of the tool.
std::string ZipStatusText(const TZipStatus& status);

int DumpCommand(const TArgs& args);
int ScriptCommand(const TArgs& args);
int SimulateCommand(const TArgs& args);
int PackageCommand(const TArgs& args);
int UnpackCommand(const TArgs& args);
int BundleCommand(const TArgs& args);
int ReportCommand(const TArgs& args);
int StatsCommand(const TArgs& args);
int ViewCommand(const TArgs& args);
int PreviewCommand(const TArgs& args);
int ImportCommand(const TArgs& args);
int ExportCommand(const TArgs& args);
int AnalyzeCommand(const TArgs& args);

}  // namespace mirvex::tools

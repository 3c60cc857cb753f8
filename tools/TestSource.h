// The readable source of a test: a folder with "test.yaml" and the media,
// rich-text and script files it names. Reading it checks everything and
// fills a package builder; nothing is written while there is an error.
#pragma once

#include <string>
#include <vector>

#include "package/PackageBuilder.h"

namespace mirvex::tools {

struct TSourceMessage {
    std::string File;  // as given, UTF-8
    int Line = 0;      // 1-based; 0 when the message is about the whole file
    int Column = 0;
    std::string Text;
    bool Warning = false;
    std::string Format() const;
};

struct TSourceResult {
    std::vector<TSourceMessage> Messages;
    // The identity the test got on this build when the source had none.
    std::string NewIdentity;
    bool HasErrors() const;
};

// Reads the source folder into `builder`. Requires a Qt GUI application
// (texts go through QTextDocument).
TSourceResult ReadTestSource(const std::string& folder, TPackageBuilder& builder);

// The text of "test.yaml" with the identity as its first line.
std::string WithIdentityLine(const std::string& yaml, const std::string& identity);
// Writes the identity into the source's "test.yaml" as its first line.
bool WriteIdentityBack(const std::string& folder, const std::string& identity);

}  // namespace mirvex::tools

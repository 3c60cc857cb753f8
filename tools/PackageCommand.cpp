// mirvex-build package SOURCE -o FILE: a test package from its readable
// source. Every problem is reported with its place; with an error nothing
// is written.
#include <iostream>

#include "Commands.h"
#include "QtSupport.h"
#include "TestSource.h"

namespace mirvex::tools {

int PackageCommand(const TArgs& args) {
    std::string source, output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) output = args[++i];
        else if (source.empty() && !args[i].starts_with("-")) source = args[i];
        else source.clear(), output.clear(), i = args.size();
    }
    if (source.empty() || output.empty()) {
        std::cerr << "usage: mirvex-build package SOURCE -o FILE.mxt\n";
        return 2;
    }
    EnsureGuiApplication();
    TPackageBuilder builder;
    const TSourceResult result = ReadTestSource(source, builder);
    for (const TSourceMessage& m : result.Messages) std::cerr << source << "/" << m.Format() << '\n';
    if (result.HasErrors()) return 1;
    const TZipStatus status = builder.Write(output);
    if (!status.Ok()) {
        std::cerr << "mirvex-build package: cannot write " << output << ": " << status.Message << '\n';
        return 1;
    }
    // The identity keeps the statistics of later builds with this test.
    if (!result.NewIdentity.empty() && !WriteIdentityBack(source, result.NewIdentity))
        std::cerr << "mirvex-build package: warning: the new identity could not be written into test.yaml\n";
    return 0;
}

}  // namespace mirvex::tools

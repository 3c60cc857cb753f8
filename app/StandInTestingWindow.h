// A minimal testing window that stands in until the real one is built: it
// names the loaded test and lets the user leave.
#pragma once

#include "MainFormUnit.h"

namespace mirvex {

class TStandInTestingWindow : public ITestingWindow {
public:
    // The host's test file, named in the window.
    const TTestFile* File = nullptr;
    void Run(TTestClientConnection& connection, TStatMode statMode, bool showResultsChoice,
             const std::string& statPath) override;
    void HandlePacket(std::unique_ptr<TPacket>&) override {}
    void ShowTestingPanels(bool) override {}
    void RestartChoice() override {}
};

}  // namespace mirvex

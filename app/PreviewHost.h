// Looking at a test as a student sees it, before it is bundled: the real
// host and testing window over a private copy of the package, with nothing
// recorded and, after every answer, the verdict, the points and the right
// answer whatever the test's own settings say.
#pragma once

#include <memory>
#include <string>

#include "MainFormUnit.h"
#include "util/ResourceBundle.h"

namespace mirvex {

// Writes at `target` the package to preview: the test of `package` with
// feedback after every answer and, when `question` is 1 or more, that
// question alone (enabled, whatever its catalogue says). Returns a Russian
// error text, empty on success.
std::string MakePreviewPackage(const std::string& package, int question, const std::string& target);

// The resources a preview runs on: no login, no statistics, no journals.
TMemoryResources PreviewResources(const TBytes& package, const std::string& identity);

// The host of a preview: ends the program when the test is over instead of
// offering it again, and says the points of each answer in the right-answer
// window.
class TfPreview : public TfMain {
public:
    TfPreview(const IResourceSource& resources, std::unique_ptr<ITestingWindow> testingWindow);
    ~TfPreview() override;
    void BackToStart() override;
};

}  // namespace mirvex

// From the answer click to the next question fully shown, in the real
// testing window over the demo test: the click sends the answer, the engine
// evaluates it and puts the next question, the window lays it out, and the
// pending paint is done. The demo's own feedback window after each answer
// and the slide animation are switched off in a copy of its package; all
// else (pictures, the video, the sound, scripts) is the demo's.
//
//   testing_window_bench [rounds]     (default 30 rounds of the 5 questions;
//   MIRVEX_BENCH_VERBOSE=1 prints every answer)
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "app/MainFormUnit.h"
#include "package/ZipArchive.h"
#include "package/ZipTest.h"
#include "protocol/PacketRegistry.h"
#include "ui/MainTestingForm.h"
#include "util/Stream.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    using namespace mirvex;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    InstallZipSignatures(kSystemZipSignatures);
    RegisterPacketClasses();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    TScratchFolder folder("window-bench");
    const std::string package = folder.Path("demo.mxt");
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen \"") + MIRVEX_BUILD_TOOL + "\" package \"" +
                                MIRVEX_DEMO_SOURCE + "\" -o \"" + package + "\" >/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "could not build the demo package\n");
        return 1;
    }
    {
        TZipTest test;
        if (!test.Open(package)) return 1;
        test.Settings().ShowAnswerRule = 0;
        test.Settings().UseAnimation = false;
        test.Settings().ShowResultRule = 2;
        test.WriteOverride = true;
        if (!test.Save()) return 1;
        test.Close(true);
    }
    TBytes bytes;
    if (!ReadFileBytes(package, bytes)) return 1;
    TSelfSettings self;
    self.LoginMode = TLoginMode::NoLogin;
    self.StatMode = TStatMode::None;
    TMemoryResources resources;
    resources.Items["INFO"] = SaveToBytes(self);
    resources.Items["DATABIN"] = bytes;
    resources.Items["GUID"] = {'{', 'B', '}'};

    auto owned = std::make_unique<ui::TfMainTesting>();
    ui::TfMainTesting* window = owned.get();
    TfMain host(resources, std::move(owned));
    if (!host.Start()) return 1;

    std::vector<double> toNext, toEnd;
    QTimer::singleShot(50, [&] {
        for (int round = 0; round < rounds; ++round) {
            if (window->CurrentQuestion == 0 && window->OnStartTest) {
                window->tmrDelayStart.stop();
                window->OnStartTest();
            }
            while (window->btnAnswer->isEnabled()) {
                const auto start = Clock::now();
                window->btnAnswer->click();
                // At the end the choice would come back: not in this loop.
                if (!window->btnAnswer->isEnabled()) window->tmrDelayStart.stop();
                QApplication::processEvents();  // the paint of what was put
                const double ms = Ms(Clock::now() - start);
                (window->btnAnswer->isEnabled() ? toNext : toEnd).push_back(ms);
                if (std::getenv("MIRVEX_BENCH_VERBOSE"))
                    std::fprintf(stderr, "to question %d: %.2f ms\n", window->CurrentQuestion, ms);
            }
            window->tmrDelayStart.stop();
            window->CurrentQuestion = 0;
        }
        window->Quit();
    });
    host.HandOver();

    if (toNext.empty()) {
        std::fprintf(stderr, "no question was answered\n");
        return 1;
    }
    std::printf("answer click to next question shown: %zu answers, median %.2f ms, p90 %.2f ms, max %.2f ms\n",
                toNext.size(), Percentile(toNext, 0.5), Percentile(toNext, 0.9),
                *std::max_element(toNext.begin(), toNext.end()));
    if (!toEnd.empty())
        std::printf("last answer to the end of the test: median %.2f ms\n", Percentile(toEnd, 0.5));
    return 0;
}

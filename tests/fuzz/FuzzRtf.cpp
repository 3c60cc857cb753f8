// libFuzzer target over the RTF reader: any input reads into a document
// without crashing or hanging, and what the writer makes of that document
// reads back completely.
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>

#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_rtf_reader";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    QTextDocument doc;
    (void)mirvex::richtext::ReadRtf(std::string_view(reinterpret_cast<const char*>(data), size), doc);
    const std::string rtf = mirvex::richtext::WriteRtf(doc);
    QTextDocument again;
    if (!mirvex::richtext::ReadRtf(rtf, again).Complete) std::abort();
    return 0;
}

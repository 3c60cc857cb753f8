// RTF reading and writing speed on a 1 MB document as rich-edit writes it:
// Cyrillic paragraphs in code page 1251 with bold, italic and coloured
// runs, bullet lists and a table every so often.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>
#include <cstdio>
#include <string>

#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"
#include "util/Cp1251.h"

namespace mirvex {
namespace {

// Times reading and writing of generated RTF with Google Benchmark. Hex1251 converts UTF-8 text to
// code page 1251 and escapes every byte of 0x80 and above as \'xx, leaving ASCII bytes as they
// are. Document repeats paragraphs built from that text until the RTF reaches the requested size.
// ReadOneMegabyte parses it into a fresh QTextDocument on each iteration, while WriteOneMegabyte
// parses it once and then times only writing the document back out.
std::string Hex1251(const std::string& utf8) {
    std::string out;
    char buf[8];
    for (const char c : Cp1251(utf8)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            std::snprintf(buf, sizeof buf, "\\'%02x", b);
            out += buf;
        }
    }
    return out;
}

std::string Document(std::size_t bytes) {
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}"
        "{\\f1\\fnil\\fcharset204 Times New Roman;}{\\f2\\fnil\\fcharset2 Symbol;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n\\viewkind4\\uc1";
    const std::string words = Hex1251("Вопрос о движении тела по наклонной плоскости с трением ");
    for (int n = 0; rtf.size() < bytes; ++n) {
        if (n % 40 == 39) {
            rtf += "\\pard\\trowd\\trgaph108\\cellx2000\\cellx4000\\cellx6000\r\n";
            for (int c = 0; c < 3; ++c) rtf += "\\pard\\intbl " + Hex1251("ячейка") + "\\cell";
            rtf += "\\row\r\n\\pard ";
        } else if (n % 10 < 3) {
            rtf += "\\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li720 " +
                   words + "\\par\r\n";
        } else {
            rtf += "\\pard\\qj\\f0\\fs20 " + words + "\\b " + words + "\\b0\\i\\cf1 " + words + "\\cf0\\i0\\f1\\fs24 " +
                   words + "\\u1046?\\par\r\n";
        }
    }
    return rtf + "}\r\n";
}

void ReadOneMegabyte(benchmark::State& state) {
    const std::string rtf = Document(1 << 20);
    for (auto _ : state) {
        QTextDocument doc;
        const auto result = richtext::ReadRtf(rtf, doc);
        // Aborts rather than report a time for a read that stopped early or gave fewer than 1000
        // blocks.
        if (!result.Complete || doc.blockCount() < 1000) std::abort();
        benchmark::DoNotOptimize(doc.characterCount());
    }
    // Bytes per iteration times iterations, so the output also shows read throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(ReadOneMegabyte)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);

void WriteOneMegabyte(benchmark::State& state) {
    QTextDocument doc;
    richtext::ReadRtf(Document(1 << 20), doc);
    for (auto _ : state) benchmark::DoNotOptimize(richtext::WriteRtf(doc).size());
}
BENCHMARK(WriteOneMegabyte)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

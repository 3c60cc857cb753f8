// mirvex-build dump --as KIND FILE: one tanker block of a named kind as JSON.
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

#include "CommandHelp.h"
#include "Commands.h"
#include "ArchiveJson.h"
#include "RecordJson.h"
#include "QtSupport.h"
#include "richtext/RichText.h"
#include "util/Stream.h"

namespace mirvex::tools {
namespace {

// Loads one block of type T from `stream` and writes its JSON image.
template <typename T>
bool DumpAs(TStream& stream, TJsonWriter& w) {
    // A fresh record is made for each call and freed on return, so nothing loaded by one dump
    // reaches another.
    auto record = std::make_unique<T>();
    // On a failed load nothing has been written to `w` yet, so the caller reports the failure
    // without printing half a JSON value.
    if (!record->LoadFromStream(stream)) return false;
    json::Write(w, *record);
    return true;
}

// The rich text record with the text the RTF reader extracts from its
// stream, which shows what the program will display.
bool DumpRichText(TStream& stream, TJsonWriter& w) {
    TRTFText record;
    if (!record.LoadFromStream(stream)) return false;
    // Set up before the RTF extraction below, and only once the block has loaded, so a file that
    // is not a rich text block fails without it.
    EnsureGuiApplication();
    w.BeginObject().Key("Version").Integer(record.Version).Key("PlainText").BeginArray();
    for (const std::string& line : record.PlainText) json::WriteText(w, line);
    w.EndArray().Key("RtfData");
    json::WriteBytes(w, record.RtfData);
    // The stored RTF bytes are viewed as characters in place for the extraction; the record
    // outlives the call, so the view stays valid.
    w.Key("ExtractedText")
        .String(richtext::ExtractedText(
            std::string_view(reinterpret_cast<const char*>(record.RtfData.data()), record.RtfData.size())));
    w.EndObject();
    return true;
}

using TDumper = std::function<bool(TStream&, TJsonWriter&)>;

const std::map<std::string, TDumper>& Dumpers() {
    // Built once on first use; the keys are exactly the values `--as` accepts, and only "rtf" has
    // its own dumper while the rest share the generic one.
    static const std::map<std::string, TDumper> kDumpers = {
        {"rtf", DumpRichText},
        {"attach", DumpAs<TAttach>},
        {"textwithattaches", DumpAs<TTextWithAttaches>},
        {"question", DumpAs<TTestQuestion>},
        {"testsettings", DumpAs<TTestSettings>},
        {"users", DumpAs<TUsers>},
        {"selfsettings", DumpAs<TSelfSettings>},
        {"scriptvalues", DumpAs<TScriptValues>},
        {"variablevalues", DumpAs<TVariableValues>},
    };
    return kDumpers;
}

// Every malformed command line ends here with the usage line and status 2, unlike the read and
// format failures, which return 1.
int Usage() { return UsageError("dump"); }

// A package has a catalogue "Settings.ini"; a statistics file an "Index".
int DumpArchive(const std::string& path) {
    TZipArchive archive;
    const TZipStatus status = archive.Open(path);
    if (!status.Ok()) {
        std::cerr << "mirvex-build dump: " << path << ": ошибка: это не пакет теста и не файл статистики (" << status.Message
                  << ")\n";
        return 1;
    }
    TJsonWriter writer;
    // "Settings.ini" is checked first, so an archive holding both it and "Index" is dumped as a
    // package.
    if (archive.Find("Settings.ini") >= 0) {
        json::WritePackage(writer, path, archive);
    } else if (archive.Find("Index") >= 0) {
        // The statistics writer is given only the path, so the archive is closed first rather than
        // left open beside it.
        archive.Close();
        json::WriteStatistics(writer, path);
    } else {
        std::cerr << "mirvex-build dump: " << path << ": ошибка: это архив, но не пакет теста и не файл статистики\n";
        return 1;
    }
    std::cout << writer.Text();
    return 0;
}

}  // namespace

int DumpCommand(const TArgs& args) {
    std::string kind;
    std::string path;
    // `--as VALUE` and `--as=VALUE` both set the kind, and a later one wins; the first argument
    // not starting with "--" is the file. A second file, an unknown option or a trailing `--as`
    // with no value goes to usage, e.g. "dump --as" fails the first test, is not "--as=", and
    // starts with "--".
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--as" && i + 1 < args.size()) kind = args[++i];
        else if (args[i].rfind("--as=", 0) == 0) kind = args[i].substr(5);
        else if (path.empty() && !args[i].starts_with("--")) path = args[i];
        else return Usage();
    }
    if (path.empty()) return Usage();
    // With no kind the file is read as a whole package or statistics archive instead of a single
    // block.
    if (kind.empty()) return DumpArchive(path);
    const auto it = Dumpers().find(kind);
    if (it == Dumpers().end()) {
        std::cerr << "mirvex-build dump: ошибка: неизвестный вид блока «" << kind << "»\n";
        return Usage();
    }
    // The whole file is read into memory and handed to the dumper as one stream.
    TMemoryStream stream;
    if (!stream.LoadFromFile(path)) {
        std::cerr << "mirvex-build dump: ошибка: не читается " << path << '\n';
        return 1;
    }
    TJsonWriter writer;
    // A file that does not hold a valid block of the asked kind gets status 1, not the usage
    // status.
    if (!it->second(stream, writer)) {
        std::cerr << "mirvex-build dump: " << path << ": ошибка: в файле нет правильного блока вида «" << kind << "»\n";
        return 1;
    }
    std::cout << writer.Text();
    return 0;
}

}  // namespace mirvex::tools

// mirvex-build script FILE [--var NAME=VALUE ...]: compiles and runs a
// script with the standard routines, PrintLn and WriteLn.
#include <iostream>
#include <map>
#include <memory>

#include "CommandHelp.h"
#include "Commands.h"
#include "scripting/ScriptEngine.h"
#include "util/Cp1251.h"
#include "util/Stream.h"
#include "util/Strings.h"

namespace mirvex::tools {
namespace {

using namespace mirvex::script;

// Script files written on this platform are UTF-8; files from a package
// are code page 1251. Valid UTF-8 with non-ASCII bytes is taken as UTF-8.
std::string SourceText(const TBytes& bytes) {
    // Any byte at or above 0x80 marks the text as non-ASCII. Otherwise the bytes go back
    // unchanged, and so does an empty file. For non-ASCII text, the round trip through code page
    // 1251 gives back the same bytes only when they read as UTF-8 that 1251 can hold. In that case
    // the script gets the 1251 form. Otherwise the bytes are passed on as they are, taken to be
    // 1251 already.
    const std::string raw(bytes.begin(), bytes.end());
    bool ascii = true;
    for (unsigned char c : raw) ascii = ascii && c < 0x80;
    if (ascii) return raw;
    if (Cp1251ToUtf8(Utf8ToCp1251(raw)) == raw) return Utf8ToCp1251(raw);
    return raw;
}

int Usage() { return UsageError("script"); }

}  // namespace

int ScriptCommand(const TArgs& args) {
    std::string path;
    std::vector<std::pair<std::string, std::string>> vars;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A "--var" with nothing after it fails this test. Because it starts with "--", it also
        // fails the path test, so it ends as a usage error.
        if (args[i] == "--var" && i + 1 < args.size()) {
            const std::string& spec = args[++i];
            const std::size_t eq = spec.find('=');
            // A spec with no '=' or with an empty name ("=5") is rejected. An empty value ("N=")
            // is accepted. The split is at the first '=', so "A=b=c" gives the name A and the
            // value "b=c".
            if (eq == std::string::npos || eq == 0) return Usage();
            // Only the value is converted to 1251, so it matches the script's own string encoding.
            // The name is kept as typed.
            vars.emplace_back(spec.substr(0, eq), Utf8ToCp1251(spec.substr(eq + 1)));
        } else if (path.empty() && !args[i].starts_with("--")) {
            // Only the first argument that is not an option becomes the path. A second one, or any
            // unknown option, falls through to the usage error.
            path = args[i];
        } else {
            return Usage();
        }
    }
    if (path.empty()) return Usage();
    TBytes bytes;
    if (!ReadFileBytes(path, bytes)) {
        std::cerr << "mirvex-build script: ошибка: не читается " << path << '\n';
        return 1;
    }

    // The compiled script resolves PrintLn, WriteLn, Write and the --var variables through this
    // one host unit, passed to CompileScript below.
    THostUnit console("Console");
    THostFunction println;
    println.Name = "PrintLn";
    println.Params = {{"s", "String", false}};
    println.Fn = [](TNativeCall& c) {
        // Script strings are held in 1251, so every console routine converts back to UTF-8 before
        // writing to the terminal.
        std::cout << Cp1251ToUtf8(c.Arg(0).Deref().Str()) << '\n';
        return TValue();
    };
    console.AddFunction(println);
    THostFunction writeln;
    writeln.Name = "WriteLn";
    writeln.Variadic = true;
    writeln.Fn = [](TNativeCall& c) {
        std::string line;
        for (std::size_t i = 0; i < c.Count(); ++i) line += VarToString(c.Arg(i));
        std::cout << Cp1251ToUtf8(line) << '\n';
        return TValue();
    };
    console.AddFunction(writeln);
    // Write starts as a copy of WriteLn, so it keeps Variadic and the empty parameter list. Only
    // its name and body change, and the body leaves out the newline.
    THostFunction write = writeln;
    write.Name = "Write";
    write.Fn = [](TNativeCall& c) {
        std::string text;
        for (std::size_t i = 0; i < c.Count(); ++i) text += VarToString(c.Arg(i));
        std::cout << Cp1251ToUtf8(text);
        return TValue();
    };
    console.AddFunction(write);

    // --var values live here; the script reads and writes them in place.
    auto storage = std::make_shared<std::map<std::string, TValue>>();
    for (const auto& [name, text] : vars) {
        THostVariable v;
        v.Name = name;
        double d = 0;
        // The type is chosen in order: Integer, then Float, then String. So "12" becomes Integer
        // 12, "1.5" becomes Float 1.5, and "abc" becomes String "abc".
        if (auto i = TryStrToInt64(text)) {
            v.TypeName = "Integer";
            (*storage)[name] = TValue::Integer(*i);
        } else if (ScriptTryStrToFloat(text, d)) {
            v.TypeName = "Float";
            (*storage)[name] = TValue::Float(d);
        } else {
            v.TypeName = "String";
            (*storage)[name] = TValue::String(text);
        }
        // Each accessor holds its own copy of the shared_ptr, so the map stays alive as long as
        // the host unit keeps the callbacks. The name is captured by value. The entry already
        // exists, so operator[] never inserts here.
        v.Read = [storage, name = name] { return (*storage)[name]; };
        v.Write = [storage, name = name](const TValue& value) { (*storage)[name] = value; };
        console.AddVariable(std::move(v));
    }

    // The exit codes tell the failures apart: 1 when the file cannot be read, 2 for compile errors
    // (all of them are printed), 3 for a run-time error, and 0 on success.
    auto program = CompileScript(SourceText(bytes), {&console});
    if (program->HasErrors()) {
        for (const TScriptError& e : program->Errors()) std::cerr << Cp1251ToUtf8(e.Format(path)) << '\n';
        return 2;
    }
    TScriptError error;
    // Flushing before the run, and again before the error is written, keeps the script's own
    // output ahead of the error message when both streams go to one terminal.
    std::cout.flush();
    if (!program->Run(nullptr, &error)) {
        std::cout.flush();
        std::cerr << Cp1251ToUtf8(error.Format(path)) << '\n';
        return 3;
    }
    return 0;
}

}  // namespace mirvex::tools

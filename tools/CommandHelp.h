// What the tool tells about itself: one description of every subcommand,
// in Russian and in English, from which come the dispatch of the command
// line, the usage overview, each subcommand's --help, the manual pages and
// the shell completion. A subcommand is added here and nowhere else.
#pragma once

#include <string>
#include <vector>

#include "Commands.h"

namespace mirvex::tools {

enum class THelpLanguage { Russian, English };

struct TOptionHelp {
    const char* Name;   // "--seed", "-o"
    const char* ValueRu;  // "N", "ФАЙЛ", or "" for a switch
    const char* ValueEn;
    const char* Ru;
    const char* En;
};

struct TCommandHelp {
    const char* Name;  // "package"; "" for the tool itself, "mirvex" for the testing program
    int (*Run)(const TArgs& args);  // null for the tool itself and the testing program
    const char* SynopsisRu;  // the arguments after the name
    const char* SynopsisEn;
    const char* SummaryRu;
    const char* SummaryEn;
    // Paragraphs separated by an empty line.
    const char* DescriptionRu;
    const char* DescriptionEn;
    std::vector<TOptionHelp> Options;
    const char* ExitRu;
    const char* ExitEn;
};

// Every subcommand, then the tool itself and the testing program.
const std::vector<TCommandHelp>& CommandHelps();
// Null for an unknown name ("" is the tool, "mirvex" the testing program).
const TCommandHelp* FindCommandHelp(const std::string& name);

// Russian unless the locale asks for English (LC_ALL, LC_MESSAGES, LANG).
THelpLanguage LanguageFromLocale();

// The version of the tool and the program, Debian revision included.
const char* ProgramVersion();

// The list of subcommands, as printed when none is given.
std::string OverviewText(THelpLanguage language);
// One subcommand's --help.
std::string CommandHelpText(const TCommandHelp& help, THelpLanguage language);
// Wrong arguments to a subcommand: its usage line and where to read more,
// on standard error in the locale's language; returns the exit status 2.
int UsageError(const char* name);
// A manual page in troff (man(7)) for section 1.
std::string ManPage(const TCommandHelp& help, THelpLanguage language);
// A bash completion script for mirvex-build.
std::string BashCompletion();

}  // namespace mirvex::tools

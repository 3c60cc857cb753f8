// Helpers for the YAML files authors write by hand (test.yaml, plans, user
// lists): a YAML syntax error told in Russian at the place of the mistake,
// and the known name nearest to a misspelt one.
#pragma once

#include <yaml-cpp/yaml.h>

#include <string>
#include <string_view>
#include <vector>

namespace mirvex::tools {

struct TYamlSyntaxError {
    int Line = 0;  // 1-based
    int Column = 0;
    std::string Text;  // Russian, UTF-8
};

// Where the mistake behind a parser exception most likely is: a quote left
// open is reported where it was opened, not where the parser gave up; a tab
// in the indentation where the tab is. `text` is the whole file.
TYamlSyntaxError DescribeYamlSyntaxError(std::string_view text, const YAML::ParserException& e);

// The candidate nearest to `name` by edit distance (letter case ignored),
// or empty when none is near enough to be a likely misspelling.
std::string NearestName(std::string_view name, const std::vector<std::string_view>& candidates);

// The 1-based column, counted in characters as an editor counts them, of
// the 1-based byte column `byteColumn` on line `line` of the UTF-8 `text`;
// the byte column itself when the line is not in the text.
int CharacterColumn(std::string_view text, int line, int byteColumn);

// Loads a YAML file; false with a Russian message (and its place) when the
// file cannot be read or is not valid YAML.
bool LoadYamlFile(const std::string& path, YAML::Node& out, TYamlSyntaxError& error);

}  // namespace mirvex::tools

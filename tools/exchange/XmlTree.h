// A small element tree read with QXmlStreamReader: elements keep their
// attributes, mixed content in order and their place in the file, which is
// what the quiz readers need to quote HTML back and to report positions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "util/Strings.h"

namespace mirvex::tools::exchange {

struct TXmlNode {
    bool IsText = false;
    std::string Name;  // local name, without a prefix
    std::string Text;  // text nodes only
    std::vector<std::pair<std::string, std::string>> Attributes;
    std::vector<std::unique_ptr<TXmlNode>> Children;
    int Line = 0, Column = 0;

    std::string Attribute(const std::string& name, const std::string& fallback = "") const;
    const TXmlNode* Child(const std::string& name) const;
    std::vector<const TXmlNode*> ChildrenNamed(const std::string& name) const;
    // The concatenated text of this node and everything below it.
    std::string InnerText() const;
    // The content below this node as markup (element and attribute names
    // without prefixes), for HTML kept inside XML.
    std::string InnerXml() const;
};

// Null with `error`, `line` and `column` set when the text is not XML.
std::unique_ptr<TXmlNode> ParseXml(const std::string& text, std::string& error, int& line, int& column);


}  // namespace mirvex::tools::exchange

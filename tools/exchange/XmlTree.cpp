// The element tree of the quiz readers, on QXmlStreamReader (which reads no
// external entities, so a file cannot pull in others).
#include "XmlTree.h"

#include <QXmlStreamReader>

namespace mirvex::tools::exchange {

// Returns the first attribute whose name matches exactly, kept in document order, or the fallback.
std::string TXmlNode::Attribute(const std::string& name, const std::string& fallback) const {
    for (const auto& [k, v] : Attributes)
        if (k == name) return v;
    return fallback;
}

// Text nodes are skipped. Name is the local name Qt reports, without any namespace prefix.
const TXmlNode* TXmlNode::Child(const std::string& name) const {
    for (const auto& c : Children)
        if (!c->IsText && c->Name == name) return c.get();
    return nullptr;
}

std::vector<const TXmlNode*> TXmlNode::ChildrenNamed(const std::string& name) const {
    std::vector<const TXmlNode*> out;
    for (const auto& c : Children)
        if (!c->IsText && c->Name == name) out.push_back(c.get());
    return out;
}

// Concatenates all descendant text in document order, including the whitespace between elements,
// which the reader also reports as characters.
std::string TXmlNode::InnerText() const {
    if (IsText) return Text;
    std::string out;
    for (const auto& c : Children) out += c->InnerText();
    return out;
}

// Rebuilds markup from the tree, escaping text and attribute values. Every element gets an
// explicit end tag, so <br/> comes back as <br></br>. Prefixes, comments and processing
// instructions are not reproduced.
std::string TXmlNode::InnerXml() const {
    std::string out;
    for (const auto& c : Children) {
        if (c->IsText) {
            out += XmlEscaped(c->Text);
            continue;
        }
        out += "<" + c->Name;
        for (const auto& [k, v] : c->Attributes) out += " " + k + "=\"" + XmlEscaped(v) + "\"";
        out += ">" + c->InnerXml() + "</" + c->Name + ">";
    }
    return out;
}

// The returned root is an unnamed node whose children are the document's elements. A stack of open
// elements receives each new element or text node at its innermost entry. Only start and end tags
// and character data are kept. Line and column are the reader's position once the start tag has
// been read. On any error the result is null, with error, line and column set.
std::unique_ptr<TXmlNode> ParseXml(const std::string& text, std::string& error, int& line, int& column) {
    QXmlStreamReader reader(QByteArray::fromStdString(text));
    auto root = std::make_unique<TXmlNode>();
    std::vector<TXmlNode*> stack{root.get()};
    // Invariant: deep nesting is refused before it can exhaust the stack of
    // the recursive helpers above.
    constexpr std::size_t kMaxDepth = 200;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The stack includes the root, so at most 200 elements can be open, and the 201st
            // level is refused.
            if (stack.size() > kMaxDepth) {
                error = "слишком глубокая вложенность элементов";
                line = static_cast<int>(reader.lineNumber());
                column = static_cast<int>(reader.columnNumber());
                return nullptr;
            }
            auto node = std::make_unique<TXmlNode>();
            node->Name = reader.name().toString().toStdString();
            node->Line = static_cast<int>(reader.lineNumber());
            node->Column = static_cast<int>(reader.columnNumber());
            for (const auto& a : reader.attributes())
                node->Attributes.emplace_back(a.name().toString().toStdString(), a.value().toString().toStdString());
            TXmlNode* raw = node.get();
            stack.back()->Children.push_back(std::move(node));
            stack.push_back(raw);
        } else if (token == QXmlStreamReader::EndElement) {
            // The root is never popped. Mismatched end tags are reported by the reader itself as
            // errors.
            if (stack.size() > 1) stack.pop_back();
        } else if (token == QXmlStreamReader::Characters) {
            auto node = std::make_unique<TXmlNode>();
            node->IsText = true;
            node->Text = reader.text().toString().toStdString();
            stack.back()->Children.push_back(std::move(node));
        }
    }
    if (reader.hasError()) {
        error = reader.errorString().toStdString();
        line = static_cast<int>(reader.lineNumber());
        column = static_cast<int>(reader.columnNumber());
        return nullptr;
    }
    return root;
}

}  // namespace mirvex::tools::exchange

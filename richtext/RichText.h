// TRTFText and the document model: storing a document into the record's
// two forms, showing the record in a document, substituting $name$
// placeholders, and measuring a text's height at a width.
#pragma once

#include <QTextDocument>

#include "model/RTFText.h"
#include "model/VariableValues.h"

namespace mirvex::richtext {

// The document's paragraphs (and table cells) as plain lines in code page
// 1251, and its RTF stream. An empty document has no lines.
void StoreRichText(TRTFText& text, const QTextDocument& doc);
// Clears the document and loads the record's RTF stream into it.
void ShowRichText(const TRTFText& text, QTextDocument& doc);
// The plain text the reader extracts from an RTF stream, lines ended by
// CR LF, in UTF-8.
std::string ExtractedText(std::string_view rtf);

// Replaces each $name$ whose name the values list (names compared without
// regard to letter case) by its value, in the text's own formatting. A "$"
// that does not close a known name opens the next candidate. When anything
// changed, the record is regenerated from the result and, when given,
// `visible` shows it. Returns whether anything changed.
bool SubstitutePlaceholders(const TVariableValues& values, TRTFText& text, QTextDocument* visible = nullptr);

// The height in pixels that the document's content takes at `width`: the
// top of a line appended after its last line. 0 for an empty document.
int RichTextContentHeight(const QTextDocument& doc, qreal width);

}  // namespace mirvex::richtext

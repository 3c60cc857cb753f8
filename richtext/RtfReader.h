// Reads RTF as Windows rich-edit controls write it into a QTextDocument:
// fonts and code pages, colours, character and paragraph formatting,
// rich-edit bullets and numbering, tables and PNG or JPEG pictures.
// Damaged input gives the text read so far; the reader never fails hard.
#pragma once

#include <QTextDocument>
#include <string>
#include <string_view>

namespace mirvex::richtext {

struct TRtfReadResult {
    // False when the stream was not RTF or ended inside a group.
    bool Complete = true;
    std::string Message;
};

// Replaces the content of `doc` with the document of `rtf`. Pictures become
// image resources of `doc` named "rtfimage:N".
TRtfReadResult ReadRtf(std::string_view rtf, QTextDocument& doc);

}  // namespace mirvex::richtext

// The record and the document, placeholders and measuring.
#include "RichText.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <cmath>
#include <memory>
#include <vector>

#include "CodePages.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "util/Cp1251.h"
#include "util/Strings.h"

namespace mirvex::richtext {
namespace {

// Encodes one character at a time: the 1251 byte where there is one, a plain space for a no-break
// space without a byte, otherwise '?'. The output has as many bytes as the input has UTF-16 units.
std::string ToCp1251(const QString& s) {
    std::string out;
    out.reserve(static_cast<std::size_t>(s.size()));
    for (const QChar c : s) {
        if (const auto b = EncodeCp1251(c)) out += static_cast<char>(*b);
        else if (c.unicode() == 0x00A0) out += ' ';
        else out += '?';
    }
    return out;
}

// Each byte maps through the 1251 table, so undefined bytes become U+FFFD rather than being
// dropped.
QString FromCp1251(std::string_view s) {
    QString out;
    out.reserve(static_cast<qsizetype>(s.size()));
    for (const char c : s) out += DecodeByte(1251, static_cast<unsigned char>(c));
    return out;
}

// The document's lines: one per paragraph, with line breaks inside a
// paragraph splitting it as the control's lines do; pictures drop out.
QStringList Lines(const QTextDocument& doc) {
    QStringList lines;
    if (doc.isEmpty()) return lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString text = b.text();
        // Object replacement characters mark inline images; removing them keeps only the text.
        text.remove(QChar::ObjectReplacementCharacter);
        for (const QString& piece : text.split(QChar::LineSeparator)) lines.push_back(piece);
    }
    return lines;
}

}  // namespace

// The plain lines are cleared first, so storing the same record again does not add to them; both
// forms come from the same document.
void StoreRichText(TRTFText& text, const QTextDocument& doc) {
    text.PlainText.clear();
    for (const QString& line : Lines(doc)) text.PlainText.push_back(ToCp1251(line));
    const std::string rtf = WriteRtf(doc);
    text.RtfData.assign(rtf.begin(), rtf.end());
}

// The reader's result is ignored, so a damaged stream shows whatever part of it could be read.
void ShowRichText(const TRTFText& text, QTextDocument& doc) {
    (void)ReadRtf(std::string_view(reinterpret_cast<const char*>(text.RtfData.data()), text.RtfData.size()), doc);
}

std::string ExtractedText(std::string_view rtf) {
    // A throwaway document, so no visible document is touched.
    QTextDocument doc;
    (void)ReadRtf(rtf, doc);
    std::string out;
    for (const QString& line : Lines(doc)) out += line.toStdString() + "\r\n";
    return out;
}

// Scans the decoded document rather than the RTF stream, so a placeholder whose characters are
// split over formatting runs still matches.
bool SubstitutePlaceholders(const TVariableValues& values, TRTFText& text, QTextDocument* visible) {
    // name=value lines; the first line of a name counts.
    std::vector<std::pair<QString, QString>> known;
    // Lines are 1251 text. A line without '=', or one that starts with '=', is skipped. Only the
    // first '=' splits, so 'A=b=c' gives the name 'A' and the value 'b=c'.
    for (const std::string& line : SplitLines(values.Text)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        known.emplace_back(FromCp1251(line.substr(0, eq)), FromCp1251(line.substr(eq + 1)));
    }
    // Without any values the document is never parsed and the record stays as it is.
    if (known.empty()) return false;
    const auto valueOf = [&known](const QString& name) -> const QString* {
        for (const auto& [n, v] : known)
            if (n.compare(name, Qt::CaseInsensitive) == 0) return &v;
        return nullptr;
    };

    QTextDocument doc;
    ShowRichText(text, doc);
    // The document's characters in order with their positions; a paragraph
    // boundary is a character no name can contain.
    struct TRange {
        int Start, End;  // document positions, End exclusive
        QString Value;
    };
    std::vector<TRange> ranges;
    // start is the position of the last '$' seen (-1 before the first one); name collects the
    // characters after it.
    int start = -1;
    QString name;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QString s = b.text();
        for (int k = 0; k <= s.size(); ++k) {
            // A block's end reads as '\n' and enters the collected name, so a name that runs
            // across a paragraph never matches.
            const QChar c = k < s.size() ? s[k] : QChar('\n');
            const int position = b.position() + k;
            // Example: 'a$X$b$Y$' with only X known. The '$' at 3 closes X as range 1..4 and opens
            // a new candidate. The '$' at 5 sees the name 'b', finds no value and opens again. The
            // '$' at 7 sees 'Y', which is unknown, so only X is replaced.
            if (c == QChar('$') && k < s.size()) {
                if (!name.isEmpty())
                    if (const QString* value = valueOf(name)) ranges.push_back({start, position + 1, *value});
                name.clear();
                start = position;
            } else if (start != -1) {
                name += c;
            }
        }
    }
    if (ranges.empty()) return false;
    // From the end, so that earlier positions stay where they are.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        QTextCursor cursor(&doc);
        cursor.setPosition(it->Start + 1);
        const QTextCharFormat format = cursor.charFormat();  // that of the opening "$"
        cursor.setPosition(it->Start);
        cursor.setPosition(it->End, QTextCursor::KeepAnchor);
        // The selection covers both '$' signs and the name, because End is one past the closing
        // '$'.
        cursor.insertText(it->Value, format);
    }
    // The record is rebuilt from the edited document, so its plain lines and its RTF stay in step.
    StoreRichText(text, doc);
    if (visible) ShowRichText(text, *visible);
    return true;
}

int RichTextContentHeight(const QTextDocument& doc, qreal width) {
    if (doc.isEmpty()) return 0;
    // Measures a clone, so the caller's document keeps its width and its content.
    std::unique_ptr<QTextDocument> copy(doc.clone());
    copy->setTextWidth(width);
    QTextCursor cursor(copy.get());
    cursor.movePosition(QTextCursor::End);
    // The probe block gets default block and character formats, so it takes no indent, spacing or
    // list from the last block.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(QStringLiteral("W"));
    const QRectF last = copy->documentLayout()->blockBoundingRect(copy->lastBlock());
    // Rounded to the nearest pixel; for example a top of 57.5 gives 58.
    return static_cast<int>(std::lround(last.top()));
}

}  // namespace mirvex::richtext

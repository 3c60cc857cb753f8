// RTF writer: one pass collects fonts and colours into the tables, a second
// writes blocks, tables and fragments.
#include "RtfWriter.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CodePages.h"

namespace mirvex::richtext {
namespace {

// RTF measures in twips, 1440 to the inch; at 96 pixels to the inch that is 1440 / 96 = 15 twips
// per pixel.
constexpr double kTwipsPerPixel = 15.0;

// Sizes beyond a few metres are damage; they are kept within range.
int Twips(double pixels) {
    // NaN fails the first test and so maps to the lower bound. In range, the value is rounded to
    // the nearest twip: 10 pixels give 150, and 0.02 pixels give 0.
    const double twips = pixels * kTwipsPerPixel;
    if (!(twips > -1e6)) return -1000000;
    if (twips > 1e6) return 1000000;
    return static_cast<int>(std::lround(twips));
}

// Only the first family is written. A format with no family, or with an empty first one, is
// written as Arial.
QString FamilyOf(const QTextCharFormat& f) {
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.front().isEmpty()) return families.front();
    return QStringLiteral("Arial");
}

// Builds the whole RTF in memory from one document. Collect fills m_fonts and m_colors before the
// body is written, and Run prints them as the font and colour tables in front of the body.
class TWriter {
public:
    explicit TWriter(const QTextDocument& doc) : m_doc(doc) {}

    std::string Run() {
        Collect(m_doc.rootFrame());
        std::string body;
        WriteFrame(m_doc.rootFrame(), body);
        // The body is built before this header because the tables are only complete afterwards.
        // The font numbers written in the body are positions in m_fonts.
        std::string out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl";
        for (int i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset204 ";
            AppendText(out, m_fonts[i]);
            out += ";}";
        }
        // The Symbol font takes the number right after the collected fonts, m_fonts.size(), and
        // bullet paragraphs refer to it by that number. The colour table opens with an empty
        // entry, so colour 0 means the default colour and collected colours start at 1.
        out += "{\\f" + std::to_string(m_fonts.size()) + "\\fnil\\fcharset2 Symbol;}}\r\n{\\colortbl ;";
        for (const QColor& c : m_colors)
            out += "\\red" + std::to_string(c.red()) + "\\green" + std::to_string(c.green()) + "\\blue" +
                   std::to_string(c.blue()) + ";";
        out += "}\r\n\\viewkind4\\uc1";
        out += body;
        out += "}\r\n";
        return out;
    }

private:
    // ---- tables of fonts and colours

    int FontIndex(const QTextCharFormat& f) {
        const QString family = FamilyOf(f);
        // Fonts are matched by family name only, so two formats with the same family share one
        // entry. The index returned is the entry's position.
        int i = static_cast<int>(m_fonts.indexOf(family));
        if (i < 0) {
            m_fonts.push_back(family);
            i = static_cast<int>(m_fonts.size()) - 1;
        }
        return i;
    }

    int ColourIndex(const QBrush& brush) {
        // 0 is the empty first entry of the colour table, so a format without a brush gets no \cf
        // or \highlight. Colours match on RGB alone, ignoring alpha. The third distinct colour
        // returns 3.
        if (brush.style() == Qt::NoBrush) return 0;
        const QColor c = brush.color();
        for (int i = 0; i < m_colors.size(); ++i)
            if (m_colors[i].rgb() == c.rgb()) return i + 1;
        m_colors.push_back(c);
        return static_cast<int>(m_colors.size());
    }

    // Registers each fragment's font and colours without writing anything. This gives m_fonts its
    // final size before WriteParagraphStart uses m_fonts.size() as the Symbol font number.
    void CollectBlock(const QTextBlock& block) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            FontIndex(f);
            if (f.hasProperty(QTextFormat::ForegroundBrush)) ColourIndex(f.foreground());
            if (f.hasProperty(QTextFormat::BackgroundBrush)) ColourIndex(f.background());
        }
    }

    // Walks into child frames, tables included, so fonts used only inside cells also reach the
    // tables.
    void Collect(const QTextFrame* frame) {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (const QTextFrame* child = it.currentFrame()) Collect(child);
            else CollectBlock(it.currentBlock());
        }
    }

    // ---- body

    void WriteFrame(const QTextFrame* frame, std::string& out) {
        // A table frame goes to WriteTable. Any other child frame is written inline, with its
        // blocks as ordinary paragraphs.
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (const QTextFrame* child = it.currentFrame()) {
                if (const auto* table = qobject_cast<const QTextTable*>(child)) WriteTable(table, out);
                else WriteFrame(child, out);
                continue;
            }
            const QTextBlock block = it.currentBlock();
            // The document's last block is written without a paragraph mark
            // of its own being needed; rich-edit writes one anyway.
            WriteParagraphStart(block, false, out);
            WriteFragments(block, out);
            out += "\\par\r\n";
        }
    }

    void WriteTable(const QTextTable* table, std::string& out) {
        const QVector<QTextLength> widths = table->format().columnWidthConstraints();
        for (int r = 0; r < table->rows(); ++r) {
            // Each row states its own cell borders, so the same definition is repeated for every
            // row.
            out += "\\trowd\\trgaph108";
            // edge is the right border of the cells so far, summed in twips. Columns without a
            // fixed width count as 120 pixels; two fixed 100-pixel columns give \cellx1500 and
            // \cellx3000. Each column adds at least one twip, so the borders keep growing, and the
            // sum is capped at 2000000000.
            long long edge = 0;
            for (int c = 0; c < table->columns(); ++c) {
                const double width = c < widths.size() && widths[c].type() == QTextLength::FixedLength
                                         ? widths[c].rawValue()
                                         : 120.0;
                edge = std::min(edge + std::max(1, Twips(width)), 2000000000LL);
                out += "\\cellx" + std::to_string(edge);
            }
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // Paragraphs within a cell are separated by \par, and the last one is closed by
                // \cell instead.
                bool first = true;
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (it.currentFrame()) continue;  // nested tables are not kept
                    const QTextBlock block = it.currentBlock();
                    if (!first) out += "\\par";
                    WriteParagraphStart(block, true, out);
                    WriteFragments(block, out);
                    first = false;
                }
                // An empty cell still needs a table paragraph in front of its \cell mark.
                if (first) out += "\\pard\\intbl";
                out += "\\cell";
            }
            out += "\\row\r\n";
        }
        // Resets the paragraph properties so that the paragraph after the table is not read as
        // part of it.
        out += "\\pard";
    }

    void WriteParagraphStart(const QTextBlock& block, bool inTable, std::string& out) {
        const QTextBlockFormat f = block.blockFormat();
        // \pard restores the default paragraph properties, so only values that differ from them
        // are written. Left alignment and zero margins add nothing.
        out += "\\pard";
        if (inTable) out += "\\intbl";
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter) out += "\\qc";
        else if (a & Qt::AlignRight) out += "\\qr";
        else if (a & Qt::AlignJustify) out += "\\qj";
        // Twips gives 0 for margins under a thirtieth of a pixel, and those margins are then left
        // out.
        if (const int li = Twips(f.leftMargin())) out += "\\li" + std::to_string(li);
        if (const int ri = Twips(f.rightMargin())) out += "\\ri" + std::to_string(ri);
        if (const int fi = Twips(f.textIndent())) out += "\\fi" + std::to_string(fi);
        if (const int sb = Twips(f.topMargin())) out += "\\sb" + std::to_string(sb);
        if (const int sa = Twips(f.bottomMargin())) out += "\\sa" + std::to_string(sa);
        // List paragraphs use rich-edit's \pn numbering. \pntext holds the shown label, and the
        // \*\pn group holds the numbering itself.
        if (const QTextList* list = block.textList()) {
            const std::string symbol = "\\f" + std::to_string(m_fonts.size());
            switch (list->format().style()) {
                case QTextListFormat::ListDecimal:
                    // itemNumber counts from 0, so the third item of a list shows 3.
                    out += "{\\pntext\\f0 " + std::to_string(list->itemNumber(block) + 1) +
                           ".\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}";
                    break;
                case QTextListFormat::ListLowerAlpha:
                    out += "{\\pntext\\f0 .\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pnlcltr{\\pntxta.}}";
                    break;
                case QTextListFormat::ListUpperAlpha:
                    out += "{\\pntext\\f0 .\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pnucltr{\\pntxta.}}";
                    break;
                case QTextListFormat::ListLowerRoman:
                    out += "{\\pntext\\f0 .\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pnlcrm{\\pntxta.}}";
                    break;
                case QTextListFormat::ListUpperRoman:
                    out += "{\\pntext\\f0 .\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pnucrm{\\pntxta.}}";
                    break;
                default:
                    // Every other style becomes a bullet drawn in the Symbol font.
                    out += "{\\pntext" + symbol + "\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf" + std::to_string(m_fonts.size()) +
                           "\\pnindent0{\\pntxtb\\'B7}}";
                    break;
            }
        }
    }

    void WriteCharFormat(const QTextCharFormat& f, std::string& out) {
        // \plain clears the previous fragment's character properties, so each fragment states its
        // whole format.
        out += "\\plain\\f" + std::to_string(FontIndex(f));
        // Sizes are in half points. An unset size counts as 10 points, and 10.5 points gives
        // \fs21.
        const double points = f.fontPointSize() > 0 ? f.fontPointSize() : 10.0;
        out += "\\fs" + std::to_string(static_cast<int>(std::lround(points * 2)));
        if (f.fontWeight() >= QFont::DemiBold) out += "\\b";
        if (f.fontItalic()) out += "\\i";
        if (f.fontUnderline()) out += "\\ul";
        if (f.fontStrikeOut()) out += "\\strike";
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) out += "\\super";
        else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) out += "\\sub";
        if (f.hasProperty(QTextFormat::ForegroundBrush))
            if (const int c = ColourIndex(f.foreground())) out += "\\cf" + std::to_string(c);
        if (f.hasProperty(QTextFormat::BackgroundBrush))
            if (const int c = ColourIndex(f.background())) out += "\\highlight" + std::to_string(c);
        // The space ends the last control word, so the text that follows is not read as part of
        // it.
        out += ' ';
    }

    void WriteFragments(const QTextBlock& block, std::string& out) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (f.isImageFormat()) {
                // Each character of an image fragment is one picture, so a fragment of length 2
                // writes the picture twice.
                for (int k = 0; k < fragment.length(); ++k) WriteImage(f.toImageFormat(), out);
                continue;
            }
            WriteCharFormat(f, out);
            AppendText(out, fragment.text());
        }
    }

    void WriteImage(const QTextImageFormat& f, std::string& out) {
        // The image is looked up among the document's resources first, then loaded using its name
        // as a file name. An image found neither way, or one that fails to encode as PNG, is left
        // out without a trace.
        const QVariant resource = m_doc.resource(QTextDocument::ImageResource, QUrl(f.name()));
        QImage image;
        if (resource.canConvert<QImage>()) image = resource.value<QImage>();
        if (image.isNull()) image.load(f.name());
        if (image.isNull()) return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) return;
        // picw and pich give the pixel size of the data, and the goal values give the shown size
        // in twips. The format's width and height win when they are positive.
        const double width = f.width() > 0 ? f.width() : image.width();
        const double height = f.height() > 0 ? f.height() : image.height();
        out += "{\\pict\\pngblip\\picw" + std::to_string(image.width()) + "\\pich" + std::to_string(image.height()) +
               "\\picwgoal" + std::to_string(Twips(width)) + "\\pichgoal" + std::to_string(Twips(height)) + "\r\n";
        static const char kHex[] = "0123456789abcdef";
        // Each byte becomes two lowercase hex digits, with a line break after every 64 bytes.
        for (qsizetype i = 0; i < png.size(); ++i) {
            const auto b = static_cast<unsigned char>(png[i]);
            out += kHex[b >> 4];
            out += kHex[b & 15];
            if (i % 64 == 63) out += "\r\n";
        }
        out += "}";
    }

    static void AppendText(std::string& out, const QString& text) {
        char hex[8];
        for (const QChar c : text) {
            // Characters are taken one UTF-16 unit at a time.
            const char16_t u = c.unicode();
            if (u == '\\' || u == '{' || u == '}') {
                out += '\\';
                out += static_cast<char>(u);
            } else if (u == '\t') {
                out += "\\tab ";
            } else if (u == QChar::LineSeparator || u == '\n') {
                out += "\\line ";
            } else if (u == 0x00A0) {
                out += "\\~";
            } else if (u >= 0x20 && u < 0x80) {
                out += static_cast<char>(u);
            } else if (u < 0x20 || u == QChar::ObjectReplacementCharacter) {
                // Other control characters, and the object replacement character that stands for a
                // picture, are dropped.
                continue;
            } else if (const auto b = EncodeCp1251(c)) {
                // A character that code page 1251 holds is written as \'hh with its byte.
                std::snprintf(hex, sizeof hex, "\\'%02x", *b);
                out += hex;
            } else {
                out += "\\u" + std::to_string(static_cast<std::int16_t>(u)) + "?";
            }
        }
    }

    const QTextDocument& m_doc;
    QStringList m_fonts;
    QList<QColor> m_colors;
};

}  // namespace

std::string WriteRtf(const QTextDocument& doc) { return TWriter(doc).Run(); }

}  // namespace mirvex::richtext

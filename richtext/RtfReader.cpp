// RTF reader: a tokenizer feeding one handler per destination (font table,
// colour table, list numbering, picture, body text), writing the body into
// the document through one output class.
#include "RtfReader.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "CodePages.h"

namespace mirvex::richtext {
namespace {

// Groups nested deeper than this share the state of the deepest one.
constexpr int kMaxDepth = 256;
// Twips per pixel at 96 dots per inch.
constexpr double kTwipsPerPixel = 15.0;
// Upper bound in twips for indents, spacing and picture goal sizes; 100000 twips is about 6667
// pixels at 15 twips per pixel.
constexpr int kMaxTwips = 100000;

// ------------------------------------------------------------- tokenizer

struct TToken {
    // End also marks a stream that has run out, and the reader stops on it.
    enum Kind { End, GroupStart, GroupEnd, Word, Symbol, HexByte, Text } Type = End;
    std::string_view Name;  // control word name, or the text run
    bool HasParam = false;
    // Param is meaningful only when HasParam is set; toggle words such as \b treat a missing
    // number as on.
    int Param = 0;
    char Char = 0;  // control symbol, or the byte of \'hh
};

// Splits the stream into tokens on demand. The reader pulls one token at a time and, for \bin,
// takes raw bytes from the same position.
class TTokenizer {
public:
    explicit TTokenizer(std::string_view rtf) : m_s(rtf) {}

    // Bare CR and LF carry no content and are skipped before each token. A text run also stops at
    // them, so text broken over source lines continues in the next run.
    TToken Next() {
        TToken t;
        while (m_i < m_s.size() && (m_s[m_i] == '\r' || m_s[m_i] == '\n')) ++m_i;
        if (m_i >= m_s.size()) return t;
        const char c = m_s[m_i];
        if (c == '{') {
            ++m_i;
            t.Type = TToken::GroupStart;
            return t;
        }
        if (c == '}') {
            ++m_i;
            t.Type = TToken::GroupEnd;
            return t;
        }
        if (c == '\\') return Control();
        // A text run up to the next special character or line break.
        const std::size_t start = m_i;
        while (m_i < m_s.size() && m_s[m_i] != '{' && m_s[m_i] != '}' && m_s[m_i] != '\\' && m_s[m_i] != '\r' &&
               m_s[m_i] != '\n')
            ++m_i;
        t.Type = TToken::Text;
        t.Name = m_s.substr(start, m_i - start);
        return t;
    }

    // Raw bytes after \binN.
    std::string_view TakeBytes(std::size_t n) {
        // n is clamped to the bytes that remain, so an overlong count simply consumes the rest of
        // the stream.
        n = std::min(n, m_s.size() - m_i);
        const std::string_view out = m_s.substr(m_i, n);
        m_i += n;
        return out;
    }

private:
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Reads what follows a backslash. A control symbol is one non-letter. A control word is
    // letters, an optional signed number and one eaten blank.
    TToken Control() {
        TToken t;
        ++m_i;  // the backslash
        if (m_i >= m_s.size()) return t;  // a lone backslash at the end
        const char c = m_s[m_i];
        if (!IsLetter(c)) {
            ++m_i;
            if (c == '\'') {
                // \'hh: two hex digits; a truncated or bad escape is dropped.
                int value = 0, digits = 0;
                while (digits < 2 && m_i < m_s.size() && HexValue(m_s[m_i]) >= 0) {
                    value = value * 16 + HexValue(m_s[m_i]);
                    ++m_i;
                    ++digits;
                }
                // A bad escape is skipped and the next token is returned in its place; for example
                // \'4z drops \'4 and goes on with z as text.
                if (digits < 2) return Next();
                t.Type = TToken::HexByte;
                t.Char = static_cast<char>(value);
                return t;
            }
            if (c == '\r' || c == '\n') {  // an escaped line break is a paragraph
                t.Type = TToken::Word;
                t.Name = "par";
                return t;
            }
            t.Type = TToken::Symbol;
            t.Char = c;
            return t;
        }
        const std::size_t start = m_i;
        while (m_i < m_s.size() && IsLetter(m_s[m_i]) && m_i - start < 32) ++m_i;
        t.Type = TToken::Word;
        t.Name = m_s.substr(start, m_i - start);
        while (m_i < m_s.size() && IsLetter(m_s[m_i])) ++m_i;  // an overlong name is cut
        bool negative = false;
        // A '-' is a sign only when a digit follows it; otherwise it is left for the next token.
        if (m_i < m_s.size() && m_s[m_i] == '-' && m_i + 1 < m_s.size() && IsDigit(m_s[m_i + 1])) {
            negative = true;
            ++m_i;
        }
        if (m_i < m_s.size() && IsDigit(m_s[m_i])) {
            long long value = 0;
            while (m_i < m_s.size() && IsDigit(m_s[m_i])) {
                // Digits that come after the value reaches ten billion are consumed but not added,
                // and the result is clamped to int, so \fs99999999999 gives INT32_MAX.
                if (value < 10'000'000'000LL) value = value * 10 + (m_s[m_i] - '0');
                ++m_i;
            }
            if (negative) value = -value;
            t.HasParam = true;
            t.Param = static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
        }
        if (m_i < m_s.size() && m_s[m_i] == ' ') ++m_i;  // the delimiting blank belongs to the word
        return t;
    }

    std::string_view m_s;
    std::size_t m_i = 0;
};

// ------------------------------------------------------------------ state

enum class TDestination { Body, FontTable, ColorTable, Picture, ListNumbering, Skip };

// Numbering kinds read from \pn groups; ApplyBlock maps each one to a list style.
enum class TListKind { None, Bullet, Decimal, LowerLetter, UpperLetter, LowerRoman, UpperRoman };

// Character properties. A group starts with a copy of its parent's, and its changes are dropped
// when it closes.
struct TCharProps {
    bool Bold = false, Italic = false, Underline = false, Strike = false;
    int Script = 0;  // 1 superscript, -1 subscript
    int Font = -1;
    // Font size in half points; 24 is the default that \fs without a number also restores.
    int HalfPoints = 24;
    int Fore = 0, Back = 0;  // colour table indexes; 0 is "auto"
};

struct TParaProps {
    Qt::Alignment Align = Qt::AlignLeft;
    int Left = 0, Right = 0, First = 0, Before = 0, After = 0;  // twips
    // Set by \intbl and cleared only by \pard; while it is set, text goes into the current table
    // row.
    bool InTable = false;
    TListKind List = TListKind::None;
};

// One entry per open group up to kMaxDepth; Top() is the innermost.
struct TState {
    TDestination Dest = TDestination::Body;
    TCharProps Char;
    TParaProps Para;
    int UnicodeSkip = 1;
};

struct TFont {
    QString Name;
    std::optional<int> CodePage;  // -1 the Symbol font
};

struct TPicture {
    enum Kind { Unknown, Png, Jpeg } Type = Unknown;
    std::string Bytes;
    // A hex digit waiting for its pair, or -1. A final odd digit is never added to Bytes.
    int Nibble = -1;
    // Goal sizes are in twips and scales in percent, as EndPicture converts them.
    int Width = 0, Height = 0, GoalWidth = 0, GoalHeight = 0, ScaleX = 100, ScaleY = 100;
};

// ----------------------------------------------------------------- output

class TDocumentOutput {
public:
    // Writes through one cursor that starts at the beginning of the document and moves forward.
    // StartRow enters a table and LeaveTable leaves it.
    explicit TDocumentOutput(QTextDocument& doc) : m_doc(doc), m_cursor(&doc) {}

    // Empty text is ignored, so it can neither open a table row nor leave a table.
    void Text(const QString& text, const QTextCharFormat& format, const TParaProps& para) {
        if (text.isEmpty()) return;
        // Entered first, so text marked \intbl opens a row before it is written.
        EnterParagraph(para);
        m_cursor.insertText(text, format);
        m_blockHasContent = true;
        m_endedWithPar = false;
    }

    void Image(const QImage& image, double width, double height, const TParaProps& para) {
        EnterParagraph(para);
        // A counter gives each image its own resource name, so one picture never replaces
        // another's resource.
        const QString name = QStringLiteral("rtfimage:%1").arg(++m_images);
        m_doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat format;
        format.setName(name);
        // A size of 0 means no goal was given, and the image keeps its natural size on that axis.
        if (width > 0) format.setWidth(width);
        if (height > 0) format.setHeight(height);
        m_cursor.insertImage(format);
        m_blockHasContent = true;
        m_endedWithPar = false;
    }

    // The properties in force are applied to the block being closed before the new block is
    // inserted.
    void Paragraph(const TParaProps& para) {
        EnterParagraph(para);
        ApplyBlock(para);
        m_cursor.insertBlock();
        m_blockHasContent = false;
        m_endedWithPar = true;
    }

    // \cell: the cell's paragraph ends; the next cell of the row starts.
    void Cell(const TParaProps& para) {
        // A \cell outside an open row opens one, so stray cells do not write into body text.
        if (!m_table || !m_rowOpen) StartRow(para);
        ApplyBlock(para);
        ++m_cellInRow;
        // Example with 3 columns: the first \cell moves to column 1 and the second to column 2.
        // The third sets the counter to 3, which resets it to 2, so the cursor stays in column 2.
        if (m_cellInRow < m_table->columns()) {
            m_cursor = m_table->cellAt(m_row, m_cellInRow).firstCursorPosition();
        } else {
            // Further cells of the row land in its last one.
            m_cellInRow = m_table->columns() - 1;
        }
        m_blockHasContent = false;
        m_endedWithPar = false;
    }

    // Only closes the row. The table stays open, so later \intbl text appends a row to the same
    // table.
    void Row() {
        m_rowOpen = false;
    }

    void RowDefinition() { m_cellEdges.clear(); }
    // Edges past 64 in one row are dropped, which caps the column count.
    void CellEdge(int twips) {
        if (m_cellEdges.size() < 64) m_cellEdges.push_back(twips);
    }

    // Called once, after the last token. It leaves any open table and gives the last block the
    // final paragraph properties.
    void Finish(const TParaProps& para) {
        LeaveTable();
        ApplyBlock(para);
        // A rich-edit stream ends its last paragraph with \par; the control
        // shows no empty paragraph behind it.
        if (m_endedWithPar && m_doc.blockCount() > 1 && m_cursor.block().text().isEmpty() &&
            !m_cursor.currentTable()) {
            m_cursor.deletePreviousChar();
        }
    }

private:
    // In-table text opens a row when none is open; any other text first leaves the table, so it
    // lands after it.
    void EnterParagraph(const TParaProps& para) {
        if (para.InTable) {
            if (!m_rowOpen) StartRow(para);
            return;
        }
        LeaveTable();
    }

    void StartRow(const TParaProps&) {
        // The column count is the number of \cellx edges in the current row definition, and at
        // least 1.
        const int columns = std::max<int>(1, static_cast<int>(m_cellEdges.size()));
        if (!m_table) {
            QTextTableFormat format;
            format.setBorder(1);
            format.setCellPadding(2);
            format.setCellSpacing(0);
            QVector<QTextLength> widths;
            int previous = 0;
            for (const int edge : m_cellEdges) {
                // Each width is the distance from the previous edge, clamped to 1..100000 twips so
                // that unordered edges cannot give a zero or negative width. For example, edges
                // 1500 and 4500 give 100 and 200 pixels.
                const long long width = std::clamp<long long>(static_cast<long long>(edge) - previous, 1, 100000);
                widths.push_back(QTextLength(QTextLength::FixedLength, static_cast<double>(width) / kTwipsPerPixel));
                previous = edge;
            }
            if (!widths.isEmpty()) format.setColumnWidthConstraints(widths);
            // The empty paragraph a \par left before the table is not shown.
            if (!m_blockHasContent && m_cursor.block().text().isEmpty() && m_cursor.block().previous().isValid() &&
                !m_cursor.currentTable()) {
                // The block is taken out of its list, then merged into the block before it by
                // deleting the separator.
                if (QTextList* list = m_cursor.currentList()) list->remove(m_cursor.block());
                m_cursor.deletePreviousChar();
            }
            // The table is inserted at the cursor; the cursor is then moved into its first cell
            // below.
            m_table = m_cursor.insertTable(1, columns, format);
            m_row = 0;
        } else {
            // A later row with more edges widens the table; a row with fewer edges keeps the
            // existing columns.
            if (columns > m_table->columns()) m_table->appendColumns(columns - m_table->columns());
            m_table->appendRows(1);
            m_row = m_table->rows() - 1;
        }
        m_cellInRow = 0;
        m_rowOpen = true;
        // Each row starts in its first cell, and a list from an earlier cell is not continued.
        m_cursor = m_table->cellAt(m_row, 0).firstCursorPosition();
        m_currentList = nullptr;
    }

    void LeaveTable() {
        if (!m_table) return;
        // lastCursorPosition lies inside the table's last cell; NextBlock moves to the block after
        // the table.
        m_cursor = m_table->lastCursorPosition();
        m_cursor.movePosition(QTextCursor::NextBlock);
        m_table = nullptr;
        m_rowOpen = false;
        m_currentList = nullptr;
    }

    // Each call rewrites alignment, margins and indent from para, so a block shows the properties
    // in force when it is closed.
    void ApplyBlock(const TParaProps& para) {
        QTextBlockFormat format = m_cursor.blockFormat();
        format.setAlignment(para.Align);
        // Indents and spacing beyond a few metres are damage.
        const auto px = [](int twips, int low) { return std::clamp(twips, low, kMaxTwips) / kTwipsPerPixel; };
        format.setLeftMargin(px(para.Left, 0));
        format.setRightMargin(px(para.Right, 0));
        format.setTextIndent(px(para.First, -kMaxTwips));
        format.setTopMargin(px(para.Before, 0));
        format.setBottomMargin(px(para.After, 0));
        m_cursor.setBlockFormat(format);
        // A paragraph without numbering is taken out of any list that its block belongs to.
        if (para.List == TListKind::None) {
            if (QTextList* list = m_cursor.currentList()) list->remove(m_cursor.block());
            m_currentList = nullptr;
            return;
        }
        QTextListFormat::Style style = QTextListFormat::ListDisc;
        switch (para.List) {
            case TListKind::Decimal: style = QTextListFormat::ListDecimal; break;
            case TListKind::LowerLetter: style = QTextListFormat::ListLowerAlpha; break;
            case TListKind::UpperLetter: style = QTextListFormat::ListUpperAlpha; break;
            case TListKind::LowerRoman: style = QTextListFormat::ListLowerRoman; break;
            case TListKind::UpperRoman: style = QTextListFormat::ListUpperRoman; break;
            default: break;
        }
        // Consecutive numbered paragraphs of the same style join one list. A different style
        // starts a new list, and so does a run broken by a paragraph without numbering, a new row
        // or leaving a table.
        if (m_currentList && m_currentList->format().style() == style) {
            if (m_cursor.currentList() != m_currentList) m_currentList->add(m_cursor.block());
        } else {
            QTextListFormat listFormat;
            listFormat.setStyle(style);
            m_currentList = m_cursor.createList(listFormat);
        }
    }

    QTextDocument& m_doc;
    QTextCursor m_cursor;
    // The open table, or null outside one; the document owns the table and list objects these
    // pointers name.
    QTextTable* m_table = nullptr;
    QTextList* m_currentList = nullptr;
    std::vector<int> m_cellEdges;
    // m_row is the row being filled; m_images numbers the image resources.
    int m_row = 0, m_cellInRow = 0, m_images = 0;
    // m_blockHasContent marks text or an image in the current block, which StartRow checks.
    // m_endedWithPar marks that the last output was a paragraph break, which Finish checks.
    bool m_rowOpen = false, m_blockHasContent = false, m_endedWithPar = false;
};

// ----------------------------------------------------------------- reader

class TReader {
public:
    TReader(std::string_view rtf, QTextDocument& doc) : m_tokens(rtf), m_out(doc) {}

    // The stream must open with a group. Tokens are then consumed until the outer group closes or
    // the stream ends, and pending text is flushed before the output is finished.
    TRtfReadResult Run() {
        TRtfReadResult result;
        TToken first = m_tokens.Next();
        if (first.Type != TToken::GroupStart) {
            result.Complete = false;
            result.Message = "not an RTF stream";
            return result;
        }
        m_stack.push_back(TState());
        // m_depth counts every open group, while the stack stops growing at kMaxDepth.
        m_depth = 1;
        while (m_depth > 0) {
            const TToken t = m_tokens.Next();
            // Text after the outer closing brace is never read.
            if (t.Type == TToken::End) break;
            Handle(t);
        }
        FlushText();
        m_out.Finish(Top().Para);
        // What was read stays in the document even when the stream ends inside a group.
        if (m_depth > 0) {
            result.Complete = false;
            result.Message = "the stream ends inside a group";
        }
        return result;
    }

private:
    TState& Top() { return m_stack.back(); }

    // Group boundaries flush pending text first, because the formatting in force belongs to that
    // text.
    void Handle(const TToken& t) {
        switch (t.Type) {
            case TToken::GroupStart:
                FlushText();
                ++m_depth;
                // Past kMaxDepth nothing is pushed, and the matching closes pop nothing, so the
                // deepest groups share one state.
                if (m_depth <= kMaxDepth) m_stack.push_back(Top());
                m_groupStart = true;
                return;
            case TToken::GroupEnd:
                FlushText();
                if (m_depth <= kMaxDepth && m_stack.size() > 1) {
                    const TDestination ended = Top().Dest;
                    m_stack.pop_back();
                    // A picture or font entry ends when its group closes into a different
                    // destination; a nested group closing inside a picture keeps collecting.
                    if (ended == TDestination::Picture && Top().Dest != TDestination::Picture) EndPicture();
                    if (ended == TDestination::FontTable && Top().Dest != TDestination::FontTable) EndFontEntry();
                }
                --m_depth;
                m_groupStart = false;
                m_skipChars = 0;  // the characters standing for \u end with their group
                return;
            case TToken::Word: Word(t); break;
            case TToken::Symbol: Symbol(t.Char); break;
            case TToken::HexByte: Byte(static_cast<unsigned char>(t.Char)); break;
            case TToken::Text:
                for (const char c : t.Name) Byte(static_cast<unsigned char>(c));
                break;
            case TToken::End: break;
        }
        m_groupStart = false;
        // Symbol has just set m_starred for a \*, and the flag survives only through that same
        // token. m_groupStart likewise holds only for the token right after '{'.
        m_starred = m_starred && t.Type == TToken::Symbol && t.Char == '*';
    }

    // ---- text

    void Byte(unsigned char b) {
        TState& s = Top();
        switch (s.Dest) {
            case TDestination::Body:
                if (m_skipChars > 0) {
                    --m_skipChars;
                    return;
                }
                Append(DecodeFor(s.Char.Font, b));
                return;
            case TDestination::FontTable:
                // ';' ends a font entry; name bytes past 256 are dropped.
                if (b == ';') EndFontEntry();
                else if (m_fontName.size() < 256) m_fontName += static_cast<char>(b);
                return;
            case TDestination::ColorTable:
                if (b == ';') {
                    // A ';' with no red, green or blue word adds an invalid colour, the auto entry
                    // that CharFormat skips. For example, '{\colortbl;\red255\green0\blue0;}'
                    // gives auto, then red.
                    m_colors.push_back(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
                    m_red = m_green = m_blue = 0;
                    m_colorSet = false;
                }
                return;
            case TDestination::Picture: {
                int v = -1;
                if (b >= '0' && b <= '9') v = b - '0';
                else if (b >= 'a' && b <= 'f') v = b - 'a' + 10;
                else if (b >= 'A' && b <= 'F') v = b - 'A' + 10;
                // Non-hex bytes such as blanks are ignored; past kMaxPictureBytes, further data is
                // dropped.
                if (v < 0 || m_picture.Bytes.size() > kMaxPictureBytes) return;
                if (m_picture.Nibble < 0) {
                    m_picture.Nibble = v;
                } else {
                    // Two hex digits make one byte, high digit first: 'a3' gives 0xA3.
                    m_picture.Bytes += static_cast<char>(m_picture.Nibble * 16 + v);
                    m_picture.Nibble = -1;
                }
                return;
            }
            default: return;
        }
    }

    // A font with a known \fcharset uses its own page. A font without one, or an unknown font
    // number, uses the \ansicpg page.
    QChar DecodeFor(int font, unsigned char b) const {
        std::optional<int> page;
        if (const auto it = m_fonts.find(font); it != m_fonts.end()) page = it->second.CodePage;
        if (page && *page == -1) return DecodeSymbolByte(b);
        return DecodeByte(page.value_or(m_codePage), b);
    }

    void Append(QChar c) {
        // Long runs are flushed every kMaxText characters; every part gets the same format.
        if (m_text.size() >= kMaxText) FlushText();
        m_text += c;
    }

    void FlushText() {
        if (m_text.isEmpty()) return;
        // Takes the innermost state's formatting. Callers flush before every change, so each run
        // gets the format that was in force while it was read.
        m_out.Text(m_text, CharFormat(), Top().Para);
        m_text.clear();
    }

    QTextCharFormat CharFormat() const {
        const TCharProps& p = m_stack.back().Char;
        QTextCharFormat f;
        if (const auto it = m_fonts.find(p.Font); it != m_fonts.end() && !it->second.Name.isEmpty())
            f.setFontFamilies({it->second.Name});
        // Half points become points, clamped to 1..1638 points.
        f.setFontPointSize(std::clamp(p.HalfPoints, 2, 3276) / 2.0);
        f.setFontWeight(p.Bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(p.Italic);
        f.setFontUnderline(p.Underline);
        f.setFontStrikeOut(p.Strike);
        if (p.Script > 0) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (p.Script < 0) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        // Index 0, an index outside the colour table or an auto entry leaves the colour unset.
        if (p.Fore > 0 && p.Fore < static_cast<int>(m_colors.size()) && m_colors[static_cast<std::size_t>(p.Fore)].isValid())
            f.setForeground(m_colors[static_cast<std::size_t>(p.Fore)]);
        if (p.Back > 0 && p.Back < static_cast<int>(m_colors.size()) && m_colors[static_cast<std::size_t>(p.Back)].isValid())
            f.setBackground(m_colors[static_cast<std::size_t>(p.Back)]);
        return f;
    }

    // ---- control words

    void Symbol(char c) {
        switch (c) {
            // Only marks the next word as a possible destination; Word acts on it.
            case '*': m_starred = true; return;
            case '\\':
            case '{':
            // Escaped braces and backslashes go through Byte, so they are text in the body and
            // name characters in the font table.
            case '}': Byte(static_cast<unsigned char>(c)); return;
            case '~': BodyChar(QChar(0x00A0)); return;
            case '_': BodyChar(QChar(0x2011)); return;
            case '-': return;  // an optional hyphen
            case '\t': BodyChar(QChar('\t')); return;
            default: return;
        }
    }

    void BodyChar(QChar c) {
        if (Top().Dest != TDestination::Body) return;
        if (m_skipChars > 0) {
            --m_skipChars;
            return;
        }
        Append(c);
    }

    void ChangeChar(void (*change)(TCharProps&, const TToken&), const TToken& t) {
        FlushText();
        change(Top().Char, t);
    }

    // No number, or a non-zero one, means on: \b and \b1 switch bold on, and \b0 switches it off.
    static bool On(const TToken& t) { return !t.HasParam || t.Param != 0; }

    void Word(const TToken& t) {
        const std::string_view w = t.Name;
        TState& s = Top();
        // A destination word at the start of a group.
        if (m_groupStart || m_starred) {
            if (StartDestination(w, t)) return;
            if (m_starred) {  // an unknown \* destination is skipped whole
                s.Dest = TDestination::Skip;
                return;
            }
        }
        if (s.Dest == TDestination::Skip) return;
        if (s.Dest == TDestination::Body && m_skipChars > 0) {
            // A control word stands for one of the characters after \uN.
            --m_skipChars;
            // \par, \line and \tab still take effect while counted as one of the skipped
            // characters.
            if (w != "par" && w != "line" && w != "tab") return;
        }
        if (w == "bin" && t.HasParam) {
            // The raw bytes are always taken out of the stream, so binary data never turns into
            // tokens; they are kept only inside a picture. A negative count takes none.
            const std::string_view bytes = m_tokens.TakeBytes(static_cast<std::size_t>(std::max(0, t.Param)));
            if (s.Dest == TDestination::Picture && m_picture.Bytes.size() < kMaxPictureBytes)
                m_picture.Bytes.append(bytes.data(), bytes.size());
            return;
        }
        switch (s.Dest) {
            case TDestination::FontTable: FontWord(w, t); return;
            case TDestination::ColorTable: ColorWord(w, t); return;
            case TDestination::Picture: PictureWord(w, t); return;
            case TDestination::ListNumbering: ListWord(w); return;
            case TDestination::Body: BodyWord(w, t); return;
            default: return;
        }
    }

    // Returns true when w names a destination it handles; the change is made in the current
    // group's state and ends when that group closes.
    bool StartDestination(std::string_view w, const TToken& t) {
        TState& s = Top();
        if (w == "fonttbl") {
            s.Dest = TDestination::FontTable;
            m_fontNumber = -1;
            m_fontName.clear();
            return true;
        }
        if (w == "colortbl") {
            s.Dest = TDestination::ColorTable;
            m_colors.clear();
            return true;
        }
        if (w == "pict") {
            FlushText();
            s.Dest = TDestination::Picture;
            m_picture = TPicture();
            return true;
        }
        if (w == "pn") {
            s.Dest = TDestination::ListNumbering;
            // A \pn group means a bullet until a numbering word sets another kind.
            m_listInGroup = TListKind::Bullet;
            return true;
        }
        if (w == "shppict" || w == "fldrslt") return true;  // read on as body
        static const std::string_view kSkipped[] = {
            "stylesheet", "info", "header", "footer", "headerl", "headerr", "headerf", "footerl", "footerr", "footerf",
            "pntext", "pntxta", "pntxtb", "nonshppict", "object", "listtable", "listoverridetable", "rsidtbl",
            "generator", "filetbl", "revtbl", "themedata", "colorschememapping", "latentstyles", "datastore",
            "xmlnstbl", "fldinst", "footnote", "annotation", "bkmkstart", "bkmkend", "field"};
        for (const auto& name : kSkipped)
            if (w == name) {
                if (w == "field") return true;  // its \fldrslt is shown
                FlushText();
                s.Dest = TDestination::Skip;
                return true;
            }
        (void)t;
        return false;
    }

    void FontWord(std::string_view w, const TToken& t) {
        // \f starts a new entry and closes the previous one, even when its name had no ';'.
        if (w == "f") {
            EndFontEntry();
            m_fontNumber = t.Param;
        } else if (w == "fcharset" && m_fontNumber >= 0) {
            // The charset is stored under the font number at once, so the entry exists even
            // without a name.
            m_fonts[m_fontNumber].CodePage = CodePageOfCharset(t.Param);
        }
    }

    void EndFontEntry() {
        if (m_fontNumber >= 0) {
            TFont& font = m_fonts[m_fontNumber];
            // Font names are decoded with the \ansicpg page, not with the font's own charset, and
            // are trimmed.
            QString name = DecodeName(m_fontName).trimmed();
            if (!name.isEmpty()) font.Name = name;
        }
        m_fontName.clear();
    }

    QString DecodeName(const std::string& bytes) const {
        QString out;
        for (const char c : bytes) out += DecodeByte(m_codePage, static_cast<unsigned char>(c));
        return out;
    }

    void ColorWord(std::string_view w, const TToken& t) {
        // Components are clamped to 0..255; the flag records that at least one was given for this
        // entry.
        const int v = std::clamp(t.Param, 0, 255);
        if (w == "red") m_red = v;
        else if (w == "green") m_green = v;
        else if (w == "blue") m_blue = v;
        else return;
        m_colorSet = true;
    }

    void PictureWord(std::string_view w, const TToken& t) {
        if (w == "pngblip") m_picture.Type = TPicture::Png;
        else if (w == "jpegblip") m_picture.Type = TPicture::Jpeg;
        else if (w == "picw") m_picture.Width = t.Param;
        else if (w == "pich") m_picture.Height = t.Param;
        else if (w == "picwgoal") m_picture.GoalWidth = t.Param;
        else if (w == "pichgoal") m_picture.GoalHeight = t.Param;
        else if (w == "picscalex") m_picture.ScaleX = t.Param;
        else if (w == "picscaley") m_picture.ScaleY = t.Param;
    }

    void EndPicture() {
        // Only PNG and JPEG data is shown; other picture kinds and data that fails to decode add
        // nothing to the document.
        if (m_picture.Type == TPicture::Unknown || m_picture.Bytes.empty()) return;
        QImage image;
        if (!image.loadFromData(reinterpret_cast<const uchar*>(m_picture.Bytes.data()),
                                static_cast<int>(std::min<std::size_t>(m_picture.Bytes.size(), INT32_MAX)),
                                m_picture.Type == TPicture::Png ? "PNG" : "JPEG"))
            return;
        // Goal twips become pixels and are scaled by percent. For example, \picwgoal1500 with
        // \picscalex50 gives 1500/15*50/100 = 50 pixels. A missing goal gives 0, the image's own
        // size.
        const auto scale = [](int goal, int scale) {
            return goal > 0 ? std::min(goal, kMaxTwips) / kTwipsPerPixel * std::clamp(scale, 1, 1000) / 100.0 : 0.0;
        };
        m_out.Image(image, scale(m_picture.GoalWidth, m_picture.ScaleX), scale(m_picture.GoalHeight, m_picture.ScaleY),
                    Top().Para);
        // Reset after insertion, so a later group close does not insert the same picture again.
        m_picture = TPicture();
    }

    void ListWord(std::string_view w) {
        // Starts from the kind already set in this group, so a word not listed here leaves it
        // unchanged.
        TListKind kind = m_listInGroup;
        if (w == "pnlvlblt") kind = TListKind::Bullet;
        else if (w == "pndec") kind = TListKind::Decimal;
        else if (w == "pnlcltr") kind = TListKind::LowerLetter;
        else if (w == "pnucltr") kind = TListKind::UpperLetter;
        else if (w == "pnlcrm") kind = TListKind::LowerRoman;
        else if (w == "pnucrm") kind = TListKind::UpperRoman;
        else if (w == "pnlvlbody" && kind == TListKind::Bullet) kind = TListKind::Decimal;
        else return;
        m_listInGroup = kind;
        // The numbering is a property of the paragraph around the group.
        if (m_stack.size() >= 2) m_stack[m_stack.size() - 2].Para.List = kind;
    }

    void BodyWord(std::string_view w, const TToken& t) {
        TState& s = Top();
        TCharProps& c = s.Char;
        TParaProps& p = s.Para;
        const auto charChange = [&](auto apply) {
            FlushText();
            apply(Top().Char);
        };
        // \sect and \page end a paragraph just as \par does; no page or section break is made.
        if (w == "par" || w == "sect" || w == "page") {
            FlushText();
            m_out.Paragraph(p);
        } else if (w == "line") {
            BodyChar(QChar::LineSeparator);
        } else if (w == "tab") {
            BodyChar(QChar('\t'));
        } else if (w == "u" && t.HasParam) {
            const int code = t.Param < 0 ? t.Param + 65536 : t.Param;
            if (m_skipChars > 0) m_skipChars = 0;
            // Code 0 adds nothing, but its fallback characters are still skipped.
            if (code > 0 && code < 0x10000) Append(QChar(static_cast<char16_t>(code)));
            m_skipChars = std::clamp(s.UnicodeSkip, 0, 16);
        } else if (w == "uc") {
            s.UnicodeSkip = std::clamp(t.Param, 0, 16);
        } else if (w == "ansicpg") {
            // Applies to bytes decoded from here on, and to font names read after it.
            m_codePage = t.Param;
        } else if (w == "deff") {
            m_defaultFont = t.Param;
            // \deff also sets the current font, and \plain returns to it.
            c.Font = t.Param;
        } else if (w == "plain") {
            charChange([this](TCharProps& x) {
                x = TCharProps();
                x.Font = m_defaultFont;
            });
        } else if (w == "b") {
            charChange([&](TCharProps& x) { x.Bold = On(t); });
        } else if (w == "i") {
            charChange([&](TCharProps& x) { x.Italic = On(t); });
        } else if (w == "ul") {
            charChange([&](TCharProps& x) { x.Underline = On(t); });
        } else if (w == "ulnone" || w == "ul0") {
            charChange([](TCharProps& x) { x.Underline = false; });
        } else if (w == "strike") {
            charChange([&](TCharProps& x) { x.Strike = On(t); });
        } else if (w == "super") {
            charChange([](TCharProps& x) { x.Script = 1; });
        } else if (w == "sub") {
            charChange([](TCharProps& x) { x.Script = -1; });
        } else if (w == "nosupersub") {
            charChange([](TCharProps& x) { x.Script = 0; });
        } else if (w == "f") {
            charChange([&](TCharProps& x) { x.Font = t.Param; });
        } else if (w == "fs") {
            charChange([&](TCharProps& x) { x.HalfPoints = t.HasParam ? t.Param : 24; });
        } else if (w == "cf") {
            charChange([&](TCharProps& x) { x.Fore = t.Param; });
        } else if (w == "cb" || w == "highlight") {
            // \cb and \highlight both set the background colour index.
            charChange([&](TCharProps& x) { x.Back = t.Param; });
        } else if (w == "pard") {
            FlushText();
            // \pard resets all paragraph properties, table membership and list kind included.
            p = TParaProps();
        } else if (w == "ql" || w == "qc" || w == "qr" || w == "qj") {
            FlushText();
            p.Align = w == "qc" ? Qt::AlignHCenter : w == "qr" ? Qt::AlignRight : w == "qj" ? Qt::AlignJustify : Qt::AlignLeft;
        } else if (w == "li") {
            FlushText();
            p.Left = t.Param;
        } else if (w == "ri") {
            FlushText();
            p.Right = t.Param;
        } else if (w == "fi") {
            FlushText();
            p.First = t.Param;
        } else if (w == "sb") {
            FlushText();
            p.Before = t.Param;
        } else if (w == "sa") {
            FlushText();
            p.After = t.Param;
        } else if (w == "intbl") {
            FlushText();
            p.InTable = true;
        } else if (w == "trowd") {
            FlushText();
            m_out.RowDefinition();
        } else if (w == "cellx") {
            // Edges are collected without flushing; they affect only the next row that is started.
            m_out.CellEdge(t.Param);
        } else if (w == "cell") {
            FlushText();
            m_out.Cell(p);
        } else if (w == "row") {
            FlushText();
            m_out.Row();
        } else if (w == "emdash") {
            BodyChar(QChar(0x2014));
        } else if (w == "endash") {
            BodyChar(QChar(0x2013));
        } else if (w == "bullet") {
            BodyChar(QChar(0x2022));
        } else if (w == "lquote") {
            BodyChar(QChar(0x2018));
        } else if (w == "rquote") {
            BodyChar(QChar(0x2019));
        } else if (w == "ldblquote") {
            BodyChar(QChar(0x201C));
        } else if (w == "rdblquote") {
            BodyChar(QChar(0x201D));
        }
        (void)c;
    }

    // Cap on the collected picture bytes: 64 MiB.
    static constexpr std::size_t kMaxPictureBytes = 64u << 20;
    // Flush threshold for m_text: 65536 characters.
    static constexpr qsizetype kMaxText = 1 << 16;

    TTokenizer m_tokens;
    TDocumentOutput m_out;
    std::vector<TState> m_stack;
    // Counts all open groups, including those past kMaxDepth that have no stack entry.
    int m_depth = 0;
    bool m_groupStart = false, m_starred = false;
    // 1252 until \ansicpg sets another page.
    int m_codePage = 1252, m_defaultFont = 0;
    int m_skipChars = 0;
    QString m_text;
    std::map<int, TFont> m_fonts;
    int m_fontNumber = -1;
    std::string m_fontName;
    std::vector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;
    TPicture m_picture;
    TListKind m_listInGroup = TListKind::None;
};

}  // namespace

// Clears the document first, so a stream that is not RTF leaves it empty.
TRtfReadResult ReadRtf(std::string_view rtf, QTextDocument& doc) {
    doc.clear();
    // One edit block without undo: the document is laid out once, at the end.
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    TRtfReadResult result;
    {
        QTextCursor block(&doc);
        block.beginEditBlock();
        TReader reader(rtf, doc);
        result = reader.Run();
        block.endEditBlock();
    }
    // The caller's undo setting is restored only after the edit block has closed.
    doc.setUndoRedoEnabled(undo);
    return result;
}

}  // namespace mirvex::richtext

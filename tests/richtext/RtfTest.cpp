// The RTF reader on streams written the way rich-edit controls write them,
// the writer's round trips, damaged input, the record bridge, placeholders
// and measuring.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>

#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"
#include "util/Cp1251.h"

namespace mirvex::richtext {
namespace {

const char* kHeader =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}"
    "{\\f1\\fswiss\\fcharset204{\\*\\fname Times;}Times New Roman;}{\\f2\\fnil\\fcharset2 Symbol;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\r\n"
    "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1";

// The body is placed after the header and the outer group is closed, with the CRLF line ends used
// in the header.
std::string Rtf(const std::string& body) { return std::string(kHeader) + body + "}\r\n"; }

// Code page 1251 bytes of a UTF-8 text as \'hh escapes.
std::string Hex1251(const std::string& utf8) {
    std::string out;
    // The buffer needs room for five characters plus the terminating NUL, so eight bytes are more
    // than enough.
    char buf[8];
    // Bytes below 0x80 are kept as they are; every other byte becomes a backslash, a quote and two
    // lowercase hex digits, so byte 0xCF is written as \'cf.
    for (const char c : Cp1251(utf8)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            std::snprintf(buf, sizeof buf, "\\'%02x", b);
            out += buf;
        }
    }
    return out;
}

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Each block's text is collected in order, so a \line inside a paragraph stays in its block as
// U+2028 instead of starting a new entry.
std::vector<QString> Blocks(const QTextDocument& doc) {
    std::vector<QString> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) out.push_back(b.text());
    return out;
}

// The character format at the first occurrence of `text`.
QTextCharFormat FormatAt(const QTextDocument& doc, const QString& text) {
    // A cursor's charFormat belongs to the character before its position. The cursor is therefore
    // put one past the start of the match, so the format read is that of the match's first
    // character.
    const QTextCursor found = doc.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    // QTextCursor needs a non-const document, but the cursor here only reads.
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

QTextBlockFormat BlockAt(const QTextDocument& doc, const QString& text) {
    return doc.find(text).block().blockFormat();
}

TEST(RtfReader, RichEditFixtures) {
    struct Case {
        const char* Name;
        std::string Body;
        std::vector<QString> Want;
    };
    const Case cases[] = {
        {"cyrillic in code page 1251", "\\pard\\f0\\fs20 " + Hex1251("Привет, мир") + "\\par\r\n", {Q("Привет, мир")}},
        {"unicode escapes", "\\pard\\f0 \\u1046?\\u-4064?x{\\uc0\\u1046}\\uc2\\u1046\\'3f\\'3fy\\par\r\n",
         {Q("Ж") + QChar(0xF020) + Q("xЖЖy")}},
        {"paragraphs, line breaks and tabs", "\\pard a\\line b\\tab c\\par d\\par\r\n",
         {Q("a\u2028b\tc"), Q("d")}},
        {"symbols", "\\pard x\\~y\\emdash\\{\\}\\\\\\-z\\par\r\n", {Q("x\u00a0y\u2014{}\\z")}},
        {"unknown and skipped destinations",
         "{\\*\\unknownthing skipped}{\\stylesheet{\\s0 Normal;}}{\\info{\\title t}}\\pard seen"
         "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}\\par\r\n",
         {Q("seenlink")}},
        {"no trailing paragraph mark", "\\pard last", {Q("last")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QTextDocument doc;
        const TRtfReadResult r = ReadRtf(Rtf(c.Body), doc);
        EXPECT_TRUE(r.Complete) << r.Message;
        EXPECT_EQ(Blocks(doc), c.Want);
    }
}

// \fs counts half-points, so \fs20 gives 10 points and \fs32 gives 16 points. \plain goes back to
// the default font at 12 points and drops bold, so "tail" has neither the size nor the weight of
// "big".
TEST(RtfReader, CharacterFormattingRuns) {
    QTextDocument doc;
    ReadRtf(Rtf("\\pard\\f0\\fs20 plain \\b bold\\b0  \\i italic\\i0  \\ul under\\ulnone  \\strike gone\\strike0 "
                " x\\super 2\\nosupersub  H\\sub 2\\nosupersub O \\cf1 red\\cf0  \\highlight2 marked\\highlight0 "
                "\\f1\\fs32 big\\plain  tail\\par\r\n"),
            doc);
    EXPECT_EQ(FormatAt(doc, "plain").fontWeight(), QFont::Normal);
    EXPECT_DOUBLE_EQ(FormatAt(doc, "plain").fontPointSize(), 10.0);
    EXPECT_EQ(FormatAt(doc, "plain").fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_EQ(FormatAt(doc, "bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatAt(doc, "italic").fontItalic());
    EXPECT_FALSE(FormatAt(doc, "under").fontItalic());
    EXPECT_TRUE(FormatAt(doc, "under").fontUnderline());
    EXPECT_TRUE(FormatAt(doc, "gone").fontStrikeOut());
    // The search string "2 " finds the superscript 2 after x. The 2 in "H2O" is followed by O, so
    // it does not match.
    EXPECT_EQ(FormatAt(doc, "2 ").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(FormatAt(doc, "O").verticalAlignment(), QTextCharFormat::AlignNormal);
    EXPECT_EQ(FormatAt(doc, "red").foreground().color(), QColor(255, 0, 0));
    // \highlight sets only the background, and \cf0 before it left no foreground brush behind.
    EXPECT_FALSE(FormatAt(doc, "marked").hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(FormatAt(doc, "marked").background().color(), QColor(0, 128, 0));
    EXPECT_EQ(FormatAt(doc, "big").fontFamilies().toStringList(), QStringList{"Times New Roman"});
    EXPECT_DOUBLE_EQ(FormatAt(doc, "big").fontPointSize(), 16.0);
    // \plain: the default font at 12 points, nothing else.
    EXPECT_DOUBLE_EQ(FormatAt(doc, "tail").fontPointSize(), 12.0);
    EXPECT_EQ(FormatAt(doc, "tail").fontWeight(), QFont::Normal);
}

// Lengths in twips come out as twips divided by 15. So \sb120 gives 8, \sa240 gives 16, \li720
// gives 48, \ri360 gives 24 and \fi-360 gives -24. The second cell runs from \cellx1500 to
// \cellx4500, which is 3000 twips, or 200.
TEST(RtfReader, ParagraphsListsAndTables) {
    QTextDocument doc;
    ReadRtf(Rtf("\\pard\\qc\\sb120\\sa240 " + Hex1251("Заголовок") + "\\par\r\n"
                "\\pard\\li720\\ri360\\fi-360\\qj body\\par\r\n"
                "\\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'B7}}\\fi-720\\li720 one\\par\r\n"
                "{\\pntext\\f2\\'B7\\tab}two\\par\r\n"
                "\\pard{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li720 first\\par\r\n"
                "{\\pntext\\f0 2.\\tab}second\\par\r\n"
                "\\pard\\trowd\\trgaph108\\trleft-108\\cellx1500\\cellx4500\\pard\\intbl A1\\cell B1\\cell\\row\r\n"
                "\\trowd\\trgaph108\\trleft-108\\cellx1500\\cellx4500\\pard\\intbl A2\\cell B2\\cell\\row\r\n"
                "\\pard after\\par\r\n"),
            doc);
    EXPECT_EQ(BlockAt(doc, Q("Заголовок")).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(BlockAt(doc, Q("Заголовок")).topMargin(), 8.0);
    EXPECT_DOUBLE_EQ(BlockAt(doc, Q("Заголовок")).bottomMargin(), 16.0);
    const QTextBlockFormat body = BlockAt(doc, "body");
    EXPECT_EQ(body.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    EXPECT_DOUBLE_EQ(body.leftMargin(), 48.0);
    EXPECT_DOUBLE_EQ(body.rightMargin(), 24.0);
    EXPECT_DOUBLE_EQ(body.textIndent(), -24.0);

    // Paragraphs after the one that starts with \pard and a \pn group join the same list even
    // though they carry only a pntext group. \pnlvlblt gives a disc list and \pndec gives a
    // decimal list.
    const QTextList* bullets = doc.find("one").block().textList();
    ASSERT_NE(bullets, nullptr);
    EXPECT_EQ(bullets->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(doc.find("two").block().textList(), bullets);
    const QTextList* numbers = doc.find("first").block().textList();
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(doc.find("second").block().textList(), numbers);
    EXPECT_EQ(numbers->count(), 2);
    EXPECT_EQ(doc.find("after").block().textList(), nullptr);

    const QTextCursor a1 = doc.find("A1");
    QTextTable* table = a1.currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().text(), "B2");
    EXPECT_EQ(table->format().columnWidthConstraints().value(1).rawValue(), 200.0);
    EXPECT_EQ(doc.find("after").currentTable(), nullptr);
    // The pntext bullets are not text.
    EXPECT_TRUE(doc.find(QString(QChar(0x2022))).isNull());
}

TEST(RtfReader, PicturesInPngAndJpegOthersSkipped) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The image is encoded in the given format and turned into hex digits, the form that \pict
    // data takes in RTF.
    const auto hexOf = [&](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format));
        return bytes.toHex().toStdString();
    };
    QTextDocument doc;
    // The metafile pictures, including the one in the \nonshppict group, are dropped. The JPEG
    // inside \*\shppict is kept. \picwgoal600 and \pichgoal450 are 600 and 450 twips, which show
    // as 40 by 30.
    ReadRtf(Rtf("\\pard a{\\pict\\pngblip\\picw4\\pich3\\picwgoal600\\pichgoal450\r\n" + hexOf("PNG") +
                "}b{\\pict\\wmetafile8\\picw4\\pich3 0102}c{\\*\\shppict{\\pict\\jpegblip\\picscalex200 " + hexOf("JPEG") +
                "}}{\\nonshppict{\\pict\\wmetafile8 0102}}d\\par\r\n"),
            doc);
    const QString text = doc.begin().text();
    EXPECT_EQ(text, QString("a") + QChar::ObjectReplacementCharacter + "bc" + QChar::ObjectReplacementCharacter + "d");
    QTextCursor c(&doc);
    // The image sits at index 1, so position 2 reads the format of the image character before it.
    c.setPosition(2);
    const QTextImageFormat png = c.charFormat().toImageFormat();
    ASSERT_TRUE(png.isValid());
    EXPECT_DOUBLE_EQ(png.width(), 40.0);
    EXPECT_DOUBLE_EQ(png.height(), 30.0);
    // The picture's pixels are stored as a document image resource under the name that its image
    // format carries.
    const QImage shown = doc.resource(QTextDocument::ImageResource, QUrl(png.name())).value<QImage>();
    EXPECT_EQ(shown.size(), QSize(4, 3));
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::red));
}

// Complete is false when the input ends early or is not RTF, and the text read up to that point is
// kept. Want is checked only as a prefix, so an empty Want accepts any text.
TEST(RtfReader, DamagedInputGivesTheTextSoFar) {
    struct Case {
        const char* Name;
        std::string Rtf;
        QString Want;  // the text the document must start with
        bool Complete;
    };
    // Nesting 200000 groups deep, never closed, must still return and yield the text read so far.
    std::string deep = "{\\rtf1 start";
    for (int i = 0; i < 200000; ++i) deep += '{';
    deep += "inner";
    // Closing braces after the outer group has ended are ignored, and reading still counts as
    // complete.
    std::string manyClosing = "{\\rtf1 a}}}}}}}}}";
    const Case cases[] = {
        {"not RTF", "plain text", "", false},
        {"empty", "", "", false},
        {"unbalanced open", "{\\rtf1 abc{\\b def", "abcdef", false},
        {"truncated escape", "{\\rtf1\\ansicpg1251 abc\\'c", "abc", false},
        {"truncated control word", "{\\rtf1 abc\\", "abc", false},
        {"huge numbers", "{\\rtf1\\fs99999999999999999999 abc\\uc999999999\\u99999999999 d\\li-99999999999 e}", "abc",
         true},
        {"deep nesting", deep, "startinner", false},
        {"extra closing braces", manyClosing, "a", true},
        {"picture cut short", "{\\rtf1 x{\\pict\\pngblip 89504e470d0a1a0a0000", "x", false},
        {"bin beyond the end", "{\\rtf1 x{\\pict\\pngblip\\bin999999 ab", "x", false},
        {"table without rows", "{\\rtf1 \\cell\\cell\\row\\row y\\intbl z\\cell}", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QTextDocument doc;
        const TRtfReadResult r = ReadRtf(c.Rtf, doc);
        EXPECT_EQ(r.Complete, c.Complete) << r.Message;
        EXPECT_TRUE(doc.toPlainText().startsWith(c.Want)) << doc.toPlainText().toStdString();
    }
}

// ------------------------------------------------------------ round trips

TEST(RtfWriter, DocumentSurvivesWriteAndRead) {
    // The document mixes block and character formats, a list, a table and an image, so that each
    // kind is written and read back once.
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setLeftMargin(24);
    centred.setTopMargin(6);
    c.setBlockFormat(centred);
    QTextCharFormat plain;
    plain.setFontFamilies({"DejaVu Sans"});
    plain.setFontPointSize(11);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(0, 0, 255));
    QTextCharFormat other;
    other.setFontFamilies({"Liberation Serif"});
    other.setFontPointSize(14);
    other.setFontItalic(true);
    other.setFontUnderline(true);
    other.setBackground(QColor(255, 255, 0));
    c.insertText(Q("Вопрос: "), plain);
    c.insertText(Q("Сколько будет 2×2?"), bold);  // × is not in code page 1251
    c.insertBlock(QTextBlockFormat());
    c.insertText(Q("ответ {в скобках} \\ и таб\tконец"), other);
    QTextListFormat listFormat;
    listFormat.setStyle(QTextListFormat::ListDecimal);
    c.insertBlock();
    c.createList(listFormat);
    c.insertText(Q("пункт один"), plain);
    c.insertBlock();
    c.insertText(Q("пункт два"), plain);
    c.insertBlock(QTextBlockFormat());
    // The block after the list is removed from the list, so the table that follows is not part of
    // it.
    if (QTextList* l = c.currentList()) l->remove(c.block());
    QTextTable* table = c.insertTable(1, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(Q("ячейка"), plain);
    table->cellAt(0, 1).firstCursorPosition().insertText("B", bold);
    QImage image(5, 5, QImage::Format_ARGB32);
    image.fill(Qt::green);
    // The image exists only as a document resource under "mem:pic". The writer has to fetch its
    // pixels from there, and the check below expects them as PNG.
    doc.addResource(QTextDocument::ImageResource, QUrl("mem:pic"), image);
    QTextCursor end(&doc);
    end.movePosition(QTextCursor::End);
    QTextImageFormat pic;
    pic.setName("mem:pic");
    pic.setWidth(10);
    end.insertImage(pic);

    const std::string rtf = WriteRtf(doc);
    EXPECT_NE(rtf.find("\\ansicpg1251"), std::string::npos);
    EXPECT_NE(rtf.find("\\'c2\\'ee\\'ef\\'f0\\'ee\\'f1"), std::string::npos);  // "Вопрос"
    EXPECT_NE(rtf.find("\\u215?"), std::string::npos);                         // ×
    EXPECT_NE(rtf.find("\\pngblip"), std::string::npos);

    QTextDocument back;
    // The document read back must match the original in plain text, formats, list and table.
    // Writing it again must give the same RTF.
    ASSERT_TRUE(ReadRtf(rtf, back).Complete);
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    // The first "2" is inside the bold run "2×2", so its weight and colour come from `bold`.
    EXPECT_EQ(FormatAt(back, "2").fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(back, "2").foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(FormatAt(back, Q("Вопрос")).fontFamilies().toStringList(), QStringList{"DejaVu Sans"});
    EXPECT_DOUBLE_EQ(FormatAt(back, Q("Вопрос")).fontPointSize(), 11.0);
    const QTextCharFormat o = FormatAt(back, Q("скобках"));
    EXPECT_TRUE(o.fontItalic());
    EXPECT_TRUE(o.fontUnderline());
    EXPECT_EQ(o.fontFamilies().toStringList(), QStringList{"Liberation Serif"});
    EXPECT_EQ(o.background().color(), QColor(255, 255, 0));
    EXPECT_EQ(BlockAt(back, Q("Вопрос")).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(BlockAt(back, Q("Вопрос")).leftMargin(), 24.0);
    EXPECT_DOUBLE_EQ(BlockAt(back, Q("Вопрос")).topMargin(), 6.0);
    const QTextList* list = back.find(Q("пункт один")).block().textList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(back.find(Q("пункт два")).block().textList(), list);
    ASSERT_NE(back.find(Q("ячейка")).currentTable(), nullptr);
    EXPECT_EQ(back.find(Q("ячейка")).currentTable()->columns(), 2);

    // And once more: the second writing is the first.
    EXPECT_EQ(WriteRtf(back), rtf);
}

// ------------------------------------------------------ record and measuring

TEST(RichTextRecord, StoreAndShow) {
    // StoreRichText writes one PlainText line per paragraph and also splits at U+2028. Here that
    // gives three lines from two blocks.
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(Q("Первая строка"));
    c.insertBlock();
    c.insertText(Q("вторая\u2028с переносом"));
    TRTFText text;
    StoreRichText(text, doc);
    EXPECT_EQ(text.PlainText, (TStringList{Cp1251("Первая строка"), Cp1251("вторая"), Cp1251("с переносом")}));
    QTextDocument shown;
    ShowRichText(text, shown);
    EXPECT_EQ(shown.toPlainText(), doc.toPlainText());

    QTextDocument empty;
    // An empty document stores no plain lines but still stores RTF data, and showing that data
    // gives an empty document.
    StoreRichText(text, empty);
    EXPECT_TRUE(text.PlainText.empty());
    EXPECT_FALSE(text.RtfData.empty());
    ShowRichText(text, shown);
    EXPECT_TRUE(shown.isEmpty());
}

// RtfData is filled from the body and then shown and stored again, so PlainText matches the RTF as
// the other functions expect.
void RecordOf(const std::string& body, TRTFText& text) {
    const std::string rtf = Rtf(body);
    text.RtfData.assign(rtf.begin(), rtf.end());
    QTextDocument doc;
    ShowRichText(text, doc);
    StoreRichText(text, doc);
}

// Placeholder names are matched without regard to case. A lone `$` or an unknown name is left as
// it is. "$$Total$$" keeps its outer dollars, giving "$10$". A name split across two paragraphs is
// not replaced.
TEST(RichTextPlaceholders, ExactlyThePlaceholderRangesAreReplaced) {
    TVariableValues values;
    values.Add("Total", "10");
    values.Add(Cp1251("Имя"), Cp1251("Пётр"));
    struct Case {
        std::string Body;
        QString Want;
    };
    const Case cases[] = {
        {"\\pard cost $5 and $Total$\\par", "cost $5 and 10"},
        {"\\pard $total$ and $TOTAL$, $Unknown$ $Total\\par", "10 and 10, $Unknown$ $Total"},
        {"\\pard " + Hex1251("$имя$ и $Имя$") + "\\par", Q("Пётр и Пётр")},
        {"\\pard $$Total$$\\par", "$10$"},
        {"\\pard $Tot\\par al$ x\\par", "$Tot\nal$ x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Body);
        TRTFText text;
        RecordOf(c.Body, text);
        QTextDocument visible;
        // The replacement changes the record itself. The result is checked by showing the record
        // in a fresh document, not by reading `visible`.
        SubstitutePlaceholders(values, text, &visible);
        QTextDocument shown;
        ShowRichText(text, shown);
        EXPECT_EQ(shown.toPlainText(), c.Want);
    }
}

TEST(RichTextPlaceholders, FormattingAroundAndOfTheNameIsKept) {
    TVariableValues values;
    values.Add("Score", "42");
    TRTFText text;
        RecordOf("\\pard\\qc " + Hex1251("Итог: ") + "\\b\\cf1 $Score$\\b0\\cf0  \\i pts\\i0\\par", text);
    QTextDocument visible;
    // On a replacement the call returns true and fills `visible`. The value takes the bold and red
    // formatting of the name, and PlainText is updated to match.
    ASSERT_TRUE(SubstitutePlaceholders(values, text, &visible));
    EXPECT_EQ(visible.toPlainText(), Q("Итог: 42 pts"));
    EXPECT_EQ(FormatAt(visible, "42").fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(visible, "42").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatAt(visible, Q("Итог")).fontWeight(), QFont::Normal);
    EXPECT_TRUE(FormatAt(visible, "pts").fontItalic());
    EXPECT_EQ(visible.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(text.PlainText, TStringList{Cp1251("Итог: 42 pts")});
}

TEST(RichTextPlaceholders, NothingToReplaceLeavesTheRecordAlone) {
    TRTFText text;
        RecordOf("\\pard cost $5 and $Total$\\par", text);
    TRTFText before;
    before.Assign(text);
    QTextDocument visible;
    // When nothing matches, the call returns false, leaves RtfData and PlainText unchanged, and
    // never writes to `visible`.
    EXPECT_FALSE(SubstitutePlaceholders(TVariableValues(), text, &visible));
    TVariableValues other;
    other.Add("Else", "1");
    EXPECT_FALSE(SubstitutePlaceholders(other, text, &visible));
    EXPECT_EQ(text.RtfData, before.RtfData);
    EXPECT_EQ(text.PlainText, before.PlainText);
    EXPECT_TRUE(visible.isEmpty());  // not touched
}

TEST(RichTextHeight, GrowsWithLinesAndNarrowWidths) {
    QTextDocument empty;
    // An empty document measures 0. A one-line document measures more than 5.
    EXPECT_EQ(RichTextContentHeight(empty, 300), 0);
    QTextDocument one;
    one.setPlainText("one line");
    const int h1 = RichTextContentHeight(one, 300);
    EXPECT_GT(h1, 5);
    QTextDocument three;
    three.setPlainText("one\ntwo\nthree");
    const int h3 = RichTextContentHeight(three, 300);
    // Three lines must measure more than twice a single line, because the whole height is
    // compared.
    EXPECT_GT(h3, 2 * h1);
    QTextDocument longText;
    longText.setPlainText(QString("word ").repeated(60));
    // At 100 wide the 60 repeated words wrap into more lines than at 1000, so the document is
    // taller.
    EXPECT_GT(RichTextContentHeight(longText, 100), RichTextContentHeight(longText, 1000));
    // Measuring leaves the document as it was.
    EXPECT_EQ(three.toPlainText(), "one\ntwo\nthree");
}

}  // namespace
}  // namespace mirvex::richtext

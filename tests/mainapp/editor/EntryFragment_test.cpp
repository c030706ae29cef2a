// The stored form of the journal's texts: what the editor shows is written as a small HTML
// fragment and reads back to the same text and formats; the reader takes what earlier versions,
// imports and other programs left in the table without showing code as text.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <functional>

#include "journal/shared/html/HTMLEntities.h"
#include "mainapp/editor/EntryFragment.h"
#include "platform/core/CodePage.h"

namespace {

using mainapp::editor::ReadEntryText;
using mainapp::editor::WriteEntryFragment;

// A fixed family and size, given to the document written as well as to the one read back, so that
// a difference between them comes from the fragment and not from the system's font.
QFont DefaultFont() {
    QFont font("DejaVu Sans");
    font.setPointSize(10);
    return font;
}

// One line per character: the character and its format as the fragment can carry it. Blanks
// count as one kind (HTML keeps them as A0 or blank).
std::vector<std::string> Signature(const QTextDocument& document) {
    // The signatures of two documents are equal when their text, paragraphs and storable formats
    // are, even if Qt splits the text into fragments differently.
    std::vector<std::string> lines;
    const QFont base = document.defaultFont();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            std::string format;
            // A picture is a single character in the document, so it gives one line with its name
            // and its size rounded to whole pixels; font properties are not looked at for it.
            if (f.isImageFormat()) {
                const QTextImageFormat image = f.toImageFormat();
                format = "img " + image.name().toStdString() + " " + std::to_string(std::lround(image.width())) + "x" +
                         std::to_string(std::lround(image.height()));
            } else {
                // The fragment has one bold tag and no weights, so every weight from DemiBold up
                // counts as the same B.
                if (f.fontWeight() >= QFont::DemiBold) format += "B";
                if (f.fontItalic()) format += "I";
                // A link's underline belongs to the link and is not a U of its own. Its colour is
                // left out below for the same reason.
                if (f.fontUnderline() && !f.isAnchor()) format += "U";
                // Reads the property itself, so a family counts when it was set on the text. One
                // equal to the default is ignored, as the writer leaves it out.
                const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
                if (!families.isEmpty() && families.front() != base.family()) format += " face=" + families.front().toStdString();
                // Text set to 10 points and text with no size of its own are the same under a
                // 10-point default, so neither adds anything.
                if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() != base.pointSizeF())
                    format += " pt=" + std::to_string(std::lround(f.fontPointSize()));
                if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().color() != QColor(Qt::black) && !f.isAnchor())
                    format += " color=" + f.foreground().color().name().toStdString();
            }
            if (f.isAnchor()) format += " href=" + f.anchorHref().toStdString();
            // This walks UTF-16 units, so a character beyond the basic plane, such as the emoji of
            // the round trip, gives two lines.
            for (QChar c : fragment.text()) {
                QChar shown = c == QChar::Nbsp || c == QLatin1Char('\t') ? QLatin1Char(' ') : c;
                lines.push_back(QString(shown).toStdString() + "|" + format);
            }
        }
        // Marks the end of a paragraph. Without it empty paragraphs would leave no trace, and
        // losing one would go unnoticed.
        lines.push_back("<block>");
    }
    return lines;
}

// Every tag is one the writer may write, with its own attributes only; nothing else that HTML
// would hide.
void ExpectWhitelisted(const std::string& fragment) {
    static const QRegularExpression tag(
        R"(^</?(P|BR|B|I|U)>$|^<A HREF="[^"]*">$|^</A>$|^<FONT( FACE="[^"]*")?( SIZE="[1-7]")?( COLOR="#[0-9A-F]{6}")?>$|^</FONT>$|^<IMG SRC="[^"]*"( WIDTH="\d+")?( HEIGHT="\d+")?>$)");
    std::size_t i = 0;
    while ((i = fragment.find('<', i)) != std::string::npos) {
        // Takes everything up to the next > as one tag, so a < of the text that was not escaped
        // shows up as a tag that matches nothing.
        const std::size_t end = fragment.find('>', i);
        // Leaves this helper only; the calling test goes on with its next check.
        ASSERT_NE(end, std::string::npos) << fragment;
        const std::string t = fragment.substr(i, end - i + 1);
        EXPECT_TRUE(tag.match(QString::fromLatin1(t.c_str())).hasMatch()) << t << " in " << fragment;
        i = end + 1;
    }
    // A text that is not empty ends with its closing paragraph tag, with no line break behind it.
    if (!fragment.empty()) {
        EXPECT_EQ(fragment.back(), '>');
    }
    for (std::size_t k = 0; k < fragment.size(); ++k)
        if (fragment[k] == '\n') {
            // Line breaks are stored as CR LF, so an LF at the very start or without its CR fails.
            EXPECT_TRUE(k > 0 && fragment[k - 1] == '\r');
        }
}

// Build fills an empty document through its cursor; the expected result is the document itself, so
// a new case needs no fragment written out.
struct TRoundTrip {
    const char* Name;
    std::function<void(QTextCursor&)> Build;
};

QTextCharFormat Bold() {
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    return f;
}

TEST(EntryFragment, RoundTripKeepsTextAndFormats) {
    const std::vector<TRoundTrip> cases = {
        {"nested and crossing B/I/U",
         [](QTextCursor& c) {
             // Bold begins first and ends while italic goes on, so the runs overlap without one
             // enclosing the other, and the writer has to close and reopen tags to keep them
             // nested.
             c.insertText("plain ");
             QTextCharFormat b = Bold();
             c.insertText("bold ", b);
             b.setFontItalic(true);
             c.insertText("bold italic ", b);
             QTextCharFormat i;
             i.setFontItalic(true);
             i.setFontUnderline(true);
             c.insertText("italic underlined", i);
             // The empty format is given explicitly, because text inserted without one takes over
             // the format at the cursor, here italic and underlined.
             c.insertText(" end", QTextCharFormat());
         }},
        {"face, size, colour",
         [](QTextCursor& c) {
             QTextCharFormat f;
             f.setFontFamilies({"Liberation Serif"});
             c.insertText("serif ", f);
             QTextCharFormat s;
             // 18 points is exactly HTML size 5, so the size survives the way through the seven
             // steps of the scale unchanged.
             s.setFontPointSize(18);
             c.insertText("big ", s);
             QTextCharFormat col;
             col.setForeground(QColor(0x12, 0x80, 0xEF));
             c.insertText("blue", col);
         }},
        {"the default font written without FONT",
         [](QTextCursor& c) {
             QTextCharFormat f;
             // Sets the family and size explicitly, but to the values of the default, so the
             // properties exist on the text and must still not lead to a FONT tag.
             f.setFontFamilies({"DejaVu Sans"});
             f.setFontPointSize(10);
             c.insertText("default", f);
         }},
        {"a link", [](QTextCursor& c) { c.insertHtml("see <a href=\"http://example.org/?a=1&amp;b=&quot;2&quot;\">the site</a> now"); }},
        {"a sized picture",
         [](QTextCursor& c) {
             c.insertText("before ");
             QTextImageFormat image;
             image.setName("owl 1.jpg");
             image.setWidth(40);
             image.setHeight(30);
             c.insertImage(image);
             c.insertText(" after");
         }},
        {"escapes", [](QTextCursor& c) { c.insertText("a<b> & c \"quoted\""); }},
        {"characters", [](QTextCursor& c) { c.insertText(QString::fromUtf8("café ’ € ő 😀")); }},
        {"blanks",
         [](QTextCursor& c) {
             // HTML would merge or drop these blanks if they were written as they are: one at the
             // start and one at the end, runs of two and three, and a tab.
             c.insertText(" leading, two  blanks, three   and a\ttab ");
             c.insertText(QString(QChar::LineSeparator) + "after Shift+Enter");
         }},
        {"empty paragraphs",
         [](QTextCursor& c) {
             // Gives four paragraphs: "first", an empty one, "after two" and an empty one at the
             // end. Neither of the empty ones may get lost.
             c.insertText("first");
             c.insertBlock();
             c.insertBlock();
             c.insertText("after two");
             c.insertBlock();
         }},
    };
    for (const TRoundTrip& t : cases) {
        SCOPED_TRACE(t.Name);
        QTextDocument source;
        // Set before the text is built and repeated for the second document, because formats are
        // judged against the default font.
        source.setDefaultFont(DefaultFont());
        QTextCursor cursor(&source);
        t.Build(cursor);
        const std::string fragment = WriteEntryFragment(source);
        ExpectWhitelisted(fragment);
        QTextDocument back;
        back.setDefaultFont(DefaultFont());
        ReadEntryText(back, fragment);
        // Compares the documents rather than the HTML, so this check holds whatever tags the
        // writer picks, as long as the reader understands them.
        EXPECT_EQ(Signature(back), Signature(source)) << fragment;
        // A second round leaves the fragment as it is.
        EXPECT_EQ(WriteEntryFragment(back), fragment);
    }
}

TEST(EntryFragment, WriterFormInDetail) {
    QTextDocument document;
    document.setDefaultFont(DefaultFont());
    // A new document already has one empty paragraph, yet it is stored as an empty string and not
    // as an empty P.
    EXPECT_EQ(WriteEntryFragment(document), "");
    QTextCursor c(&document);
    // Covers three ways to store a character: é and € have a byte in code page 1252 (E9 and 80), <
    // and & become entities, and of the two blanks in a row the first becomes A0.
    c.insertText(QString::fromUtf8("Caf\u00e9 \u20ac <x> &  two\u00a0"));
    c.insertText(QString(QChar::LineSeparator) + "line");
    c.insertBlock();
    // The emoji has no byte in the code page and is written as a decimal reference: U+1F600 is
    // 128512.
    c.insertText(QString::fromUtf8("\U0001F600"), Bold());
    EXPECT_EQ(WriteEntryFragment(document),
              "<P>Caf\xE9 \x80 &lt;x&gt; &amp;\xA0 two\xA0\r\n<BR>line\r\n</P>\r\n<P><B>&#128512;</B>\r\n</P>");
}

// A pasted link keeps its target only for a web or mail address or the full path of a sound;
// any other keeps its text, without the link's colour as a colour of its own.
TEST(EntryFragment, OnlyKeptLinkTargetsAreWritten) {
    QTextDocument document;
    document.setDefaultFont(DefaultFont());
    document.setHtml("<p><a href=\"javascript:alert(1)\">run</a> <a href=\"https://example.org/\">site</a> "
                     "<a href=\"/home/ann/Pictures/owl.wav\">owl.wav</a> <a href=\"file:///etc/passwd\">file</a></p>");
    // The script and file: links leave the bare words "run" and "file", with neither an A nor a
    // FONT tag around them, while the blanks between the links stay.
    EXPECT_EQ(WriteEntryFragment(document),
              "<P>run <A HREF=\"https://example.org/\">site</A> <A HREF=\"/home/ann/Pictures/owl.wav\">owl.wav</A> "
              "file\r\n</P>");
}

TEST(EntryFragment, ReaderTakesHtmlInAnyFormAndPlainText) {
    struct TCase {
        const char* Name;
        std::string Stored;
        QString Text;  // the document's text, blocks joined by "\n"
    };
    const std::vector<TCase> cases = {
        {"upper case", "<P><B>Owl</B> at night</P><P>two</P>", "Owl at night\ntwo"},
        {"lower case and wrapped", "<html><body><p>one</p></body></html>", "one"},
        {"whole document with style",
         "<!DOCTYPE html><HTML><HEAD><TITLE>t</TITLE><STYLE type=\"text/css\">p { white-space: pre-wrap }</STYLE></HEAD>"
         "<BODY><!-- note --><P>kept</P><SCRIPT>var x = 1;</SCRIPT></BODY></HTML>",
         "kept"},
        {"markup only", "<P></P>", ""},
        {"plain text", "first line\r\nsecond line\r\n\r\nnew paragraph", QString("first line") + QChar::LineSeparator + "second line\nnew paragraph"},
        {"rtf", "{\\rtf1 hello}", "{\\rtf1 hello}"},
        {"broken markup", "<P>open <B>never closed <I", "open never closed"},
    };
    // In plain text a single line break stays within the paragraph and an empty line starts a new
    // one, so four stored lines give two blocks. RTF is not recognised and shows as it is stored,
    // and a tag cut off at the end is dropped.
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        QTextDocument document;
        document.setDefaultFont(DefaultFont());
        ReadEntryText(document, t.Stored);
        QStringList blocks;
        // The blocks are read one by one because their text keeps the line separator; the
        // document's plain text would turn both kinds of break into the same line feed.
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) blocks << b.text();
        EXPECT_EQ(blocks.join('\n').toStdString(), t.Text.toStdString());
        const std::string saved = WriteEntryFragment(document);
        ExpectWhitelisted(saved);
        // Looks for what the head, the comment and the script of the whole document contained;
        // none of it may come back as text once the document is saved.
        for (const char* code : {"white-space", "style", "STYLE", "var x", "note", "TITLE"})
            EXPECT_EQ(saved.find(code), std::string::npos) << saved;
    }
}

// What the word index reads from a fragment is what the user sees: the words of the stored
// fragment equal those of the visible text escaped alike.
TEST(EntryFragment, IndexedWordsAreTheVisibleWords) {
    const std::vector<std::string> stored = {
        "<P>Caf\xE9 am Meer</P>",
        "<p>na\xEFve &#8364; gift</p>",
        "<p>big\xA0house</p>",
        "<p>Tom &amp; Jerry</p><p></p>",
        "<P><B>flying</B> over the <I>sea</I>, a dog</P><P>the dog</P>",
        "<P>line<BR>break and\ttab</P>",
        "<HTML><HEAD><STYLE>p { white-space: pre-wrap }</STYLE></HEAD><BODY><P>only</P></BODY></HTML>",
    };
    for (const std::string& text : stored) {
        SCOPED_TRACE(text);
        QTextDocument document;
        document.setDefaultFont(DefaultFont());
        ReadEntryText(document, text);
        const std::string fragment = WriteEntryFragment(document);
        // Builds the text to compare with from what the document shows, without going through the
        // writer, so an error of the writer cannot cancel itself out.
        std::u16string visible;
        // Qt's plain text gives a non-breaking blank as an ordinary one, so "big house" has a
        // blank here whatever the fragment holds, and the index must split it into the same words.
        for (QChar c : document.toPlainText()) {
            // Markup characters are escaped as in the fragment. Left bare, the & of "Tom & Jerry"
            // or a < would be read by the index as the start of an entity or a tag.
            if (c == QLatin1Char('<')) visible += u"&lt;";
            else if (c == QLatin1Char('>')) visible += u"&gt;";
            else if (c == QLatin1Char('&')) visible += u"&amp;";
            else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QLatin1Char('\n')) visible += u"\r\n";
            else visible += static_cast<char16_t>(c.unicode());
        }
        visible += u"\r\n";
        // Characters without a byte in the code page become numeric references, the form the
        // writer gives them too, so the index meets the same spelling on both sides.
        const std::string plain = platform::Utf16ToWin1252(visible, platform::TUnmapped::NumericReference);
        EXPECT_EQ(journal::HTMLWords(fragment), journal::HTMLWords(plain)) << fragment;
        for (const std::string& word : journal::HTMLWords(fragment)) {
            // These words occur in the style sheet of the last stored text. Finding one would mean
            // that the sheet was taken for text of the entry.
            EXPECT_NE(word, "white");
            EXPECT_NE(word, "space");
            EXPECT_NE(word, "wrap");
        }
    }
    // The comparison above would also hold if both lists were empty, so one word is checked by
    // value, with its accented byte intact.
    QTextDocument document;
    ReadEntryText(document, "<P>Caf\xE9</P>");
    EXPECT_EQ(journal::HTMLWords(WriteEntryFragment(document)), (std::vector<std::string>{"Caf\xE9"}));
}

TEST(EntryFragment, HtmlSizeScaleBothWays) {
    const std::vector<std::pair<int, int>> scale = {{1, 8}, {2, 10}, {3, 12}, {4, 14}, {5, 18}, {6, 24}, {7, 36}};
    // The seven pairs are exact in both directions; sizes and points between or beyond them are
    // checked below.
    for (const auto& [size, points] : scale) {
        EXPECT_EQ(mainapp::editor::HtmlSizeToPoints(size), points);
        EXPECT_EQ(mainapp::editor::PointsToHtmlSize(points), size);
    }
    // Sizes outside 1 to 7 are brought to the nearer end: 0 gives the 8 points of size 1, and 9
    // gives the 36 points of size 7.
    EXPECT_EQ(mainapp::editor::HtmlSizeToPoints(0), 8);
    EXPECT_EQ(mainapp::editor::HtmlSizeToPoints(9), 36);
    EXPECT_EQ(mainapp::editor::PointsToHtmlSize(11), 2);  // nearer 10 than 12 on a tie: the smaller
    // 16 is two points away from both 14 and 18, so the smaller one wins again, which is size 4.
    EXPECT_EQ(mainapp::editor::PointsToHtmlSize(16), 4);
}

}  // namespace

/*
 * Turns a rich-text document into the stored Windows-1252 HTML fragment and reads such a fragment,
 * foreign HTML or plain text back into a document. Writing goes block by block, run by run, into
 * UTF-16 and is converted to bytes once at the end. Reading strips unwanted blocks, lets Qt parse
 * the rest and then normalizes the result, or splits plain text at its line breaks. The two
 * directions depend on each other: the blanks, A0 characters and line breaks one side emits are
 * what the other side removes or restores, so a change to either needs its counterpart. No state
 * is kept between calls.
 */
#include "mainapp/editor/EntryFragment.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <vector>

#include "journal/shared/html/HTMLEntities.h"
#include "journal/shared/html/LinkTargets.h"
#include "platform/core/CodePage.h"
#include "platform/ui/QtText.h"

namespace mainapp::editor {

namespace {

// Indexed by HTML size minus one. Both size conversions share this table, so a table value
// survives the trip from points to size and back.
constexpr std::array<int, 7> kHtmlSizePoints = {8, 10, 12, 14, 18, 24, 36};
constexpr char kNoBreakSpace = '\xA0';
const char* const kLineBreak = "\r\n";

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// The characters of one block, each with how it is written.
enum class TBlankForm { Text, Blank, NoBreak };

// Which blanks of a line must be written as A0 so that HTML's folding keeps them: a single
// blank between two other characters stays a blank; a longer run becomes A0s plus one blank;
// a run at the start keeps its last blank only after an A0; a run at the end is all A0.
std::vector<TBlankForm> BlankForms(const QString& text) {
    // One entry per UTF-16 unit of the block, so the writer can look up a form with the same index
    // it uses for the text.
    std::vector<TBlankForm> forms(static_cast<std::size_t>(text.size()), TBlankForm::Text);
    const auto isBreak = [&](qsizetype i) { return text[i] == QChar::LineSeparator; };
    qsizetype i = 0;
    while (i < text.size()) {
        if (!IsBlank(text[i])) {
            ++i;
            continue;
        }
        // Spaces and tabs form one run together, and a tab's place in it is then written as an A0
        // or a plain blank.
        qsizetype end = i;
        while (end < text.size() && IsBlank(text[end])) ++end;
        // A line separator inside the block counts as a line edge too, because a blank beside a
        // <BR> would be folded away just like one beside <P>.
        const bool atLineStart = i == 0 || isBreak(i - 1);
        const bool atLineEnd = end == text.size() || isBreak(end);
        const qsizetype length = end - i;
        for (qsizetype k = i; k < end; ++k) forms[static_cast<std::size_t>(k)] = TBlankForm::NoBreak;
        // In "a  b" the run becomes A0 plus blank, and in "a b" just a blank. A single leading
        // blank, as in " a", stays A0 since nothing before it would protect it, while "  a"
        // becomes A0 plus blank. The run in "a " stays A0, which lets the reader treat a plain
        // blank at a line's end as markup.
        if (!atLineEnd && !(atLineStart && length == 1)) forms[static_cast<std::size_t>(end - 1)] = TBlankForm::Blank;
        i = end;
    }
    return forms;
}

// Widens unit by unit without decoding, so it is only for ASCII text such as tags, references and
// numbers.
std::u16string Ascii(const char* text) {
    std::u16string out;
    for (; *text != '\0'; ++text) out += static_cast<char16_t>(*text);
    return out;
}

// The character as the page holds it: "<", ">" and "&" as the suite's HTML writes them, and inside
// an attribute's quotes the double quote too.
void AppendEscaped(std::u16string& out, QChar c, bool attribute) {
    const char16_t code = c.unicode();
    // The range test must come before the cast: U+013C cut down to one byte would be 3C and would
    // be escaped as "<".
    const char* reference = code < 0x80 ? journal::HTMLTextReference(static_cast<char>(code)) : nullptr;
    if (reference == nullptr && attribute && code == u'"') reference = "&quot;";
    if (reference != nullptr) out += Ascii(reference);
    else out += code;
}

std::u16string Attribute(const QString& value) {
    std::u16string out;
    for (QChar c : value) AppendEscaped(out, c, true);
    return out;
}

// Two padded hex digits per channel: red 0, green 128, blue 255 gives "#0080FF". Alpha is not
// written.
QString ColorText(const QColor& color) {
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// The FONT attributes of a run that differs from the default font; empty when none differs.
std::u16string FontAttributes(const QTextCharFormat& format, const QFont& defaultFont, bool link) {
    // Each attribute starts with its own blank, so the caller can append the result directly to
    // "<FONT".
    std::u16string attributes;
    if (format.hasProperty(QTextFormat::FontFamilies)) {
        // Only the first family of the list is compared and written; fallback families are not
        // stored.
        const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
        if (!families.isEmpty() && families.front() != defaultFont.family())
            attributes += u" FACE=\"" + Attribute(families.front()) + u"\"";
    }
    // Zero stands for "no SIZE attribute", as real sizes start at 1.
    int size = 0;
    if (format.hasProperty(QTextFormat::FontPointSize)) {
        const double points = format.fontPointSize();
        if (std::abs(points - defaultFont.pointSizeF()) > 0.01) size = PointsToHtmlSize(points);
    } else if (format.hasProperty(QTextFormat::FontSizeAdjustment) && format.intProperty(QTextFormat::FontSizeAdjustment) != 0) {
        // Qt keeps an HTML font size as a distance from size 3. Pasted HTML is written before it
        // has been normalized, so its runs arrive here with that property; an adjustment of 2
        // gives SIZE 5, and one of 5 is clamped from 8 to 7.
        size = std::clamp(3 + format.intProperty(QTextFormat::FontSizeAdjustment), 1, 7);
    }
    if (size != 0) attributes += u" SIZE=\"" + Ascii(std::to_string(size).c_str()) + u"\"";
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush) {
        const QColor color = format.foreground().color();
        // A link's own colour comes with the link.
        const bool linkColor = link && color == QColor(Qt::blue);
        // Black is taken as the default text colour, so a run set to black explicitly is stored
        // without COLOR.
        if (color != QColor(Qt::black) && !linkColor) attributes += u" COLOR=\"" + Attribute(ColorText(color)) + u"\"";
    }
    return attributes;
}

void WriteBlock(std::u16string& out, const QTextBlock& block, const QFont& defaultFont) {
    out += u"<P>";
    const QString text = block.text();
    if (text.isEmpty()) {
        // The A0 keeps the paragraph from being empty HTML, which could vanish on reading. On the
        // way back the line break after it reads as a blank, which Normalize deletes before it
        // removes the lone A0.
        out += u'\xA0';
        out += u"\r\n</P>";
        return;
    }
    // Computed over the whole block, not per run, because a series of blanks may cross from one
    // format into the next and still has to be folded as one.
    const std::vector<TBlankForm> forms = BlankForms(text);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid()) continue;
        const QTextCharFormat format = fragment.charFormat();
        // Fragment positions count from the start of the document, while text and forms are
        // indexed from the start of the block.
        const qsizetype start = fragment.position() - block.position();
        const bool link = format.isAnchor() && !format.anchorHref().isEmpty();
        // Opening tags are appended and closing tags prepended, so they always nest: <A><FONT><B>
        // is closed by </B></FONT></A>. Keep that pairing when adding a tag.
        std::u16string open, close;
        // A target the journal does not keep (a pasted javascript: or file: link) leaves its text
        // without the link; the run still does not take the link's colour as its own.
        if (link && journal::IsKeptLinkTarget(format.anchorHref().toStdString(), true)) {
            open += u"<A HREF=\"" + Attribute(format.anchorHref()) + u"\">";
            close = u"</A>" + close;
        }
        // Font and style tags have no effect on a picture; it takes only the link around it.
        if (!format.isImageFormat()) {
            const std::u16string font = FontAttributes(format, defaultFont, link);
            if (!font.empty()) {
                open += u"<FONT" + font + u">";
                close = u"</FONT>" + close;
            }
            if (format.fontWeight() >= QFont::DemiBold) {
                open += u"<B>";
                close = u"</B>" + close;
            }
            if (format.fontItalic()) {
                open += u"<I>";
                close = u"</I>" + close;
            }
            // A link is underlined by its own kind.
            if (format.fontUnderline() && !link) {
                open += u"<U>";
                close = u"</U>" + close;
            }
        }
        out += open;
        // Goes character by character even for pictures: neighbouring pictures with equal formats
        // can share one fragment, and each needs its own IMG.
        for (qsizetype i = start; i < start + fragment.length(); ++i) {
            const QChar c = text[i];
            if (c == QChar::ObjectReplacementCharacter && format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                out += u"<IMG SRC=\"" + Attribute(image.name()) + u"\"";
                // A size is written only when set and positive, rounded to whole pixels, so 120.6
                // becomes 121. Otherwise the picture keeps its natural size on reading.
                if (image.hasProperty(QTextFormat::ImageWidth) && image.width() > 0)
                    out += u" WIDTH=\"" + Ascii(std::to_string(std::lround(image.width())).c_str()) + u"\"";
                if (image.hasProperty(QTextFormat::ImageHeight) && image.height() > 0)
                    out += u" HEIGHT=\"" + Ascii(std::to_string(std::lround(image.height())).c_str()) + u"\"";
                out += u">";
            } else if (c == QChar::LineSeparator) {
                out += u"\r\n<BR>";
            } else if (forms[static_cast<std::size_t>(i)] == TBlankForm::NoBreak) {
                out += u'\xA0';
            } else if (forms[static_cast<std::size_t>(i)] == TBlankForm::Blank) {
                out += u' ';
            } else if (c == QChar::ParagraphSeparator || c == QChar::Nbsp) {
                out += u'\xA0';
            } else {
                AppendEscaped(out, c, false);
            }
        }
        out += close;
    }
    out += u"\r\n</P>";
}

// Only the text is lowered, so word must be given in lower case or its letters never match.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
}

// The position after the closing tag of name at or after from (the text's end when missing).
std::size_t SkipBlock(std::string_view text, std::size_t from, std::string_view closeTag) {
    // closeTag comes without its ">", so "</style >" is found as well. When no closing tag
    // follows, the rest of the text is skipped.
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '<' && StartsWithNoCase(text, i, closeTag)) {
            const std::size_t end = text.find('>', i);
            return end == std::string_view::npos ? text.size() : end + 1;
        }
    }
    return text.size();
}

// Brings what Qt made of the HTML to what the writer stores: sizes in points, empty blocks
// empty, no block spacing of HTML's paragraphs.
void Normalize(QTextDocument& document) {
    const QFont defaultFont = document.defaultFont();
    QTextCursor cursor(&document);
    // One edit block joins all the changes, so the document reports and lays out once at the end
    // instead of after each step.
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        // Qt gives HTML paragraphs a margin above and below; left in place, each loaded text would
        // show gaps that a newly typed one does not have.
        if (blockFormat.topMargin() != 0 || blockFormat.bottomMargin() != 0) {
            blockFormat.setTopMargin(0);
            blockFormat.setBottomMargin(0);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(blockFormat);
        }
        // The new formats are collected first and applied after the walk, because changing a
        // format can split or merge the fragments the iterator stands on.
        std::vector<std::pair<int, int>> ranges;
        std::vector<QTextCharFormat> formats;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::FontSizeAdjustment) || format.isImageFormat()) continue;
            // SIZE 5 arrives as adjustment 2 and becomes 18 points. When the result equals the
            // default size no point size is set, so the run follows the default font and is saved
            // without SIZE.
            const int points = HtmlSizeToPoints(3 + format.intProperty(QTextFormat::FontSizeAdjustment));
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            if (std::abs(points - defaultFont.pointSizeF()) > 0.01) format.setFontPointSize(points);
            ranges.emplace_back(fragment.position(), fragment.length());
            formats.push_back(format);
        }
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            cursor.setPosition(ranges[i].first);
            cursor.setPosition(ranges[i].first + ranges[i].second, QTextCursor::KeepAnchor);
            cursor.setCharFormat(formats[i]);
        }
        // The line break the writer puts before </P> and <BR> reads as a blank at the end of the
        // line; a blank the user typed there is stored as A0, so such a blank is never text.
        const QString text = block.text();
        // Runs backwards so that a deletion does not shift the positions still to be visited. The
        // copy in text stays unchanged, so at most one blank goes per line end: with "a  " only
        // the last is deleted, since the one before it is followed by a blank, not by a line end.
        for (qsizetype i = text.size() - 1; i >= 0; --i) {
            const bool lineEnd = i == text.size() - 1 || text[i + 1] == QChar::LineSeparator;
            if (text[i] != QLatin1Char(' ') || !lineEnd) continue;
            cursor.setPosition(block.position() + static_cast<int>(i));
            cursor.deleteChar();
        }
        // Asks the block again because the copy above still holds the deleted blanks.
        if (block.text() == QString(QChar::Nbsp)) {
            cursor.setPosition(block.position());
            cursor.setPosition(block.position() + 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    }
    cursor.endEditBlock();
}

// Lines become the lines of a paragraph, and an empty line closes the paragraph. "a\nb\n\nc" gives
// two blocks, the first holding a and b with a line separator between them.
void ReadPlainText(QTextDocument& document, std::string_view text) {
    std::vector<std::vector<QString>> paragraphs;
    std::vector<QString> current;
    std::size_t i = 0;
    bool any = false;
    // The bound includes text.size() so that the empty rest after a final line break is seen; the
    // test on any then ends the loop there without adding a block.
    while (i <= text.size()) {
        std::size_t end = i;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        const std::string_view line = text.substr(i, end - i);
        if (end == text.size() && line.empty() && any) break;  // a final line break
        any = true;
        if (line.empty()) {
            paragraphs.push_back(current);
            current.clear();
        } else {
            current.push_back(platform::ui::ToQString(line));
        }
        if (end == text.size()) break;
        // CR LF counts as one break; a lone CR or a lone LF counts as one too.
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    if (!current.empty()) paragraphs.push_back(current);
    QTextCursor cursor(&document);
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        if (p > 0) cursor.insertBlock();
        for (std::size_t l = 0; l < paragraphs[p].size(); ++l) {
            if (l > 0) cursor.insertText(QString(QChar::LineSeparator));
            cursor.insertText(paragraphs[p][l]);
        }
    }
}

}  // namespace

// Clamping keeps the index inside the table: size 0 gives 8 points and size 9 gives 36.
int HtmlSizeToPoints(int size) { return kHtmlSizePoints[static_cast<std::size_t>(std::clamp(size, 1, 7) - 1)]; }

// The strict comparison leaves a tie with the smaller size: 11 points lies between 10 and 12 and
// gives size 2. Points between table values are therefore not kept exactly, and 16 points is
// stored as size 4 and reads back as 14.
int PointsToHtmlSize(double points) {
    int best = 1;
    for (int size = 1; size <= 7; ++size)
        if (std::abs(kHtmlSizePoints[static_cast<std::size_t>(size - 1)] - points) <
            std::abs(kHtmlSizePoints[static_cast<std::size_t>(best - 1)] - points))
            best = size;
    return best;
}

// Leading blanks, line breaks and A0 bytes are passed over; an empty or all-blank text is not HTML
// and is read as plain text.
bool IsHtmlText(std::string_view text) {
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == kNoBreakSpace) continue;
        return c == '<';
    }
    return false;
}

std::string WriteEntryFragment(const QTextDocument& document) {
    // A document of one block without characters. Several empty blocks are not an empty document
    // and are written as paragraphs.
    if (document.isEmpty()) return {};
    std::u16string out;
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!first) out += u"\r\n";
        first = false;
        WriteBlock(out, block, document.defaultFont());
    }
    // The markup is ASCII and passes through unchanged, and U+00A0 becomes byte A0. Converting the
    // finished string keeps both halves of a surrogate pair together.
    return platform::Utf16ToWin1252(out, platform::TUnmapped::NumericReference);
}

QString CleanEntryHtml(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            clean += text[i++];
            continue;
        }
        // Tested before the tag names, so tags inside a comment are dropped with it. A comment
        // that never ends takes the rest of the text.
        if (StartsWithNoCase(text, i, "<!--")) {
            const std::size_t end = text.find("-->", i + 4);
            i = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        bool dropped = false;
        for (const char* name : {"head", "style", "script"}) {
            const std::string open = std::string("<") + name;
            const std::size_t after = i + open.size();
            // The character after the name must end it: "<head>" and "<head lang=...>" match, but
            // "<header>" goes on with an "e" and is kept.
            if (StartsWithNoCase(text, i, open) &&
                (after >= text.size() || text[after] == '>' || std::isspace(static_cast<unsigned char>(text[after])))) {
                i = SkipBlock(text, after, std::string("</") + name);
                dropped = true;
                break;
            }
        }
        if (!dropped) clean += text[i++];
    }
    return platform::ui::ToQString(clean);
}

void ReadEntryText(QTextDocument& document, std::string_view text) {
    document.clear();
    if (IsHtmlText(text)) {
        // Cleaning has to come before Qt parses, since a style sheet would already have shaped the
        // formats by then. Normalize has to come after, as it works on the formats and blanks Qt
        // produced.
        document.setHtml(CleanEntryHtml(text));
        Normalize(document);
    } else {
        if (text.substr(0, 5) == "{\\rtf") qWarning("An entry text in RTF is shown as plain text");
        ReadPlainText(document, text);
    }
    // Parsing and normalizing are edits themselves; without these two calls a text just loaded
    // would count as modified and could be undone piece by piece.
    document.clearUndoRedoStacks();
    document.setModified(false);
}

}  // namespace mainapp::editor

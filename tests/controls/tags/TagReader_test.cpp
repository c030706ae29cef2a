// The tag reader drawn onto a recording canvas, and the colour texts it reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ColorText.h"
#include "controls/tags/TagReader.h"
#include "platform/core/Exceptions.h"

using controls::HtmlColorToColor;
using controls::TCanvasFont;
using controls::TTagReader;

namespace {

// Checks what a line of tagged text becomes on a canvas, and which numbers come out of hexadecimal
// colour texts. The fixture sets the canvas's font and brush first, then makes the reader, which
// keeps that font as its base, and then fills the tag table. The drawing tests hand a line to
// Render and look at the runs the canvas recorded: text, position, font and brush. Tags left open
// stay on the reader's stack between calls, so the order of Render calls matters within a test.
// Single tags and size steps are checked directly, without drawing.
TEST(HtmlColorToColor, ReadsPairsRedFirst) {
    struct Case { const char* text; platform::TColor value; };
    // The first pair is the low byte: "CC6600" is 204 + 102 * 256 = 26316. A short text counts for
    // what is there, so "CC6" is 204 + 6 * 256 = 1740, and characters after the sixth do not
    // change the result.
    const Case cases[] = {{"CC6600", 26316}, {"CCCCCC", 13421772}, {"CC6", 1740}, {"", 0},
                          {"ff0000", 255}, {"0000FF", 0xFF0000}, {"0000FFzz", 0xFF0000}};
    for (const Case& c : cases) EXPECT_EQ(HtmlColorToColor(c.text), c.value) << c.text;
    for (const char* bad : {"#CC660", "CC66G0", "12 456"})
        EXPECT_THROW(HtmlColorToColor(bad), platform::EConvertError) << bad;
}

struct TRun {
    int x, y;
    std::string text;
    TCanvasFont font;
    platform::TColor brush;
};

// Every glyph is 6 pixels wide, so positions are easy to read.
class TRecordingCanvas : public controls::TTagCanvas {
public:
    int Width() const override { return 200; }
    int Height() const override { return 18; }
    void FillRect(int l, int t, int r, int b) override { fills.push_back({l, t, r, b, BrushColor}); }
    // Font and brush are copied at the moment of drawing, so a tag applied later does not alter
    // runs already recorded.
    void TextOut(int x, int y, const std::string& text) override { runs.push_back({x, y, text, Font, BrushColor}); }
    int TextWidth(const std::string& text) override { return 6 * static_cast<int>(text.size()); }

    struct Fill { int l, t, r, b; platform::TColor brush; };
    std::vector<Fill> fills;
    std::vector<TRun> runs;
};

class TagReaderTest : public ::testing::Test {
protected:
    TagReaderTest() {
        canvas.Font.Size = 10;
        canvas.BrushColor = platform::clWhite;
        // The base font is taken here, so the size must be set before this line; a change made
        // later reaches only the canvas.
        reader = std::make_unique<TTagReader>(canvas);
        reader->DefineTags();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& r : canvas.runs) out.push_back(r.text);
        return out;
    }
    // Declared before the reader that draws on it, and so destroyed after it.
    TRecordingCanvas canvas;
    std::unique_ptr<TTagReader> reader;
};

TEST_F(TagReaderTest, PlainTextIsOneRunAtTwoAfterAFill) {
    reader->Render("a &amp; b > c");
    ASSERT_EQ(canvas.fills.size(), 1u);
    EXPECT_EQ(canvas.fills[0].r, 200);
    EXPECT_EQ(canvas.fills[0].b, 18);
    ASSERT_EQ(canvas.runs.size(), 1u);
    EXPECT_EQ(canvas.runs[0].x, 0);
    EXPECT_EQ(canvas.runs[0].y, 2);
    EXPECT_EQ(canvas.runs[0].text, "a &amp; b > c");
}

TEST_F(TagReaderTest, BoldIsOneStepSmallerInItsColourAndCloseGoesBackToTheBase) {
    canvas.Font.Bold = true;  // as the row set it, after the reader took its base font
    reader->Render("ab<B>cd</B>ef");
    ASSERT_EQ(Texts(), (std::vector<std::string>{"ab", "cd", "ef"}));
    EXPECT_TRUE(canvas.runs[0].font.Bold);
    EXPECT_EQ(canvas.runs[1].x, 12);
    EXPECT_EQ(canvas.runs[1].font.Size, 9);
    EXPECT_EQ(canvas.runs[1].font.Color, 26316);
    EXPECT_EQ(canvas.runs[2].x, 24);
    // The close restores the base font, not the bold one the line started with, and the brush
    // becomes clWindow, not the white it had before the tag.
    EXPECT_EQ(canvas.runs[2].font, reader->BaseFont());
    EXPECT_EQ(canvas.runs[2].brush, platform::clWindow);
}

// "</U>" closes a tag that is not the last one opened: the underline goes, while the brush of
// "<I>" still holds for "3". Only when the stack is empty does the brush turn to clWindow.
TEST_F(TagReaderTest, ClosingReappliesTheTagsStillOpen) {
    reader->Render("<U>1<I>2</U>3</I>4");
    ASSERT_EQ(Texts(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_TRUE(canvas.runs[0].font.Underline);
    EXPECT_EQ(canvas.runs[0].brush, platform::clWhite);
    EXPECT_TRUE(canvas.runs[1].font.Underline);
    EXPECT_EQ(canvas.runs[1].brush, 13421772);
    EXPECT_FALSE(canvas.runs[2].font.Underline);
    EXPECT_EQ(canvas.runs[2].brush, 13421772);
    EXPECT_EQ(canvas.runs[3].brush, platform::clWindow);
}

// The brush stays white here, so a close without its open tag does not trigger the reset to
// clWindow that a matched close does.
TEST_F(TagReaderTest, UnknownLowerCaseAndUnmatchedTagsChangeNothing) {
    reader->Render("<b>x</b><X>y</U>z<FONT COLOR=\"#FF0000\">w</FONT>");
    ASSERT_EQ(Texts(), (std::vector<std::string>{"x", "y", "z", "w"}));
    for (const auto& run : canvas.runs) {
        EXPECT_EQ(run.font, reader->BaseFont()) << run.text;
        EXPECT_EQ(run.brush, platform::clWhite) << run.text;
    }
}

TEST_F(TagReaderTest, AnOpenTagHoldsIntoTheNextLine) {
    reader->Render("<U>open");
    EXPECT_EQ(reader->Stack().Count(), 1);
    // Clears the recording only; the open "<U>" lives in the reader and must still underline
    // "next".
    canvas.runs.clear();
    reader->Render("next</U>after");
    ASSERT_EQ(Texts(), (std::vector<std::string>{"next", "after"}));
    EXPECT_TRUE(canvas.runs[0].font.Underline);
    EXPECT_FALSE(canvas.runs[1].font.Underline);
    EXPECT_EQ(reader->Stack().Count(), 0);
}

TEST_F(TagReaderTest, CutTags) {
    // A name that runs into the end: the "<" goes, the rest is text.
    reader->Render("ab<Bcd");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"ab", "Bcd"}));
    // Cut inside its attributes: the tag holds, the unfinished attribute is text.
    canvas.runs.clear();
    reader->Render("x<U a=1 b=2");
    ASSERT_EQ(Texts(), (std::vector<std::string>{"x", "b=2"}));
    EXPECT_TRUE(canvas.runs[1].font.Underline);
}

TEST_F(TagReaderTest, ParseTagReadsAttributes) {
    // end is where pos must stand afterwards, just past the ">". Values keep the "=" and the
    // opening quote but lose the closing one, and a blank inside quotes does not end the value.
    struct Case { std::string text; size_t end; const char* name; std::vector<std::pair<std::string, std::string>> attrs; };
    const Case cases[] = {
        {"<B>rest", 3, "B", {}},
        {"<FONT COLOR=\"#FF0000\" FACE=Arial>", 33, "FONT", {{"COLOR", "=\"#FF0000"}, {"FACE", "=Arial"}}},
        {"<FONT FACE=\"Times New\">", 23, "FONT", {{"FACE", "=\"Times New"}}},
        {"<X noval a\"b>", 13, "X", {{"noval", ""}, {"a\"b", ""}}},
        {"< B>", 4, nullptr, {}},  // a blank right after "<": no tag, attributes dropped
        {"<>", 2, nullptr, {}},
    };
    for (const Case& c : cases) {
        size_t pos = 0;
        auto found = reader->ParseTag(c.text, pos);
        EXPECT_EQ(pos, c.end) << c.text;
        // Stops on a mismatch, so past the next line neither found nor c.name is null.
        ASSERT_EQ(found != nullptr, c.name != nullptr) << c.text;
        if (!found) continue;
        EXPECT_EQ(found->Name, c.name);
        ASSERT_EQ(found->Attrs.size(), c.attrs.size()) << c.text;
        for (size_t i = 0; i < c.attrs.size(); ++i) {
            EXPECT_EQ(found->Attrs[i].Name, c.attrs[i].first) << c.text;
            EXPECT_EQ(found->Attrs[i].Value, c.attrs[i].second) << c.text;
        }
    }
}

TEST_F(TagReaderTest, SizeSteps) {
    const std::pair<const char*, int> cases[] = {{"+1", 12}, {"+2", 14}, {"+3", 18}, {"+4", 24}, {"+5", 10},
                                                 {"-1", 9},  {"-2", 8},  {"-3", 6},  {"-4", 10}, {"1", 10},
                                                 {"+", 10},  {"", 10}};
    // Steps outside +1 to +4 and -1 to -3, and values without a sign or a digit, give 10, the size
    // the fixture set.
    for (const auto& [value, size] : cases) EXPECT_EQ(reader->SizeStep(value), size) << value;
}

TEST_F(TagReaderTest, WithoutATagTableEveryTagIsSkipped) {
    TRecordingCanvas other;
    TTagReader plain(other);  // no table: nothing to apply
    plain.Render("<B>x</B>");
    EXPECT_EQ(other.runs.size(), 1u);
}

}  // namespace

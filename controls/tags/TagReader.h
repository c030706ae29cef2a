#pragma once
// A small reader for an HTML-like tag language that draws one line of marked-up text: plain runs
// go left to right, and the tags B, I and U change the font and the background while they are
// open. The HTML row painter of the chaptered lists draws its rows with it.
//
// Tags are recognised by their exact name (a lower-case b is no tag of the table). Open tags
// are kept from one Render to the next: a tag left open at the end of a line still holds for
// the lines drawn after it, until it is closed. Unknown, unmatched or malformed tags are skipped
// without a message; nothing is decoded (an entity is drawn as written). FONT is parsed with its
// attributes but changes nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/tags/TagCanvas.h"

namespace controls {

// What a render definition changes on the canvas.
enum TRenderKind : std::uint8_t {
    rkBold = 0,        // on when Value is "T"
    rkItalic = 1,      // on when Value is "T"
    rkUnderline = 2,   // on when Value is "T"
    rkFontColor = 3,   // HtmlColorToColor(Value)
    rkFontName = 4,    // Value
    rkFontSize = 5,    // the size step of Value
    rkNone6 = 6,
    rkNone7 = 7,
    rkBrushColor = 8,  // HtmlColorToColor(Value)
};

struct TRenderDef {
    std::uint8_t Kind = 0;
    std::string Value;
};

class TRenderList {
public:
    void AddRender(std::uint8_t kind, const std::string& value) { items.push_back({kind, value}); }
    std::vector<TRenderDef> items;
};

struct TAttrDef {
    std::string Name;
    std::uint8_t Kind = 0;
};

class TAttrList {
public:
    void AddAttr(const std::string& name, std::uint8_t kind) { items.push_back({name, kind}); }
    // Appends to dest the first definition named exactly name.
    void SelectAttr(TAttrList& dest, const std::string& name) const;
    // A new list holding the first definition named exactly name (empty when there is none).
    std::unique_ptr<TAttrList> AttrsNamed(const std::string& name) const;
    std::vector<TAttrDef> items;
};

struct TTagDef {
    std::string Name;
    std::unique_ptr<TRenderList> Renders;  // none for a tag that only carries attributes
    std::unique_ptr<TAttrList> Attrs;
};

struct TAttrValue {
    std::string Name;
    std::string Value;  // from the "=" on, a quoted value with its opening quote
};

// A tag as read from the text.
class TFoundTag {
public:
    std::string Name;
    std::vector<TAttrValue> Attrs;
    // Appends the pair; an empty name is dropped.
    void AddAttrValue(const std::string& name, const std::string& value);
};

class TTagList {
public:
    void AddTag(const std::string& name, std::unique_ptr<TRenderList> renders, std::unique_ptr<TAttrList> attrs);
    // The renders of the first definition named exactly as the found tag.
    bool FindTag(const TFoundTag& found, const TRenderList*& renders) const;
    std::vector<TTagDef> items;
};

// One open tag with the renders of its definition.
struct TTagAndRenderList {
    std::unique_ptr<TFoundTag> Tag;
    const TRenderList* Renders = nullptr;  // owned by the tag table
};

class TTagStack {
public:
    void Push(std::unique_ptr<TFoundTag> tag, const TRenderList* renders);
    // Frees the entry at index when 0 <= index < Count().
    void Remove(int index);
    // The first-opened tag named exactly name: the lowest index of that name.
    bool FindOpen(const std::string& name, int& index) const;
    // Appends the renders of every entry, bottom to top.
    void CollectRenders(TRenderList& dest) const;
    int Count() const noexcept { return static_cast<int>(items.size()); }
    std::vector<TTagAndRenderList> items;
};

class TBasicTagReader {
public:
    // The canvas must outlive the reader. The base font is the canvas font of this moment.
    explicit TBasicTagReader(TTagCanvas& canvas);
    virtual ~TBasicTagReader();
    TBasicTagReader(const TBasicTagReader&) = delete;
    TBasicTagReader& operator=(const TBasicTagReader&) = delete;

    // Fills the tag table: FONT (attributes COLOR and FACE), B (one size step smaller in
    // CC6600), I (on CCCCCC) and U (underlined).
    void DefineTags();

    // Draws text over the whole canvas: fills it with the brush, then writes the runs at y 2.
    // A colour that is not hexadecimal raises platform::EConvertError.
    void Render(const std::string& text);

    // Reads the tag whose "<" is at pos (0-based) and moves pos to where the text goes on.
    // Answers none for a tag without a name, or for a name the text ends in.
    std::unique_ptr<TFoundTag> ParseTag(const std::string& text, size_t& pos);
    // The base font's size moved by a step: "+1".."+4" give +2, +4, +8, +14; "-1".."-3" give
    // -1, -2, -4; anything else the base size.
    int SizeStep(const std::string& value) const;

    const TTagStack& Stack() const noexcept { return stack_; }
    const TCanvasFont& BaseFont() const noexcept { return baseFont_; }

protected:
    // Called for every parsed tag (none included) before it is handled.
    virtual void TagRead(const TFoundTag* found);
    void HandleTag(std::unique_ptr<TFoundTag> found);
    void OpenTag(std::unique_ptr<TFoundTag> found, const TRenderList* renders);
    void CloseTag(const TFoundTag& found);
    void ApplyRenders(const TRenderList& renders);
    void DrawRun(int& x, const std::string& run);

    TTagCanvas& canvas_;
    TTagList tagDefs_;
    TAttrList attrDefs_;
    TTagStack stack_;
    TCanvasFont baseFont_;
};

class TTagReader : public TBasicTagReader {
public:
    using TBasicTagReader::TBasicTagReader;
};

}  // namespace controls

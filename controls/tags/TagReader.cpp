/*
 * Splits a line of tagged text into plain runs and tags and draws the runs from left to right on a
 * canvas. Render passes each tag from ParseTag to HandleTag, which opens or closes it on the
 * stack. Opening applies the tag's renders on top of the current canvas state; closing rebuilds
 * that state from the base font and the tags still open. DefineTags has to run first, as no tag is
 * recognised while the table is empty. The stack, font and brush carry over from one Render to the
 * next.
 */
#include "controls/tags/TagReader.h"

#include "controls/ColorText.h"

namespace controls {

void TAttrList::SelectAttr(TAttrList& dest, const std::string& name) const {
    for (const TAttrDef& def : items)
        if (def.Name == name) {
            dest.items.push_back(def);
            return;
        }
}

std::unique_ptr<TAttrList> TAttrList::AttrsNamed(const std::string& name) const {
    auto list = std::make_unique<TAttrList>();
    SelectAttr(*list, name);
    return list;
}

void TFoundTag::AddAttrValue(const std::string& name, const std::string& value) {
    // Empty names arise in ordinary input, for instance from two blanks in a row or the blank
    // after a closing quote.
    if (!name.empty()) Attrs.push_back({name, value});
}

void TTagList::AddTag(const std::string& name, std::unique_ptr<TRenderList> renders,
                      std::unique_ptr<TAttrList> attrs) {
    items.push_back({name, std::move(renders), std::move(attrs)});
}

bool TTagList::FindTag(const TFoundTag& found, const TRenderList*& renders) const {
    for (const TTagDef& def : items)
        if (def.Name == found.Name) {
            // The pointer is to a heap object the table owns, so it stays valid when items grows.
            // It can be null although the tag was found, as for FONT.
            renders = def.Renders.get();
            return true;
        }
    renders = nullptr;
    return false;
}

void TTagStack::Push(std::unique_ptr<TFoundTag> tag, const TRenderList* renders) {
    items.push_back({std::move(tag), renders});
}

void TTagStack::Remove(int index) {
    if (index >= 0 && index < Count()) items.erase(items.begin() + index);
}

bool TTagStack::FindOpen(const std::string& name, int& index) const {
    index = -1;
    // The scan runs down without stopping, so the last hit is the lowest index: with B, I, B open,
    // B gives 0.
    for (int i = Count() - 1; i >= 0; --i)
        if (items[static_cast<size_t>(i)].Tag->Name == name) index = i;
    return index >= 0;
}

void TTagStack::CollectRenders(TRenderList& dest) const {
    // Bottom to top keeps the opening order, so on applying the list a later tag overrides an
    // earlier one.
    for (const TTagAndRenderList& entry : items)
        if (entry.Renders) dest.items.insert(dest.items.end(), entry.Renders->items.begin(), entry.Renders->items.end());
}

TBasicTagReader::TBasicTagReader(TTagCanvas& canvas) : canvas_(canvas), baseFont_(canvas.Font) {}

TBasicTagReader::~TBasicTagReader() = default;

void TBasicTagReader::DefineTags() {
    attrDefs_.AddAttr("COLOR", rkFontColor);
    attrDefs_.AddAttr("FACE", rkFontName);

    auto fontAttrs = attrDefs_.AttrsNamed("COLOR");
    attrDefs_.SelectAttr(*fontAttrs, "FACE");
    // With null renders the tag is still recognised and stacked, but opening it leaves the canvas
    // as it is.
    tagDefs_.AddTag("FONT", nullptr, std::move(fontAttrs));

    auto bold = std::make_unique<TRenderList>();
    // B is shown by size and colour; it does not set the bold flag.
    bold->AddRender(rkFontSize, "-1");
    bold->AddRender(rkFontColor, "CC6600");
    tagDefs_.AddTag("B", std::move(bold), nullptr);

    auto italic = std::make_unique<TRenderList>();
    italic->AddRender(rkBrushColor, "CCCCCC");
    tagDefs_.AddTag("I", std::move(italic), nullptr);

    auto underline = std::make_unique<TRenderList>();
    underline->AddRender(rkUnderline, "T");
    tagDefs_.AddTag("U", std::move(underline), nullptr);
}

void TBasicTagReader::Render(const std::string& text) {
    // The fill uses the current brush, which may come from a tag left open on an earlier line.
    canvas_.FillRect(0, 0, canvas_.Width(), canvas_.Height());
    int x = 0;
    std::string run;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            run += text[i++];
            continue;
        }
        // The run has to be drawn before the tag is handled, because the tag may change the font:
        // in "a<B>b" the "a" still gets the old one.
        if (!run.empty()) DrawRun(x, run);
        run.clear();
        size_t pos = i;
        std::unique_ptr<TFoundTag> found = ParseTag(text, pos);
        TagRead(found.get());
        HandleTag(std::move(found));
        i = pos;
    }
    if (!run.empty()) DrawRun(x, run);
}

std::unique_ptr<TFoundTag> TBasicTagReader::ParseTag(const std::string& text, size_t& pos) {
    const size_t n = text.size();
    size_t p = pos + 1;
    const size_t nameStart = p;
    while (p < n && text[p] != ' ' && text[p] != '<' && text[p] != '>') ++p;
    if (p >= n) {
        // The name runs into the end of the text: no tag; what follows the "<" is text.
        pos = nameStart;
        return nullptr;
    }
    std::unique_ptr<TFoundTag> found;
    // For an empty name found stays null, yet any attributes are still scanned so that pos ends up
    // behind the tag.
    if (p > nameStart) {
        found = std::make_unique<TFoundTag>();
        found->Name = text.substr(nameStart, p - nameStart);
    }
    if (text[p] != ' ') {
        pos = p + 1;
        return found;
    }
    // Attributes, each finished by a blank outside quotes, the closing quote of its value, or the
    // end of the tag.
    size_t start = ++p;
    size_t equals = std::string::npos;
    bool quoted = false;
    // Stores the text from start to end as one attribute and begins the next one behind end. For
    // COLOR="FF" the closing quote is end, which gives the name COLOR and the value ="FF with its
    // opening quote.
    auto finish = [&](size_t end) {
        if (found) {
            if (equals != std::string::npos)
                found->AddAttrValue(text.substr(start, equals - start), text.substr(equals, end - equals));
            else
                found->AddAttrValue(text.substr(start, end - start), "");
        }
        start = end + 1;
        equals = std::string::npos;
        quoted = false;
    };
    for (; p < n; ++p) {
        const char c = text[p];
        // Tested before the quotes, so either bracket ends the tag even inside a quoted value.
        if (c == '<' || c == '>') {
            finish(p);
            pos = p + 1;
            return found;
        }
        if (c == '=' && !quoted) {
            // The first "=" splits name and value; a later one belongs to the value.
            if (equals == std::string::npos) equals = p;
        } else if (c == '"' && equals != std::string::npos) {
            if (!quoted)
                quoted = true;
            else
                finish(p);
        } else if (c == ' ' && !quoted) {
            // A blank inside quotes does not get here, so FACE="Arial Black" stays one attribute.
            finish(p);
        }
    }
    // Cut off inside its attributes: the tag holds, the unfinished attribute is text.
    pos = start;
    return found;
}

void TBasicTagReader::TagRead(const TFoundTag*) {}

void TBasicTagReader::HandleTag(std::unique_ptr<TFoundTag> found) {
    if (!found) return;
    // A closing tag is matched against the stack and not the tag table, so it needs no definition
    // of its own.
    if (!found->Name.empty() && found->Name[0] == '/') {
        CloseTag(*found);
        return;
    }
    const TRenderList* renders = nullptr;
    if (tagDefs_.FindTag(*found, renders)) OpenTag(std::move(found), renders);
}

void TBasicTagReader::OpenTag(std::unique_ptr<TFoundTag> found, const TRenderList* renders) {
    stack_.Push(std::move(found), renders);
    if (renders) ApplyRenders(*renders);
}

void TBasicTagReader::CloseTag(const TFoundTag& found) {
    int index = -1;
    // An unmatched closing tag leaves before the canvas is touched.
    if (!stack_.FindOpen(found.Name.substr(1), index)) return;
    stack_.Remove(index);
    TRenderList still;
    stack_.CollectRenders(still);
    canvas_.BrushColor = platform::clWindow;
    canvas_.Font = baseFont_;
    ApplyRenders(still);
}

void TBasicTagReader::ApplyRenders(const TRenderList& renders) {
    for (const TRenderDef& def : renders.items) {
        switch (def.Kind) {
        case rkBold: canvas_.Font.Bold = def.Value == "T"; break;
        case rkItalic: canvas_.Font.Italic = def.Value == "T"; break;
        case rkUnderline: canvas_.Font.Underline = def.Value == "T"; break;
        case rkFontColor: canvas_.Font.Color = HtmlColorToColor(def.Value); break;
        case rkFontName: canvas_.Font.Name = def.Value; break;
        case rkFontSize:
            canvas_.Font.Size = SizeStep(def.Value);
            // A pixel size above 0 would win over Size and hide the step.
            canvas_.Font.PixelSize = 0;
            break;
        case rkBrushColor: canvas_.BrushColor = HtmlColorToColor(def.Value); break;
        default: break;
        }
    }
}

int TBasicTagReader::SizeStep(const std::string& value) const {
    // Steps count from the base size and not the current one, so nested B tags do not shrink
    // further: base 8 gives 7 both times. Only the character after the sign is looked at, so "+12"
    // acts as "+1".
    const int base = baseFont_.Size;
    if (value.size() >= 2 && value[0] == '+') {
        switch (value[1]) {
        case '1': return base + 2;
        case '2': return base + 4;
        case '3': return base + 8;
        case '4': return base + 14;
        default: break;
        }
    } else if (value.size() >= 2 && value[0] == '-') {
        switch (value[1]) {
        case '1': return base - 1;
        case '2': return base - 2;
        case '3': return base - 4;
        default: break;
        }
    }
    return base;
}

void TBasicTagReader::DrawRun(int& x, const std::string& run) {
    canvas_.TextOut(x, 2, run);
    // Measured in the font just used for drawing, so the next run starts where this one ends.
    x += canvas_.TextWidth(run);
}

}  // namespace controls

#include "mainapp/export/OutgoingHtml.h"

#include <gumbo.h>

#include <vector>

#include "journal/shared/html/HTMLEntities.h"
#include "journal/shared/html/LinkTargets.h"
#include "mainapp/export/KeptElements.h"
#include "mainapp/export/ParserArena.h"
#include "mainapp/export/ParserInput.h"
#include "platform/core/CodePage.h"

namespace mainapp::exporting {

namespace {

// Elements that go with all they hold: code, style sheets, other documents and plug-ins, form
// values, and the head of a page.
constexpr GumboTag kDroppedElements[] = {
    GUMBO_TAG_SCRIPT,  GUMBO_TAG_STYLE,    GUMBO_TAG_TEMPLATE, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_IFRAME,
    GUMBO_TAG_FRAME,   GUMBO_TAG_FRAMESET, GUMBO_TAG_NOFRAMES, GUMBO_TAG_OBJECT,   GUMBO_TAG_EMBED,
    GUMBO_TAG_APPLET,  GUMBO_TAG_NOEMBED,  GUMBO_TAG_SVG,      GUMBO_TAG_MATH,     GUMBO_TAG_TEXTAREA,
    GUMBO_TAG_SELECT,  GUMBO_TAG_TITLE,    GUMBO_TAG_HEAD,     GUMBO_TAG_XMP,      GUMBO_TAG_PLAINTEXT,
};

// The attributes a kept element may keep; nullptr for any other node.
const TKeptAttributes* KeptElement(const GumboNode& node) {
    if (node.type != GUMBO_NODE_ELEMENT || node.v.element.tag_namespace != GUMBO_NAMESPACE_HTML) return nullptr;
    if (node.v.element.tag == GUMBO_TAG_UNKNOWN) return nullptr;
    return KeptAttributesOf(gumbo_normalized_tagname(node.v.element.tag));
}

bool IsDropped(const GumboNode& node) {
    if (node.type == GUMBO_NODE_TEMPLATE) return true;
    if (node.type != GUMBO_NODE_ELEMENT) return false;
    if (node.v.element.tag_namespace != GUMBO_NAMESPACE_HTML) return true;
    if ((node.parse_flags & GUMBO_INSERTION_FROM_ISINDEX) != 0) return true;
    for (GumboTag tag : kDroppedElements)
        if (tag == node.v.element.tag) return true;
    return false;
}

bool IsVoid(GumboTag tag) { return tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR || tag == GUMBO_TAG_IMG; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (platform::AsciiLowerChar(static_cast<unsigned char>(a[i])) != platform::AsciiLowerChar(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view View(const GumboStringPiece& piece) { return {piece.data, piece.length}; }

// The name as typed in a tag's text ("<Name ..." or "</Name ..."); empty when the text is none.
std::string_view TypedName(const GumboStringPiece& tagText) {
    std::string_view text = View(tagText);
    if (text.empty() || text.front() != '<') return {};
    text.remove_prefix(text.size() > 1 && text[1] == '/' ? 2 : 1);
    std::size_t end = 0;
    while (end < text.size() && text[end] != '>' && text[end] != '/' && static_cast<unsigned char>(text[end]) > ' ')
        ++end;
    return text.substr(0, end);
}

void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
    for (char c : text) {
        if (const char* reference = journal::HTMLTextReference(c)) out += reference;
        else if (c == '"' && attribute) out += "&quot;";
        else out += c;
    }
}

// An unquoted value a browser reads back as the same single value.
bool IsPlainUnquotedValue(std::string_view value) {
    if (value.empty()) return false;
    for (char c : value)
        if (c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' || c == '`') return false;
    return true;
}

class TOutgoingWriter {
public:
    // Source: the text the parser read, which the tree points into; its first contextBytes bytes
    // are start tags that opened again what was open where the piece begins, written before.
    TOutgoingWriter(std::string_view source, std::size_t contextBytes, bool filePaths)
        : source_(source), contextBytes_(contextBytes), filePaths_(filePaths) {}

    // Writes the children of root, depth first without recursion (texts may nest deeply).
    std::string Write(const GumboNode& root) {
        struct TFrame {
            const GumboNode* Node;
            unsigned Next;
        };
        std::vector<TFrame> stack{{&root, 0}};
        while (!stack.empty()) {
            TFrame& frame = stack.back();
            const GumboVector& children = frame.Node->v.element.children;
            if (frame.Next == children.length) {
                if (frame.Node != &root) EndTag(*frame.Node);
                stack.pop_back();
                continue;
            }
            const GumboNode& child = *static_cast<const GumboNode*>(children.data[frame.Next++]);
            switch (child.type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA: Text(child.v.text); break;
            case GUMBO_NODE_ELEMENT:
                if (IsDropped(child)) break;
                StartTag(child);
                stack.push_back({&child, 0});
                break;
            default: break;  // comments, processing instructions, templates
            }
        }
        return std::move(out_);
    }

private:
    void Text(const GumboText& text) {
        std::string_view original = View(text.original_text);
        // The parser reads CR LF as one line break and points a text that begins with one at
        // its LF.
        if (!original.empty() && original.front() == '\n' && original.data() > source_.data() && original.data()[-1] == '\r')
            original = std::string_view(original.data() - 1, original.size() + 1);
        if (!original.empty() && original.find('<') == std::string_view::npos) out_ += original;
        else AppendEscaped(out_, text.text, false);
    }

    bool KeepsAttribute(const GumboElement& element, const TKeptAttributes& kept, const GumboAttribute& attribute) const {
        const std::string_view name = attribute.name;
        if (!IsKeptAttribute(kept, name)) return false;
        if (element.tag == GUMBO_TAG_A && name == "href") return journal::IsKeptLinkTarget(attribute.value, filePaths_);
        if (element.tag == GUMBO_TAG_IMG && name == "src") return journal::IsKeptPictureSource(attribute.value);
        return true;
    }

    void StartTag(const GumboNode& node) {
        const TKeptAttributes* kept = KeptElement(node);
        if (kept == nullptr) return;
        const GumboElement& element = node.v.element;
        const bool fromParser = (node.parse_flags & GUMBO_INSERTION_BY_PARSER) != 0;
        // "</br>" is a line break to a browser; other tags the parser added have none in the text.
        const bool convertedBreak = element.tag == GUMBO_TAG_BR && (node.parse_flags & GUMBO_INSERTION_CONVERTED_FROM_END_TAG) != 0;
        if (fromParser && !convertedBreak) return;
        if (element.original_tag.data != nullptr && element.original_tag.data < source_.data() + contextBytes_) return;
        const std::string_view name = gumbo_normalized_tagname(element.tag);
        const std::string_view typed = TypedName(element.original_tag);
        bool asTyped = !fromParser && element.original_tag.length > 1 && element.original_tag.data[1] != '/' &&
                       EqualNoCase(typed, name);
        std::vector<const GumboAttribute*> attributes;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            if (!KeepsAttribute(element, *kept, *attribute)) {
                asTyped = false;
                continue;
            }
            attributes.push_back(attribute);
            const std::string_view value = View(attribute->original_value);
            const bool quoted = !value.empty() && (value.front() == '"' || value.front() == '\'');
            if (!quoted && !IsPlainUnquotedValue(value)) asTyped = false;
        }
        out_ += '<';
        if (asTyped) {
            out_ += typed;
            for (const GumboAttribute* attribute : attributes) {
                out_ += ' ';
                out_ += View(attribute->original_name);
                out_ += '=';
                out_ += View(attribute->original_value);
            }
        } else {
            for (char c : name) out_ += static_cast<char>(platform::AsciiUpperChar(static_cast<unsigned char>(c)));
            for (const GumboAttribute* attribute : attributes) {
                out_ += ' ';
                for (const char* c = attribute->name; *c != '\0'; ++c)
                    out_ += static_cast<char>(platform::AsciiUpperChar(static_cast<unsigned char>(*c)));
                out_ += "=\"";
                AppendEscaped(out_, attribute->value, true);
                out_ += '"';
            }
        }
        out_ += '>';
    }

    // An element's end tag, where the text closed it with its own: an element closed by another
    // tag, or by the text's end, is left for the reader to close, as it was.
    void EndTag(const GumboNode& node) {
        const GumboElement& element = node.v.element;
        if (KeptElement(node) == nullptr || IsVoid(element.tag)) return;
        const GumboStringPiece& end = element.original_end_tag;
        if (end.length < 3 || end.data[1] != '/') return;
        const std::string_view typed = TypedName(end);
        if (!EqualNoCase(typed, gumbo_normalized_tagname(element.tag))) return;
        out_ += "</";
        out_ += typed;
        out_ += '>';
    }

    std::string_view source_;
    std::size_t contextBytes_;
    bool filePaths_;
    std::string out_;
};

}  // namespace

std::string OutgoingHtml(std::string_view Html, bool FilePaths) {
    if (Html.empty()) return {};
    const TParserInput input = ParserInputOf(Html);
    std::string out;
    out.reserve(input.Text.size());
    for (std::size_t i = 0; i < input.Pieces.size(); ++i) {
        const TParserPiece& piece = input.Pieces[i];
        const std::size_t end = i + 1 < input.Pieces.size() ? input.Pieces[i + 1].Begin : input.Text.size();
        const std::string utf8 =
            piece.Context + platform::Win1252ToUtf8(std::string_view(input.Text).substr(piece.Begin, end - piece.Begin));
        // The tree lives in the arena and goes with it.
        TParserArena arena;
        GumboOptions options = kGumboDefaultOptions;
        options.fragment_context = GUMBO_TAG_BODY;
        options.max_errors = 0;
        options.allocator = &TParserArena::Allocate;
        options.deallocator = &TParserArena::Deallocate;
        options.userdata = &arena;
        const GumboOutput* output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
        out += platform::Utf8ToWin1252(TOutgoingWriter(utf8, piece.Context.size(), FilePaths).Write(*output->root),
                                       platform::TUnmapped::NumericReference);
    }
    return out;
}

}  // namespace mainapp::exporting

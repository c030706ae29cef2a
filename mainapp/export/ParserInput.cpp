#include "mainapp/export/ParserInput.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <unordered_map>

#include "mainapp/export/KeptElements.h"
#include "mainapp/export/TagReading.h"
#include "platform/core/CodePage.h"

namespace mainapp::exporting {

namespace {

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// What the estimate knows of an element, by its name in lower case; an element of no list is an
// ordinary one.
struct TElementKind {
    bool Format = false;          // the parser keeps it to open again after a block closed it
    bool AlwaysEmpty = false;     // it never stays open, wherever it stands (inside vector
                                  // graphics or a formula too, where most other empty HTML
                                  // elements do stay open)
    bool FormatBoundary = false;  // it begins a new part of the list of formats: formats before
                                  // it are not matched against formats inside it
    bool TextElement = false;     // the parser may read its content as text up to its end tag
    bool OpensAgain = true;       // its start tag, read again in a body, opens it as it was: all
                                  // but those that change the way the parser reads what follows
                                  // (as text, as a selection list, a frame set, a template, vector
                                  // graphics or a formula, a table's caption or columns) or that
                                  // a form keeps
};

const TElementKind& KindOf(std::string_view name) {
    static const std::unordered_map<std::string_view, TElementKind> kinds = [] {
        std::unordered_map<std::string_view, TElementKind> map;
        for (std::string_view format :
             {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"})
            map[format].Format = true;
        for (std::string_view empty : {"br", "img", "hr", "embed", "meta"}) map[empty].AlwaysEmpty = true;
        for (std::string_view boundary : {"applet", "object", "marquee", "td", "th", "caption", "template"})
            map[boundary].FormatBoundary = true;
        for (std::string_view text :
             {"script", "style", "xmp", "iframe", "noembed", "noframes", "noscript", "textarea", "title", "plaintext"}) {
            map[text].TextElement = true;
            map[text].OpensAgain = false;
        }
        for (std::string_view other :
             {"select", "frameset", "template", "form", "isindex", "svg", "math", "caption", "colgroup", "col"})
            map[other].OpensAgain = false;
        return map;
    }();
    static const TElementKind ordinary;
    const auto found = kinds.find(name);
    return found == kinds.end() ? ordinary : found->second;
}

// Elements that an end tag of name closes along with it, besides formats.
bool ClosesWith(std::string_view name, std::string_view inner) {
    if (name == "ul" || name == "ol") return inner == "li";
    if (name == "dl") return inner == "dd" || inner == "dt";
    if (name == "tr") return inner == "td" || inner == "th";
    if (name == "tbody" || name == "thead" || name == "tfoot") return IsOneOf(inner, {"tr", "td", "th"});
    if (name == "table")
        return IsOneOf(inner, {"tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup"});
    if (name == "select") return inner == "option" || inner == "optgroup";
    return false;
}

char LowerAscii(char c) { return static_cast<char>(platform::AsciiLowerChar(static_cast<unsigned char>(c))); }
char UpperAscii(char c) { return static_cast<char>(platform::AsciiUpperChar(static_cast<unsigned char>(c))); }

bool EqualsLower(std::string_view typed, std::string_view lower) {
    if (typed.size() != lower.size()) return false;
    for (std::size_t i = 0; i < typed.size(); ++i)
        if (LowerAscii(typed[i]) != lower[i]) return false;
    return true;
}

bool IsDigitOf(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// Html with every numeric character reference beyond U+10FFFF as "&#xFFFD;" (with or without its
// ";"); Html itself when it holds none.
std::string WithCodePointsInRange(std::string_view html) {
    constexpr unsigned long kBeyond = 0x110000;
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = html.find("&#"); at != std::string_view::npos; at = html.find("&#", at + 2)) {
        std::size_t digits = at + 2;
        const bool hex = digits < html.size() && (html[digits] == 'x' || html[digits] == 'X');
        if (hex) ++digits;
        std::size_t end = digits;
        unsigned long value = 0;
        while (end < html.size() && IsDigitOf(html[end], hex)) {
            const char c = html[end++];
            const unsigned long digit = c <= '9' ? static_cast<unsigned long>(c - '0')
                                                 : static_cast<unsigned long>(LowerAscii(c) - 'a' + 10);
            value = std::min(value * (hex ? 16 : 10) + digit, kBeyond);
        }
        if (end == digits || value < kBeyond) continue;
        if (end < html.size() && html[end] == ';') ++end;
        out.append(html.substr(copied, at - copied));
        out += "&#xFFFD;";
        copied = end;
        at = end - 2;
    }
    if (copied == 0) return std::string(html);
    out.append(html.substr(copied));
    return out;
}

class TNestingEstimate {
public:
    explicit TNestingEstimate(std::string_view text) : text_(text) {}

    TParserInput Run() {
        std::size_t at = 0;
        while (at < text_.size()) {
            const std::size_t open = text_.find('<', at);
            if (open != at) {
                const std::size_t end = open == std::string_view::npos ? text_.size() : open;
                Text(at, end);
                at = end;
                continue;
            }
            at = Markup(at);
        }
        TParserInput input;
        input.Text = changed_ ? std::move(out_) : std::string(text_);
        input.Pieces = std::move(pieces_);
        return input;
    }

private:
    struct TFormat {
        std::string Name;
        std::string Attributes;  // as given to the parser, to find formats opened alike
        long Weight;             // the bytes of attributes opening it again copies, at most
        long Part;               // the part of the list it was opened in; -1 where in doubt
        bool Open;               // on the estimated stack
        long Id;
    };
    struct TOpenElement {
        std::string Name;
        long Format;  // the TFormat's Id, or -1
    };

    // ---- reading ----

    void Text(std::size_t from, std::size_t to) {
        Reopen();
        Copy(from, to);
    }

    // Reads the markup at text_[at] == '<'; returns where reading goes on.
    std::size_t Markup(std::size_t at) {
        const std::size_t n = text_.size();
        if (exhausted_) {
            // Every tag is text from here on: the parser's elements stay as they are.
            Reopen();
            if (MaySplit()) Split(at);
            Neutralize(at);
            return at + 1;
        }
        if (at + 1 < n && IsAsciiLetter(text_[at + 1])) return StartTag(at);
        if (at + 2 < n && text_[at + 1] == '/' && IsAsciiLetter(text_[at + 2])) return EndTag(at);
        std::size_t end;
        if (text_.compare(at, 4, "<!--") == 0) {
            const std::size_t close = text_.find("-->", at + 2);
            end = close == std::string_view::npos ? n : close + 3;
        } else if (text_.compare(at, 9, "<![CDATA[") == 0) {
            const std::size_t close = text_.find("]]>", at + 9);
            end = close == std::string_view::npos ? n : close + 3;
        } else if (at + 1 < n && (text_[at + 1] == '!' || text_[at + 1] == '?' || text_[at + 1] == '/')) {
            // A bogus comment or a document type: it ends at the first ">", and holds no tag.
            const std::size_t close = text_.find('>', at + 1);
            end = close == std::string_view::npos ? n : close + 1;
            Copy(at, end);
            return end;
        } else {
            Text(at, at + 1);
            return at + 1;
        }
        Uncertain(at, end);
        return end;
    }

    std::size_t StartTag(std::size_t at) {
        const std::size_t nameEnd = TagNameEnd(text_, at + 1);
        const std::string name = LowerName(at + 1, nameEnd);
        // The attributes a kept element keeps, each once; the parser reads "image" as a picture.
        const TKeptAttributes* kept = KeptAttributesOf(name == "image" ? "img" : name);
        std::vector<TTypedAttribute> attributes;
        bool dropsOne = false;
        const TTagEnd tag = ReadTag(text_, nameEnd, [&](const TTypedAttribute& attribute) {
            const bool keeps = kept != nullptr && IsKeptAttributeTyped(*kept, attribute.Name) &&
                               std::none_of(attributes.begin(), attributes.end(), [&](const TTypedAttribute& earlier) {
                                   return EqualsNoCase(earlier.Name, attribute.Name);
                               });
            if (keeps) attributes.push_back(attribute);
            else dropsOne = true;
            return true;
        });
        const std::size_t end = tag.End;
        Reopen();
        if (exhausted_) {
            NeutralizeAll(at, end);
            return end;
        }
        const TElementKind& kind = KindOf(name);
        const bool empty = kind.AlwaysEmpty;
        // The attributes as the parser is given them, to find formats opened alike and to weigh
        // what opening one again copies.
        std::string given;
        for (const TTypedAttribute& attribute : attributes) {
            given += attribute.Name;
            given += '=';
            given += attribute.Value;
            given += ' ';
        }
        if (!empty && !MayOpen(name, kind, given, true)) {
            ++dropped_[name];
            NeutralizeAll(at, end);
            return end;
        }
        if (MaySplit()) Split(at);
        // Only a tag the parser sees closes what it implies.
        CloseImplied(name);
        if (!empty) Open(name, kind, given, true, static_cast<long>(given.size()));
        if (!dropsOne) {
            // What a value in quotes holds is no tag to the parser as read here; it is counted as
            // one all the same, in case the parser reads the tag differently.
            Copy(at, nameEnd);
            Uncertain(nameEnd, end);
        } else {
            WriteAnew(at, nameEnd, attributes, tag);
        }
        if (!kind.TextElement) return end;
        const std::size_t close = TextElementEnd(text_, end, name);
        Uncertain(end, close);
        return close;
    }

    // Writes the start tag at text_[at] as <NAME ATTRIBUTE="value" ...> with the attributes kept,
    // each value as typed within double quotes.
    void WriteAnew(std::size_t at, std::size_t nameEnd, const std::vector<TTypedAttribute>& attributes,
                   const TTagEnd& tag) {
        BeginChange(at);
        out_ += '<';
        for (std::size_t i = at + 1; i < nameEnd; ++i) out_ += UpperAscii(text_[i]);
        for (const TTypedAttribute& attribute : attributes) {
            out_ += ' ';
            for (char c : attribute.Name) out_ += UpperAscii(c);
            if (attribute.Value.empty()) continue;
            std::string_view value = attribute.Value;
            if (value.front() == '"' || value.front() == '\'') {
                const bool closed = value.size() > 1 && value.back() == value.front();
                value = value.substr(1, value.size() - (closed ? 2 : 1));
            }
            out_ += "=\"";
            quotesAsReferences_ = true;
            Uncertain(static_cast<std::size_t>(value.data() - text_.data()),
                      static_cast<std::size_t>(value.data() - text_.data()) + value.size());
            quotesAsReferences_ = false;
            out_ += '"';
        }
        if (tag.Closed) out_ += tag.SelfClosing ? "/>" : ">";
    }

    std::size_t EndTag(std::size_t at) {
        const std::size_t nameEnd = TagNameEnd(text_, at + 2);
        const std::string name = LowerName(at + 2, nameEnd);
        bool hasAttributes = false;
        const TTagEnd tag = ReadTag(text_, nameEnd, [&](const TTypedAttribute&) {
            hasAttributes = true;
            return true;
        });
        const std::size_t end = tag.End;
        if (auto dropped = dropped_.find(name); dropped != dropped_.end() && dropped->second > 0) {
            --dropped->second;
            NeutralizeAll(at, end);
            return end;
        }
        Close(name);
        if (!hasAttributes) {
            Copy(at, nameEnd);
            Uncertain(nameEnd, end);
            return end;
        }
        // The parser ignores an end tag's attributes.
        BeginChange(at);
        out_.append(text_.substr(at, nameEnd - at));
        if (tag.Closed) out_ += '>';
        return end;
    }

    // Text the parser may read as markup or not: each tag in it is taken to open an element that
    // stays open; none closes one; and one with more than kMostAttributesInDoubt attributes, read
    // as a tag from its "<" on, is written as text.
    void Uncertain(std::size_t from, std::size_t to) {
        std::size_t at = from;
        while (at < to) {
            const std::size_t open = text_.find('<', at);
            if (open == std::string_view::npos || open >= to) break;
            Copy(at, open);
            at = open + 1;
            if (exhausted_) {
                Neutralize(open);
                continue;
            }
            const bool endTag = open + 2 < text_.size() && text_[open + 1] == '/' && IsAsciiLetter(text_[open + 2]);
            if (!endTag && (open + 1 >= to || !IsAsciiLetter(text_[open + 1]))) {
                Copy(open, open + 1);
                continue;
            }
            const std::size_t nameBegin = open + (endTag ? 2 : 1);
            const std::size_t nameEnd = TagNameEnd(text_, nameBegin);
            int count = 0;
            const TTagEnd tag = ReadTag(text_, nameEnd, [&count](const TTypedAttribute&) {
                return ++count <= kMostAttributesInDoubt;
            });
            if (tag.End == std::string_view::npos) {
                Neutralize(open);
                continue;
            }
            if (endTag) {
                Copy(open, open + 1);
                continue;
            }
            Reopen();
            const std::string name = LowerName(nameBegin, std::min(nameEnd, to));
            // Opening it again would copy what the tag holds, as far as the parser might read it.
            const long weight = static_cast<long>(tag.End - nameEnd);
            const TElementKind& kind = KindOf(name);
            if (MayOpen(name, kind, {}, false)) {
                Open(name, kind, {}, false, weight);
                Copy(open, open + 1);
            } else {
                Neutralize(open);
            }
        }
        Copy(at, to);
    }

    std::string LowerName(std::size_t from, std::size_t to) const {
        std::string name(text_.substr(from, to - from));
        for (char& c : name) c = LowerAscii(c);
        return name;
    }

    static bool EqualsNoCase(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
        return true;
    }

    static bool IsKeptAttributeTyped(const TKeptAttributes& kept, std::string_view typed) {
        for (std::string_view name : kept)
            if (!name.empty() && EqualsLower(typed, name)) return true;
        return false;
    }

    // ---- the estimate ----

    // The parser opens again, before text and before a tag, each kept format that a closed
    // element closed with it, copying its attributes.
    void Reopen() {
        for (TFormat& format : formats_) {
            if (format.Open) continue;
            format.Open = true;
            stack_.push_back({format.Name, format.Id});
            reopenedBytes_ += format.Weight;
            if (++reopened_ > kMostReopenedFormats || reopenedBytes_ > kMostReopenedAttributeBytes) exhausted_ = true;
        }
    }

    // Of three formats opened alike in one part of the list, the parser keeps the last three: the
    // first of the three alike to name and attributes, formats_.end() when there are fewer.
    std::vector<TFormat>::iterator FirstOfThreeAlike(const std::string& name, const std::string& attributes) {
        auto first = formats_.end();
        int count = 0;
        for (auto it = formats_.begin(); it != formats_.end(); ++it) {
            if (it->Part != parts_ || it->Name != name || it->Attributes != attributes) continue;
            if (count++ == 0) first = it;
        }
        return count >= 3 ? first : formats_.end();
    }

    // True when opening the element stays within the limits. Certain: the tag is surely a start
    // tag to the parser, so the parser's matching of formats opened alike applies.
    bool MayOpen(const std::string& name, const TElementKind& kind, const std::string& attributes, bool certain) {
        if (static_cast<int>(stack_.size()) >= kDeepestNesting) return false;
        if (!kind.Format) return true;
        const bool forgetsOne = certain && FirstOfThreeAlike(name, attributes) != formats_.end();
        return static_cast<int>(formats_.size()) - (forgetsOne ? 1 : 0) < kMostFormats;
    }

    // Opens an element (REQUIRES: MayOpen). A format opened where the reading is in doubt is
    // matched with no other. Weight: the bytes of attributes the parser may hold for it.
    void Open(const std::string& name, const TElementKind& kind, const std::string& attributes, bool certain,
              long weight) {
        if (!kind.Format) {
            stack_.push_back({name, -1});
            if (kind.FormatBoundary) ++parts_;
            return;
        }
        if (certain)
            if (auto alike = FirstOfThreeAlike(name, attributes); alike != formats_.end()) formats_.erase(alike);
        formats_.push_back({name, attributes, weight, certain ? parts_ : -1, true, nextId_});
        stack_.push_back({name, nextId_++});
    }

    // The parser closes an open paragraph, list item, definition, cell, row or option when
    // another one begins; taken here only where nothing but formats stands above it.
    void CloseImplied(const std::string& name) {
        if (name == "p" || name == "li") {
            PopTo(TopmostBlock(), {name});
        } else if (name == "dd" || name == "dt") {
            PopTo(TopmostBlock(), {"dd", "dt"});
        } else if (name == "td" || name == "th") {
            PopTo(TopmostBlock(), {"td", "th"});
        } else if (name == "tr") {
            PopTo(TopmostBlock(), {"td", "th"});
            PopTo(TopmostBlock(), {"tr"});
        } else if (name == "option" && !stack_.empty() && stack_.back().Name == "option") {
            PopTo(stack_.size() - 1, {"option"});
        }
    }

    // The index of the topmost open element that is no format; stack_.size() when none is.
    std::size_t TopmostBlock() const {
        for (std::size_t i = stack_.size(); i-- > 0;)
            if (stack_[i].Format < 0) return i;
        return stack_.size();
    }

    // Pops stack_[index] and all above it when its name is one of names.
    void PopTo(std::size_t index, std::initializer_list<std::string_view> names) {
        if (index >= stack_.size() || !IsOneOf(stack_[index].Name, names)) return;
        while (stack_.size() > index) {
            if (stack_.back().Format >= 0)
                for (TFormat& format : formats_)
                    if (format.Id == stack_.back().Format) format.Open = false;
            stack_.pop_back();
        }
    }

    // An end tag closes the topmost element of its name when only formats (or, for a list or a
    // table, its items, rows and cells) stand above it; a kept format then leaves the list. Where
    // anything else stands above, the parser may leave both open, and so does the estimate.
    void Close(const std::string& name) {
        long format = -1;
        if (KindOf(name).Format) {
            for (auto it = formats_.rbegin(); it != formats_.rend(); ++it) {
                if (it->Part != parts_ || it->Name != name) continue;
                if (!it->Open) return;  // the parser forgets it; it is kept here to be opened again
                format = it->Id;
                break;
            }
        }
        for (std::size_t i = stack_.size(); i-- > 0;) {
            const TOpenElement& element = stack_[i];
            if (format >= 0 ? element.Format == format : element.Name == name) {
                const long closed = element.Format;
                PopTo(i, {name});
                if (format >= 0)
                    formats_.erase(std::find_if(formats_.begin(), formats_.end(),
                                                [closed](const TFormat& f) { return f.Id == closed; }));
                return;
            }
            if (element.Format < 0 && !ClosesWith(name, element.Name)) return;
        }
    }

    // ---- pieces ----

    // A piece may begin here when the current one is long enough, every format kept is open and
    // every element open opens again as it was.
    bool MaySplit() const {
        if (Written() - pieces_.back().Begin < kPieceBytes) return false;
        if (!std::all_of(formats_.begin(), formats_.end(), [](const TFormat& f) { return f.Open; })) return false;
        return std::all_of(stack_.begin(), stack_.end(),
                           [](const TOpenElement& e) { return e.Format >= 0 || KindOf(e.Name).OpensAgain; });
    }

    void Split(std::size_t at) {
        TParserPiece piece;
        piece.Begin = changed_ ? out_.size() : at;
        for (const TOpenElement& element : stack_) piece.Context += "<" + element.Name + ">";
        pieces_.push_back(std::move(piece));
    }

    // How much of the text the parser is given so far.
    std::size_t Written() const { return changed_ ? out_.size() : position_; }

    // ---- writing ----

    void Copy(std::size_t from, std::size_t to) {
        position_ = to;
        if (!changed_) return;
        if (!quotesAsReferences_) {
            out_.append(text_.substr(from, to - from));
            return;
        }
        for (std::size_t i = from; i < to; ++i) {
            if (text_[i] == '"') out_ += "&quot;";
            else out_ += text_[i];
        }
    }

    // From here on the text given differs from Html: what came before text_[at] is copied.
    void BeginChange(std::size_t at) {
        if (changed_) return;
        out_.reserve(text_.size() + 64);
        out_.assign(text_.substr(0, at));
        changed_ = true;
    }

    // Writes the "<" at text_[at] as "&lt;".
    void Neutralize(std::size_t at) {
        BeginChange(at);
        out_ += "&lt;";
        position_ = at + 1;
    }

    // Writes text_[from, to) with each "<" as "&lt;".
    void NeutralizeAll(std::size_t from, std::size_t to) {
        BeginChange(from);
        for (std::size_t i = from; i < to; ++i) {
            if (text_[i] == '<') out_ += "&lt;";
            else out_ += text_[i];
        }
        position_ = to;
    }

    std::string_view text_;
    std::string out_;      // the text as far as read, once it differs from text_
    bool changed_ = false;
    std::size_t position_ = 0;          // how far text_ is read, while the text given is text_ itself
    bool quotesAsReferences_ = false;   // within a value written anew in double quotes
    std::vector<TParserPiece> pieces_ = {TParserPiece{}};
    std::vector<TOpenElement> stack_;  // the elements the parser may have open, innermost last
    std::vector<TFormat> formats_;     // the formats it keeps to open again, at most kMostFormats
    long parts_ = 0;                   // boundaries met so far: the current part of the list
    long nextId_ = 0;
    long reopened_ = 0;
    long reopenedBytes_ = 0;
    bool exhausted_ = false;           // past a limit of formats opened again: every later tag is text
    std::map<std::string, long> dropped_;  // start tags written as text whose end tag is still due
};

}  // namespace

TParserInput ParserInputOf(std::string_view Html) {
    const std::string repaired = WithCodePointsInRange(Html);
    return TNestingEstimate(repaired).Run();
}

}  // namespace mainapp::exporting

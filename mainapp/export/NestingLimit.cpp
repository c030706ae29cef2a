#include "mainapp/export/NestingLimit.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <vector>

#include "platform/core/CodePage.h"

namespace mainapp::exporting {

namespace {

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The formats the parser keeps to open again after a block closed them.
bool IsFormat(std::string_view name) {
    return IsOneOf(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
}

// Elements that never stay open, wherever they stand (inside vector graphics or a formula too,
// where most other empty HTML elements do stay open).
bool IsAlwaysEmpty(std::string_view name) { return IsOneOf(name, {"br", "img", "hr", "embed", "meta"}); }

// Elements that begin a new part of the list of formats: formats before them are not matched
// against formats inside them.
bool IsFormatBoundary(std::string_view name) {
    return IsOneOf(name, {"applet", "object", "marquee", "td", "th", "caption", "template"});
}

// Elements whose content the parser may read as text up to their end tag.
bool IsTextElement(std::string_view name) {
    return IsOneOf(name, {"script", "style", "xmp", "iframe", "noembed", "noframes", "noscript", "textarea", "title",
                          "plaintext"});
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

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char LowerAscii(char c) { return static_cast<char>(platform::AsciiLowerChar(static_cast<unsigned char>(c))); }

bool NameAt(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(text[at + i]) != prefix[i]) return false;
    return true;
}

// The end of the tag whose name ends at text[at], one past its ">" (or the text's end), read as
// the parser's tokenizer reads attributes: a value in quotes runs to the same quote, whatever it
// holds.
std::size_t TagEnd(std::string_view text, std::size_t at) {
    const std::size_t n = text.size();
    while (true) {
        while (at < n && (IsBlank(text[at]) || text[at] == '/')) ++at;
        if (at >= n) return n;
        if (text[at] == '>') return at + 1;
        ++at;  // an attribute's name; its first character may be anything, "=" too
        while (at < n && !IsBlank(text[at]) && text[at] != '/' && text[at] != '>' && text[at] != '=') ++at;
        while (at < n && IsBlank(text[at])) ++at;
        if (at >= n || text[at] != '=') continue;
        ++at;
        while (at < n && IsBlank(text[at])) ++at;
        if (at >= n) return n;
        if (text[at] == '"' || text[at] == '\'') {
            const std::size_t close = text.find(text[at], at + 1);
            if (close == std::string_view::npos) return n;
            at = close + 1;
        } else if (text[at] == '>') {
            return at + 1;
        } else {
            while (at < n && !IsBlank(text[at]) && text[at] != '>') ++at;
        }
    }
}

// Where the text of an element read as text ends: at its first end tag ("</name" and a blank,
// "/" or ">"), or for a script at its last one (a script's text can hide an end tag from the
// parser), or at the text's end.
std::size_t TextElementEnd(std::string_view text, std::size_t from, std::string_view name) {
    std::size_t found = text.size();
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2)) {
        const std::size_t after = at + 2 + name.size();
        if (name == "plaintext" || !NameAt(text, at + 2, name)) continue;
        if (after < text.size() && !IsBlank(text[after]) && text[after] != '/' && text[after] != '>') continue;
        if (after >= text.size()) continue;
        found = at;
        if (name != "script") break;
    }
    return found;
}

class TNestingEstimate {
public:
    explicit TNestingEstimate(std::string_view text) : text_(text) {}

    std::string Run() {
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
        return changed_ ? std::move(out_) : std::string(text_);
    }

private:
    struct TFormat {
        std::string Name;
        std::string_view Attributes;  // as typed, to find formats opened alike
        long Part;                    // the part of the list it was opened in
        bool Open;                    // on the estimated stack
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
            Neutralize(at, at + 1);
            return at + 1;
        }
        if (at + 1 < n && IsLetter(text_[at + 1])) return StartTag(at);
        if (at + 2 < n && text_[at + 1] == '/' && IsLetter(text_[at + 2])) return EndTag(at);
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
        const std::size_t nameEnd = NameEnd(at + 1);
        const std::string name = LowerName(at + 1, nameEnd);
        const std::size_t end = TagEnd(text_, nameEnd);
        Reopen();
        if (exhausted_) {
            Neutralize(at, end);
            return end;
        }
        const std::string_view attributes = text_.substr(nameEnd, end - nameEnd);
        const bool empty = IsAlwaysEmpty(name);
        if (!empty && !MayOpen(name, attributes, true)) {
            ++dropped_[name];
            Neutralize(at, end);
            return end;
        }
        // Only a tag the parser sees closes what it implies.
        CloseImplied(name);
        if (!empty) Open(name, attributes, true);
        // What a value in quotes holds is no tag to the parser as read here; it is counted as one
        // all the same, in case the parser reads the tag differently.
        Copy(at, nameEnd);
        Uncertain(nameEnd, end);
        if (!IsTextElement(name)) return end;
        const std::size_t close = TextElementEnd(text_, end, name);
        Uncertain(end, close);
        return close;
    }

    std::size_t EndTag(std::size_t at) {
        const std::size_t nameEnd = NameEnd(at + 2);
        const std::string name = LowerName(at + 2, nameEnd);
        const std::size_t end = TagEnd(text_, nameEnd);
        if (auto dropped = dropped_.find(name); dropped != dropped_.end() && dropped->second > 0) {
            --dropped->second;
            Neutralize(at, end);
            return end;
        }
        Close(name);
        Copy(at, nameEnd);
        Uncertain(nameEnd, end);
        return end;
    }

    // Text the parser may read as markup or not: each tag in it is taken to open an element that
    // stays open; none closes one.
    void Uncertain(std::size_t from, std::size_t to) {
        std::size_t at = from;
        while (at < to) {
            const std::size_t open = text_.find('<', at);
            if (open == std::string_view::npos || open >= to) break;
            Copy(at, open);
            at = open + 1;
            if (exhausted_) {
                Neutralize(open, open + 1);
                continue;
            }
            if (open + 1 >= to || !IsLetter(text_[open + 1])) {
                Copy(open, open + 1);
                continue;
            }
            const std::size_t nameEnd = std::min(NameEnd(open + 1), to);
            Reopen();
            const std::string name = LowerName(open + 1, nameEnd);
            if (MayOpen(name, {}, false)) {
                Open(name, {}, false);
                Copy(open, open + 1);
            } else {
                Neutralize(open, open + 1);
            }
        }
        Copy(at, to);
    }

    std::size_t NameEnd(std::size_t at) const {
        while (at < text_.size() && !IsBlank(text_[at]) && text_[at] != '/' && text_[at] != '>') ++at;
        return at;
    }
    std::string LowerName(std::size_t from, std::size_t to) const {
        std::string name(text_.substr(from, to - from));
        for (char& c : name) c = LowerAscii(c);
        return name;
    }

    // ---- the estimate ----

    // The parser opens again, before text and before a tag, each kept format that a closed
    // element closed with it.
    void Reopen() {
        for (TFormat& format : formats_) {
            if (format.Open) continue;
            format.Open = true;
            stack_.push_back({format.Name, format.Id});
            if (++reopened_ > kMostReopenedFormats) exhausted_ = true;
        }
    }

    // Of three formats opened alike in one part of the list, the parser keeps the last three: the
    // first of the three alike to name and attributes, formats_.end() when there are fewer.
    std::vector<TFormat>::iterator FirstOfThreeAlike(const std::string& name, std::string_view attributes) {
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
    bool MayOpen(const std::string& name, std::string_view attributes, bool certain) {
        if (static_cast<int>(stack_.size()) >= kDeepestNesting) return false;
        if (!IsFormat(name)) return true;
        const bool forgetsOne = certain && FirstOfThreeAlike(name, attributes) != formats_.end();
        return static_cast<int>(formats_.size()) - (forgetsOne ? 1 : 0) < kMostFormats;
    }

    // Opens an element (REQUIRES: MayOpen).
    void Open(const std::string& name, std::string_view attributes, bool certain) {
        if (!IsFormat(name)) {
            stack_.push_back({name, -1});
            if (IsFormatBoundary(name)) ++parts_;
            return;
        }
        if (certain)
            if (auto alike = FirstOfThreeAlike(name, attributes); alike != formats_.end()) formats_.erase(alike);
        formats_.push_back({name, certain ? attributes : std::string_view(), parts_, true, nextId_});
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
            if (!IsFormat(stack_[i].Name)) return i;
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
        if (IsFormat(name)) {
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
            if (!IsFormat(element.Name) && !ClosesWith(name, element.Name)) return;
        }
    }

    // ---- writing ----

    void Copy(std::size_t from, std::size_t to) {
        if (changed_) out_.append(text_.substr(from, to - from));
    }

    // Writes text_[from, to) with each "<" as "&lt;".
    void Neutralize(std::size_t from, std::size_t to) {
        if (!changed_) {
            out_.reserve(text_.size() + 64);
            out_.assign(text_.substr(0, from));
            changed_ = true;
        }
        for (std::size_t i = from; i < to; ++i) {
            if (text_[i] == '<') out_ += "&lt;";
            else out_ += text_[i];
        }
    }

    std::string_view text_;
    std::string out_;      // the text as far as read, once a tag was written as text
    bool changed_ = false;
    std::vector<TOpenElement> stack_;  // the elements the parser may have open, innermost last
    std::vector<TFormat> formats_;     // the formats it keeps to open again, at most kMostFormats
    long parts_ = 0;                   // boundaries met so far: the current part of the list
    long nextId_ = 0;
    long reopened_ = 0;
    bool exhausted_ = false;           // past kMostReopenedFormats: every later tag is text
    std::map<std::string, long> dropped_;  // start tags written as text whose end tag is still due
};

}  // namespace

std::string WithinNestingLimits(std::string_view Html) { return TNestingEstimate(Html).Run(); }

}  // namespace mainapp::exporting

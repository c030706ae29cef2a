#pragma once
// A family, not one class: the tag scans and their two result records, kept together because
// each scan reads on where the one before it stopped.
//
// The reading of tags as an HTML5 parser's tokenizer reads them, for the pre-pass of
// mainapp/export/ParserInput.h: where a tag's name ends, each attribute with its value as typed,
// where the tag ends, and where the text of an element read as text (a script, a style sheet, ...)
// ends. Bytes of UTF-8 or Windows-1252 alike; every scan stays within the text.

#include <cstddef>
#include <string_view>

namespace mainapp::exporting {

inline bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One attribute as typed: its name, and its value with the quotes around it (empty when it has
// no value).
struct TTypedAttribute {
    std::string_view Name;
    std::string_view Value;
};

// The end of a tag: one past its ">", or the text's end when none closes it (Closed false; the
// parser then drops the tag). SelfClosing: the ">" follows a "/" that is no part of a value.
struct TTagEnd {
    std::size_t End = 0;
    bool Closed = false;
    bool SelfClosing = false;
};

// Where a tag's name that begins at text[at] ends: at a blank, "/", ">" or the text's end.
std::size_t TagNameEnd(std::string_view text, std::size_t at);

// Reads the attributes of the tag whose name ends at text[at], calling visit(TTypedAttribute)
// for each in order; a value in quotes runs to the same quote whatever it holds, and a name's
// first character may be anything, "=" too. visit returns false to stop the reading: the result's
// End is then std::string_view::npos.
template <class Visit>
TTagEnd ReadTag(std::string_view text, std::size_t at, Visit&& visit) {
    const std::size_t n = text.size();
    TTagEnd result;
    result.End = n;
    while (true) {
        while (at < n && (IsTagBlank(text[at]) || text[at] == '/')) ++at;
        if (at >= n) return result;
        if (text[at] == '>') {
            result.End = at + 1;
            result.Closed = true;
            result.SelfClosing = text[at - 1] == '/';
            return result;
        }
        const std::size_t nameBegin = at++;
        while (at < n && !IsTagBlank(text[at]) && text[at] != '/' && text[at] != '>' && text[at] != '=') ++at;
        TTypedAttribute attribute{text.substr(nameBegin, at - nameBegin), {}};
        while (at < n && IsTagBlank(text[at])) ++at;
        if (at < n && text[at] == '=') {
            ++at;
            while (at < n && IsTagBlank(text[at])) ++at;
            const std::size_t valueBegin = at;
            if (at < n && (text[at] == '"' || text[at] == '\'')) {
                const std::size_t close = text.find(text[at], at + 1);
                at = close == std::string_view::npos ? n : close + 1;
            } else {
                while (at < n && !IsTagBlank(text[at]) && text[at] != '>') ++at;
            }
            attribute.Value = text.substr(valueBegin, at - valueBegin);
        }
        if (!visit(attribute)) {
            result.End = std::string_view::npos;
            return result;
        }
        if (at < n && text[at] == '>' && !attribute.Value.empty() && attribute.Value.front() != '"' &&
            attribute.Value.front() != '\'') {
            // An unquoted value ends at the ">" that closes the tag; a "/" before it is the value's.
            result.End = at + 1;
            result.Closed = true;
            return result;
        }
    }
}

// Where the text of an element read as text ends: at its first end tag ("</name" and a blank,
// "/" or ">"), or for a script at its last one (a script's text can hide an end tag from the
// parser), or at the text's end. Name in lower case.
std::size_t TextElementEnd(std::string_view text, std::size_t from, std::string_view name);

}  // namespace mainapp::exporting

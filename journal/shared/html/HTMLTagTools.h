#pragma once
// No type of its own: small free helpers, kept together because all of them work on tags as
// the suite writes them.
//
// Small helpers for the HTML the suite writes and reads: splitting a tag into its name and
// attributes, finding an attribute, removing quotes, reading an HTML colour, and building headings
// and italic lines. Strings are Windows-1252 bytes. None of them fails on odd input except
// HTMLColorToColor, which raises the conversion error for a colour that is not hexadecimal.

#include <cstdint>
#include <string>

#include "platform/core/Color.h"

namespace platform {
class TStrings;
}

namespace journal {

// A colour as the suite stores it: 0x00BBGGRR.
using platform::TColor;

// Splits Tag ("<NAME attr=value ...>") into its tokens: leading blanks and control characters,
// one leading "<" and one trailing ">" are removed, then the text is split at spaces. A name=value
// pair is one token; a value in double quotes keeps its quotes and may hold spaces. A last word
// that is neither followed by a space nor part of a name=value pair is left out when other tokens
// exist; a tag without any separator gives itself as the only token. Attributes is cleared first.
void ParseTagAttributes(const std::string& Tag, platform::TStrings& Attributes);

// Finds the first token (the tag name included) whose beginning equals Name, compared in capitals
// over the length of Name: "Content" also matches "CONTENTS=...". Value gets the token without its
// first Length(Name) + 1 characters (the name and the "="), quotes kept, or empty when the token is
// no longer than Name. Returns false and leaves Value untouched when no token matches.
bool FindTagAttribute(const platform::TStrings& Attributes, const std::string& Name,
                      std::string& Value);

// Removes one trailing, then one leading double or single quote; true when something remains.
bool StripQuotes(std::string& S);

// Reads an HTML colour "#RRGGBB" (optionally in double quotes; at least 7 characters in all) into
// Color as 0x00BBGGRR and returns true; any other length returns false with Color untouched.
// Six characters that are not all hexadecimal digits raise platform::EConvertError.
bool HTMLColorToColor(const std::string& Value, TColor& Color);

// "<H" + Level + ">" + Text + "</H" + Level + ">" + CR LF; Text is not encoded.
std::string HTMLHeading(const std::string& Text, char Level);

// "<I>" + Text + "</I><BR>" + CR LF; Text is not encoded.
std::string HTMLItalicLine(const std::string& Text);

}  // namespace journal

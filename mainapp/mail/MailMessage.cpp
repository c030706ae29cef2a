/*
 * Builds the header lines and the body of a mail from Windows-1252 texts. Names and the subject
 * are cut and blanked first and then, if not ASCII, turned into UTF-8 and wrapped as encoded
 * words; addresses are stripped and converted instead. The body is converted separately, and
 * PartType names the charset that BodyUtf8 produces, so the two must change together.
 */
#include "mainapp/mail/MailMessage.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/core/CodePage.h"

namespace mainapp::mail {
namespace {

// At most 45 bytes of UTF-8 per encoded word: 60 base64 characters, 72 with "=?UTF-8?B?" "?=".
constexpr std::size_t kWordBytes = 45;

std::string Base64(std::string_view bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes fill 24 bits, so the top six need no mask.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (i < bytes.size()) {
        // One or two bytes are left over, and "=" fills the group up to four characters: "M" (77)
        // gives the digits 19 and 16 and so "TQ==".
        const bool two = i + 1 < bytes.size();
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += two ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Cut to the longest text and blank every control character (CR and LF among them).
std::string CutAndBlank(std::string_view win1252) {
    // The cut comes before any conversion, so it counts Windows-1252 bytes, one a character, and
    // cannot split one.
    std::string text(win1252.substr(0, TMailMessage::kMaxTextLength));
    // Blanking line breaks keeps a name or subject from starting a header line of its own.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7F') c = ' ';
    return text;
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string EncodedWords(std::string_view utf8) {
    std::string out;
    std::size_t at = 0;
    while (at < utf8.size()) {
        // With 44 ASCII letters and then a two-byte character, end first falls on that character's
        // second byte and moves back to 44. A Windows-1252 character takes at most three bytes of
        // UTF-8, so end stays beyond at and the loop advances.
        std::size_t end = std::min(utf8.size(), at + kWordBytes);
        // Never split a character: back up to the start of a UTF-8 sequence.
        while (end < utf8.size() && end > at && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
        // Readers drop the blank between neighbouring encoded words, so the text joins up again.
        if (!out.empty()) out += ' ';
        out += "=?UTF-8?B?" + Base64(utf8.substr(at, end - at)) + "?=";
        at = end;
    }
    return out;
}

// A display name as a phrase: plain when it holds only atom characters and blanks, a quoted
// string when it holds specials, encoded words when it is not ASCII.
std::string Phrase(std::string_view win1252) {
    const std::string text = CutAndBlank(win1252);
    // Decided before the quoting below, because encoded words are not recognised inside a quoted
    // string.
    if (!IsAscii(text)) return EncodedWords(platform::Win1252ToUtf8(text));
    // A comma left unquoted in a name would read as the start of the next recipient.
    if (text.find_first_of("()<>[]:;@\\,.\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string EncodeHeaderText(std::string_view win1252) {
    const std::string text = CutAndBlank(win1252);
    if (IsAscii(text)) return text;
    return EncodedWords(platform::Win1252ToUtf8(text));
}

// Unlike CutAndBlank, this removes blanks and control characters altogether. Angle brackets go
// too, as FormatAddress puts its own pair around the result.
std::string CleanAddress(std::string_view win1252) {
    std::string address;
    for (char c : win1252.substr(0, TMailMessage::kMaxTextLength)) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7F || c == '<' || c == '>') continue;
        address += c;
    }
    return platform::Win1252ToUtf8(address);
}

std::string FormatAddress(const TMailAddress& address) {
    const std::string bare = "<" + CleanAddress(address.Address) + ">";
    if (address.Name.empty()) return bare;
    return Phrase(address.Name) + " " + bare;
}

// The names come from fixed tables because mail dates are in English whatever the locale. UTC
// matches the fixed "+0000"; time zero gives "Thu, 01 Jan 1970 00:00:00 +0000", 31 characters,
// which fits the buffer.
std::string FormatMailDate(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&t, &utc);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// The lines carry no line ends; the caller adds them. messageID is written as given, so it must
// already be in its final form.
std::vector<std::string> TMailMessage::HeaderLines(std::chrono::system_clock::time_point now,
                                                   const std::string& messageID) const {
    std::vector<std::string> lines;
    lines.push_back("Date: " + FormatMailDate(now));
    lines.push_back("From: " + FormatAddress(Sender));
    std::string to = "To: ";
    for (std::size_t i = 0; i < Recipients.size(); ++i) {
        if (i > 0) to += ", ";
        to += FormatAddress(Recipients[i]);
    }
    lines.push_back(to);
    lines.push_back("Subject: " + EncodeHeaderText(Subject));
    lines.push_back("Message-ID: " + messageID);
    return lines;
}

std::string TMailMessage::BodyUtf8() const { return platform::Win1252ToUtf8(Body); }

std::string TMailMessage::PartType() const {
    // Anything but exactly "text/html" is sent as plain text.
    return ContentType == "text/html" ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8";
}

}  // namespace mainapp::mail

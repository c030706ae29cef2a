#pragma once
// TMailMessage: one HTML mail as the mail dialog fills it, and the header lines that go with it.
//
// Every text is Windows-1252, as everywhere in the system; the message leaves as UTF-8. The
// header lines are written here, never by the sender's text:
// - Subject, sender and recipient names are cut to kMaxTextLength characters; CR and LF (and
//   every other control character) become blanks, so a text can never start a new header line
//   or a new command.
// - A text with characters outside ASCII becomes RFC 2047 encoded words (UTF-8, base64), each at
//   most 75 characters, on the one header line.
// - Addresses are cut to kMaxTextLength too; characters a bare address cannot hold ("<", ">",
//   blanks, control characters) are dropped from them.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "mainapp/mail/MailAddress.h"

namespace mainapp::mail {

class TMailMessage {
public:
    static constexpr std::size_t kMaxTextLength = 255;

    TMailAddress Sender;
    std::vector<TMailAddress> Recipients;
    std::string Subject;
    // The content type the dialog sets: "text/html" sends the body as one "text/html;
    // charset=UTF-8" part; anything else as "text/plain; charset=UTF-8".
    std::string ContentType = "text/plain";
    std::string Body;  // the text, lines ending in CR LF

    // The Date, From, To, Subject and Message-ID lines, without line ends. Now is the sending
    // time, printed in UTC.
    std::vector<std::string> HeaderLines(std::chrono::system_clock::time_point now, const std::string& messageID) const;
    // The body as it is sent: UTF-8.
    std::string BodyUtf8() const;
    // The MIME type of the body part.
    std::string PartType() const;
};

// A header text: cut, control characters blanked, encoded when it is not plain ASCII.
std::string EncodeHeaderText(std::string_view win1252);
// A bare address for the envelope and the headers, cut and cleaned (see above), as UTF-8.
std::string CleanAddress(std::string_view win1252);
// The address as a header shows it: "Name <address>" (the name quoted or encoded as it needs),
// or "<address>" without a name.
std::string FormatAddress(const TMailAddress& address);
// "Mon, 14 Dec 2026 21:10:49 +0000".
std::string FormatMailDate(std::chrono::system_clock::time_point when);

}  // namespace mainapp::mail

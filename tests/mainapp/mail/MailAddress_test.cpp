// The address parser's three forms, and the header lines a message gets.
#include <gtest/gtest.h>

#include <chrono>

#include "mainapp/mail/MailAddress.h"
#include "mainapp/mail/MailMessage.h"

namespace {

using mainapp::mail::ParseMailAddress;

// Checks the mail text helpers by value, without a connection. The first test splits address texts
// into name and address, the second feeds single texts through the header helpers, and the last
// builds a whole message and compares its header lines in order.
TEST(MailAddressTest, SplitsTheThreeForms) {
    struct Case {
        const char* text;
        const char* name;
        const char* address;
    };
    const Case cases[] = {
        {"Name <a@b>", "Name", "a@b"},
        {"  \"Ann Lee\"  < ann@example.org > ", "Ann Lee", "ann@example.org"},
        {"<a@b>", "", "a@b"},
        {"a@b (Name)", "Name", "a@b"},
        {" a@b ( Bob Ray ) ", "Bob Ray", "a@b"},
        {"a@b", "", "a@b"},
        {"  a@b  ", "", "a@b"},
        {"Name <a@b", "Name", "a@b"},  // an unclosed bracket takes the rest
        {"a@b (Name", "Name", "a@b"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const mainapp::mail::TMailAddress a = ParseMailAddress(c.text);
        // The text after each check names the failing row, and the loop still goes on to the other
        // rows.
        EXPECT_EQ(a.Name, c.name) << c.text;
        EXPECT_EQ(a.Address, c.address) << c.text;
    }
}

TEST(MailMessageTest, HeaderTextsAreCutBlankedAndEncoded) {
    EXPECT_EQ(mainapp::mail::EncodeHeaderText("A dream for you"), "A dream for you");
    // CR and LF each become one blank, hence two blanks here, and the text stays on a single
    // header line.
    EXPECT_EQ(mainapp::mail::EncodeHeaderText("one\r\nBcc: x@y"), "one  Bcc: x@y");
    EXPECT_EQ(mainapp::mail::EncodeHeaderText(std::string(300, 'x')), std::string(255, 'x'));
    // Windows-1252 E9 is "é", UTF-8 C3 A9.
    EXPECT_EQ(mainapp::mail::EncodeHeaderText("R\xE9ve"), "=?UTF-8?B?UsOpdmU=?=");
    // 46 bytes of UTF-8 make two words, never splitting a character.
    const std::string long1252(23, '\xE9');
    // The first word holds 22 whole characters, 44 bytes, which take 60 base64 characters. After
    // the 10 of "=?UTF-8?B?" its closing mark therefore starts at 70.
    EXPECT_EQ(mainapp::mail::EncodeHeaderText(long1252).find("?= =?UTF-8?B?"), 70u);
    EXPECT_EQ(mainapp::mail::CleanAddress("<a b@c\r\n>"), "ab@c");
    // A comma separates addresses in a header, so a name containing one has to be quoted.
    EXPECT_EQ(mainapp::mail::FormatAddress({"Doe, John", "j@d"}), "\"Doe, John\" <j@d>");
    EXPECT_EQ(mainapp::mail::FormatAddress({"", "j@d"}), "<j@d>");
    EXPECT_EQ(mainapp::mail::FormatAddress({"Ann", "a@b"}), "Ann <a@b>");
}

TEST(MailMessageTest, HeaderLinesInOrder) {
    mainapp::mail::TMailMessage message;
    message.Sender = {"Ann", "a@b"};
    message.Recipients = {{"", "c@d"}, {"Bob", "e@f"}};
    message.Subject = "Hi";
    // 1 March 2021 10:20:30 UTC, a Monday.
    const auto when = std::chrono::system_clock::from_time_t(1614594030);
    // The time and the message id are passed in, so the lines can be compared exactly.
    const std::vector<std::string> expected{"Date: Mon, 01 Mar 2021 10:20:30 +0000", "From: Ann <a@b>",
                                            "To: <c@d>, Bob <e@f>", "Subject: Hi", "Message-ID: <1@x>"};
    EXPECT_EQ(message.HeaderLines(when, "<1@x>"), expected);
    EXPECT_EQ(message.PartType(), "text/plain; charset=UTF-8");
    message.ContentType = "text/html";
    EXPECT_EQ(message.PartType(), "text/html; charset=UTF-8");
}

}  // namespace

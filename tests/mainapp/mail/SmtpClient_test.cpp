// The SMTP client against the capture server (tests/support/smtp_capture.py) on 127.0.0.1:
// what arrives (envelope, headers and body as Python's email package decodes them), TLS when
// offered and checked, and the failures the dialog shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainapp/mail/SmtpClient.h"
#include "tests/support/SmtpCapture.h"

namespace {

using mainapp::mail::TSmtpClient;
using testsupport::TSmtpCapture;
using TLines = std::vector<std::string>;

// Sends real messages through the client and compares what the capture server received with what
// was set. Each delivery test starts a server, points DefaultPort at its port, calls Send and then
// reads Mails(). The client's callbacks write to events_ and percents_, which shows the order of
// the phases and where an error falls among them. Send reports failure by throwing EMailError, and
// the same text goes to OnError. The fixture starts with a message that is ready to send, so a
// test changes only what it is about.
class SmtpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        message_.Sender = mainapp::mail::ParseMailAddress("Ann <ann@example.org>");
        message_.Recipients = {mainapp::mail::ParseMailAddress("bob@example.org")};
        message_.Subject = "A dream for you";
        message_.ContentType = "text/html";
        message_.Body = "<P>Flying</P>\r\n";
        client_.Server = "127.0.0.1";
        // The client gets a pointer, so later changes to message_ apply to the next Send without
        // setting it again. message_ is declared before client_ and so is destroyed after it.
        client_.MailMessage = &message_;
        client_.TimeOut = 10;
        client_.OnPrepare = [this] { events_.push_back("Preparing"); };
        client_.OnSending = [this] { events_.push_back("Sending"); };
        client_.OnClosing = [this] { events_.push_back("Closing"); };
        client_.OnClosed = [this] { events_.push_back("Closed"); };
        client_.OnError = [this](const std::string& text) { events_.push_back("Error: " + text); };
        // Progress goes to a list of its own, so the event list can be compared exactly however
        // many progress calls come.
        client_.OnProgress = [this](int percent) { percents_.push_back(percent); };
    }
    // The events without the progress.
    TLines Events() const { return events_; }

    mainapp::mail::TMailMessage message_;
    TSmtpClient client_;
    TLines events_;
    std::vector<int> percents_;
};

TEST_F(SmtpClientTest, DeliversToTheRecipientsInOrderWithTheEventsInOrder) {
    TSmtpCapture server;
    // A port of 0 ends the test here, before anything is sent.
    ASSERT_NE(server.Port(), 0);
    client_.DefaultPort = server.Port();
    // The addresses are deliberately not in alphabetical order (z, a, m), so a sorted list would
    // fail the check below.
    message_.Recipients = {mainapp::mail::ParseMailAddress("Zed <z@example.org>"), mainapp::mail::ParseMailAddress("a@example.org (Al)"),
                           mainapp::mail::ParseMailAddress("m@example.org")};
    int idles = 0;
    client_.OnIdle = [&idles] { ++idles; };
    client_.Send();
    EXPECT_EQ(Events(), (TLines{"Preparing", "Sending", "Closing", "Closed"}));
    ASSERT_FALSE(percents_.empty());
    EXPECT_EQ(percents_.back(), 100);
    EXPECT_GT(idles, 0);
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].RcptTos, (TLines{"z@example.org", "a@example.org", "m@example.org"}));
    EXPECT_EQ(mails[0].MailFrom, "ann@example.org");
    EXPECT_EQ(mails[0].Header("To"), (TLines{"Zed <z@example.org>, Al <a@example.org>, m@example.org"}));
    EXPECT_FALSE(mails[0].Tls);  // no STARTTLS offered: sent without
    EXPECT_EQ(mails[0].ContentType, "text/html");
    // The body was set with CRLF and is compared with LF, the form in which the server side hands
    // back the decoded text.
    EXPECT_EQ(mails[0].Body, "<P>Flying</P>\n");
    EXPECT_EQ(mails[0].Header("Date").size(), 1u);
    EXPECT_EQ(mails[0].Header("Message-ID").size(), 1u);
    EXPECT_FALSE(client_.Sending());
}

TEST_F(SmtpClientTest, SendersInTheThreeFormsAndAccentsArriveExactly) {
    TSmtpCapture server;
    ASSERT_NE(server.Port(), 0);
    client_.DefaultPort = server.Port();
    struct Case {
        const char* from;
        const char* header;
    };
    const Case cases[] = {{"Ann Lee <a@b.org>", "Ann Lee <a@b.org>"},
                          {"a@b.org (Ann Lee)", "Ann Lee <a@b.org>"},
                          {"a@b.org", "a@b.org"},
                          {"Ren\xE9" " <a@b.org>", "Ren\xC3\xA9 <a@b.org>"}};
    message_.Subject = "R\xEAve d'\xE9t\xE9";      // Windows-1252
    message_.Body = "<P>Caf\xE9 &#8364;</P>\r\n";  // the euro sign kept as a reference
    for (const Case& c : cases) {
        message_.Sender = mainapp::mail::ParseMailAddress(c.from);
        // The same client sends once per case, so this also covers using it again after a finished
        // Send.
        client_.Send();
    }
    const auto mails = server.Mails();
    // The count must hold before the loop, because mails[i] is matched with cases[i] by position.
    ASSERT_EQ(mails.size(), 4u);
    for (std::size_t i = 0; i < mails.size(); ++i) {
        EXPECT_EQ(mails[i].Header("From"), TLines{cases[i].header});
        EXPECT_EQ(mails[i].MailFrom, "a@b.org");
        EXPECT_EQ(mails[i].Header("Subject"), TLines{"R\xC3\xAAve d'\xC3\xA9t\xC3\xA9"});
        // The Windows-1252 byte E9 arrives as UTF-8 C3 A9, while the character reference passes
        // through as plain ASCII.
        EXPECT_EQ(mails[i].Body, "<P>Caf\xC3\xA9 &#8364;</P>\n");
    }
}

TEST_F(SmtpClientTest, ALongSubjectIsCutAndALineBreakNeverMakesAHeader) {
    TSmtpCapture server;
    ASSERT_NE(server.Port(), 0);
    client_.DefaultPort = server.Port();
    message_.Subject = std::string(300, 's');
    client_.Send();
    message_.Subject = "Hello\r\nBcc: eve@example.org\r\n\r\nbody";
    client_.Send();
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].Header("Subject"), TLines{std::string(255, 's')});
    // Each CR or LF turns into one blank: two after "Hello" and four before "body".
    EXPECT_EQ(mails[1].Header("Subject"), TLines{"Hello  Bcc: eve@example.org    body"});
    EXPECT_TRUE(mails[1].Header("Bcc").empty());
    // The recipients come from message_.Recipients, so an address inside the subject adds none.
    EXPECT_EQ(mails[1].RcptTos, TLines{"bob@example.org"});
}

TEST_F(SmtpClientTest, StartTlsWithATrustedCertificateDelivers) {
    // Declared before the server that uses its certificate and key, so it is destroyed after the
    // server.
    testsupport::TTestCertificates certificates;
    ASSERT_TRUE(certificates.Made());
    TSmtpCapture server(TSmtpCapture::TMode::Normal, certificates.Cert, certificates.Key);
    ASSERT_NE(server.Port(), 0);
    client_.DefaultPort = server.Port();
    // Makes the client accept the test authority that the next test leaves out.
    client_.CAFile = certificates.CA;
    client_.Send();
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].Tls);
}

TEST_F(SmtpClientTest, AnUntrustedCertificateIsAnErrorAndNothingIsDelivered) {
    testsupport::TTestCertificates certificates;
    ASSERT_TRUE(certificates.Made());
    TSmtpCapture server(TSmtpCapture::TMode::Normal, certificates.Cert, certificates.Key);
    ASSERT_NE(server.Port(), 0);
    client_.DefaultPort = server.Port();  // the system's store does not know the test authority
    EXPECT_THROW(client_.Send(), mainapp::mail::EMailError);
    EXPECT_TRUE(server.Mails().empty());
    // The count is asserted first because the lines below index into the list. The error is the
    // fifth event, after "Closed", so a handler showing a status ends on the error text and not on
    // the closing one.
    ASSERT_EQ(events_.size(), 5u);
    EXPECT_EQ(events_[3], "Closed");
    EXPECT_NE(events_[4].find("certificate"), std::string::npos) << events_[4];
}

TEST_F(SmtpClientTest, ASilentServerTimesOut) {
    TSmtpCapture server(TSmtpCapture::TMode::Silent);
    ASSERT_NE(server.Port(), 0);
    client_.DefaultPort = server.Port();
    // Shortens the fixture's limit of 10, since this test has to wait the whole time out.
    client_.TimeOut = 1;
    try {
        client_.Send();
        FAIL() << "sent to a silent server";
    } catch (const mainapp::mail::EMailError& e) {
        // The connect phase takes in the greeting: "Operation timed out ..." or "... timeout".
        EXPECT_NE(e.Message().find("time"), std::string::npos) << e.Message();
        // The handler and the caller get the same text, and the error is the last event.
        EXPECT_EQ(events_.back(), "Error: " + e.Message());
    }
    // A failed Send must also clear the sending state, or the client would look busy from then on.
    EXPECT_FALSE(client_.Sending());
}

TEST_F(SmtpClientTest, AClosedPortAndABadServerTextAreErrors) {
    client_.DefaultPort = testsupport::ClosedPort();
    EXPECT_THROW(client_.Send(), mainapp::mail::EMailError);
    EXPECT_NE(events_.back().find("Error: "), std::string::npos);
    // A port, a path or blanks in the server field never reach the connection.
    for (const char* server : {"127.0.0.1:25", "host/x", "a b", "", "smtp://x", "-x"}) {
        // Cleared for each name, so the count below belongs to this Send alone.
        events_.clear();
        client_.Server = server;
        EXPECT_THROW(client_.Send(), mainapp::mail::EMailError) << server;
        EXPECT_EQ(events_.size(), 2u) << server;  // Preparing, then the error: no connection
    }
    for (const char* server : {"mail.example.org", "127.0.0.1", "[::1]", "smtp_relay"})
        EXPECT_TRUE(TSmtpClient::IsValidServer(server)) << server;
}

TEST_F(SmtpClientTest, SendIsNotReentrant) {
    TSmtpCapture server;
    ASSERT_NE(server.Port(), 0);
    client_.DefaultPort = server.Port();
    int refused = 0;
    // OnIdle runs while the outer Send is still working, so the call in it is a nested one. The
    // exception is caught here so that it does not travel out through the outer Send.
    client_.OnIdle = [this, &refused] {
        try {
            client_.Send();
        } catch (const mainapp::mail::EMailError&) {
            ++refused;
        }
    };
    client_.Send();
    // Without this check the test would also pass if OnIdle had never run and no nested call had
    // been tried.
    EXPECT_GT(refused, 0);
    // The refused calls neither deliver a second message nor disturb the outer one.
    EXPECT_EQ(server.Mails().size(), 1u);
}

}  // namespace

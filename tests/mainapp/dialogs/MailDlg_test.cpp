// The mail dialog: the address list and settings it reads and writes, the checks before sending,
// and sending to the capture server (tests/support/smtp_capture.py) with the status it shows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <vector>

#include "mainapp/dialogs/MailBody.h"
#include "mainapp/dialogs/MailDlg.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/files/Streams.h"
#include "platform/ui/dialogs/InputQuery.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "tests/support/SmtpCapture.h"
#include "tests/support/TempFolder.h"

namespace {

using mainapp::TMailDlg;
using platform::ui::FromQString;
using TLines = std::vector<std::string>;

// Empty notes leave the document's lines bare. Notes with text put the HTML opening, their own
// paragraphs and the rule in front, a blank line starting a new paragraph and a single line end
// staying inside one.
TEST(MailBodyTest, NotesBecomeParagraphsBeforeTheRuleAndTheDocument) {
    // The length counts 25 bytes of markup, the NUL and 7 more, so the bytes after the NUL really
    // are in the string. Neither result holds them: the document ends at the NUL.
    const std::string document("<P>Flying</P>\n<P>over</P>\0garbage", 33);
    EXPECT_EQ(mainapp::ComposeMailBody(document, ""), "<P>Flying</P>\r\n<P>over</P>\r\n");
    EXPECT_EQ(mainapp::ComposeMailBody(document, "First part\nstill first\n\nSecond"),
              "<HTML><BODY>\r\n"
              "<P>First part\r\nstill first</P>\r\n\r\n<P>Second</P>\r\n\r\n"
              "\r\n\r\n<P><HR><P>\r\n\r\n"
              "<P>Flying</P>\r\n<P>over</P>\r\n");
}

// The document is read as lines, each ending in CR LF whatever ended it, a last line without its
// end getting one.
TEST(MailBodyTest, TheDocumentsLinesEndInCrLf) {
    // CR followed by LF is one line end, but LF followed by CR is two. So the four ends between a
    // and b in the fifth case give a, three empty lines and b.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\r\n", "a\r\n"},
        {"a\rb\nc\r\nd", "a\r\nb\r\nc\r\nd\r\n"},
        {"a\n\n\r\rb", "a\r\n\r\n\r\n\r\nb\r\n"},
        {"\r\n", "\r\n"},
        {"a\n\r", "a\r\n\r\n"},
    };
    for (const auto& [document, lines] : cases) {
        SCOPED_TRACE(document);
        EXPECT_EQ(mainapp::ComposeMailBody(document, ""), lines);
    }
}

// Notes are typed text, shown as they were typed; the document's links go out only for web and
// mail addresses.
TEST(MailBodyTest, NotesAreEscapedAndOnlyWebAndMailLinksGoOut) {
    // Three links: a script, a file path and a web address. The result keeps the text of all three
    // but the HREF of the last alone, so the sender's folder names stay out of the mail.
    const std::string document =
        "<P><A HREF=\"javascript:alert(1)\">run</A> <A HREF=\"/home/ann/Pictures/owl.wav\">owl.wav</A> "
        "<A HREF=\"https://example.org/\">site</A></P>";
    EXPECT_EQ(mainapp::ComposeMailBody(document, "3 < 4 & 5 > 2\n\n<script>alert(1)</script>"),
              "<HTML><BODY>\r\n"
              "<P>3 &lt; 4 &amp; 5 &gt; 2</P>\r\n\r\n<P>&lt;script&gt;alert(1)&lt;/script&gt;</P>\r\n\r\n"
              "\r\n\r\n<P><HR><P>\r\n\r\n"
              "<P><A>run</A> <A>owl.wav</A> <A HREF=\"https://example.org/\">site</A></P>\r\n");
}

class MailDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stands in for the message boxes, which would wait for a user, and answers OK. The call
        // hands back the presenter it replaces, kept for TearDown.
        previous_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            Messages.push_back(r.Text);
            return static_cast<int>(platform::ui::mrOk);
        });
        // Records caption, prompt and the text offered for editing as one string, then plays the
        // next of Answers. With none left it returns false, as a cancelled query would.
        previousInput_ = platform::ui::SetInputPresenter([this](const platform::ui::TInputRequest& r, std::string& v) {
            Queries.push_back(r.Caption + "|" + r.Prompt + "|" + v);
            if (Answers.empty()) return false;
            v = Answers.front();
            Answers.erase(Answers.begin());
            return true;
        });
    }
    void TearDown() override {
        // Both presenters capture this fixture, which GoogleTest destroys after the test, so they
        // must be taken out before then.
        platform::ui::SetMessagePresenter(previous_);
        platform::ui::SetInputPresenter(previousInput_);
    }
    std::string AddressFile() const { return folder_.path + "Addres.txt"; }
    std::string IniFile() const { return folder_.path + "Dravona.ini"; }
    static TLines Lines(const QListWidget& list) {
        TLines lines;
        for (int i = 0; i < list.count(); ++i)
            lines.push_back((list.item(i)->checkState() == Qt::Checked ? "[x] " : "[ ] ") +
                            FromQString(list.item(i)->text()));
        return lines;
    }
    // Compares the whole line, display name included, and adds to the marks already set. A line
    // that is not in the list changes nothing.
    static void Check(QListWidget& list, const std::string& line) {
        for (int i = 0; i < list.count(); ++i)
            if (FromQString(list.item(i)->text()) == line) list.item(i)->setCheckState(Qt::Checked);
    }
    std::string Status(const TMailDlg& dialog) const { return FromQString(dialog.EmailPanel()->text()); }

    testsupport::TTempFolder folder_{"maildlg"};
    std::vector<std::string> Messages, Queries, Answers;
    platform::ui::MessagePresenter previous_;
    platform::ui::InputPresenter previousInput_;
};

TEST_F(MailDlgTest, FirstUseShowsThePresetCheckedAndClosingKeepsTheListWithoutMarks) {
    {
        TMailDlg dialog(AddressFile(), IniFile());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Mail A Dream"));
        // With no address file yet, the list holds the preset line, already checked. Tests below
        // rely on it as their recipient.
        EXPECT_EQ(Lines(*dialog.Recipients()), TLines{"[x] Dravona <dreams@example.org>"});
        EXPECT_EQ(FromQString(dialog.SubjectEdit()->text()), "A dream for you");
        EXPECT_TRUE(dialog.ServerEdit()->text().isEmpty());
        // One answer per click: the first is trimmed at both ends, the second is all blanks and is
        // dropped, though its click still asks.
        Answers = {"  zoe@example.org  ", "   "};
        dialog.AddBtnClick();
        dialog.AddBtnClick();  // blanks add nothing
        EXPECT_EQ(Queries, (TLines{"New Email Address|Address:|", "New Email Address|Address:|"}));
        Check(*dialog.Recipients(), "zoe@example.org");
        dialog.ServerEdit()->setText(" mail.example.org ");
        dialog.FromEdit()->setText("Ann <ann@example.org>");
        dialog.reject();  // Escape
    }
    // Checked and unchecked lines are stored alike, so neither the preset's mark nor the one just
    // set comes back in the second dialog.
    EXPECT_EQ(folder_.Read("Addres.txt"), "Dravona <dreams@example.org>\r\nzoe@example.org\r\n");
    platform::TIniFile ini(IniFile());
    EXPECT_EQ(ini.ReadString("Email", "Server", "?"), " mail.example.org ");  // as typed
    EXPECT_EQ(ini.ReadString("Email", "From", "?"), "Ann <ann@example.org>");

    TMailDlg again(AddressFile(), IniFile());
    EXPECT_EQ(Lines(*again.Recipients()), (TLines{"[ ] Dravona <dreams@example.org>", "[ ] zoe@example.org"}));
    EXPECT_EQ(FromQString(again.FromEdit()->text()), "Ann <ann@example.org>");
    again.Recipients()->setCurrentRow(0);
    Answers = {"Dravona <other@example.org>"};
    again.EditBtnClick();
    EXPECT_EQ(Queries.back(), "Edit Email Address|Address:|Dravona <dreams@example.org>");
    again.Recipients()->setCurrentRow(1);
    again.DeleteBtnClick();
    EXPECT_EQ(Lines(*again.Recipients()), TLines{"[ ] Dravona <other@example.org>"});
}

TEST_F(MailDlgTest, MissingServerSenderOrRecipientsSendNothing) {
    // Each send puts right what the one before was refused for, so the three messages also show
    // the order of the checks: server, sender, recipients.
    TMailDlg dialog(AddressFile(), IniFile());
    dialog.Client().DefaultPort = testsupport::ClosedPort();  // nothing may connect anyway
    dialog.ServerEdit()->setText("   ");
    dialog.SendBtnClick();
    dialog.ServerEdit()->setText("127.0.0.1");
    // A name with empty angle brackets holds no address, so the sender still counts as missing.
    dialog.FromEdit()->setText("Ann <>");
    dialog.SendBtnClick();
    dialog.FromEdit()->setText("ann@example.org");
    dialog.Recipients()->item(0)->setCheckState(Qt::Unchecked);
    dialog.SendBtnClick();
    EXPECT_EQ(Messages, (TLines{"The SMTP server addres is missing. Please go to\r\n\"Technical\" tab and fill in the "
                                "correct address\r\nor name. Consult your ISP data if necessary.",
                                "You forgot to add your own address. Please go\r\nto the \"Techninal\" tab and fill "
                                "in the from field.",
                                "You did not add or check any recipients to which\r\nyou want to send this email."}));
    EXPECT_TRUE(Status(dialog).empty());
}

TEST_F(MailDlgTest, SendsToTheCheckedLinesInOrderAndShowsClosed) {
    testsupport::TSmtpCapture server;
    ASSERT_NE(server.Port(), 0);
    // Ann's line is last in the file but first in the sorted list, so the recipients' order below
    // tells the two apart. The file's first line stays unchecked and must get no mail.
    folder_.Write("Addres.txt", "b@example.org\r\nc@example.org\r\nAnn <a@example.org>\r\n");
    ::setenv("DRAVONA_TEST_SMTP_PORT", std::to_string(server.Port()).c_str(), 1);
    // The constructor takes the port from the environment into the client's DefaultPort, so the
    // variable must be set before this line. It is removed right after, which keeps it from other
    // tests' dialogs.
    TMailDlg dialog(AddressFile(), IniFile());
    ::unsetenv("DRAVONA_TEST_SMTP_PORT");
    EXPECT_EQ(dialog.Client().DefaultPort, server.Port());
    // The single byte E9 is the accented letter in Latin-1. The captured body has C3 A9 in its
    // place, as the mail goes out in UTF-8.
    const std::string document = "<P>Caf\xE9</P>";
    platform::TStringStream body(document + std::string(1, '\0'));
    dialog.SetBody(&body);
    Check(*dialog.Recipients(), "Ann <a@example.org>");
    Check(*dialog.Recipients(), "c@example.org");
    dialog.ServerEdit()->setText("127.0.0.1");
    dialog.FromEdit()->setText(QStringLiteral("R\u00e9my <r@example.org>"));
    dialog.SubjectEdit()->setText(QStringLiteral("Un r\u00eave"));
    dialog.Notes()->setPlainText(QStringLiteral("Voil\u00e0\n\nBye"));
    dialog.SendBtnClick();
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Status(dialog), "Closed");
    EXPECT_EQ(dialog.ProgressBar1()->value(), 0);
    EXPECT_TRUE(dialog.CloseBtn()->isEnabled());
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].RcptTos, (TLines{"a@example.org", "c@example.org"}));  // the list's sorted order
    EXPECT_EQ(mails[0].Header("From"), TLines{"R\xC3\xA9my <r@example.org>"});
    EXPECT_EQ(mails[0].Header("Subject"), TLines{"Un r\xC3\xAAve"});
    // The capture gives lines with a bare LF where the composed body has CR LF. The NUL closing
    // the document is gone.
    EXPECT_EQ(mails[0].Body,
              "<HTML><BODY>\n<P>Voil\xC3\xA0</P>\n\n<P>Bye</P>\n\n\n\n<P><HR><P>\n\n<P>Caf\xC3\xA9</P>\n");
}

// The sent document is rebuilt by the allow-list of what leaves the program: no script, handler,
// frame, comment or foreign link reaches the recipient, whatever form it was written in.
TEST_F(MailDlgTest, TheSentDocumentCarriesNoScript) {
    testsupport::TSmtpCapture server;
    ASSERT_NE(server.Port(), 0);
    folder_.Write("Addres.txt", "b@example.org\r\n");
    ::setenv("DRAVONA_TEST_SMTP_PORT", std::to_string(server.Port()).c_str(), 1);
    TMailDlg dialog(AddressFile(), IniFile());
    ::unsetenv("DRAVONA_TEST_SMTP_PORT");
    // Unwanted parts in forms a plain text search could miss: mixed letter case, an unquoted
    // handler, a slash in place of the blank, and a scheme with one letter written as an entity
    // (hex 61 is a).
    const std::string document =
        "<P>Hi<ScRiPt>alert(1)</script><img src=x onerror=alert(1)><a/href=\"jav&#x61;script:alert(1)\">x</a>"
        "<iframe src=\"data:text/html,x\"></iframe><!-- c --><meta http-equiv=refresh content=\"0;url=javascript:1\">"
        "<A HREF=\"/home/ann/Pictures/owl.wav\">owl</A></P>";
    platform::TStringStream body(document + std::string(1, '\0'));
    dialog.SetBody(&body);
    Check(*dialog.Recipients(), "b@example.org");
    dialog.ServerEdit()->setText("127.0.0.1");
    dialog.FromEdit()->setText("r@example.org");
    dialog.SendBtnClick();
    EXPECT_TRUE(Messages.empty());
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    // The script goes together with its contents. The image and the links stay as tags, stripped
    // to what is allowed: a quoted SRC, and no HREF on either link, whose texts x and owl survive.
    EXPECT_EQ(mails[0].Body, "<P>Hi<IMG SRC=\"x\"><A>x</a><A>owl</A></P>\n");
}

TEST_F(MailDlgTest, AFailureShowsTheErrorAndTheDialogStaysUsable) {
    TMailDlg dialog(AddressFile(), IniFile());
    dialog.Client().DefaultPort = testsupport::ClosedPort();
    dialog.ServerEdit()->setText("127.0.0.1");
    dialog.FromEdit()->setText("ann@example.org");
    dialog.show();
    dialog.SendBtnClick();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Status(dialog), Messages[0]);  // the transfer's own text, in the status and the box
    EXPECT_TRUE(dialog.CloseBtn()->isEnabled());
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(MailDlgTest, EscapeCloseAndTheCloseBoxDoNothingWhileSending) {
    // This server does not answer, which keeps the transfer waiting until TimeOut ends it and
    // leaves a stretch of time in which to try closing.
    testsupport::TSmtpCapture silent(testsupport::TSmtpCapture::TMode::Silent);
    ASSERT_NE(silent.Port(), 0);
    TMailDlg dialog(AddressFile(), IniFile());
    dialog.Client().DefaultPort = silent.Port();
    dialog.Client().TimeOut = 2;
    dialog.ServerEdit()->setText("127.0.0.1");
    dialog.FromEdit()->setText("ann@example.org");
    dialog.show();
    // Each starts at the value the checks below refuse, so the test also fails if the timer never
    // fires.
    bool tried = false, closeEnabled = true, stillSending = false;
    // Runs inside the transfer's event pump.
    QTimer::singleShot(0, &dialog, [&] {
        tried = true;
        closeEnabled = dialog.CloseBtn()->isEnabled();
        // Three ways to close, then a second send. If that one started a transfer of its own, its
        // failure would add to the single message expected below.
        dialog.reject();
        dialog.close();
        dialog.CloseBtn()->click();
        dialog.SendBtnClick();
        stillSending = dialog.Sending() && dialog.isVisible();
    });
    // Returns when the transfer has ended. It handles events while it waits, so the timer's
    // function runs before this line is done.
    dialog.SendBtnClick();
    EXPECT_TRUE(tried);
    EXPECT_FALSE(closeEnabled);
    EXPECT_TRUE(stillSending);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(Messages.size(), 1u);  // the time-out only
    EXPECT_NE(Messages[0].find("time"), std::string::npos) << Messages[0];
    EXPECT_EQ(Status(dialog), Messages[0]);
    EXPECT_FALSE(folder_.Exists("Addres.txt"));  // never closed
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(folder_.Exists("Addres.txt"));
}

TEST_F(MailDlgTest, AnAddressListThatCannotBeWrittenIsReportedAndKept) {
    // Made read-only once it is written, so the dialog can load the list but not store the new
    // line.
    folder_.Write("Addres.txt", "old@example.org\r\n");
    ::chmod(AddressFile().c_str(), 0444);
    {
        TMailDlg dialog(AddressFile(), IniFile());
        Answers = {"new@example.org"};
        dialog.AddBtnClick();
        dialog.FromEdit()->setText("me@example.org");
        dialog.accept();
    }
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("Addres.txt"), std::string::npos) << Messages[0];
    // The failed write leaves the old list whole, not emptied or cut short, and does not keep the
    // settings from being stored.
    EXPECT_EQ(folder_.Read("Addres.txt"), "old@example.org\r\n");
    EXPECT_EQ(platform::TIniFile(IniFile()).ReadString("Email", "From", "?"), "me@example.org");
}

}  // namespace

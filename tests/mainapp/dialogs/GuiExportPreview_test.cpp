// The quick preview in the real program on a private X server: F6 on the demo journal shows
// "Dravona - Quick Preview" with the current dream, Save As writes the typed name as a web page,
// and closing the preview keeps its options in Dravona.ini; a style chosen in the preview's combo
// repaints the view in its colours; Email delivers the document to a capture mail server; Print
// and the main window's Ctrl+P print to a PDF file (the current printer's test hook); three dreams
// selected in the grid are one page and one print, in journal order.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/dataset/StrataTable.h"
#include "mainapp/startup/ChapterUpgrade.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SmtpCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServer.h"
#include "tests/mainapp/support/DravonaProgramTest.h"
#include "tests/mainapp/support/XClipboard.h"
#include "tools/datagen/DataGen.h"

namespace {

using mainapptest::ReadFile;

class GuiExportPreview : public mainapptest::TDravonaProgramTest {
protected:
    GuiExportPreview() : TDravonaProgramTest("dravona-export") {}
    void SetUp() override {
        MakeProgramFolder();
        if (IsSkipped()) return;
        StartDisplay();
    }

    // Waits until no window titled by the pattern shows; false when one still does after 60 s.
    // A modal dialog takes every click and key of the windows below it for as long as the X
    // server shows it, even after the program has closed it: input for the window below waits
    // for this.
    bool WindowGone(const std::string& pattern) const { return server_->WaitWindowGone(pattern); }
    bool PreviewGone() const { return WindowGone("^Dravona - Quick Preview$"); }
    // Closes the mail dialog with Escape, then the preview and the program with Ctrl+Q: the main
    // window takes keys again only once the modal preview is gone, and the program ends cleanly.
    void CloseMailPreviewAndProgram(const std::string& mail, const std::string& preview, const std::string& window,
                                    testsupport::TChildProcess& dravona) {
        Key(mail, "Escape", 10, 10);
        ASSERT_TRUE(WindowGone("^Mail A Dream$"));
        Key(preview, "ctrl+q", 300, 300);
        ASSERT_TRUE(PreviewGone());
        Key(window, "ctrl+q");
        EXPECT_EQ(dravona.Wait(60000), 0);
    }
    // Types NAME into the Save As dialog that shows as SAVE and accepts it; returns once the
    // dialog is gone and the file the program writes exists, false when either does not happen
    // within a minute.
    bool SaveAs(const std::string& save, const std::string& name, const std::string& file) const {
        // The dialog's file name field has the focus once the dialog has it.
        x_->Focus(save);
        x_->KeysTo(save, "ctrl+a");
        x_->Type(name);
        x_->Keys("Return");
        return WindowGone("^Save As$") && WaitForFile(file, 60000);
    }
    // The mail server and the sender as an earlier session kept them.
    void KeepMailSettings() const {
        std::ofstream ini(folder_.path + "Dreamers/Demo/Dravona.ini", std::ios::app);
        ini << "\r\n[Email]\r\nServer=127.0.0.1\r\nFrom=Demo <demo@example.org>\r\n";
    }
    // The preview's "&Email..." through its File menu: the mail dialog's window, "" when it did not
    // show within a minute. The key goes once the menu shows as a window of its own (a key sent
    // before it is open would go to the preview; a repaint of the preview is no sign of it).
    std::string OpenMailDialog(const std::string& preview) const {
        const std::vector<std::string> before = x_->VisibleWindows();
        Key(preview, "alt+f", 300, 300);
        std::string menu;
        const bool opened = testsupport::WaitUntil(
            [&] {
                for (const std::string& id : x_->VisibleWindows())
                    if (std::find(before.begin(), before.end(), id) == before.end()) menu = id;
                return !menu.empty();
            },
            60000, 50);
        if (!opened) return "";
        x_->Keys("e");
        return server_->FindWindow("^Mail A Dream$", true, 60000);
    }
    // The capture server's mails once one came, or all it has after a minute.
    static std::vector<testsupport::TCapturedMail> MailsWhenSent(testsupport::TSmtpCapture& capture) {
        testsupport::WaitUntil([&] { return !capture.Mails().empty(); }, 60000, 50);
        return capture.Mails();
    }

    // Stores text as the description of "Fire in the mountains", the dream the program starts on,
    // as an imported document or a restored archive could have left it.
    void SetFireDescription(const std::string& text) {
        const std::string journal = folder_.path + "Dreamers/Demo/Journal/";
        OpenEngine();
        {
            const std::int32_t description = mainapp::DescriptionChapterID(journal);
            ASSERT_NE(description, 0);
            engine::TStrataTable entries, texts;
            entries.SetDatabaseName(journal);
            entries.SetTableName("Journal.DAT");
            entries.Open();
            ASSERT_TRUE(entries.Locate("Title", platform::Variant(std::string("Fire in the mountains")), 0));
            const std::int32_t fire = entries.FieldByName("JournalID")->AsInteger();
            texts.SetDatabaseName(journal);
            texts.SetTableName("TextField.DAT");
            texts.Open();
            ASSERT_TRUE(texts.FindKey({platform::Variant(fire), platform::Variant(description)}));
            texts.Edit();
            texts.FieldByName("Description")->SetAsString(text);
            texts.Post();
        }
        CloseEngine();
    }

    // Opens the Quick Preview from the main window with F6; "" when it does not show.
    std::string OpenPreview(const std::string& window) {
        Key(window, "F6");
        return server_->FindWindow("^Dravona - Quick Preview$", true, 60000);
    }

    // The folder the tests leave their screenshots and saved pages in.
    static std::string Artifacts() {
        const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/export";
        QDir().mkpath(QString::fromStdString(artifacts));
        return artifacts;
    }

    // Waits until the file exists (the program writes it in its own time).
    static bool WaitForFile(const std::string& name, int timeoutMs = 20000) {
        return testsupport::WaitUntil([&] { return ::access(name.c_str(), F_OK) == 0; }, timeoutMs, 50);
    }

};

TEST_F(GuiExportPreview, F6ShowsThePreviewSaveAsWritesThePageAndClosingKeepsTheOptions) {
    auto dravona = Start();
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "");
    const std::string preview = OpenPreview(window);
    ASSERT_NE(preview, "");
    const std::string artifacts = Artifacts();
    const QImage screen = server_->ScreenWhen([](const QImage& image) { return !image.isNull(); });
    screen.save(QString::fromStdString(artifacts + "/quick-preview.png"));

    // Save As with a typed name: ".html" is added.
    Key(preview, "ctrl+s", 300, 300);
    const std::string save = server_->FindWindow("^Save As$", true, 60000);
    ASSERT_NE(save, "");
    const std::string target = folder_.path + "mydreams";
    ASSERT_TRUE(SaveAs(save, target, target + ".html"));
    const std::string page = ReadFile(target + ".html");
    EXPECT_EQ(page.rfind("<H2>", 0), 0u) << page.substr(0, 200);
    EXPECT_EQ(page.find('\0'), std::string::npos);

    // E&xit closes the preview, which keeps its options; the main window goes on.
    Key(preview, "ctrl+q", 300, 300);
    const std::string ini = folder_.path + "Dreamers/Demo/Dravona.ini";
    testsupport::WaitUntil([&] { return ReadFile(ini).find("[Preview]") != std::string::npos; }, 60000, 50);
    EXPECT_NE(ReadFile(ini).find("[Preview]"), std::string::npos);
    ASSERT_TRUE(PreviewGone());
    Key(window, "ctrl+q");
    EXPECT_EQ(dravona->Wait(60000), 0);
}

// The screen holds a pixel of exactly this colour.
bool HasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    return false;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST_F(GuiExportPreview, AnotherStyleRepaintsTheView) {
    auto dravona = Start();
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "");
    const std::string preview = OpenPreview(window);
    ASSERT_NE(preview, "");
    const std::string artifacts = Artifacts();
    // The shipped "Classic" first, then "Evening" from the combo: its dark background shows.
    const QRgb evening = qRgb(0x1E, 0x22, 0x40);
    ASSERT_FALSE(HasColour(server_->ScreenWhen([](const QImage& image) { return !image.isNull(); }), evening));
    x_->ClickIn(preview, 190, 38);
    x_->Keys("Down Return", 100);
    const QImage styled = server_->ScreenWhen([&](const QImage& image) { return HasColour(image, evening); }, 60000);
    styled.save(QString::fromStdString(artifacts + "/quick-preview-evening.png"));
    EXPECT_TRUE(HasColour(styled, evening));

    Key(preview, "ctrl+s", 300, 300);
    const std::string save = server_->FindWindow("^Save As$", true, 60000);
    ASSERT_NE(save, "");
    const std::string target = folder_.path + "evening";
    ASSERT_TRUE(SaveAs(save, target, target + ".html"));
    const std::string page = ReadFile(target + ".html");
    // Pages carry no style: the style is the preview's own.
    EXPECT_EQ(page.rfind("<H2>Fire in the mountains</H2>", 0), 0u) << page.substr(0, 400);

    // Closing keeps the chosen style as the active one.
    Key(preview, "ctrl+q", 300, 300);
    const std::string styles = folder_.path + "Dreamers/Demo/DocStyles.ini";
    testsupport::WaitUntil([&] { return ReadFile(styles).find("No=1") != std::string::npos; }, 60000, 50);
    EXPECT_NE(ReadFile(styles).find("No=1"), std::string::npos) << ReadFile(styles);
    ASSERT_TRUE(PreviewGone());
    Key(window, "ctrl+q");
    EXPECT_EQ(dravona->Wait(60000), 0);
}

// Window coordinates in "Mail A Dream": the Message page's tab and its notes.
constexpr int kMessageTabX = 84, kMessageTabY = 25, kNotesX = 200, kNotesY = 150;

TEST_F(GuiExportPreview, EmailDeliversTheDocumentToTheMailServer) {
    testsupport::TSmtpCapture capture;
    ASSERT_NE(capture.Port(), 0);
    KeepMailSettings();
    auto dravona = Start({{"DRAVONA_TEST_SMTP_PORT", std::to_string(capture.Port())}});
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "");
    const std::string preview = OpenPreview(window);
    ASSERT_NE(preview, "");
    const std::string mail = OpenMailDialog(preview);
    ASSERT_NE(mail, "");
    const std::string artifacts = Artifacts();
    server_->Screen().save(QString::fromStdString(artifacts + "/quick-preview-mail.png"));
    // Send, the first button under the pages.
    x_->ClickIn(mail, 50, 322);
    const auto mails = MailsWhenSent(capture);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].RcptTos, std::vector<std::string>{"dreams@example.org"});
    EXPECT_NE(mails[0].Body.find("<H2>"), std::string::npos) << mails[0].Body.substr(0, 200);
    EXPECT_NE(mails[0].Body.find("Fire in the mountains"), std::string::npos);
    EXPECT_EQ(mails[0].Body.find('\0'), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(CloseMailPreviewAndProgram(mail, preview, window, *dravona));
}

// The mail as the user sends it: notes typed with what looks like markup arrive as the text that
// was typed, and of the dream's links only the web address goes out.
TEST_F(GuiExportPreview, TypedNotesArriveAsTextAndOnlyWebLinksGoOut) {
    testsupport::TSmtpCapture capture;
    ASSERT_NE(capture.Port(), 0);
    KeepMailSettings();
    // The current dream's description with the links a user might have pasted.
    ASSERT_NO_FATAL_FAILURE(SetFireDescription(
        "<P>A fire. <A HREF=\"javascript:alert(1)\">Run</A> or <A HREF=\"https://example.org/fire\">read</A>.</P>"));
    auto dravona = Start({{"DRAVONA_TEST_SMTP_PORT", std::to_string(capture.Port())}});
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "");
    const std::string preview = OpenPreview(window);
    ASSERT_NE(preview, "");
    const std::string mail = OpenMailDialog(preview);
    ASSERT_NE(mail, "");
    // The Message page, then the notes.
    const QImage toPage = server_->Screen();
    x_->ClickIn(mail, kMessageTabX, kMessageTabY);
    server_->ScreenWhen([&](const QImage& s) { return s != toPage; });
    x_->ClickIn(mail, kNotesX, kNotesY);
    x_->Type("3 < 4 & 5 > 2");
    x_->Keys("Return Return");
    x_->Type("<script>alert(1)</script>");
    const std::string artifacts = Artifacts();
    server_->Screen().save(QString::fromStdString(artifacts + "/mail-notes.png"));
    x_->ClickIn(mail, 50, 322);
    const auto mails = MailsWhenSent(capture);
    ASSERT_EQ(mails.size(), 1u);
    const std::string& body = mails[0].Body;
    EXPECT_NE(body.find("<P>3 &lt; 4 &amp; 5 &gt; 2</P>"), std::string::npos) << body;
    EXPECT_NE(body.find("<P>&lt;script&gt;alert(1)&lt;/script&gt;</P>"), std::string::npos) << body;
    EXPECT_EQ(body.find("<script>"), std::string::npos) << body;
    EXPECT_EQ(body.find("javascript:"), std::string::npos) << body;
    EXPECT_NE(body.find("<A>Run</A> or <A HREF=\"https://example.org/fire\">read</A>"), std::string::npos) << body;
    ASSERT_NO_FATAL_FAILURE(CloseMailPreviewAndProgram(mail, preview, window, *dravona));
}

// A description an import could have left: a format of 2,000 attributes opened again in 5,000
// paragraphs, then a megabyte of paragraphs. The preview shows its first 500,000 characters
// under a line that says so, in seconds, and the mail carries the whole document without the
// attributes.
TEST_F(GuiExportPreview, AHostileDescriptionIsPreviewedInPartAndMailedWhole) {
    testsupport::TSmtpCapture capture;
    ASSERT_NE(capture.Port(), 0);
    KeepMailSettings();
    std::string description = "<P>The long night.</P><p><b";
    for (int i = 0; i < 2000; ++i) description += " a" + std::to_string(i);
    description += ">";
    for (int i = 0; i < 5000; ++i) description += "<p>x</p>";
    description += "</b>";
    for (int i = 0; i < 40000; ++i) description += "<P>A line of the long dream " + std::to_string(i);
    ASSERT_NO_FATAL_FAILURE(SetFireDescription(description));
    auto dravona = Start({{"DRAVONA_TEST_SMTP_PORT", std::to_string(capture.Port())}});
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "");
    const std::string preview = OpenPreview(window);
    ASSERT_NE(preview, "");
    const std::string artifacts = Artifacts();
    // The preview's white page covers the screen's left edge, where nothing of the main window is.
    const QImage shown = server_->ScreenWhen(
        [](const QImage& image) { return !image.isNull() && (image.pixel(12, 300) & 0xFFFFFF) == 0xFFFFFF; }, 60000);
    shown.save(QString::fromStdString(artifacts + "/quick-preview-long.png"));
    EXPECT_EQ(shown.pixel(12, 300) & 0xFFFFFF, 0xFFFFFFu);
    const std::string mail = OpenMailDialog(preview);
    ASSERT_NE(mail, "");
    server_->Screen().save(QString::fromStdString(artifacts + "/quick-preview-long-mail.png"));
    x_->ClickIn(mail, 50, 322);
    const auto mails = MailsWhenSent(capture);
    ASSERT_EQ(mails.size(), 1u);
    const std::string& body = mails[0].Body;
    EXPECT_GT(body.size(), 1000000u);
    EXPECT_NE(body.find("<P>The long night.</P><p><B><p>x</p>"), std::string::npos) << body.substr(0, 400);
    EXPECT_NE(body.find("<P>A line of the long dream 39999"), std::string::npos);
    EXPECT_EQ(body.find("a1999"), std::string::npos);
    EXPECT_EQ(body.find("too long for the preview"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(CloseMailPreviewAndProgram(mail, preview, window, *dravona));
}

// Print after Printer Setup chose printing to a file asks for the file, in the user's documents
// folder, and writes the file named there: the name Printer Setup showed is left alone. The next
// save dialog starts where that went.
TEST_F(GuiExportPreview, PrintToAFileAsksForTheFileInTheDocumentsFolder) {
    const std::string home = folder_.path + "home";
    ::mkdir(home.c_str(), 0700);
    ::mkdir((home + "/Documents").c_str(), 0700);
    auto dravona = Start({{"HOME", home}});
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "");
    const std::string preview = OpenPreview(window);
    ASSERT_NE(preview, "");
    const std::string artifacts = Artifacts();
    // File > Printer Setup, taken as it comes.
    Key(preview, "alt+f", 300, 300);
    x_->Keys("u", 200);
    const std::string setup = server_->FindWindow("^Printer Setup$", true, 60000);
    ASSERT_NE(setup, "");
    server_->Screen().save(QString::fromStdString(artifacts + "/printer-setup.png"));
    x_->Focus(setup);
    x_->Keys("Return");
    ASSERT_TRUE(WindowGone("^Printer Setup$"));
    // Print: the question, in the documents folder.
    Key(preview, "ctrl+p", 300, 300);
    const std::string ask = server_->FindWindow("^Print to File$", true, 60000);
    ASSERT_NE(ask, "") << "Print after Printer Setup asked for no file";
    server_->ScreenWhen([](const QImage& s) { return !s.isNull(); }).save(QString::fromStdString(artifacts + "/print-to-file.png"));
    x_->Focus(ask);
    x_->KeysTo(ask, "ctrl+a");
    x_->Type("fire");
    x_->Keys("Return");
    ASSERT_TRUE(WindowGone("^Print to File$"));
    const std::string printed = home + "/Documents/fire.pdf";
    ASSERT_TRUE(WaitForFile(printed, 60000));
    testsupport::WaitUntil([&] { return ReadFile(printed).find("%%EOF") != std::string::npos; }, 60000, 50);
    EXPECT_EQ(ReadFile(printed).substr(0, 5), "%PDF-");
    EXPECT_NE(::access((home + "/print.pdf").c_str(), F_OK), 0);
    // Save As starts where the print went.
    Key(preview, "ctrl+s", 300, 300);
    const std::string save = server_->FindWindow("^Save As$", true, 60000);
    ASSERT_NE(save, "");
    server_->ScreenWhen([](const QImage& s) { return !s.isNull(); }).save(QString::fromStdString(artifacts + "/save-as-documents.png"));
    x_->Focus(save);
    x_->KeysTo(save, "ctrl+a");
    x_->Type("fire");
    x_->Keys("Return");
    ASSERT_TRUE(WindowGone("^Save As$"));
    EXPECT_TRUE(WaitForFile(home + "/Documents/fire.html", 60000));
    Key(preview, "ctrl+q", 300, 300);
    ASSERT_TRUE(PreviewGone());
    Key(window, "ctrl+q");
    EXPECT_EQ(dravona->Wait(60000), 0);
}

// The text of a PDF file once the program has finished writing it (pdftotext's output), or
// empty when it is not complete within the timeout.
std::string PdfTextWhenWritten(const std::string& file, int timeoutMs = 60000) {
    if (!testsupport::WaitUntil([&] { return ReadFile(file).find("%%EOF") != std::string::npos; }, timeoutMs, 50))
        return {};
    std::system(("pdftotext -layout '" + file + "' '" + file + ".txt'").c_str());
    return ReadFile(file + ".txt");
}

// A description holding script in the forms a filter misses shows in the preview as its text
// alone, and neither the saved page nor the print carries the script. Printing to a file whose
// name holds a link that points nowhere asks first, then puts the printed file in the link's
// place: nothing is written where the link pointed.
TEST_F(GuiExportPreview, ScriptStaysBehindAndPrintToAFileReplacesALinkAtTheName) {
    if (::access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "pdftotext is installed by scripts/setup";
    ASSERT_NO_FATAL_FAILURE(SetFireDescription(
        "<P>A fire in the hills.<script>document.title='ran'</script><img src=x onerror=alert(1)>"
        "<a/href=\"jav&#x61;script:alert(1)\">Run</a> <iframe src=\"data:text/html,x\"></iframe>"
        "<meta http-equiv=refresh content=\"0;url=javascript:alert(1)\"><!-- hidden --></P>"
        "<P><A HREF=\"/\t/evil.example/\">Away</A> <A HREF=\"https://example.org/fire\">Read on</A></P>"));
    const std::string home = folder_.path + "home";
    ::mkdir(home.c_str(), 0700);
    ::mkdir((home + "/Documents").c_str(), 0700);
    auto dravona = Start({{"HOME", home}});
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "");
    const std::string preview = OpenPreview(window);
    ASSERT_NE(preview, "");
    const std::string artifacts = Artifacts();
    server_->ScreenWhen([](const QImage& image) { return !image.isNull(); })
        .save(QString::fromStdString(artifacts + "/quick-preview-script.png"));

    // The saved page.
    Key(preview, "ctrl+s", 300, 300);
    const std::string save = server_->FindWindow("^Save As$", true, 60000);
    ASSERT_NE(save, "");
    const std::string target = folder_.path + "fire";
    ASSERT_TRUE(SaveAs(save, target, target + ".html"));
    const std::string page = ReadFile(target + ".html");
    EXPECT_NE(page.find("A fire in the hills.<IMG SRC=\"x\"><A>Run</a>"), std::string::npos) << page;
    EXPECT_NE(page.find("<A>Away</A> <A HREF=\"https://example.org/fire\">Read on</A>"), std::string::npos) << page;
    for (const char* gone : {"script", "onerror", "javascript", "iframe", "data:", "meta", "hidden", "evil"})
        EXPECT_EQ(page.find(gone), std::string::npos) << gone << " in " << page;

    // Printer Setup as it comes (printing to a file), then a link that points nowhere where the
    // print will be asked to go.
    Key(preview, "alt+f", 300, 300);
    x_->Keys("u", 200);
    const std::string setup = server_->FindWindow("^Printer Setup$", true, 60000);
    ASSERT_NE(setup, "");
    x_->Focus(setup);
    x_->Keys("Return");
    ASSERT_TRUE(WindowGone("^Printer Setup$"));
    const std::string elsewhere = folder_.path + "elsewhere";
    ::mkdir(elsewhere.c_str(), 0700);
    const std::string printed = home + "/Documents/fire.pdf";
    ASSERT_EQ(::symlink((elsewhere + "/planted.pdf").c_str(), printed.c_str()), 0);
    Key(preview, "ctrl+p", 300, 300);
    const std::string ask = server_->FindWindow("^Print to File$", true, 60000);
    ASSERT_NE(ask, "");
    // The dialog starts where the page was saved: the documents folder is typed.
    x_->Focus(ask);
    x_->KeysTo(ask, "ctrl+a");
    x_->Type(home + "/Documents/fire");
    server_->Screen().save(QString::fromStdString(artifacts + "/print-over-link-file.png"));
    x_->Keys("Return");
    ASSERT_TRUE(WindowGone("^Print to File$"));
    EXPECT_NE(::access((folder_.path + "fire.pdf").c_str(), F_OK), 0);
    // The question, answered Yes with Enter.
    // The question shows under the program's name, as the main window does.
    const std::string question = server_->FindOtherWindow("^Dravona$", window, 60000);
    ASSERT_NE(question, "") << "no question about the link at the name";
    server_->ScreenWhen([](const QImage& image) { return !image.isNull(); })
        .save(QString::fromStdString(artifacts + "/print-over-link-question.png"));
    Key(question, "ctrl+a ctrl+c", 100, 20);
    const std::string copied = mainapptest::ClipboardTextHolding(server_->Display(), "Replace");
    EXPECT_NE(copied.find("The file " + printed + " already exists. Replace it?"), std::string::npos) << copied;
    Key(question, "Return", 5, 5);
    const std::string text = PdfTextWhenWritten(printed);
    // The print's font joins "fi" into one glyph.
    EXPECT_NE(text.find("re in the hills."), std::string::npos) << text;
    EXPECT_NE(text.find("Read on"), std::string::npos) << text;
    struct stat st {};
    ASSERT_EQ(::lstat(printed.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_NE(::access((elsewhere + "/planted.pdf").c_str(), F_OK), 0);
    Key(preview, "ctrl+q", 300, 300);
    ASSERT_TRUE(PreviewGone());
    Key(window, "ctrl+q");
    EXPECT_EQ(dravona->Wait(60000), 0);
}

TEST_F(GuiExportPreview, CtrlPPrintsTheCurrentDreamAndThePreviewPrintsItsDocument) {
    if (::access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "pdftotext is installed by scripts/setup";
    const std::string pdf = folder_.path + "printed.pdf";
    auto dravona = Start({{"DRAVONA_TEST_PRINT_FILE", pdf}});
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "");
    // Ctrl+P in the main window prints the current dream alone, without the preview.
    Key(window, "ctrl+p");
    const std::string one = PdfTextWhenWritten(pdf);
    EXPECT_EQ(Count(one, "Fire in the mountains"), 1u) << one;
    EXPECT_EQ(Count(one, "The fox in the library"), 0u) << one;
    ::unlink(pdf.c_str());

    // F6, then the preview's Print: the same dream, through the preview's view.
    const std::string preview = OpenPreview(window);
    ASSERT_NE(preview, "");
    Key(preview, "ctrl+p", 300, 300);
    const std::string again = PdfTextWhenWritten(pdf);
    EXPECT_EQ(Count(again, "Fire in the mountains"), 1u) << again;
    Key(preview, "ctrl+q", 300, 300);
    // The main window takes keys again only once the modal preview is gone.
    ASSERT_TRUE(PreviewGone());
    Key(window, "ctrl+q");
    EXPECT_EQ(dravona->Wait(60000), 0);
}

TEST_F(GuiExportPreview, ThreeSelectedDreamsAreOnePageAndOnePrint) {
    if (::access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "pdftotext is installed by scripts/setup";
    const std::string pdf = folder_.path + "printed.pdf";
    auto dravona = Start({{"DRAVONA_TEST_PRINT_FILE", pdf}});
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "");
    // The grid's last row (2025 shows four dreams) becomes current; two Shift+Up extend the
    // selection to three rows.
    Key(window, "shift+Up shift+Up F6", 244, 127);
    const std::string preview = server_->FindWindow("^Dravona - Quick Preview$", true, 60000);
    ASSERT_NE(preview, "");
    const std::string artifacts = Artifacts();
    server_->ScreenWhen([](const QImage& image) { return !image.isNull(); })
        .save(QString::fromStdString(artifacts + "/quick-preview-three.png"));
    Key(preview, "ctrl+p", 300, 300);
    const std::string three = PdfTextWhenWritten(pdf);
    const size_t first = three.find("Teeth and the dentist");
    const size_t second = three.find("The fox in the library");
    const size_t third = three.find("Fire in the mountains");
    ASSERT_NE(first, std::string::npos) << three;
    EXPECT_LT(first, second) << three;
    EXPECT_LT(second, third) << three;
    EXPECT_NE(third, std::string::npos);

    Key(preview, "ctrl+s", 300, 300);
    const std::string save = server_->FindWindow("^Save As$", true, 60000);
    ASSERT_NE(save, "");
    const std::string target = folder_.path + "three";
    ASSERT_TRUE(SaveAs(save, target, target + ".html"));
    const std::string page = ReadFile(target + ".html");
    EXPECT_EQ(Count(page, "<H2>"), 3u) << page.substr(0, 400);
    EXPECT_EQ(Count(page, "<HR align=center width=\"100%\">"), 2u);
    Key(preview, "ctrl+q", 300, 300);
    // The main window takes keys again only once the modal preview is gone.
    ASSERT_TRUE(PreviewGone());
    Key(window, "ctrl+q");
    EXPECT_EQ(dravona->Wait(60000), 0);
}

}  // namespace

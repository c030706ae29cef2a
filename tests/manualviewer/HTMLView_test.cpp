// The HTML view wrapper: decoding, pictures found ignoring case, link events, fonts, printing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <QTextDocument>
#include <QUrl>

#include "ManualFolder.h"
#include "platform/ui/html/HTMLLinks.h"
#include "platform/ui/html/HTMLView.h"
#include "tests/support/ChildProcess.h"

using platform::ui::THTMLView;

namespace {

// The bytes go to disk as they stand, in the page's own charset, while the expected text is UTF-8
// for all cases.
struct TDecodeCase {
    const char* bytes;
    const char* expected;  // UTF-8
};

TEST(GuiHTMLView, ReadsPagesAsWindows1252UnlessTheyDeclareACharset) {
    // Byte E9 is é in both Windows-1252 and ISO-8859-1, but 80 is the euro sign only in
    // Windows-1252, so the first case tells the two apart. The second page holds é as the two
    // bytes C3 A9, which would show as two characters if its declared charset were ignored.
    const TDecodeCase cases[] = {
        {"<HTML><BODY>caf\xE9 \x80</BODY></HTML>", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\"></HEAD>"
         "<BODY>caf\xC3\xA9</BODY></HTML>",
         "caf\xC3\xA9"},
        {"<html><head><meta charset=\"ISO-8859-1\"></head><body>caf\xE9</body></html>", "caf\xC3\xA9"},
    };
    TManualFolder folder;
    // One view loads all the pages in turn, so a charset declared by one page must not carry over
    // to the next: the UTF-8 page is followed by one in ISO-8859-1.
    THTMLView view;
    for (const auto& c : cases) {
        folder.Write("page.html", c.bytes);
        ASSERT_TRUE(view.LoadFromFile(folder.path + "page.html"));
        EXPECT_TRUE(view.toPlainText().contains(QString::fromUtf8(c.expected))) << view.toPlainText().toStdString();
    }
}

TEST(GuiHTMLView, AMissingPageShowsATextNamingIt) {
    TManualFolder folder;
    THTMLView view;
    // A failed load returns false and still replaces the text shown, so the reader sees which page
    // is missing.
    EXPECT_FALSE(view.LoadFromFile(folder.path + "Gone.html"));
    EXPECT_TRUE(view.toPlainText().contains("Gone.html"));
    EXPECT_TRUE(view.toPlainText().contains("not found"));
}

TEST(GuiHTMLView, PicturesAndPagesAreFoundIgnoringLetterCase) {
    TManualFolder folder;
    // The odd size of 7 by 5 lets the checks below recognise this picture by its size alone.
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(Qt::red);
    std::filesystem::create_directories(folder.path + "Manual/Pics");
    ASSERT_TRUE(picture.save(QString::fromStdString(folder.path + "Manual/Pics/leaf.png")));
    folder.Write("Manual/Page.html", "<HTML><BODY><IMG SRC=\"pics/Leaf.PNG\"></BODY></HTML>");
    THTMLView view;
    ASSERT_TRUE(view.LoadFromFile(folder.path + "manual/PAGE.html"));
    // The page was asked for as "manual/PAGE.html"; the view keeps the name found on disk.
    EXPECT_EQ(view.CurrentFile(), folder.path + "Manual/Page.html");
    // The document is asked with the spelling used in the page, "pics/Leaf.PNG", while the file is
    // "Pics/leaf.png".
    const QVariant image = view.document()->resource(QTextDocument::ImageResource, QUrl("pics/Leaf.PNG"));
    ASSERT_TRUE(image.canConvert<QImage>());
    EXPECT_EQ(image.value<QImage>().size(), QSize(7, 5));
    // The link is taken from the folder of the current page: ".." leaves Manual, "MANUAL" finds it
    // again, and the "#x" is dropped from the result.
    EXPECT_EQ(view.ExpandLink("../MANUAL/pics/LEAF.png#x"), folder.path + "Manual/Pics/leaf.png");
    // A file name is no link: "#" belongs to it.
    folder.Write("Manual/Notes #1.html", "<HTML><BODY>numbered</BODY></HTML>");
    ASSERT_TRUE(view.LoadFromFile(folder.path + "manual/notes #1.HTML"));
    EXPECT_TRUE(view.toPlainText().contains("numbered"));
}

TEST(GuiHTMLView, WithImagesOffNoPictureIsRead) {
    TManualFolder folder;
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder.path + "leaf.png")));
    folder.Write("page.html", "<HTML><BODY><IMG SRC=\"leaf.png\">word</BODY></HTML>");
    THTMLView view;
    EXPECT_TRUE(view.LoadImages());
    // Set before the page is loaded, so that the picture is not already held by the document.
    view.SetLoadImages(false);
    ASSERT_TRUE(view.LoadFromFile(folder.path + "page.html"));
    const QVariant image = view.document()->resource(QTextDocument::ImageResource, QUrl("leaf.png"));
    // An invalid variant also converts to a null QImage, so this holds whether the view gives
    // nothing or an empty picture.
    EXPECT_TRUE(image.value<QImage>().isNull());
    EXPECT_TRUE(view.toPlainText().contains("word"));
    view.SetLoadImages(true);
    // The page was loaded with images off; loading it again makes the view ask for the picture
    // anew.
    view.Reload();
    EXPECT_EQ(view.document()->resource(QTextDocument::ImageResource, QUrl("leaf.png")).value<QImage>().size(),
              QSize(7, 5));
}

TEST(GuiHTMLView, ReportsLinkClicksWithoutFollowingThem) {
    TManualFolder folder;
    folder.Write("a.html", "<HTML><BODY><A HREF=\"b.html\">b</A> first</BODY></HTML>");
    folder.Write("b.html", "<HTML><BODY>second</BODY></HTML>");
    THTMLView view;
    std::vector<std::string> clicked;
    view.OnHotSpotClick = [&](const std::string& url) { clicked.push_back(url); };
    ASSERT_TRUE(view.LoadFromFile(folder.path + "a.html"));
    // Emitting the browser's own signal takes the place of a mouse click. The address arrives as
    // the page wrote it, not expanded to a path, and a blank in a web address arrives as %20.
    emit view.anchorClicked(QUrl("b.html"));
    emit view.anchorClicked(QUrl("http://example.org/a b"));
    EXPECT_EQ(clicked, (std::vector<std::string>{"b.html", "http://example.org/a%20b"}));
    // The view still shows the first page, because following a link is left to whoever sets
    // OnHotSpotClick.
    EXPECT_TRUE(view.toPlainText().contains("first"));
}

TEST(GuiHTMLView, DefaultFontAppliesToThePagesShown) {
    THTMLView view;
    EXPECT_EQ(view.DefaultFontName(), "Times New Roman");
    EXPECT_EQ(view.DefaultFontSize(), 10);
    EXPECT_EQ(view.PreFontName(), "Courier New");
    // The fonts are set before the page is loaded, and the document made from the string must
    // carry them.
    view.SetDefaultFontName("DejaVu Sans");
    view.SetDefaultFontSize(14);
    view.LoadFromString("<HTML><BODY>text</BODY></HTML>");
    EXPECT_EQ(view.document()->defaultFont().pointSize(), 14);
    EXPECT_EQ(view.document()->defaultFont().family(), "DejaVu Sans");
    // A document has a single default font, so the font for preformatted text reaches it through
    // the style sheet.
    EXPECT_TRUE(view.document()->defaultStyleSheet().contains("Courier New"));
}

TEST(GuiHTMLView, PrintsATwoPagePageAsTwoPages) {
    if (::access("/usr/bin/pdfinfo", X_OK) != 0) GTEST_SKIP() << "pdfinfo comes with poppler-utils (scripts/setup)";
    TManualFolder folder;
    // The forced break makes two pages whatever the paper size and fonts are.
    folder.Write("two.html",
                 "<HTML><BODY><P STYLE=\"page-break-after: always\">first page</P><P>second page</P></BODY></HTML>");
    THTMLView view;
    ASSERT_TRUE(view.LoadFromFile(folder.path + "two.html"));
    QPrinter printer(QPrinter::HighResolution);
    // Writing to a PDF file needs no installed printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder.path + "two.pdf"));
    std::string error;
    // The range may run past the end: asking for pages 1 to 999 of this document prints two.
    ASSERT_TRUE(view.Print(printer, 1, 999, error)) << error;
    const std::string info = testsupport::CommandOutput("pdfinfo '" + folder.path + "two.pdf'");
    const std::size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    // "Pages:" is six characters long, and stoi skips the blanks between it and the number.
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 2) << info;
    // The test sets no margins itself; after Print the caller's printer has a left one of 20 mm.
    // The tolerance allows for rounding between units.
    EXPECT_NEAR(printer.pageLayout().margins(QPageLayout::Millimeter).left(), 20.0, 0.01);
}

TEST(GuiHTMLView, PrintingWithoutAPrinterSaysSo) {
    QPrinter printer;
    // With a real printer as the target, the call below would print on paper instead of failing.
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty()) GTEST_SKIP() << "a printer is installed here";
    THTMLView view;
    view.LoadFromString("<HTML><BODY>x</BODY></HTML>");
    std::string error;
    EXPECT_FALSE(view.Print(printer, 1, 999, error));
    EXPECT_NE(error.find("No printer"), std::string::npos);
}

struct TSchemeCase {
    const char* link;
    const char* scheme;
};

TEST(HTMLLinks, SchemesAreReadBeforeAnyPathPart) {
    // The scheme comes back in lower case. A colon counts only before any slash or "#", so
    // "dir/a:b.html" and "#a:b" have none, and neither has ":x", where nothing stands before the
    // colon.
    const TSchemeCase cases[] = {{"http://x", "http"}, {"MailTo:a@b", "mailto"}, {"page.html", ""},
                                 {"dir/a:b.html", ""},   {"#a:b", ""},           {":x", ""}};
    for (const auto& c : cases) EXPECT_EQ(platform::ui::LinkScheme(c.link), c.scheme) << c.link;
}

}  // namespace

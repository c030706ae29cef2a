// The saved web page in a real browser: chromium-headless-shell prints and photographs the page
// Save As wrote for entries with accents, a picture, a sound link and a chapter. Its words equal
// those of the preview's own print, and the picture shows in both. Skipped where the browser is
// not installed (scripts/setup installs it).
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QPrinter>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mainapp/dialogs/ExportPreviewForm.h"
#include "platform/core/CodePage.h"
#include "platform/ui/CurrentPrinter.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/QtText.h"
#include "tests/mainapp/export/ExportFixture.h"
#include "tests/support/ChildProcess.h"

namespace {

const char* const kBrowser = "/usr/bin/chromium-headless-shell";
// The three channels lie far apart, so no black, white or grey of text and paper can come within
// the tolerance of HasColor.
const QColor kPictureColor(201, 17, 143);

// Splits at any white space, so two prints that break their lines differently still compare equal,
// while the order and spelling of the words count.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// One matching pixel is enough. Each channel may differ by up to 9, which allows for small changes
// in drawing: for a red of 201, 210 still matches and 211 does not. An image without pixels gives
// false.
bool HasColor(const QImage& image, const QColor& color) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - color.red()) < 10 && std::abs(p.green() - color.green()) < 10 &&
                std::abs(p.blue() - color.blue()) < 10)
                return true;
        }
    return false;
}

class ExportBrowserTest : public export_test::ExportUserTest {};

TEST_F(ExportBrowserTest, TheSavedPageShowsInABrowserAsInThePreview) {
    if (!std::filesystem::exists(kBrowser)) GTEST_SKIP() << "chromium-headless-shell is not installed";
    const std::string pictures = Root + "Pictures/";
    std::filesystem::create_directories(pictures);
    QImage picture(60, 60, QImage::Format_RGB32);
    picture.fill(kPictureColor);
    // PNG keeps colours exactly, so the page starts from the very colour searched for later.
    ASSERT_TRUE(picture.save(platform::ui::ToQString(pictures + "dot.png")));
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // form runs. It is only the target of a link, so it needs no real sound.
    std::ofstream(pictures + "song.wav") << "RIFF";
    // The accents are single bytes here, \xE9 for é, while the check at the end looks for the two
    // bytes \xC3\xA9 of UTF-8; the text is converted on the way.
    const int first = AddEntry({false, 2025, 3, 7, "", "Caf\xE9 cr\xE8me",
                                "<P>Na\xEFve d\xE9j\xE0 vu <IMG SRC=\"dot.png\"></P>\r\n<P><A HREF=\"song.wav\">The song</A></P>"});
    const int second = AddEntry({false, 2025, 3, 9, "", "Second", "<P>Plain words</P>"});
    // The literal is split because b and e are hexadecimal digits too and would otherwise be read
    // as part of the \xFC escape.
    SetText(first, MemberID(2, 2, "Feelings"), "<P>Calm and \xFC" "ber</P>");
    std::filesystem::remove(Root + "DocStyles.ini");

    mainapp::TPreviewFolders folders{Journal, Labels, pictures, Root + "Dravona.ini", Root + "Addres.txt"};
    mainapp::TExportPreviewForm form(folders, nullptr);
    const std::string page = folder_.path + "page.html";
    // Answers the question for a file name in place of a dialog, so it has to be set before
    // SaveAs1Click.
    form.OnChooseFile = [&](const std::string&, const std::string&) { return page; };
    form.Prepare(Root + "DocStyles.ini");
    form.ShowAnalysis1()->setChecked(true);
    form.SetEntries({second, first}, true);
    // Stops here if the chapter is absent: two prints that both lacked it would still agree with
    // each other.
    ASSERT_NE(form.BufferText().find("<H3>Feelings</H3>"), std::string::npos);
    form.SaveAs1Click();
    ASSERT_TRUE(std::filesystem::exists(page));

    // Lies outside the test's own folder, so the pictures can be looked at after the run.
    const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/export/";
    std::filesystem::create_directories(artifacts);
    // The preview's own print and picture.
    QPrinter& printer = platform::ui::CurrentPrinter();
    const std::string previewPdf = folder_.path + "preview.pdf";
    // The printer is shared, so it is turned to a PDF file only for this one print and set back to
    // its native output right after it.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(platform::ui::ToQString(previewPdf));
    form.Print1Click();
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    // The same 800 by 900 as the browser's window below, so the two pictures can be compared by
    // eye.
    form.resize(800, 900);
    form.show();
    const QImage grab = form.HTMLViewer1()->grab().toImage();
    grab.save(QString::fromStdString(artifacts + "preview-grab.png"));
    // The comparison of the prints covers words only, so the picture is looked for separately,
    // here and in the browser's screenshot.
    EXPECT_TRUE(HasColor(grab, kPictureColor));

    // The browser's print and screenshot of the saved page.
    const std::string profile = folder_.path + "profile";
    const std::string browserPdf = folder_.path + "browser.pdf";
    const std::string shot = artifacts + "browser-page.png";
    // A profile in the test's folder keeps the run apart from a user's own browser data. Without
    // --no-pdf-header-footer the browser could add a date, title and address to the page, and the
    // words would differ.
    const std::string common = std::string(kBrowser) + " --no-sandbox --disable-gpu --user-data-dir='" + profile +
                               "' --no-pdf-header-footer ";
    testsupport::CommandOutput(common + "--print-to-pdf='" + browserPdf + "' 'file://" + page + "' 2>/dev/null");
    testsupport::CommandOutput(common + "--window-size=800,900 --screenshot='" + shot + "' 'file://" + page + "' 2>/dev/null");
    // The output of the browser runs is not looked at; the file's existence tells whether the
    // print worked.
    ASSERT_TRUE(std::filesystem::exists(browserPdf));
    const std::vector<std::string> browserWords = Words(testsupport::CommandOutput("pdftotext -enc UTF-8 '" + browserPdf + "' -"));
    std::vector<std::string> previewWords = Words(testsupport::CommandOutput("pdftotext -enc UTF-8 '" + previewPdf + "' -"));
    // The preview's print numbers its one page at the foot; the browser's prints no footer.
    ASSERT_FALSE(previewWords.empty());
    // Checked before it is removed, so that a missing page number fails here and no word of the
    // page itself is dropped unnoticed.
    EXPECT_EQ(previewWords.back(), "1");
    previewWords.pop_back();
    EXPECT_EQ(browserWords, previewWords);
    // Read again as one text, since the phrases searched for span several words. Equal lists show
    // only that the prints agree; this shows that the accents themselves are right.
    const std::string text = testsupport::CommandOutput("pdftotext -enc UTF-8 '" + browserPdf + "' -");
    EXPECT_NE(text.find("Caf\xC3\xA9 cr\xC3\xA8me"), std::string::npos) << text;
    EXPECT_NE(text.find("The song"), std::string::npos);
    QImage screenshot(QString::fromStdString(shot));
    ASSERT_FALSE(screenshot.isNull());
    EXPECT_TRUE(HasColor(screenshot, kPictureColor));
}

}  // namespace

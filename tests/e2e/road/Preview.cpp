// Step 10 of the journey: both dreams in the Quick Preview with their symbols, saved as a web
// page and printed to a PDF file under Printer Setup's printing to a file, the file named when
// the print asks for it; then the main window's Ctrl+P, with no selection, prints the current
// dream alone on that same printer, asking for the file again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/settings/IniFile.h"
#include "tests/e2e/support/Road.h"

namespace e2etest {

namespace {

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The text of a PDF file as pdftotext reads it.
std::string PdfText(const std::string& pdf) {
    const std::string text = pdf + ".txt";
    std::remove(text.c_str());
    std::system(("pdftotext '" + pdf + "' '" + text + "' 2>/dev/null").c_str());
    return ReadFile(text);
}

}  // namespace

::testing::AssertionResult TRoad::PrintFile(const std::string& path) {
    std::string ask;
    if (auto found = WaitWindow("Print to File", ask); !found) return found;
    if (auto active = Activate(ask, "the print's file question"); !active) return active;
    // The name field holds the last file's name, selected.
    x_->Keys("ctrl+a");
    x_->Type(path);
    x_->Keys("Return");
    return x_->WaitFor("the print's file question to close", [&] { return x_->VisibleWindow("^Print to File$").empty(); });
}

void TRoad::Preview() {
    Step(10, "preview");
    // Every dream again on the Dream page, then both selected from the first down.
    ASSERT_TRUE(ClickTab("Dream"));
    ASSERT_TRUE(ClickWidget("DravonaApp/ResetBtn"));
    ASSERT_TRUE(x_->WaitFor("both dreams in the list", [&] { return Fields(Ask("shown dreams")).size() == 3; }));
    ASSERT_TRUE(ClickWidget("DravonaApp/DreamGrid"));
    x_->Keys("Home shift+Down");
    ASSERT_TRUE(x_->WaitFor("two dreams selected", [&] {
        const std::vector<std::string> status = Fields(Ask("status"));
        return status.size() == 3 && status[2] == " 2 dreams selected";
    }));
    Screenshot("-selected");

    // F6: the Quick Preview of the two.
    x_->Keys("F6");
    std::string preview;
    ASSERT_TRUE(WaitWindow("Dravona - Quick Preview", preview));
    ASSERT_TRUE(Activate(preview, "the preview"));
    std::vector<std::string> shown;
    ASSERT_TRUE(x_->WaitFor("both dreams in the preview", [&] {
        shown = Fields(Ask("widget ExportPreviewForm/HTMLViewer1"));
        return shown.size() == 5 && shown[4].find("Flying over water") != std::string::npos &&
               shown[4].find("Lost keys") != std::string::npos;
    }));
    const std::size_t plain = shown[4].size();
    // Options > Show Symbols: the explanations come under the dream with symbols.
    x_->Keys("alt+o m");
    ASSERT_TRUE(x_->WaitFor("the symbols in the preview", [&] {
        shown = Fields(Ask("widget ExportPreviewForm/HTMLViewer1"));
        return shown.size() == 5 && shown[4].size() > plain;
    }));
    Screenshot("-symbols");

    // File > Save As...: journey.html.
    const std::string page = folder_.path + "journey.html";
    x_->Keys("ctrl+s");
    std::string save;
    ASSERT_TRUE(WaitWindow("Save As", save));
    ASSERT_TRUE(Activate(save, "the file dialog"));
    x_->Type(page);
    x_->Keys("Return");
    ASSERT_TRUE(x_->WaitFor("journey.html", [&] { return IsFile(page); }));
    const std::string html = ReadFile(page);
    EXPECT_NE(html.find("Flying over water"), std::string::npos);
    EXPECT_NE(html.find("Lost keys"), std::string::npos);

    // File > Printer Setup: with no printer, printing to a PDF file.
    const std::string pdf = folder_.path + "journey.pdf";
    ASSERT_TRUE(x_->WaitFor("the file dialog to close", [&] { return x_->VisibleWindow("^Save As$").empty(); }));
    ASSERT_TRUE(Activate(preview, "the preview"));
    x_->Keys("alt+f u");
    std::string setup;
    ASSERT_TRUE(WaitWindow("Printer Setup", setup));
    ASSERT_TRUE(Activate(setup, "the printer set-up"));
    // With no printer installed the only choice is a PDF file: its name in "Output file".
    x_->Keys("alt+f ctrl+a");
    x_->Type(pdf);
    Screenshot("-setup");
    x_->Keys("Return");
    ASSERT_TRUE(x_->WaitFor("the printer set-up to close", [&] { return x_->VisibleWindow("^Printer Setup$").empty(); }));
    EXPECT_FALSE(IsFile(pdf)) << "the set-up printed";

    // File > Print: asked for the file, both dreams in the PDF file.
    ASSERT_TRUE(Activate(preview, "the preview"));
    x_->Keys("ctrl+p");
    ASSERT_TRUE(PrintFile(pdf));
    ASSERT_TRUE(x_->WaitFor("journey.pdf", [&] { return IsFile(pdf) && PdfText(pdf).find("Lost keys") != std::string::npos; }));
    const std::string both = PdfText(pdf);
    EXPECT_NE(both.find("Flying over water"), std::string::npos) << both;
    EXPECT_NE(both.find("Lost keys"), std::string::npos) << both;
    // File > Exit.
    ASSERT_TRUE(Activate(preview, "the preview"));
    x_->Keys("alt+f x");
    ASSERT_TRUE(x_->WaitFor("the preview to close", [&] { return x_->VisibleWindow("^Dravona - Quick Preview$").empty(); }));
    // The option is kept for the next preview.
    EXPECT_EQ(platform::TIniFile(Users() + "Robin/Dravona.ini").ReadString("Preview", "Show symbols", ""), "1");

    // Back in the main window a plain move ends the selection; Ctrl+P prints the current dream
    // alone, on the printer chosen in the preview.
    std::remove(pdf.c_str());
    ASSERT_TRUE(Activate(main_, "the main window"));
    ASSERT_TRUE(ClickWidget("DravonaApp/DreamGrid"));
    x_->Keys("Home");
    ASSERT_TRUE(x_->WaitFor("no dream selected", [&] {
        const std::vector<std::string> status = Fields(Ask("status"));
        return status.size() == 2 || (status.size() == 3 && status[2].find("selected") == std::string::npos);
    }));
    x_->Keys("ctrl+p");
    ASSERT_TRUE(PrintFile(pdf));
    ASSERT_TRUE(x_->WaitFor("the current dream printed", [&] { return IsFile(pdf) && !PdfText(pdf).empty(); }));
    const std::string one = PdfText(pdf);
    EXPECT_NE(one.find("Flying over water"), std::string::npos) << one;
    EXPECT_EQ(one.find("Lost keys"), std::string::npos) << one;
    Screenshot();
}

}  // namespace e2etest

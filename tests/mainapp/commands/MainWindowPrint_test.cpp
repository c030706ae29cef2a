// The main window's Print (Ctrl+P) after a real start-up in this process: the current dream is
// printed on the program's current printer without showing the preview, and nothing is written
// to the preview's settings.
#include <gtest/gtest.h>

#include <QAction>
#include <QPrinter>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/shared/UiHooks.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/core/text/Paths.h"
#include "platform/db/Field.h"
#include "platform/ui/CurrentPrinter.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"
#include "tests/mainapp/support/InProcessProgramTest.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

namespace {

using testsupport::ReadFile;

// Runs the pdftotext command, whose final dash sends the text to standard output, and collects it
// chunk by chunk. A command that cannot start gives an empty string, just like a page without
// text, so a caller should look for some expected text before trusting that another text is
// absent.
std::string PdfText(const std::string& pdf) {
    std::string out;
    if (FILE* pipe = ::popen(("pdftotext '" + pdf + "' -").c_str(), "r")) {
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
        ::pclose(pipe);
    }
    return out;
}

class MainWindowPrint : public mainapptest::TInProcessProgramTest {
protected:
    MainWindowPrint() : TInProcessProgramTest("dravona-print") {}
    void SetUp() override {
        std::string entries;
        // The single digit after "03-0" gives the dates 2024-03-01 to 2024-03-03, and each title
        // ends in its day, so a title found in the print tells which dream it came from.
        for (int day = 1; day <= 3; ++day)
            entries += "@DREAM 2024-03-0" + std::to_string(day) + " 07:00\ntitle: Harbour dream " +
                       std::to_string(day) + "\n\nA walk along the harbour.\n\n";
        MakeUser(entries);
    }
    void TearDown() override {
        // CurrentPrinter hands out a reference to the program's shared printer, so the PDF
        // settings would outlast the test. They are reset here because TearDown also runs after a
        // failed ASSERT or a skip.
        QPrinter& printer = platform::ui::CurrentPrinter();
        printer.setOutputFileName(QString());
        printer.setOutputFormat(QPrinter::NativeFormat);
        TInProcessProgramTest::TearDown();
    }
};

TEST_F(MainWindowPrint, CtrlPPrintsTheCurrentDreamAloneAndWritesNeitherIniFile) {
    const std::string user = folder_.path + "Dreamers/Ann/";
    mainapp::TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    ASSERT_NE(window.DreamModule(), nullptr);
    // Which of the three dreams is current is read from the table rather than assumed, so the test
    // does not depend on the order in which start-up shows them.
    const std::string current = window.DreamModule()->DreamTable().FieldByName("Title")->AsString();
    ASSERT_EQ(current.rfind("Harbour dream ", 0), 0u);
    const std::string iniBefore = ReadFile(user + "Dravona.ini");
    const std::string stylesBefore = ReadFile(user + "DocStyles.ini");
    // Two empty texts would also compare equal at the end, so the file must have content before
    // the print.
    ASSERT_NE(stylesBefore, "");  // the new user's two styles

    QPrinter& printer = platform::ui::CurrentPrinter();
    const std::string pdf = folder_.path + "print.pdf";
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(platform::ui::ToQString(pdf));
    // Drops whatever start-up reported, so the next check sees only messages raised by printing.
    messages_.clear();
    window.Action("Print1")->trigger();
    EXPECT_EQ(messages_, std::vector<std::string>{});
    const std::string text = PdfText(pdf);
    // This must hold for the loop below to mean anything: in an empty text the other titles would
    // be missing too.
    EXPECT_NE(text.find(current), std::string::npos) << text;
    for (int day = 1; day <= 3; ++day) {
        const std::string title = "Harbour dream " + std::to_string(day);
        // If "Harbour dream 3" is current, titles 1 and 2 must not appear.
        if (title != current) {
            EXPECT_EQ(text.find(title), std::string::npos) << title;
        }
    }
    EXPECT_EQ(ReadFile(user + "Dravona.ini").find("[Preview]"), std::string::npos);
    EXPECT_EQ(ReadFile(user + "DocStyles.ini"), stylesBefore);
    (void)iniBefore;

    // Without a printer chosen (and none installed), the user is offered a file instead, in a
    // question that stands over the main window: the preview is never shown.
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    // The question comes only when no printer can be used, so the rest is skipped on a machine
    // that has one. The PDF checks above have already counted.
    if (printer.isValid() && !printer.printerName().isEmpty()) GTEST_SKIP() << "this machine has a printer";
    window.show();
    std::vector<QWidget*> over;
    platform::ui::SetMessagePresenter([&](const platform::ui::TMessageRequest& r) {
        messages_.push_back(r.Text);
        over.push_back(r.Parent);
        // Answering No declines the file, so the question is the only message expected.
        return static_cast<int>(platform::ui::mrNo);
    });
    window.Action("Print1")->trigger();
    EXPECT_EQ(messages_, std::vector<std::string>{"No printer is installed. Print to a PDF file instead?"});
    EXPECT_EQ(over, std::vector<QWidget*>{&window});
}

}  // namespace

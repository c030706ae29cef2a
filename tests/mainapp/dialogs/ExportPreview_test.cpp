// The quick preview offscreen: its options and styles, the files it saves, the buffer the mail
// dialog reads, printing to a PDF file, and the document styles dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QSpinBox>

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controls/DocColorsPanel.h"
#include "controls/lists/BaseListBox.h"
#include "mainapp/dialogs/DocStylesDlg.h"
#include "mainapp/dialogs/ExportPreviewForm.h"
#include "mainapp/export/FlatText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/settings/IniFile.h"
#include "platform/ui/CurrentPrinter.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/dialogs/InputQuery.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "tests/mainapp/export/ExportFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NextModal.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempHome.h"

namespace {

using mainapp::TExportPreviewForm;

using testsupport::ReadFile;

// Fixture for the form: it replaces both places where the form would wait for a user. Message
// boxes land in Questions and are answered with Answer, and file choices return Chosen. A test
// adds its entries and writes its styles, calls Prepare and then SetEntries, and then drives the
// form's click handlers directly.
class ExportPreviewTest : public export_test::ExportUserTest {
protected:
    void SetUp() override {
        ExportUserTest::SetUp();
        Pictures = Root + "Pictures/";
        std::filesystem::create_directories(Pictures);
        StylesFile = Root + "DocStyles.ini";
        std::filesystem::remove(StylesFile);  // the template's styles; each test writes its own
        // The lambda reads Answer when the question comes, not when it is installed, so a test can
        // change the reply between two clicks. It captures this, so TearDown has to put the former
        // presenter back.
        previous_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            Questions.push_back(r.Text);
            return Answer;
        });
    }
    void TearDown() override {
        // The form goes first, while the fixture's presenter is still installed and before the
        // base class tears down; anything it asks on the way out still gets an answer.
        form_.reset();
        platform::ui::SetMessagePresenter(previous_);
        ExportUserTest::TearDown();
    }
    TExportPreviewForm& Form() {
        // Built on first use and then kept, so a test can add entries and write files before the
        // form exists, and later calls reach the same form with its state.
        if (!form_) {
            mainapp::TPreviewFolders folders{Journal, Labels, Pictures, Root + "Dravona.ini", Root + "Addres.txt"};
            form_ = std::make_unique<TExportPreviewForm>(folders, nullptr);
            // Reads Chosen at the time of the call. An empty Chosen plays the part of a cancelled
            // dialog.
            form_->OnChooseFile = [this](const std::string&, const std::string&) { return Chosen; };
        }
        return *form_;
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // Prepare reads it. Binary mode keeps the CR LF pairs as written.
    void WriteStyles(const std::string& text) { std::ofstream(StylesFile, std::ios::binary) << text; }

    std::string Pictures, StylesFile, Chosen;
    std::vector<std::string> Questions;
    int Answer = platform::ui::mrYes;
    std::unique_ptr<TExportPreviewForm> form_;
    platform::ui::MessagePresenter previous_;
};

TEST_F(ExportPreviewTest, WithoutPreviewKeysADreamShowsTitleDateAndDescriptionOnly) {
    // The leading false makes this a dream; the diary test passes true. The numbers are year,
    // month and day, so 2025, 3, 7 shows as 3/7/2025 in the page.
    const int id = AddEntry({false, 2025, 3, 7, "", "Flying", "<P>Over the sea.</P>"});
    SetText(id, MemberID(2, 2, "Feelings"), "<P>Calm</P>");
    Form().Prepare(StylesFile);
    EXPECT_FALSE(Form().ShowSymbols1()->isChecked());
    EXPECT_FALSE(Form().ShowAnalysis1()->isChecked());
    // SetUp removed the styles file and this test writes none, so the combo has nothing to list.
    EXPECT_EQ(Form().StyleCombo()->count(), 0);
    Form().SetEntries({id}, true);
    EXPECT_EQ(Form().BufferText(), "<H2>Flying</H2>\r\n<I>3/7/2025</I><BR>\r\n<P>Over the sea.</P>");
    EXPECT_TRUE(Form().ShowSymbols1()->isEnabled());
    // Show Analysis adds the printable analysis chapters.
    Form().ShowAnalysis1()->trigger();
    EXPECT_NE(Form().BufferText().find("<H3>Feelings</H3>\r\n<P>Calm</P>"), std::string::npos);
    // The mail dialog's buffer: the document and one zero byte.
    platform::TMemoryStream& buffer = Form().Buffer();
    // Size() is signed and counts the closing zero, while BufferText() leaves it out, hence the
    // cast and the 1.
    ASSERT_EQ(buffer.Size(), static_cast<std::int64_t>(Form().BufferText().size()) + 1);
    EXPECT_EQ(static_cast<const char*>(buffer.Memory())[buffer.Size() - 1], '\0');
    Form().Exit1Click();
    // Opened after Exit1Click, because leaving the form is what writes the options. The empty
    // default tells a missing key apart from a stored "0".
    platform::TIniFile ini(Root + "Dravona.ini");
    EXPECT_EQ(ini.ReadString("Preview", "Show analysis", ""), "1");
    EXPECT_EQ(ini.ReadString("Preview", "Show symbols", ""), "0");
}

TEST_F(ExportPreviewTest, ADiaryExportDisablesTheDreamOptionsAndAlwaysShowsItsChapters) {
    const int id = AddEntry({true, 2025, 3, 8, "", "Day", "<P>Sunny</P>"});
    Form().Prepare(StylesFile);
    // False marks the entries as diary entries. Show Analysis was not ticked here, yet the Today
    // chapter is expected in the text below.
    Form().SetEntries({id}, false);
    EXPECT_FALSE(Form().ShowSymbols1()->isEnabled());
    EXPECT_FALSE(Form().ShowAnalysis1()->isEnabled());
    EXPECT_FALSE(Form().AnalysisChapters1()->isEnabled());
    EXPECT_EQ(Form().BufferText(), "<H2>Day</H2>\r\n<I>3/8/2025</I><BR>\r\n<H3>Today</H3>\r\n<P>Sunny</P>");
}

TEST_F(ExportPreviewTest, AStyleWithoutBackgroundAfterOneWithIsWhiteAndOutOfRangeSelectsTheFirst) {
    // Two styles give the indexes 0 and 1, so the stored No=7 is out of range and index 0, Dark,
    // must be shown. Plain sets a link colour and nothing else, which makes anything left over
    // from Dark visible after the switch.
    WriteStyles("[Available styles]\r\nDark=\r\nPlain=\r\n[Active styles]\r\nNo=7\r\n"
                "[Dark]\r\nColorStyle=BGCOLOR=\"#102030\" TEXT=\"#F0F0F0\" \r\nFontName=DejaVu Serif\r\nFontSize=14\r\n"
                "[Plain]\r\nColorStyle=LINK=\"#FF0000\" \r\n");
    const int id = AddEntry({false, 2025, 3, 7, "", "Flying", "<P>x</P>"});
    Form().Prepare(StylesFile);
    Form().SetEntries({id}, true);
    ASSERT_EQ(Form().StyleCombo()->count(), 2);
    EXPECT_EQ(Form().StyleCombo()->currentIndex(), 0);
    EXPECT_EQ(Form().HTMLViewer1()->DefaultBackground(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(Form().HTMLViewer1()->DefaultFontName(), "DejaVu Serif");
    EXPECT_EQ(Form().HTMLViewer1()->DefaultFontSize(), 14);
    Form().StyleCombo()->setCurrentIndex(1);
    // Changing the index from code does not emit the combo's activated signal, which Qt keeps for
    // a user's pick, so the handler is called by hand.
    Form().StyleComboClick();
    // Plain names no background, text colour or font. White, black and MS Sans Serif show that the
    // view went back to its defaults instead of keeping Dark's #102030, #F0F0F0 and DejaVu Serif.
    EXPECT_EQ(Form().HTMLViewer1()->DefaultBackground(), QColor(Qt::white));
    EXPECT_EQ(Form().HTMLViewer1()->DefaultFontColor(), QColor(Qt::black));
    EXPECT_EQ(Form().HTMLViewer1()->LinkColor(), QColor(255, 0, 0));
    EXPECT_EQ(Form().HTMLViewer1()->DefaultFontName(), "MS Sans Serif");
    Form().close();
    platform::TIniFile ini(StylesFile);
    // Closing replaced the stored 7 with the index in use. The default of -5 is no valid index, so
    // a missing key would show as a failure.
    EXPECT_EQ(ini.ReadInteger("Active styles", "No", -5), 1);
}

TEST_F(ExportPreviewTest, SaveAsAppendsHtmlAsksAboutTheFinalNameAndWritesAsciiWithoutZero) {
    // The text is in single bytes: E9 is 233 and EF is 239, which the page must carry as &#233;
    // and &#239;. A hex escape swallows any hex digits after it; this works because the v after
    // \xEF is not one.
    const int id = AddEntry({false, 2025, 3, 7, "", "Caf\xE9", "<P>na\xEFve</P>"});
    Form().Prepare(StylesFile);
    Form().SetEntries({id}, true);
    const std::string target = folder_.path + "export.html";
    // Typed without an extension, so the file to look for is export.html, the name held in target.
    Chosen = folder_.path + "export";
    Form().SaveAs1Click();
    EXPECT_TRUE(Questions.empty());
    const std::string page = ReadFile(target);
    EXPECT_EQ(page, "<H2>Caf&#233;</H2>\r\n<I>3/7/2025</I><BR>\r\n<P>na&#239;ve</P>");
    EXPECT_EQ(page.find('\0'), std::string::npos);
    // The final name exists: asked with that name; only Yes overwrites.
    std::ofstream(target, std::ios::binary) << "old";
    for (int answer : {platform::ui::mrNo, platform::ui::mrCancel}) {
        Answer = answer;
        Form().SaveAs1Click();
        EXPECT_EQ(ReadFile(target), "old");
    }
    // One question for No and one for Cancel; the first save met no file and asked nothing. The
    // text must name export.html, not the typed "export".
    ASSERT_EQ(Questions.size(), 2u);
    EXPECT_EQ(Questions[0], "The file " + target + " already exists. Replace it?");
    Answer = platform::ui::mrYes;
    Form().SaveAs1Click();
    EXPECT_EQ(ReadFile(target), page);
    // Names holding ".htm" in any case are kept as typed.
    for (const char* name : {"a.HTM", "x.html.bak"}) {
        // Neither name exists yet, so no question stands in the way. Had .html been appended,
        // ReadFile(Chosen) would find no page under the typed name.
        Chosen = folder_.path + name;
        Form().SaveAs1Click();
        EXPECT_EQ(ReadFile(Chosen), page) << name;
    }
}

TEST_F(ExportPreviewTest, FlatTextIsTheRoutinesBytesAndALaterEmailStillSendsHtml) {
    const int id = AddEntry({false, 2025, 3, 7, "", "Flying", "<P>Over &amp; out</P>"});
    Form().Prepare(StylesFile);
    Form().SetEntries({id}, true);
    const std::string html = Form().BufferText();
    Chosen = folder_.path + "flat.txt";
    Form().ToFlatText1Click();
    // The tags go, but the entity &amp; stays as its five characters. The empty line comes from
    // the BR followed by the line end that the page already has there.
    EXPECT_EQ(ReadFile(Chosen), "Flying\r\n3/7/2025\r\n\r\nOver &amp; out");
    EXPECT_EQ(ReadFile(Chosen), mainapp::exporting::FlatTextOf(html));
    EXPECT_EQ(Form().BufferText(), html);
    // Building a string from the bare pointer relies on the zero byte at the end of the buffer.
    // The comparison shows that the flat text went to the file without replacing the HTML the mail
    // dialog reads.
    EXPECT_EQ(std::string(static_cast<const char*>(Form().Buffer().Memory())), html);
}

TEST_F(ExportPreviewTest, ThreeDreamsWithAPicturePrintToAPdfFileInOrder) {
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(QColor(12, 200, 34));
    ASSERT_TRUE(picture.save(platform::ui::ToQString(Pictures + "green.png")));
    // The entries are created and passed in the order 2025, January 2024, August 2024. The print
    // must sort them by date, so neither the order of creation nor that of the list can pass by
    // chance.
    const int c = AddEntry({false, 2025, 5, 1, "", "Third dream", "<P>c</P>"});
    const int a = AddEntry({false, 2024, 1, 2, "", "First dream", "<P>a <IMG SRC=\"green.png\"></P>"});
    const int b = AddEntry({false, 2024, 8, 9, "", "Second dream", "<P>b</P>"});
    Form().Prepare(StylesFile);
    Form().SetEntries({c, a, b}, true);
    QPrinter& printer = platform::ui::CurrentPrinter();
    const std::string pdf = folder_.path + "print.pdf";
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(platform::ui::ToQString(pdf));
    Form().Print1Click();
    EXPECT_TRUE(Questions.empty());
    // The current printer is shared by the whole process. It is set back before the first
    // assertion on the output, so a failure there does not leave later tests printing to this
    // file.
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    const std::string text = testsupport::CommandOutput("pdftotext '" + pdf + "' -");
    const auto first = text.find("First dream"), second = text.find("Second dream"), third = text.find("Third dream");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // Draws page 1 alone, at 40 dots per inch to keep the pixel search short. The echo runs if
    // pdftoppm succeeds, so the output doubles as its exit check.
    ASSERT_EQ(testsupport::CommandOutput("pdftoppm -r 40 -png -f 1 -l 1 '" + pdf + "' '" + folder_.path + "page' && echo done"), "done\n");
    QImage page;
    // pdftoppm adds the page number to the name and pads it by the number of pages, so the picture
    // is found by its prefix.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path))
        if (entry.path().filename().string().rfind("page", 0) == 0) page.load(QString::fromStdString(entry.path()));
    ASSERT_FALSE(page.isNull());
    bool found = false;
    for (int y = 0; y < page.height() && !found; ++y)
        for (int x = 0; x < page.width() && !found; ++x) {
            const QColor p = page.pixelColor(x, y);
            // Scaling and colour conversion may shift the values a little, so each channel may be
            // off by up to 7: red 5 to 19, green 193 to 207, blue 27 to 41.
            found = std::abs(p.red() - 12) < 8 && std::abs(p.green() - 200) < 8 && std::abs(p.blue() - 34) < 8;
        }
    EXPECT_TRUE(found);
}

// The save dialogs start in the user's documents folder, not where the program was started
// from, and then where the last save went; Save As and To Flat Text offer their types.
TEST_F(ExportPreviewTest, SaveDialogsStartInTheDocumentsFolderThenWhereTheLastSaveWent) {
    const int id = AddEntry({false, 2025, 3, 7, "", "Flying", "<P>Over the sea.</P>"});
    testsupport::TTempHome home(Root);
    std::filesystem::create_directories(Root + "exports");
    Form().Prepare(StylesFile);
    Form().SetEntries({id}, true);
    // Without the hook the form opens its own QFileDialog, which the handlers below catch.
    Form().OnChooseFile = nullptr;  // the program's own dialog
    std::vector<std::string> folders;
    std::vector<QStringList> filters;
    // Registered before the click, because the click does not return until the dialog has closed.
    // The folder is noted before selectFile, since selecting an absolute path moves the dialog to
    // that path's folder.
    testsupport::OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
        folders.push_back(dialog.directory().absolutePath().toStdString());
        filters.push_back(dialog.nameFilters());
        dialog.selectFile(QString::fromStdString(Root + "exports/flying.html"));
        // QFileDialog declares accept() protected while QDialog has it public. The cast gets past
        // that, and as the call is virtual the file dialog's own version still runs.
        static_cast<QDialog&>(dialog).accept();
    });
    Form().SaveAs1Click();
    // The first 12 characters are the opening H2 tag (4), the title (6) and the start of the
    // closing tag (2).
    EXPECT_EQ(ReadFile(Root + "exports/flying.html").substr(0, 12), "<H2>Flying</");
    testsupport::OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
        folders.push_back(dialog.directory().absolutePath().toStdString());
        filters.push_back(dialog.nameFilters());
        // The second dialog is there to be looked at: cancelling it writes no flat text file.
        dialog.reject();
    });
    Form().ToFlatText1Click();
    EXPECT_EQ(folders, (std::vector<std::string>{home.Documents(), Root + "exports"}));
    EXPECT_EQ(filters, (std::vector<QStringList>{{"Webpages (*.html)", "All Files (*)"},
                                                 {"Text Files (*.txt)", "All Files (*)"}}));
}

// Printing to the file Printer Setup chose asks for the file every time, proposing the last
// one: an answer of another name leaves the earlier file as it was, an existing file is replaced
// only after Yes, and Cancel prints nothing.
TEST_F(ExportPreviewTest, PrintingToAFileAsksForTheFileEveryTime) {
    const int id = AddEntry({false, 2025, 3, 7, "", "Flying", "<P>Over the sea.</P>"});
    Form().Prepare(StylesFile);
    Form().SetEntries({id}, true);
    std::vector<std::string> asked;
    // Replaces the fixture's hook so that each request is recorded as filter, space, suffix, while
    // the answer still comes from Chosen.
    Form().OnChooseFile = [&](const std::string& filter, const std::string& suffix) {
        asked.push_back(filter + " " + suffix);
        return Chosen;
    };
    const std::string earlier = Root + "print.pdf";
    // Known contents, so that a print which reused the earlier name without asking would show as a
    // changed file.
    std::ofstream(earlier) << "the last print";
    platform::ui::UsePrintToFile(platform::ui::ToQString(earlier));  // as Printer Setup leaves it
    Chosen = Root + "flying.pdf";
    Form().Print1Click();
    const std::string pdfFilter = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.* pdf";
    EXPECT_EQ(asked, std::vector<std::string>{pdfFilter});
    EXPECT_EQ(ReadFile(earlier), "the last print");
    EXPECT_EQ(ReadFile(Chosen).substr(0, 5), "%PDF-");
    EXPECT_TRUE(Questions.empty());
    // Again: asked again; the same file is replaced only after Yes.
    std::ofstream(Chosen) << "kept";
    Answer = platform::ui::mrNo;
    Form().Print1Click();
    // The printer already has a file name from the first print, and the form still asks for one
    // before it gets to the question about replacing.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(Questions, std::vector<std::string>{"The file " + Chosen + " already exists. Replace it?"});
    EXPECT_EQ(ReadFile(Chosen), "kept");
    Answer = platform::ui::mrYes;
    Form().Print1Click();
    EXPECT_EQ(ReadFile(Chosen).substr(0, 5), "%PDF-");
    // Cancel prints nothing.
    std::ofstream(Chosen) << "kept";
    // An empty answer is how the hook reports Cancel. The check below has to spell the file name
    // out because Chosen no longer holds it.
    Chosen.clear();
    Form().Print1Click();
    // One request for each print: the first, the one refused with No, the one confirmed with Yes,
    // and the cancelled one.
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(ReadFile(Root + "flying.pdf"), "kept");
    QPrinter& printer = platform::ui::CurrentPrinter();
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
}

// With no printer the print offers a PDF file there and then; the new file holds journal text
// and is the user's alone, whatever the umask, while a file replaced keeps its mode.
TEST_F(ExportPreviewTest, WithoutAPrinterThePrintOffersAFileThatIsTheUsersAlone) {
    // Earlier tests may have left the shared printer set to a file, and then the offer tested here
    // would not come up.
    QPrinter& printer = platform::ui::CurrentPrinter();
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    // With a real printer the form would have no reason to ask, and the click could send a page to
    // it.
    if (platform::ui::PrinterChosen(printer)) GTEST_SKIP() << "this machine has a printer";
    const int id = AddEntry({false, 2025, 3, 7, "", "Flying", "<P>Over the sea.</P>"});
    Form().Prepare(StylesFile);
    Form().SetEntries({id}, true);
    int asked = 0;
    Form().OnChooseFile = [&](const std::string&, const std::string&) {
        ++asked;
        return Chosen;
    };
    Chosen = Root + "flying.pdf";
    // No: nothing is asked for or printed.
    Answer = platform::ui::mrNo;
    Form().Print1Click();
    EXPECT_EQ(Questions, std::vector<std::string>{"No printer is installed. Print to a PDF file instead?"});
    // No ends the print before the file hook is reached.
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(std::filesystem::exists(Chosen));
    // Yes: the file is asked for and printed, 0600 under a permissive umask.
    Answer = platform::ui::mrYes;
    Questions.clear();
    // Under umask 022 a file created in the ordinary way gets 0666 without 022, that is 0644.
    // Finding 0600 therefore shows that the mode was set on purpose. The old umask is put back
    // right after the print, as it belongs to the whole process.
    const mode_t umask = ::umask(022);
    Form().Print1Click();
    ::umask(umask);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadFile(Chosen).substr(0, 5), "%PDF-");
    struct stat made {};
    ASSERT_EQ(::stat(Chosen.c_str(), &made), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(made.st_mode & 0777, 0600u);
    // A file of the user's own mode that is replaced keeps it.
    const std::string shared = Root + "shared.pdf";
    std::ofstream(shared) << "old";
    ::chmod(shared.c_str(), 0640);
    Chosen = shared;
    Form().Print1Click();  // printing to a file now: asked for again, replaced after Yes
    EXPECT_EQ(ReadFile(shared).substr(0, 5), "%PDF-");
    ASSERT_EQ(::stat(shared.c_str(), &made), 0);
    // 0640 is neither the 0600 of a new file nor the 0644 the umask would give, so it can only
    // have come from the file that was replaced.
    EXPECT_EQ(made.st_mode & 0777, 0640u);
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
}

// A link at the chosen name, also one that points nowhere, is asked about as a file is; after
// No it stays as it was, after Yes the printed file or the saved page takes its place. What the
// link points to is never written.
TEST_F(ExportPreviewTest, PrintAndSaveAskAboutALinkAtTheNameAndReplaceItNeverWritingThroughIt) {
    const int id = AddEntry({false, 2025, 3, 7, "", "Flying", "<P>Over the sea.</P>"});
    Form().Prepare(StylesFile);
    Form().SetEntries({id}, true);
    platform::ui::UsePrintToFile(platform::ui::ToQString(Root + "print.pdf"));  // as Printer Setup leaves it
    const std::string elsewhere = Root + "elsewhere/";
    std::filesystem::create_directories(elsewhere);
    // One way of writing over one kind of link. Dangling leaves the link's target missing;
    // otherwise the target is a file holding "theirs".
    struct TCase {
        const char* Command;
        bool Dangling;
        const char* Start;  // what the saved or printed file begins with
    };
    const TCase cases[] = {{"print", true, "%PDF-"}, {"print", false, "%PDF-"},
                           {"save", true, "<H2>Flying"}, {"save", false, "<H2>Flying"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Command) + (c.Dangling ? " over a dangling link" : " over a link to a file"));
        const std::string target = elsewhere + "target";
        // The former case left a target or a regular file behind. Both names are cleared first,
        // because create_symlink fails on a name that exists, and remove() on a link takes the
        // link and not its target.
        std::filesystem::remove(target);
        if (!c.Dangling) std::ofstream(target) << "theirs";
        // The name already holds ".htm", so Save As adds nothing and both commands write to
        // exactly this path.
        Chosen = Root + "chosen.html";
        std::filesystem::remove(Chosen);
        std::filesystem::create_symlink(target, Chosen);
        const auto run = [&] { std::string(c.Command) == "print" ? Form().Print1Click() : Form().SaveAs1Click(); };
        Questions.clear();
        Answer = platform::ui::mrNo;
        run();
        EXPECT_EQ(Questions, std::vector<std::string>{"The file " + Chosen + " already exists. Replace it?"});
        EXPECT_TRUE(std::filesystem::is_symlink(Chosen));
        Answer = platform::ui::mrYes;
        run();
        EXPECT_EQ(Questions.size(), 2u);
        // symlink_status looks at the name itself. A plain status check would follow a surviving
        // link to its target and could pass for the wrong reason.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Chosen)));
        EXPECT_EQ(ReadFile(Chosen).substr(0, std::strlen(c.Start)), c.Start);
        if (c.Dangling) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
        } else {
            EXPECT_EQ(ReadFile(target), "theirs");
        }
        // An iterator equal to the default one means an empty folder. After a dangling case
        // nothing may have appeared there; otherwise the target is still in it.
        EXPECT_EQ(std::filesystem::directory_iterator(elsewhere) == std::filesystem::directory_iterator(), c.Dangling);
    }
    // The next print proposes the file the last one wrote.
    EXPECT_EQ(platform::ui::FromQString(platform::ui::CurrentPrinter().outputFileName()), Chosen);
    QPrinter& printer = platform::ui::CurrentPrinter();
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
}

TEST_F(ExportPreviewTest, AChangedChapterChoiceRebuildsWithTheNewPrintableMembers) {
    const int id = AddEntry({false, 2025, 3, 7, "", "Flying", "<P>x</P>"});
    const int feelings = MemberID(2, 2, "Feelings");
    SetText(id, feelings, "<P>Calm</P>");
    Form().Prepare(StylesFile);
    Form().ShowAnalysis1()->setChecked(true);
    Form().SetEntries({id}, true);
    ASSERT_NE(Form().BufferText().find("<H3>Feelings</H3>"), std::string::npos);
    EXPECT_TRUE(Form().AnalysisChapters1()->isEnabled());
    // Stands in for the chapter dialog: it switches Feelings off in the module and returns true to
    // report a change. The form has to rebuild its text from that, as SetEntries is not called
    // again.
    Form().OnChapterChoice = [&](mainapp::exporting::TExportModule& module, bool isDream, QWidget*) {
        EXPECT_TRUE(isDream);
        module.SetChapterPrint(feelings, false);
        return true;
    };
    Form().AnalysisChapters1()->trigger();
    EXPECT_EQ(Form().BufferText().find("<H3>Feelings</H3>"), std::string::npos);
}

// ---- the document styles dialog ----

class DocStylesDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::ui::SetInputPresenter([this](const platform::ui::TInputRequest&, std::string& value) {
            if (Answers.empty()) return false;
            value = Answers.front();
            Answers.erase(Answers.begin());
            return true;
        });
    }
    void TearDown() override { platform::ui::SetInputPresenter(previous_); }
    std::string File() const { return folder_.path + "DocStyles.ini"; }

    testsupport::TTempFolder folder_{"stylesdlg"};
    std::vector<std::string> Answers;
    platform::ui::InputPresenter previous_;
};

TEST_F(DocStylesDlgTest, ANewStyleIsSavedWithTheDefaultsAndCancelWritesNothing) {
    {
        mainapp::TDocStylesDlg dialog;
        dialog.LoadStyles(File(), "");
        // The spaces around the name must be trimmed before it reaches the list.
        Answers = {"  Plain  "};
        dialog.NewBtnClick();
        EXPECT_EQ(dialog.ListBox()->Item(0), "Plain");
        // Without OK, nothing reaches the file.
    }
    EXPECT_FALSE(std::filesystem::exists(File()));
    mainapp::TDocStylesDlg dialog;
    dialog.LoadStyles(File(), "");
    Answers = {"Plain"};
    dialog.NewBtnClick();
    dialog.SaveStyles(File());
    const std::string text = ReadFile(File());
    // A new style starts with a white background, no image and MS Sans Serif at 10 points. The
    // colour value is written within quotes of its own and keeps its trailing space.
    EXPECT_NE(text.find("[Plain]\r\nColorStyle=\"BGCOLOR=\"#FFFFFF\" \"\r\nImageStyle=\r\nFontName=MS Sans Serif\r\nFontSize=10\r\n"),
              std::string::npos)
        << text;
}

TEST_F(DocStylesDlgTest, LowerCaseNamesShowNoOverrideAndSaveEmpty) {
    // The attribute names are matched by case, so bgcolor is not taken for BGCOLOR. No box is
    // ticked, and saving then writes an empty value over the old one.
    std::ofstream(File(), std::ios::binary) << "[Available styles]\r\nOdd=\r\n[Odd]\r\nColorStyle=bgcolor=\"#FF0000\" \r\n";
    mainapp::TDocStylesDlg dialog;
    dialog.LoadStyles(File(), "Odd");
    for (int i = 0; i < controls::dcCount; ++i)
        EXPECT_FALSE(dialog.DocColorsPanel1()->OverrideBox(static_cast<controls::TDocColor>(i))->isChecked());
    dialog.SaveStyles(File());
    platform::TIniFile ini(File());
    // The default "?" tells a key saved empty apart from a key that is missing.
    EXPECT_EQ(ini.ReadString("Odd", "ColorStyle", "?"), "");
}

TEST_F(DocStylesDlgTest, NewKeepsTheShownStylesEditsAndAClickShowsTheOther) {
    std::ofstream(File(), std::ios::binary) << "[Available styles]\r\nBase=\r\n[Base]\r\nFontSize=12\r\n";
    mainapp::TDocStylesDlg dialog;
    dialog.LoadStyles(File(), "Base");
    EXPECT_EQ(dialog.EditorSpin()->value(), 12);
    // Changed in the editor but not saved. Pressing New must store the 20 with Base before the
    // editor turns to the new style and its default of 10.
    dialog.EditorSpin()->setValue(20);
    Answers = {"Added"};
    dialog.NewBtnClick();
    EXPECT_EQ(dialog.EditorSpin()->value(), 10);
    // Looks Base up instead of assuming its place, as the new style may be listed before it.
    // Selecting the row brings Base's values back into the editor.
    dialog.ListBox()->SetItemIndex(dialog.ListBox()->Item(0) == "Base" ? 0 : 1);
    EXPECT_EQ(dialog.EditorSpin()->value(), 20);
    dialog.SaveStyles(File());
    platform::TIniFile ini(File());
    EXPECT_EQ(ini.ReadInteger("Base", "FontSize", 0), 20);
    EXPECT_EQ(ini.ReadSection("Available styles"), (std::vector<std::string>{"Added", "Base"}));
}

TEST(DocColorsPanelTest, BuildThenParseKeepsEveryOverrideSet) {
    controls::TDocColorsPanel panel;
    const std::array<QColor, controls::dcCount> colors{QColor(1, 2, 3), QColor(250, 0, 9), QColor(0, 128, 255),
                                                      QColor(17, 34, 51), QColor(200, 100, 50)};
    // Five colours give 2 to the power of 5, or 32, combinations, one bit for each box. Mask 5 is
    // binary 00101 and so clicks boxes 0 and 2.
    for (int mask = 0; mask < 32; ++mask) {
        SCOPED_TRACE(mask);
        panel.SetStyles("", "");
        int pick = 0;
        // The hook answers in place of the colour dialog. It holds pick by reference, so during
        // the loop below it returns the colour that belongs to the box being clicked.
        panel.OnPickColor = [&](QColor& color) {
            color = colors[static_cast<std::size_t>(pick)];
            return true;
        };
        for (pick = 0; pick < controls::dcCount; ++pick)
            if (mask & (1 << pick)) panel.OverrideBox(static_cast<controls::TDocColor>(pick))->click();
        std::string colorStyle, imageStyle;
        panel.GetStyles(colorStyle, imageStyle);
        // A fresh panel, so that what it shows can have come from nothing but the two strings.
        controls::TDocColorsPanel other;
        other.SetStyles(colorStyle, imageStyle);
        for (int i = 0; i < controls::dcCount; ++i) {
            const auto which = static_cast<controls::TDocColor>(i);
            EXPECT_EQ(other.OverrideBox(which)->isChecked(), (mask & (1 << i)) != 0);
            if (mask & (1 << i)) {
                EXPECT_EQ(other.ShownColor(which), colors[static_cast<std::size_t>(i)]);
            }
        }
    }
}

TEST(DocColorsPanelTest, StrictValuesAndImageStyle) {
    controls::TDocColorsPanel panel;
    // #FF00 has four digits where six are needed, so the text colour is passed over while the link
    // colour beside it is still read. The image name "None" means no image and leaves the edit
    // empty.
    panel.SetStyles("TEXT=\"#FF00\" LINK=\"#00FF00\" ", "None");
    EXPECT_FALSE(panel.OverrideBox(controls::dcText)->isChecked());
    EXPECT_TRUE(panel.OverrideBox(controls::dcLink)->isChecked());
    EXPECT_FALSE(panel.UseImageBox()->isChecked());
    EXPECT_TRUE(panel.ImageEdit()->text().isEmpty());
    panel.SetStyles("", "/p/sky.jpg");
    EXPECT_TRUE(panel.UseImageBox()->isChecked());
    // Here the length is right but G is no hex digit, and that is an error for the caller to
    // handle instead of a value to skip.
    EXPECT_THROW(panel.SetStyles("BGCOLOR=\"#GG0000\" ", ""), platform::EConvertError);
}

}  // namespace

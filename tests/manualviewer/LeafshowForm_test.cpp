// Leafshow's main form driven offscreen: the tree, following links, the font, the saved state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>
#include <QLabel>
#include <QPrinter>
#include <QTreeWidget>

#include "ManualFolder.h"
#include "manualviewer/LeafshowApp.h"
#include "platform/core/CodePage.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/Resources.h"

using manualviewer::TLeafshowApp;

namespace {

// Each test gets its own folder with two of the four manuals, Dravona and Tessaly, so the missing
// ones are covered too. Tests may add or replace files before they call Open, which builds the
// tree from what is on disk at that moment.
class GuiLeafshowForm : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::SetResourceFolder(std::string(DRAVONA_DIST_DIR) + "/Resources/");
        // Messages are recorded and answered with OK, so no test waits for a dialog. The handler
        // holds a pointer to this fixture, which is why TearDown must put the previous one back
        // before the fixture is destroyed.
        previous_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            messages_.push_back(r.Text);
            return static_cast<int>(platform::ui::mrOk);
        });
        folder_.Write("Manual/Dravona/Index.html",
                      TManualFolder::Page("Dravona Manual", "<A HREF=\"Start.html\">start</A> <A HREF=\"Dreams.html\">d</A>"));
        // This page has one link of each kind that the form treats differently: a page in another
        // manual's tree, an anchor, a page without a node, and a web address.
        folder_.Write("Manual/Dravona/Start.html",
                      TManualFolder::Page("First start", "<A HREF=\"../Tessaly/Checks.html\">checks</A> "
                                                         "<A HREF=\"#top\">top</A> <A HREF=\"Notes.html\">notes</A> "
                                                         "<A HREF=\"http://example.org/\">web</A>"));
        folder_.Write("Manual/Dravona/Dreams.html", TManualFolder::Page("Dreams"));
        // The index does not link to this page, so it gets no node in the tree and can be reached
        // only from Start.html.
        folder_.Write("Manual/Dravona/Notes.html", TManualFolder::Page("Notes", "only linked from pages"));
        folder_.Write("Manual/Tessaly/Index.html", TManualFolder::Page("Tessaly Manual", "<A HREF=\"Checks.html\">c</A>"));
        folder_.Write("Manual/Tessaly/Checks.html", TManualFolder::Page("Checks"));
    }
    void TearDown() override {
        platform::ui::SetMessagePresenter(previous_);
        platform::ui::SetResourceFolder("");
    }
    // The form takes the path of its program and finds the Manual folder and Leafshow.ini beside
    // it. The program file itself is not there and is not needed.
    std::unique_ptr<TLeafshowApp> Open() { return std::make_unique<TLeafshowApp>(folder_.path + "Leafshow"); }
    // Gives the first node with exactly this text, or null if there is none. Manuals without an
    // index page have an empty text, so tests reach those by position.
    QTreeWidgetItem* Node(TLeafshowApp& form, const std::string& text) {
        for (QTreeWidgetItem* node : form.Nodes())
            if (node->text(0).toStdString() == text) return node;
        return nullptr;
    }

    TManualFolder folder_;
    std::vector<std::string> messages_;
    platform::ui::MessagePresenter previous_;
};

TEST_F(GuiLeafshowForm, BuildsTheTreeWithBookAndPagePictures) {
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), "Leafshow - Dravona Suite Manuals");
    QTreeWidget* tree = form->TreeView();
    // All four manuals have a top node, though only two were written.
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Dravona Manual");
    // The two are Start and Dreams; Notes is missing because the index does not link to it.
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Tessaly Manual");
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "");  // no Supervisor manual in this folder
    EXPECT_EQ(tree->indentation(), 19);
    EXPECT_FALSE(tree->topLevelItem(0)->icon(0).isNull());
    EXPECT_FALSE(tree->topLevelItem(0)->child(0)->icon(0).isNull());
    // Copies of one QIcon share a cache key, so equal keys mean that both manuals use the same
    // book picture, and the next check shows that pages have another one.
    EXPECT_EQ(tree->topLevelItem(0)->icon(0).cacheKey(), tree->topLevelItem(1)->icon(0).cacheKey());
    EXPECT_NE(tree->topLevelItem(0)->icon(0).cacheKey(), tree->topLevelItem(0)->child(0)->icon(0).cacheKey());
    EXPECT_TRUE(form->StatusPanel()->text().isEmpty());
    EXPECT_TRUE(messages_.empty());
}

// The status names the file as it lies on the disk, though the tree keeps a page's name in
// capitals: a lower-cased or capitalised path names no file where letter case counts.
TEST_F(GuiLeafshowForm, SelectingANodeShowsItsPageAndItsFileAsItLiesOnTheDisk) {
    auto form = Open();
    form->TreeView()->setCurrentItem(Node(*form, "First start"));
    EXPECT_EQ(form->StatusPanel()->text().toStdString(), folder_.path + "Manual/Dravona/Start.html");
    EXPECT_TRUE(form->HTMLViewer1()->toPlainText().contains("checks"));
    // A manual without its index page is still selectable and says what is missing.
    form->TreeView()->setCurrentItem(form->TreeView()->topLevelItem(2));
    // Item 2 is Supervisor, which has no index page; the view's notice names the file it looked
    // for.
    EXPECT_TRUE(form->HTMLViewer1()->toPlainText().contains("Supervisor/Index.html"));
}

// Started from Help Index the viewer shows the first page of the first manual, Dravona's, and
// every manual's title whole.
TEST_F(GuiLeafshowForm, OpensOnTheDravonaManualWithEveryManualsTitleWhole) {
    // Written before Open so that the tree includes it. Its long title is the one that puts the
    // width checks below to the test.
    folder_.Write("Manual/Vivovida/Index.html", TManualFolder::Page("Vivovida - The Dravona Suite"));
    auto form = Open();
    std::vector<std::string> shown;
    // Setting this after Open is early enough, because the first page is chosen only when the
    // window shows.
    form->PageShown = [&](const std::string& file) { shown.push_back(file); };
    EXPECT_EQ(form->TreeView()->currentItem(), nullptr);  // nothing before the window shows
    form->show();
    // Lets the pending show and layout events run before the selection and the row sizes are
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(form->TreeView()->currentItem(), form->TreeView()->topLevelItem(0));
    // Comparing the whole list also shows that the page was reported once and not twice.
    EXPECT_EQ(shown, std::vector<std::string>{folder_.path + "Manual/Dravona/Index.html"});
    EXPECT_TRUE(form->HTMLViewer1()->toPlainText().contains("start"));
    EXPECT_EQ(form->StatusPanel()->text().toStdString(), folder_.path + "Manual/Dravona/Index.html");
    QTreeWidget* tree = form->TreeView();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* manual = tree->topLevelItem(i);
        SCOPED_TRACE(manual->text(0).toStdString());
        const int textWidth = tree->fontMetrics().horizontalAdvance(manual->text(0));
        const QRect place = tree->visualItemRect(manual);
        // The row must have room for the picture and the full text, and the next check keeps its
        // right edge inside the visible part of the tree, so no title is cut off.
        EXPECT_GE(place.width(), tree->iconSize().width() + textWidth);
        EXPECT_LE(place.right(), tree->viewport()->width());
        EXPECT_EQ(manual->toolTip(0), manual->text(0));
    }
    // A second showing leaves the page the user chose.
    form->TreeView()->setCurrentItem(Node(*form, "Dreams"));
    form->hide();
    form->show();
    // Opening on the first manual happens at the first showing only; otherwise hiding and showing
    // would jump back to Dravona.
    EXPECT_EQ(form->TreeView()->currentItem(), Node(*form, "Dreams"));
}

TEST_F(GuiLeafshowForm, ALinkToATreePageSelectsItsNodeAndExpandsItsManual) {
    auto form = Open();
    form->TreeView()->setCurrentItem(Node(*form, "First start"));
    QTreeWidgetItem* tessaly = form->TreeView()->topLevelItem(1);
    // The manual must be collapsed beforehand, or the check that the link expands it would prove
    // nothing.
    ASSERT_FALSE(tessaly->isExpanded());
    // The link is taken from the page shown, Manual/Dravona/Start.html, and matched ignoring case,
    // so it leads to the node of Manual/Tessaly/Checks.html.
    form->HTMLViewer1HotSpotClick("../TESSALY/checks.html");
    EXPECT_EQ(form->TreeView()->currentItem(), Node(*form, "Checks"));
    EXPECT_TRUE(tessaly->isExpanded());
    EXPECT_EQ(form->HTMLViewer1()->CurrentFile(), folder_.path + "Manual/Tessaly/Checks.html");
}

TEST_F(GuiLeafshowForm, OtherLinksLeaveTheTreeAsItIs) {
    auto form = Open();
    std::vector<std::string> opened;
    // Takes the place of opening the address in another program and notes what would have been
    // opened.
    form->OpenOutside = [&](const std::string& url) {
        opened.push_back(url);
        return std::string();
    };
    QTreeWidgetItem* start = Node(*form, "First start");
    form->TreeView()->setCurrentItem(start);
    form->HTMLViewer1HotSpotClick("#top");
    form->HTMLViewer1HotSpotClick("http://example.org/");
    // Neither the anchor nor the web address changes the file shown.
    EXPECT_EQ(form->HTMLViewer1()->CurrentFile(), folder_.path + "Manual/Dravona/Start.html");
    form->HTMLViewer1HotSpotClick("Notes.html");
    // Notes.html has no node, so the view moves on to it while the tree stays on the page it was
    // reached from.
    EXPECT_EQ(form->TreeView()->currentItem(), start);
    EXPECT_EQ(form->HTMLViewer1()->CurrentFile(), folder_.path + "Manual/Dravona/Notes.html");
    EXPECT_TRUE(form->HTMLViewer1()->toPlainText().contains("only linked from pages"));
    // Only the web address went outside; the anchor and the local page were handled by the form.
    EXPECT_EQ(opened, std::vector<std::string>{"http://example.org/"});
}

TEST_F(GuiLeafshowForm, ChoosingAFontSavesAtOnceAndARestartRestoresPlaceAndFont) {
    {
        // The first form lives in this block, so it is closed and destroyed before the second one
        // reads the saved state.
        auto form = Open();
        form->setGeometry(40, 50, 600, 400);
        // Plays the user: it picks a font in the dialog and accepts. The cast holds because
        // Font1Click, the only command called here, runs a QFontDialog.
        form->RunDialog = [](QDialog& dialog) {
            QFont font("DejaVu Sans");
            font.setPointSize(14);
            static_cast<QFontDialog&>(dialog).setCurrentFont(font);
            return int(QDialog::Accepted);
        };
        form->Font1Click();
        // Read while the form is still open, so these values were saved by choosing the font and
        // not by closing.
        const std::string ini = folder_.Read("Leafshow.ini");
        EXPECT_NE(ini.find("Font size=14"), std::string::npos) << ini;
        EXPECT_NE(ini.find("Left=40"), std::string::npos) << ini;
        EXPECT_EQ(form->HTMLViewer1()->DefaultFontSize(), 14);
        // This place differs from the one already saved, so the restart can find it only if
        // closing saves again.
        form->setGeometry(44, 55, 610, 410);
        form->close();
    }
    auto again = Open();
    EXPECT_EQ(again->geometry(), QRect(44, 55, 610, 410));
    EXPECT_EQ(again->HTMLViewer1()->DefaultFontSize(), 14);
    EXPECT_EQ(again->HTMLViewer1()->DefaultFontName(), "DejaVu Sans");
}

TEST_F(GuiLeafshowForm, PrintingWithoutAPrinterShowsAMessage) {
    auto form = Open();
    // A test machine with a real printer would print the page here, so the test is skipped there.
    if (form->Printer().outputFormat() == QPrinter::NativeFormat && !form->Printer().printerName().isEmpty()) GTEST_SKIP() << "a printer is installed here";
    // A page is selected first, so that the missing printer is what stops the printing.
    form->TreeView()->setCurrentItem(Node(*form, "Dreams"));
    form->PrintPage1Click();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "No printer is installed. Choose a printer, or printing to a file, under File > Printer Setup.");
}

TEST_F(GuiLeafshowForm, PrinterSetupOnlySetsUpAndIsConfirmedWithOK) {
    auto form = Open();
    std::string title, accept;
    form->RunDialog = [&](QDialog& dialog) {
        title = dialog.windowTitle().toStdString();
        // If the dialog has no button box or no OK button, accept stays empty and the check below
        // fails instead of crashing.
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) accept = ok->text().toStdString();
        // The dialog is turned down, so the test looks at its title and button without changing
        // the printer.
        return static_cast<int>(QDialog::Rejected);
    };
    form->PrinterSetup1Click();
    EXPECT_EQ(title, "Printer Setup");
    EXPECT_EQ(accept, "OK");  // not "Print": nothing is printed here
}

}  // namespace

namespace {

TEST_F(GuiLeafshowForm, APageThatFailsToReadIsReportedAndTheTreeKeepsWhatWasBuilt) {
    // The index written by SetUp has to go first, because create_symlink fails when the name is
    // already taken.
    std::filesystem::remove(folder_.path + "Manual/Tessaly/Index.html");
    // The link opens but reading it from the start fails, so this is an error and not a missing
    // page, which would give no message.
    std::filesystem::create_symlink("/proc/self/mem", folder_.path + "Manual/Tessaly/Index.html");
    auto form = Open();
    // The message comes while the form is being built, before it is shown.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Tessaly/Index.html"), std::string::npos) << messages_[0];
    // Dravona is complete, and Tessaly's node was added before its page failed to read. The build
    // stopped there, so Supervisor and Vivovida have no nodes.
    ASSERT_EQ(form->TreeView()->topLevelItemCount(), 2);
    EXPECT_EQ(form->TreeView()->topLevelItem(0)->text(0), "Dravona Manual");
    EXPECT_EQ(form->TreeView()->topLevelItem(0)->childCount(), 2);
}

}  // namespace

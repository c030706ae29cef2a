// The main program's small windows, offscreen: the about box's keys and links, the demo tour,
// the exercise window, the label values over a real Labels.DAT and the chapter choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <sys/stat.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "controls/grid/ViewGrid.h"
#include "controls/grid/ViewGridPanel.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/DravonaError.h"
#include "journal/shared/UiHooks.h"
#include "mainapp/dialogs/AboutBox.h"
#include "mainapp/dialogs/ChapterPrintDlg.h"
#include "mainapp/dialogs/LabelForm.h"
#include "mainapp/dialogs/MethodWizard.h"
#include "mainapp/dialogs/TourDlg.h"
#include "mainapp/dialogs/VersionDlg.h"
#include "platform/core/process/Process.h"
#include "platform/db/Field.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/dialogs/InputQuery.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

namespace {

using TLines = std::vector<std::string>;

// Records every message and answers with the next of Answers (OK when none is left).
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            Messages.push_back(r.Text);
            // OK as the default lets a test ignore plain notices and list answers just for the
            // questions it cares about.
            if (Answers.empty()) return static_cast<int>(platform::ui::mrOk);
            const int answer = Answers.front();
            Answers.erase(Answers.begin());
            return answer;
        });
        previousInput_ = platform::ui::SetInputPresenter([this](const platform::ui::TInputRequest& r, std::string& v) {
            Queries.push_back(r.Caption + "|" + r.Prompt + "|" + v);
            // Nothing left to type counts as a cancelled query, and the offered text stays as it
            // was.
            if (Typed.empty()) return false;
            v = Typed.front();
            Typed.erase(Typed.begin());
            return true;
        });
        // The desktop's opener is a script that writes what it was given.
        opener_ = folder_.Script("opener", "printf '%s\\n' \"$1\" >> '" + folder_.path + "opened.txt'");
        platform::SetDocumentOpener(opener_);
    }
    void TearDown() override {
        platform::SetDocumentOpener("");
        platform::ui::SetMessagePresenter(previous_);
        platform::ui::SetInputPresenter(previousInput_);
    }
    // What the opener was handed, waiting until it has written Count lines.
    // The opener runs detached: its file is the signal, looked at until the deadline.
    TLines Opened(std::size_t count) {
        TLines lines;
        testsupport::WaitUntil(
            [&] {
                // The condition runs again and again and reads the whole file each time, so lines
                // from the last look must go first.
                lines.clear();
                const std::string text = folder_.Read("opened.txt");
                // Takes only lines that already have their end. If the script has written "a", a
                // line end and half of the next address, this gives a alone and the rest waits for
                // another look.
                for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
                    lines.push_back(text.substr(at, nl - at));
                return lines.size() >= count;
            },
            20000, 10);
        // At the deadline this returns what there is, so a missing line shows in the caller's
        // comparison and not as a hang.
        return lines;
    }

    testsupport::TTempFolder folder_{"smalldlg"};
    std::string opener_;
    TLines Messages, Queries, Typed;
    std::vector<int> Answers;
    platform::ui::MessagePresenter previous_;
    platform::ui::InputPresenter previousInput_;
};

void Type(QWidget& widget, const QString& text) {
    for (QChar c : text) {
        // The key code is 0, so a receiver has to go by the text. The event is delivered directly,
        // and its effect is there when sendEvent returns.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&widget, &press);
    }
}

TEST_F(DialogTest, AboutBoxShowsTheDriverOnlyForDRTypedFirst) {
    struct Case {
        const char* typed;
        std::size_t shown;
    };
    // Letter case does not matter, and the message comes once even if the pair is typed twice. A
    // wrong first key spoils the rest: "xdr" and "rdr" both end in the right pair and show
    // nothing.
    for (const Case c : {Case{"dr", 1}, Case{"DRdr", 1}, Case{"xdr", 0}, Case{"d", 0}, Case{"rdr", 0}}) {
        Messages.clear();
        // A new box for each case, because what was typed before would otherwise count.
        mainapp::TAboutBox box;
        Type(*box.HTMLViewer1(), QString::fromLatin1(c.typed));  // keys reach the form first
        EXPECT_EQ(Messages.size(), c.shown) << c.typed;
        if (c.shown) {
            EXPECT_EQ(Messages[0], "Standard ascii driver");
        }
    }
    mainapp::TAboutBox box;
    box.SetVersionInfo("3.1.0", "test build", "here");
    EXPECT_EQ(box.DriverLabel()->text(), QStringLiteral("Standard ascii driver"));
    EXPECT_EQ(box.VersionLabel()->text(), QStringLiteral("3.1.0"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
}

TEST_F(DialogTest, AboutBoxAsksBeforeMailAndWebLinksAndNotOtherwise) {
    mainapp::TAboutBox box;
    Answers = {platform::ui::mrNo};
    box.HTMLViewer1HotSpotClick("mailto:info@example.org");
    EXPECT_EQ(Messages, TLines{"Dravona will have the desktop start your mailer. Continue?"});
    Answers = {platform::ui::mrYes};
    box.HTMLViewer1HotSpotClick("mailto:info@example.org");
    // The click answered with No came first, so a single line here also shows that it opened
    // nothing.
    EXPECT_EQ(Opened(1), TLines{"mailto:info@example.org"});
    Answers = {platform::ui::mrYes};
    box.HTMLViewer1HotSpotClick("https://example.org/dreams");
    EXPECT_EQ(Messages.back(), "Dravona will have the desktop open your browser at https://example.org/dreams. Continue?");
    EXPECT_EQ(Opened(2), (TLines{"mailto:info@example.org", "https://example.org/dreams"}));
    Messages.clear();
    // A page name that is neither a mail nor a web address is followed without a question.
    box.HTMLViewer1HotSpotClick("thanks.html");
    EXPECT_TRUE(Messages.empty());
    // An opener that cannot start: the last sentence names the address.
    platform::SetDocumentOpener(folder_.path + "no-such-opener");
    Answers = {platform::ui::mrYes};
    box.OpenMailLink("mailto:info@example.org");
    // The first message is the question, answered with Yes, and the second the failure. It gives
    // the bare address, without the scheme, for the user to copy.
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1], "The desktop could not open the link. Please start your mailer manually and use "
                           "info@example.org as the email address.");
}

TEST_F(DialogTest, TourNeedsItsFolder) {
    mainapp::TTourDlg tour;
    EXPECT_TRUE(tour.RadioButton(0)->isChecked());
    EXPECT_TRUE(tour.RadioButton(3)->isHidden());
    try {
        // With no folder set this throws before anything is played. FAIL is reached only if it
        // does not, and leaves the test by returning, so the catch cannot swallow it.
        tour.Button1Click();
        FAIL();
    } catch (const journal::EDravonaError& e) {
        EXPECT_EQ(e.Message(), "Missing AVI folder in TTourDlg");
    }
    try {
        // The Demo folder was never created. The path is given with its closing slash and appears
        // in the message just so.
        tour.SetDemoFolder(folder_.path + "Demo/");
        FAIL();
    } catch (const journal::EDravonaError& e) {
        EXPECT_EQ(e.Message(), "The demo folder " + folder_.path + "Demo/ containing the AVI animations has disappeared.");
    }
}

TEST_F(DialogTest, TourOffersOnlyTheDemosWhoseRecordingsItsFolderHolds) {
    struct TCase {
        const char* name;
        std::vector<std::string> files;  // in the demo folder; a name ending in "/" is a folder
        // One flag per radio button, in their order. The fourth stays false in all cases, even
        // with a recording in the folder that might seem to belong to it.
        std::vector<bool> offered;       // the four demos
        // The first demo offered: if button 0 is hidden, the choice has to move on to one the user
        // can see.
        int checked;                     // -1: Play is disabled
    };
    const TCase cases[] = {
        {"all three", {"Dict.avi", "Chart.avi", "Method.avi"}, {true, true, true, false}, 0},
        {"an empty folder", {}, {false, false, false, false}, -1},
        {"the first missing", {"Chart.avi", "Method.avi"}, {false, true, true, false}, 1},
        {"the last only, in other letters", {"method.AVI"}, {false, false, true, false}, 2},
        {"the fourth is never offered", {"Search.avi", "Dict.avi"}, {true, false, false, false}, 0},
        {"a folder is no recording", {"Dict.avi/", "Chart.avi"}, {false, true, false, false}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder named after it, so files of one cannot turn up in the next.
        const std::string demo = folder_.path + c.name + "/";
        ::mkdir(demo.c_str(), 0700);
        for (const std::string& file : c.files) {
            // Makes a folder with a recording's name, to show that the name alone is not enough.
            // The real files hold just four bytes, as offering them does not depend on their
            // contents.
            if (file.back() == '/') ::mkdir((demo + file).c_str(), 0700);
            else folder_.Write(std::string(c.name) + "/" + file, "RIFF");
        }
        mainapp::TTourDlg tour;
        tour.SetDemoFolder(demo);
        std::vector<bool> offered;
        // Asks isHidden and not isVisible, since the dialog is never shown and Qt would call all
        // its children invisible.
        for (int i = 0; i < 4; ++i) offered.push_back(!tour.RadioButton(i)->isHidden());
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(tour.PlayBtn()->isEnabled(), c.checked >= 0);
        if (c.checked >= 0) {
            EXPECT_TRUE(tour.RadioButton(c.checked)->isChecked());
        } else {
            // Nothing is played and nothing told when there is nothing to play.
            tour.Button1Click();
            EXPECT_EQ(Messages, TLines{});
        }
    }
}

TEST_F(DialogTest, TourReportsARecordingItCannotPlay) {
    // A file that is no video, and one that went after the folder was read.
    folder_.Write("Demo/Dict.avi", "RIFF");
    // Must exist while SetDemoFolder looks, or its button would not be offered. It is deleted
    // after that and before Play.
    folder_.Write("Demo/Chart.avi", "RIFF");
#if defined(__SANITIZE_ADDRESS__)
    // Qt Multimedia's video window, shown here on the offscreen platform, paints through a
    // backing store of its own and does not free it when it goes (a bare video widget shown and
    // deleted leaks it the same way). The leak checker leaves out what is allocated meanwhile.
    __lsan::ScopedDisabler videoWindowBackingStore;
#endif
    mainapp::TTourDlg tour;
    tour.SetDemoFolder(folder_.path + "Demo/");
    // The first demo is checked from the start, so this plays Dict.avi, which fails because it
    // holds no video.
    tour.PlayBtn()->click();
    EXPECT_EQ(Messages, TLines{"The demo " + folder_.path + "Demo/Dict.avi could not be played."});
    Messages.clear();
    ::unlink((folder_.path + "Demo/Chart.avi").c_str());
    tour.RadioButton(1)->setChecked(true);
    tour.Button1Click();
    EXPECT_EQ(Messages, TLines{"The demo " + folder_.path + "Demo/Chart.avi could not be played."});
}

TEST_F(DialogTest, ExerciseWindowTakesItsTitleAndFramework) {
    folder_.Write("Lucid/Index.html", "<html><head><title>Reality checks</title></head><body>Look twice</body></html>");
    mainapp::TMethodWizard wizard;
    wizard.LoadMethod(folder_.path + "Lucid/Index.html");
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Games and methods - Reality checks"));
    // The framework file is looked for beside the page, and its path is given even while there is
    // no such file. The check box, disabled below, is what tells whether it exists.
    EXPECT_EQ(wizard.FrameworkFile(), folder_.path + "Lucid/Framework.txt");
    EXPECT_FALSE(wizard.CheckBox1()->isEnabled());
    folder_.Write("Lucid/Framework.txt", "Where am I?");
    // Loading the same page again is what makes the wizard notice the new file.
    wizard.LoadMethod(folder_.path + "Lucid/Index.html");
    EXPECT_TRUE(wizard.CheckBox1()->isEnabled());

    mainapp::TVersionDlg notes;
    folder_.Write("Help/Version.html", "<html><body>Release 3.1</body></html>");
    notes.LoadPage(folder_.path + "Help/Version.html");
    EXPECT_TRUE(notes.HTMLViewer1()->toPlainText().contains(QStringLiteral("Release 3.1")));
    EXPECT_EQ(notes.windowTitle(), QStringLiteral("Release Notes"));
}

class LabelFormTest : public DialogTest {
protected:
    void SetUp() override {
        // Runs first because the presenters belong to the base. Its TearDown is inherited and
        // needs no counterpart here.
        DialogTest::SetUp();
        datagen::MakeUserTable(folder_.path + "User/", "Labels/Labels.DAT");
        labels_ = folder_.path + "User/Labels/";
        // "Flying" is added before "Falling", so a list in name order can be told from one in
        // order of entry. The third row belongs to another group and must survive what is done to
        // group 7.
        AddLabel(7, "Flying");
        AddLabel(7, "Falling");
        AddLabel(8, "Other group");
    }
    std::int32_t AddLabel(std::int32_t group, const std::string& name) {
        engine::TStrataTable table;
        table.SetDatabaseName(labels_);
        table.SetTableName("Labels.DAT");
        table.Open();
        table.Append();
        table.FieldByName("LabelID")->SetAsInteger(group);
        table.FieldByName("Name")->SetAsString(name);
        table.Post();
        // Read after Post, from the row just stored; the table gives it the ID, which is not set
        // above.
        return table.FieldByName("OwnID")->AsInteger();
    }
    // Goes through the whole table with a cursor of its own, so the result shows what is stored
    // and not what a form's range lets through. The names come in the table's order.
    TLines Names(std::int32_t group) {
        engine::TStrataTable table;
        table.SetDatabaseName(labels_);
        table.SetTableName("Labels.DAT");
        table.Open();
        TLines names;
        for (table.First(); !table.Eof(); table.Next())
            if (table.FieldByName("LabelID")->AsInteger() == group) names.push_back(table.FieldByName("Name")->AsString());
        return names;
    }
    std::string labels_;
};

TEST_F(LabelFormTest, AnEmptyRangeOffersNoRenameAndDeletesNothing) {
    mainapp::TLabelForm form;
    bool asked = false;
    // The assignment is also the return value: it notes that the question was asked and answers
    // that the label is free.
    form.OnIsLabelFree = [&asked](std::int32_t, std::int32_t) { return asked = true; };
    // None of the rows added in SetUp lies in these groups, so the form opens with no current row,
    // and SelectedID gives 0 for that.
    form.OpenLabels(labels_, 500, 599);
    EXPECT_FALSE(form.RenameBtn()->isEnabled());
    EXPECT_EQ(form.SelectedID(), 0);
    form.DeleteBtnClick();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(Messages.empty());
    Typed = {"   ", "  Gliding  "};
    form.NewBtnClick();  // blanks add nothing
    EXPECT_FALSE(form.RenameBtn()->isEnabled());
    form.NewBtnClick();
    EXPECT_TRUE(form.RenameBtn()->isEnabled());
    EXPECT_EQ(Queries, (TLines{"Add new label|Please enter the new label:|", "Add new label|Please enter the new label:|"}));
    // The name is trimmed, and the new label goes into the first group of the range, 500.
    EXPECT_EQ(Names(500), TLines{"Gliding"});
    EXPECT_NE(form.SelectedID(), 0);
}

TEST_F(LabelFormTest, DeleteOnlyWhatNoDreamUsesAndOnlyOnYes) {
    mainapp::TLabelForm form;
    std::vector<std::pair<int, int>> asked;
    std::int32_t inUse = 0;
    form.OnIsLabelFree = [&](std::int32_t labelID, std::int32_t ownID) {
        asked.emplace_back(labelID, ownID);
        return ownID != inUse;
    };
    form.OpenLabels(labels_, 7, 7);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Themes"));
    EXPECT_TRUE(form.RenameBtn()->isEnabled());
    // On the last row by name: "Flying".
    EXPECT_EQ(form.LabelTable().FieldByName("Name")->AsString(), "Flying");
    // Makes the hook report the selected label as used. Delete must then stop at the notice,
    // before its own question is put.
    inUse = form.SelectedID();
    form.DeleteBtnClick();
    EXPECT_EQ(Messages, TLines{"This label value can not be deleted because it is referenced by at least one dream."});
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{7, inUse}}));
    // No label has the ID 0, so from here on the hook calls all of them free.
    inUse = 0;
    Messages.clear();
    Answers = {platform::ui::mrNo};
    form.DeleteBtnClick();
    EXPECT_EQ(Messages, TLines{"You are about to delete this label. Continue?"});
    EXPECT_EQ(Names(7), (TLines{"Falling", "Flying"}));
    Answers = {platform::ui::mrYes};
    // The Delete key in the grid does the same.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Sent to the grid and not to the form, as the grid has the focus when a user presses the key.
    QApplication::sendEvent(form.SmoothScroller1()->Grid(), &del);
    EXPECT_EQ(Names(7), TLines{"Falling"});
    EXPECT_EQ(Names(8), TLines{"Other group"});
    // The deleted row was the last of group 7. The cursor must step back to "Falling" and not on
    // to "Other group", or the rename below would hit a label outside the range.
    EXPECT_EQ(form.LabelTable().FieldByName("Name")->AsString(), "Falling");  // still inside the range

    Typed = {" Tumbling "};
    form.RenameBtnClick();
    EXPECT_EQ(Queries, TLines{"Change the label|Please enter the name for this label:|Falling"});
    EXPECT_EQ(Names(7), TLines{"Tumbling"});
}

TEST_F(LabelFormTest, ChoosingModeAndADoubleClickClosesWithOK) {
    mainapp::TLabelForm form;
    form.OpenLabels(labels_, 7, 7);
    form.SetSelectMode();
    EXPECT_EQ(form.CloseBtn()->text(), QStringLiteral("OK"));
    EXPECT_FALSE(form.CancelBtn()->isHidden());
    form.show();
    // Gives the grid its size and rows on screen; before that a mouse position would not fall on a
    // row.
    QApplication::processEvents();
    QWidget* viewport = form.SmoothScroller1()->Grid()->viewport();
    const QPointF at(10, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The form opens on the last name, so the press has to move to the first row before the double
    // click accepts it. Both go to the viewport, where Qt's scroll areas take mouse events.
    QApplication::sendEvent(viewport, &press);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &twice);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.LabelTable().FieldByName("Name")->AsString(), "Falling");  // the first row, clicked
    EXPECT_EQ(form.SelectedID(), form.LabelTable().FieldByName("OwnID")->AsInteger());
}

TEST_F(DialogTest, ChapterChoiceChangesOnlyMarksAndSendsEveryItemInOrder) {
    using Item = journal::TCustomSerialDBControl::TItem;
    // In Data the first value is the mark and the second the ID reported later. Two of the three
    // start marked, so clearing those two leaves none.
    std::vector<Item> items(3);
    items[0].Caption = "Description";
    items[0].Data = {true, 11, false, 0};
    items[1].Caption = "Analysis";
    items[1].Data = {true, 12, false, 1};
    items[2].Caption = "Notes";
    items[2].Data = {false, 13, true, 2};
    mainapp::TChapterPrintDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Printable Chapters"));
    EXPECT_EQ(dialog.findChild<QLabel*>("Label1")->text(), QStringLiteral("Textfields used with printing:"));
    EXPECT_TRUE(dialog.ButtonPanel()->isHidden());
    std::vector<std::pair<int, bool>> sent;
    dialog.OnSetChapterPrint = [&sent](std::int32_t id, bool printable) { sent.emplace_back(id, printable); };
    dialog.LoadItems(items, 2, 1);

    // None checked: the inherited question; No keeps the dialog open.
    TLines questions;
    // The hook is shared by the whole program and refers to the local questions, so it has to be
    // cleared before the test ends.
    journal::UiHooks().AskYesNo = [&questions](const std::string& text) {
        questions.push_back(text);
        return false;
    };
    dialog.ListBox()->item(0)->setCheckState(Qt::Unchecked);
    dialog.ListBox()->item(1)->setCheckState(Qt::Unchecked);
    // With no item checked the dialog asks before accepting. After a No it has sent nothing, so
    // the caller keeps its old marks.
    dialog.OKBtn()->click();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(dialog.result(), 0);

    dialog.ListBox()->item(2)->setCheckState(Qt::Checked);
    dialog.OKBtn()->click();
    journal::UiHooks().AskYesNo = nullptr;
    // Unchecked items are reported too, with false, so the caller learns of marks that were taken
    // away. The question does not come again, as one item is checked.
    EXPECT_EQ(sent, (std::vector<std::pair<int, bool>>{{11, false}, {12, false}, {13, true}}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace

// The label, anchor, category and chapter commands and the search box of the main window after a
// real start-up in this process (offscreen): a user made by the data generator with dreams,
// personal themes and anchors, the commands run from their menu items, the box typed into, the
// dialogs answered from inside their own event loops, and the user's tables read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "controls/HintEdit.h"
#include "controls/lists/DreamList.h"
#include "controls/lists/IntelliList.h"
#include "engine/dataset/StrataTable.h"
#include "journal/CategoryModule.h"
#include "journal/ChapterModule.h"
#include "journal/CustomSerialDBControl.h"
#include "journal/DreamModule.h"
#include "journal/LabelModule.h"
#include "journal/PondLog.h"
#include "journal/dialogs/ChapterConfigDlg.h"
#include "journal/dialogs/LabelConfigDlg.h"
#include "journal/shared/UiHooks.h"
#include "mainapp/commands/LabelCommands.h"
#include "mainapp/dialogs/LabelForm.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/Paths.h"
#include "platform/db/Field.h"
#include "platform/ui/dialogs/InputQuery.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/Resources.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/Protect.h"

namespace {

using mainapp::TDravonaApp;

// Acts on the first modal window of type D (other than one already open, ignored), from inside
// its own event loop; repeating, on every such window that shows.
template <class D>
class TWhenModal {
public:
    // Polls every 5 ms instead of waiting for a signal. QAction::trigger() does not return while a
    // modal dialog runs, but the dialog's own event loop still fires this timer, so act runs while
    // the test's call is blocked. The watcher therefore has to be created before the command is
    // triggered, and its scope decides how long it can act.
    explicit TWhenModal(std::function<void(D&)> act, QWidget* ignored = nullptr, bool repeating = false)
        : act_(std::move(act)) {
        timer_.setInterval(5);
        // The constructor's arguments are captured by value because they are gone when the timer
        // first fires. Capturing this is fine, since the timer is a member and stops ticking when
        // the watcher is destroyed.
        QObject::connect(&timer_, &QTimer::timeout, [this, ignored, repeating] {
            auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget());
            // The cast gives null both when no modal window is open and when it is of another
            // type, so other dialogs are left alone. The check against last_ matters when
            // repeating: a dialog still open at the next tick must not be acted on twice. As a
            // QPointer, last_ becomes null once the dialog is destroyed, so a later one at the
            // same address counts as new.
            if (dialog == nullptr || dialog == ignored || dialog == last_) return;
            // Counted before act_ runs, so Shown() is true even when an ASSERT inside act_ returns
            // early.
            ++count_;
            last_ = dialog;
            // Stopped before act_ is called, because act_ may open a further dialog whose event
            // loop would let this timer tick again.
            if (!repeating) timer_.stop();
            act_(*dialog);
        });
        timer_.start();
    }
    bool Shown() const noexcept { return count_ > 0; }
    int Count() const noexcept { return count_; }

private:
    std::function<void(D&)> act_;
    QTimer timer_;
    int count_ = 0;
    QPointer<QWidget> last_;  // the window acted on last, until it is freed
};

// A Dream2Label row.
using TAttachment = std::tuple<std::int32_t, std::int32_t, std::int32_t>;  // DreamID, TypeID, LabelID

// Fixture for tests that run a whole TDravonaApp in the test process. SetUp redirects messages and
// exceptions into vectors, then the test calls MakeUser, and only after that creates the window
// and calls Startup(), which needs the user's folder. The window is a local of the test body, so
// it is gone before TearDown removes the handlers that capture this fixture.
class LabelCommands : public ::testing::Test {
protected:
    // withLabels: the user has made the themes Falling and Flying and the anchors Hands and
    // Totem; else none.
    void MakeUser(bool withLabels = true) {
        // The shipped folders are linked, not copied, into a temporary program folder. Only
        // Dreamers is a real folder there, so the user's own tables are written in the temporary
        // place.
        for (const char* shared : {"Database", "Database template", "Exercises", "Resources", "Manual"}) {
            const std::string target = std::string(DRAVONA_DIST_DIR) + "/" + shared;
            ASSERT_EQ(::symlink(target.c_str(), (folder_.path + shared).c_str()), 0) << shared;
        }
        ::mkdir((folder_.path + "Dreamers").c_str(), 0700);
        // Two dreams that the searches can tell apart: "tower" occurs only in the second, and the
        // expected title lists follow this order.
        folder_.Write("entries.txt",
                      "@DREAM 2025-03-01 07:00\ntitle: Over the harbour\n\nGulls over the water.\n\n"
                      "@DREAM 2025-03-02 07:00\ntitle: The tower\n\nA tower of glass.\n");
        datagen::TNewUserOptions options;
        options.EntriesFile = folder_.path + "entries.txt";
        options.Dist = DRAVONA_DIST_DIR;
        options.TourSeen = true;
        // Sub-folder names such as "Labels/" are appended directly to user_, so the returned path
        // has to end with a slash.
        user_ = datagen::CreateUser(folder_.path + "Dreamers/", "Ann", options);
        ::setenv("XDG_CONFIG_HOME", (folder_.path + "config").c_str(), 1);
        // Both folders are settings of the whole process. They are set before a test creates its
        // window, and TearDown empties them again.
        platform::SetProgramFolder(folder_.path);
        platform::ui::SetResourceFolder(folder_.path + "Resources/");
        if (!withLabels) return;
        // Themes and anchors the user made before.
        engine::TStrataTable labels;
        labels.SetDatabaseName(user_ + "Labels/");
        labels.SetTableName("Labels.DAT");
        labels.Open();
        // Group -20 holds the themes and -50 the anchors. The group number goes into both LabelID
        // and ParentID. OwnID is not set here, so tests look it up by name with ValueID instead of
        // assuming a number.
        for (const auto& [group, name] : std::vector<std::pair<int, const char*>>{
                 {-20, "Falling"}, {-20, "Flying"}, {-50, "Hands"}, {-50, "Totem"}}) {
            labels.Append();
            labels.FieldByName("LabelID")->SetAsInteger(group);
            labels.FieldByName("Name")->SetAsString(name);
            labels.FieldByName("ParentID")->SetAsInteger(group);
            labels.Post();
        }
    }
    void SetUp() override {
        // Message boxes are answered without a window: Yes when the box offers it, otherwise OK. A
        // question such as the one before deleting a label is thus always confirmed, and its text
        // is kept for the test to compare. The former presenter is saved so that TearDown can put
        // it back.
        previousPresenter_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            messages_.push_back(r.Text);
            return static_cast<int>((r.Buttons & platform::ui::mbYes) != 0 ? platform::ui::mrYes : platform::ui::mrOk);
        });
        // The journal's dialogs report through this hook instead of the presenter; both routes
        // fill the same list, so a test that expects no messages covers both.
        journal::UiHooks().ShowMessage = [this](const std::string& text, bool) { messages_.push_back(text); };
        // Exceptions that reach the application's handler are collected here, which lets a test
        // count failures or require that there were none.
        platform::SetApplicationExceptionHandler([this](const std::exception& e) { errors_.push_back(e.what()); });
    }
    // The handlers are global to the process and capture this fixture, so they must not outlive
    // it. The input presenter and the InputQuery hook are set by single tests, but are cleared
    // here for every test, also after one that stopped at a failed ASSERT.
    void TearDown() override {
        platform::SetApplicationExceptionHandler(nullptr);
        platform::SetProgramFolder("");
        platform::ui::SetResourceFolder("");
        platform::ui::SetMessagePresenter(previousPresenter_);
        platform::ui::SetInputPresenter(nullptr);
        journal::UiHooks() = journal::TUiHooks{};
    }

    // Opens its own table object on each call, so the result is what has been stored and not what
    // the window believes. Rows come in the table's order, which the expected lists have to
    // follow.
    std::vector<TAttachment> Attachments() const {
        engine::TStrataTable table;
        table.SetDatabaseName(user_ + "Labels/");
        table.SetTableName("Dream2Label.DAT");
        table.Open();
        std::vector<TAttachment> rows;
        for (table.First(); !table.Eof(); table.Next())
            rows.emplace_back(table.FieldByName("DreamID")->AsInteger(), table.FieldByName("TypeID")->AsInteger(),
                              table.FieldByName("LabelID")->AsInteger());
        return rows;
    }
    // The OwnID of a label value; 0 when none.
    std::int32_t ValueID(std::int32_t group, const std::string& name) const {
        // For an anchor the group is -50 even when it is attached as missed: the type -51 exists
        // only in the attachment, not in the list of names.
        journal::TLabelModule labels;
        labels.OpenTables(user_ + "Labels/");
        return labels.FindLabelID(group, name);
    }
    // Reads the row on which the window's dream table stands at this moment, so the answer changes
    // when that table is moved, for example by ShownTitles.
    static std::int32_t CurrentDream(TDravonaApp& window) {
        return window.DreamModule()->DreamTable().FieldByName("JournalID")->AsInteger();
    }
    // The analysis list's lines as shown.
    static std::vector<std::string> ListLines(TDravonaApp& window) {
        const platform::TStringList& items =
            window.findChild<controls::TDreamList*>("DreamList")->ChapterModel().Items();
        std::vector<std::string> lines;
        for (int i = 0; i < items.Count(); ++i) lines.push_back(items.Strings(i));
        return lines;
    }
    // The line after title in the analysis list; "" when title is not listed or is last.
    static std::string LineAfter(TDravonaApp& window, const std::string& title) {
        // The bound is written as i + 1 < size so that an empty list ends the loop at once; size()
        // - 1 would wrap round to a huge number. With the lines "Personal theme:" and "Flying", i
        // = 0 passes the check and "Flying" is returned.
        const std::vector<std::string> lines = ListLines(window);
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i] == title) return lines[i + 1];
        return "";
    }
    // Texts are returned as the menu stores them, with the "&" of the shortcut and the trailing
    // dots, so expected captions must contain these too.
    static std::vector<std::string> Captions(QMenu* menu) {
        std::vector<std::string> captions;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) captions.push_back(a->text().toStdString());
        return captions;
    }
    static std::vector<std::string> TocLines(TDravonaApp& window, const char* name) {
        const platform::TStringList& items = window.findChild<controls::TIntelliList*>(name)->ChapterModel().Items();
        std::vector<std::string> lines;
        for (int i = 0; i < items.Count(); ++i) lines.push_back(items.Strings(i));
        return lines;
    }
    // Chooses the value called name in the label form and presses its OK button.
    static std::function<void(mainapp::TLabelForm&)> Choose(const std::string& name) {
        // The name is captured by value because the returned function runs later, inside the
        // form's event loop. Locate moves the form's table to the row, and OK then takes the
        // current row, so the name must already be in the list the form shows.
        return [name](mainapp::TLabelForm& form) {
            ASSERT_TRUE(form.LabelTable().Locate("Name", platform::Variant(name), 0));
            form.CloseBtn()->click();
        };
    }

    testsupport::TTempFolder folder_{"dravona-labels"};
    std::string user_;
    std::vector<std::string> messages_;
    std::vector<std::string> errors_;
    platform::ui::MessagePresenter previousPresenter_;
};

TEST_F(LabelCommands, APersonalThemeAttachedTwiceIsStoredOnceAndListed) {
    MakeUser();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    const std::int32_t dream = CurrentDream(window);
    const std::int32_t flying = ValueID(-20, "Flying");
    ASSERT_GT(flying, 0);
    // A new user starts with advanced mode off, and the action toggles it, so one trigger switches
    // it on.
    window.Action("AdvancedMode1")->trigger();
    // Both menu items lead to the same form. The second pass attaches the same theme again, and
    // the same one-row list is expected after each pass, so a duplicate row would fail there.
    for (const char* item : {"PersonalTheme2", "PersonalTheme1"}) {
        SCOPED_TRACE(item);
        std::string title;
        bool choosing = false;
        TWhenModal<mainapp::TLabelForm> form([&](mainapp::TLabelForm& f) {
            title = f.windowTitle().toStdString();
            // A visible Cancel button and the caption "OK" mark the form as opened for choosing a
            // value. When it is opened to edit the value lists, Cancel is hidden.
            choosing = f.CancelBtn()->isVisibleTo(&f) && f.CloseBtn()->text() == "OK";
            EXPECT_EQ(mainapp::LabelForm, &f);
            Choose("Flying")(f);
        });
        window.Action(item)->trigger();
        EXPECT_TRUE(form.Shown());
        EXPECT_EQ(title, "Personal theme:");
        EXPECT_TRUE(choosing);
        // The global pointer is set only while the form runs: it equals the form inside the
        // watcher and must be null again once trigger() has returned.
        EXPECT_EQ(mainapp::LabelForm, nullptr);
        EXPECT_EQ(Attachments(), (std::vector<TAttachment>{{dream, -20, flying}}));
        EXPECT_EQ(LineAfter(window, "Personal theme:"), "Flying");
    }
    EXPECT_EQ(window.PondLog().LastAction(), "Add personal theme");
    EXPECT_TRUE(errors_.empty());
}

TEST_F(LabelCommands, AnAnchorIsStoredAsUsedOrMissedFromTheOneAnchorList) {
    MakeUser();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    const std::int32_t dream = CurrentDream(window);
    const std::int32_t totem = ValueID(-50, "Totem");
    const std::int32_t hands = ValueID(-50, "Hands");
    struct TCase {
        const char* item;
        const char* value;
        std::int32_t type;
        const char* listedUnder;
    };
    // Both items offer the names of group -50; what differs is the type stored with the dream, -51
    // for missed and -50 for used. The missed one comes first, and the final comparison expects
    // the rows in that order.
    const TCase cases[] = {
        {"MissedAnchor2", "Totem", -51, "Missed anchors:"},
        {"UsedAnchor1", "Hands", -50, "Used anchors:"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.item);
        std::string title;
        TWhenModal<mainapp::TLabelForm> form([&](mainapp::TLabelForm& f) {
            title = f.windowTitle().toStdString();
            Choose(c.value)(f);
        });
        window.Action(c.item)->trigger();
        EXPECT_EQ(title, "Lucidity Anchors");
        EXPECT_EQ(LineAfter(window, c.listedUnder), c.value);
        EXPECT_EQ(window.PondLog().LastAction(), "Add anchor");
    }
    EXPECT_EQ(Attachments(), (std::vector<TAttachment>{{dream, -51, totem}, {dream, -50, hands}}));
}

TEST_F(LabelCommands, CancelOrAnEmptyCategoryAttachesNothing) {
    MakeUser();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    window.Action("AdvancedMode1")->trigger();
    {
        // The watcher lives in its own block, so it is gone before the next form opens and cannot
        // cancel that one.
        TWhenModal<mainapp::TLabelForm> form([](mainapp::TLabelForm& f) { f.CancelBtn()->click(); });
        window.Action("PersonalTheme2")->trigger();
        EXPECT_TRUE(form.Shown());
    }
    // The shipped category "Mood" has no values: OK chooses nothing.
    QAction* mood = nullptr;
    for (QAction* a : window.Menu("Label1")->actions())
        if (a->text() == "Mood...") mood = a;
    ASSERT_NE(mood, nullptr);
    {
        std::string title;
        TWhenModal<mainapp::TLabelForm> form([&](mainapp::TLabelForm& f) {
            title = f.windowTitle().toStdString();
            // With no row to stand on, the form reports 0 as the selected ID, and OK with 0 must
            // not store an attachment.
            EXPECT_EQ(f.SelectedID(), 0);
            f.CloseBtn()->click();
        });
        mood->trigger();
        EXPECT_TRUE(form.Shown());
        EXPECT_EQ(title, "Mood");  // the category's name, without the menu item's dots
        // The action is logged although nothing gets attached, so the log records the command and
        // not its outcome.
        EXPECT_EQ(window.PondLog().LastAction(), "Add custom label");
    }
    EXPECT_TRUE(Attachments().empty());
    EXPECT_EQ(LineAfter(window, "Personal theme:"), "");
    EXPECT_TRUE(errors_.empty());
}

TEST_F(LabelCommands, ACategoryValueIsAttachedAndListedUnderItsCategory) {
    MakeUser();
    std::int32_t moodID = 0;
    {
        // Opened in a block of its own, so this module is destroyed before the window starts and
        // opens the user's tables itself.
        journal::TCategoryModule categories;
        categories.OpenTables(user_ + "Labels/");
        platform::TStringList list;
        categories.LoadCategories(list);
        // LoadCategories stores each category's ID in the list's object pointer, so the pointer is
        // turned back into a number and never dereferenced. The ID stays 0 when "Mood" is missing,
        // which the ASSERT below catches.
        for (int i = 0; i < list.Count(); ++i)
            if (list.Strings(i) == "Mood") moodID = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(list.Objects(i)));
    }
    ASSERT_GT(moodID, 0);
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    const std::int32_t dream = CurrentDream(window);
    // A value made in the form itself, then chosen.
    platform::ui::SetInputPresenter([](const platform::ui::TInputRequest&, std::string& value) {
        // Answers the name query of the form's New button at once, without a dialog, so the value
        // exists before the next click closes the form.
        value = "Calm";
        return true;
    });
    QAction* values = nullptr;
    // The menu items carry the category's ID as their data, which identifies the category
    // independently of its caption.
    for (QAction* a : window.Menu("LabelValues1")->actions())
        if (a->data().toInt() == moodID) values = a;
    ASSERT_NE(values, nullptr);
    {
        std::string title;
        TWhenModal<mainapp::TLabelForm> form([&title](mainapp::TLabelForm& f) {
            title = f.windowTitle().toStdString();
            // Opened from the value menu, the form only edits the list, so there is nothing to
            // cancel and no attachment follows from closing it.
            EXPECT_FALSE(f.CancelBtn()->isVisibleTo(&f));
            f.NewBtn()->click();
            f.CloseBtn()->click();
        });
        values->trigger();
        EXPECT_TRUE(form.Shown());
        EXPECT_EQ(title, "Mood");
        EXPECT_EQ(window.PondLog().LastAction(), "Edit label values");
    }
    const std::int32_t calm = ValueID(moodID, "Calm");
    ASSERT_GT(calm, 0);
    QAction* attach = nullptr;
    for (QAction* a : window.Menu("AdvancedDreamListPopup")->actions())
        if (a->data().toInt() == moodID && a->text() == "Mood...") attach = a;
    ASSERT_NE(attach, nullptr);
    {
        std::string title;
        TWhenModal<mainapp::TLabelForm> form([&title](mainapp::TLabelForm& f) {
            title = f.windowTitle().toStdString();
            Choose("Calm")(f);
        });
        attach->trigger();
        EXPECT_EQ(title, "Mood");
    }
    // For a custom category the attachment's type is the category's own ID, where themes and
    // anchors use the fixed negative numbers.
    EXPECT_EQ(Attachments(), (std::vector<TAttachment>{{dream, moodID, calm}}));
    EXPECT_EQ(LineAfter(window, "Mood"), "Calm");
}

TEST_F(LabelCommands, AGuestAttachesNothingButEditsTheValueLists) {
    MakeUser();
    // Protection comes after MakeUser, which fills the label table without a password, and before
    // Startup(), which has to meet the protected journal and ask.
    datagen::ProtectJournal(user_, "table word");
    datagen::WriteGuestPassword(user_ + "Dravona.ini", "guest", "table word");
    platform::ui::SetInputPresenter([](const platform::ui::TInputRequest&, std::string& value) {
        value = "Lucid flying";
        return true;
    });
    // The guest password, typed into the query as the journal opens.
    QTimer poll;
    poll.setInterval(10);
    // The query appears inside Startup(), which does not return until it is answered, so the timer
    // must already be running. The check of the object name keeps it from filling in any other
    // dialog.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* query = dynamic_cast<QDialog*>(QApplication::activeModalWidget());
        if (query == nullptr || query->objectName() != "PasswordQuery") return;
        query->findChild<QLineEdit*>("PasswordEdit")->setText("guest");
        query->findChild<QPushButton*>("OKButton")->click();
    });
    poll.start();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    poll.stop();
    // Confirms that the guest password was the one accepted; the refusals tested below depend on
    // this state.
    ASSERT_TRUE(window.DreamModule()->HiddenExcluded());
    window.Action("AdvancedMode1")->trigger();
    for (const char* item : {"PersonalTheme2", "UsedAnchor2", "MissedAnchor1"}) {
        SCOPED_TRACE(item);
        // No form is expected. The watcher is there so that one that did open would be closed and
        // reported as a failure, instead of blocking the test.
        TWhenModal<mainapp::TLabelForm> form([](mainapp::TLabelForm& f) { f.CloseBtn()->click(); });
        window.Action(item)->trigger();
        EXPECT_FALSE(form.Shown());
    }
    EXPECT_TRUE(Attachments().empty());
    {
        std::string title;
        TWhenModal<mainapp::TLabelForm> form([&](mainapp::TLabelForm& f) {
            title = f.windowTitle().toStdString();
            // The value list stays open to a guest: New takes "Lucid flying" from the input
            // presenter, and the lookup after the form has closed shows that it was stored.
            f.NewBtn()->click();
            f.CloseBtn()->click();
        });
        window.Action("ThemeValues1")->trigger();
        EXPECT_TRUE(form.Shown());
        EXPECT_EQ(title, "Themes");
    }
    EXPECT_GT(ValueID(-20, "Lucid flying"), 0);
}

TEST_F(LabelCommands, AValueADreamCarriesIsNotDeleted) {
    MakeUser();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    {
        TWhenModal<mainapp::TLabelForm> form(Choose("Totem"));
        window.Action("MissedAnchor2")->trigger();
    }
    ASSERT_EQ(Attachments().size(), 1u);
    const std::int32_t totem = ValueID(-50, "Totem");
    // Carried as a missed anchor only: the anchor list still keeps it.
    EXPECT_FALSE(window.Commands().Labels().IsLabelFree(-50, totem));
    // "Hands" and "Flying" are attached to no dream, so they count as free, whereas "Totem" is
    // held back by its -51 row even though the question is asked for -50.
    EXPECT_TRUE(window.Commands().Labels().IsLabelFree(-50, ValueID(-50, "Hands")));
    EXPECT_TRUE(window.Commands().Labels().IsLabelFree(-20, ValueID(-20, "Flying")));
    // Drops earlier messages so that the comparison below sees just the two that come from the
    // form.
    messages_.clear();
    {
        // "Totem" is refused with a notice and no question. "Hands" brings the question, which the
        // presenter answers with Yes, so it is removed. Two clicks therefore give exactly two
        // messages, in this order.
        TWhenModal<mainapp::TLabelForm> form([](mainapp::TLabelForm& f) {
            ASSERT_TRUE(f.LabelTable().Locate("Name", platform::Variant("Totem"), 0));
            f.DeleteBtn()->click();
            ASSERT_TRUE(f.LabelTable().Locate("Name", platform::Variant("Hands"), 0));
            f.DeleteBtn()->click();
            f.CloseBtn()->click();
        });
        window.Action("AnchorValues1")->trigger();
        EXPECT_TRUE(form.Shown());
    }
    EXPECT_EQ(messages_, (std::vector<std::string>{
                             "This label value can not be deleted because it is referenced by at least one dream.",
                             "You are about to delete this label. Continue?"}));
    EXPECT_EQ(ValueID(-50, "Totem"), totem);
    EXPECT_EQ(ValueID(-50, "Hands"), 0);
    EXPECT_EQ(window.PondLog().LastAction(), "Edit anchor values");
}

TEST_F(LabelCommands, ANewCategoryShowsAtOnceInAllThreeMenus) {
    MakeUser();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    // The category dialog asks for a name through the journal's hook, while the label form asks
    // through the input presenter, so a test has to replace the one its dialog uses.
    journal::UiHooks().InputQuery = [](const std::string&, const std::string&, std::string& value) {
        value = "Places";
        return true;
    };
    const auto listed = [&](const char* menu) {
        const std::vector<std::string> captions = Captions(window.Menu(menu));
        return std::find(captions.begin(), captions.end(), "Places...") != captions.end();
    };
    // Cancel: nothing stored, nothing listed.
    {
        // New alone must not store anything: the category takes effect only with OK, so after
        // Cancel the three menus have to be as before.
        TWhenModal<journal::TLabelConfigDlg> dialog([](journal::TLabelConfigDlg& d) {
            EXPECT_EQ(mainapp::LabelConfigDlg, &d);
            EXPECT_NE(mainapp::CategoryModule, nullptr);
            d.NewBtn()->click();
            d.CancelBtn()->click();
        });
        window.Action("LabelCategories1")->trigger();
        EXPECT_TRUE(dialog.Shown());
    }
    EXPECT_EQ(mainapp::LabelConfigDlg, nullptr);
    EXPECT_EQ(mainapp::CategoryModule, nullptr);
    for (const char* menu : {"Label1", "LabelValues1", "AdvancedDreamListPopup"}) EXPECT_FALSE(listed(menu)) << menu;
    // OK, from the popup's "&Properties...".
    {
        TWhenModal<journal::TLabelConfigDlg> dialog([](journal::TLabelConfigDlg& d) {
            d.NewBtn()->click();
            d.OKBtn()->click();
        });
        window.Action("Properties1")->trigger();
        EXPECT_TRUE(dialog.Shown());
    }
    for (const char* menu : {"Label1", "LabelValues1", "AdvancedDreamListPopup"}) EXPECT_TRUE(listed(menu)) << menu;
    EXPECT_EQ(window.PondLog().LastAction(), "Edit label categories");
    // The popup keeps its fixed items around the categories.
    EXPECT_EQ(window.Menu("AdvancedDreamListPopup")->actions().first()->objectName().toStdString(), "PersonalTheme1");
    // The categories are inserted between fixed items, so a rebuild of the popup must leave
    // "PersonalTheme1" first and "Properties1" last.
    EXPECT_EQ(window.Menu("AdvancedDreamListPopup")->actions().last()->objectName().toStdString(), "Properties1");
}

TEST_F(LabelCommands, AdvancedModeOffHidesTheLabelCommandsAndLeavesTheOneItemPopup) {
    MakeUser();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    auto* list = window.findChild<QWidget*>("DreamList");
    // Each pass triggers the toggle once: the first switches advanced mode on, the second off
    // again. The loop's value is the state expected after the trigger.
    for (bool advanced : {true, false}) {
        SCOPED_TRACE(advanced);
        window.Action("AdvancedMode1")->trigger();
        for (const char* item : {"Label1", "LabelCategories1", "LabelValues1"})
            EXPECT_EQ(window.Action(item)->isVisible(), advanced) << item;
        // The list names its popup in a property instead of holding a pointer; the same name is
        // then used to look the menu up.
        const std::string popup = list->property("PopupMenu").toString().toStdString();
        EXPECT_EQ(popup, advanced ? "AdvancedDreamListPopup" : "SimpleDreamListPopup");
        if (!advanced) {
            EXPECT_EQ(Captions(window.Menu(popup)), (std::vector<std::string>{"&Personal Theme..."}));
        }
    }
}

TEST_F(LabelCommands, AFieldItemAddsItsChapterOnce) {
    MakeUser();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    struct TCase {
        const char* menu;
        const char* toc;
    };
    for (const TCase& c : {TCase{"AnalysisField1", "DreamToc"}, TCase{"DiaryField1", "DiaryToc"}}) {
        SCOPED_TRACE(c.menu);
        const QList<QAction*> items = window.Menu(c.menu)->actions();
        ASSERT_FALSE(items.isEmpty());
        std::string caption = items.first()->text().toStdString();
        ASSERT_EQ(caption.substr(caption.size() - 3), "...");
        // The menu caption ends in three dots that the table of contents does not show, so they
        // are cut off before comparing: a caption of 8 characters keeps its first 5.
        caption.resize(caption.size() - 3);
        const std::vector<std::string> before = TocLines(window, c.toc);
        EXPECT_EQ(std::count(before.begin(), before.end(), caption), 0);
        items.first()->trigger();
        std::vector<std::string> after = TocLines(window, c.toc);
        EXPECT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(std::count(after.begin(), after.end(), caption), 1);
        // Running the same item again must change nothing; the whole list is compared, so a second
        // entry or a changed order would both fail.
        items.first()->trigger();
        EXPECT_EQ(TocLines(window, c.toc), after);
    }
}

TEST_F(LabelCommands, ASecondChapterConfigurationIsIgnored) {
    MakeUser();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    int nested = 0;
    {
        // The inner watcher ignores d, which stays the active modal window throughout, and repeats
        // so that it would cancel every extra dialog. If one did open, trigger() would block until
        // it was cancelled and the count would rise; with none, both triggers return at once and
        // the count is 0.
        TWhenModal<journal::TChapterConfigDlg> dialog([&](journal::TChapterConfigDlg& d) {
            EXPECT_EQ(mainapp::ChapterConfigDlg, &d);
            EXPECT_NE(mainapp::ChapterModule, nullptr);
            // A second request while the first is open returns at once, without a dialog.
            TWhenModal<journal::TChapterConfigDlg> second(
                [](journal::TChapterConfigDlg& other) { other.CancelBtn()->click(); }, &d, true);
            window.Action("DiaryChapters1")->trigger();
            window.Action("Properties2")->trigger();
            // Read here because the inner watcher ends with this function; the check itself comes
            // after the outer dialog has closed.
            nested = second.Count();
            d.CancelBtn()->click();
        });
        window.Action("AnalysisChapters1")->trigger();
        EXPECT_TRUE(dialog.Shown());
    }
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(mainapp::ChapterConfigDlg, nullptr);
    EXPECT_EQ(mainapp::ChapterModule, nullptr);
    // And the next one opens again.
    TWhenModal<journal::TChapterConfigDlg> again([](journal::TChapterConfigDlg& d) { d.CancelBtn()->click(); });
    window.Action("DiaryChapters1")->trigger();
    EXPECT_TRUE(again.Shown());
}

TEST_F(LabelCommands, AfterOKTheFieldMenusAndTheTableOfContentsFollowTheTable) {
    MakeUser();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    journal::UiHooks().InputQuery = [](const std::string&, const std::string&, std::string& value) {
        value = "Symbols found";
        return true;
    };
    // A reference to the window's own control, not a copy, so the comparison at the end sees the
    // changes made by the dialog.
    const journal::TCustomSerialDBControl& serial = window.DreamModule()->AnalysisSerial();
    // The first field always shown, to be taken off the list.
    int shown = -1;
    // Stops at the first match. The index stays -1 when no field is always shown, and the ASSERT
    // then ends the test before -1 is used.
    for (int i = 0; i < serial.Count() && shown < 0; ++i)
        if (serial.Items(i).Data.AlwaysShow) shown = i;
    ASSERT_GE(shown, 0);
    // The caption is copied now because the control's rows may be different once the dialog has
    // been confirmed.
    const std::string hidden = serial.Items(shown).Caption;
    {
        TWhenModal<journal::TChapterConfigDlg> dialog([&](journal::TChapterConfigDlg& d) {
            // The index from the control is used for the dialog's list, so both must have the same
            // order. The box is cleared before New adds a row, while that index still fits.
            d.ListBox()->item(shown)->setCheckState(Qt::Unchecked);
            d.NewBtn()->click();
            d.OKBtn()->click();
        });
        window.Action("Properties2")->trigger();
        EXPECT_TRUE(dialog.Shown());
    }
    EXPECT_EQ(window.PondLog().LastAction(), "Edit analysis chapters");
    const std::vector<std::string> toc = TocLines(window, "DreamToc");
    EXPECT_EQ(std::count(toc.begin(), toc.end(), "Symbols found"), 1);
    EXPECT_EQ(std::count(toc.begin(), toc.end(), hidden), 0);
    // The menus are the counterpart of the table of contents: a field that is always shown needs
    // no item for adding it. The unchecked field therefore moves into both menus, and "Symbols
    // found", shown from the start, appears in neither.
    for (const char* menu : {"AnalysisField1", "AddAnalysisField1"}) {
        const std::vector<std::string> captions = Captions(window.Menu(menu));
        EXPECT_EQ(std::count(captions.begin(), captions.end(), hidden + "..."), 1) << menu;
        EXPECT_EQ(std::count(captions.begin(), captions.end(), "Symbols found..."), 0) << menu;
    }
    // The control holds the table's rows.
    journal::TChapterModule chapters;
    chapters.OpenTables(user_ + "Journal/");
    journal::TCustomSerialDBControl fromTable;
    chapters.FillSerialControl(fromTable, 2, 2);
    // Has to be an ASSERT: the loop below indexes both controls with the same i, so different
    // counts would read past the shorter one.
    ASSERT_EQ(fromTable.Count(), serial.Count());
    for (int i = 0; i < serial.Count(); ++i) {
        EXPECT_EQ(serial.Items(i).Caption, fromTable.Items(i).Caption);
        EXPECT_EQ(serial.Items(i).Data.AlwaysShow, fromTable.Items(i).Data.AlwaysShow);
    }
}

TEST_F(LabelCommands, AFailingOpenIsShownAndLeavesNoGlobalReferenceBehind) {
    MakeUser();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    // Removed only after Startup() has succeeded. The commands open their tables anew each time
    // they run, so the failure comes from the command and not from the start.
    ASSERT_EQ(::unlink((user_ + "Labels/Category.DAT").c_str()), 0);
    ASSERT_EQ(::rename((user_ + "Journal/Chapter.DAT").c_str(), (user_ + "Journal/Chapter.old").c_str()), 0);
    window.Action("LabelCategories1")->trigger();
    EXPECT_EQ(mainapp::CategoryModule, nullptr);
    EXPECT_EQ(mainapp::LabelConfigDlg, nullptr);
    window.Action("AnalysisChapters1")->trigger();
    EXPECT_EQ(mainapp::ChapterModule, nullptr);
    EXPECT_EQ(mainapp::ChapterConfigDlg, nullptr);
    // One error for each of the two commands: each failure reaches the handler once, and the first
    // does not stop the second command from running.
    EXPECT_EQ(errors_.size(), 2u);
    // Put back, the chapter configuration opens again.
    ASSERT_EQ(::rename((user_ + "Journal/Chapter.old").c_str(), (user_ + "Journal/Chapter.DAT").c_str()), 0);
    TWhenModal<journal::TChapterConfigDlg> again([](journal::TChapterConfigDlg& d) { d.CancelBtn()->click(); });
    window.Action("AnalysisChapters1")->trigger();
    EXPECT_TRUE(again.Shown());
}

// The search box on the same user: "Flying" attached to the first dream.
class SearchCommands : public LabelCommands {
protected:
    // Must run before the window is created, so that the attachment is already there at start-up.
    // It uses the label module directly instead of the menu commands, which keeps the search tests
    // independent of the form.
    void MakeSearchUser() {
        MakeUser();
        engine::TStrataTable entries;
        entries.SetDatabaseName(user_ + "Journal/");
        entries.SetTableName("Journal.DAT");
        entries.Open();
        entries.First();
        first_ = entries.FieldByName("JournalID")->AsInteger();
        journal::TLabelModule labels;
        labels.OpenTables(user_ + "Labels/");
        labels.AttachLabel(first_, ValueID(-20, "Flying"), -20);
    }
    // The dreams marked by the last search, as the journal table holds them.
    std::vector<std::int32_t> Marked() const {
        // Reads the stored marks through a separate table object. A value of 1 in SearchResult
        // means that the last search found the dream.
        engine::TStrataTable entries;
        entries.SetDatabaseName(user_ + "Journal/");
        entries.SetTableName("Journal.DAT");
        entries.Open();
        std::vector<std::int32_t> marked;
        for (entries.First(); !entries.Eof(); entries.Next())
            if (entries.FieldByName("SearchResult")->AsInteger() == 1)
                marked.push_back(entries.FieldByName("JournalID")->AsInteger());
        return marked;
    }
    // Walks the window's own table, so only the dreams it currently shows are listed. This leaves
    // the table at its end, and CurrentDream called afterwards no longer gives the dream selected
    // before.
    static std::vector<std::string> ShownTitles(TDravonaApp& window) {
        std::vector<std::string> titles;
        engine::TStrataTable& table = window.DreamModule()->DreamTable();
        for (table.First(); !table.Eof(); table.Next()) titles.push_back(table.FieldByName("Title")->AsString());
        return titles;
    }
    // Search shown: the image and the reset button.
    static bool SearchShown(TDravonaApp& window) {
        // The image and the reset button must change together, so a disagreement is reported from
        // whichever test calls this.
        const bool image = window.findChild<QWidget*>("SearchImage")->isVisibleTo(&window);
        const bool reset = window.findChild<QWidget*>("ResetBtn")->isEnabled();
        EXPECT_EQ(image, reset);
        return reset;
    }
    static bool ButtonHeld(TDravonaApp& window) { return window.findChild<QToolButton*>("SearchBtn")->isChecked(); }

    std::int32_t first_ = 0;
};

TEST_F(SearchCommands, ATypedThemeCompletesAndEnterMarksItsDreams) {
    MakeSearchUser();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    auto* box = window.findChild<controls::THintEdit*>("SearchEdit");
    EXPECT_FALSE(SearchShown(window));
    // Typed key by key because completion reacts to typing. After "theme:F" both Falling and
    // Flying fit; the "l" leaves only Flying, so the box adds "ying" and selects it, and the next
    // key would replace it.
    QTest::keyClicks(box, "theme:Fl");
    EXPECT_EQ(box->Text(), "theme:Flying");
    EXPECT_EQ(box->selectedText().toStdString(), "ying");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(Marked(), std::vector<std::int32_t>{first_});
    EXPECT_EQ(ShownTitles(window), std::vector<std::string>{"Over the harbour"});
    EXPECT_TRUE(SearchShown(window));
    EXPECT_FALSE(ButtonHeld(window));
    // The reset button: every dream again.
    window.findChild<QToolButton*>("ResetBtn")->click();
    EXPECT_EQ(ShownTitles(window), (std::vector<std::string>{"Over the harbour", "The tower"}));
    EXPECT_FALSE(SearchShown(window));
    // No completion after "lucid:"; an unknown theme changes nothing.
    box->clear();
    QTest::keyClicks(box, "lucid:");
    EXPECT_EQ(box->Text(), "lucid:");
    box->clear();
    QTest::keyClicks(box, "theme:Nope");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(SearchShown(window));
    EXPECT_EQ(ShownTitles(window).size(), 2u);
    EXPECT_EQ(errors_, std::vector<std::string>{});
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(SearchCommands, TheSearchButtonSearchesTheBoxAndWithAnEmptyBoxShowsAll) {
    MakeSearchUser();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    auto* box = window.findChild<controls::THintEdit*>("SearchEdit");
    auto* button = window.findChild<QToolButton*>("SearchBtn");
    EXPECT_TRUE(button->isCheckable());
    // Text without a prefix is searched in the dreams themselves; only the second one contains
    // "tower".
    box->SetText("tower");
    button->click();
    EXPECT_EQ(ShownTitles(window), std::vector<std::string>{"The tower"});
    EXPECT_TRUE(SearchShown(window));
    EXPECT_FALSE(ButtonHeld(window));
    // An empty box is not searched for but takes the search back, with the same result as the
    // reset button.
    box->clear();
    button->click();
    EXPECT_EQ(ShownTitles(window).size(), 2u);
    EXPECT_FALSE(SearchShown(window));
    EXPECT_FALSE(ButtonHeld(window));
}

TEST_F(SearchCommands, AFailingSearchIsShownAndReleasesTheButton) {
    MakeSearchUser();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    auto* box = window.findChild<controls::THintEdit*>("SearchEdit");
    // The second pass starts from a successful search, to show that a failing one leaves the
    // earlier state in place: whatever SearchShown gave before must still hold afterwards.
    for (bool shownBefore : {false, true}) {
        SCOPED_TRACE(shownBefore);
        if (shownBefore) {
            box->SetText("tower");
            QTest::keyClick(box, Qt::Key_Return);
        }
        ASSERT_EQ(SearchShown(window), shownBefore);
        errors_.clear();
        // The bracket is never closed, so the search fails with one exception. The button must be
        // released on that path too, or it would stay pressed.
        box->SetText("(tower");
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(errors_.size(), 1u);
        EXPECT_FALSE(ButtonHeld(window));
        EXPECT_EQ(SearchShown(window), shownBefore);
    }
}

TEST_F(SearchCommands, TheFirstThemeMadeInTheFormIsCompletedAndFoundAtOnce) {
    // Starting without any label matters here: completion and search must both pick up a value
    // that was created after the window had started.
    MakeUser(false);
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    platform::ui::SetInputPresenter([](const platform::ui::TInputRequest&, std::string& value) {
        value = "Water";
        return true;
    });
    {
        TWhenModal<mainapp::TLabelForm> form([](mainapp::TLabelForm& f) {
            f.NewBtn()->click();
            f.CloseBtn()->click();
        });
        window.Action("ThemeValues1")->trigger();
        EXPECT_TRUE(form.Shown());
    }
    {
        TWhenModal<mainapp::TLabelForm> form(Choose("Water"));
        // Attaches the new theme to the current dream; the step before only put it into the list
        // of values, where no search would find a dream by it.
        window.Action("PersonalTheme3")->trigger();
    }
    auto* box = window.findChild<controls::THintEdit*>("SearchEdit");
    // Matching ignores case, but the typed letters stay as they are: "wa" fits "Water" and only
    // the missing "ter" is added, which gives "sub:water". The search must then still find the
    // theme under its stored spelling.
    QTest::keyClicks(box, "sub:wa");
    EXPECT_EQ(box->Text(), "sub:water");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(Marked(), std::vector<std::int32_t>{CurrentDream(window)});
    EXPECT_TRUE(SearchShown(window));
}

}  // namespace

// The main window after a real start-up, in this process: a program folder that borrows the
// built program's shared tables, a user made by the data generator with the entries each case
// needs, and the window's Startup as the program block runs it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "controls/tabs/TextureTabSet.h"
#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/JournalServices.h"
#include "journal/PondLog.h"
#include "journal/shared/UiHooks.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/Paths.h"
#include "platform/db/Field.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/Resources.h"
#include "tests/mainapp/support/InProcessProgramTest.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/Protect.h"

namespace {

using mainapp::TDravonaApp;

// One dream per given year, titled "Dream <year>-<n>" (n counting from 1), in the entries
// format; the dreams whose n - 1 is in hidden are hidden.
std::string DreamsOfYears(const std::vector<int>& years, const std::set<int>& hidden = {}) {
    std::string text;
    int day = 1;
    for (int year : years) {
        text += "@DREAM " + std::to_string(year) + "-03-0" + std::to_string(day) + " 07:00\n";
        text += "title: Dream " + std::to_string(year) + "-" + std::to_string(day) + "\n";
        if (hidden.count(day - 1) != 0) text += "hidden: 1\n";
        text += "\nA walk along the harbour in " + std::to_string(year) + ".\n\n";
        day = day % 9 + 1;
    }
    return text;
}

class MainWindowStartup : public mainapptest::TInProcessProgramTest {
protected:
    MainWindowStartup() : TInProcessProgramTest("dravona-start") {}

    // The rows the dream grid's table shows now, as titles.
    static std::vector<std::string> ShownDreams(TDravonaApp& window) {
        std::vector<std::string> titles;
        engine::TStrataTable& table = window.DreamModule()->DreamTable();
        for (table.First(); !table.Eof(); table.Next()) titles.push_back(table.FieldByName("Title")->AsString());
        return titles;
    }

    std::string Ini() const { return folder_.path + "Dreamers/Ann/Dravona.ini"; }

    // Starts the window, shows it and changes the current dream's title without storing it; the
    // messages so far are cleared.
    void StartWithAnUnsavedTitle(TDravonaApp& window) {
        ASSERT_TRUE(window.Startup());
        ASSERT_NE(window.DreamModule(), nullptr);
        window.show();
        messages_.clear();
        engine::TStrataTable& dreams = window.DreamModule()->DreamTable();
        dreams.Edit();
        dreams.FieldByName("Title")->SetAsString("Changed");
    }
};

TEST_F(MainWindowStartup, TheYearsBoxShowsFromThreeYearsOn) {
    struct TCase {
        std::vector<int> years;
        bool shown;
        std::vector<std::string> items;
        std::size_t dreamsShown;
    };
    const TCase cases[] = {
        {{2024}, false, {}, 1},
        {{2023, 2024}, false, {}, 2},
        {{2023, 2024, 2024, 2025}, true, {"2023", "2024", "2025", "All"}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.years.size());
        testsupport::TTempFolder own("dravona-years");
        std::swap(folder_.path, own.path);
        MakeUser(DreamsOfYears(c.years));
        {
            TDravonaApp window;
            ASSERT_TRUE(window.Startup());
            ASSERT_NE(window.DreamModule(), nullptr);
            EXPECT_EQ(messages_, std::vector<std::string>{});
            auto* panel = window.findChild<QWidget*>("YearsPanel");
            auto* box = window.findChild<QListWidget*>("YearsBox");
            EXPECT_EQ(!panel->isHidden(), c.shown);
            std::vector<std::string> items;
            for (int i = 0; i < box->count(); ++i) items.push_back(box->item(i)->text().toStdString());
            if (c.shown) {
                EXPECT_EQ(items, c.items);
                EXPECT_EQ(box->currentItem()->text().toStdString(), "2025");
                EXPECT_EQ(window.DreamModule()->YearFilter(), 2025);
                // "All" lifts the filter.
                box->setCurrentRow(box->count() - 1);
                window.Commands().Pages().YearsBoxClick();
                EXPECT_EQ(ShownDreams(window).size(), c.years.size());
                box->setCurrentRow(1);
                window.Commands().Pages().YearsBoxClick();
                EXPECT_EQ(ShownDreams(window), (std::vector<std::string>{"Dream 2024-2", "Dream 2024-3"}));
                box->setCurrentRow(2);
                window.Commands().Pages().YearsBoxClick();
            }
            EXPECT_EQ(ShownDreams(window).size(), c.dreamsShown);
        }
        platform::SetProgramFolder("");
        std::swap(folder_.path, own.path);
    }
}

// The arrow keys, Home and End choose a line of the years box as a click does, and the list
// follows at once.
TEST_F(MainWindowStartup, TheYearsBoxFiltersOnTheKeyboard) {
    MakeUser(DreamsOfYears({2023, 2024, 2024, 2025}));
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    ASSERT_NE(window.DreamModule(), nullptr);
    auto* box = window.findChild<QListWidget*>("YearsBox");
    ASSERT_EQ(box->count(), 4);
    box->setFocus();
    const struct {
        Qt::Key key;
        std::string line;
        std::vector<std::string> shown;
    } steps[] = {
        {Qt::Key_Up, "2024", {"Dream 2024-2", "Dream 2024-3"}},
        {Qt::Key_Up, "2023", {"Dream 2023-1"}},
        {Qt::Key_End, "All", {"Dream 2023-1", "Dream 2024-2", "Dream 2024-3", "Dream 2025-4"}},
        {Qt::Key_Home, "2023", {"Dream 2023-1"}},
        {Qt::Key_Down, "2024", {"Dream 2024-2", "Dream 2024-3"}},
    };
    for (const auto& step : steps) {
        QKeyEvent press(QEvent::KeyPress, step.key, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        ASSERT_NE(box->currentItem(), nullptr);
        EXPECT_EQ(box->currentItem()->text().toStdString(), step.line);
        EXPECT_EQ(ShownDreams(window), step.shown) << step.line;
    }
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(MainWindowStartup, EachTabShowsItsPages) {
    MakeUser(DreamsOfYears({2025}));
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    ASSERT_NE(window.DreamModule(), nullptr);
    auto* tabs = window.findChild<controls::TTextureTabSet*>("MainTabSet");
    auto* main = window.findChild<QStackedWidget*>("MainNotebook");
    auto* dream = window.findChild<QStackedWidget*>("DreamNotebook");
    struct TCase {
        int tab;
        const char* mainPage;
        const char* dreamPage;  // nullptr: the dream notebook is not on screen
    };
    const TCase cases[] = {
        {1, "DreamBrowser", "DreamToDictionary"}, {2, "FullScreen", nullptr}, {3, "Manual", nullptr},
        {0, "DreamBrowser", "DreamEntering"},     {3, "Manual", nullptr},     {2, "FullScreen", nullptr},
    };
    std::vector<std::pair<int, int>> switches;
    window.Commands().Pages().ContextSwitchPage = [&](int oldTab, int newTab) { switches.emplace_back(oldTab, newTab); };
    int previous = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.tab);
        tabs->SetTabIndex(c.tab);
        EXPECT_EQ(main->currentWidget()->objectName().toStdString(), c.mainPage);
        if (c.dreamPage != nullptr) {
            EXPECT_EQ(dream->currentWidget()->objectName().toStdString(), c.dreamPage);
        }
        EXPECT_EQ(switches.back(), std::make_pair(previous, c.tab));
        previous = c.tab;
    }
    // The Symbol page shows the description page of the current dream.
    EXPECT_TRUE(window.DreamModule()->DescriptionPageActive());
    tabs->SetTabIndex(0);
    EXPECT_FALSE(window.DreamModule()->DescriptionPageActive());
}

TEST_F(MainWindowStartup, ALongSearchTextLeavesTheWindowItsWidth) {
    MakeUser(DreamsOfYears({2025}));
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    window.resize(567, 480);
    window.show();
    QApplication::processEvents();
    const int width = window.width();
    const int least = window.minimumSizeHint().width();
    const std::string text = "Found no dreams for the query \"morqu and airport and basement\" (0.0%)";
    window.SetScalesPanelText(text);
    QApplication::processEvents();
    EXPECT_EQ(window.width(), width);
    EXPECT_EQ(window.minimumSizeHint().width(), least);
    // Cut at the window's edge, the text is whole in the panel's tool tip.
    EXPECT_EQ(window.findChild<QLabel*>("ScalesPanel")->toolTip().toStdString(), text);
}

TEST_F(MainWindowStartup, TheJournalFillsTheChapterAndCategoryMenus) {
    MakeUser(DreamsOfYears({2025}));
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    ASSERT_NE(window.DreamModule(), nullptr);
    // The add-field menus list the text fields not always shown, both in the main menu and in
    // the table of contents' popup.
    const QList<QAction*> analysis = window.Menu("AnalysisField1")->actions();
    const QList<QAction*> popup = window.Menu("AddAnalysisField1")->actions();
    ASSERT_FALSE(analysis.isEmpty());
    ASSERT_EQ(analysis.size(), popup.size());
    for (int i = 0; i < analysis.size(); ++i) {
        EXPECT_TRUE(analysis[i]->text().endsWith("...")) << analysis[i]->text().toStdString();
        EXPECT_EQ(analysis[i]->text(), popup[i]->text());
        EXPECT_EQ(analysis[i]->data(), popup[i]->data());
    }
    // The description chapter of the index and search is the description control's first item.
    const journal::TCustomSerialDBControl& serial = window.DreamModule()->DreamSerial();
    ASSERT_GT(serial.Count(), 0);
    EXPECT_GT(serial.Items(0).Data.ID, 0);
    EXPECT_GT(window.DreamModule()->AnalysisSerial().Count(), 0);

    // A field item logs its command, then adds its field without a word.
    messages_.clear();
    analysis[0]->trigger();
    EXPECT_EQ(window.PondLog().LastAction(), "Add analysis field");
    EXPECT_EQ(messages_, std::vector<std::string>{});
    // A handler put in place of the window's own gets the item's kind and Tag.
    std::int32_t tag = 0;
    window.Commands().OnJournalItem = [&](journal::TMenuClick click, std::int32_t t, const std::string&) {
        EXPECT_EQ(click, journal::TMenuClick::AnalysisField);
        tag = t;
    };
    popup[0]->trigger();
    EXPECT_EQ(tag, popup[0]->data().toInt());

    // The category menus: the popup's fixed items stay where they are, whatever the categories.
    QMenu* advanced = window.Menu("AdvancedDreamListPopup");
    EXPECT_EQ(advanced->actions().first()->objectName().toStdString(), "PersonalTheme1");
    EXPECT_EQ(advanced->actions().last()->objectName().toStdString(), "Properties1");
    // The journal reaches the menus through the published items.
    journal::IMenuItem* label = journal::Services().Menu("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Name(), "Label1");
    EXPECT_EQ(label->Count(), window.Menu("Label1")->actions().size());
}

TEST_F(MainWindowStartup, AFailingSaveAtCloseIsShownAndTheWindowStaysOpen) {
    MakeUser(DreamsOfYears({2025}));
    TDravonaApp window;
    ASSERT_NO_FATAL_FAILURE(StartWithAnUnsavedTitle(window));
    const std::string before = folder_.Read("Dreamers/Ann/Dravona.ini");
    engine::TStrataTable& dreams = window.DreamModule()->DreamTable();
    dreams.BeforePost = [](platform::TDataSet*) { throw platform::Exception("The disk is full."); };
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("The disk is full."), std::string::npos) << messages_[0];
    // Nothing of the window's state was written either.
    EXPECT_EQ(folder_.Read("Dreamers/Ann/Dravona.ini"), before);
    // Once the save works, the close goes through and keeps the change.
    dreams.BeforePost = nullptr;
    EXPECT_TRUE(window.close());
    EXPECT_EQ(dreams.FieldByName("Title")->AsString(), "Changed");
}

// The user's ini file cannot be written (its writers' lock cannot be had, as in a read-only
// folder): the failure is shown once and the window closes; the stored edits are kept.
TEST_F(MainWindowStartup, AnIniFileThatCannotBeWrittenIsShownOnceAndTheWindowCloses) {
    MakeUser(DreamsOfYears({2025}));
    TDravonaApp window;
    ASSERT_NO_FATAL_FAILURE(StartWithAnUnsavedTitle(window));
    engine::TStrataTable& dreams = window.DreamModule()->DreamTable();
    const std::string lock = folder_.path + "Dreamers/Ann/.Dravona.ini.lock";
    ::unlink(lock.c_str());
    ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
    const std::string before = folder_.Read("Dreamers/Ann/Dravona.ini");
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Unable to write to " + Ini()), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find("\r\nThe window's size, layout and options were not saved."), std::string::npos)
        << messages_[0];
    EXPECT_EQ(folder_.Read("Dreamers/Ann/Dravona.ini"), before);
    EXPECT_EQ(dreams.State(), platform::dsBrowse);
    EXPECT_EQ(dreams.FieldByName("Title")->AsString(), "Changed");
}

TEST_F(MainWindowStartup, AGuestSeesOnlyTheDreamsThatAreNotHidden) {
    MakeUser(DreamsOfYears({2024, 2025, 2025}, {1}));
    datagen::ProtectJournal(folder_.path + "Dreamers/Ann/", "table word");
    datagen::WriteGuestPassword(Ini(), "guest", "table word");
    RecordMessages();
    // Types the guest password into the query once it shows.
    int queries = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* query = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (query == nullptr || query->objectName() != "PasswordQuery") return;
        ++queries;
        query->findChild<QLineEdit*>("PasswordEdit")->setText("guest");
        query->findChild<QPushButton*>("OKButton")->click();
    });
    poll.start();
    TDravonaApp window;
    ASSERT_TRUE(window.Startup());
    ASSERT_NE(window.DreamModule(), nullptr);
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(window.DreamModule()->HiddenExcluded());
    // Two years: no years box; the hidden dream is left out.
    EXPECT_TRUE(window.findChild<QWidget*>("YearsPanel")->isHidden());
    EXPECT_EQ(ShownDreams(window), (std::vector<std::string>{"Dream 2024-1", "Dream 2025-3"}));
}

// The question page comes from the template at the first start as a file of the user's alone,
// however open the template is; a page the user already has is kept.
TEST_F(MainWindowStartup, TheQuestionPageBecomesThePrivateFileOfTheUser) {
    MakeUser(DreamsOfYears({2025}), {"Database", "Exercises", "Resources", "Manual"});
    const std::string page = "<HTML><BODY>What did you see?</BODY></HTML>";
    folder_.Write("Database template/Questions.html", page);
    ASSERT_EQ(::chmod((folder_.path + "Database template/Questions.html").c_str(), 0644), 0);
    const mode_t previousMask = ::umask(0);
    {
        TDravonaApp window;
        ASSERT_TRUE(window.Startup());
    }
    ::umask(previousMask);
    struct stat copied {};
    ASSERT_EQ(::stat((folder_.path + "Dreamers/Ann/Questions.html").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mode & 07777, 0600u);
    EXPECT_EQ(folder_.Read("Dreamers/Ann/Questions.html"), page);
    EXPECT_EQ(messages_, std::vector<std::string>{});

    folder_.Write("Dreamers/Ann/Questions.html", "mine");
    {
        TDravonaApp window;
        ASSERT_TRUE(window.Startup());
    }
    EXPECT_EQ(folder_.Read("Dreamers/Ann/Questions.html"), "mine");
}

}  // namespace


// A guest in the real main program, over a protected journal whose entries are all hidden, opens
// every view that could show an entry and finds nothing of them: the lists and the years box, the
// Symbol page, word, rating and theme searches (which leave the journal's files as they were),
// the Quick Preview and the mail it sends, the charts, the four overviews of the register and its
// wizards. The entries are coded with names of every kind and carry a personal theme, so each
// view would have something to show of them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/dataset/StrataTable.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"
#include "tests/e2e/support/Road.h"
#include "tests/support/SmtpCapture.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/Protect.h"

namespace {

using e2etest::Fields;
using platform::Variant;

std::unique_ptr<engine::TStrataTable> Open(const std::string& folder, const char* name) {
    auto table = std::make_unique<engine::TStrataTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->Open();
    return table;
}

class GuiGuestViews : public e2etest::TRoad {
protected:
    void SetUp() override {
        TRoad::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        user_ = MakeDemoUser("guest-views");
        ASSERT_FALSE(HasFailure());
        CodeAndHideEverything();
        datagen::ProtectJournal(user_, "table word");
        datagen::WriteGuestPassword(user_ + "Dravona.ini", "guest", "table word");
        // The mail server a session of the owner's kept.
        std::ofstream(user_ + "Dravona.ini", std::ios::app) << "\r\n[Email]\r\nServer=127.0.0.1\r\nFrom=Robin <robin@example.org>\r\n";
    }

    // Every dream coded with a character, an own emotion, a location and an interaction of the
    // register, and carrying the personal theme "Water"; then every entry hidden for guests. The
    // titles are kept to look for them later.
    void CodeAndHideEverything() {
        struct TName {
            const char* Name;
            const char* Flag;
            int HallID, GroupOrAnimalID, RelationID, TypeID;
        };
        const TName names[] = {{"Mother", "IsCharacter", 1, 0, 1, 1},
                               {"Joy", "IsEmotion", 2, 4, 0, 2},
                               {"Beach", "IsLocation", 3, 50, 0, 4},
                               {"Hug", "IsInteraction", 4, 1, 2, 5}};
        std::vector<std::pair<std::int32_t, int>> codes;  // NameID, TypeID
        {
            auto nameTable = Open(user_ + "Hall/", "Name.DAT");
            auto codingTable = Open(user_ + "Hall/", "Name2Type.DAT");
            for (const TName& n : names) {
                nameTable->Append();
                nameTable->FieldByName("Name")->SetAsString(n.Name);
                nameTable->FieldByName(n.Flag)->SetAsInteger(1);
                nameTable->Post();
                const std::int32_t id = nameTable->FieldByName("NameID")->AsInteger();
                codingTable->Append();
                codingTable->FieldByName("NameID")->SetAsInteger(id);
                codingTable->FieldByName("HallID")->SetAsInteger(n.HallID);
                codingTable->FieldByName("GroupOrAnimalID")->SetAsInteger(n.GroupOrAnimalID);
                codingTable->FieldByName("RelationID")->SetAsInteger(n.RelationID);
                codingTable->Post();
                codes.emplace_back(id, n.TypeID);
            }
        }
        std::int32_t theme = 0;
        {
            auto labels = Open(user_ + "Labels/", "Labels.DAT");
            labels->Append();
            labels->FieldByName("LabelID")->SetAsInteger(-20);
            labels->FieldByName("Name")->SetAsString("Water");
            labels->Post();
            theme = labels->FieldByName("OwnID")->AsInteger();
        }
        auto journal = Open(user_ + "Journal/", "Journal.DAT");
        auto codings = Open(user_ + "Hall/", "Drm2Type.DAT");
        auto carried = Open(user_ + "Labels/", "Dream2Label.DAT");
        for (journal->First(); !journal->Eof(); journal->Next()) {
            const std::int32_t id = journal->FieldByName("JournalID")->AsInteger();
            titles_.push_back(journal->FieldByName("Title")->AsString());
            if (journal->FieldByName("JournalType")->AsInteger() == 1) {
                for (const auto& [name, type] : codes) {
                    codings->Append();
                    codings->FieldByName("DreamID")->SetAsInteger(id);
                    codings->FieldByName("TypeID")->SetAsInteger(type);
                    codings->FieldByName("ValueID")->SetAsInteger(name);
                    codings->Post();
                }
                carried->Append();
                carried->FieldByName("DreamID")->SetAsInteger(id);
                carried->FieldByName("TypeID")->SetAsInteger(-20);
                carried->FieldByName("LabelID")->SetAsInteger(theme);
                carried->Post();
            }
            journal->Edit();
            journal->FieldByName("Hidden")->SetAsInteger(1);
            journal->Post();
        }
    }

    // The text holds no title of an entry.
    ::testing::AssertionResult NoTitleIn(const std::string& what, const std::string& text) {
        for (const std::string& title : titles_)
            if (!title.empty() && text.find(title) != std::string::npos)
                return ::testing::AssertionFailure() << what << " shows \"" << title << "\": " << text;
        return ::testing::AssertionSuccess();
    }

    // Opens the window a menu command shows, by keys, and waits for its title.
    ::testing::AssertionResult OpenByKeys(const std::string& keys, const std::string& title, std::string& window) {
        if (auto active = Activate(main_, "the main window"); !active) return active;
        x_->Keys(keys);
        return WaitWindow(title, window);
    }
    ::testing::AssertionResult Close(const std::string& window, const std::string& title) {
        x_->ClickIn(window, 4, 4);
        x_->Keys("Escape");
        return x_->WaitFor(title + " to close", [&] { return x_->VisibleWindow("^" + title + "$").empty(); });
    }

    std::string user_;
    std::vector<std::string> titles_;
};

TEST_F(GuiGuestViews, AGuestFindsNothingOfHiddenEntriesInAnyView) {
    ASSERT_GE(titles_.size(), 10u);
    testsupport::TSmtpCapture mail;
    ASSERT_NE(mail.Port(), 0);

    Step(1, "guest-login");
    // The program takes the capture server's port from its environment, which it inherits.
    ::setenv("DRAVONA_TEST_SMTP_PORT", std::to_string(mail.Port()).c_str(), 1);
    dravona_ = &Start("Dravona");
    ::unsetenv("DRAVONA_TEST_SMTP_PORT");
    std::string query;
    ASSERT_TRUE(WaitWindow("Database password", query));
    ASSERT_TRUE(Activate(query, "the password query"));
    x_->Type("guest");
    x_->Keys("Return");
    ASSERT_TRUE(WaitMainWindow(main_));
    ASSERT_TRUE(Activate(main_, "the main window"));
    ASSERT_TRUE(WaitHelpText("There are no dreams yet"));
    EXPECT_EQ(Ask("shown dreams"), "shown\t");
    EXPECT_EQ(Ask("shown diary"), "shown\t");
    // The years box shows from three years on; the journal's three years are all hidden.
    EXPECT_EQ(Fields(Ask("widget DravonaApp/YearsPanel")).at(3), "0");
    Screenshot();

    Step(2, "symbol-page");
    ASSERT_TRUE(ClickTab("Symbol"));
    EXPECT_EQ(Ask("symbol"), "symbol\t\t\t");
    EXPECT_EQ(TextOf("DravonaApp/DreamViewer"), "");
    Screenshot();
    ASSERT_TRUE(ClickTab("Dream"));

    Step(3, "search");
    // A guest may change nothing: the journal's files stay as they are, byte for byte, whatever
    // the guest's searches find among the hidden entries.
    const auto journalFiles = [this] {
        std::string bytes;
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            bytes += e2etest::ReadFile(user_ + "Journal/Journal" + extension) + "|";
        return bytes;
    };
    const std::string before = journalFiles();
    // A word of a dream that is hidden like all the others.
    ASSERT_TRUE(SearchFor("mirror", "Found no dreams for the query \"mirror\" (0.0%)"));
    EXPECT_EQ(Ask("shown dreams"), "shown\t");
    ASSERT_TRUE(SearchFor("lucid:1", "Found no dreams for the query \"lucid:1\" (0.0%)"));
    EXPECT_EQ(Ask("shown dreams"), "shown\t");
    EXPECT_TRUE(journalFiles() == before) << "the guest's searches changed the journal";
    // The theme of hidden dreams only is no theme to the guest: nothing completes it.
    ASSERT_TRUE(ClickWidget("DravonaApp/SearchEdit"));
    x_->Keys("ctrl+a");
    x_->Type("theme:Wa");
    ASSERT_TRUE(WaitText("DravonaApp/SearchEdit", "theme:Wa"));
    Screenshot();

    Step(4, "preview-and-mail");
    std::string preview;
    ASSERT_TRUE(OpenByKeys("F6", "Dravona - Quick Preview", preview));
    ASSERT_TRUE(Activate(preview, "the preview"));
    EXPECT_EQ(TextOf("ExportPreviewForm/HTMLViewer1"), "");
    Screenshot("-preview");
    x_->Keys("alt+f e");
    std::string mailWindow;
    ASSERT_TRUE(WaitWindow("Mail A Dream", mailWindow));
    Screenshot("-mail");
    // Send, the first button under the pages.
    x_->ClickIn(mailWindow, 50, 322);
    ASSERT_TRUE(x_->WaitFor("the mail at the server", [&] { return !mail.Mails().empty(); }));
    EXPECT_TRUE(NoTitleIn("the mail", mail.Mails()[0].Body));
    ASSERT_TRUE(Close(mailWindow, "Mail A Dream"));
    ASSERT_TRUE(Close(preview, "Dravona - Quick Preview"));

    Step(5, "charts");
    std::string charts;
    ASSERT_TRUE(OpenByKeys("F8", "Dream Charts", charts));
    std::vector<std::string> chart;
    ASSERT_TRUE(x_->WaitFor("the character bars", [&] {
        chart = Fields(Ask("chart ChartForm/ChartView"));
        return chart.size() > 2;
    }));
    // The user's bars are all 0 %: no hidden dream is counted.
    bool user = false;
    for (const std::string& field : chart)
        if (field.rfind("Robin=", 0) == 0) {
            user = true;
            EXPECT_EQ(field, "Robin=0,0,0,0,0,0,0") << Ask("chart ChartForm/ChartView");
        }
    EXPECT_TRUE(user) << Ask("chart ChartForm/ChartView");
    Screenshot();
    ASSERT_TRUE(Close(charts, "Dream Charts"));

    Step(6, "overviews");
    const struct {
        const char* keys;
        const char* title;
    } overviews[] = {{"alt+s c Return", "Characters Overview - 0 Items"},
                     {"alt+s e", "Emotions Overview - 0 Items"},
                     {"alt+s l", "Objects \\(locations\\) Overview - 0 Items"},  // a pattern: ( and ) escaped
                     {"alt+s i", "Social Interactions Overview: 0 Items"}};
    for (const auto& o : overviews) {
        std::string window;
        ASSERT_TRUE(OpenByKeys(o.keys, o.title, window));
        if (std::string(o.title).rfind("Characters", 0) == 0) Screenshot("-characters");
        ASSERT_TRUE(Close(window, o.title));
    }

    Step(7, "wizards");
    // The wizards' items are disabled for a guest: the keys that would run the character wizard
    // run nothing, and the action log, which hears every command first, hears the next overview
    // without it.
    ASSERT_TRUE(Activate(main_, "the main window"));
    x_->Keys("alt+s w");
    Screenshot("-menu");
    x_->Keys("Return Escape Escape");
    std::string emotions;
    ASSERT_TRUE(OpenByKeys("alt+s e", "Emotions Overview - 0 Items", emotions));
    ASSERT_TRUE(Close(emotions, "Emotions Overview - 0 Items"));
    std::vector<std::string> actions;
    ASSERT_TRUE(x_->WaitFor("the fourth scales overview in the action log", [&] {
        actions.clear();
        for (const std::string& line : LogLines(200))
            if (line.rfind("Action: ", 0) == 0) actions.push_back(line.substr(8));
        return std::count(actions.begin(), actions.end(), "Show general Hall scales overview") == 4;
    }));
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "Show character wizard"), 0);

    Leave();
}

}  // namespace

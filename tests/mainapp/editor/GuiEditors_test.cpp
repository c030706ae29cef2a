// Nothing typed is lost: the real program in a real window on a private X server, typing into
// a dream whose description has a bold word, then leaving the text in the ways a user does
// (another dream, the Symbol tab, Ctrl+Q, the window's close box). After a restart the row
// holds the text in its own entry, the word still bold.
#include <gtest/gtest.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/ChapterModule.h"
#include "journal/CustomSerialDBControl.h"
#include "mainapp/startup/ChapterUpgrade.h"
#include "platform/db/Field.h"
#include "platform/db/base/Component.h"
#include "search/DravSearchMed.h"
#include "tests/mainapp/support/DravonaProgramTest.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServer.h"
#include "tools/datagen/DataGen.h"

namespace {

class GuiEditors : public mainapptest::TDravonaProgramTest {
protected:
    GuiEditors() : TDravonaProgramTest("dravona-editors") {}
    void SetUp() override {
        MakeProgramFolder();
        if (IsSkipped()) return;
        OpenEngine();
        WriteFixtureTexts();
        StartDisplay();
    }
    void TearDown() override { CloseEngine(); }

    std::string Journal() const { return folder_.path + "Dreamers/Demo/Journal/"; }

    // Every dream's description: "<P>Dream <id>: an owl <B>flew</B> by.</P>"; every diary
    // entry's first chapter: "<P>Day <id>: a <B>quiet</B> walk.</P>".
    void WriteFixtureTexts() {
        description_ = mainapp::DescriptionChapterID(Journal());
        ASSERT_NE(description_, 0);
        {
            journal::TChapterModule chapters;
            chapters.OpenTables(Journal());
            journal::TCustomSerialDBControl diary;
            chapters.FillSerialControl(diary, 1, 1);
            ASSERT_GT(diary.Count(), 0);
            diaryChapter_ = diary.Items(0).Data.ID;
        }
        WriteEntryTexts([this](bool dream, std::int32_t id) {
            const std::int32_t chapter = dream ? description_ : diaryChapter_;
            return std::pair<std::int32_t, std::string>{chapter, Fixture(id, chapter)};
        });
    }
    std::string Fixture(std::int32_t id, std::int32_t chapter) const {
        if (chapter == diaryChapter_) return "<P>Day " + std::to_string(id) + ": a <B>quiet</B> walk.</P>";
        return "<P>Dream " + std::to_string(id) + ": an owl <B>flew</B> by.</P>";
    }

    // The rows of that chapter that differ from their fixture: JournalID -> text.
    std::map<std::int32_t, std::string> ChangedTexts(std::int32_t chapter) {
        engine::TStrataTable texts;
        texts.SetDatabaseName(Journal());
        texts.SetTableName("TextField.DAT");
        texts.Open();
        std::map<std::int32_t, std::string> changed;
        for (texts.First(); !texts.Eof(); texts.Next()) {
            if (texts.FieldByName("ChapterID")->AsInteger() != chapter) continue;
            const std::int32_t id = texts.FieldByName("JournalID")->AsInteger();
            const std::string text = texts.FieldByName("Description")->AsString();
            if (text != Fixture(id, chapter)) changed[id] = text;
        }
        return changed;
    }
    std::map<std::int32_t, std::string> ChangedDescriptions() { return ChangedTexts(description_); }
    // The dreams the word index finds for a word, as the search marks them.
    std::set<std::int32_t> FoundDreams(const std::string& word) {
        platform::TComponent owner(nullptr);
        auto* search = new search::TDravSearchMed(&owner);
        const std::string user = folder_.path + "Dreamers/Demo/";
        search->Open(Journal(), user + "Labels/", user + "Text index/", description_);
        search->Search(word, false);
        search->Close();
        engine::TStrataTable entries;
        entries.SetDatabaseName(Journal());
        entries.SetTableName("Journal.DAT");
        entries.Open();
        std::set<std::int32_t> found;
        for (entries.First(); !entries.Eof(); entries.Next())
            if (entries.FieldByName("JournalType")->AsInteger() == 1 && entries.FieldByName("SearchResult")->AsInteger() == 1)
                found.insert(entries.FieldByName("JournalID")->AsInteger());
        return found;
    }
    // Waits until a row of the chapter holds the text (the program stored it): its JournalID,
    // 0 when none did within 20 s.
    std::int32_t StoredIn(std::int32_t chapter, const std::string& text) {
        std::int32_t stored = 0;
        testsupport::WaitUntil(
            [&] {
                for (const auto& [id, row] : ChangedTexts(chapter))
                    if (row.find(text) != std::string::npos) stored = id;
                return stored != 0;
            },
            20000, 100);
        return stored;
    }
    // Clicks into the editor at (x, y), goes to the end of its text and types.
    void TypeAtEnd(const std::string& window, int x, int y, const std::string& text) const {
        x_->ClickIn(window, x, y);
        x_->Keys("ctrl+End");
        x_->Type(text, 15);
    }
    // The screen once the window has painted its grid.
    QImage PaintedScreen() const {
        return server_->ScreenWhen([](const QImage& s) { return !s.isNull() && s.pixel(300, 100) != qRgb(0, 0, 0); });
    }
    void SaveShot(const QImage& screen, const std::string& name) const {
        const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/mainapp";
        QDir().mkpath(QString::fromStdString(artifacts));
        screen.save(QString::fromStdString(artifacts + "/" + name));
    }

    std::int32_t description_ = 0;
    std::int32_t diaryChapter_ = 0;
};

// Window coordinates of the places clicked (the window as the user's ini file leaves it).
constexpr int kEditorX = 184, kEditorY = 371;       // the description editor
constexpr int kSecondDreamX = 234, kSecondDreamY = 91;  // the grid's second row
constexpr int kYear2024X = 21, kYear2024Y = 84;     // the years box's second line
constexpr int kTabX = 547, kDreamTabY = 81, kSymbolTabY = 221;

TEST_F(GuiEditors, TypedTextSurvivesEveryWayOfLeavingIt) {
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    PaintedScreen();
    EXPECT_TRUE(ChangedDescriptions().empty());
    auto type = [&](const std::string& text) { TypeAtEnd(window, kEditorX, kEditorY, text); };
    auto stored = [&](const std::string& text) { return StoredIn(description_, text); };
    type(" Typed one.");
    x_->ClickIn(window, kSecondDreamX, kSecondDreamY);  // another dream
    const std::int32_t first = stored("Typed one.");
    EXPECT_NE(first, 0);
    type(" Typed two.");
    x_->ClickIn(window, kTabX, kSymbolTabY);  // the Symbol tab
    const std::int32_t second = stored("Typed two.");
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    x_->ClickIn(window, kTabX, kDreamTabY);
    type(" Typed three.");
    x_->ClickIn(window, kYear2024X, kYear2024Y);  // another year
    EXPECT_EQ(stored("Typed three."), second);
    type(" Typed four.");
    x_->Keys("ctrl+q");
    ASSERT_EQ(dravona->Wait(20000), 0);
    const std::int32_t third = stored("Typed four.");
    EXPECT_NE(third, 0);
    EXPECT_NE(third, second);

    // Each text in its own entry's row, the bold word kept, nothing else changed.
    auto expected = [](std::int32_t id, const std::string& typed) {
        return "<P>Dream " + std::to_string(id) + ": an owl <B>flew</B> by." + typed + "\r\n</P>";
    };
    const std::map<std::int32_t, std::string> afterRun = {{first, expected(first, " Typed one.")},
                                                          {second, expected(second, " Typed two. Typed three.")},
                                                          {third, expected(third, " Typed four.")}};
    EXPECT_EQ(ChangedDescriptions(), afterRun);

    // The next start shows the stored text as it was typed, and changes nothing by itself.
    auto again = Start();
    const std::string window2 = WaitForNotice();
    ASSERT_NE(window2, "");
    SaveShot(PaintedScreen(), "editors-restart.png");
    Key(window2, "ctrl+q", 300, 20);
    ASSERT_EQ(again->Wait(20000), 0);
    EXPECT_EQ(ChangedDescriptions(), afterRun);
    // The word index holds the typed words in their entries, and still the stored ones.
    EXPECT_EQ(FoundDreams("typed"), (std::set<std::int32_t>{first, second, third}));
    EXPECT_EQ(FoundDreams("three"), (std::set<std::int32_t>{second}));
    EXPECT_EQ(FoundDreams("flew").size(), 12u);
}

// The diary editor likewise: typed text goes to the entry it was typed into.
TEST_F(GuiEditors, DiaryTextSurvivesAnotherEntryAndCtrlQ) {
    constexpr int kJournalTabY = 306;
    constexpr int kDiaryEditorX = 330, kDiaryEditorY = 330;
    constexpr int kFirstDiaryX = 122, kFirstDiaryY = 73;
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    PaintedScreen();
    x_->ClickIn(window, kTabX, kJournalTabY);
    TypeAtEnd(window, kDiaryEditorX, kDiaryEditorY, " Typed in the diary.");
    x_->ClickIn(window, kFirstDiaryX, kFirstDiaryY);  // the other diary entry
    const std::int32_t last = StoredIn(diaryChapter_, "Typed in the diary.");
    EXPECT_NE(last, 0);
    TypeAtEnd(window, kDiaryEditorX, kDiaryEditorY, " And here.");
    x_->Keys("ctrl+q");
    ASSERT_EQ(dravona->Wait(20000), 0);
    const std::int32_t first = StoredIn(diaryChapter_, "And here.");
    EXPECT_NE(first, 0);
    EXPECT_NE(first, last);
    const std::map<std::int32_t, std::string> afterRun = {
        {last, "<P>Day " + std::to_string(last) + ": a <B>quiet</B> walk. Typed in the diary.\r\n</P>"},
        {first, "<P>Day " + std::to_string(first) + ": a <B>quiet</B> walk. And here.\r\n</P>"}};
    EXPECT_EQ(ChangedTexts(diaryChapter_), afterRun);
    EXPECT_TRUE(ChangedDescriptions().empty());

    auto again = Start();
    const std::string window2 = WaitForNotice();
    ASSERT_NE(window2, "");
    const QImage dreams = PaintedScreen();
    x_->ClickIn(window2, kTabX, kJournalTabY);
    x_->ClickIn(window2, kFirstDiaryX, kFirstDiaryY);
    SaveShot(server_->ScreenWhen([&](const QImage& s) { return s != dreams; }), "diary-restart.png");
    x_->Keys("ctrl+q");
    ASSERT_EQ(again->Wait(20000), 0);
    EXPECT_EQ(ChangedTexts(diaryChapter_), afterRun);
}

// The entry commands as a user gives them: Ctrl+N and a title store a new dream, Ctrl+E changes
// its title, the grid's popup hides it, and a word made bold with Ctrl+B in its description is
// still bold after a restart.
class GuiEntryCommands : public GuiEditors {
protected:
    struct TDream {
        std::string Title;
        std::int32_t Hidden = 0;
        bool operator==(const TDream&) const = default;
    };
    // Every dream of Journal.DAT: JournalID -> title and Hidden flag.
    std::map<std::int32_t, TDream> Dreams() const {
        engine::TStrataTable entries;
        entries.SetDatabaseName(Journal());
        entries.SetTableName("Journal.DAT");
        entries.Open();
        std::map<std::int32_t, TDream> dreams;
        for (entries.First(); !entries.Eof(); entries.Next())
            if (entries.FieldByName("JournalType")->AsInteger() == 1)
                dreams[entries.FieldByName("JournalID")->AsInteger()] = {entries.FieldByName("Title")->AsString(),
                                                                         entries.FieldByName("Hidden")->AsInteger()};
        return dreams;
    }
    // The text of the entry's row of that chapter ("" without one).
    std::string Text(std::int32_t id, std::int32_t chapter) const {
        engine::TStrataTable texts;
        texts.SetDatabaseName(Journal());
        texts.SetTableName("TextField.DAT");
        texts.Open();
        if (!texts.FindKey({platform::Variant(id), platform::Variant(chapter)})) return {};
        return texts.FieldByName("Description")->AsString();
    }
    // Waits until a window of that title is mapped; its id ("" when none came within 20 s).
    std::string WaitForWindow(const std::string& title) const { return server_->FindWindow("^" + title + "$", true, 20000); }
    // Waits until no window of that title is visible any more.
    void WaitWhileWindow(const std::string& title) const { server_->WaitWindowGone("^" + title + "$", 20000); }
    static constexpr std::int32_t kTitleChapter = -10;
};

// Dialog coordinates of the title box in "Dream Properties".
constexpr int kTitleX = 155, kTitleY = 102;

TEST_F(GuiEntryCommands, NewEditHideAndBoldSurviveARestart) {
    const std::map<std::int32_t, TDream> before = Dreams();
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    PaintedScreen();

    // Ctrl+N, a title, Enter: one more dream, with its title row.
    x_->ClickIn(window, kEditorX, kEditorY);
    x_->Keys("ctrl+n");
    std::string dialog = WaitForWindow("Dream Properties");
    ASSERT_NE(dialog, "");
    SaveShot(server_->Screen(), "entry-new-dream.png");
    x_->ClickIn(dialog, kTitleX, kTitleY);
    x_->Type("Over the lake", 15);
    x_->Keys("Return");
    WaitWhileWindow("Dream Properties");

    // A description, its last word made bold with Ctrl+B.
    TypeAtEnd(window, kEditorX, kEditorY, "A green owl flew");
    x_->Keys("ctrl+shift+Left ctrl+b");

    // Ctrl+E on it: the title changes.
    x_->Keys("ctrl+e");
    dialog = WaitForWindow("Dream Properties");
    ASSERT_NE(dialog, "");
    x_->Focus(dialog);
    x_->ClickIn(dialog, kTitleX, kTitleY);
    x_->Keys("ctrl+a");
    x_->Type("Over the green lake", 15);
    SaveShot(server_->Screen(), "entry-edit-dream.png");
    x_->Keys("Return");
    WaitWhileWindow("Dream Properties");
    SaveShot(server_->Screen(), "entry-after-edit.png");
    // The grid's popup on the new dream (the only one of its year): Hide.
    const QImage edited = server_->Screen();
    x_->ClickIn(window, 134, 73, 3);
    SaveShot(server_->ScreenWhen([&](const QImage& s) { return s != edited; }), "entry-popup.png");
    x_->Keys("Down Return");
    Key(window, "ctrl+q", 300, 20);
    const int exitCode = dravona->Wait(20000);
    if (exitCode != 0) SaveShot(server_->Screen(), "entry-ctrl-q.png");
    ASSERT_EQ(exitCode, 0);

    std::map<std::int32_t, TDream> after = Dreams();
    ASSERT_EQ(after.size(), before.size() + 1);
    std::int32_t added = 0;
    for (const auto& [id, dream] : after)
        if (!before.contains(id)) added = id;
    ASSERT_NE(added, 0);
    EXPECT_EQ(after[added], (TDream{"Over the green lake", 1}));
    EXPECT_EQ(Text(added, kTitleChapter), "Over the green lake");
    const std::string description = Text(added, description_);
    EXPECT_NE(description.find("A green owl <B>flew</B>"), std::string::npos) << description;
    after.erase(added);
    EXPECT_EQ(after, before);

    // The next start shows the new dream as stored and changes nothing by itself.
    const std::map<std::int32_t, TDream> stored = Dreams();
    auto again = Start();
    const std::string window2 = WaitForNotice();
    ASSERT_NE(window2, "");
    SaveShot(PaintedScreen(), "entry-restart.png");
    Key(window2, "ctrl+q", 300, 20);
    ASSERT_EQ(again->Wait(20000), 0);
    EXPECT_EQ(Dreams(), stored);
    EXPECT_EQ(Text(added, description_), description);
}

// A spell check that changes a word leaves the dream as free as one that changes nothing: while
// the program still runs another process can edit the dream's record, and then Ctrl+E edits it,
// another dream can be chosen and Ctrl+Q ends the program, the changed word stored.
TEST_F(GuiEntryCommands, ASpellCheckChangeLeavesTheDreamFreeToEditSwitchAndQuit) {
    std::int32_t fire = 0;
    for (const auto& [id, dream] : Dreams())
        if (dream.Title == "Fire in the mountains") fire = id;
    ASSERT_NE(fire, 0);
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    PaintedScreen();

    TypeAtEnd(window, kEditorX, kEditorY, " A treee fell.");
    x_->Keys("F7");
    const std::string check = WaitForWindow("Spell Check");
    ASSERT_NE(check, "");
    SaveShot(server_->Screen(), "spell-check-word.png");
    x_->Focus(check);
    x_->Keys("Return");  // Change, the default button, to the first suggestion
    // "The spelling check is complete." in a message box of the program's name.
    const std::string done = server_->FindOtherWindow("^Dravona$", window, 20000);
    ASSERT_NE(done, "");
    SaveShot(server_->Screen(), "spell-check-complete.png");
    x_->Focus(done);
    x_->Keys("Return");
    WaitWhileWindow("Spell Check");

    // The record is nobody's now: another process edits it.
    {
        engine::TStrataTable entries;
        entries.SetDatabaseName(Journal());
        entries.SetTableName("Journal.DAT");
        entries.SetLockRetryCount(2);
        entries.Open();
        ASSERT_TRUE(entries.Locate("JournalID", platform::Variant(fire), 0));
        EXPECT_NO_THROW({
            entries.Edit();
            entries.Post();
        });
        if (entries.State() != platform::dsBrowse) entries.Cancel();
    }

    // Ctrl+E opens the dream's properties and stores a new title.
    Key(window, "ctrl+e", kEditorX, kEditorY);
    const std::string dialog = WaitForWindow("Dream Properties");
    ASSERT_NE(dialog, "") << "Ctrl+E after the spell check showed no dream properties";
    x_->Focus(dialog);
    x_->ClickIn(dialog, kTitleX, kTitleY);
    x_->Keys("ctrl+a");
    x_->Type("Fire in the high mountains", 15);
    SaveShot(server_->Screen(), "spell-check-edit.png");
    x_->Keys("Return");
    WaitWhileWindow("Dream Properties");
    // Another dream.
    const QImage edited = server_->Screen();
    x_->ClickIn(window, kSecondDreamX, kSecondDreamY);
    SaveShot(server_->ScreenWhen([&](const QImage& s) { return s != edited; }), "spell-check-other-dream.png");
    Key(window, "ctrl+q", 300, 20);
    const int exitCode = dravona->Wait(20000);
    if (exitCode != 0) SaveShot(server_->Screen(), "spell-check-ctrl-q.png");
    ASSERT_EQ(exitCode, 0);

    EXPECT_EQ(Dreams()[fire].Title, "Fire in the high mountains");
    EXPECT_EQ(Text(fire, description_),
              "<P>Dream " + std::to_string(fire) + ": an owl <B>flew</B> by. A tree fell.\r\n</P>");
}

}  // namespace

// Import and deletion of dictionary titles while another program holds a lock on one of the
// user's dictionary tables (a real second process): the engine's error (0x2801 for a table a
// deletion or an import takes whole) reaches the caller, no success is reported,
// and nothing is half done; and what another program reading the tables sees of an import.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "journal/dictionary/DictImport3Module.h"
#include "journal/shared/UiHooks.h"
#include "tests/journal/dictionary/DictionaryFixture.h"
#include "tests/support/ChildProcess.h"

using journal::TDictImport3Module;
using journaltest::DictionaryTest;

namespace {

class DictPeerLockTest : public DictionaryTest {
protected:
    void TearDown() override {
        peer_.reset();
        DictionaryTest::TearDown();
    }
    // Another program takes the whole table File in the user's Dictionary folder.
    void LockElsewhere(const std::string& file) {
        peer_ = std::make_unique<testsupport::TChildProcess>(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/table_lock_peer",
                                                             std::vector<std::string>{user_ + "Dictionary/", file, "table"});
        ASSERT_EQ(peer_->ReadLine(20000), "locked");
    }
    void Release() {
        peer_->WriteLine("release");
        ASSERT_EQ(peer_->ReadLine(20000), "released");
        EXPECT_EQ(peer_->Wait(), 0);
        peer_.reset();
    }
    // The rows another program sees in the table File of the user's Dictionary folder now.
    std::string RowsElsewhere(const std::string& file) {
        testsupport::TChildProcess peer(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/table_lock_peer",
                                        std::vector<std::string>{user_ + "Dictionary/", file, "count"});
        const std::string line = peer.ReadLine(20000);
        EXPECT_EQ(peer.Wait(), 0) << file;
        return line;
    }
    int Rows(const std::string& file) {
        auto table = Table(user_ + "Dictionary/", file);
        return table->RecordCount();
    }
    // A custom English title with the words MOON and SUN explained.
    int MakeTitle() {
        Open();
        const int titleID = AddTitle(1, "Ann", "Sky Words");
        for (const char* word : {"MOON", "SUN"}) {
            int wordID = EntryID("W_EN.dat", word);
            if (wordID == 0) wordID = AppendWord("W_EN.dat", word);
            auto links = Table(user_ + "Dictionary/", "LTW.dat");
            links->Append();
            links->FieldByName("LanguageID")->SetAsInteger(1);
            links->FieldByName("DictTitleID")->SetAsInteger(titleID);
            links->FieldByName("Name")->SetAsString(word);
            links->FieldByName("NameID")->SetAsInteger(wordID);
            links->Post();
            AddCustom(1, wordID, titleID, std::string("The ") + word + ".", "");
        }
        modules_.reset();
        return titleID;
    }
    // The title of MakeTitle exported to a file; then a second user, Bert, becomes the current
    // one. The file's name.
    std::string ExportForSecondUser() {
        MakeUser();
        const int titleID = MakeTitle();
        const std::string file = users_ + "sky.html";
        int count = 0;
        EXPECT_TRUE(Module()->ExportTitle(titleID, 1, "Ann", "Sky Words", file, count));
        datagen::TNewUserOptions options;
        options.Dist = dist_;
        user_ = datagen::CreateUser(users_, "Bert", options);
        return file;
    }
    std::unique_ptr<TDictImport3Module> Module() {
        auto module = std::make_unique<TDictImport3Module>();
        module->OpenTables(user_ + "Dictionary/", dist_ + "Database/Codes");
        return module;
    }

    std::unique_ptr<testsupport::TChildProcess> peer_;
};

TEST_F(DictPeerLockTest, DeletionFailsWithTheEnginesErrorAndDeletesNothing) {
    MakeUser();
    const int titleID = MakeTitle();
    const int titles = Rows("Title.DAT"), links = Rows("LTW.dat"), custom = Rows("Custom.DAT");
    for (const char* held : {"LTW.dat", "Custom.DAT"}) {
        SCOPED_TRACE(held);
        LockElsewhere(held);
        {
            auto module = Module();
            try {
                module->DeleteTitle(titleID);
                ADD_FAILURE() << "deleted through a lock held elsewhere";
            } catch (const engine::EStrataEngineError& e) {
                EXPECT_EQ(e.Code(), engine::kErrFileLocked);
            }
            EXPECT_TRUE(module->Message().empty());  // no success to show
        }
        EXPECT_EQ(journal::DictImport3Module(), nullptr);  // the module is freed
        Release();
        EXPECT_EQ(Rows("Title.DAT"), titles);
        EXPECT_EQ(Rows("LTW.dat"), links);
        EXPECT_EQ(Rows("Custom.DAT"), custom);
    }
    // Once the other program is gone, the deletion goes through.
    EXPECT_TRUE(Module()->DeleteTitle(titleID));
    EXPECT_EQ(Rows("Title.DAT"), titles - 1);
    EXPECT_EQ(Rows("LTW.dat"), links - 2);
}

TEST_F(DictPeerLockTest, ImportWhileTheTitleLinksAreLockedElsewhereFailsAndLeavesNoTitle) {
    const std::string file = ExportForSecondUser();
    // The second user imports it while another program holds her title links.
    const int titles = Rows("Title.DAT"), links = Rows("LTW.dat");
    LockElsewhere("LTW.dat");
    {
        auto module = Module();
        module->SetImported(true);
        try {
            module->ImportTitle(file);
            ADD_FAILURE() << "imported through a lock held elsewhere";
        } catch (const engine::EStrataEngineError& e) {
            // The import takes the title links whole before it stores anything.
            EXPECT_EQ(e.Code(), engine::kErrFileLocked);
        }
        EXPECT_NE(module->Message(), journal::kDictionaryImported);
    }
    Release();
    EXPECT_EQ(Rows("Title.DAT"), titles);
    EXPECT_EQ(Rows("LTW.dat"), links);
    auto module = Module();
    module->SetImported(true);
    EXPECT_TRUE(module->ImportTitle(file));
    EXPECT_EQ(Rows("Title.DAT"), titles + 1);
}

// Another program reading the user's dictionary while an import runs sees none of its words'
// links and texts until the import has stored all of them, then all of them.
TEST_F(DictPeerLockTest, AnotherProgramSeesAnImportWholeOrNotAtAll) {
    const std::string file = ExportForSecondUser();
    const std::vector<std::string> tables = {"W_EN.dat", "LTW.dat", "Custom.DAT"};
    std::vector<int> before;
    for (const std::string& table : tables) before.push_back(Rows(table));
    // The import gives the window a turn before each entry: before the second, the first is read.
    std::vector<std::string> seen;
    int turns = 0;
    {
        auto module = Module();
        module->SetImported(true);
        journal::UiHooks().ProcessMessages = [&](bool) {
            if (++turns != 2) return;
            for (const std::string& table : tables) seen.push_back(RowsElsewhere(table));
        };
        const bool imported = module->ImportTitle(file);
        journal::UiHooks().ProcessMessages = [](bool) {};
        ASSERT_TRUE(imported);
        EXPECT_EQ(module->Stored(), 2);
    }
    ASSERT_EQ(turns, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"rows " + std::to_string(before[0]), "rows " + std::to_string(before[1]),
                                              "rows " + std::to_string(before[2])}));
    EXPECT_EQ(RowsElsewhere("LTW.dat"), "rows " + std::to_string(before[1] + 2));
    EXPECT_EQ(RowsElsewhere("Custom.DAT"), "rows " + std::to_string(before[2] + 2));
}

}  // namespace

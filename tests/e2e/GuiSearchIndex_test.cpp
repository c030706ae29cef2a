// The word index's rebuild in the real main program: texts written beside the running program, as
// the administration program's import writes them, are found once "Rebuild Search Index" of the
// Options menu has run, however many came since the build before it in the same run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/dataset/StrataTable.h"
#include "platform/db/Field.h"
#include "tests/e2e/support/Road.h"

namespace {

using e2etest::Fields;

class GuiSearchIndex : public e2etest::TRoad {
protected:
    void SetUp() override {
        TRoad::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        user_ = MakeDemoUser("search-index");
        ASSERT_FALSE(HasFailure());
    }

    // The newest dream of the journal (the list shows the newest year).
    std::int32_t NewestDream() {
        engine::TStrataTable journal;
        journal.SetDatabaseName(user_ + "Journal/");
        journal.SetTableName("Journal.DAT");
        journal.Open();
        std::int32_t newest = 0;
        double date = 0;
        for (journal.First(); !journal.Eof(); journal.Next())
            if (journal.FieldByName("JournalType")->AsInteger() == 1 && journal.FieldByName("Date")->AsDateTime() >= date) {
                date = journal.FieldByName("Date")->AsDateTime();
                newest = journal.FieldByName("JournalID")->AsInteger();
            }
        return newest;
    }
    // COUNT texts of the dream, each holding WORD, written straight into the table, each of a
    // chapter of its own.
    void WriteTexts(std::int32_t dream, int count, const std::string& word) {
        engine::TStrataTable texts;
        texts.SetDatabaseName(user_ + "Journal/");
        texts.SetTableName("TextField.DAT");
        texts.Open();
        for (int i = 0; i < count; ++i) {
            texts.Append();
            texts.FieldByName("JournalID")->SetAsInteger(dream);
            texts.FieldByName("ChapterID")->SetAsInteger(200 + chapters_++);
            texts.FieldByName("Description")->SetAsString("<p>" + word + " lamp" + std::to_string(i) + "</p>");
            texts.Post();
        }
    }
    // How often the program made the mark NAME so far.
    int MarkCount(const std::string& name) {
        for (const std::string& field : Fields(Ask("marks"))) {
            if (field.rfind(name + " ", 0) != 0) continue;
            std::istringstream rest(field.substr(name.size() + 1));
            long long ms = 0;
            int count = 0;
            if (rest >> ms >> count) return count;
        }
        return 0;
    }

    std::string user_;
    int chapters_ = 0;
};

TEST_F(GuiSearchIndex, EveryRebuildOfARunFindsTheTextsWrittenSinceTheLast) {
    const std::int32_t dream = NewestDream();
    ASSERT_GT(dream, 0);
    Step(1, "start");
    dravona_ = &Start("Dravona");
    ASSERT_TRUE(WaitMainWindow(main_));
    ASSERT_TRUE(Activate(main_, "the main window"));
    ASSERT_TRUE(x_->WaitFor("the dream list", [&] { return Fields(Ask("shown dreams")).size() > 1; }));

    int rebuilds = 0;
    for (const int count : {8, 9, 100}) {
        const std::string word = "lantern" + std::to_string(count);
        Step(1 + ++rebuilds, "rebuild-after-" + std::to_string(count));
        WriteTexts(dream, count, word);
        ASSERT_TRUE(Activate(main_, "the main window"));
        x_->Keys("alt+o r");
        // A rebuild that fails says so in a message box and never makes its mark.
        ASSERT_TRUE(x_->WaitFor("rebuild " + std::to_string(rebuilds) + " to end",
                                [&] { return MarkCount("rebuilt") == rebuilds; }));
        const int searches = MarkCount("search end");
        ASSERT_TRUE(ClickWidget("DravonaApp/SearchEdit"));
        x_->Keys("ctrl+a");
        x_->Type(word);
        x_->Keys("Return");
        ASSERT_TRUE(x_->WaitFor("the search for " + word, [&] { return MarkCount("search end") > searches; }));
        const std::vector<std::string> status = Fields(Ask("status"));
        ASSERT_EQ(status.size(), 3u);
        EXPECT_EQ(status[2].rfind(" Found one dream for the query \"" + word + "\"", 0), 0u) << status[2];
        Screenshot();
    }
    Leave();
}

}  // namespace

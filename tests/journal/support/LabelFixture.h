#pragma once
// What the label, chapter and category tests share: a datagen-made user, a running engine, the
// analysis list as a real chapter list behind the journal's adapter, and the main window's
// category list.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/JournalServices.h"
#include "journal/dialogs/ChapterListAdapter.h"
#include "journal/shared/UiHooks.h"
#include "platform/db/Field.h"
#include "tests/journal/support/UserTables.h"
#include "tests/support/TempFolder.h"

namespace journal_test {

class LabelUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        { engine::TStrataEngine ending; }
        engine_ = std::make_unique<engine::TStrataEngine>();
        std::filesystem::create_directories(folder_.path + "private");
        engine::DefaultSession().SetPrivateDir(folder_.path + "private");
        static int serial = 0;  // a fixture set up twice in one test gets a new user
        user_ = MakeUser(folder_.path + "Users/", "Anna" + std::to_string(++serial));
        journal::Services() = journal::TJournalServices{};
        Messages.clear();
        journal::Services().DreamList = &adapter_;
        journal::Services().LabelHolder = &holder_;
        journal::UiHooks().ShowMessage = [this](const std::string& text, bool) { Messages.push_back(text); };
    }
    void TearDown() override {
        journal::Services() = journal::TJournalServices{};
        journal::UiHooks().ShowMessage = nullptr;
        engine_.reset();
        engine::EndEngineSession();
    }

    // An open table of the user's.
    static std::unique_ptr<engine::TStrataTable> OpenTable(const std::string& folder, const std::string& name) {
        auto table = std::make_unique<engine::TStrataTable>(nullptr);
        table->SetDatabaseName(folder);
        table->SetTableName(name);
        table->Open();
        return table;
    }
    // Appends a label row; its OwnID.
    std::int32_t AddLabel(std::int32_t group, const std::string& name) {
        auto table = OpenTable(user_.Labels, "Labels.DAT");
        table->Append();
        table->FieldByName("LabelID")->SetAsInteger(group);
        table->FieldByName("Name")->SetAsString(name);
        table->Post();
        return table->FieldByName("OwnID")->AsInteger();
    }
    // The analysis list's lines, derived again.
    std::string Lines() {
        list_.RebuildItems();
        return list_.Items().CommaText();
    }
    // Title=ChapterID of every chapter, in order.
    std::string ChapterIDs() const {
        std::string text;
        for (int i = 0; i < list_.Chapters().Count(); ++i) {
            const controls::TChapter* chapter = list_.Chapters().GetItem(i);
            text += (i ? "," : "") + chapter->Title + "=" + std::to_string(chapter->ChapterID);
        }
        return text;
    }

    testsupport::TTempFolder folder_{"labels"};
    std::unique_ptr<engine::TStrataEngine> engine_;
    TUserFolder user_;
    controls::TChapterList list_;
    journal::TChapterListAdapter adapter_{list_};
    platform::TStringList holder_;
    std::vector<std::string> Messages;
};

}  // namespace journal_test

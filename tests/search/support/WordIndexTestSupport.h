#pragma once
// A user's entry texts and words table for the word-index tests: the engine started in a
// temporary folder, TextField.DAT shaped as the template's (JournalID, ChapterID, Description
// memo, DescriptionID auto-increment; primary key JournalID;ChapterID, "ndxDescriptionID"), a
// module owning the tables, the data source and the dictionaries, and the program's settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "platform/db/base/Component.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "search/index/HTMLFieldParser.h"
#include "search/index/MakeDictionary.h"
#include "search/index/UpdateDictionary.h"
#include "search/words/WordIndexErrors.h"
#include "tests/search/support/WordIndexReference.h"

namespace search::testsupport {

// The code of the word-index error action raises; 0 when none.
template <typename Action>
int DictionaryCode(Action&& action) {
    try {
        action();
    } catch (const EStException& e) {
        return e.ErrorCode();
    }
    return 0;
}

class WordIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        { engine::TStrataEngine ending; }
        engine_ = std::make_unique<engine::TStrataEngine>();
        char pattern[] = "/tmp/dravona-words-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        engine::StartEngineSession();
        std::filesystem::create_directories(folder_ + "/private");
        engine::SetPrivateDirectory(folder_ + "/private");
        module_ = std::make_unique<platform::TComponent>(nullptr);
        CreateTextTable();
        text_ = OpenTextTable();
        source_ = new platform::TDataSource(module_.get());
        source_->SetDataSet(text_);
        words_ = new engine::TStrataTable(module_.get());
        words_->SetDatabaseName(folder_);
        words_->SetTableName(kWordsTableName);
    }
    void TearDown() override {
        module_.reset();
        engine_.reset();
        engine::EndEngineSession();
        std::filesystem::remove_all(folder_);
    }

    void CreateTextTable() {
        engine::TStrataTable maker;
        maker.SetDatabaseName(folder_);
        maker.SetTableName("TextField.DAT");
        maker.FieldDefs().Add("JournalID", platform::ftInteger, 0, true);
        maker.FieldDefs().Add("ChapterID", platform::ftInteger, 0, true);
        maker.FieldDefs().Add("Description", platform::ftMemo);
        maker.FieldDefs().Add("DescriptionID", platform::ftAutoInc);
        maker.IndexDefs().Add("", "JournalID;ChapterID", platform::ixPrimary);
        maker.IndexDefs().Add("ndxDescriptionID", "DescriptionID", platform::ixUnique);
        maker.CreateTable();
    }
    // A table component on TextField.DAT owned by the module, open on "ndxDescriptionID".
    engine::TStrataTable* OpenTextTable() {
        auto* table = new engine::TStrataTable(module_.get());
        table->SetDatabaseName(folder_);
        table->SetTableName("TextField.DAT");
        table->SetIndexName("ndxDescriptionID");
        table->Open();
        return table;
    }

    // Appends a row and answers its DescriptionID.
    std::int32_t AddText(std::int32_t journalId, std::int32_t chapterId, const std::string& html,
                         engine::TStrataTable* table = nullptr) {
        engine::TStrataTable& t = table != nullptr ? *table : *text_;
        t.Append();
        t.FieldByName("JournalID")->SetAsInteger(journalId);
        t.FieldByName("ChapterID")->SetAsInteger(chapterId);
        t.FieldByName("Description")->SetAsString(html);
        t.Post();
        return t.FieldByName("DescriptionID")->AsInteger();
    }

    // The field filter of the index module: the row's Description through the parser.
    TProcessFieldEvent ParserFilter(engine::TStrataTable* table) {
        return [this, table](TAbstractDictionary* sender, platform::TField*, std::int32_t location) {
            parser_.Process(*sender, table->FieldByName("Description")->AsString(), location);
        };
    }

    // MakeDict with the program's settings (MinOrdIndex 1: an auto-increment ID is never below 1).
    TMakeDictionary* ProgramMake(engine::TStrataTable* table = nullptr, platform::TDataSource* source = nullptr) {
        auto* make = new TMakeDictionary(module_.get());
        make->SetStrictChecking(false);
        make->SetFieldNames({"Description"});
        make->SetIndexFieldName("DescriptionID");
        make->SetMinOrdIndex(1);
        make->SetMinWordLen(2);
        make->SetWordsTable(words_);
        make->OnProcessField = ParserFilter(table != nullptr ? table : text_);
        make->SetDataSource(source != nullptr ? source : source_);
        make->SetIndexMode(imOrdinalIndex);
        return make;
    }
    // UpdateDict with the program's settings.
    TUpdateDictionary* ProgramUpdate(engine::TStrataTable* table = nullptr, platform::TDataSource* source = nullptr) {
        auto* update = new TUpdateDictionary(module_.get());
        update->SetWordsTable(words_);
        update->OnProcessField = ParserFilter(table != nullptr ? table : text_);
        update->SetDataSource(source != nullptr ? source : source_);
        return update;
    }

    std::map<std::string, TStoredWord> Stored(std::int32_t low = 1) { return WithoutLikeness(ReadWordsTable(*words_, low)); }

    // Every row of the text table as id and HTML.
    std::vector<TTextRow> Rows(engine::TStrataTable* table = nullptr) {
        engine::TStrataTable& t = table != nullptr ? *table : *text_;
        std::vector<TTextRow> rows;
        t.First();
        while (!t.Eof()) {
            rows.push_back({t.FieldByName("DescriptionID")->AsInteger(), t.FieldByName("Description")->AsString()});
            t.Next();
        }
        return rows;
    }

    std::unique_ptr<engine::TStrataEngine> engine_;
    std::string folder_;
    std::unique_ptr<platform::TComponent> module_;
    engine::TStrataTable* text_ = nullptr;
    platform::TDataSource* source_ = nullptr;
    engine::TStrataTable* words_ = nullptr;
    THTMLFieldParser parser_;
};

}  // namespace search::testsupport

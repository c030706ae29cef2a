#pragma once
// The word-index fixture with a search side: the index is built over the entry texts and kept by
// the update through a second table component (as the journal module drives it); the search
// dictionary reads through a third, as the search module's own text table does.

#include <set>

#include "search/query/SearchDictionary.h"
#include "tests/search/support/WordIndexTestSupport.h"

namespace search::testsupport {

class SearchTest : public WordIndexTest {
protected:
    void SetUp() override {
        WordIndexTest::SetUp();
        own_ = OpenTextTable();
        searchText_ = OpenTextTable();
        searchSource_ = new platform::TDataSource(module_.get());
        searchSource_->SetDataSet(searchText_);
    }

    // Builds the index over the rows so far and makes the update and search dictionaries.
    void Build() {
        ProgramMake()->Execute();
        update_ = ProgramUpdate();
        dict_ = new TSearchDictionary(module_.get());
        dict_->SetWordsTable(words_);
        ReadTextsThroughField();
        dict_->SetDataSource(searchSource_);
        dict_->SetSearchLogic(slSmart);
    }
    // The search dictionary's texts: read by its handler from the table's current row, as the
    // data set stands on each (OnProcessField); or handed over by the dictionary, which reads
    // them straight from the table where it can (OnProcessText, as the search module does).
    void ReadTextsThroughField() {
        dict_->OnProcessText = nullptr;
        dict_->OnProcessField = [this](TAbstractDictionary* sender, platform::TField*, std::int32_t location) {
            searchParser_.Process(*sender, searchText_->FieldByName("Description")->AsString(), location);
        };
    }
    void ReadTextsThroughDictionary() {
        dict_->OnProcessField = nullptr;
        dict_->OnProcessText = [this](TAbstractDictionary* sender, const std::string& text, std::int32_t location) {
            searchParser_.Process(*sender, text, location);
        };
    }

    void Sync() {
        text_->Refresh();
        if (!own_->IsEmpty()) text_->GotoCurrent(*own_);
    }
    std::int32_t Insert(const std::string& html, std::int32_t journal = 1) {
        Sync();
        update_->BeforeInsert();
        const std::int32_t id = AddText(journal, ++chapter_, html, own_);
        Sync();
        update_->AfterPost();
        return id;
    }
    void Delete(std::int32_t id) {
        ASSERT_TRUE(own_->FindKey({platform::Variant(id)}));
        Sync();
        update_->BeforeDelete();
        own_->Delete();
        text_->Refresh();
        update_->AfterDelete();
    }

    // The DescriptionIDs the find walk visits after a search.
    std::set<std::int32_t> Found(const std::string& query) {
        dict_->Search(query);
        return Walk();
    }
    std::set<std::int32_t> Walk() {
        std::set<std::int32_t> ids;
        for (bool more = dict_->FindFirst(); more; more = dict_->FindNext())
            ids.insert(searchText_->FieldByName("DescriptionID")->AsInteger());
        return ids;
    }

    engine::TStrataTable* own_ = nullptr;
    engine::TStrataTable* searchText_ = nullptr;
    platform::TDataSource* searchSource_ = nullptr;
    TUpdateDictionary* update_ = nullptr;
    TSearchDictionary* dict_ = nullptr;
    THTMLFieldParser searchParser_;
    int chapter_ = 100;
};

}  // namespace search::testsupport

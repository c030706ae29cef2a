#include "tools/datagen/WordLists.h"

#include <functional>
#include <string>

#include "engine/dataset/StrataTable.h"
#include "platform/db/Field.h"
#include "tools/datagen/sources/DataGenError.h"

namespace datagen {

namespace {

// Draws the auto-increment IDs of one table in order, checking each is the one due.
class TIdDrawer {
public:
    // table: open, with the auto-increment field idField. fillFiller sets the fields a filler
    // row needs (a unique key, say) on the appended row.
    TIdDrawer(engine::TStrataTable& table, std::string idField, std::function<void()> fillFiller);

    // Draws and drops IDs until the next one drawn is id. REQUIRES: id is not below the next ID
    // the engine draws.
    void SkipTo(int id);
    // Appends a row filled by fill; it gets the next ID. EDataGenError when the engine drew another.
    void Append(const std::function<void()>& fill);

private:
    int PostAndCheck();

    engine::TStrataTable& table_;
    std::string idField_;
    std::function<void()> fillFiller_;
    int next_ = 1;
};

TIdDrawer::TIdDrawer(engine::TStrataTable& table, std::string idField, std::function<void()> fillFiller)
    : table_(table), idField_(std::move(idField)), fillFiller_(std::move(fillFiller)) {}

int TIdDrawer::PostAndCheck() {
    table_.Post();
    const int drawn = table_.FieldByName(idField_)->AsInteger();
    if (drawn != next_)
        throw EDataGenError("the engine drew the ID " + std::to_string(drawn) + " in " + table_.TableName() + " where " +
                            std::to_string(next_) + " was due (the table was not empty)");
    return ++next_;
}

void TIdDrawer::SkipTo(int id) {
    while (next_ < id) {
        table_.Append();
        if (fillFiller_) fillFiller_();
        PostAndCheck();
        table_.Delete();
    }
}

void TIdDrawer::Append(const std::function<void()>& fill) {
    table_.Append();
    fill();
    PostAndCheck();
}

}  // namespace

void FillWordList(engine::TStrataTable& table, const TDictionary& dictionary) {
    TIdDrawer drawer(table, "EntryID", [&] { table.FieldByName("Name")->SetAsString("~"); });
    if (!dictionary.Entries.empty()) drawer.SkipTo(FirstID(dictionary.LanguageID));
    for (const TDictionaryEntry& entry : dictionary.Entries)
        drawer.Append([&] { table.FieldByName("Name")->SetAsString(entry.Headword); });
    drawer.SkipTo(kLastBuiltInID + 1);
}

void FillMorve(engine::TStrataTable& table, const std::vector<TDictionary>& dictionaries) {
    TIdDrawer drawer(table, "NameID", nullptr);
    for (const TDictionary& dictionary : dictionaries) {
        drawer.SkipTo(FirstID(dictionary.LanguageID));
        for (const TDictionaryEntry& entry : dictionary.Entries)
            drawer.Append([&] {
                table.FieldByName("Description")->SetAsString(entry.Description());
                if (!entry.Links.empty()) table.FieldByName("Bookmarks")->SetAsString(entry.Bookmarks());
            });
    }
    drawer.SkipTo(kLastBuiltInID + 1);
}

void FillTitleWords(engine::TStrataTable& table, const std::vector<TDictionary>& dictionaries) {
    for (const TDictionary& dictionary : dictionaries) {
        int id = FirstID(dictionary.LanguageID);
        for (const TDictionaryEntry& entry : dictionary.Entries) {
            table.Append();
            table.FieldByName("LanguageID")->SetAsInteger(dictionary.LanguageID);
            table.FieldByName("DictTitleID")->SetAsInteger(0);
            table.FieldByName("Name")->SetAsString(entry.Headword);
            table.FieldByName("NameID")->SetAsInteger(id++);
            table.Post();
        }
    }
}

}  // namespace datagen

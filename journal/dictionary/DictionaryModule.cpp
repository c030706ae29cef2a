/*
 * Keeps the tables of one current language together and looks words up in its word list.
 * OpenTables closes all three, reopens the two with fixed names and leaves the word list to
 * SetLanguage, which also sets the range on Custom.DAT and therefore runs last.
 */
#include "journal/dictionary/DictionaryModule.h"

#include "engine/dataset/StrataTable.h"
#include "journal/dictionary/TitleModule.h"

namespace journal {

TDictionaryModule::TDictionaryModule(TTitleModule& titleModule)
    : titleModule_(titleModule),
      morveTable_(std::make_unique<engine::TStrataTable>()),
      customTable_(std::make_unique<engine::TStrataTable>()),
      wTable_(std::make_unique<engine::TStrataTable>()) {
    morveTable_->SetTableName("Morve.DAT");
    customTable_->SetTableName("Custom.DAT");
}

TDictionaryModule::~TDictionaryModule() = default;

void TDictionaryModule::OpenTables(const std::string& dictionaryFolder, const std::string& symbolsFolder,
                                   int languageID) {
    wTable_->Close();
    customTable_->Close();
    morveTable_->Close();
    // Without this reset, SetLanguage would return at once for an unchanged language and the word
    // list just closed would stay closed.
    languageID_ = 0;
    wTable_->SetDatabaseName(dictionaryFolder);
    customTable_->SetDatabaseName(dictionaryFolder);
    customTable_->Open();
    morveTable_->SetDatabaseName(symbolsFolder);
    morveTable_->Open();
    SetLanguage(languageID);
}

void TDictionaryModule::SetLanguage(int languageID) {
    if (languageID == languageID_) return;
    std::string code;
    if (!titleModule_.LanguageCode(languageID, code)) return;
    if (!titleModule_.WordListExists(code)) return;
    wTable_->Close();
    // No word list is open now; should the open fail, asking for the old language again
    // reopens it.
    languageID_ = 0;
    wTable_->SetTableName("W_" + code + ".dat");
    wTable_->Open();
    // Lower and upper bound are equal, so language 2 sees only the rows keyed 2.
    customTable_->SetRange({platform::Variant(languageID)}, {platform::Variant(languageID)});
    // Set last: if SetRange throws, the value stays 0 and a retry is not skipped.
    languageID_ = languageID;
}

void TDictionaryModule::CloseTables() {
    wTable_->Close();
    morveTable_->Close();
    customTable_->Close();
}

bool TDictionaryModule::IsOpen() const { return wTable_->Active(); }

bool TDictionaryModule::FindWord(const std::string& word) {
    // The open test comes first, so a closed list answers false without a key search.
    return IsOpen() && wTable_->FindKey({platform::Variant(word)});
}

}  // namespace journal

/*
 * Keeps the word list of one dictionary title in step with the page shown for the current word,
 * and saves, edits and deletes words. The list is awTable_, ranged to the current language and
 * titleID_; the NameID of a row leads to its explanation, in MorveTable for title 0 and in
 * CustomTable for other titles. A move in the list reaches WordChanged through wordSource_, which
 * builds page_ and then calls OnWordChange. Saving runs SaveName first, which sets title and
 * language and yields the NameID that SaveDescription needs. OpenTables must have succeeded before
 * SetLanguage or SelectTitle has an effect.
 */
#include "journal/dictionary/DictBrowseModule.h"

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "journal/StringHelpers.h"
#include "journal/dictionary/DictImport3Module.h"
#include "journal/dictionary/DictionaryTexts.h"
#include "journal/dictionary/TitleModule.h"
#include "journal/shared/DravonaError.h"
#include "journal/shared/UiHooks.h"
#include "journal/shared/html/Paragraphs.h"
#include "platform/core/CodePage.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

namespace journal {

namespace {

// The one live module, or null. The constructor sets it and the destructor clears it; the module
// is not owned through this pointer.
TDictBrowseModule* activeModule = nullptr;

platform::Variant V(int value) { return platform::Variant(value); }
platform::Variant V(const std::string& value) { return platform::Variant(value); }

// Reopens a table of the module's folder on its own, for questions about rows outside the
// module's ranges.
std::unique_ptr<engine::TStrataTable> FreshTable(const engine::TStrataTable& like, const std::string& name) {
    return engine::OpenSharedTable({.Folder = like.DatabaseName(), .File = name});
}

}  // namespace

TDictBrowseModule* DictBrowseModule() { return activeModule; }

TDictBrowseModule::TDictBrowseModule(TTitleModule& titleModule)
    : TDictionaryModule(titleModule),
      awTable_(engine::MakeSharedTable({.File = "LTW.dat"})),
      wordSource_(std::make_unique<platform::TDataSource>(nullptr)) {
    // Throwing before the assignment leaves the first module registered: the destructor of an
    // object whose constructor threw does not run, so it cannot clear the pointer.
    if (activeModule != nullptr) throw EDravonaError("The dictionary is being browsed already.");
    activeModule = this;
    wordSource_->SetEnabled(false);
    wordSource_->SetDataSet(awTable_.get());
    wordSource_->OnDataChange = [this](platform::TDataSource*, platform::TField* field) {
        // A null field means that the row as a whole changed. A change to a single field does not
        // rebuild the page.
        if (field == nullptr) WordChanged();
    };
}

// The handler captures this and the source points to awTable_, so both links are cut before the
// members are destroyed.
TDictBrowseModule::~TDictBrowseModule() {
    wordSource_->OnDataChange = nullptr;
    wordSource_->SetDataSet(nullptr);
    if (activeModule == this) activeModule = nullptr;
}

void TDictBrowseModule::OpenTables(const std::string& dictionaryFolder, const std::string& symbolsFolder,
                                   int languageID) {
    // The table is closed first because its folder is about to change.
    awTable_->Close();
    awTable_->SetDatabaseName(dictionaryFolder);
    awTable_->Open();
    TDictionaryModule::OpenTables(dictionaryFolder, symbolsFolder, languageID);
    // Set last, so that on a first opening that throws halfway the module still counts as closed,
    // and SetLanguage and SelectTitle do nothing.
    tablesOpen_ = true;
}

void TDictBrowseModule::CloseTables() {
    TDictionaryModule::CloseTables();
    awTable_->Close();
    tablesOpen_ = false;
}

// The key of this table is language, title, name. Giving the same first two values as both ends
// admits every name under them: {1, 4} to {1, 4} lists all words of title 4 in language 1.
void TDictBrowseModule::RangeWords() {
    awTable_->SetRange({V(LanguageID()), V(titleID_)}, {V(LanguageID()), V(titleID_)});
}

void TDictBrowseModule::SetLanguage(int languageID) {
    if (!tablesOpen_) return;
    // The base class is asked to switch only on a real change, but the range is set each time,
    // since titleID_ may have changed while the language did not.
    if (languageID != LanguageID()) TDictionaryModule::SetLanguage(languageID);
    RangeWords();
}

void TDictBrowseModule::SelectTitle(const TTitleInfo& Info) {
    if (!tablesOpen_) return;
    // The title is stored before SetLanguage, because RangeWords reads titleID_ when it sets the
    // list's range.
    titleID_ = Info.TitleID;
    SetLanguage(Info.LanguageID);
    RangeWords();
    if (LanguageID() != 0) CustomTable().SetRange({V(LanguageID())}, {V(LanguageID())});
}

void TDictBrowseModule::FindWord(const std::string& Word) {
    if (!awTable_->Active()) return;
    // Moves to the nearest name within the current language and title, so a partly typed word
    // already brings the list close. The word is put in upper case because that is how StoredWord
    // writes names. The base class method of the same name searches the language's word table
    // instead.
    awTable_->FindNearest({V(LanguageID()), V(titleID_), V(platform::AnsiUpperCase(Word))});
}

void TDictBrowseModule::BuildWordPage(int LanguageID, int TitleID, int NameID) {
    // Cleared first, so a word without an explanation row gives an empty page and not the previous
    // word's text.
    page_.clear();
    engine::TStrataTable& table = TitleID == 0 ? MorveTable() : CustomTable();
    // The two tables have different keys: title 0 needs just the name number, while other titles
    // are looked up by language, name and title, in that order.
    const bool found = TitleID == 0 ? table.FindKey({V(NameID)})
                                    : table.FindKey({V(LanguageID), V(NameID), V(TitleID)});
    if (!found) return;
    platform::TStringList links;
    const std::string bookmarks = platform::Trim(table.FieldByName("Bookmarks")->AsString());
    if (!bookmarks.empty()) SplitCommaList(bookmarks, links);
    page_ = TextToParagraphs(table.FieldByName("Description")->AsString()) + LinksToHTML(links);
}

void TDictBrowseModule::WordChanged() {
    // The flag swallows one change and resets itself; ShowLinkedWord sets it around
    // EnableControls.
    if (suppressNextChange_) {
        suppressNextChange_ = false;
        return;
    }
    if (!OnWordChange) return;
    if (awTable_->Active() && !awTable_->IsEmpty())
        BuildWordPage(awTable_->FieldByName("LanguageID")->AsInteger(),
                      awTable_->FieldByName("DictTitleID")->AsInteger(),
                      awTable_->FieldByName("NameID")->AsInteger());
    else
        page_.clear();
    OnWordChange();
}

// Shows the page of a linked word without moving the visible list. The controls are disabled while
// the table visits the word, then the language and the bookmarked row are restored. Disabled
// controls also silence the change event, which is why WordChanged is called directly.
void TDictBrowseModule::ShowLinkedWord(const std::string& Word, const TTitleInfo& Info) {
    std::string word = platform::Trim(Word);
    // Reduces a link to the stored form of the word: "#apple " becomes "APPLE". The scheme is
    // compared in upper case, so its case in the link does not matter, and the second trim removes
    // blanks that followed the prefix. A bare "#" ends up empty and is ignored.
    if (word.starts_with("#")) word.erase(0, 1);
    if (platform::AnsiUpperCase(word).starts_with(kBuiltInLinkScheme))
        word.erase(0, std::string(kBuiltInLinkScheme).size());
    word = platform::AnsiUpperCase(platform::Trim(word));
    if (word.empty() || !awTable_->Active()) return;
    const platform::TBookmark bookmark = awTable_->Bookmark();
    const int language = LanguageID();
    awTable_->DisableControls();
    try {
        if (Info.BuiltIn) SetLanguage(kEnglishLanguage);
        if (awTable_->FindKey({V(LanguageID()), V(Info.TitleID), V(word)})) {
            const bool wasSuppressed = suppressNextChange_;
            // A pending suppression would make this call return without building the page, so it
            // is lifted for the call and put back afterwards.
            suppressNextChange_ = false;
            WordChanged();
            suppressNextChange_ = wasSuppressed;
        }
        SetLanguage(language);
        if (!bookmark.empty() && awTable_->BookmarkValid(bookmark)) awTable_->GotoBookmark(bookmark);
    } catch (...) {
        awTable_->EnableControls();
        throw;
    }
    // Enabling the controls announces the row the grid is back on: that change would replace
    // the linked page, so it is ignored.
    suppressNextChange_ = true;
    awTable_->EnableControls();
    // Cleared here too, in case enabling the controls announced nothing; otherwise the user's next
    // move in the list would be swallowed.
    suppressNextChange_ = false;
}

// Brings a word to the form used as key in the tables: trimmed and in upper case. A word that is
// too long is refused rather than cut, since a shortened key could match a different word. Blank
// input comes back empty, and callers have to test for that.
std::string TDictBrowseModule::StoredWord(const std::string& Word) {
    const std::string word = platform::AnsiUpperCase(platform::Trim(Word));
    if (word.size() > kWordLength)
        throw EDravonaError(platform::Format("A dictionary word has at most %d letters: \"%s\" was not saved.",
                                             {static_cast<int>(kWordLength), word}));
    return word;
}

bool TDictBrowseModule::OpenWordDialog(const std::string& Word, bool AddMode) {
    std::string word = Word;
    if (word.empty() && !InputQuery("New word for dictionary", "Please enter the new word:", word)) return false;
    word = StoredWord(word);
    if (word.empty()) return false;
    const int language = LanguageID();
    if (!TitleModule().SetCustomLanguage(language)) return false;
    TCustomDesc& desc = TitleModule().CustomDesc();
    desc.ClearTexts();
    // The qualified call searches the word table of the language and leaves WTable on the row
    // found, from which EntryID is read next.
    if (TDictionaryModule::FindWord(word)) {
        const int entryID = WTable().FieldByName("EntryID")->AsInteger();
        // Narrowing to language and word makes LoadDescriptions collect this word's texts from all
        // titles. The range is widened to the whole language again before anything is saved.
        CustomTable().SetRange({V(language), V(entryID)}, {V(language), V(entryID)});
        LoadDescriptions(word, desc);
        CustomTable().SetRange({V(language)}, {V(language)});
    } else {
        desc.Word = word;
    }
    // Without a dialog handler, or when the dialog is cancelled, nothing has been written yet, so
    // returning here leaves the tables unchanged.
    if (!OnWordDialog || !OnWordDialog(desc, AddMode)) return false;
    SaveWord(desc, language);
    return true;
}

void TDictBrowseModule::LoadDescriptions(const std::string& Word, TCustomDesc& Desc) {
    Desc.Word = Word;
    // Walks whatever range the caller has set on CustomTable, so that range must already be
    // limited to the one word.
    for (CustomTable().First(); !CustomTable().Eof(); CustomTable().Next())
        Desc.SetTexts(CustomTable().FieldByName("TitleID")->AsInteger(),
                      CustomTable().FieldByName("Description")->AsString(),
                      CustomTable().FieldByName("Bookmarks")->AsString());
}

void TDictBrowseModule::SaveWord(TCustomDesc& Desc, int LanguageID) {
    for (int i = 0; i < Desc.Titles.Count(); ++i) {
        // Descriptions and Links run parallel to Titles but may be shorter; a missing entry counts
        // as empty. With three titles and two descriptions, index 2 gets an empty description
        // instead of reading past the end.
        const std::string description = i < Desc.Descriptions.Count() ? Desc.Descriptions.Strings(i) : "";
        const std::string links = i < Desc.Links.Count() ? Desc.Links.Strings(i) : "";
        // A title with neither text is skipped, so saving a word does not create blank entries
        // under every title.
        if (description.empty() && links.empty()) continue;
        const int titleID = platform::IdFromObject(Desc.Titles.Objects(i));
        int nameID = 0;
        SaveName(titleID, LanguageID, nameID, Desc.Word);
        SaveDescription(titleID, LanguageID, nameID, description, links);
    }
}

// Makes sure the word stands in the language's word table and in the title's list, and returns its
// number in NameID. Both places are searched before a row is appended, so saving the same word
// twice adds no duplicates. It also moves the module to the given title and language.
void TDictBrowseModule::SaveName(int TitleID, int LanguageID, int& NameID, const std::string& Word) {
    if (TitleID < 0 || TitleID > kHighestTitleID)
        throw EDravonaError(platform::Format("The dictionary title number %d is beyond what a word link holds.", {TitleID}));
    const std::string word = StoredWord(Word);
    // The title and language are set before the lookups so that the list's range covers the row
    // searched for or appended below.
    titleID_ = TitleID;
    SetLanguage(LanguageID);
    // SetLanguage may leave the module where it was, for example while the tables are closed.
    // Checking here, before the first write, keeps the word out of another language's word table.
    if (this->LanguageID() != LanguageID || !IsOpen())
        throw EDravonaError(platform::Format(
            "The word list of language %d is missing, so \"%s\" was not saved.", {LanguageID, word}));
    if (TDictionaryModule::FindWord(word)) {
        NameID = WTable().FieldByName("EntryID")->AsInteger();
    } else {
        WTable().Append();
        WTable().FieldByName("Name")->SetAsString(word);
        WTable().Post();
        // EntryID is not assigned by this code, so it is read back after Post, once the row is
        // stored.
        NameID = WTable().FieldByName("EntryID")->AsInteger();
    }
    if (!awTable_->FindKey({V(LanguageID), V(TitleID), V(word)})) {
        awTable_->Append();
        awTable_->FieldByName("LanguageID")->SetAsInteger(LanguageID);
        awTable_->FieldByName("DictTitleID")->SetAsInteger(TitleID);
        awTable_->FieldByName("Name")->SetAsString(word);
        awTable_->FieldByName("NameID")->SetAsInteger(NameID);
        awTable_->Post();
    }
}

void TDictBrowseModule::SaveDescription(int TitleID, int LanguageID, int NameID, const std::string& Description,
                                        const std::string& Links) {
    // The key has one row per language, word and title: an existing row is edited, otherwise a new
    // one is appended with its key fields filled in. Relies on SaveName having run first, both for
    // NameID and for making the module's language equal to the parameter.
    if (CustomTable().FindKey({V(LanguageID), V(NameID), V(TitleID)})) {
        CustomTable().Edit();
    } else {
        CustomTable().Append();
        CustomTable().FieldByName("LanguageID")->SetAsInteger(this->LanguageID());
        CustomTable().FieldByName("TitleID")->SetAsInteger(TitleID);
        CustomTable().FieldByName("WordID")->SetAsInteger(NameID);
    }
    CustomTable().FieldByName("Description")->SetAsString(Description);
    CustomTable().FieldByName("Bookmarks")->SetAsString(Links);
    CustomTable().Post();
}

void TDictBrowseModule::SaveEntry(int TitleID, int LanguageID, const std::string& Word,
                                  const std::string& Description, const std::string& Links) {
    int nameID = 0;
    SaveName(TitleID, LanguageID, nameID, Word);
    SaveDescription(TitleID, LanguageID, nameID, Description, Links);
}

bool TDictBrowseModule::AddTitleWord(const TTitleInfo& Info) {
    // Built-in titles cannot be changed here, and without a dialog handler there is nothing to ask
    // the user with.
    if (Info.BuiltIn || !OnTitleWordDialog) return false;
    std::string word, description, links;
    if (!OnTitleWordDialog(word, description, links, false)) return false;
    // Normalising comes before the empty test, so a word made of blanks is turned down as well.
    word = StoredWord(word);
    if (word.empty()) return false;
    SaveEntry(Info.TitleID, Info.LanguageID, word, description, links);
    // The texts just saved may belong to the row already shown, so the page is rebuilt explicitly.
    WordChanged();
    return true;
}

bool TDictBrowseModule::EditTitleWord(const TTitleInfo& Info) {
    if (Info.BuiltIn || !OnTitleWordDialog || !awTable_->Active() || awTable_->IsEmpty()) return false;
    std::string word = awTable_->FieldByName("Name")->AsString();
    // The number is read before the dialog opens, while the list is still on the row being edited.
    const int nameID = awTable_->FieldByName("NameID")->AsInteger();
    std::string description, links;
    // A word of the title without an explanation row starts with empty texts.
    if (CustomTable().FindKey({V(Info.LanguageID), V(nameID), V(Info.TitleID)})) {
        description = CustomTable().FieldByName("Description")->AsString();
        links = CustomTable().FieldByName("Bookmarks")->AsString();
    }
    if (!OnTitleWordDialog(word, description, links, true)) return false;
    SaveEntry(Info.TitleID, Info.LanguageID, word, description, links);
    WordChanged();
    return true;
}

bool TDictBrowseModule::DeleteTitleWord(const TTitleInfo& Info) {
    if (Info.BuiltIn || !awTable_->Active() || awTable_->IsEmpty()) return false;
    // Number and name are copied now because the row is gone by the time the explanation and the
    // word table are checked.
    const int nameID = awTable_->FieldByName("NameID")->AsInteger();
    const std::string word = awTable_->FieldByName("Name")->AsString();
    if (!AskYesNo(platform::Format("You are about to delete %s. Continue?", {word}))) return false;
    // Keeps the grid from following the intermediate steps; the page is rebuilt once at the end.
    // Both exits enable the controls again.
    awTable_->DisableControls();
    try {
        awTable_->Delete();
        if (CustomTable().FindKey({V(Info.LanguageID), V(nameID), V(Info.TitleID)})) CustomTable().Delete();
        // The word leaves the word list only when nothing else needs it: a built-in word keeps its
        // explanation, and another title's explanation or link keeps the word it names.
        if (nameID > kLastBuiltInEntryID) {
            auto custom = FreshTable(CustomTable(), "Custom.DAT");
            // Limits the check to this word under any title. This title's own row was deleted
            // above, so a remaining row belongs to another title: a word explained under titles 3
            // and 5 and deleted from 3 still has the row of 5 and stays in the word list.
            custom->SetRange({V(Info.LanguageID), V(nameID)}, {V(Info.LanguageID), V(nameID)});
            auto links = FreshTable(*awTable_, "LTW.dat");
            links->SetRange({V(Info.LanguageID)}, {V(Info.LanguageID)});
            // The range leaves the title open, so the name is searched for in the lists of all
            // titles of the language.
            const bool listed = links->Locate("Name", V(word), 0);
            // WTable holds the words of the module's current language, so the word is removed only
            // when that is the title's language too. FindWord comes last because it places WTable
            // on the row that Delete removes.
            if (custom->IsEmpty() && !listed && Info.LanguageID == LanguageID() &&
                TDictionaryModule::FindWord(word))
                WTable().Delete();
        }
    } catch (...) {
        awTable_->EnableControls();
        throw;
    }
    awTable_->EnableControls();
    WordChanged();
    return true;
}

}  // namespace journal

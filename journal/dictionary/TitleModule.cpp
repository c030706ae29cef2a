/*
 * Joins the title and language tables with the language list in the user's ini file. OpenTables
 * comes first: it opens both tables and sets the folder where word lists are looked up and
 * created. A custom language then drives BuildCustomTitles, which refills the lists that
 * SetCustomLanguage answers from. The methods share the tables' cursors, so a walk or search in
 * one moves the current record another works on.
 */
#include "journal/dictionary/TitleModule.h"

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "journal/dictionary/DictionaryTexts.h"
#include "journal/shared/DefLang.h"
#include "journal/shared/Folders.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/db/Field.h"

namespace journal {
namespace {

// The table is closed before its folder changes, so OpenTables can be called again to move the
// module to other folders.
void OpenIn(engine::TStrataTable& table, const std::string& folder) {
    table.Close();
    table.SetDatabaseName(folder);
    table.Open();
}

}  // namespace

TTitleModule::TTitleModule(std::string templateFolder, std::string mainIniFile)
    : templateFolder_(std::move(templateFolder)),
      mainIniFile_(std::move(mainIniFile)),
      customDesc_(std::make_unique<TCustomDesc>()),
      titleTable_(engine::MakeSharedTable({.File = "Title.DAT"})),
      languageTable_(engine::MakeSharedTable({.File = "Codes.DAT"})) {}

TTitleModule::TTitleModule(const TGlobalFolder& global, const TLocalFolder& local)
    : TTitleModule(global.Template(), local.MainIniFile()) {}

// Defined here because the header only forward-declares the table type, and unique_ptr needs the
// complete type to destroy it.
TTitleModule::~TTitleModule() = default;

void TTitleModule::OpenTables(const std::string& dictionaryFolder, const std::string& codesFolder,
                              const std::string& /*membersFolder*/) {
    // The trailing delimiter matters: WordListExists and CopyWordFiles append "W_" directly to
    // this folder.
    dictionaryFolder_ = platform::IncludeTrailingPathDelimiter(dictionaryFolder);
    OpenIn(*languageTable_, codesFolder);
    OpenIn(*titleTable_, dictionaryFolder);
    // Comes last because the custom titles are read from Title.DAT. A language chosen earlier
    // survives CloseTables and is listed again here.
    if (customLanguage_ > 0) BuildCustomTitles();
}

void TTitleModule::CloseTables() {
    titleTable_->Close();
    languageTable_->Close();
}

void TTitleModule::InstallWordLists() {
    TBusyCursor busy;
    platform::TStringList languages;
    int defaultLanguage = 1;
    TDefLang::ReadLanguages(mainIniFile_, languages, defaultLanguage);
    platform::TStringList codes;
    for (int i = 0; i < languages.Count(); ++i) {
        // The key search compares no more than the field holds: a longer name could find
        // another language.
        const std::string name = languages.Strings(i);
        if (!languageTable_->FindKey({platform::Variant(name)}) ||
            languageTable_->FieldByName("Language")->AsString() != name)
            continue;
        codes.Add(languageTable_->FieldByName("Code")->AsString());
    }
    TDefLang::CopyWordFiles(codes, templateFolder_, dictionaryFolder_);
}

void TTitleModule::ReadDefaultLanguage(const std::string& iniFile) {
    platform::TIniFile ini(iniFile);
    defaultLanguage_ = ini.ReadInteger("Language", "DefaultLanguage", 1);
    if (titleTable_->Active()) BuildCustomTitles();
}

// Walks Title.DAT to its end, so the current record is no longer the one it was before; a caller
// about to use EditTitle must find its title again.
void TTitleModule::FillTitles(platform::TStrings& list, int& index) {
    list.Clear();
    index = -1;
    auto& table = *titleTable_;
    for (table.First(); !table.Eof(); table.Next()) {
        auto info = std::make_unique<TTitleInfo>();
        info->LanguageID = table.FieldByName("LanguageID")->AsInteger();
        info->TitleID = table.FieldByName("TitleID")->AsInteger();
        list.AddObject(TitleDisplayText(table.FieldByName("Author")->AsString(), table.FieldByName("Title")->AsString()),
                       info.release());
    }
    platform::TStringList installed;
    int defaultIndex = -1;
    ListInstalledLanguages(mainIniFile_, installed, defaultIndex);
    for (int i = 0; i < installed.Count(); ++i) {
        const std::string& name = installed.StringRef(i);
        // The comparison is exact, so "English" gives 0 and gets no line. A name listed twice in
        // the ini file gets two lines.
        const int languageID = name == "ENGLISH" ? kEnglishLanguage
                               : name == "DUTCH" ? kDutchLanguage
                               : name == "GERMAN" ? kGermanLanguage
                                                  : 0;
        if (languageID == 0) continue;
        auto info = std::make_unique<TTitleInfo>();
        info->LanguageID = languageID;
        info->BuiltIn = true;
        list.AddObject(TitleDisplayText(kBuiltInAuthor, BuiltInTitle(languageID)), info.release());
    }
    // The first entry is chosen; an empty list has none to choose.
    index = list.Count() > 0 ? 0 : -1;
}

bool TTitleModule::LanguageCode(int languageID, std::string& code) {
    if (!languageTable_->Locate("LanguageID", platform::Variant(languageID), 0)) return false;
    code = languageTable_->FieldByName("Code")->AsString();
    return true;
}

bool TTitleModule::WordListExists(const std::string& code) const {
    return platform::FileExists(dictionaryFolder_ + "W_" + code + ".dat");
}

// A found title stays the current record of Title.DAT, which EditTitle can then change. When none
// is found, author and title keep their old values.
bool TTitleModule::TitleInfo(int titleID, std::string& author, std::string& title) {
    if (!titleTable_->Locate("TitleID", platform::Variant(titleID), 0)) return false;
    author = titleTable_->FieldByName("Author")->AsString();
    title = titleTable_->FieldByName("Title")->AsString();
    return true;
}

// Asked for 3 while customLanguage_ is 0, it stores 3 and reads the table; asked for 3 again, it
// answers from the rows already listed. Titles added in between show up only after
// BuildCustomTitles has run again.
bool TTitleModule::SetCustomLanguage(int languageID) {
    if (languageID != customLanguage_) {
        customLanguage_ = languageID;
        return BuildCustomTitles();
    }
    if (languageID <= 0) return false;
    if (customDesc_->Authors.Count() > 0) return true;
    if (UiHooks().ShowMessage) UiHooks().ShowMessage(kMakeCustomDictionaryFirst, false);
    return false;
}

bool TTitleModule::BuildCustomTitles() {
    // Cleared before the check, so choosing 0 also drops the previous language's titles.
    customDesc_->Clear();
    if (customLanguage_ < 1) return false;
    auto& table = *titleTable_;
    for (table.First(); !table.Eof(); table.Next()) {
        if (table.FieldByName("LanguageID")->AsInteger() != customLanguage_) continue;
        customDesc_->Authors.Add(table.FieldByName("Author")->AsString());
        // The TitleID travels as the title's object, so a row can be traced back to its record.
        customDesc_->Titles.AddObject(table.FieldByName("Title")->AsString(),
                                      platform::ObjectFromId(table.FieldByName("TitleID")->AsInteger()));
        // The empty rows keep the four lists equally long: row i is the same title in each of
        // them.
        customDesc_->Descriptions.Add("");
        customDesc_->Links.Add("");
    }
    if (customDesc_->Authors.Count() > 0) return true;
    if (UiHooks().ShowMessage) UiHooks().ShowMessage(kMakeCustomDictionaryFirst, false);
    return false;
}

void TTitleModule::AddTitle(int kindID, int languageID, const std::string& author, const std::string& title,
                            const std::string& readme) {
    titleTable_->Append();
    SetTitleFields(kindID, languageID, author, title, readme);
}

void TTitleModule::EditTitle(int kindID, int languageID, const std::string& author, const std::string& title,
                             const std::string& readme) {
    // Changes whichever record is current, so the caller places the cursor first, for example with
    // TitleInfo.
    titleTable_->Edit();
    SetTitleFields(kindID, languageID, author, title, readme);
}

void TTitleModule::SetTitleFields(int kindID, int languageID, const std::string& author, const std::string& title,
                                  const std::string& readme) {
    auto& table = *titleTable_;
    // AddTitle and EditTitle only open the record; it is finished here. The writes are passed in
    // as a function so that they run under PostOrCancel together with the post.
    engine::PostOrCancel(table, [&] {
        table.FieldByName("KindID")->SetAsInteger(kindID);
        table.FieldByName("Author")->SetAsString(author);
        table.FieldByName("Title")->SetAsString(title);
        table.FieldByName("LanguageID")->SetAsInteger(languageID);
        table.FieldByName("Readme")->SetAsString(readme);
    });
}

}  // namespace journal

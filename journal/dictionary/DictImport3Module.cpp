/*
 * Exports, imports and deletes dictionary titles across five tables held by one object. An import
 * picks the language and the title row first, then reads the file entry by entry; the reader calls
 * back into EntryRead, which stores the word and its link, and SectionTextRead, which stores the
 * texts under that word. The two callbacks share titleID_, languageID_ and wordID_, so
 * PrepareTitle has to succeed before an entry is read. Ranges and index names set on the tables
 * outlive a method, which is why the methods lift or restore them around their work. OpenTables
 * comes before all other table work.
 */
#include "journal/dictionary/DictImport3Module.h"

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/TableLockGuard.h"
#include "engine/dataset/TableTransaction.h"
#include "journal/StringHelpers.h"
#include "journal/dictionary/HTMLExporter.h"
#include "journal/shared/DravonaError.h"
#include "journal/shared/UiHooks.h"
#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/CodePage.h"
#include "platform/core/files/FileError.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/Field.h"

namespace journal {

namespace {

TDictImport3Module* activeImport = nullptr;

// The kind is the first part of the key PrepareTitle searches, so a custom and an imported title
// with the same author and title are two separate rows.
constexpr int kCustomKind = 1;
constexpr int kImportedKind = 2;

// Plain ranges keep the test independent of the locale and rule out dots and path separators,
// since the code becomes part of a file name: "en" passes, "eng", "e1" and ".." do not.
bool IsTwoLetters(const std::string& code) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return code.size() == 2 && letter(code[0]) && letter(code[1]);
}

platform::Variant AsVariant(int value) { return platform::Variant(value); }
platform::Variant AsVariant(const std::string& value) { return platform::Variant(value); }

}  // namespace

TDictImport3Module* DictImport3Module() { return activeImport; }

TDictImport3Module::TDictImport3Module()
    : titleTable_(engine::MakeSharedTable({.File = "Title.DAT"})),
      wTable_(engine::MakeSharedTable({.File = "W_en.DAT"})),
      awTable_(engine::MakeSharedTable({.File = "LTW.dat"})),
      customTable_(engine::MakeSharedTable({.File = "Custom.DAT"})),
      codesTable_(engine::MakeSharedTable({.File = "Codes.DAT"})) {
    // A throw here means the destructor does not run for this object, so activeImport keeps naming
    // the first module.
    if (activeImport != nullptr) throw EDravonaError("The dictionary titles are being changed already.");
    activeImport = this;
    reader_.SetMode(true);
    // Both callbacks capture this, so the module has to stay at its address while reader_ lives;
    // copying is deleted in the header.
    reader_.OnEntry = [this](TJournalChapter& sender) { EntryRead(sender); };
    reader_.OnDescriptionText = [this](TJournalChapter& sender, const std::string& sub, const std::string& text) {
        SectionTextRead(sender, sub, text);
    };
}

TDictImport3Module::~TDictImport3Module() {
    if (activeImport == this) activeImport = nullptr;
}

void TDictImport3Module::OpenTables(const std::string& DictionaryFolder, const std::string& CodesFolder) {
    codesTable_->SetDatabaseName(CodesFolder);
    codesTable_->SetIndexName("ndxCode");
    codesTable_->Open();
    // The word list gets its folder here but stays closed, because its file name depends on the
    // language that SetLanguage receives later.
    for (engine::TStrataTable* table : {titleTable_.get(), wTable_.get(), awTable_.get(), customTable_.get()})
        table->SetDatabaseName(DictionaryFolder);
    titleTable_->Open();
    awTable_->Open();
    customTable_->Open();
}

void TDictImport3Module::SetLanguage(int LanguageID) {
    if (LanguageID == languageID_ && wTable_->Active()) return;
    wTable_->Close();
    // Cleared before the open and set again at the end: if Open or SetRange throws, the next call
    // for the same language does not return early but tries again.
    languageID_ = 0;
    wTable_->SetTableName("W_" + code_ + ".dat");
    wTable_->Open();
    customTable_->SetRange({AsVariant(LanguageID)}, {AsVariant(LanguageID)});
    languageID_ = LanguageID;
}

bool TDictImport3Module::FindLanguage(const std::string& Code) {
    if (!IsTwoLetters(Code)) return false;
    if (!codesTable_->Locate("Code", AsVariant(platform::AnsiUpperCase(Code)), 0)) return false;
    const std::string code = codesTable_->FieldByName("Code")->AsString();
    if (!IsTwoLetters(code)) return false;  // the word list's name is built from it
    // Has to be set before SetLanguage, which builds the word list's file name from it.
    code_ = code;
    SetLanguage(codesTable_->FieldByName("LanguageID")->AsInteger());
    return true;
}

bool TDictImport3Module::ExportTitle(int TitleID, int LanguageID, const std::string& Author,
                                     const std::string& Title, const std::string& FileName, int& Count) {
    // Count grows for each word linked to the title, written_ just for those with a Custom.DAT
    // row: ten links of which seven have a row give Count 10 and Written 7.
    Count = 0;
    written_ = 0;
    message_.clear();
    if (!codesTable_->Locate("LanguageID", AsVariant(LanguageID), 0) ||
        !IsTwoLetters(codesTable_->FieldByName("Code")->AsString())) {
        message_ = platform::Format("The language of this title (number %d) is unknown; no file was written.",
                                    {LanguageID});
        return false;
    }
    // Changes the code alone; languageID_ and the open word list stay as they were, so the two can
    // name different languages until FindLanguage runs again.
    code_ = codesTable_->FieldByName("Code")->AsString();

    const std::string temporary = FileName + ".tmp";
    try {
        TSymbolHTMLExporter writer;
        writer.SetFileName(temporary);
        writer.Open(Title, kExchangeGenerator, Author, "", "");
        platform::TStringList links;
        // Equal lower and upper bounds on language and title leave exactly this title's links in
        // the loop.
        awTable_->SetRange({AsVariant(LanguageID), AsVariant(TitleID)}, {AsVariant(LanguageID), AsVariant(TitleID)});
        // The range has to be lifted on failure too, or later searches in LTW.dat would still be
        // confined to this title.
        try {
            for (awTable_->First(); !awTable_->Eof(); awTable_->Next()) {
                const int nameID = awTable_->FieldByName("NameID")->AsInteger();
                if (customTable_->FindKey({AsVariant(LanguageID), AsVariant(nameID), AsVariant(TitleID)})) {
                    writer.WriteSymbolHeading(awTable_->FieldByName("Name")->AsString());
                    // The heading name matches the one SectionTextRead compares, in capitals, when
                    // such a file is imported.
                    writer.BeginSymbol(writer.SubSectionHeader("Description") + "\r\n" +
                                           customTable_->FieldByName("Description")->AsString(),
                                       code_);
                    const std::string bookmarks = platform::Trim(customTable_->FieldByName("Bookmarks")->AsString());
                    links.Clear();
                    if (!bookmarks.empty()) {
                        SplitCommaList(bookmarks, links);
                        writer.WriteLinks(&links);
                    }
                    writer.EndSymbol();
                    ++written_;
                }
                ++Count;
            }
        } catch (...) {
            awTable_->CancelRange();
            throw;
        }
        awTable_->CancelRange();
        // The copy below needs the finished file, so the writer is closed first. When something
        // throws, the writer is destroyed on leaving the try block, before the handler deletes the
        // temporary file.
        writer.Close();
        platform::CheckFile(platform::CopyFile(temporary, FileName, false));
    } catch (...) {
        platform::DeleteFile(temporary);
        throw;
    }
    platform::DeleteFile(temporary);
    message_ = platform::Format(kExportedTitle, {Title, Count, FileName});
    return true;
}

bool TDictImport3Module::ImportTitle(const std::string& FileName) {
    message_.clear();
    // A module can import more than once, so counts and ids of the previous run are cleared before
    // the first early return.
    stored_ = 0;
    skipped_ = 0;
    titleID_ = 0;
    wordID_ = 0;
    reader_.SetMode(true);
    reader_.SetFileName(FileName);
    const int count = reader_.ChapterCount();
    if (count == 0) {
        message_ = "The file \"" + FileName + "\" holds no dictionary entries; nothing was imported.";
        return false;
    }
    platform::TStringList languages;
    // The first language of the first entry decides for the whole file, because a title row has
    // one LanguageID. If that entry lists "en" and "de", the "de" sections are passed over
    // throughout.
    reader_.GetLanguages(0, languages);
    if (languages.Count() == 0) {
        message_ = "The first entry of the file names no language; nothing was imported.";
        return false;
    }
    if (!PrepareTitle(languages.Strings(0))) {
        message_ = "The file names no author or no title; nothing was imported.";
        return false;
    }
    // The file's spelling of the code, which ReadEntry compares with the sections' languages.
    const std::string fileCode = languages.Strings(0);
    const bool newTitle = titleCreated_;
    // The words, their links to the title and their texts go in as one unit per table: each
    // table's rows are written and forced to the disk once, at the end, instead of row by row
    // (which made a file of many small entries take many seconds). The three tables are taken
    // whole first, so that a table another program holds stops the import before it stores
    // anything; meanwhile another program reads each table as it was before the import.
    bool linksStored = false;
    try {
        // The locks are declared before the transactions, so on leaving the block the transactions
        // end first and the locks are released after them.
        engine::TTableLockGuard wordsLock(*wTable_);
        engine::TTableLockGuard linksLock(*awTable_);
        engine::TTableLockGuard textsLock(*customTable_);
        engine::TTableTransaction words(*wTable_);
        engine::TTableTransaction links(*awTable_);
        engine::TTableTransaction texts(*customTable_);
        for (int i = 0; i < count; ++i) {
            // Handling messages keeps the program responsive but could let the user start another
            // command; the check in the constructor refuses a second module meanwhile.
            UiHooks().ProcessMessages(false);
            reader_.GetLanguages(i, languages);
            for (int l = 0; l < languages.Count(); ++l)
                if (languages.Strings(l) == fileCode) reader_.ReadEntry(i, fileCode);
        }
        // Words are committed before the links that carry their EntryID, so a stored link does not
        // point to a missing word. If the links then fail, the new words stay in the word list
        // without a link.
        words.Commit();
        links.Commit();
        // Set between the two commits, so that a failure in the texts alone keeps the title and
        // the count of stored entries.
        linksStored = true;
        texts.Commit();
    } catch (...) {
        // A table locked elsewhere or a failed write: what was not committed is forgotten, and a
        // title made just now without a word is not left behind (once the links are stored,
        // the title stays with them, and a second import finds both).
        if (!linksStored) stored_ = 0;
        if (newTitle && !linksStored) {
            // Title.DAT is outside the three transactions, so its new row is removed by hand. An
            // error during this cleanup is swallowed so that the caller gets the original one from
            // the throw below.
            try {
                if (titleTable_->State() != platform::dsBrowse) titleTable_->Cancel();
                if (titleTable_->Locate("TitleID", AsVariant(titleID_), 0)) titleTable_->Delete();
            } catch (...) {
            }
        }
        throw;
    }
    if (stored_ == 0) {
        // A title without a single word would only clutter the list.
        if (newTitle && titleTable_->Locate("TitleID", AsVariant(titleID_), 0)) titleTable_->Delete();
        message_ = platform::Format("None of the file's %d entries could be imported; nothing was stored.", {count});
        return false;
    }
    message_ = kDictionaryImported;
    if (skipped_ > 0)
        message_ += platform::Format(" %d entries without a usable word (empty, or longer than %d letters) were skipped.",
                                     {skipped_, static_cast<int>(kWordLength)});
    return true;
}

bool TDictImport3Module::PrepareTitle(const std::string& Code) {
    // An unknown code throws before Title.DAT is touched, while a missing author or title returns
    // false.
    if (!FindLanguage(Code)) throw EDravonaError(kInvalidLanguageCode + Code);
    // The second trim removes a blank the cut may leave at the end: with a blank as 40th
    // character, 39 characters remain. The search below uses the same shortened form that is
    // stored, so importing a long title again finds its row.
    const std::string author = platform::Trim(platform::Trim(reader_.Author()).substr(0, kTitleFieldLength));
    const std::string title = platform::Trim(platform::Trim(reader_.Title()).substr(0, kTitleFieldLength));
    if (author.empty() || title.empty()) return false;
    const int kind = imported_ ? kImportedKind : kCustomKind;
    titleCreated_ = false;
    // The search needs the index on kind, author and title, and a leftover range could hide the
    // row.
    titleTable_->SetIndexName("");
    titleTable_->CancelRange();
    if (titleTable_->FindKey({AsVariant(kind), AsVariant(author), AsVariant(title)})) {
        // An existing title is added to: its earlier words stay, and titleCreated_ stays false so
        // that a failed import does not delete it.
        titleID_ = titleTable_->FieldByName("TitleID")->AsInteger();
        return true;
    }
    titleTable_->Append();
    titleTable_->FieldByName("KindID")->SetAsInteger(kind);
    titleTable_->FieldByName("Author")->SetAsString(author);
    titleTable_->FieldByName("Title")->SetAsString(title);
    titleTable_->FieldByName("LanguageID")->SetAsInteger(languageID_);
    titleTable_->Post();
    titleID_ = titleTable_->FieldByName("TitleID")->AsInteger();
    titleCreated_ = true;
    // The number is known only after Post, so the limit is checked on the stored row: 32767 is
    // kept, 32768 is deleted again.
    if (titleID_ > kHighestTitleID) {
        titleTable_->Delete();
        titleID_ = 0;
        throw EDravonaError("The dictionary holds too many titles to add another one.");
    }
    return true;
}

void TDictImport3Module::EntryRead(TJournalChapter&) {
    // Cleared first, so that the sections of a skipped entry are ignored instead of landing on the
    // previous word.
    wordID_ = 0;
    const std::string word = platform::AnsiUpperCase(platform::Trim(reader_.EntryWord()));
    // The length is checked after trimming: 25 characters in the string pass, 26 are skipped.
    // Capitals make " Apple " and "APPLE" the same word.
    if (word.empty() || word.size() > kWordLength) {
        ++skipped_;
        return;
    }
    // Titles of one language share the word's row, so an existing EntryID is reused.
    if (wTable_->FindKey({AsVariant(word)})) {
        wordID_ = wTable_->FieldByName("EntryID")->AsInteger();
    } else {
        wTable_->Append();
        wTable_->FieldByName("Name")->SetAsString(word);
        wTable_->Post();
        wordID_ = wTable_->FieldByName("EntryID")->AsInteger();
    }
    // A word repeated in the file, or imported again, gets no second link, yet it still counts in
    // stored_.
    if (!awTable_->FindKey({AsVariant(languageID_), AsVariant(titleID_), AsVariant(word)})) {
        awTable_->Append();
        awTable_->FieldByName("LanguageID")->SetAsInteger(languageID_);
        awTable_->FieldByName("DictTitleID")->SetAsInteger(titleID_);
        awTable_->FieldByName("Name")->SetAsString(word);
        awTable_->FieldByName("NameID")->SetAsInteger(wordID_);
        awTable_->Post();
    }
    ++stored_;
}

void TDictImport3Module::SectionTextRead(TJournalChapter&, const std::string& SubTitle, const std::string& Text) {
    if (wordID_ == 0) return;  // a skipped entry
    // Called once per section, so an entry's description and links meet in one row: the first
    // section appends it, the next edits it. A second import overwrites just the fields its
    // sections bring.
    if (customTable_->FindKey({AsVariant(languageID_), AsVariant(wordID_), AsVariant(titleID_)})) {
        customTable_->Edit();
    } else {
        customTable_->Append();
        customTable_->FieldByName("LanguageID")->SetAsInteger(languageID_);
        customTable_->FieldByName("WordID")->SetAsInteger(wordID_);
        customTable_->FieldByName("TitleID")->SetAsInteger(titleID_);
    }
    const std::string sub = platform::AnsiUpperCase(SubTitle);
    if (sub == "DESCRIPTION") {
        customTable_->FieldByName("Description")->SetAsString(Text);
    } else if (sub == "LINKS") {
        // The strip helpers change their argument in place, hence the copy. Capitals match the way
        // words are stored.
        std::string links = Text;
        StripToColon(links);
        StripTags(links);
        customTable_->FieldByName("Bookmarks")->SetAsString(platform::AnsiUpperCase(links));
    }
    customTable_->Post();
}

// The caller has to set the range first; without one this empties the whole table. Deleting from
// the front until nothing is left avoids stepping through rows that shift with each deletion.
void TDictImport3Module::DeleteRange(engine::TStrataTable& Table) {
    Table.First();
    while (!Table.IsEmpty()) {
        Table.First();
        Table.Delete();
    }
}

bool TDictImport3Module::DeleteTitle(int TitleID) {
    message_.clear();
    titleTable_->SetIndexName("");
    titleTable_->CancelRange();
    if (!titleTable_->Locate("TitleID", AsVariant(TitleID), 0)) {
        message_ = "This title no longer exists; nothing was deleted.";
        return false;
    }
    const int languageID = titleTable_->FieldByName("LanguageID")->AsInteger();
    const std::string title = titleTable_->FieldByName("Title")->AsString();
    if (!codesTable_->Locate("LanguageID", AsVariant(languageID), 0)) {
        message_ = platform::Format("The language of the title \"%s\" (number %d) is unknown; nothing was deleted.",
                                    {title, languageID});
        return false;
    }
    code_ = codesTable_->FieldByName("Code")->AsString();
    // Both tables are taken before anything is deleted: when another program holds one of them,
    // the deletion fails with the engine's error and leaves the title whole.
    engine::TTableLockGuard linksLock(*awTable_);
    engine::TTableLockGuard customLock(*customTable_);
    {
        // The range keeps DeleteRange to this title's links.
        awTable_->SetRange({AsVariant(languageID), AsVariant(TitleID)}, {AsVariant(languageID), AsVariant(TitleID)});
        try {
            DeleteRange(*awTable_);
        } catch (...) {
            awTable_->CancelRange();
            throw;
        }
        awTable_->CancelRange();
    }
    {
        customTable_->CancelRange();
        // The usual key runs language, word, title, which scatters a title's rows among the words;
        // this index puts them side by side, so one range covers them.
        customTable_->SetIndexName("ndxLanguageIDTitleID");
        try {
            customTable_->SetRange({AsVariant(languageID), AsVariant(TitleID)}, {AsVariant(languageID), AsVariant(TitleID)});
            DeleteRange(*customTable_);
        } catch (...) {
            customTable_->CancelRange();
            customTable_->SetIndexName("");
            throw;
        }
        customTable_->CancelRange();
        customTable_->SetIndexName("");
        // Restores the limit to the current language that SetLanguage had placed on the table.
        if (languageID_ != 0) customTable_->SetRange({AsVariant(languageID_)}, {AsVariant(languageID_)});
    }
    if (!titleTable_->Locate("TitleID", AsVariant(TitleID), 0)) {
        message_ = "This title no longer exists; nothing was deleted.";
        return false;
    }
    // The title row goes last, so an error while links or texts are being deleted leaves the title
    // in the list and the deletion can be repeated.
    titleTable_->Delete();
    message_ = platform::Format(kTitleDeleted, {title});
    return true;
}

}  // namespace journal

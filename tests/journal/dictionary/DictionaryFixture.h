#pragma once
// A program folder with the shipped system tables and template, made once per test suite by the
// data generator, and a fresh user made by it for every test; the title and symbol modules opened
// on that user as the program's start-up opens them; helpers that add words, titles and custom
// explanations through the engine.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/dictionary/TitleModule.h"
#include "journal/shared/DefLang.h"
#include "journal/shared/UiHooks.h"
#include "platform/db/Field.h"
#include "tools/datagen/DataGen.h"

namespace journaltest {

// The title module and the symbol module of one user.
struct TDictionaryModules {
    TDictionaryModules(const std::string& dist, const std::string& user)
        : Titles(dist + "Database/Template/", user + "Dravona.ini"), Symbols(Titles) {
        Titles.OpenTables(user + "Dictionary/", dist + "Database/Codes", dist + "Database/Members");
        Titles.InstallWordLists();
        Titles.ReadDefaultLanguage(user + "Dravona.ini");
        Symbols.OpenTables(user + "Dictionary/", dist + "Database/Symbols", Titles.DefaultLanguage());
    }
    journal::TTitleModule Titles;
    journal::TSymbolModule Symbols;
};

class DictionaryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/dravona-dict-dist-XXXXXX";
        dist_ = std::string(::mkdtemp(pattern)) + "/";
        datagen::MakeSystemTables(dist_);
        datagen::MakeTemplate(dist_);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dist_); }

    void SetUp() override {
        char pattern[] = "/tmp/dravona-dict-users-XXXXXX";
        users_ = std::string(::mkdtemp(pattern)) + "/";
        engine::StartEngineSession();
        journal::UiHooks().ShowMessage = [this](const std::string& text, bool) { messages_.push_back(text); };
    }
    void TearDown() override {
        journal::UiHooks().ShowMessage = nullptr;
        modules_.reset();
        std::filesystem::remove_all(users_);
    }

    // Makes the user Anna with the language given (her title row names that language).
    std::string MakeUser(const std::string& language = "ENGLISH") {
        datagen::TNewUserOptions options;
        options.Language = language;
        options.Dist = dist_;
        user_ = datagen::CreateUser(users_, "Anna", options);
        return user_;
    }
    // Sets the user's installed languages and default language.
    void SetLanguages(const std::vector<std::pair<std::string, int>>& languages, int defaultLanguage) {
        platform::TStringList list;
        for (const auto& [name, id] : languages) list.AddObject(name, journal::LanguageObject(id));
        journal::TDefLang::WriteLanguages(user_ + "Dravona.ini", list, defaultLanguage);
    }
    // Opens the modules on the user, as start-up does.
    journal::TSymbolModule& Open() {
        modules_ = std::make_unique<TDictionaryModules>(dist_, user_);
        return modules_->Symbols;
    }
    journal::TTitleModule& Titles() { return modules_->Titles; }
    journal::TSymbolModule& Symbols() { return modules_->Symbols; }

    std::unique_ptr<engine::TStrataTable> Table(const std::string& folder, const std::string& name) {
        auto table = std::make_unique<engine::TStrataTable>();
        table->SetDatabaseName(folder);
        table->SetTableName(name);
        table->Open();
        return table;
    }
    // Appends Word to the user's word list file (e.g. "W_EN.dat") and answers its EntryID.
    int AppendWord(const std::string& wordList, const std::string& word) {
        auto table = Table(user_ + "Dictionary/", wordList);
        table->Append();
        table->FieldByName("Name")->SetAsString(word);
        table->Post();
        return table->FieldByName("EntryID")->AsInteger();
    }
    // The EntryID of Word in the word list; 0 when it is missing.
    int EntryID(const std::string& wordList, const std::string& word) {
        auto table = Table(user_ + "Dictionary/", wordList);
        return table->FindKey({platform::Variant(word)}) ? table->FieldByName("EntryID")->AsInteger() : 0;
    }
    // Adds a title through the title module and answers its TitleID.
    int AddTitle(int languageID, const std::string& author, const std::string& title) {
        Titles().AddTitle(1, languageID, author, title, "");
        return Titles().TitleTable().FieldByName("TitleID")->AsInteger();
    }
    void AddCustom(int languageID, int wordID, int titleID, const std::string& description,
                   const std::string& bookmarks) {
        auto table = Table(user_ + "Dictionary/", "Custom.DAT");
        table->Append();
        table->FieldByName("LanguageID")->SetAsInteger(languageID);
        table->FieldByName("WordID")->SetAsInteger(wordID);
        table->FieldByName("TitleID")->SetAsInteger(titleID);
        table->FieldByName("Description")->SetAsString(description);
        table->FieldByName("Bookmarks")->SetAsString(bookmarks);
        table->Post();
    }
    // The built-in explanation of an entry: Description and Bookmarks of its Morve.DAT row.
    std::pair<std::string, std::string> MorveRow(int entryID) {
        auto table = Table(dist_ + "Database/Symbols", "Morve.DAT");
        if (!table->FindKey({platform::Variant(entryID)})) return {};
        return {table->FieldByName("Description")->AsString(), table->FieldByName("Bookmarks")->AsString()};
    }
    static std::string PageText(platform::TMemoryStream& page) {
        return std::string(static_cast<const char*>(page.Memory()), static_cast<std::size_t>(page.Size()));
    }

    static inline std::string dist_;
    std::string users_;
    std::string user_;
    std::vector<std::string> messages_;
    std::unique_ptr<TDictionaryModules> modules_;
};

}  // namespace journaltest

// Titles and languages on a generator-made user: the title list with its built-in entries, the
// custom titles of a language, switching the word list, and installing word lists.

#include "tests/journal/dictionary/DictionaryFixture.h"

#include <algorithm>

#include "platform/core/CodePage.h"

using namespace journal;
using journaltest::DictionaryTest;

namespace {

struct TListed {
    std::string Text;
    TTitleInfo Info;
};

std::vector<TListed> Listed(TTitleModule& titles, int& index) {
    platform::TStringList list;
    list.SetOwnsObjects(platform::DeleteObject<TTitleInfo>);
    titles.FillTitles(list, index);
    std::vector<TListed> result;
    for (int i = 0; i < list.Count(); ++i) result.push_back({list.Strings(i), *static_cast<TTitleInfo*>(list.Objects(i))});
    return result;
}

}  // namespace

TEST_F(DictionaryTest, FillTitlesAddsBuiltInEntriesOnlyForTheExactNames) {
    MakeUser();
    SetLanguages({{"ENGLISH", 1}, {"FRENCH", 4}}, 1);
    Open();
    const int french = AddTitle(4, "Claire", "Symboles");
    int index = -1;
    std::vector<TListed> listed = Listed(Titles(), index);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(index, 0);
    // Title.DAT's order: KindID, Author, Title.
    EXPECT_EQ(listed[0].Text, "Anna, \"Anna's Dictionary\"");
    EXPECT_EQ(listed[0].Info.LanguageID, 1);
    EXPECT_FALSE(listed[0].Info.BuiltIn);
    EXPECT_EQ(listed[1].Text, "Claire, \"Symboles\"");
    EXPECT_EQ(listed[1].Info.TitleID, french);
    EXPECT_EQ(listed[1].Info.LanguageID, 4);
    EXPECT_EQ(listed[2].Text, "Dravona, \"Dream Symbols\"");
    EXPECT_EQ(listed[2].Info.LanguageID, 1);
    EXPECT_EQ(listed[2].Info.TitleID, 0);
    EXPECT_TRUE(listed[2].Info.BuiltIn);

    SetLanguages({{"english", 1}, {"GERMAN", 3}, {"DUTCH", 2}}, 1);
    listed = Listed(Titles(), index);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[2].Text, "Dravona, \"Traumsymbole\"");
    EXPECT_EQ(listed[2].Info.LanguageID, 3);
    EXPECT_EQ(listed[3].Text, "Dravona, \"Droomsymbolen\"");
    EXPECT_EQ(listed[3].Info.LanguageID, 2);
}

TEST_F(DictionaryTest, FillTitlesOfAnEmptyListChoosesNone) {
    MakeUser();
    SetLanguages({{"FRENCH", 4}}, 4);
    Open();
    Titles().TitleTable().First();
    Titles().TitleTable().Delete();
    int index = 5;
    EXPECT_TRUE(Listed(Titles(), index).empty());
    EXPECT_EQ(index, -1);
}

TEST_F(DictionaryTest, SetCustomLanguageCases) {
    MakeUser();
    Open();
    const int bert = AddTitle(1, "Bert", "Night Book");
    // A new language with titles: Anna's and Bert's, in table order.
    EXPECT_TRUE(Titles().SetCustomLanguage(1));
    EXPECT_EQ(Titles().CustomLanguage(), 1);
    EXPECT_EQ(Titles().CustomDesc().Authors.Text(), "Anna\r\nBert\r\n");
    EXPECT_EQ(Titles().CustomDesc().Titles.Text(), "Anna's Dictionary\r\nNight Book\r\n");
    EXPECT_EQ(platform::IdFromObject(Titles().CustomDesc().Titles.Objects(1)), bert);
    EXPECT_EQ(Titles().CustomDesc().Descriptions.Text(), "\r\n\r\n");
    EXPECT_EQ(Titles().CustomDesc().Links.Count(), 2);
    // The same language: the titles listed answer.
    EXPECT_TRUE(Titles().SetCustomLanguage(1));
    EXPECT_TRUE(messages_.empty());
    // A new language without titles: the message, once.
    EXPECT_FALSE(Titles().SetCustomLanguage(2));
    EXPECT_EQ(messages_, std::vector<std::string>{"Please make a custom dictionary first."});
    EXPECT_EQ(Titles().CustomDesc().Authors.Count(), 0);
    // The same language again, still without titles: the message again.
    EXPECT_FALSE(Titles().SetCustomLanguage(2));
    EXPECT_EQ(messages_.size(), 2u);
    // A language <= 0: False without a message, new or the same.
    EXPECT_FALSE(Titles().SetCustomLanguage(0));
    EXPECT_FALSE(Titles().SetCustomLanguage(0));
    EXPECT_FALSE(Titles().SetCustomLanguage(-3));
    EXPECT_EQ(messages_.size(), 2u);
}

TEST_F(DictionaryTest, SetLanguageKeepsTheOldWordListWhenTheNewOneCannotBeHad) {
    MakeUser();
    SetLanguages({{"ENGLISH", 1}, {"DUTCH", 2}}, 1);
    TSymbolModule& symbols = Open();
    ASSERT_EQ(symbols.LanguageID(), 1);
    // FRENCH is in Codes.DAT but not installed: no word list.
    symbols.SetLanguage(4);
    EXPECT_EQ(symbols.LanguageID(), 1);
    EXPECT_TRUE(symbols.IsOpen());
    EXPECT_TRUE(symbols.FindWord("DOG"));
    // No language 777 in Codes.DAT.
    symbols.SetLanguage(777);
    EXPECT_EQ(symbols.LanguageID(), 1);
    EXPECT_TRUE(symbols.FindWord("DOG"));
    symbols.SetLanguage(2);
    EXPECT_EQ(symbols.LanguageID(), 2);
    EXPECT_TRUE(symbols.FindWord("HOND"));
    EXPECT_FALSE(symbols.FindWord("DOG"));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(DictionaryTest, WordListInCapitalsOpensForItsCode) {
    MakeUser();
    const std::string folder = user_ + "Dictionary/";
    // Whatever spelling the generator chose, the word list is now "W_EN.DAT" / "W_EN.IDX".
    std::vector<std::filesystem::path> wordList;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) wordList.push_back(entry.path());
    for (const auto& path : wordList) {
        const std::string name = path.filename().string();
        const std::string upper = platform::AnsiUpperCase(name);
        if ((upper == "W_EN.DAT" || upper == "W_EN.IDX") && name != upper) std::filesystem::rename(path, folder + upper);
    }
    ASSERT_TRUE(std::filesystem::exists(folder + "W_EN.DAT"));
    ASSERT_FALSE(std::filesystem::exists(folder + "W_EN.dat"));
    TSymbolModule& symbols = Open();
    EXPECT_TRUE(Titles().WordListExists("EN"));
    EXPECT_EQ(symbols.LanguageID(), 1);
    EXPECT_TRUE(symbols.FindWord("WATER"));
    // Installing found the list: no second copy under the other spelling.
    EXPECT_FALSE(std::filesystem::exists(folder + "W_EN.dat"));
}

TEST_F(DictionaryTest, InstallWordListsSkipsLanguagesCodesDoesNotKnow) {
    MakeUser();
    const std::string folder = user_ + "Dictionary/";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 2 && (name[0] == 'W' || name[0] == 'w') && name[1] == '_') std::filesystem::remove(entry.path());
    }
    platform::TStringList languages;
    languages.AddObject("ENGLISH", LanguageObject(1));
    languages.AddObject("XX", LanguageObject(9));
    TDefLang::WriteLanguages(user_ + "Dravona.ini", languages, 1);
    Open();
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 2 && (name[0] == 'W' || name[0] == 'w') && name[1] == '_') made.push_back(name);
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"W_EN.dat", "W_EN.idx"}));
    // The copy is the template's empty list: the next word gets the first number after the
    // built-in ones.
    EXPECT_FALSE(Symbols().FindWord("DOG"));
    EXPECT_EQ(AppendWord("W_EN.dat", "DOG"), 1508);
}

TEST_F(DictionaryTest, LanguageCodeAndTitleInfo) {
    MakeUser();
    Open();
    std::string code;
    EXPECT_TRUE(Titles().LanguageCode(2, code));
    EXPECT_EQ(code, "NL");
    EXPECT_FALSE(Titles().LanguageCode(777, code));
    const int bert = AddTitle(1, "Bert", "Night Book");
    std::string author, title;
    EXPECT_TRUE(Titles().TitleInfo(bert, author, title));
    EXPECT_EQ(author + "|" + title, "Bert|Night Book");
    EXPECT_FALSE(Titles().TitleInfo(bert + 100, author, title));
    Titles().EditTitle(2, 2, "Bert", "Nachtboek", "readme");
    EXPECT_TRUE(Titles().TitleInfo(bert, author, title));
    EXPECT_EQ(title, "Nachtboek");
}

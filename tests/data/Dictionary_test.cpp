// The built-in dictionaries: the source files as read, and the three tables made from them (the
// word lists, the title words of LTW.dat and the explanations of Morve.DAT) agreeing word by word
// with their IDs fixed in blocks.

#include "tests/data/DataTestSupport.h"
#include "tools/datagen/Archive.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/sources/Dictionary.h"

namespace {

using namespace datatest;

TEST(DictionarySource, SentencesAreCountedAtTheirEndMarks) {
    const struct {
        const char* text;
        int sentences;
    } cases[] = {{"One.", 1},
                 {"One. Two! Three?", 3},
                 {"Wait... and then.", 2},
                 {"He said \"stop.\" Then he went.", 2},
                 {"A 2.5 metre wall.", 1},
                 {"No end mark", 0},
                 {"(A remark.) Another.", 2},
                 {"Really?! Yes.", 2}};
    for (const auto& c : cases) EXPECT_EQ(datagen::CountSentences(c.text), c.sentences) << c.text;
}

TEST(DictionarySource, EntriesAreReadInOrderWithTheirTextsAsStored) {
    const datagen::TDictionary en = datagen::ReadDictionary(Fixtures() + "/dictionary/en.txt", 1);
    ASSERT_EQ(en.Entries.size(), 5u);
    EXPECT_EQ(en.Entries[1].Headword, "DOG");
    EXPECT_EQ(en.Entries[1].Line, 8);
    EXPECT_EQ(en.Entries[1].Bookmarks(), "CAT,WOLF");
    EXPECT_EQ(en.Entries[1].Description(),
              "A dog in a dream often stands for loyalty, friendship and protection. How the dog behaves matters "
              "more than the animal itself.\r\n\r\nA growling dog may point at a conflict with someone close to you.");
    // The symbol page turns the text into paragraphs without encoding it, so the source's
    // special characters are stored as references.
    EXPECT_EQ(en.Entries[3].Description(),
              "Water often mirrors feelings: calm water calm ones, rough water rough ones. Clear water &amp; a "
              "bright sky (or &lt;clean&gt; air) may promise a fresh start!");
    EXPECT_EQ(en.Entries[3].Bookmarks(), "");
    // One sentence stands only with a link to the main entry.
    EXPECT_EQ(en.Entries[2].Headword, "DOGS");
    const datagen::TDictionary de = datagen::ReadDictionary(Fixtures() + "/dictionary/de.txt", 3);
    EXPECT_EQ(de.Entries[1].Headword, "STRA\xDF" "E");
    EXPECT_EQ(de.Entries[2].Headword, "B\xC4R");
    EXPECT_EQ(datagen::FirstID(1), 1);
    EXPECT_EQ(datagen::FirstID(2), 501);
    EXPECT_EQ(datagen::FirstID(3), 1001);
}

// For each language: every word of its list lies in its block, has one LTW.dat row of the
// built-in title with its ID and one explanation in Morve.DAT, and nothing else lies there.
void ExpectLanguagesAgree(const std::string& dictionaryFolder, const std::string& symbolsFolder,
                          std::size_t expectedWords[3]) {
    auto morve = OpenRead(symbolsFolder, "Morve.DAT");
    auto titleWords = OpenRead(dictionaryFolder, "LTW.dat");
    for (const datagen::TBuiltInLanguage& language : datagen::BuiltInLanguages()) {
        SCOPED_TRACE(language.Code);
        const int first = datagen::FirstID(language.LanguageID);
        auto words = OpenRead(dictionaryFolder, std::string("W_") + language.Code + ".dat");
        std::map<int, std::string> byID;
        for (words->First(); !words->Eof(); words->Next()) {
            const int id = Int(*words, "EntryID");
            EXPECT_GE(id, first) << Text(*words, "Name");
            EXPECT_LT(id, first + 500) << Text(*words, "Name");
            EXPECT_TRUE(byID.emplace(id, Text(*words, "Name")).second);
        }
        EXPECT_EQ(byID.size(), expectedWords[language.LanguageID - 1]);
        // IDs follow the file's order without gaps.
        int expectedID = first;
        for (const auto& [id, name] : byID) EXPECT_EQ(id, expectedID++) << name;
        // LTW.dat: the built-in title's rows of the language are exactly these words.
        titleWords->SetRange({platform::Variant(language.LanguageID), platform::Variant(0)},
                             {platform::Variant(language.LanguageID), platform::Variant(0)});
        std::map<int, std::string> listed;
        for (titleWords->First(); !titleWords->Eof(); titleWords->Next())
            EXPECT_TRUE(listed.emplace(Int(*titleWords, "NameID"), Text(*titleWords, "Name")).second);
        EXPECT_EQ(listed, byID);
        // Morve.DAT: one explanation per word in the block, none for the rest of the block.
        std::size_t explained = 0;
        for (morve->First(); !morve->Eof(); morve->Next()) {
            const int id = Int(*morve, "NameID");
            if (id < first || id >= first + 500) continue;
            ++explained;
            EXPECT_TRUE(byID.count(id)) << id;
            EXPECT_FALSE(Text(*morve, "Description").empty()) << id;
        }
        EXPECT_EQ(explained, byID.size());
    }
}

class ShippedDictionaryTest : public DataTest {};

TEST_F(ShippedDictionaryTest, FixtureDictionariesGiveOneRowPerWordInEveryTable) {
    const std::string data = MakeDataFolder();
    datagen::MakeSystemTables(Path("dist"), data);
    datagen::MakeUserTables(Path("user"), data);
    std::size_t counts[3] = {5, 3, 3};
    ExpectLanguagesAgree(Path("user/Dictionary"), Path("dist/Database/Symbols"), counts);
    // The built-in links name English headwords; German words keep their letters.
    auto morve = OpenRead(Path("dist/Database/Symbols"), "Morve.DAT");
    ASSERT_TRUE(morve->FindKey({platform::Variant(2)}));
    EXPECT_EQ(Text(*morve, "Bookmarks"), "CAT,WOLF");
    ASSERT_TRUE(morve->FindKey({platform::Variant(1003)}));
    EXPECT_EQ(Text(*morve, "Bookmarks"), "WOLF");
    auto german = OpenRead(Path("user/Dictionary"), "W_DE.dat");
    ASSERT_TRUE(german->FindKey({platform::Variant(std::string("STRA\xDF" "E"))}));
    EXPECT_EQ(Int(*german, "EntryID"), 1002);
}

TEST_F(ShippedDictionaryTest, BuiltDictionariesGiveOneRowPerWordInEveryTable) {
    const std::string user = Path("user");
    fs::create_directories(user);
    datagen::ExtractArchive(DistFolder() + "/Database template/Template.zip", user);
    std::size_t counts[3];
    for (const datagen::TDictionary& d : datagen::ReadDictionaries(SourceData() + "/dictionary"))
        counts[d.LanguageID - 1] = d.Entries.size();
    ExpectLanguagesAgree(user + "/Dictionary", DistFolder() + "/Database/Symbols", counts);
}

TEST_F(ShippedDictionaryTest, WordsAddedToAnyWordListGetIDsAfterTheBuiltInOnes) {
    const std::string user = Path("user");
    fs::create_directories(user);
    datagen::ExtractArchive(DistFolder() + "/Database template/Template.zip", user);
    fs::copy(DistFolder() + "/Database/Template", Path("empty"));
    const std::vector<std::pair<std::string, std::string>> lists = {
        {user + "/Dictionary", "W_EN.dat"}, {user + "/Dictionary", "W_NL.dat"},
        {user + "/Dictionary", "W_DE.dat"}, {Path("empty"), "W_xx.dat"}};
    for (const auto& [folder, name] : lists) {
        SCOPED_TRACE(name);
        auto table = OpenRead(folder, name);
        table->Close();
        table->SetReadOnly(false);
        table->Open();
        table->Append();
        table->FieldByName("Name")->SetAsString("ZEPPELIN");
        table->Post();
        EXPECT_EQ(Int(*table, "EntryID"), 1508);
    }
}

}  // namespace

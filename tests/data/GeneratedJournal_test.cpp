// Users with a generated journal (dravona-datagen user ... --generate N --seed S): the counts and
// dates asked for, every row where the program looks for it, and the same rows for the same seed.

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "journal/shared/HTMLEntities.h"
#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/GeneratedJournal.h"
#include "tools/datagen/SyntheticWords.h"

namespace {

using namespace datatest;

constexpr int kPersonalTheme = -20;

class GeneratedJournalTest : public DataTest {
protected:
    std::string MakeUser(const std::string& name, int dreams, std::uint32_t seed) {
        datagen::TNewUserOptions options;
        options.GenerateDreams = dreams;
        options.Seed = seed;
        return datagen::CreateUser(Path("Dreamers"), name, options);
    }

    // Every row of the generated tables, one line each, the tables in a fixed order (for
    // comparing two users; the time stamps of the program's own making are not among them).
    static std::string Dump(const std::string& user) {
        std::ostringstream out;
        const std::pair<const char*, std::vector<const char*>> tables[] = {
            {"Journal/Journal.DAT", {"JournalID", "JournalType", "Date", "Time", "Title", "LucidRating",
                                     "IncubationRating", "PsiRating", "WordCount", "LanguageID"}},
            {"Journal/TextField.DAT", {"JournalID", "ChapterID", "Description"}},
            {"Labels/Labels.DAT", {"LabelID", "Name", "OwnID"}},
            {"Labels/Dream2Label.DAT", {"DreamID", "TypeID", "LabelID", "TimeStamp"}},
            {"Hall/Name.DAT", {"Name", "NameID", "IsCharacter", "IsEmotion", "IsLocation", "IsInteraction"}},
            {"Hall/Name2Type.DAT", {"NameID", "HallID", "GroupOrAnimalID", "RelationID", "GenderID"}},
            {"Hall/Drm2Type.DAT", {"DreamID", "TypeID", "ValueID"}},
        };
        for (const auto& [path, fields] : tables) {
            auto table = OpenRead(user, path);
            for (table->First(); !table->Eof(); table->Next()) {
                out << path;
                for (const char* field : fields) out << '|' << Text(*table, field);
                out << '\n';
            }
        }
        return out.str();
    }
};

// N dreams and N / 10 diary entries (rounded down), each over the ten years 2015 to 2024.
TEST_F(GeneratedJournalTest, CountsAndDatesAreAsAsked) {
    struct TCase {
        int dreams;
        int diaries;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {9, 0}, {10, 1}, {19, 1}, {20, 2}, {101, 10}};
    const double first = platform::EncodeDate(2015, 1, 1);
    const double last = platform::EncodeDate(2024, 12, 31);
    for (const TCase& c : cases) {
        const std::string user = MakeUser("User" + std::to_string(c.dreams), c.dreams, 7);
        auto journal = OpenRead(user, "Journal/Journal.DAT");
        std::map<int, std::vector<double>> dates;  // by JournalType, in JournalID order
        std::map<int, double> byID;
        for (journal->First(); !journal->Eof(); journal->Next()) {
            const double date = journal->FieldByName("Date")->AsDateTime();
            byID[Int(*journal, "JournalID")] = date;
            dates[Int(*journal, "JournalType")].push_back(date);
            EXPECT_GE(date, first) << c.dreams;
            EXPECT_LE(date, last) << c.dreams;
        }
        EXPECT_EQ(dates.size(), static_cast<std::size_t>((c.dreams > 0) + (c.diaries > 0))) << c.dreams;
        EXPECT_EQ(dates[1].size(), static_cast<std::size_t>(c.dreams));
        EXPECT_EQ(dates[2].size(), static_cast<std::size_t>(c.diaries));
        // Over the whole span: the first on its first day, the last of two or more on its last.
        for (auto& [type, list] : dates) {
            if (list.empty()) continue;
            std::vector<double> sorted = list;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted.front(), first) << c.dreams << " type " << type;
            EXPECT_EQ(sorted.back(), list.size() >= 2 ? last : first) << c.dreams << " type " << type;
        }
        std::vector<double> inOrder;
        for (const auto& [id, date] : byID) inOrder.push_back(date);
        const std::size_t dreams = static_cast<std::size_t>(c.dreams);
        EXPECT_TRUE(std::is_sorted(inOrder.begin(), inOrder.begin() + static_cast<std::ptrdiff_t>(dreams)));
    }
}

// Each entry as the import writer stores one, ratings in range, every theme and coding pointing at
// a dream and a name of the right kind, and no word index (the program builds it).
TEST_F(GeneratedJournalTest, TablesHoldWhatTheProgramReads) {
    const std::string user = MakeUser("Robin", 60, 11);
    std::map<int, int> typeOf;            // JournalID -> JournalType
    std::map<int, std::string> titleOf;
    std::map<int, int> wordCountOf;
    {
        auto journal = OpenRead(user, "Journal/Journal.DAT");
        for (journal->First(); !journal->Eof(); journal->Next()) {
            const int id = Int(*journal, "JournalID");
            typeOf[id] = Int(*journal, "JournalType");
            titleOf[id] = Text(*journal, "Title");
            EXPECT_FALSE(titleOf[id].empty());
            EXPECT_LE(titleOf[id].size(), 80u);
            if (typeOf[id] != 1) continue;
            wordCountOf[id] = Int(*journal, "WordCount");
            platform::TField* lucid = journal->FieldByName("LucidRating");
            if (!lucid->IsNull()) {
                EXPECT_GE(lucid->AsInteger(), 0);
                EXPECT_LE(lucid->AsInteger(), 4);
            }
            for (const char* flag : {"IncubationRating", "PsiRating"}) {
                const int value = Int(*journal, flag);
                EXPECT_TRUE(value == 0 || value == 1) << flag << " " << value;
            }
            EXPECT_EQ(Text(*journal, "Time").size(), 5u);
        }
    }
    ASSERT_EQ(typeOf.size(), 66u);

    // The symbol words of the user's dictionary, which the texts use.
    std::set<std::string> symbols;
    {
        auto words = OpenRead(user, "Dictionary/LTW.dat");
        for (words->First(); !words->Eof(); words->Next())
            if (Int(*words, "LanguageID") == 1 && Int(*words, "DictTitleID") == 0)
                symbols.insert(platform::AnsiUpperCase(Text(*words, "Name")));
    }
    ASSERT_FALSE(symbols.empty());
    std::map<int, std::set<int>> chaptersOf;
    int textsWithSymbols = 0;
    {
        auto texts = OpenRead(user, "Journal/TextField.DAT");
        for (texts->First(); !texts->Eof(); texts->Next()) {
            const int id = Int(*texts, "JournalID");
            const int chapter = Int(*texts, "ChapterID");
            ASSERT_TRUE(typeOf.count(id)) << id;
            EXPECT_TRUE(chaptersOf[id].insert(chapter).second) << id << " " << chapter;
            const std::string text = Text(*texts, "Description");
            if (chapter < 0) {
                EXPECT_EQ(chapter, typeOf[id] == 1 ? -10 : -20);
                EXPECT_EQ(text, titleOf[id]);
                continue;
            }
            EXPECT_EQ(text.rfind("<P>", 0), 0u) << text.substr(0, 40);
            for (const char* tag : {"<html", "<head", "<style", "<body", "<HTML", "<BODY"})
                EXPECT_EQ(text.find(tag), std::string::npos) << tag;
            if (typeOf[id] == 1) {
                EXPECT_EQ(wordCountOf[id], journal::CountHTMLWords(text)) << id;
            }
            bool hasSymbol = false;
            for (const std::string& word : journal::HTMLWords(text)) hasSymbol = hasSymbol || symbols.count(platform::AnsiUpperCase(word));
            textsWithSymbols += hasSymbol;
        }
    }
    for (const auto& [id, chapters] : chaptersOf) EXPECT_EQ(chapters.size(), 2u) << "title and text of " << id;
    EXPECT_EQ(chaptersOf.size(), typeOf.size());
    EXPECT_EQ(textsWithSymbols, 66) << "about one word in six is a symbol word";

    // Themes: personal themes of the fixed list, at most two per dream, on dreams only.
    std::map<int, std::string> themeOf;
    {
        auto labels = OpenRead(user, "Labels/Labels.DAT");
        for (labels->First(); !labels->Eof(); labels->Next()) {
            EXPECT_EQ(Int(*labels, "LabelID"), kPersonalTheme);
            themeOf[Int(*labels, "OwnID")] = Text(*labels, "Name");
        }
    }
    EXPECT_EQ(themeOf.size(), datagen::GeneratedThemes().size());
    EXPECT_EQ(std::count(datagen::GeneratedThemes().begin(), datagen::GeneratedThemes().end(), "Flying"), 1);
    std::map<int, int> themesOf;
    {
        auto attached = OpenRead(user, "Labels/Dream2Label.DAT");
        for (attached->First(); !attached->Eof(); attached->Next()) {
            EXPECT_EQ(Int(*attached, "TypeID"), kPersonalTheme);
            EXPECT_EQ(typeOf[Int(*attached, "DreamID")], 1);
            EXPECT_TRUE(themeOf.count(Int(*attached, "LabelID")));
            ++themesOf[Int(*attached, "DreamID")];
        }
    }
    EXPECT_FALSE(themesOf.empty());
    for (const auto& [dream, count] : themesOf) EXPECT_LE(count, 2) << dream;

    // Codings: a character for type 1, an emotion for 2 and 3, a location for 4, an interaction
    // for 5, each name registered with its kind's flag.
    std::map<int, int> hallOf;
    {
        auto names = OpenRead(user, "Hall/Name2Type.DAT");
        for (names->First(); !names->Eof(); names->Next()) hallOf[Int(*names, "NameID")] = Int(*names, "HallID");
        auto flags = OpenRead(user, "Hall/Name.DAT");
        const char* const flagOfHall[] = {"", "IsCharacter", "IsEmotion", "IsLocation", "IsInteraction"};
        for (flags->First(); !flags->Eof(); flags->Next()) {
            const int hall = hallOf[Int(*flags, "NameID")];
            ASSERT_GE(hall, 1);
            ASSERT_LE(hall, 4);
            EXPECT_EQ(Int(*flags, flagOfHall[hall]), 1) << Text(*flags, "Name");
        }
        flags->Close();
        auto sister = OpenRead(user, "Hall/Name.DAT");
        ASSERT_TRUE(sister->Locate("Name", platform::Variant(std::string("Sister")), {}));
        ASSERT_TRUE(names->Locate("NameID", platform::Variant(Int(*sister, "NameID")), {}));
        EXPECT_EQ(Int(*names, "RelationID"), 3);
        EXPECT_EQ(Int(*names, "GenderID"), 1);
    }
    const int hallOfType[] = {0, 1, 2, 2, 3, 4};
    int codings = 0;
    {
        auto coded = OpenRead(user, "Hall/Drm2Type.DAT");
        for (coded->First(); !coded->Eof(); coded->Next()) {
            const int type = Int(*coded, "TypeID");
            ASSERT_GE(type, 1);
            ASSERT_LE(type, 5);
            EXPECT_EQ(typeOf[Int(*coded, "DreamID")], 1);
            EXPECT_EQ(hallOf[Int(*coded, "ValueID")], hallOfType[type]) << "type " << type;
            ++codings;
        }
    }
    EXPECT_GT(codings, 0);

    for (const auto& entry : fs::recursive_directory_iterator(user))
        EXPECT_NE(platform::AnsiUpperCase(entry.path().filename().string()), "TEXTFIELD_INDEX.DAT");
}

// The same seed gives the same rows; another seed other texts. The vocabulary the benchmarks
// query is the journal's: its first word is the most common.
TEST_F(GeneratedJournalTest, TheSeedDecides) {
    const std::string a = Dump(MakeUser("First", 30, 5));
    const std::string b = Dump(MakeUser("Second", 30, 5));
    const std::string c = Dump(MakeUser("Third", 30, 6));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    const std::vector<std::string> words = datagen::GeneratedVocabulary(5);
    ASSERT_EQ(words.size(), 50000u);
    const std::string common = platform::AnsiUpperCase(words[0]);
    int dreamsWithIt = 0, dreams = 0;
    auto texts = OpenRead(Path("Dreamers/First"), "Journal/TextField.DAT");
    for (texts->First(); !texts->Eof(); texts->Next()) {
        if (Int(*texts, "ChapterID") < 0) continue;
        ++dreams;
        for (const std::string& word : journal::HTMLWords(Text(*texts, "Description")))
            if (platform::AnsiUpperCase(word) == common) {
                ++dreamsWithIt;
                break;
            }
    }
    EXPECT_EQ(dreams, 33);
    EXPECT_GE(dreamsWithIt, 30) << common;
}

// The pseudo-words are the same on every machine and after any move of the code: the first words
// of seed 1, worked out by hand from std::mt19937's first outputs for seed 1 (1791095845,
// 4282876139, 3093770124, fixed by the C++ standard): 1791095845 % 4 = 1 gives two syllables,
// 4282876139 % 24 = 11 "mor" and 3093770124 % 24 = 12 "qu".
TEST(SyntheticWords, FirstWordsOfASeedAreFixed) {
    std::mt19937 random(1);
    const std::vector<std::string> words = datagen::PseudoWords(random, 4);
    EXPECT_EQ(words, (std::vector<std::string>{"morqu", "ne", "morsu", "katibarve"}));
    const datagen::TZipf zipf(1000, 1.05);
    std::map<std::size_t, int> drawn;
    for (int i = 0; i < 2000; ++i) ++drawn[zipf(random)];
    EXPECT_GT(drawn[0], drawn[1]);
    EXPECT_GT(drawn[1], drawn[9]);
    EXPECT_LT(drawn.rbegin()->first, 1000u);
}

// The program's command line: a count or seed that is no whole number in range, or a seed with
// nothing to generate, is a wrong command line (exit 2) and makes no user.
TEST_F(GeneratedJournalTest, CommandLineRefusesWrongNumbers) {
    const std::string program = DistFolder() + "/../tools/dravona-datagen";
    struct TCase {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{"--generate", "-1"}, 2},
        {{"--generate", "x"}, 2},
        {{"--generate", ""}, 2},
        {{"--generate", "10000001"}, 2},
        {{"--generate", "2", "--seed", "4294967296"}, 2},
        {{"--generate", "2", "--seed", "1e3"}, 2},
        {{"--seed", "3"}, 2},
        {{"--generate", "2", "--seed", "4294967295"}, 0},
        {{"--generate", "0"}, 0},
    };
    int made = 0;
    for (const TCase& c : cases) {
        const std::string name = "User" + std::to_string(made++);
        std::vector<std::string> args = {"user", Path("Dreamers"), name};
        args.insert(args.end(), c.args.begin(), c.args.end());
        testsupport::TChildProcess datagen(program, args);
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(datagen.Wait(120000), c.exit) << joined;
        EXPECT_EQ(fs::exists(Path("Dreamers/" + name)), c.exit == 0) << joined;
    }
}

}  // namespace

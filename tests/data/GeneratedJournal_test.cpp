// Users with a generated journal (dravona-datagen user ... --generate N --seed S): the counts and
// dates asked for, every row where the program looks for it, and the same rows for the same seed.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <map>
#include <set>
#include <sstream>

#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/sources/DataGenError.h"
#include "tools/datagen/EnglishText.h"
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

// The same seed gives the same rows; another seed other texts.
TEST_F(GeneratedJournalTest, TheSeedDecides) {
    const std::string a = Dump(MakeUser("First", 30, 5));
    const std::string b = Dump(MakeUser("Second", 30, 5));
    const std::string c = Dump(MakeUser("Third", 30, 6));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// The dreams are English as real text is: its most common word, "the", is theirs and stands in
// nearly every dream, "of the" in many, and the words "and" and "not" stand in them as they do in
// any English text.
TEST_F(GeneratedJournalTest, DreamsAreEnglishInTheSharesOfRealText) {
    const std::string user = MakeUser("Robin", 200, 3);
    std::map<std::string, int> dreamsWith;  // by word, upper-case, or "OF THE"
    std::map<int, std::vector<std::string>> wordsOf;
    auto texts = OpenRead(user, "Journal/TextField.DAT");
    for (texts->First(); !texts->Eof(); texts->Next()) {
        if (Int(*texts, "ChapterID") < 0) continue;
        for (const std::string& word : journal::HTMLWords(Text(*texts, "Description")))
            wordsOf[Int(*texts, "JournalID")].push_back(platform::AnsiUpperCase(word));
    }
    ASSERT_EQ(wordsOf.size(), 220u);
    std::map<std::string, int> occurrences;
    for (const auto& [id, words] : wordsOf) {
        std::set<std::string> seen(words.begin(), words.end());
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == "OF" && words[i + 1] == "THE") seen.insert("OF THE");
        for (const std::string& w : seen) ++dreamsWith[w];
        for (const std::string& w : words) ++occurrences[w];
    }
    const auto most = std::max_element(occurrences.begin(), occurrences.end(),
                                       [](const auto& x, const auto& y) { return x.second < y.second; });
    EXPECT_EQ(most->first, "THE");
    EXPECT_GE(dreamsWith["THE"], 200);
    EXPECT_GE(dreamsWith["OF THE"], 44);   // at least a fifth
    EXPECT_LE(dreamsWith["OF THE"], 176);  // at most four fifths
    EXPECT_GE(dreamsWith["AND"], 150);
    EXPECT_GE(dreamsWith["NOT"], 20);
    // The long tail: words that stand in a single dream.
    EXPECT_GE(std::count_if(dreamsWith.begin(), dreamsWith.end(), [](const auto& w) { return w.second == 1; }), 500);
}

// The model's file: each word, its count and its followers; a line that breaks the format names
// the file and the line. A word after a sentence's start is drawn from its followers in their
// counts, and after a word without followers from all words by theirs.
TEST_F(GeneratedJournalTest, TheEnglishModelReadsItsFileAndDrawsByItsCounts) {
    const std::string model = Path("model.txt");
    const struct {
        const char* text;
        const char* error;  // empty: read
    } cases[] = {
        {"# a model\n. 10 1:10\nsun 40 2:40\nmoon 60\n", ""},
        {"sun 40\n", "line 1: \".\" (a sentence's start) comes first"},
        {". 10\nsun x\n", "line 2: a word and its count expected"},
        {". 10\nsun 0\n", "line 2: a word and its count expected"},
        {". 10 1-10\nsun 40\n", "line 1: \"1-10\" is no"},
        {". 10 0:10\nsun 40\n", "line 1: \"0:10\" is no"},
        {". 10 5:10\nsun 40\n", "is followed by word 5, which does not exist"},
        {"# nothing\n", "holds no words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        { std::ofstream(model, std::ios::binary) << c.text; }
        if (*c.error == '\0') {
            EXPECT_NO_THROW(datagen::TEnglishModel{model});
            continue;
        }
        try {
            datagen::TEnglishModel read(model);
            ADD_FAILURE() << "read";
        } catch (const datagen::EDataGenError& e) {
            EXPECT_NE(std::string(e.what()).find(model), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    { std::ofstream(model, std::ios::binary) << cases[0].text; }
    const datagen::TEnglishModel english(model);
    ASSERT_EQ(english.WordCount(), 2u);
    EXPECT_EQ(english.Word(1), "sun");
    std::mt19937 random(9);
    int moons = 0;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(english.Next(datagen::TEnglishModel::kSentenceStart, random), 1u);
        EXPECT_EQ(english.Next(1, random), 2u);
        const std::size_t after = english.Next(2, random);
        ASSERT_TRUE(after == 1 || after == 2);
        moons += after == 2;
        EXPECT_NE(english.Next(datagen::TEnglishModel::kUnknown, random), 0u);
    }
    // 60 of 100: a binomial of 1000 draws stays within 6 standard deviations (93).
    EXPECT_GT(moons, 507);
    EXPECT_LT(moons, 693);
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

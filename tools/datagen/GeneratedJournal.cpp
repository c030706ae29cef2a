#include "tools/datagen/GeneratedJournal.h"

#include <cstdio>
#include <memory>
#include <set>
#include <utility>

#include "engine/dataset/StrataTable.h"
#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "platform/db/Field.h"
#include "tools/datagen/sources/DataGenError.h"
#include "tools/datagen/EnglishText.h"
#include "tools/datagen/Entries.h"
#include "tools/datagen/sources/Schema.h"
#include "tools/datagen/SyntheticWords.h"

namespace datagen {

namespace {

constexpr int kFirstYear = 2015;
constexpr int kYears = 10;
// The long tail's names, each drawn alike.
constexpr std::size_t kNames = 50000;
constexpr int kPersonalTheme = -20;  // the label group and attachment type of a personal theme
constexpr std::size_t kTitleLength = 80;

// A register name: its kind (Name2Type.DAT HallID), group or animal code, relation, gender.
struct TRegisterName {
    const char* Name;
    int HallID, Group, Relation, Gender;
};

// Characters (relation 0 to 14, gender 0 to 3), emotions (type 0 to 4), locations (architecture
// 11 to 15, travel, streets, regions, nature) and interactions (kind 0 to 2 and its level).
constexpr TRegisterName kRegister[] = {
    {"Father", 1, 0, 0, 0},       {"Mother", 1, 0, 1, 1},        {"Tom", 1, 0, 2, 0},
    {"Sister", 1, 0, 3, 1},       {"Husband", 1, 0, 4, 0},       {"Wife", 1, 0, 5, 1},
    {"Son", 1, 0, 6, 0},          {"Daughter", 1, 0, 7, 1},      {"Aunt Vera", 1, 0, 8, 1},
    {"Marco", 1, 0, 9, 0},        {"Lena", 1, 0, 9, 1},          {"The queen", 1, 0, 10, 1},
    {"Doctor", 1, 0, 11, 2},      {"Soldiers", 1, 1, 12, 3},     {"Stranger", 1, 0, 13, 2},
    {"Dragon", 1, 2, 14, 2},      {"Teacher", 1, 0, 11, 1},      {"Classmates", 1, 1, 9, 3},
    {"angry", 2, 0, 0, 0},        {"afraid", 2, 1, 0, 0},        {"worried", 2, 1, 0, 0},
    {"sad", 2, 2, 0, 0},          {"lonely", 2, 2, 0, 0},        {"confused", 2, 3, 0, 0},
    {"surprised", 2, 3, 0, 0},    {"happy", 2, 4, 0, 0},         {"relieved", 2, 4, 0, 0},
    {"kitchen", 3, 11, 0, 0},     {"office", 3, 12, 0, 0},       {"cinema", 3, 13, 0, 0},
    {"hospital", 3, 14, 0, 0},    {"attic", 3, 15, 0, 0},        {"train", 3, 20, 0, 0},
    {"street", 3, 30, 0, 0},      {"valley", 3, 40, 0, 0},       {"forest", 3, 50, 0, 0},
    {"quarrel", 4, 0, 2, 0},      {"chase", 4, 0, 6, 0},         {"hug", 4, 1, 3, 0},
    {"helping", 4, 1, 5, 0},      {"kiss", 4, 2, 2, 0},
};

// The coding types (Drm2Type.DAT TypeID 1 to 5) and the register kind each takes its names from.
int HallOfType(int typeID) { return typeID == 1 ? 1 : typeID <= 3 ? 2 : typeID - 1; }

std::unique_ptr<engine::TStrataTable> OpenRead(const std::string& folder, const std::string& name) {
    auto table = std::make_unique<engine::TStrataTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->SetReadOnly(true);
    table->Open();
    return table;
}

// The words the built-in dictionary of the language explains, in lower case, in key order.
std::vector<std::string> SymbolWords(const std::string& userFolder, int languageID) {
    std::vector<std::string> words;
    auto table = OpenRead(userFolder + "Dictionary", "LTW.dat");
    for (table->First(); !table->Eof(); table->Next())
        if (table->FieldByName("LanguageID")->AsInteger() == languageID &&
            table->FieldByName("DictTitleID")->AsInteger() == 0)
            words.push_back(platform::AnsiLowerCase(table->FieldByName("Name")->AsString()));
    table->Close();
    if (words.empty())
        throw EDataGenError("the built-in dictionary of language " + std::to_string(languageID) + " explains no words");
    return words;
}

class TTextSource {
public:
    TTextSource(std::mt19937& random, const TEnglishModel& english, std::vector<std::string> names,
                std::vector<std::string> symbols)
        : random_(random), english_(english), names_(std::move(names)), symbols_(std::move(symbols)),
          symbolRank_(symbols_.size(), 1.0) {}

    // One word: about one in ten a symbol word of the dictionary, one in fifty a name of the long
    // tail (a word a real journal holds once or twice: people, places, slips of the pen), the
    // rest English, each word after the one before.
    std::string Word() {
        const std::uint32_t kind = random_() % 50;
        if (kind < 5) {
            previous_ = TEnglishModel::kUnknown;
            return symbols_[symbolRank_(random_)];
        }
        if (kind == 5) {
            previous_ = TEnglishModel::kUnknown;
            return names_[random_() % names_.size()];
        }
        previous_ = english_.Next(previous_, random_);
        return english_.Word(previous_);
    }
    // Sentences of 6 to 20 words up to about LENGTH words, each beginning with a capital.
    std::string Paragraph(int length) {
        std::string text;
        int inSentence = 0, sentence = 0;
        for (int i = 0; i < length || inSentence > 0; ++i) {
            if (inSentence == 0) {
                sentence = 6 + static_cast<int>(random_() % 15);
                previous_ = TEnglishModel::kSentenceStart;
            }
            std::string word = Word();
            if (inSentence == 0) word = platform::AnsiUpperCase(word.substr(0, 1)) + word.substr(1);
            text += (text.empty() ? "" : " ") + word;
            if (++inSentence == sentence) {
                text += ".";
                inSentence = 0;
            }
        }
        return text;
    }
    std::string Title() {
        std::string title;
        previous_ = TEnglishModel::kSentenceStart;
        const int words = 2 + static_cast<int>(random_() % 5);
        for (int i = 0; i < words; ++i) title += (i == 0 ? "" : " ") + Word();
        title = platform::AnsiUpperCase(title.substr(0, 1)) + title.substr(1);
        return title.substr(0, kTitleLength);
    }

private:
    std::mt19937& random_;
    const TEnglishModel& english_;
    std::vector<std::string> names_;
    std::vector<std::string> symbols_;
    TZipf symbolRank_;
    std::size_t previous_ = TEnglishModel::kSentenceStart;
};

// The day of entry I of COUNT, spread evenly over the ten years: the first on their first day,
// the last (of two or more) on their last.
void EntryDate(int i, int count, TJournalEntry& entry) {
    const int first = static_cast<int>(platform::EncodeDate(kFirstYear, 1, 1));
    const int last = static_cast<int>(platform::EncodeDate(kFirstYear + kYears - 1, 12, 31));
    const int day = count < 2 ? first : first + static_cast<int>(std::int64_t(i) * (last - first) / (count - 1));
    platform::DecodeDate(day, entry.Year, entry.Month, entry.Day);
}

std::vector<TJournalEntry> MakeEntries(TTextSource& text, std::mt19937& random, int dreams) {
    std::vector<TJournalEntry> entries;
    const int diaries = dreams / 10;
    entries.reserve(static_cast<std::size_t>(dreams + diaries));
    char time[8];
    for (int i = 0; i < dreams + diaries; ++i) {
        TJournalEntry entry;
        entry.Diary = i >= dreams;
        if (entry.Diary) EntryDate(i - dreams, diaries, entry);
        else EntryDate(i, dreams, entry);
        entry.Title = text.Title();
        if (!entry.Diary) {
            std::snprintf(time, sizeof time, "%02d:%02d", static_cast<int>(random() % 24), static_cast<int>(random() % 60));
            entry.Time = time;
            const int lucid = static_cast<int>(random() % 6);
            entry.Lucid = lucid == 5 ? -1 : lucid;
            entry.Incubated = random() % 10 == 0 ? 1 : 0;
            entry.Psi = random() % 20 == 0 ? 1 : 0;
        }
        const int paragraphs = 1 + static_cast<int>(random() % 3);
        for (int p = 0; p < paragraphs; ++p) entry.Paragraphs.push_back(text.Paragraph(30 + static_cast<int>(random() % 90)));
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The personal themes in Labels.DAT and zero to two of them per dream in Dream2Label.DAT.
void WriteThemes(const std::string& userFolder, const std::vector<TJournalEntry>& entries, const std::vector<int>& ids,
                 std::mt19937& random) {
    std::vector<int> themeIDs;
    {
        auto labels = OpenExclusive(userFolder, "Labels/Labels.DAT");
        for (const std::string& name : GeneratedThemes()) {
            labels->Append();
            labels->FieldByName("LabelID")->SetAsInteger(kPersonalTheme);
            labels->FieldByName("Name")->SetAsString(name);
            labels->Post();
            themeIDs.push_back(labels->FieldByName("OwnID")->AsInteger());
        }
        labels->Close();
    }
    auto attached = OpenExclusive(userFolder, "Labels/Dream2Label.DAT");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].Diary) continue;
        std::set<int> chosen;
        const int count = static_cast<int>(random() % 3);
        while (static_cast<int>(chosen.size()) < count) chosen.insert(themeIDs[random() % themeIDs.size()]);
        for (int theme : chosen) {
            attached->Append();
            attached->FieldByName("DreamID")->SetAsInteger(ids[i]);
            attached->FieldByName("TypeID")->SetAsInteger(kPersonalTheme);
            attached->FieldByName("TimeStamp")->SetAsDateTime(
                platform::EncodeDate(entries[i].Year, entries[i].Month, entries[i].Day));
            attached->FieldByName("LabelID")->SetAsInteger(theme);
            attached->Post();
        }
    }
    attached->Close();
}

// The register's names (Name.DAT, Name2Type.DAT) and zero to six codings per dream.
void WriteCodings(const std::string& userFolder, const std::vector<TJournalEntry>& entries, const std::vector<int>& ids,
                  std::mt19937& random) {
    std::vector<std::vector<int>> namesOfHall(5);
    {
        auto names = OpenExclusive(userFolder, "Hall/Name.DAT");
        auto types = OpenExclusive(userFolder, "Hall/Name2Type.DAT");
        static constexpr const char* kFlags[] = {"", "IsCharacter", "IsEmotion", "IsLocation", "IsInteraction"};
        for (const TRegisterName& n : kRegister) {
            names->Append();
            names->FieldByName("Name")->SetAsString(n.Name);
            names->FieldByName(kFlags[n.HallID])->SetAsInteger(1);
            names->Post();
            const int nameID = names->FieldByName("NameID")->AsInteger();
            namesOfHall[static_cast<std::size_t>(n.HallID)].push_back(nameID);
            types->Append();
            types->FieldByName("NameID")->SetAsInteger(nameID);
            types->FieldByName("HallID")->SetAsInteger(n.HallID);
            types->FieldByName("GroupOrAnimalID")->SetAsInteger(n.Group);
            types->FieldByName("RelationID")->SetAsInteger(n.Relation);
            types->FieldByName("GenderID")->SetAsInteger(n.Gender);
            types->Post();
        }
        types->Close();
        names->Close();
    }
    auto codings = OpenExclusive(userFolder, "Hall/Drm2Type.DAT");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].Diary) continue;
        std::set<std::pair<int, int>> chosen;
        const int count = static_cast<int>(random() % 7);
        while (static_cast<int>(chosen.size()) < count) {
            const int type = 1 + static_cast<int>(random() % 5);
            const std::vector<int>& names = namesOfHall[static_cast<std::size_t>(HallOfType(type))];
            chosen.insert({type, names[random() % names.size()]});
        }
        for (const auto& [type, value] : chosen) {
            codings->Append();
            codings->FieldByName("DreamID")->SetAsInteger(ids[i]);
            codings->FieldByName("TypeID")->SetAsInteger(type);
            codings->FieldByName("ValueID")->SetAsInteger(value);
            codings->Post();
        }
    }
    codings->Close();
}

}  // namespace

const std::vector<std::string>& GeneratedThemes() {
    static const std::vector<std::string> themes = {
        "Flying", "Falling",  "Being chased", "Water",  "Lost",    "School",   "Teeth",   "Late",
        "Exam",   "Old house", "Animals",     "Family", "Travel",  "Fire",     "Wedding", "Naked",
        "Money",  "Friends",  "Work",         "Childhood", "Storm", "Music",   "The sea", "Strangers"};
    return themes;
}

std::string EnglishModelFile(const std::string& dataFolder) { return dataFolder + "/generator/english.txt"; }

void WriteGeneratedJournal(const std::string& userFolder, const TGeneratedJournal& journal, int languageID,
                           const std::string& dataFolder) {
    if (journal.Dreams < 0) throw EDataGenError("the number of dreams to generate is negative");
    std::string folder = userFolder;
    if (folder.empty() || folder.back() != '/') folder += "/";
    const TEnglishModel english(EnglishModelFile(dataFolder));
    std::mt19937 random(journal.Seed);
    std::vector<std::string> names = PseudoWords(random, kNames);
    TTextSource text(random, english, std::move(names), SymbolWords(folder, languageID));
    const std::vector<TJournalEntry> entries = MakeEntries(text, random, journal.Dreams);
    const std::vector<int> ids = WriteEntries(folder, entries, languageID);
    WriteThemes(folder, entries, ids, random);
    WriteCodings(folder, entries, ids, random);
}

}  // namespace datagen

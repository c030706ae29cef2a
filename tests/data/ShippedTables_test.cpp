// The tables the build ships match their definitions: every table opens through the table
// component with the fields, defaults, indexes and versions of its schema, and the facts the
// programs rely on hold as written down here.

#include <set>

#include "tests/data/DataTestSupport.h"
#include "tools/datagen/Archive.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/sources/Schema.h"

namespace {

using namespace datatest;

// The separator goes in only once some text is there, so JournalType, Date and JournalID become
// "JournalType;Date;JournalID" with no semicolon at either end. An empty list gives an empty
// string. The result has to match the text TIndexDef::Fields() returns character for character.
std::string JoinFields(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& f : fields) text += (text.empty() ? "" : ";") + f;
    return text;
}

// Opens every table of the schema in folder and compares it with its definition.
void ExpectTablesMatch(const std::string& folder, const std::string& schemaFile) {
    for (const datagen::TTableSchema& schema : datagen::ReadSchemaFile(schemaFile)) {
        SCOPED_TRACE(folder + "/" + schema.Path);
        auto table = OpenRead(folder, schema.Path);
        table->UpdateRestructureFieldDefs();
        engine::TRestructureFieldDefs& fields = table->RestructureFieldDefs();
        // The counts must agree before the loop, which runs to fields.Count() and indexes
        // schema.Fields with the same number; a surplus field in the table would read past the end
        // of the vector. A failed ASSERT returns from this function, so the remaining tables of
        // the schema are then not compared.
        ASSERT_EQ(fields.Count(), static_cast<int>(schema.Fields.size()));
        for (int i = 0; i < fields.Count(); ++i) {
            const datagen::TFieldSchema& want = schema.Fields[static_cast<std::size_t>(i)];
            SCOPED_TRACE(want.Name);
            EXPECT_EQ(fields[i]->Name(), want.Name);
            // Field numbers count from 1 while the list counts from 0, so the field at position 6
            // must carry number 7.
            EXPECT_EQ(fields[i]->FieldNo(), i + 1);
            EXPECT_EQ(fields[i]->DataType(), want.Type);
            EXPECT_EQ(fields[i]->Size(), want.Size);
            EXPECT_EQ(fields[i]->Required(), want.Required);
            // A field the schema gives no default must report an empty string; want.Default is
            // looked at only when HasDefault is set.
            EXPECT_EQ(fields[i]->Default(), want.HasDefault ? want.Default : std::string());
        }
        table->UpdateIndexDefs();
        platform::TIndexDefs& indexes = table->IndexDefs();
        ASSERT_EQ(indexes.Count(), static_cast<int>(schema.Indexes.size()));
        for (const datagen::TIndexSchema& want : schema.Indexes) {
            SCOPED_TRACE("index " + want.Name);
            // A schema index without a name stands for the primary index and is found by its
            // ixPrimary option; the others are found by name. The pointer stays null when nothing
            // matches, and the ASSERT below stops before it is dereferenced.
            const platform::TIndexDef* index = nullptr;
            for (int k = 0; k < indexes.Count(); ++k)
                if (want.Name.empty() ? (indexes[k]->Options() & platform::ixPrimary) != 0 : indexes[k]->Name() == want.Name)
                    index = indexes[k];
            ASSERT_NE(index, nullptr);
            EXPECT_EQ(index->Fields(), JoinFields(want.Fields));
            // Options is a set of bits, so each one is masked out and compared by itself. The
            // primary index must be unique even when its schema entry does not say so.
            EXPECT_EQ((index->Options() & platform::ixUnique) != 0, want.Name.empty() || want.Unique);
            EXPECT_EQ((index->Options() & platform::ixCaseInsensitive) != 0, want.CaseInsensitive);
            EXPECT_EQ(index->Options() & platform::ixDescending, 0u);
        }
        const engine::TStrataTable::TTableSettings settings = table->GetTableSettings();
        EXPECT_EQ(settings.UserMajorVersion, schema.MajorVersion);
        EXPECT_EQ(settings.UserMinorVersion, schema.MinorVersion);
        EXPECT_EQ(settings.LocaleLanguage, 0);
        EXPECT_FALSE(settings.Encrypted);
        // Every named index can be chosen.
        for (const datagen::TIndexSchema& want : schema.Indexes) {
            if (want.Name.empty()) continue;
            // The table is still open from the checks above or from the previous round, so it is
            // closed before the index changes and opened again under the new one.
            table->Close();
            table->SetIndexName(want.Name);
            EXPECT_NO_THROW(table->Open()) << want.Name;
            EXPECT_EQ(table->IndexName(), want.Name);
        }
    }
}

// The system tables are read where they lie in the distribution folder, but the user's tables ship
// only inside the template archive. Tests that need those call UnpackTemplate first and open them
// below the folder it returns, which has no trailing slash.
class ShippedTablesTest : public DataTest {
protected:
    // The template's tables, unpacked.
    std::string UnpackTemplate() {
        const std::string user = Path("user");
        fs::create_directories(user);
        datagen::ExtractArchive(DistFolder() + "/Database template/Template.zip", user);
        return user;
    }
};

TEST_F(ShippedTablesTest, SystemTablesMatchTheirSchema) {
    ExpectTablesMatch(DistFolder() + "/Database", SourceData() + "/schema/system.txt");
}

TEST_F(ShippedTablesTest, TemplateTablesMatchTheirSchema) {
    ExpectTablesMatch(UnpackTemplate(), SourceData() + "/schema/user.txt");
}

// The facts other parts of the suite build on, written down independently of the schema files.
TEST_F(ShippedTablesTest, JournalFieldsAndDefaultsAreWhatNewRowsNeed) {
    auto table = OpenRead(UnpackTemplate(), "Journal/Journal.DAT");
    table->UpdateRestructureFieldDefs();
    // The rows stand in the table's field order, because the loop below compares by position. Only
    // the two string fields have a size, 15 and 80; the other types report 0.
    const struct {
        const char* name;
        platform::TFieldType type;
        int size;
        const char* defaultValue;
    } fields[] = {{"Date", platform::ftDate, 0, ""},          {"Time", platform::ftString, 15, ""},
                  {"JournalType", platform::ftSmallint, 0, "1"}, {"SearchResult", platform::ftSmallint, 0, "0"},
                  {"Hidden", platform::ftSmallint, 0, "0"},    {"JournalID", platform::ftAutoInc, 0, ""},
                  {"LanguageID", platform::ftInteger, 0, "1"}, {"Title", platform::ftString, 80, ""},
                  {"LucidRating", platform::ftSmallint, 0, ""}, {"IncubationRating", platform::ftSmallint, 0, ""},
                  {"PsiRating", platform::ftSmallint, 0, ""},  {"WordCount", platform::ftInteger, 0, ""}};
    engine::TRestructureFieldDefs& defs = table->RestructureFieldDefs();
    // The 12 is the number of rows in the array above and the bound of the loop below, so a new
    // field means changing all three together.
    ASSERT_EQ(defs.Count(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(defs[i]->Name(), fields[i].name);
        EXPECT_EQ(defs[i]->DataType(), fields[i].type) << fields[i].name;
        EXPECT_EQ(defs[i]->Size(), fields[i].size) << fields[i].name;
        EXPECT_EQ(defs[i]->Default(), fields[i].defaultValue) << fields[i].name;
    }
    EXPECT_TRUE(defs[0]->Required());
    table->UpdateIndexDefs();
    // The primary index is looked up by its empty name. Its last field is the auto-increment
    // JournalID, which keeps the keys of two entries of the same type and date apart.
    EXPECT_EQ(table->IndexDefs().Find("")->Fields(), "JournalType;Date;JournalID");
    EXPECT_EQ(table->IndexDefs().Find("ndxSearchResultDateTime")->Fields(), "JournalType;SearchResult;Date;Time");
}

TEST_F(ShippedTablesTest, ChapterTableHasPrintAsSeventhFieldAtMinorVersionOne) {
    auto table = OpenRead(UnpackTemplate(), "Journal/Chapter.DAT");
    table->Close();
    // A minor version "0" would make the main program add Print a second time.
    EXPECT_EQ(table->GetUserMinorVersion(), "1");
    table->UpdateRestructureFieldDefs();
    // Position 6 is the seventh field, counted from 0.
    engine::TRestructureFieldDef* print = table->RestructureFieldDefs()[6];
    EXPECT_EQ(print->Name(), "Print");
    EXPECT_EQ(print->FieldNo(), 7);
    EXPECT_EQ(print->DataType(), platform::ftSmallint);
    EXPECT_EQ(print->Default(), "1");
    EXPECT_EQ(table->GetTableSettings().UserMajorVersion, 3);
}

TEST_F(ShippedTablesTest, ShippedRowsOfChaptersAndCategories) {
    const std::string user = UnpackTemplate();
    {
        auto table = OpenRead(user, "Journal/Chapter.DAT");
        std::vector<std::string> rows;
        for (table->First(); !table->Eof(); table->Next())
            rows.push_back(std::to_string(Int(*table, "SectionID")) + "," + std::to_string(Int(*table, "ChapterID")) + "," +
                           std::to_string(Int(*table, "Index")) + " " + Text(*table, "Member") + " " +
                           std::to_string(Int(*table, "AlwaysShow")) + " " + std::to_string(Int(*table, "Print")));
        // Each row reads SectionID,ChapterID,Index, then Member, AlwaysShow and Print: "1,1,0
        // Today 1 1" is index 0 of chapter 1 in section 1, shown always and printed. The vectors
        // are compared whole, so the order of the rows counts too.
        const std::vector<std::string> expected = {
            "1,1,0 Today 1 1",          "1,1,1 Gratitude 0 1",  "1,1,2 Plans 0 1",    "2,1,0 Description 1 1",
            "2,2,0 Interpretation 1 1", "2,2,1 Associations 0 1", "2,2,2 Feelings 0 1", "2,2,3 Waking life 0 1"};
        EXPECT_EQ(rows, expected);
    }
    {
        auto table = OpenRead(user, "Labels/Category.DAT");
        std::vector<std::string> names;
        for (table->First(); !table->Eof(); table->Next()) names.push_back(Text(*table, "Label"));
        EXPECT_EQ(names, (std::vector<std::string>{"Dream signs", "Mood", "Setting"}));
    }
    // No words table: the word index makes its own.
    EXPECT_FALSE(fs::exists(user + "/Journal/Words.DAT"));
}

TEST_F(ShippedTablesTest, LanguageTableStartsWithThePlaceholderAndKeepsTheFixedIDs) {
    auto table = OpenRead(DistFolder() + "/Database/Codes", "Codes.DAT");
    table->First();
    EXPECT_EQ(Text(*table, "Language"), "(CHOOSE ONE)");
    EXPECT_EQ(Text(*table, "Code"), "");
    EXPECT_EQ(Int(*table, "LanguageID"), 0);
    // Each language maps to its code and its LanguageID. ENGLISH has 1, the same number the
    // journal test expects as the default of the journal's LanguageID field.
    const std::map<std::string, std::pair<std::string, int>> fixed = {
        {"ENGLISH", {"EN", 1}}, {"DUTCH", {"NL", 2}}, {"GERMAN", {"DE", 3}}, {"FRENCH", {"FR", 4}}};
    for (const auto& [language, code] : fixed) {
        // FindKey moves the table to the row it finds, and the two checks below read that row.
        // Without a match they would judge some other row, hence the ASSERT.
        ASSERT_TRUE(table->FindKey({platform::Variant(language)})) << language;
        EXPECT_EQ(Text(*table, "Code"), code.first);
        EXPECT_EQ(Int(*table, "LanguageID"), code.second);
    }
    // In code order too the placeholder comes first.
    table->Close();
    table->SetIndexName("ndxCode");
    table->Open();
    table->First();
    EXPECT_EQ(Int(*table, "LanguageID"), 0);
    std::set<int> ids;
    // The walk goes on from the first row, where the table already stands. insert() reports false
    // in second for a number already in the set, so two languages sharing an ID fail here.
    for (; !table->Eof(); table->Next()) EXPECT_TRUE(ids.insert(Int(*table, "LanguageID")).second);
}

TEST_F(ShippedTablesTest, TemplateArchiveHoldsOnlyTheUsersTablesAndDocumentStylesUnderRelativePaths) {
    const std::vector<std::string> names = datagen::ListArchive(DistFolder() + "/Database template/Template.zip");
    // names.front() further down needs at least one entry.
    ASSERT_FALSE(names.empty());
    bool journal = false, titles = false;
    int styles = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Names must stay relative to the folder they are unpacked into: no leading slash, no ".."
        // anywhere in the name, and only forward slashes between folders.
        EXPECT_NE(name.front(), '/');
        EXPECT_EQ(name.find(".."), std::string::npos);
        EXPECT_EQ(name.find('\\'), std::string::npos);
        // The one entry that is not a table file skips the extension check. It is counted instead,
        // so both a missing and a doubled one fail.
        if (name == "DocStyles.ini") {
            ++styles;
            continue;
        }
        const std::string ext = fs::path(name).extension().string();
        // The comparison is case-sensitive: "Journal.dat" would fail.
        EXPECT_TRUE(ext == ".DAT" || ext == ".IDX" || ext == ".BLB");
        journal = journal || name == "Journal/Journal.DAT";
        titles = titles || name == "Dictionary/Title.DAT";
    }
    EXPECT_TRUE(journal);
    EXPECT_TRUE(titles);
    EXPECT_EQ(styles, 1);  // the export preview's two shipped styles
    // The order is the schema's: the journal's tables first.
    EXPECT_EQ(names.front(), "Journal/Journal.DAT");
    // The questions page lies beside the archive; inside it, the extension check above would
    // refuse it.
    EXPECT_TRUE(fs::exists(DistFolder() + "/Database template/Questions.html"));
}

TEST_F(ShippedTablesTest, SameSourcesGiveTheSameArchive) {
    const std::string data = MakeDataFolder();
    datagen::MakeTemplate(Path("a"), data);
    datagen::MakeTemplate(Path("b"), data);
    // The archives are compared byte for byte, so anything that varies between two runs, such as a
    // time of writing stored in an entry, could break this.
    EXPECT_EQ(ReadBytes(Path("a/Database template/Template.zip")), ReadBytes(Path("b/Database template/Template.zip")));
}

TEST_F(ShippedTablesTest, ConfigurationSetsNoKey) {
    // Every line of the shipped configuration is a comment: the defaults hold until a user sets one.
    std::istringstream in(ReadBytes(SourceData() + "/Dravona.cfg"));
    int keys = 0;
    // A comment needs its semicolon in the first column. Whatever else is not empty counts as a
    // key, including a section header, an indented comment or a blank line ending in a carriage
    // return, since getline removes only the line feed.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != ';') ++keys;
    EXPECT_EQ(keys, 0);
    // The contents are checked in the source copy; of the distributed copy only its presence is
    // checked.
    EXPECT_TRUE(fs::exists(DistFolder() + "/Dravona.cfg"));
}

}  // namespace

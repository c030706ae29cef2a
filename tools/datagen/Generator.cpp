// The shipped tables: the system tables of the program folder's "Database" folder, the new
// user's tables and the template archive that carries them.

#include <filesystem>

#include "engine/dataset/StrataTable.h"
#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "platform/db/Field.h"
#include "tools/datagen/Archive.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/sources/DataGenError.h"
#include "tools/datagen/sources/Dictionary.h"
#include "tools/datagen/FolderSwap.h"
#include "tools/datagen/sources/Norms.h"
#include "tools/datagen/sources/Schema.h"
#include "tools/datagen/WordLists.h"

namespace datagen {

namespace fs = std::filesystem;

namespace {

// Path strings here are Windows-1252, so they are converted before std::filesystem sees them;
// otherwise a name with an accented letter would point to a different file.
fs::path Fs(const std::string& path) { return fs::path(platform::Win1252ToUtf8(path)); }

// Replaces an existing target, but does not create its folder: the callers copy only after tables
// have been made there. A missing source is reported by its path before anything is written.
void CopySourceFile(const std::string& source, const std::string& target) {
    if (!fs::exists(Fs(source))) throw EDataGenError(source, 0, "the file is missing");
    fs::copy_file(Fs(source), Fs(target), fs::copy_options::overwrite_existing);
    // The copy takes over the source's permissions, so a read-only source would give a target its
    // owner cannot replace later. Owner read and write are added and the other bits stay.
    fs::permissions(Fs(target), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
}

// Recognises a word list by its stem alone: "W_" in either letter case plus exactly two
// characters. "Template/W_xx.dat" has the stem "W_xx" and gives code "XX". The extension is not
// looked at, and code is left untouched when the result is false.
bool IsWordList(const std::string& path, std::string& code) {
    const std::string name = fs::path(path).stem().string();
    if (name.size() != 4 || platform::UpperCase(name.substr(0, 2)) != "W_") return false;
    code = platform::UpperCase(name.substr(2));
    return true;
}

// Makes one user table and fills it with the rows that do not stand in its schema.
void MakeFilledUserTable(const TTableSchema& schema, const std::string& userFolder,
                         const std::vector<TDictionary>& dictionaries) {
    // The table must exist before the fillers below can open it. A table that is neither a word
    // list nor LTW.DAT stays as MakeTable left it.
    MakeTable(schema, userFolder);
    std::string code;
    if (IsWordList(schema.Path, code)) {
        // LanguageID counts from 1 while the language list counts from 0, so ID 1 reads entry 0;
        // an ID must lie between 1 and the list's size. A word list whose code matches no
        // dictionary is not filled.
        for (const TDictionary& d : dictionaries)
            if (BuiltInLanguages()[static_cast<std::size_t>(d.LanguageID - 1)].Code == code) {
                auto table = OpenExclusive(userFolder, schema.Path);
                FillWordList(*table, d);
                table->Close();
            }
    } else if (platform::UpperCase(fs::path(schema.Path).filename().string()) == "LTW.DAT") {
        // Unlike a word list, this table takes the words of all dictionaries in one call.
        auto table = OpenExclusive(userFolder, schema.Path);
        FillTitleWords(*table, dictionaries);
        table->Close();
    }
}

// The files the engine made for a table at path (".DAT", ".IDX" and, with memo fields, ".BLB"),
// as paths relative to the folder.
std::vector<std::string> TableFiles(const std::string& folder, const std::string& path) {
    const fs::path relative(path);
    // The schema's extension is dropped and upper-case ones are put on: "Template/W_xx.dat" is
    // looked for as "Template/W_xx.DAT", then ".IDX" and ".BLB". The fixed order also keeps the
    // archive's order stable.
    const fs::path stem = relative.parent_path() / relative.stem();
    std::vector<std::string> files;
    for (const char* ext : {".DAT", ".IDX", ".BLB"}) {
        const std::string file = stem.generic_string() + ext;
        if (fs::exists(Fs(folder) / file)) files.push_back(file);
    }
    return files;
}

// The clock stands still at one moment while shipped tables are made: the headers' time stamps,
// and so the files and the archive, are the same for the same sources.
class TFixedClock {
public:
    TFixedClock() {
        platform::SetClock([] { return platform::EncodeDate(2026, 1, 1); });
    }
    // Runs on an exception too, so a failed build does not leave the clock standing still. Copying
    // is deleted because the end of a copy would restart the clock too early.
    ~TFixedClock() { platform::ResetClock(); }
    TFixedClock(const TFixedClock&) = delete;
    TFixedClock& operator=(const TFixedClock&) = delete;
};

}  // namespace

std::string SourceDataFolder() { return DRAVONA_DATA_DIR; }
std::string BuildDistFolder() { return DRAVONA_DIST_DIR; }

void MakeSystemTables(const std::string& dist, const std::string& dataFolder) {
    // Every source is read and checked before anything is made.
    const std::vector<TTableSchema> tables = ReadSchemaFile(dataFolder + "/schema/system.txt");
    const std::vector<TNorm> norms = ReadNorms(dataFolder + "/norms/norms.csv");
    const std::vector<TDictionary> dictionaries = ReadDictionaries(dataFolder + "/dictionary");
    // Declared before the build and alive until the function returns, so it covers every table
    // that is made, filled and closed below.
    TFixedClock clock;
    BuildAndReplace(dist + "/Database", [&](const std::string& folder) {
        // All tables are made first; the blocks below open three of them by name, so the schema
        // has to list those three.
        for (const TTableSchema& schema : tables) MakeTable(schema, folder);
        {
            // Each block ends the table's handle before the next step, after Close has been called
            // explicitly.
            auto table = OpenExclusive(folder, "Codes/NORMS.DAT");
            for (const TNorm& n : norms) {
                table->Append();
                table->FieldByName("Block")->SetAsInteger(n.Block);
                table->FieldByName("Item")->SetAsInteger(n.Item);
                table->FieldByName("Category")->SetAsString(n.Category);
                table->FieldByName("Male")->SetAsInteger(n.Male);
                table->FieldByName("Female")->SetAsInteger(n.Female);
                table->Post();
            }
            table->Close();
        }
        CopySourceFile(dataFolder + "/norms/README.md", folder + "/Codes/README.md");
        {
            auto table = OpenExclusive(folder, "Symbols/Morve.DAT");
            FillMorve(*table, dictionaries);
            table->Close();
        }
        {
            // The pattern list is filled by the same function as the real word lists, but from a
            // default-made dictionary instead of one of those read above.
            auto table = OpenExclusive(folder, "Template/W_xx.dat");
            TDictionary none;
            FillWordList(*table, none);
            table->Close();
        }
    });
}

// Writes straight into userFolder with the running clock, unlike MakeTemplate. Both sources are
// read before the first table is made, but a failure after that leaves the tables made so far.
void MakeUserTables(const std::string& userFolder, const std::string& dataFolder) {
    const std::vector<TTableSchema> tables = ReadSchemaFile(dataFolder + "/schema/user.txt");
    const std::vector<TDictionary> dictionaries = ReadDictionaries(dataFolder + "/dictionary");
    for (const TTableSchema& schema : tables) MakeFilledUserTable(schema, userFolder, dictionaries);
}

void MakeUserTable(const std::string& userFolder, const std::string& path, const std::string& dataFolder) {
    const std::vector<TTableSchema> tables = ReadSchemaFile(dataFolder + "/schema/user.txt");
    // schema refers into tables, which therefore has to stay alive until the table is made.
    const TTableSchema& schema = FindTable(tables, path);
    std::string code;
    // Reading the dictionaries is skipped for tables that need none. The test repeats the two
    // cases of MakeFilledUserTable: a new kind of filled table must be added in both places, or it
    // would be handed an empty list here.
    const bool needsDictionaries =
        IsWordList(schema.Path, code) || platform::UpperCase(fs::path(schema.Path).filename().string()) == "LTW.DAT";
    MakeFilledUserTable(schema, userFolder,
                        needsDictionaries ? ReadDictionaries(dataFolder + "/dictionary") : std::vector<TDictionary>());
}

void MakeTemplate(const std::string& dist, const std::string& dataFolder) {
    const std::vector<TTableSchema> tables = ReadSchemaFile(dataFolder + "/schema/user.txt");
    const std::vector<TDictionary> dictionaries = ReadDictionaries(dataFolder + "/dictionary");
    TFixedClock clock;
    BuildAndReplace(dist + "/Database template", [&](const std::string& folder) {
        // A working folder inside the build folder. It holds the loose tables until they are
        // archived, and is removed before the build ends so that it does not become part of the
        // result.
        const std::string tablesFolder = folder + "/.tables";
        std::vector<std::string> entries;
        for (const TTableSchema& schema : tables) {
            MakeFilledUserTable(schema, tablesFolder, dictionaries);
            // Entries follow the schema's order and not a folder listing, whose order can differ
            // between machines.
            for (const std::string& file : TableFiles(tablesFolder, schema.Path)) entries.push_back(file);
        }
        // A new user starts with two document styles for the export preview.
        CopySourceFile(dataFolder + "/template/DocStyles.ini", tablesFolder + "/DocStyles.ini");
        entries.push_back("DocStyles.ini");
        // Must come before the working folder is removed, since the archive is filled from the
        // files in it.
        WriteArchive(folder + "/Template.zip", tablesFolder, entries);
        fs::remove_all(Fs(tablesFolder));
        CopySourceFile(dataFolder + "/template/Questions.html", folder + "/Questions.html");
    });
}

}  // namespace datagen

// links: Supervisor_logic datagen journal_shared engine platform_db platform_core
// The dream import beside the same rows appended directly: a document of 10,000 marked-up dreams
// (the wizard's defaults, CR LF, two paragraphs and a title each) imported by the wizard's import
// (reading the document block by block, tidying, finding and splitting the dreams, storing the
// HTML and the word count, both tables locked), and the very rows it writes (journal row, title
// row, description row, word count) appended through engine::TStrataTable under the same locks,
// their texts prepared beforehand. Both must store the same rows (exit 1 when not). Prints each
// side's best of three runs (or R) and their ratio (the goal: the import within 1.5 times the appends);
// nothing about speed is asserted.
//
//   bench_import [--dreams N] [--runs R]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/HelpOption.h"
#include "bench/ScratchFolder.h"
#include "engine/base/FileSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/html/HTMLEntities.h"
#include "journal/shared/html/Paragraphs.h"
#include "platform/core/time/DateTime.h"
#include "platform/db/Field.h"
#include "supervisor/import/WordWizard.h"
#include "tools/datagen/DataGen.h"

namespace {

using Clock = std::chrono::steady_clock;

// Exit code 2 marks a run that could not be completed, apart from the 1 that main returns when the
// two sides stored different rows.
[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "import: %s\n", why.c_str());
    std::exit(2);
}

// One generated dream feeds both sides: Document writes it out as text for the import, and
// AppendRows turns it into table rows, so any difference in the stored rows comes from the way
// they were written.
struct TDream {
    int Month, Day, Year;  // two-digit year
    std::string Title, Description;
};

// The seed is fixed, so the same count gives the same dreams in every run and on both sides.
std::vector<TDream> MakeDreams(int count) {
    static const char* const words[] = {"river", "house", "flying", "mother", "the", "and", "a", "train", "night"};
    std::vector<TDream> dreams;
    unsigned seed = 17;
    // The comma expression first advances the state, then returns bits 16 to 30 of it, a number
    // from 0 to 32767. Unsigned arithmetic wraps on overflow, so the sequence is well defined.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int i = 0; i < count; ++i) {
        // Braced initialisers are evaluated left to right, so month, day and year take their draws
        // in a fixed order. The day stops at 28 to be valid in February too, and the year runs
        // from 0 to 24.
        TDream d{1 + static_cast<int>(next() % 12), 1 + static_cast<int>(next() % 28), static_cast<int>(next() % 25),
                 "Dream number " + std::to_string(i + 1), ""};
        for (int paragraph = 0; paragraph < 2; ++paragraph) {
            if (paragraph > 0) d.Description += "\r\n\r\n";
            for (int w = 0; w < 40; ++w) {
                d.Description += words[next() % 9];
                // A single line break follows words 12, 24 and 36 (w = 11, 23, 35), so it falls
                // inside a paragraph, while the empty line added above separates the two
                // paragraphs.
                d.Description += w % 12 == 11 ? "\r\n" : " ";
            }
            d.Description += "end.";
        }
        dreams.push_back(d);
    }
    return dreams;
}

// After one introductory line each dream is a [dream] marker, its date, title and description,
// with empty lines between the parts. Month 3, day 7, year 5 gives the date 03-07-05.
std::string Document(const std::vector<TDream>& dreams) {
    std::string text = "My dreams, typed up.\r\n\r\n";
    char date[16];
    for (const TDream& d : dreams) {
        std::snprintf(date, sizeof date, "%02d-%02d-%02d", d.Month, d.Day, d.Year);
        text += "[dream]\r\n" + std::string(date) + "\r\n\r\n" + d.Title + "\r\n\r\n" + d.Description + "\r\n\r\n\r\n";
    }
    return text;
}

std::unique_ptr<engine::TStrataTable> Open(const std::string& folder, const char* name) {
    auto table = std::make_unique<engine::TStrataTable>(nullptr);
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->Open();
    return table;
}

// Finds the row with SectionID 2 and ChapterID 1 and returns its MemberID, not its ChapterID.
// AppendRows stores that number in the ChapterID field of TextField.DAT.
int DescriptionChapter(const std::string& journal) {
    auto chapters = Open(journal, "Chapter.DAT");
    for (chapters->First(); !chapters->Eof(); chapters->Next())
        if (chapters->FieldByName("SectionID")->AsInteger() == 2 && chapters->FieldByName("ChapterID")->AsInteger() == 1)
            return chapters->FieldByName("MemberID")->AsInteger();
    Die("no description chapter");
}

// The rows as the import writes them, appended directly; the texts are prepared beforehand.
double AppendRows(const std::string& journal, const std::vector<TDream>& dreams) {
    struct TRow {
        platform::TDateTime Date;
        std::string Title, Html;
        int Words;
    };
    std::vector<TRow> rows;
    for (const TDream& d : dreams) {
        // Conversion to HTML and word counting happen before the clock starts, so the append time
        // holds table work only. The two-digit year gets 2000 added: 5 becomes 2005.
        const std::string html = journal::TextToEntryHTML(d.Description);
        rows.push_back({platform::EncodeDate(2000 + d.Year, d.Month, d.Day), d.Title, html, journal::CountHTMLWords(html)});
    }
    const int description = DescriptionChapter(journal);
    // Opening and locking both tables count towards the time; the chapter lookup above does not.
    const auto start = Clock::now();
    auto dreamTable = Open(journal, "Journal.DAT");
    auto texts = Open(journal, "TextField.DAT");
    dreamTable->LockTable();
    texts->LockTable();
    for (const TRow& row : rows) {
        dreamTable->Insert();
        dreamTable->FieldByName("JournalType")->SetAsInteger(1);
        dreamTable->FieldByName("LanguageID")->SetAsInteger(1);
        dreamTable->FieldByName("Date")->SetAsDateTime(row.Date);
        dreamTable->FieldByName("Time")->SetAsString("");
        dreamTable->FieldByName("Title")->SetAsString(row.Title);
        dreamTable->Post();
        // JournalID is never set here; it is read back after Post, and the text rows below need it
        // to refer to their dream.
        const int id = dreamTable->FieldByName("JournalID")->AsInteger();
        // Each dream gets two text rows, the title under chapter -10 and the HTML under the
        // description chapter. The pairs hold pointers, so the prepared texts are not copied to
        // build the list.
        for (const auto& [chapter, text] : {std::pair<int, const std::string*>{-10, &row.Title}, {description, &row.Html}}) {
            texts->Append();
            texts->FieldByName("JournalID")->SetAsInteger(id);
            texts->FieldByName("ChapterID")->SetAsInteger(chapter);
            texts->FieldByName("Description")->SetAsString(*text);
            texts->Post();
        }
        // The word count goes in through a second Edit and Post of the dream row, once its texts
        // are stored. A dream thus costs four posts, two in each table, or 40,000 for the default
        // 10,000 dreams.
        dreamTable->Edit();
        dreamTable->FieldByName("WordCount")->SetAsInteger(row.Words);
        dreamTable->Post();
    }
    texts->UnlockTable();
    dreamTable->UnlockTable();
    // The elapsed time is computed before the local tables are destroyed, so unlocking is counted
    // and their destruction is not.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the path of the document, not its text. The time covers the wizard's whole life up to its
// result, including Prepare with the codes folder.
double Import(const std::string& journal, const std::string& document) {
    const auto start = Clock::now();
    supervisor::TWordWizard wizard;
    wizard.Prepare(journal, datagen::BuildDistFolder() + "/Database/Codes/");
    const supervisor::TWizardResult result = wizard.Finish(document);
    // An import that did not finish, or that shows an error, ends the program, since its time
    // could not be compared with the appends.
    if (result.Outcome != supervisor::TWizardOutcome::Imported) Die("import: " + result.Message);
    if (wizard.ErrorLabelVisible()) Die(wizard.ErrorLabel());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every row of both tables as text, for the comparison of the two sides.
std::vector<std::string> Rows(const std::string& journal) {
    // Journal rows come first, then text rows, each in table order. The comparison in main
    // therefore needs equal IDs and equal order as well as equal contents; JournalType, LanguageID
    // and Time are not part of the text.
    std::vector<std::string> rows;
    auto dreams = Open(journal, "Journal.DAT");
    for (dreams->First(); !dreams->Eof(); dreams->Next())
        rows.push_back(std::to_string(dreams->FieldByName("JournalID")->AsInteger()) + " " +
                       dreams->FieldByName("Date")->AsString() + " " + dreams->FieldByName("Title")->AsString() + " " +
                       dreams->FieldByName("WordCount")->AsString());
    auto texts = Open(journal, "TextField.DAT");
    for (texts->First(); !texts->Eof(); texts->Next())
        rows.push_back(std::to_string(texts->FieldByName("JournalID")->AsInteger()) + " " +
                       std::to_string(texts->FieldByName("ChapterID")->AsInteger()) + " " +
                       texts->FieldByName("Description")->AsString());
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::AskedForHelp(argc, argv, "usage: bench_import [--dreams N] [--runs R]\n")) return 0;
    int count = 10000;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option without a value falls through to the usage message and exit code 2. Values
        // below 1 are raised to 1, and so is a word that atoi reads as 0.
        if (arg == "--dreams" && i + 1 < argc) {
            count = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_import [--dreams N] [--runs R]\n");
            return 2;
        }
    }
    const std::string folder = bench::NewTemporaryFolder("dravona-import") + "/";
    engine::StartEngineSession();
    int rc = 0;
    try {
        const std::vector<TDream> dreams = MakeDreams(count);
        const std::string document = folder + "dreams.txt";
        // The temporary stream is closed at the end of this statement, so the size read next is
        // that of the complete file. Binary mode keeps the CR LF pairs as they were built.
        std::ofstream(document, std::ios::binary) << Document(dreams);
        std::printf("import: %d dreams, document of %ju bytes\n", count,
                    static_cast<std::uintmax_t>(std::filesystem::file_size(document)));
        double bestImport = 1e9, bestAppend = 1e9;
        std::vector<std::string> imported, appended;
        for (int run = 0; run < runs; ++run) {
            // Every run creates two new users, one for each side, so neither side works on rows
            // left by an earlier run. Creating them is outside both timings.
            const std::string users = folder + "run" + std::to_string(run) + "/";
            std::filesystem::create_directories(users);
            const std::string a = datagen::CreateUser(users, "Importer") + "Journal/";
            const std::string b = datagen::CreateUser(users, "Appender") + "Journal/";
            bestImport = std::min(bestImport, Import(a, document));
            bestAppend = std::min(bestAppend, AppendRows(b, dreams));
            // The dreams are the same in each run, so the rows are read back once and later runs
            // serve only the timing.
            if (run == 0) {
                imported = Rows(a);
                appended = Rows(b);
            }
            std::filesystem::remove_all(users);
        }
        std::printf("import of the document: %.3f s\n", bestImport);
        std::printf("the same rows appended: %.3f s\n", bestAppend);
        std::printf("ratio import / appends: %.2f (goal: within 1.5)\n", bestImport / bestAppend);
        if (imported != appended) {
            std::fprintf(stderr, "import: the two sides stored different rows (%zu and %zu)\n", imported.size(),
                         appended.size());
            rc = 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "import: %s\n", e.what());
        rc = 2;
    }
    // Reached after a normal end and after a caught exception alike, as the folder is made before
    // the try block.
    std::filesystem::remove_all(folder);
    return rc;
}

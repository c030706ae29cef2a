// links: Supervisor_logic journal datagen journal_shared engine platform_db platform_core
// Imported files and stored texts of 10 MB that make a reader do the most work per byte, each
// handled in a process of its own (a fork), beside the least the same bytes cost (a floor) or
// the peer a user would otherwise have: wall time, processor time and peak memory (the process's
// largest resident set) of both, and their ratios. Goal for every row: under 5 s and under 400 MB.
// Nothing about speed is asserted.
//
// Rows:
// - the dictionary's exchange import (TDictImport3Module::ImportTitle) of 10 MB of "<!x" (every
//   "<!" a comment without an end), beside one memchr pass for "<" and ">" over the file;
// - the same import of 10 MB of small entries of the writer's layout, each with a description,
//   beside the same rows appended through the engine (their texts prepared beforehand);
// - the symbol page (TDictAuthors::WritePage) of a 10 MB description of blank-line paragraphs,
//   beside a copy of the description;
// - the dream import (TWordWizard::Finish) of a 10 MB document of one dream of short lines, and of
//   one dream of blank-line paragraphs, each beside the rows it stores appended through the
//   engine; the stored description's size is printed with them.
//
//   bench_hostile_import [--megabytes N] [--folder F]


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "bench/ChildRun.h"
#include "bench/HelpOption.h"
#include "bench/ScratchFolder.h"
#include "engine/base/FileSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/dictionary/DictImport3Module.h"
#include "journal/dictionary/DictRecords.h"
#include "journal/shared/html/HTMLEntities.h"
#include "journal/shared/html/Paragraphs.h"
#include "platform/core/files/Streams.h"
#include "platform/core/time/DateTime.h"
#include "platform/db/Field.h"
#include "supervisor/import/WordWizard.h"
#include "tools/datagen/DataGen.h"

namespace {

constexpr double kGoalSeconds = 5.0;
constexpr double kGoalMegabytes = 400.0;

using bench::InChild;
using bench::TRun;

// The figures of a row whose name was printed before its runs (which print what they did).
void Print(const TRun& ours, const char* peerName, const TRun& peer) {
    const double megabytes = static_cast<double>(ours.PeakKB) / 1024.0;
    const bool met = ours.Status == 0 && ours.Wall < kGoalSeconds && megabytes < kGoalMegabytes;
    std::printf("  ours: %7.3f s wall, %7.3f s cpu, %7.1f MB peak, exit %d   goal: under %.0f s and %.0f MB: %s\n",
                ours.Wall, ours.Cpu, megabytes, ours.Status, kGoalSeconds, kGoalMegabytes, met ? "met" : "MISSED");
    std::printf("  %s: %7.3f s wall, %7.3f s cpu, %7.1f MB peak, exit %d\n", peerName, peer.Wall, peer.Cpu,
                static_cast<double>(peer.PeakKB) / 1024.0, peer.Status);
    std::printf("  ratio ours / %s: %.1f wall, %.1f peak memory\n", peerName, ours.Wall / std::max(peer.Wall, 1e-6),
                static_cast<double>(ours.PeakKB) / static_cast<double>(std::max(peer.PeakKB, 1L)));
}

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::unique_ptr<engine::TStrataTable> OpenTable(const std::string& folder, const char* name) {
    auto table = std::make_unique<engine::TStrataTable>(nullptr);
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->Open();
    return table;
}

// ---- the dictionary's exchange import ----

// An exchange file's head and its entries as the writer lays them out, up to about bytes; Entries
// becomes their count.
std::string ExchangeFile(std::size_t bytes, int& Entries) {
    std::string text = "<HTML>\r\n<HEAD>\r\n<TITLE>Many Words</TITLE>\r\n<META NAME=\"Author\" CONTENT=\"Bench\">\r\n"
                       "</HEAD>\r\n\r\n<BODY>\r\n\r\n";
    for (Entries = 0; text.size() < bytes; ++Entries) {
        const std::string word = "W" + std::to_string(Entries);
        text += "<!-- Symbol: SymbolID=\"" + word + "\" -->\r\n<H2><A name=\"" + word + "\">" + word +
                "</A></H2>\r\n<!-- Symbol: SectionStart=\"Description\" Lang=\"EN\" -->\r\n\r\n"
                "<!-- Symbol: SubSectionStart=\"Description\" -->\r\n<H3>Description</H3>\r\n"
                "<!-- Symbol: SubSectionGo -->\r\nA dream of " +
                word + ".\r\n\r\n<!-- Symbol: SymbolEnd -->\r\n\r\n\r\n\r\n\r\n";
    }
    return text + "</BODY>\r\n</HTML>\r\n";
}

int ImportExchangeFile(const std::string& dist, const std::string& user, const std::string& file) {
    engine::StartEngineSession();
    journal::TDictImport3Module module;
    module.OpenTables(user + "Dictionary/", dist + "Database/Codes/");
    module.SetImported(true);
    const bool imported = module.ImportTitle(file);
    std::printf("  import: %s, %d entries stored: %s\n", imported ? "imported" : "nothing imported", module.Stored(),
                module.Message().c_str());
    return 0;
}

// The rows the import of an ExchangeFile of Entries entries stores, appended directly: the title,
// then per entry its word, its link to the title and its explanation.
int AppendExchangeRows(const std::string& user, int entries) {
    engine::StartEngineSession();
    const std::string folder = user + "Dictionary/";
    const auto open = [&](const char* name) { return OpenTable(folder, name); };
    auto titles = open("Title.DAT");
    titles->Append();
    titles->FieldByName("KindID")->SetAsInteger(2);
    titles->FieldByName("Author")->SetAsString("Bench");
    titles->FieldByName("Title")->SetAsString("Many Words");
    titles->FieldByName("LanguageID")->SetAsInteger(1);
    titles->Post();
    const int title = titles->FieldByName("TitleID")->AsInteger();
    auto words = open("W_en.dat");
    auto links = open("LTW.dat");
    auto custom = open("Custom.DAT");
    int stored = 0;
    for (int i = 0; i < entries; ++i) {
        const std::string word = "W" + std::to_string(i);
        words->Append();
        words->FieldByName("Name")->SetAsString(word);
        words->Post();
        const int wordID = words->FieldByName("EntryID")->AsInteger();
        links->Append();
        links->FieldByName("LanguageID")->SetAsInteger(1);
        links->FieldByName("DictTitleID")->SetAsInteger(title);
        links->FieldByName("Name")->SetAsString(word);
        links->FieldByName("NameID")->SetAsInteger(wordID);
        links->Post();
        custom->Append();
        custom->FieldByName("LanguageID")->SetAsInteger(1);
        custom->FieldByName("WordID")->SetAsInteger(wordID);
        custom->FieldByName("TitleID")->SetAsInteger(title);
        custom->FieldByName("Description")->SetAsString("A dream of " + word + ".");
        custom->Post();
        ++stored;
    }
    std::printf("  appends: %d entries stored\n", stored);
    return 0;
}

// The least a reader of the file does: read it and find every "<" and ">" once.
int ScanFloor(const std::string& file) {
    const std::string text = ReadAll(file);
    const char* end = text.data() + text.size();
    std::size_t marks = 0;
    for (const char mark : {'<', '>'})
        for (const char* at = text.data();
             (at = static_cast<const char*>(std::memchr(at, mark, static_cast<std::size_t>(end - at)))) != nullptr; ++at)
            ++marks;
    std::printf("  floor: %zu marks\n", marks);
    return 0;
}

// ---- the symbol page ----

std::string Paragraphs(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 8);
    while (text.size() < bytes) text += "x\r\n\r\n";
    return text;
}

int SymbolPage(std::size_t bytes) {
    journal::TDictAuthors authors;
    platform::TStringList links;
    authors.Add("Bench", "Many Words", false, links, Paragraphs(bytes));
    platform::TMemoryStream page;
    authors.WritePage("WATER", page);
    std::printf("  page: %lld bytes\n", static_cast<long long>(page.Size()));
    return 0;
}

int CopyFloor(std::size_t bytes) {
    const std::string text = Paragraphs(bytes);
    std::string copy = text;
    std::printf("  floor: %zu bytes copied\n", copy.size());
    return 0;
}

// ---- the dream import ----

std::string DreamDocument(const std::string& description) {
    return "My dreams.\r\n\r\n[dream]\r\n01-02-03\r\n\r\nA long one\r\n\r\n" + description + "\r\n\r\n\r\n";
}

std::string ShortLines(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 4);
    while (text.size() < bytes) text += "x\r\n";
    text.resize(text.size() - 2);
    return text;
}

int ImportDreams(const std::string& journal, const std::string& document) {
    engine::StartEngineSession();
    supervisor::TWordWizard wizard;
    wizard.Prepare(journal, datagen::BuildDistFolder() + "/Database/Codes/");
    const supervisor::TWizardResult result = wizard.Finish(document);
    if (result.Outcome != supervisor::TWizardOutcome::Imported) {
        std::printf("  import: %s\n", result.Message.c_str());
        return 1;
    }
    return 0;
}

// The rows the import stores for the one dream of the document, appended directly.
int AppendDream(const std::string& journal, const std::string& description) {
    engine::StartEngineSession();
    const std::string html = journal::TextToEntryHTML(description);
    const int words = journal::CountHTMLWords(html);
    const auto open = [&](const char* name) { return OpenTable(journal, name); };
    int chapter = 0;
    {
        auto chapters = open("Chapter.DAT");
        for (chapters->First(); !chapters->Eof(); chapters->Next())
            if (chapters->FieldByName("SectionID")->AsInteger() == 2 && chapters->FieldByName("ChapterID")->AsInteger() == 1)
                chapter = chapters->FieldByName("MemberID")->AsInteger();
    }
    auto dreams = open("Journal.DAT");
    auto texts = open("TextField.DAT");
    dreams->Insert();
    dreams->FieldByName("JournalType")->SetAsInteger(1);
    dreams->FieldByName("LanguageID")->SetAsInteger(1);
    dreams->FieldByName("Date")->SetAsDateTime(platform::EncodeDate(2003, 1, 2));
    dreams->FieldByName("Title")->SetAsString("A long one");
    dreams->Post();
    const int id = dreams->FieldByName("JournalID")->AsInteger();
    for (const auto& [chapterID, text] : {std::pair<int, std::string>{-10, "A long one"}, {chapter, html}}) {
        texts->Append();
        texts->FieldByName("JournalID")->SetAsInteger(id);
        texts->FieldByName("ChapterID")->SetAsInteger(chapterID);
        texts->FieldByName("Description")->SetAsString(text);
        texts->Post();
    }
    dreams->Edit();
    dreams->FieldByName("WordCount")->SetAsInteger(words);
    dreams->Post();
    return 0;
}

// The size of the longest entry text stored in the journal.
std::size_t LongestText(const std::string& journal) {
    engine::StartEngineSession();
    const auto texts = OpenTable(journal, "TextField.DAT");
    std::size_t longest = 0;
    for (texts->First(); !texts->Eof(); texts->Next())
        longest = std::max(longest, texts->FieldByName("Description")->AsString().size());
    return longest;
}

void DreamImportRow(const char* row, const std::string& folder, const std::string& name, const std::string& description) {
    std::printf("%s\n", row);
    const std::string document = folder + name + ".txt";
    WriteAll(document, DreamDocument(description));
    const std::string users = folder + name + "/";
    std::filesystem::create_directories(users);
    const std::string ours = datagen::CreateUser(users, "Importer") + "Journal/";
    const std::string peer = datagen::CreateUser(users, "Appender") + "Journal/";
    const TRun imported = InChild([&] { return ImportDreams(ours, document); });
    const TRun appended = InChild([&] { return AppendDream(peer, description); });
    Print(imported, "appends", appended);
    InChild([&] {
        std::printf("  document %ju bytes, stored description %zu bytes\n",
                    static_cast<std::uintmax_t>(std::filesystem::file_size(document)), LongestText(ours));
        return 0;
    });
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: bench_hostile_import [--megabytes N] [--folder F]\n";
    if (bench::AskedForHelp(argc, argv, usage)) return 0;
    std::size_t megabytes = 10;
    std::string given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--megabytes" && i + 1 < argc) {
            megabytes = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
        } else if (arg == "--folder" && i + 1 < argc) {
            given = argv[++i];
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    const std::size_t bytes = megabytes * 1000 * 1000;
    bench::TScratchFolder scratch("dravona-hostile-import", given);
    const std::string folder = scratch.Path() + "/";
    const std::string dist = datagen::BuildDistFolder() + "/";
    std::printf("hostile imports of %zu MB (goal for each: under %.0f s and %.0f MB)\n", megabytes, kGoalSeconds,
                kGoalMegabytes);

    // The exchange import of comments without an end.
    {
        std::printf("dictionary import of a file of \"<!x\"\n");
        const std::string file = folder + "comments.html";
        std::string text;
        text.reserve(bytes + 4);
        while (text.size() < bytes) text += "<!x";
        WriteAll(file, text);
        std::filesystem::create_directories(folder + "comments");
        const std::string user = datagen::CreateUser(folder + "comments/", "Anna");
        const TRun ours = InChild([&] { return ImportExchangeFile(dist, user, file); });
        const TRun floor = InChild([&] { return ScanFloor(file); });
        Print(ours, "floor", floor);
    }
    // The exchange import of many small entries.
    {
        std::printf("dictionary import of a file of small entries\n");
        const std::string file = folder + "entries.html";
        int entries = 0;
        WriteAll(file, ExchangeFile(bytes, entries));
        std::filesystem::create_directories(folder + "entries");
        const std::string user = datagen::CreateUser(folder + "entries/", "Anna");
        const std::string peerUser = datagen::CreateUser(folder + "entries/", "Bert");
        const TRun ours = InChild([&] { return ImportExchangeFile(dist, user, file); });
        const TRun peer = InChild([&] { return AppendExchangeRows(peerUser, entries); });
        Print(ours, "appends", peer);
    }
    // The symbol page of a long description.
    {
        std::printf("symbol page of a description of blank-line paragraphs\n");
        const TRun ours = InChild([&] { return SymbolPage(bytes); });
        const TRun floor = InChild([&] { return CopyFloor(bytes); });
        Print(ours, "floor", floor);
    }
    // The dream import.
    DreamImportRow("dream import of a document of short lines", folder, "lines", ShortLines(bytes));
    DreamImportRow("dream import of a document of blank-line paragraphs", folder, "paragraphs", Paragraphs(bytes));
    return 0;
}

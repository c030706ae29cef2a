// links: search datagen journal_shared engine platform_db platform_core SQLite::SQLite3
// The word index beside SQLite FTS5 on the same entry texts (TextField.DAT rows in the editor's
// HTML form). FTS5 gets contentless tables, detail=full and detail=none, filled in one transaction
// with each row's words as our parser finds them (folded, cut to the Word field's 20 bytes, UTF-8,
// blank-joined) through a tokenizer that splits at blanks only, so both stores hold the same terms.
// FTS5 runs in WAL mode; its detail=full build and re-index are timed at synchronous NORMAL (the
// figure the goals compare with) and again, in a database of its own, at synchronous FULL. It
// prints build time (ours per phase, with the memory reductions, the syncs, the time per text and
// the process's peak resident memory during the build; beyond 10,000 texts also the build of the
// first 10,000 alone, beside FTS5's of them at both syncs), index size, median and maximum latency
// per query class, the queries of the goal table ("the", a word in 2 to 6 % of the rows, the phrase
// "of the", "the near of", the prefix dr*; the corpus's most common words and prefix where it lacks
// them) as the search plus the walk over the rows found, the re-indexing of one edited entry with
// its syncs, and at the end the goal table: every figure beside its goal, met or not. Nothing about
// speed is asserted. The two sides take turns at going first, query by query and edit by edit; both
// gather the IDs they found the same way, into a vector, inside the timing.
//
//   bench_wordindex_vs_fts5 [--corpus distinct|synthetic|fortunes] [--size N] [--seed S] [--folder F]
//                           [--profile[-walk] CLASS SECONDS]   (one query class, or the walk over its rows, in a loop, for a profiler)
//                           [--profile-build SECONDS]   (the build again and again, for a profiler; prints
//                           the median and the fastest reading, writing and whole build, and the
//                           processor time of each build)
//                           [--profile-edit SECONDS]   (the re-index edits again and again, for a profiler)
//                           [--no-fastbins]   (the allocator keeps no fast bins: a query that asks
//                           for a large block pays nothing for the small blocks the queries before
//                           it, ours or FTS5's, freed; the times then do not depend on the order)
//   bench_wordindex_vs_fts5 --check N     both stores return the same rows for every query on a
//                                         synthetic corpus of N rows (exit 1 when not)
//   bench_wordindex_vs_fts5 --help        this usage; runs nothing
//
// Everything is written in a new folder under TMPDIR (or /tmp), removed at the end, or in the
// folder given with --folder.
//
// Corpora: "distinct" (the default, and the one the goals are set for) is the sentences of the
// Debian package fortunes recombined by a seeded generator, one to five to a text, with two coined
// words in each text drawn from an unbounded heavy-tailed list, so that every text differs from
// every other at any size and the vocabulary keeps growing as a journal's does (names, places,
// slips of the pen); "synthetic" is seeded dreams (a title and a description row per entry, 100
// to 500 tokens, Zipf over 50,000 pseudo-words with accents, some markup, no one-character
// tokens); "fortunes" is the texts of fortunes as they stand, repeated to the size asked (15,217
// distinct texts: beyond that every text repeats and the vocabulary stops growing, which flatters
// both stores). Our query time is Execute plus collecting the IDs from the match set; the walk
// that positions the text table on each found row prints apart. Phrase and near go to
// detail=full only (detail=none refuses them); "*ing", "?" and like run on ours alone. --check
// compares the goal table's queries too.

#include <sqlite3.h>
#include <malloc.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/ScratchFolder.h"
#include "engine/base/FileSession.h"
#include "engine/dataset/StrataDatabase.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/CodePage.h"
#include "platform/core/files/WinFile.h"
#include "platform/core/process/HugePageHeap.h"
#include "platform/db/base/Component.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "search/index/HTMLFieldParser.h"
#include "search/index/MakeDictionary.h"
#include "search/index/UpdateDictionary.h"
#include "search/query/SearchDictionary.h"
#include "search/words/WordsTable.h"
#include "tools/datagen/SyntheticWords.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "wordindex_vs_fts5: %s\n", what.c_str());
    std::exit(2);
}

struct TRow {
    std::int32_t JournalId;
    std::int32_t ChapterId;
    std::string Html;
};

// ---- corpora ----

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '\n') out += "<br>\r\n";
        else out += c;
    }
    return out;
}

// The texts of the Debian package fortunes ("%" lines separate them), in Windows-1252; empty when
// the package is not installed.
std::vector<std::string> FortuneTexts() {
    const std::string folder = "/usr/share/games/fortunes";
    std::vector<std::string> texts;
    if (!std::filesystem::is_directory(folder)) return texts;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && !entry.path().has_extension()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path);
        std::string line, text;
        while (std::getline(in, line)) {
            if (line == "%") {
                if (!text.empty()) texts.push_back(platform::Utf8ToWin1252(text));
                text.clear();
            } else {
                text += line + "\n";
            }
        }
        if (!text.empty()) texts.push_back(platform::Utf8ToWin1252(text));
    }
    return texts;
}

std::vector<TRow> FortunesCorpus(std::int32_t size) {
    const std::vector<std::string> texts = FortuneTexts();
    std::vector<TRow> rows;
    if (texts.empty()) return rows;
    for (std::int32_t i = 0; i < size; ++i)
        rows.push_back({i + 1, 1, "<p>" + Escape(texts[static_cast<std::size_t>(i) % texts.size()]) + "</p>"});
    return rows;
}

// The sentences of the texts: each ends at ".", "!" or "?" followed by a blank or a line end, or
// at the end of its text; blanks around them are dropped.
std::vector<std::string> Sentences(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    auto add = [&out](const std::string& text, std::size_t from, std::size_t to) {
        while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
        while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
        if (to - from >= 2) out.push_back(text.substr(from, to - from));
    };
    for (const std::string& text : texts) {
        std::size_t start = 0;
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            const char c = text[i];
            if ((c == '.' || c == '!' || c == '?') && std::isspace(static_cast<unsigned char>(text[i + 1]))) {
                add(text, start, i + 1);
                start = i + 1;
            }
        }
        add(text, start, text.size());
    }
    return out;
}

// A word made up for the number: consonant-vowel syllables that spell the number in base 70,
// at least three of them, so that two numbers never give the same word.
std::string CoinedWord(std::uint64_t number) {
    static const char consonants[] = "bdfgklmnprstvz";
    static const char vowels[] = "aeiou";
    std::string word;
    for (int syllables = 0; syllables < 3 || number > 0; ++syllables) {
        const std::uint64_t digit = number % 70;
        number /= 70;
        word += consonants[digit / 5];
        word += vowels[digit % 5];
    }
    return word;
}

// Fortune sentences recombined: each text takes one to five sentences drawn at random and two
// coined words, each put before a word of the text drawn at random. A coined word's number is
// drawn with P(number >= n) = n^-0.15, a tail so heavy that new words keep coming at every size
// (about 1,000 at 1,000 texts, 7,500 at 10,000, 55,000 at 100,000) while the first few stand in
// a good share of the texts, as the names of a journal do. A text that equals one drawn before is
// drawn again.
std::vector<TRow> DistinctCorpus(std::int32_t size, unsigned seed) {
    const std::vector<std::string> sentences = Sentences(FortuneTexts());
    std::vector<TRow> rows;
    if (sentences.empty()) return rows;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::unordered_set<std::size_t> seen;  // the hashes of the texts so far; a repeated hash counts as a repeat
    while (static_cast<std::int32_t>(rows.size()) < size) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 5);
        for (int k = 0; k < count; ++k) {
            if (k > 0) text += random() % 4 == 0 ? "\n" : " ";
            text += sentences[random() % sentences.size()];
        }
        for (int k = 0; k < 2; ++k) {
            const double u = 1.0 - unit(random);
            const std::string word = CoinedWord(static_cast<std::uint64_t>(std::min(std::pow(u, -1.0 / 0.15), 1e15)));
            std::size_t at = random() % text.size();
            while (at > 0 && text[at - 1] != ' ') --at;
            text.insert(at, word + " ");
        }
        if (!seen.insert(std::hash<std::string>()(text)).second) continue;
        const auto id = static_cast<std::int32_t>(rows.size()) + 1;
        rows.push_back({id, 1, "<p>" + Escape(text) + "</p>"});
    }
    return rows;
}

std::vector<TRow> SyntheticCorpus(std::int32_t size, unsigned seed, std::vector<std::string>& vocabulary) {
    std::mt19937 random(seed);
    vocabulary = datagen::PseudoWords(random, 50000);
    const datagen::TZipf zipf(vocabulary.size(), 1.05);
    std::vector<TRow> rows;
    for (std::int32_t i = 0; static_cast<std::int32_t>(rows.size()) < size; ++i) {
        const bool title = rows.size() % 2 == 0;
        const int tokens = title ? 2 + static_cast<int>(random() % 6) : 100 + static_cast<int>(random() % 401);
        std::string html = "<p>";
        for (int t = 0; t < tokens; ++t) {
            const std::string& w = vocabulary[zipf(random)];
            if (t > 0) html += (random() % 12 == 0) ? ", " : " ";
            if (random() % 40 == 0)
                html += "<b>" + w + "</b>";
            else
                html += w;
            if (!title && random() % 60 == 0) html += ".</p>\r\n<p>";
        }
        html += "</p>";
        rows.push_back({rows.size() / 2 + 1 == 0 ? 1 : static_cast<std::int32_t>(rows.size() / 2 + 1), title ? -10 : 1, html});
    }
    return rows;
}

// The row's terms as both stores hold them.
std::vector<std::string> Terms(const std::string& html) {
    std::vector<std::string> terms;
    for (const std::string& w : journal::HTMLWords(html)) terms.push_back(platform::AnsiUpperCase(w.substr(0, 20)));
    return terms;
}

std::string Utf8Terms(const std::vector<std::string>& terms) {
    std::string out;
    for (const std::string& t : terms) {
        if (!out.empty()) out += ' ';
        out += platform::Win1252ToUtf8(t);
    }
    return out;
}

// ---- SQLite FTS5 with a blank-splitting tokenizer ----

int BlankTokenize(Fts5Tokenizer*, void* context, int, const char* text, int length,
                  int (*token)(void*, int, const char*, int, int, int)) {
    int start = 0;
    for (int i = 0; i <= length; ++i) {
        if (i == length || text[i] == ' ') {
            if (i > start) {
                const int rc = token(context, 0, text + start, i - start, start, i);
                if (rc != SQLITE_OK) return rc;
            }
            start = i + 1;
        }
    }
    return SQLITE_OK;
}
int BlankCreate(void*, const char**, int, Fts5Tokenizer** out) {
    static int dummy;
    *out = reinterpret_cast<Fts5Tokenizer*>(&dummy);
    return SQLITE_OK;
}
void BlankDelete(Fts5Tokenizer*) {}

// The found rows' IDs, gathered the same way on both sides.
using TIds = std::vector<std::int32_t>;

class TFts {
public:
    // SYNCHRONOUS is "NORMAL" (no sync at a commit in WAL mode) or "FULL" (the log synced at every
    // commit).
    TFts(const std::string& file, const char* synchronous) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) Die("cannot open SQLite");
        Exec("PRAGMA journal_mode=WAL");
        Exec(std::string("PRAGMA synchronous=") + synchronous);
        fts5_api* api = nullptr;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, "SELECT fts5(?1)", -1, &st, nullptr);
        sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(st);
        sqlite3_finalize(st);
        if (api == nullptr) Die("SQLite without FTS5");
        fts5_tokenizer tokenizer{BlankCreate, BlankDelete, BlankTokenize};
        api->xCreateTokenizer(api, "blank", nullptr, &tokenizer, nullptr);
        Exec("CREATE VIRTUAL TABLE tfull USING fts5(body, content='', detail=full, tokenize='blank')");
        Exec("CREATE VIRTUAL TABLE tnone USING fts5(body, content='', detail=none, tokenize='blank')");
    }
    ~TFts() { sqlite3_close(db_); }
    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error != nullptr ? error : "?";
            sqlite3_free(error);
            Die("SQLite: " + text + " in " + sql);
        }
    }
    void Fill(const std::string& table, const std::vector<std::pair<std::int32_t, std::string>>& rows) {
        Exec("BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, ("INSERT INTO " + table + "(rowid, body) VALUES(?, ?)").c_str(), -1, &st, nullptr);
        for (const auto& [id, body] : rows) {
            sqlite3_bind_int(st, 1, id);
            sqlite3_bind_text(st, 2, body.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Exec("COMMIT");
    }
    // Delete command plus insert, one transaction.
    void Replace(const std::string& table, std::int32_t id, const std::string& oldBody, const std::string& newBody) {
        Exec("BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, ("INSERT INTO " + table + "(" + table + ", rowid, body) VALUES('delete', ?, ?)").c_str(), -1,
                           &st, nullptr);
        sqlite3_bind_int(st, 1, id);
        sqlite3_bind_text(st, 2, oldBody.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db_, ("INSERT INTO " + table + "(rowid, body) VALUES(?, ?)").c_str(), -1, &st, nullptr);
        sqlite3_bind_int(st, 1, id);
        sqlite3_bind_text(st, 2, newBody.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_finalize(st);
        Exec("COMMIT");
    }
    std::uintmax_t Scalar(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return 0;
        const std::uintmax_t value = sqlite3_step(st) == SQLITE_ROW ? static_cast<std::uintmax_t>(sqlite3_column_int64(st, 0)) : 0;
        sqlite3_finalize(st);
        return value;
    }
    TIds Query(const std::string& table, const std::string& match) {
        TIds ids;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, ("SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?").c_str(), -1, &st,
                               nullptr) != SQLITE_OK)
            Die(sqlite3_errmsg(db_));
        sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) ids.push_back(sqlite3_column_int(st, 0));
        if (rc != SQLITE_DONE) Die(std::string("FTS5 query ") + match + ": " + sqlite3_errmsg(db_));
        sqlite3_finalize(st);
        return ids;
    }

private:
    sqlite3* db_ = nullptr;
};

// ---- our store ----

class TOurs {
public:
    explicit TOurs(const std::string& folder) : folder_(folder), module_(nullptr) {
        engine::TStrataTable maker;
        maker.SetDatabaseName(folder);
        maker.SetTableName("TextField.DAT");
        maker.FieldDefs().Add("JournalID", platform::ftInteger, 0, true);
        maker.FieldDefs().Add("ChapterID", platform::ftInteger, 0, true);
        maker.FieldDefs().Add("Description", platform::ftMemo);
        maker.FieldDefs().Add("DescriptionID", platform::ftAutoInc);
        maker.IndexDefs().Add("", "JournalID;ChapterID;DescriptionID", platform::ixPrimary);
        maker.IndexDefs().Add("ndxDescriptionID", "DescriptionID", platform::ixUnique);
        maker.CreateTable();
        text_ = OpenText();
        source_ = new platform::TDataSource(&module_);
        source_->SetDataSet(text_);
        words_ = new engine::TStrataTable(&module_);
        words_->SetDatabaseName(folder);
        words_->SetTableName(search::kWordsTableName);
    }
    engine::TStrataTable* OpenText() {
        auto* t = new engine::TStrataTable(&module_);
        t->SetDatabaseName(folder_);
        t->SetTableName("TextField.DAT");
        t->SetIndexName("ndxDescriptionID");
        t->Open();
        return t;
    }
    std::vector<std::int32_t> Fill(const std::vector<TRow>& rows) {
        std::vector<std::int32_t> ids;
        for (const TRow& r : rows) {
            text_->Append();
            text_->FieldByName("JournalID")->SetAsInteger(r.JournalId);
            text_->FieldByName("ChapterID")->SetAsInteger(r.ChapterId);
            text_->FieldByName("Description")->SetAsString(r.Html);
            text_->Post();
            ids.push_back(text_->FieldByName("DescriptionID")->AsInteger());
        }
        return ids;
    }
    // The texts go through the HTML field parser, as the program's field processing does.
    static search::TProcessTextEvent Filter(search::THTMLFieldParser& parser) {
        return [&parser](search::TAbstractDictionary* sender, const std::string& text, std::int32_t location) {
            parser.Process(*sender, text, location);
        };
    }
    // The program's build; phase times and memory reductions.
    void Build(double& reading, double& writing, int& reductions, std::int32_t* words = nullptr) {
        search::TMakeDictionary make(&module_);
        make.SetStrictChecking(false);
        make.SetFieldNames({"Description"});
        make.SetIndexFieldName("DescriptionID");
        make.SetMinOrdIndex(1);
        make.SetMinWordLen(2);
        make.SetWordsTable(words_);
        make.OnProcessText = Filter(parser_);
        make.SetDataSource(source_);
        make.SetIndexMode(search::imOrdinalIndex);
        const auto start = Clock::now();
        auto writeStart = start;
        bool writingSeen = false;
        reductions = 0;
        make.OnReading = [&](search::TAbstractDictionary* d) {
            if (d->HasStatus(search::stMemory) && d->HasStatus(search::stPhaseStart)) ++reductions;
        };
        make.OnWriting = [&](search::TAbstractDictionary*) {
            if (!writingSeen) {
                writingSeen = true;
                writeStart = Clock::now();
            }
        };
        make.Execute();
        const auto end = Clock::now();
        if (!writingSeen) writeStart = end;
        if (words != nullptr) *words = make.DiskInserts();
        reading = Ms(start, writeStart);
        writing = Ms(writeStart, end);
        make.SetDataSource(nullptr);
        words_->Open();
    }
    void MakeSearch() {
        searchText_ = OpenText();
        auto* source = new platform::TDataSource(&module_);
        source->SetDataSet(searchText_);
        dict_ = new search::TSearchDictionary(&module_);
        dict_->SetWordsTable(words_);
        dict_->OnProcessText = Filter(searchParser_);
        dict_->SetDataSource(source);
        dict_->SetSearchLogic(search::slSmart);
        dict_->SetRecordLimit(0);
        update_ = new search::TUpdateDictionary(&module_);
        update_->SetWordsTable(words_);
        update_->OnProcessText = Filter(parser_);
        update_->SetDataSource(source_);
    }
    TIds Query(const std::string& query) {
        dict_->Search(query);
        return Ids();
    }
    TIds Ids() {
        TIds ids;
        const search::TStBits* bits = dict_->MatchBits();
        for (std::int32_t b = bits->FirstSet(); b >= 0; b = bits->NextSet(b)) ids.push_back(dict_->Low() + b);
        return ids;
    }
    std::size_t Walk() {
        std::size_t n = 0;
        for (bool more = dict_->FindFirst(); more; more = dict_->FindNext()) ++n;
        return n;
    }
    // The entry's text edited as the program does it; indexMs receives the time of the index's
    // own work (the update's hooks around the edit), indexSyncs the syncs made there.
    void Edit(std::int32_t id, const std::string& html, double& indexMs, std::uint64_t& indexSyncs) {
        if (!text_->FindKey({platform::Variant(static_cast<int>(id))})) Die("edited row missing");
        std::uint64_t syncs = platform::FileCounters().Flushes;
        auto a = Clock::now();
        update_->BeforeEdit();
        indexMs = Ms(a, Clock::now());
        indexSyncs = platform::FileCounters().Flushes - syncs;
        text_->Edit();
        text_->FieldByName("Description")->SetAsString(html);
        text_->Post();
        syncs = platform::FileCounters().Flushes;
        a = Clock::now();
        update_->AfterPost();
        indexMs += Ms(a, Clock::now());
        indexSyncs += platform::FileCounters().Flushes - syncs;
    }
    std::uintmax_t IndexSize() const {
        std::uintmax_t size = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder_))
            if (e.path().filename().string().rfind("Textfield_index", 0) == 0) size += e.file_size();
        return size;
    }

private:
    std::string folder_;
    platform::TComponent module_;
    engine::TStrataTable* text_ = nullptr;
    engine::TStrataTable* searchText_ = nullptr;
    platform::TDataSource* source_ = nullptr;
    engine::TStrataTable* words_ = nullptr;
    search::TSearchDictionary* dict_ = nullptr;
    search::TUpdateDictionary* update_ = nullptr;
    search::THTMLFieldParser parser_;
    search::THTMLFieldParser searchParser_;
};

// ---- queries ----

struct TQuery {
    std::string Class;
    std::string Ours;
    std::string Fts;
    bool FullOnly = false;  // phrase and near
    bool OursOnly = false;
};

std::string Q(const std::string& term) { return "\"" + platform::Win1252ToUtf8(term) + "\""; }

bool Plain(const std::string& t) {
    static const std::set<std::string> keywords{"AND", "OR", "NOT", "LIKE", "NEAR"};
    if (t.size() < 3 || keywords.count(t) != 0) return false;
    return std::all_of(t.begin(), t.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 'A' && u <= 'Z') || u >= 192;
    });
}

struct TVocabulary {
    std::vector<std::string> Rare, Common, All;
    std::vector<std::vector<std::string>> Rows;  // each row's terms
    std::map<std::string, int> Df;               // rows holding each term (every term)
};

TVocabulary Analyse(const std::vector<TRow>& rows) {
    TVocabulary v;
    for (const TRow& r : rows) {
        v.Rows.push_back(Terms(r.Html));
        std::set<std::string> unique(v.Rows.back().begin(), v.Rows.back().end());
        for (const std::string& t : unique) ++v.Df[t];
    }
    std::vector<std::pair<int, std::string>> byDf;
    for (const auto& [t, n] : v.Df)
        if (Plain(t)) byDf.push_back({n, t});
    std::sort(byDf.begin(), byDf.end());
    for (const auto& [n, t] : byDf) {
        v.All.push_back(t);
        if (n <= 3) v.Rare.push_back(t);
    }
    for (std::size_t i = byDf.size() > 200 ? byDf.size() - 200 : 0; i < byDf.size(); ++i) v.Common.push_back(byDf[i].second);
    if (v.Rare.empty()) v.Rare = v.All;
    return v;
}

std::vector<TQuery> DrawQueries(const TVocabulary& v, std::mt19937& random, int perClass) {
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    auto mid = [&] { return v.All[v.All.size() / 2 + random() % std::max<std::size_t>(1, v.All.size() / 2)]; };
    std::vector<TQuery> out;
    for (int i = 0; i < perClass; ++i) {
        const std::string r = pick(v.Rare), c = pick(v.Common), a = mid(), b = mid(), d = mid();
        out.push_back({"rare word", r, Q(r)});
        out.push_back({"common word", c, Q(c)});
        out.push_back({"a and (b or c)", a + " and (" + b + " or " + d + ")", Q(a) + " AND (" + Q(b) + " OR " + Q(d) + ")"});
        out.push_back({"a and b and not c", c + " and " + a + " and not " + b, Q(c) + " AND " + Q(a) + " NOT " + Q(b)});
        std::string ours5, fts5;
        for (int k = 0; k < 5; ++k) {
            const std::string t = mid();
            ours5 += (k ? " or " : "") + t;
            fts5 += (k ? " OR " : "") + Q(t);
        }
        out.push_back({"or of five", ours5, fts5});
        const std::string p = a.substr(0, 3);
        out.push_back({"prefix", p + "*", Q(p) + "*"});
        // Phrase and near from a real row, so that they find something.
        const auto& row = v.Rows[random() % v.Rows.size()];
        std::size_t at = row.size() > 3 ? random() % (row.size() - 3) : 0;
        std::size_t tries = 0;
        while (row.size() > 3 && tries++ < 50 && !(Plain(row[at]) && Plain(row[at + 1]) && Plain(row[at + 3]) && row[at] != row[at + 3]))
            at = random() % (row.size() - 3);
        if (row.size() > 3 && Plain(row[at]) && Plain(row[at + 1]) && Plain(row[at + 3]) && row[at] != row[at + 3]) {
            out.push_back({"phrase", "\"" + row[at] + " " + row[at + 1] + "\"", Q(row[at] + " " + row[at + 1]), true});
            out.push_back({"near", row[at] + " near " + row[at + 3],
                           "NEAR(" + Q(row[at]) + " " + Q(row[at + 3]) + ", 6)", true});
        }
        out.push_back({"*ing", "*" + a.substr(a.size() - 2), "", false, true});
        std::string one = a;
        one[1] = '?';
        out.push_back({"?", one, "", false, true});
        out.push_back({"like", "like " + a, "", false, true});
    }
    return out;
}

struct TStats {
    std::vector<double> Times;
    double Median() {
        if (Times.empty()) return 0;
        std::sort(Times.begin(), Times.end());
        return Times[Times.size() / 2];
    }
    double Max() { return Times.empty() ? 0 : *std::max_element(Times.begin(), Times.end()); }
};

// Times both sides, the one or the other first: neither always meets the caches and the disk as
// the other left them.
template <typename TOursSide, typename TTheirSide>
void InTurn(bool oursFirst, TOursSide&& ours, TTheirSide&& theirs) {
    if (oursFirst) {
        ours();
        theirs();
    } else {
        theirs();
        ours();
    }
}

std::string Ratio(double ours, double theirs) {
    if (theirs <= 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", ours / theirs);
    return b;
}

// The process's peak resident memory in kB (VmHWM); ResetPeakMemory starts it afresh from the
// memory resident now.
long PeakMemoryKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The queries of the goal table: the corpus's own "the", "of the" and "dr" where it has them,
// else the most common words and a common prefix.
struct TNamedQuery {
    std::string Label;
    std::vector<std::pair<std::string, std::string>> Forms;  // ours, FTS5; one is drawn per run
    bool FullOnly = false;
    double Goal = 0;  // ratio (ours search plus walk) / FTS5 full
};

std::string MostCommon(const TVocabulary& v, std::size_t rank) {
    std::vector<std::pair<int, std::string>> byDf;
    for (const auto& [t, n] : v.Df)
        if (t.size() >= 2 && t != "OR" && Plain(t.size() == 2 ? t + "X" : t)) byDf.push_back({n, t});
    std::sort(byDf.rbegin(), byDf.rend());
    return rank < byDf.size() ? byDf[rank].second : std::string();
}

std::string Share(const TVocabulary& v, const std::string& term) {
    const auto it = v.Df.find(term);
    char b[32];
    std::snprintf(b, sizeof b, "%.1f %%", it == v.Df.end() ? 0.0 : 100.0 * it->second / static_cast<double>(v.Rows.size()));
    return b;
}

std::vector<TNamedQuery> NamedQueries(const TVocabulary& v, std::mt19937& random) {
    std::vector<TNamedQuery> out;
    const std::string the = v.Df.count("THE") ? "THE" : MostCommon(v, 0);
    const std::string of = v.Df.count("OF") ? "OF" : MostCommon(v, 1);
    if (the.empty() || of.empty()) return out;
    auto lower = [](const std::string& t) { return platform::AnsiLowerCase(t); };
    // Common words: in 2 to 6 % of the rows.
    TNamedQuery common{"search plus walk, common word (2-6 % of rows)", {}, false, 3};
    std::vector<std::string> candidates;
    const double rowsCount = static_cast<double>(v.Rows.size());
    for (const auto& [t, n] : v.Df)
        if (Plain(t) && n >= 0.02 * rowsCount && n <= 0.06 * rowsCount) candidates.push_back(t);
    for (int i = 0; i < 30 && !candidates.empty(); ++i) {
        const std::string& t = candidates[random() % candidates.size()];
        common.Forms.push_back({lower(t), Q(t)});
    }
    if (!common.Forms.empty()) out.push_back(common);
    out.push_back({"search plus walk, \"" + lower(the) + "\" (" + Share(v, the) + " of rows)", {{lower(the), Q(the)}}, false, 3});
    out.push_back({"phrase \"" + lower(of) + " " + lower(the) + "\"",
                   {{"\"" + lower(of) + " " + lower(the) + "\"", Q(of + " " + the)}}, true, 5});
    out.push_back({"\"" + lower(the) + " near " + lower(of) + "\"",
                   {{lower(the) + " near " + lower(of), "NEAR(" + Q(the) + " " + Q(of) + ", 6)"}}, true, 5});
    std::string prefix = "DR";
    if (std::none_of(v.Df.begin(), v.Df.end(), [&](const auto& e) { return e.first.rfind(prefix, 0) == 0; }))
        prefix = MostCommon(v, 2).substr(0, 2);
    out.push_back({"prefix " + lower(prefix) + "*", {{lower(prefix) + "*", Q(prefix) + "*"}}, false, 3});
    return out;
}

// The texts the re-index is timed on, one after the other, from an entry's own text: a word
// changed, then a sentence added, then all replaced (and, fourth, the entry's own text again).
std::vector<std::string> EditedTexts(const std::string& html) {
    std::string changed = html;
    const std::size_t space = changed.find(' ');
    if (space != std::string::npos) changed.insert(space, "zzchanged");
    return {changed, changed.substr(0, changed.size() - 4) + " and then the boat sailed away quietly</p>",
            "<p>" + std::string("entirely new text about gardens and rivers") + "</p>", html};
}

// The figures a run measures beside their goals, printed together at its end.
class TGoals {
public:
    // A figure whose goal is met at or below limit; goal says the goal as printed.
    void Add(const std::string& figure, double value, const char* unit, double limit, const std::string& goal) {
        char b[48];
        std::snprintf(b, sizeof b, "%.2f%s", value, unit);
        rows_.push_back({figure, b, goal, value <= limit});
    }
    void Print(std::size_t texts, const std::string& corpus) const {
        std::printf("\ngoals (%zu texts, corpus %s%s; ratios beside FTS5 detail=full at synchronous NORMAL, this run)\n",
                    texts, corpus.c_str(), corpus == "distinct" ? "" : ", not the one the goals are set for");
        for (const TRow& g : rows_)
            std::printf("  %-62s %10s   goal %-26s %s\n", g.Figure.c_str(), g.Value.c_str(), g.Goal.c_str(),
                        g.Met ? "met" : "NOT met");
    }

private:
    struct TRow {
        std::string Figure;
        std::string Value;
        std::string Goal;
        bool Met = false;
    };
    std::vector<TRow> rows_;
};

// ---- the runs ----

// For a profiler: the drawn queries and the goal table's in the order the timed run asks them
// (ours and FTS5), over and over for the given seconds; the queries of one class (a drawn class
// or a goal query's label) go through ProfiledQuery, with the caches as cold or warm as the other
// queries leave them. Prints the median time of that class.
struct TProfile {
    std::string Class;
    double Seconds = 0;
    bool Walk = false;  // the walk over the class's rows found is profiled instead of its search
    bool Build = false;  // the index build is profiled instead of a query class
    bool Edit = false;   // the re-index of edited entries is profiled instead of a query class
};

// With DRAVONA_PERF_CTL and DRAVONA_PERF_ACK naming perf record's control and acknowledgement
// fifos (perf record -D -1 --control fifo:CTL,ACK), only the profiled queries are recorded.
class TPerfControl {
public:
    TPerfControl() {
        const char* ctl = std::getenv("DRAVONA_PERF_CTL");
        const char* ack = std::getenv("DRAVONA_PERF_ACK");
        if (ctl == nullptr || ack == nullptr) return;
        ctl_ = std::fopen(ctl, "w");
        ack_ = std::fopen(ack, "r");
    }
    ~TPerfControl() {
        if (ctl_ != nullptr) std::fclose(ctl_);
        if (ack_ != nullptr) std::fclose(ack_);
    }
    void Say(const char* command) {
        if (ctl_ == nullptr || ack_ == nullptr) return;
        std::fputs(command, ctl_);
        std::fflush(ctl_);
        char line[16];
        if (std::fgets(line, sizeof line, ack_) == nullptr) return;
    }

private:
    std::FILE* ctl_ = nullptr;
    std::FILE* ack_ = nullptr;
};

[[gnu::noinline]] void ProfiledQuery(TOurs& ours, const std::string& query) { ours.Query(query); }
[[gnu::noinline]] void ProfiledWalk(TOurs& ours) { ours.Walk(); }

// The build over the same texts again and again (each recreates the words table), recorded by
// perf as ProfiledQuery is; the median and fastest of each phase and of the whole build.
int ProfileBuild(TOurs& ours, double seconds) {
    TStats reading, writing, whole, cpu;
    TPerfControl perf;
    // The processor time of the whole process (the build's sync threads included) beside the
    // wall time: a disk that other work keeps busy stretches the syncs, not this.
    auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    };
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        double r = 0, w = 0;
        int n = 0;
        perf.Say("enable\n");
        const double before = cpuMs();
        ours.Build(r, w, n);
        cpu.Times.push_back(cpuMs() - before);
        perf.Say("disable\n");
        reading.Times.push_back(r);
        writing.Times.push_back(w);
        whole.Times.push_back(r + w);
    }
    auto fastest = [](const TStats& s) { return *std::min_element(s.Times.begin(), s.Times.end()); };
    std::printf("profile of the build: %zu builds; median (fastest) ms: reading %.2f (%.2f), writing %.2f (%.2f), whole %.2f (%.2f), "
                "processor %.2f (%.2f)\n",
                whole.Times.size(), reading.Median(), fastest(reading), writing.Median(), fastest(writing), whole.Median(),
                fastest(whole), cpu.Median(), fastest(cpu));
    return 0;
}

// The three edits of the timed run on the second text, and back to its own text, again and again,
// recorded by perf as ProfiledQuery is; the median and slowest time of the index's own work for
// each of the four edits, and the times of the first round as they came (the first round meets the
// caches and the file's pages as cold as the timed run's single edits do; the rounds after it
// find them warm).
int ProfileEdit(TOurs& ours, std::int32_t id, const std::vector<std::string>& texts, double seconds) {
    std::vector<TStats> byEdit(texts.size());
    TPerfControl perf;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            double ms = 0;
            std::uint64_t syncs = 0;
            perf.Say("enable\n");
            ours.Edit(id, texts[i], ms, syncs);
            perf.Say("disable\n");
            byEdit[i].Times.push_back(ms);
        }
    }
    std::vector<double> first;
    for (const TStats& s : byEdit) first.push_back(s.Times.front());
    std::printf("profile of the re-index: %zu rounds; median (slowest) ms per edit: a word changed %.4f (%.4f), a sentence "
                "added %.4f (%.4f), all replaced %.4f (%.4f), back to its own text %.4f (%.4f); the first round:",
                byEdit[0].Times.size(), byEdit[0].Median(), byEdit[0].Max(), byEdit[1].Median(), byEdit[1].Max(),
                byEdit[2].Median(), byEdit[2].Max(), byEdit[3].Median(), byEdit[3].Max());
    for (double t : first) std::printf(" %.4f", t);
    std::printf(" ms\n");
    return 0;
}

int Profile(TOurs& ours, TFts& fts, std::vector<TQuery> queries, const std::vector<TNamedQuery>& named,
            const TProfile& p) {
    // The goal table's queries after the drawn ones, fifteen of each, as the timed run asks them.
    for (const TNamedQuery& n : named)
        for (int i = 0; i < 15; ++i) {
            const auto& [o, f] = n.Forms[static_cast<std::size_t>(i) % n.Forms.size()];
            queries.push_back({n.Label, o, f, true});
        }
    TStats stats;
    TPerfControl perf;
    const auto end = Clock::now() + std::chrono::duration<double>(p.Seconds);
    while (Clock::now() < end) {
        for (const TQuery& q : queries) {
            if (q.Class == p.Class && p.Walk) {
                ours.Query(q.Ours);
                perf.Say("enable\n");
                const auto a = Clock::now();
                ProfiledWalk(ours);
                stats.Times.push_back(Ms(a, Clock::now()));
                perf.Say("disable\n");
                continue;
            }
            if (q.Class == p.Class) {
                perf.Say("enable\n");
                const auto a = Clock::now();
                ProfiledQuery(ours, q.Ours);
                stats.Times.push_back(Ms(a, Clock::now()));
                perf.Say("disable\n");
            } else {
                ours.Query(q.Ours);
            }
            ours.Walk();
            if (q.OursOnly) continue;
            fts.Query("tfull", q.Fts);
            if (!q.FullOnly) fts.Query("tnone", q.Fts);
        }
    }
    if (stats.Times.empty()) Die("no queries of class " + p.Class);
    std::printf(p.Walk ? "profile of the walk %s: %zu walks, median %.4f ms\n" : "profile %s: %zu queries, median %.4f ms\n", p.Class.c_str(), stats.Times.size(), stats.Median());
    return 0;
}

// FTS5's detail=full build at synchronous NORMAL and FULL (each its own database beside ours), and
// its detail=none build at NORMAL; times in ms.
struct TFtsBuilds {
    double Full = 0, FullSynced = 0, None = 0;
};

// Our build of the whole corpus: its phases in ms, the words written, the memory reductions, the
// syncs, and the process's peak resident memory in kB before and after it.
struct TOurBuild {
    double Reading = 0, Writing = 0;
    int Reductions = 0;
    std::int32_t Words = 0;
    std::uint64_t Syncs = 0;
    long PeakBefore = 0, Peak = 0;
};

// The corpus as both sides index it: the rows, our entry IDs and FTS5's bodies, row by row.
struct TCorpus {
    std::vector<TRow> Rows;
    std::vector<std::int32_t> Ids;
    std::vector<std::pair<std::int32_t, std::string>> Bodies;
};

// --check: every drawn and goal query asked of both sides; the rows found must be the same.
int CheckAgreement(TOurs& ours, TFts& fts, const std::vector<TQuery>& queries, const std::vector<TNamedQuery>& named,
                   std::size_t rows) {
    int differences = 0, compared = 0, found = 0;
    std::vector<TQuery> all = queries;
    for (const TNamedQuery& n : named)
        for (const auto& [o, f] : n.Forms) all.push_back({n.Label, o, f, n.FullOnly});
    auto asSet = [](const TIds& v) { return std::set<std::int32_t>(v.begin(), v.end()); };
    for (const TQuery& q : all) {
        if (q.OursOnly) continue;
        const std::set<std::int32_t> a = asSet(ours.Query(q.Ours));
        const std::set<std::int32_t> full = asSet(fts.Query("tfull", q.Fts));
        ++compared;
        found += a.empty() ? 0 : 1;
        if (a != full) {
            ++differences;
            std::printf("DIFFER %s: ours %zu rows, FTS5 full %zu rows: %s\n", q.Class.c_str(), a.size(), full.size(),
                        q.Ours.c_str());
        }
        if (!q.FullOnly && asSet(fts.Query("tnone", q.Fts)) != a) {
            ++differences;
            std::printf("DIFFER %s (detail=none): %s\n", q.Class.c_str(), q.Ours.c_str());
        }
    }
    // Queries that find nothing in either store prove little.
    if (found < compared / 2) {
        ++differences;
        std::printf("DIFFER: only %d of %d queries found rows\n", found, compared);
    }
    std::printf("%s: %zu rows, %d queries (%d finding rows), %d differences\n", differences == 0 ? "agree" : "DIFFER",
                rows, compared, found, differences);
    return differences == 0 ? 0 : 1;
}

// The same build on the first 10,000 texts alone, FTS5 beside it at both syncs, in the other order
// than the whole build's: FULL first. Prints the figures; answers our time per text in us.
double FirstTenThousandPerText(const TCorpus& corpus, const std::string& folder) {
    const std::string small = folder + "/first10000";
    std::filesystem::create_directories(small);
    TOurs first(small);
    first.Fill(std::vector<TRow>(corpus.Rows.begin(), corpus.Rows.begin() + 10000));
    const std::vector<std::pair<std::int32_t, std::string>> firstBodies(corpus.Bodies.begin(), corpus.Bodies.begin() + 10000);
    TFts firstSynced(small + "/fts-synced.db", "FULL");
    TFts firstFts(small + "/fts.db", "NORMAL");
    auto a = Clock::now();
    firstSynced.Fill("tfull", firstBodies);
    const double firstFullSynced = Ms(a, Clock::now());
    double r = 0, w = 0;
    int n = 0;
    first.Build(r, w, n);
    a = Clock::now();
    firstFts.Fill("tfull", firstBodies);
    const double firstFull = Ms(a, Clock::now());
    const double smallPerText = 1000.0 * (r + w) / 10000.0;
    std::printf("  the first 10,000 texts alone: %.0f ms, %.1f us per text; FTS5 full %.0f (synchronous FULL %.0f), "
                "ratio ours/full %s (synchronous FULL %s)\n",
                r + w, smallPerText, firstFull, firstFullSynced, Ratio(r + w, firstFull).c_str(),
                Ratio(r + w, firstFullSynced).c_str());
    return smallPerText;
}

// The build's figures beside FTS5's, and its goals: the time beside FTS5's, its own memory, and on
// a corpus of more than 10,000 texts the time per text beside the first 10,000 texts' alone.
void ReportBuild(const TOurBuild& ours, const TFtsBuilds& fts, const TCorpus& corpus, const std::string& folder,
                 TGoals& goals) {
    const std::size_t rows = corpus.Rows.size();
    const double build = ours.Reading + ours.Writing;
    const double perText = 1000.0 * build / static_cast<double>(rows);
    std::printf("\nbuild (ms): ours %.0f (reading %.0f, writing %.0f of %d words, %d memory reductions, %ju syncs, %.1f us "
                "per text); FTS5 full %.0f (synchronous FULL %.0f), none %.0f\n",
                build, ours.Reading, ours.Writing, static_cast<int>(ours.Words), ours.Reductions,
                static_cast<std::uintmax_t>(ours.Syncs), perText, fts.Full, fts.FullSynced, fts.None);
    // The build's own memory: the process's peak during the build above what it held before (the
    // corpus, its copies for FTS5 and the tables' caches stay resident through the build).
    const double buildOwnMb = (ours.Peak - ours.PeakBefore) / 1024.0;
    std::printf("  peak resident memory of the process during the build: %.1f MB (%.1f MB before it: the build's own "
                "%.1f MB)\n",
                ours.Peak / 1024.0, ours.PeakBefore / 1024.0, buildOwnMb);
    std::printf("  ratio ours/full %s (synchronous FULL %s), ours/none %s\n", Ratio(build, fts.Full).c_str(),
                Ratio(build, fts.FullSynced).c_str(), Ratio(build, fts.None).c_str());
    // A small journal pays the fixed costs of a build (creating the table, the syncs) on few texts.
    const double buildLimit = rows < 10000 ? 3 : 2;
    char buildGoal[32];
    std::snprintf(buildGoal, sizeof buildGoal, "<= %.0fx", buildLimit);
    goals.Add("index build, " + std::to_string(rows) + " texts (ours / FTS5 full, NORMAL)", build / fts.Full, "x",
              buildLimit, buildGoal);
    goals.Add("build peak memory (the process's peak above what it held before)", buildOwnMb, " MB", 200,
              "< 200 MB at 100,000 texts");
    // The time per text must not grow with the number of texts.
    if (rows > 10000)
        goals.Add("build time per text, " + std::to_string(rows) + " / 10,000 texts",
                  perText / FirstTenThousandPerText(corpus, folder), "x", 1, "<= 1x");
}

// The sizes of both indexes: ours, and the FTS5 tables' pages after the write-ahead log went into
// the database file.
void ReportIndexSize(TOurs& ours, TFts& fts, const std::string& folder) {
    fts.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const std::uintmax_t fullPages = fts.Scalar("SELECT count(*) FROM dbstat WHERE name LIKE 'tfull%'");
    const std::uintmax_t nonePages = fts.Scalar("SELECT count(*) FROM dbstat WHERE name LIKE 'tnone%'");
    const std::uintmax_t page = fts.Scalar("PRAGMA page_size");
    std::error_code error;
    std::printf("index size (bytes): ours %ju; FTS5 full %ju, none %ju (database file with both %ju)\n",
                ours.IndexSize(), fullPages * page, nonePages * page,
                static_cast<std::uintmax_t>(std::filesystem::file_size(folder + "/fts.db", error)));
}

// Each drawn query once on every side; the side that goes first changes from one query to the
// next. Prints each class's times; the boolean classes' medians are goals.
void TimeDrawnQueries(TOurs& ours, TFts& fts, const std::vector<TQuery>& queries, TGoals& goals) {
    std::map<std::string, std::array<TStats, 4>> stats;  // ours, walk, full, none
    std::vector<std::string> order;
    bool oursFirst = true;
    for (const TQuery& q : queries) {
        if (stats.find(q.Class) == stats.end()) order.push_back(q.Class);
        auto& s = stats[q.Class];
        auto timeOurs = [&] {
            auto a = Clock::now();
            ours.Query(q.Ours);
            s[0].Times.push_back(Ms(a, Clock::now()));
            a = Clock::now();
            ours.Walk();
            s[1].Times.push_back(Ms(a, Clock::now()));
        };
        auto timeFts = [&] {
            if (q.OursOnly) return;
            auto a = Clock::now();
            fts.Query("tfull", q.Fts);
            s[2].Times.push_back(Ms(a, Clock::now()));
            if (q.FullOnly) return;
            a = Clock::now();
            fts.Query("tnone", q.Fts);
            s[3].Times.push_back(Ms(a, Clock::now()));
        };
        InTurn(oursFirst, timeOurs, timeFts);
        oursFirst = !oursFirst;
    }
    std::printf("\nqueries (ms, median / max)          ours           walk           FTS5 full      FTS5 none      ours/full\n");
    for (const std::string& c : order) {
        auto& s = stats[c];
        std::printf("  %-30s %6.3f / %-6.3f %6.3f / %-6.3f %6.3f / %-6.3f %6.3f / %-6.3f %s\n", c.c_str(), s[0].Median(),
                    s[0].Max(), s[1].Median(), s[1].Max(), s[2].Median(), s[2].Max(), s[3].Median(), s[3].Max(),
                    Ratio(s[0].Median(), s[2].Median()).c_str());
    }
    for (const char* c : {"a and (b or c)", "a and b and not c", "or of five"}) {
        auto& s = stats[c];
        goals.Add(std::string("boolean, ") + c + " (median)", s[0].Median() / s[2].Median(), "x", 1, "<= 1x");
    }
}

// The goal table's queries: each run 15 times, ours (search plus walk) beside FTS5 full, the
// first side alternating.
void TimeGoalQueries(TOurs& ours, TFts& fts, const std::vector<TNamedQuery>& named, TGoals& goals) {
    std::printf("\nqueries of the goals (ms, median; ours is the search plus the walk over the rows found)\n");
    std::printf("  %-52s %8s %8s %8s %9s %8s\n", "", "search", "walk", "ours", "FTS5 full", "rows");
    for (const TNamedQuery& n : named) {
        TStats search, walk, total, full;
        std::size_t found = 0;
        for (int i = 0; i < 15; ++i) {
            const auto& [o, f] = n.Forms[static_cast<std::size_t>(i) % n.Forms.size()];
            auto timeOurs = [&] {
                auto a = Clock::now();
                found = ours.Query(o).size();
                const double s = Ms(a, Clock::now());
                a = Clock::now();
                ours.Walk();
                const double w = Ms(a, Clock::now());
                search.Times.push_back(s);
                walk.Times.push_back(w);
                total.Times.push_back(s + w);
            };
            auto timeFts = [&] {
                const auto a = Clock::now();
                fts.Query("tfull", f);
                full.Times.push_back(Ms(a, Clock::now()));
            };
            InTurn(i % 2 == 0, timeOurs, timeFts);
        }
        std::printf("  %-52s %8.3f %8.3f %8.3f %9.3f %8zu\n", n.Label.c_str(), search.Median(), walk.Median(),
                    total.Median(), full.Median(), found);
        char limit[16];
        std::snprintf(limit, sizeof limit, "<= %.0fx", n.Goal);
        goals.Add(n.Label, total.Median() / full.Median(), "x", n.Goal, limit);
    }
}

// Re-indexing one edited entry: a word changed, a sentence added, all replaced; FTS5's
// detail=full at NORMAL and FULL, detail=none at NORMAL. FTS5 keeps no text (contentless), so
// ours is the index's own work, the update's hooks around the edit; the edit with the text's
// own write into the entry-text table prints beside it.
void TimeEdits(TOurs& ours, TFts& fts, TFts& synced, const TCorpus& corpus, TGoals& goals) {
    std::printf("\nre-indexing one edited entry (ms)   ours (syncs)  with the text (syncs)  FTS5 full  full FULL  "
                "FTS5 none  ours/full (goal: ours under 5 ms)\n");
    double slowestEdit = 0;
    const std::size_t row = corpus.Rows.size() > 1 ? 1 : 0;
    const std::int32_t id = corpus.Ids[row];
    std::string html = corpus.Rows[row].Html;
    bool editOursFirst = true;
    auto edit = [&](const char* what, const std::string& next) {
        const std::string oldBody = Utf8Terms(Terms(html)), newBody = Utf8Terms(Terms(next));
        double o = 0, whole = 0, f = 0, fs = 0, n = 0;
        std::uint64_t syncs = 0, wholeSyncs = 0;
        auto timeOurs = [&] {
            const std::uint64_t before = platform::FileCounters().Flushes;
            const auto a = Clock::now();
            ours.Edit(id, next, o, syncs);
            whole = Ms(a, Clock::now());
            wholeSyncs = platform::FileCounters().Flushes - before;
        };
        auto timeFts = [&] {
            auto a = Clock::now();
            fts.Replace("tfull", id, oldBody, newBody);
            f = Ms(a, Clock::now());
            a = Clock::now();
            synced.Replace("tfull", id, oldBody, newBody);
            fs = Ms(a, Clock::now());
            a = Clock::now();
            fts.Replace("tnone", id, oldBody, newBody);
            n = Ms(a, Clock::now());
        };
        InTurn(editOursFirst, timeOurs, timeFts);
        editOursFirst = !editOursFirst;
        std::printf("  %-32s %8.3f (%2ju)  %8.3f (%2ju)        %8.3f   %8.3f   %8.3f   %s\n", what, o,
                    static_cast<std::uintmax_t>(syncs), whole, static_cast<std::uintmax_t>(wholeSyncs), f, fs, n,
                    Ratio(o, f).c_str());
        slowestEdit = std::max(slowestEdit, o);
        html = next;
    };
    const std::vector<std::string> edited = EditedTexts(html);
    edit("a word changed", edited[0]);
    edit("a sentence added", edited[1]);
    edit("all replaced", edited[2]);
    goals.Add("re-indexing one edited entry, slowest of the three", slowestEdit, " ms", 5, "< 5 ms");
}

int Run(const std::string& folder, const std::string& corpusName, std::int32_t size, unsigned seed, bool check,
        const TProfile& profile) {
    std::vector<std::string> words;
    TCorpus corpus;
    corpus.Rows = corpusName == "fortunes"   ? FortunesCorpus(size)
                  : corpusName == "distinct" ? DistinctCorpus(size, seed)
                                             : SyntheticCorpus(size, seed, words);
    const std::vector<TRow>& rows = corpus.Rows;
    if (rows.empty()) {
        std::printf("corpus %s: not installed (Debian package fortunes), skipped\n", corpusName.c_str());
        return 0;
    }
    std::printf("corpus %s: %zu rows, seed %u\n", corpusName.c_str(), rows.size(), seed);
    std::printf("heap: %s (both sides share the process, as the programs run)\n", platform::HeapInHugePages() ? "in huge pages" : "in 4 KB pages");
    TOurs ours(folder);
    corpus.Ids = ours.Fill(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) corpus.Bodies.push_back({corpus.Ids[i], Utf8Terms(Terms(rows[i].Html))});

    // FTS5 at NORMAL first, then ours, then FTS5 at FULL: neither side always meets the disk's
    // state the other left.
    TFtsBuilds ftsBuild;
    TFts fts(folder + "/fts.db", "NORMAL");
    auto t0 = Clock::now();
    if (!check && !profile.Build && !profile.Edit) {
        fts.Fill("tfull", corpus.Bodies);
        ftsBuild.Full = Ms(t0, Clock::now());
    }
    TOurBuild build;
    ResetPeakMemory();
    build.PeakBefore = PeakMemoryKb();
    platform::ResetFileCounters();
    ours.Build(build.Reading, build.Writing, build.Reductions, &build.Words);
    build.Syncs = platform::FileCounters().Flushes;
    build.Peak = PeakMemoryKb();
    if (profile.Build) return ProfileBuild(ours, profile.Seconds);
    ours.MakeSearch();
    if (profile.Edit) {
        const std::size_t row = rows.size() > 1 ? 1 : 0;
        return ProfileEdit(ours, corpus.Ids[row], EditedTexts(rows[row].Html), profile.Seconds);
    }
    TFts synced(folder + "/fts-synced.db", "FULL");
    if (check) {
        fts.Fill("tfull", corpus.Bodies);
    } else {
        t0 = Clock::now();
        synced.Fill("tfull", corpus.Bodies);
        ftsBuild.FullSynced = Ms(t0, Clock::now());
    }
    t0 = Clock::now();
    fts.Fill("tnone", corpus.Bodies);
    ftsBuild.None = Ms(t0, Clock::now());
    const TVocabulary vocabulary = Analyse(rows);
    if (!check) std::printf("vocabulary: %zu distinct words\n", vocabulary.Df.size());
    std::mt19937 random(seed + 1);
    const std::vector<TQuery> queries = DrawQueries(vocabulary, random, check ? 15 : 30);
    const std::vector<TNamedQuery> named = NamedQueries(vocabulary, random);

    if (!profile.Class.empty()) return Profile(ours, fts, queries, named, profile);
    if (check) return CheckAgreement(ours, fts, queries, named, rows.size());

    TGoals goals;
    ReportBuild(build, ftsBuild, corpus, folder, goals);
    ReportIndexSize(ours, fts, folder);
    TimeDrawnQueries(ours, fts, queries, goals);
    TimeGoalQueries(ours, fts, named, goals);
    TimeEdits(ours, fts, synced, corpus, goals);
    goals.Print(rows.size(), corpusName);
    return 0;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_wordindex_vs_fts5 [--corpus distinct|synthetic|fortunes] [--size N | --check N] [--seed S]\n"
    "                               [--folder F] [--profile[-walk] CLASS SECONDS] [--profile-build SECONDS]\n"
    "                               [--profile-edit SECONDS]\n"
    "                               [--no-fastbins] [--help]\n"
    "  distinct (the default): fortune sentences recombined, every text different, a growing vocabulary;\n"
    "  the goals are set for it. --check N compares the rows both stores find on a synthetic corpus.\n"
    "  Files go to a new folder under TMPDIR (or /tmp), removed at the end, or to --folder F, kept.\n";

int main(int argc, char** argv) {
    platform::UseHugePagesForTheHeap();
    std::string corpus = "distinct", folder;
    std::int32_t size = 10000;
    unsigned seed = 20261214;
    bool check = false;
    TProfile profile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if ((arg == "--size" || arg == "--check") && i + 1 < argc) {
            size = std::max(2, std::atoi(argv[++i]));
            check = check || arg == "--check";
        } else if (arg == "--corpus" && i + 1 < argc) {
            corpus = argv[++i];
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else if (arg == "--no-fastbins") {
            mallopt(M_MXFAST, 0);
        } else if ((arg == "--profile" || arg == "--profile-walk") && i + 2 < argc) {
            profile.Walk = arg == "--profile-walk";
            profile.Class = argv[++i];
            profile.Seconds = std::atof(argv[++i]);
        } else if ((arg == "--profile-build" || arg == "--profile-edit") && i + 1 < argc) {
            profile.Build = arg == "--profile-build";
            profile.Edit = arg == "--profile-edit";
            profile.Seconds = std::atof(argv[++i]);
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (check) corpus = "synthetic";
    if (corpus != "synthetic" && corpus != "fortunes" && corpus != "distinct") Die("unknown corpus " + corpus);
    const bench::TScratchFolder scratch("dravona-vs-fts5", folder);
    engine::StartEngineSession();
    std::filesystem::create_directories(scratch.Path() + "/private");
    engine::SetPrivateDirectory(scratch.Path() + "/private");
    int rc = 0;
    try {
        rc = Run(scratch.Path(), corpus, size, seed, check, profile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wordindex_vs_fts5: %s\n", e.what());
        rc = 2;
    }
    engine::EndEngineSession();
    return rc;
}

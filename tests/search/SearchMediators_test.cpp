// The index and search mediators on a new user's folder made by the shipped-data tool: the first
// open builds the index, the hooks keep it equal to a fresh build as the journal module drives
// them, word counts reach the journal, and the searches mark exactly their entries.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "engine/dataset/TableLockGuard.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/files/WinFile.h"
#include "platform/db/Field.h"
#include "search/DravIndexMed.h"
#include "search/DravSearchMed.h"
#include "search/EntryIdSet.h"
#include "search/RebuildSearchIndex.h"
#include "search/SearchMarks.h"
#include "search/index/MakeDictionary.h"
#include "search/query/SearchDictionary.h"
#include "search/words/WordIndexErrors.h"
#include "tests/search/support/WordIndexReference.h"
#include "tests/support/ChildProcess.h"
#include "tools/datagen/DataGen.h"

namespace search::testsupport {
namespace {

constexpr std::int32_t kDescription = 1;

std::string FileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class MediatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        { engine::TStrataEngine ending; }
        engine_ = std::make_unique<engine::TStrataEngine>();
        char pattern[] = "/tmp/dravona-mediators-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        engine::StartEngineSession();
        std::filesystem::create_directories(folder_ + "/private");
        engine::SetPrivateDirectory(folder_ + "/private");
        user_ = folder_ + "/" + userFolder_ + "/";
        datagen::MakeUserTables(user_);
        journal_ = user_ + "Journal";
        labels_ = user_ + "Labels";
        textIndex_ = user_ + "Text index";
        owner_ = std::make_unique<platform::TComponent>(nullptr);
        jText_ = Table(journal_, "TextField.DAT", "ndxDescriptionID");
        jDreams_ = Table(journal_, "Journal.DAT", "ndxJournalID");
        labelTable_ = Table(labels_, "Dream2Label.DAT", "");
    }
    void TearDown() override {
        journal::UiHooks().ProcessMessages = [](bool) {};
        owner_.reset();
        engine_.reset();
        engine::EndEngineSession();
        std::filesystem::remove_all(folder_);
    }

    engine::TStrataTable* Table(const std::string& folder, const std::string& name, const std::string& index) {
        auto* t = new engine::TStrataTable(owner_.get());
        t->SetDatabaseName(folder);
        t->SetTableName(name);
        if (!index.empty()) t->SetIndexName(index);
        t->Open();
        return t;
    }

    std::int32_t Entry(int type, int lucid = 0, int psi = 0, int incubation = 0) {
        jDreams_->Append();
        jDreams_->FieldByName("Date")->SetAsDateTime(45000.0);
        jDreams_->FieldByName("JournalType")->SetAsInteger(type);
        if (lucid != 0) jDreams_->FieldByName("LucidRating")->SetAsInteger(lucid);
        if (psi != 0) jDreams_->FieldByName("PsiRating")->SetAsInteger(psi);
        if (incubation != 0) jDreams_->FieldByName("IncubationRating")->SetAsInteger(incubation);
        jDreams_->Post();
        return jDreams_->FieldByName("JournalID")->AsInteger();
    }
    void Label(std::int32_t dream, int type, int label) {
        labelTable_->Append();
        labelTable_->FieldByName("DreamID")->SetAsInteger(dream);
        labelTable_->FieldByName("TypeID")->SetAsInteger(type);
        labelTable_->FieldByName("LabelID")->SetAsInteger(label);
        labelTable_->Post();
    }

    void OpenMediators() {
        index_ = new TDravIndexMed(owner_.get());
        index_->JournalHooks.TextTableEmpty = [this] {
            jText_->Refresh();
            return jText_->IsEmpty();
        };
        index_->JournalHooks.CloseDreamTable = [this] { ++closed_; };
        index_->JournalHooks.OpenDreamTable = [this] { ++opened_; };
        index_->IndexModule().SetMakeProgress([this](TMakeDictionary* maker) { makers_.push_back(maker != nullptr); });
        index_->OnProcessed = [this](TDravIndexMed*, const std::string& message) { messages_.push_back(message); };
        index_->OnRefreshDisplayTable = [this] { ++refreshes_; };
        index_->Open(journal_, textIndex_, kDescription);
        search_ = new TDravSearchMed(owner_.get());
        search_->JournalHooks.ApplyListFilter = [this](bool results, bool diary) { filters_.push_back({results, diary}); };
        search_->SearchModule().OnDiagnostic = [this](const std::string& line) { diagnostics_.push_back(line); };
        search_->Open(journal_, labels_, textIndex_, kDescription);
    }

    // A description of the entry, written while no index exists (no hooks run).
    void AppendTextBeforeTheIndex(std::int32_t journalId, const std::string& html) {
        jText_->Append();
        jText_->FieldByName("JournalID")->SetAsInteger(journalId);
        jText_->FieldByName("ChapterID")->SetAsInteger(kDescription);
        jText_->FieldByName("Description")->SetAsString(html);
        jText_->Post();
    }
    // As the journal module does before each hook.
    void Sync() {
        if (!index_->IsActive()) return;
        index_->RefreshTextTable();
        jText_->Refresh();
        if (!jText_->IsEmpty()) index_->TextTable()->GotoCurrent(*jText_);
    }
    std::int32_t PostText(std::int32_t journalId, std::int32_t chapter, const std::string& html) {
        Sync();
        index_->BeforeInsert();
        jText_->Append();
        jText_->FieldByName("JournalID")->SetAsInteger(journalId);
        jText_->FieldByName("ChapterID")->SetAsInteger(chapter);
        jText_->FieldByName("Description")->SetAsString(html);
        jText_->Post();
        Sync();
        index_->AfterPost();
        return jText_->FieldByName("DescriptionID")->AsInteger();
    }
    void EditText(std::int32_t id, const std::string& html) {
        ASSERT_TRUE(jText_->FindKey({platform::Variant(id)}));
        Sync();
        index_->BeforeEdit();
        jText_->Edit();
        jText_->FieldByName("Description")->SetAsString(html);
        jText_->Post();
        Sync();
        index_->AfterPost();
    }
    void DeleteText(std::int32_t id) {
        ASSERT_TRUE(jText_->FindKey({platform::Variant(id)}));
        Sync();
        index_->BeforeDelete();
        jText_->Delete();
        index_->RefreshTextTable();
        index_->AfterDelete();
    }

    std::set<std::int32_t> Marked(int type) {
        jDreams_->Refresh();
        std::set<std::int32_t> ids;
        for (jDreams_->First(); !jDreams_->Eof(); jDreams_->Next())
            if (jDreams_->FieldByName("JournalType")->AsInteger() == type &&
                jDreams_->FieldByName("SearchResult")->AsInteger() == 1)
                ids.insert(jDreams_->FieldByName("JournalID")->AsInteger());
        return ids;
    }
    // Four dreams: "moon" finds the first three, "sun" the last two.
    std::array<std::int32_t, 4> MoonAndSun() {
        const std::array<std::int32_t, 4> ids{Entry(1), Entry(1), Entry(1), Entry(1)};
        PostText(ids[0], kDescription, "<p>moon</p>");
        PostText(ids[1], kDescription, "<p>full moon</p>");
        PostText(ids[2], kDescription, "<p>moon and sun</p>");
        PostText(ids[3], kDescription, "<p>sun</p>");
        return ids;
    }
    int WordCount(std::int32_t journalId) {
        jDreams_->Refresh();
        EXPECT_TRUE(jDreams_->FindKey({platform::Variant(static_cast<int>(journalId))}));
        return jDreams_->FieldByName("WordCount")->AsInteger();
    }
    std::vector<TTextRow> Rows() {
        std::vector<TTextRow> rows;
        jText_->Refresh();
        for (jText_->First(); !jText_->Eof(); jText_->Next())
            rows.push_back({jText_->FieldByName("DescriptionID")->AsInteger(), jText_->FieldByName("Description")->AsString()});
        return rows;
    }
    void ExpectIndexEqualsReference() {
        engine::TStrataTable words;
        words.SetDatabaseName(textIndex_);
        words.SetTableName(kWordsTableName);
        words.Open();
        EXPECT_EQ(WithoutLikeness(ReadWordsTable(words, 1)), AsStored(ReferenceIndex(Rows(), 2, 20)));
    }

    std::unique_ptr<engine::TStrataEngine> engine_;
    std::string userFolder_ = "user";  // the user's folder below folder_ (Windows-1252)
    std::string folder_, user_, journal_, labels_, textIndex_;
    std::unique_ptr<platform::TComponent> owner_;
    engine::TStrataTable* jText_ = nullptr;
    engine::TStrataTable* jDreams_ = nullptr;
    engine::TStrataTable* labelTable_ = nullptr;
    TDravIndexMed* index_ = nullptr;
    TDravSearchMed* search_ = nullptr;
    std::vector<bool> makers_;
    std::vector<std::string> messages_;
    std::vector<std::string> diagnostics_;
    std::vector<std::pair<bool, bool>> filters_;
    int refreshes_ = 0, closed_ = 0, opened_ = 0;
};

TEST_F(MediatorTest, FirstOpenBuildsSilentlyWithoutTextAndWithProgressWithText) {
    OpenMediators();
    EXPECT_TRUE(index_->IndexModule().Built());
    // Bound at creation, unbound for the silent build, bound again after it.
    EXPECT_EQ(makers_, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(opened_, 1);
}

// A user named outside ASCII: the word index's folder is made in the user's own folder, under
// the name the file system gives it (UTF-8), and is the user's alone; nothing spelled in the
// stored bytes appears beside the user's folder.
struct TUserName {
    const char* Stored;  // Windows-1252, as the journal holds it
    const char* System;  // UTF-8, as the file system lists it
};
void PrintTo(const TUserName& name, std::ostream* out) { *out << name.System; }

class MediatorUserNameTest : public MediatorTest, public ::testing::WithParamInterface<TUserName> {
protected:
    MediatorUserNameTest() { userFolder_ = std::string("Dreamers/") + GetParam().Stored; }
};

TEST_P(MediatorUserNameTest, TheIndexFolderIsMadeOnceInsideTheUsersOwnFolder) {
    const auto dream = Entry(1);
    AppendTextBeforeTheIndex(dream, "<p>flying over water</p>");
    OpenMediators();
    ASSERT_TRUE(index_->IndexModule().Built());
    search_->Search("water", false);
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{dream}));

    std::vector<std::string> users;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/Dreamers"))
        users.push_back(entry.path().filename().string());
    EXPECT_EQ(users, std::vector<std::string>{GetParam().System});
    const std::string user = folder_ + "/Dreamers/" + GetParam().System;
    for (const std::string& folder : {user, user + "/Text index"}) {
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(user + "/Text index/" + kWordsTableName));
}

INSTANTIATE_TEST_SUITE_P(Names, MediatorUserNameTest,
                         ::testing::Values(TUserName{"Zo\xEB Brandt", "Zo\xC3\xAB Brandt"},
                                           // Windows-1252 beyond Latin-1 (the stored form of Жанна)
                                           TUserName{"\x8E" "anna Orlova", "\xC5\xBD" "anna Orlova"},
                                           // the stored form of Νίκος Παππάς
                                           TUserName{"N\xEDkos Papp\xE1s", "N\xC3\xADkos Papp\xC3\xA1s"}));

TEST_F(MediatorTest, FirstOpenWithTextShowsProgress) {
    const auto dream = Entry(1);
    AppendTextBeforeTheIndex(dream, "<p>flying over water</p>");
    OpenMediators();
    EXPECT_EQ(makers_, (std::vector<bool>{true, true, true}));
    search_->Search("water", false);
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{dream}));
}

TEST_F(MediatorTest, HooksKeepTheIndexAndWordCounts) {
    OpenMediators();
    const auto dream = Entry(1);
    messages_.clear();
    const auto title = PostText(dream, -10, "<p>Night sea</p>");
    EXPECT_EQ(messages_, (std::vector<std::string>{"2 DiskInserts, 0 DiskEdits, 0 DiskDeletes"}));
    EXPECT_EQ(refreshes_, 0);
    const auto text = PostText(dream, kDescription, "<p>The sea was <b>green</b> and calm.</p>");
    EXPECT_EQ(refreshes_, 1);
    EXPECT_EQ(WordCount(dream), 6);
    EditText(text, "<p>A blue sea.</p>");
    EXPECT_EQ(WordCount(dream), 3);
    ExpectIndexEqualsReference();
    const auto other = Entry(1);
    const auto second = PostText(other, kDescription, "<p>one two three four</p>");
    DeleteText(second);
    // The deleted text's count stays with the entry.
    EXPECT_EQ(WordCount(other), 4);
    EditText(title, "<p>Dark night sea</p>");
    ExpectIndexEqualsReference();
}

TEST_F(MediatorTest, WordSearchMarksEachEntryOnceAndKeepsTypesApart) {
    OpenMediators();
    const auto dream = Entry(1);
    const auto other = Entry(1);
    const auto diary = Entry(2);
    PostText(dream, -10, "<p>Castle</p>");
    PostText(dream, kDescription, "<p>A castle in the clouds</p>");
    PostText(other, kDescription, "<p>No such thing</p>");
    PostText(diary, -20, "<p>Visited a castle</p>");
    search_->Search("castle", false);
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{dream}));
    EXPECT_EQ(Marked(2), std::set<std::int32_t>{});
    EXPECT_EQ(filters_.back(), (std::pair<bool, bool>{true, false}));
    ASSERT_EQ(search_->FoundWords().Count(), 1);
    EXPECT_EQ(search_->FoundWords().Strings(0), "CASTLE");
    search_->Search("cast*", true);
    EXPECT_EQ(Marked(2), (std::set<std::int32_t>{diary}));
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{dream}));
    search_->Search("thing", false);
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{other}));
    EXPECT_EQ(Marked(2), (std::set<std::int32_t>{diary}));
    EXPECT_EQ(diagnostics_.front(), "SearchDict.Search(castle)");
    EXPECT_EQ(diagnostics_[1], "Finished searching");
    EXPECT_EQ(diagnostics_[2], "Calling SetSearchResultFiltering");
}

// A word search tells each of its parts as it ends, in order; the marks that change are known
// before the first is written, and a search that changes none still tells both mark parts, as a
// rating search tells its own.
TEST_F(MediatorTest, AWordSearchTellsItsPartsInOrder) {
    OpenMediators();
    PostText(Entry(1), kDescription, "<p>A lantern</p>");
    std::vector<std::string> parts;
    search_->SearchModule().OnPart = [&](const char* part) { parts.push_back(part); };
    MarkStepHook() = [&] { parts.push_back("step"); };
    search_->Search("lantern", false);
    const std::vector<std::string> changing = {"opened", "searched", "gathered", "marks read", "step", "marked"};
    EXPECT_EQ(parts, changing);
    parts.clear();
    search_->Search("lantern", false);
    EXPECT_EQ(parts, (std::vector<std::string>{"opened", "searched", "gathered", "marks read", "marked"}));
    parts.clear();
    search_->PsiSearch();
    MarkStepHook() = nullptr;
    EXPECT_EQ(parts, (std::vector<std::string>{"marks read", "step", "marked"}));
}

TEST_F(MediatorTest, RatingAndLabelSearches) {
    OpenMediators();
    const auto none = Entry(1);
    const auto lucid2 = Entry(1, 2);
    const auto lucid5 = Entry(1, 5, 1);
    const auto incubated = Entry(1, 0, 0, 3);
    (void)none;
    search_->LucidSearch("");
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{lucid2, lucid5}));
    search_->LucidSearch(" 3 ");
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{lucid5}));
    search_->LucidSearch("0");  // nothing at all, the marks stay
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{lucid5}));
    search_->LucidSearch("12");
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{lucid2, lucid5}));
    search_->PsiSearch();
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{lucid5}));
    search_->IncubatedSearch();
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{incubated}));

    Label(lucid2, -20, 7);
    Label(incubated, -20, 7);
    Label(lucid5, -20, 8);
    Label(none, -30, 7);
    // Called through lambdas, not member pointers: GCC 12's undefined-behaviour check of a call
    // through a member pointer at -Og tests the function's code address as if it were the fixture.
    const std::function<void(std::int32_t)> searches[] = {[this](std::int32_t id) { search_->ThemeSearch(id); },
                                                          [this](std::int32_t id) { search_->MainSearch(id); },
                                                          [this](std::int32_t id) { search_->SubSearch(id); }};
    for (const auto& search : searches) {
        search(7);
        EXPECT_EQ(Marked(1), (std::set<std::int32_t>{lucid2, incubated}));
    }
    EXPECT_TRUE(search_->IsLabelUsed(-20, 8));
    EXPECT_TRUE(search_->IsLabelUsed(-30, 7));
    EXPECT_FALSE(search_->IsLabelUsed(-30, 8));
    EXPECT_EQ(LucidMinimum("x"), 1);
    EXPECT_EQ(LucidMinimum("9"), 9);
}

// A guest may change nothing: every kind of search a guest starts, found or failed, leaves the
// journal's files as they were, byte for byte (the owner's marks of the last search too), and
// its results live in memory, each search's replacing those of the one before of its type.
TEST_F(MediatorTest, AGuestsSearchesWriteNothingToTheJournal) {
    OpenMediators();
    const auto hidden = Entry(1, 3);
    const auto shown = Entry(1, 0, 1);
    const auto diary = Entry(2);
    PostText(hidden, kDescription, "<p>the secret garden</p>");
    PostText(shown, kDescription, "<p>the harbour</p>");
    PostText(diary, kDescription, "<p>a secret note</p>");
    Label(hidden, -20, 7);
    Label(diary, -20, 7);
    ASSERT_TRUE(jDreams_->FindKey({platform::Variant(static_cast<int>(hidden))}));
    jDreams_->Edit();
    jDreams_->FieldByName("Hidden")->SetAsInteger(1);
    jDreams_->Post();
    search_->Search("harbour", false);  // the owner's last search
    const std::set<std::int32_t> ownersMarks = Marked(1);
    ASSERT_EQ(ownersMarks, (std::set<std::int32_t>{shown}));
    const auto files = [this] {
        std::map<std::string, std::string> bytes;
        for (const auto& entry : std::filesystem::directory_iterator(journal_))
            if (entry.path().filename().string().rfind("Journal.", 0) == 0)
                bytes[entry.path().filename().string()] = FileBytes(entry.path().string());
        return bytes;
    };
    const std::map<std::string, std::string> before = files();
    ASSERT_EQ(before.size(), 3u);

    search_->KeepResultsInMemory(true);
    EXPECT_TRUE(search_->ResultsInMemory());
    // The found entries of the journal type, among the entries of that type.
    const auto found = [&](int type) {
        std::set<std::int32_t> ids;
        for (const std::int32_t id : type == 1 ? std::vector<std::int32_t>{hidden, shown} : std::vector<std::int32_t>{diary})
            if (search_->Found(type, id)) ids.insert(id);
        return ids;
    };
    struct TCase {
        const char* what;
        std::function<void()> search;
        std::set<std::int32_t> dreams, diaries;
    };
    const std::vector<TCase> cases = {
        {"a word only a hidden dream holds", [this] { search_->Search("garden", false); }, {hidden}, {}},
        {"a word of a dream and a diary entry", [this] { search_->Search("secret", false); }, {hidden}, {}},
        {"the same word in the diary", [this] { search_->Search("secret", true); }, {hidden}, {diary}},
        {"a theme", [this] { search_->ThemeSearch(7); }, {hidden}, {diary}},
        {"a lucid rating", [this] { search_->LucidSearch("2"); }, {hidden}, {diary}},
        {"psi", [this] { search_->PsiSearch(); }, {shown}, {diary}},
        {"a query that fails", [this] { EXPECT_ANY_THROW(search_->Search("a near", false)); }, {}, {diary}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.search();
        EXPECT_EQ(found(1), c.dreams);
        EXPECT_EQ(found(2), c.diaries);
        EXPECT_TRUE(files() == before) << "the journal's files changed";
    }
    EXPECT_EQ(Marked(1), ownersMarks);
}

// Every search changes its marks under the journal's whole-table lock: inside the marks'
// transaction a record lock per entry changed would stay held to the end.
TEST_F(MediatorTest, EverySearchMarksUnderTheJournalsTableLock) {
    OpenMediators();
    const auto dream = Entry(1, 3);
    Label(dream, -20, 7);
    PostText(dream, kDescription, "<p>owl</p>");
    engine::TStrataTable& journal = *search_->SearchModule().DreamTable();
    int changes = 0, unlocked = 0;
    MarkStepHook() = [&] {
        ++changes;
        if (!journal.Handle()->TableLocked()) ++unlocked;
    };
    // The dream is marked and cleared in turn: each search changes one mark.
    const std::function<void()> searches[] = {
        [&] { search_->Search("owl", false); }, [&] { search_->PsiSearch(); },       [&] { search_->ThemeSearch(7); },
        [&] { search_->IncubatedSearch(); },    [&] { search_->LucidSearch("2"); }, [&] { search_->PsiSearch(); },
    };
    for (const auto& search : searches) search();
    MarkStepHook() = nullptr;
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(unlocked, 0);
}

TEST_F(MediatorTest, FailedQueryReleasesEveryLock) {
    OpenMediators();
    const auto dream = Entry(1);
    PostText(dream, kDescription, "<p>a bird</p>");
    search_->Search("bird", false);
    ASSERT_EQ(Marked(1), (std::set<std::int32_t>{dream}));
    try {
        search_->Search("bird and (", false);
        ADD_FAILURE() << "no error";
    } catch (const EStException& e) {
        EXPECT_EQ(e.ErrorCode(), wiMissingString);
    }
    // The old marks are gone, the found words kept, and another program gets all three tables.
    EXPECT_EQ(Marked(1), std::set<std::int32_t>{});
    EXPECT_EQ(search_->FoundWords().Count(), 1);
    EXPECT_FALSE(search_->SearchModule().WordsTable()->Active());
    ::testsupport::TChildProcess child(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/search_lock_program",
                                     {user_, folder_ + "/child"});
    EXPECT_EQ(child.ReadLine(20000), "locks 1 1 1");
    // The child does see a lock that is held.
    jDreams_->LockTable();
    ::testsupport::TChildProcess blocked(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/search_lock_program",
                                         {user_, folder_ + "/child2"});
    EXPECT_EQ(blocked.ReadLine(20000), "locks 0 1 1");
    jDreams_->UnlockTable();
}

TEST_F(MediatorTest, AfterACancelledBuildTextsSaveAndTheNextOpenBuilds) {
    const auto dream = Entry(1);
    jText_->Append();
    jText_->FieldByName("JournalID")->SetAsInteger(dream);
    jText_->FieldByName("ChapterID")->SetAsInteger(kDescription);
    jText_->FieldByName("Description")->SetAsString("<p>early text</p>");
    jText_->Post();
    {
        TDravIndexMed cancelled(nullptr);
        // As the progress window's Cancel does.
        cancelled.IndexModule().MakeDict()->OnReading = [](TAbstractDictionary* d) { d->AddStatus(stAbort); };
        cancelled.Open(journal_, textIndex_, kDescription);
        EXPECT_FALSE(cancelled.IndexModule().Built());
        cancelled.BeforeInsert();  // does nothing: no complete index
        cancelled.AfterPost();
    }
    OpenMediators();
    EXPECT_TRUE(index_->IndexModule().Built());
    search_->Search("early", false);
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{dream}));
}

TEST_F(MediatorTest, NestedSearchDuringMarkingReturnsAtOnce) {
    OpenMediators();
    const auto a = Entry(1);
    const auto b = Entry(1);
    PostText(a, kDescription, "<p>moon</p>");
    PostText(b, kDescription, "<p>moon</p>");
    int nested = 0;
    journal::UiHooks().ProcessMessages = [&](bool userInput) {
        EXPECT_FALSE(userInput);
        ++nested;
        search_->Search("sun", false);
        search_->Close();
    };
    search_->Search("moon", false);
    // The pump turns before the first gain (and again only after a while).
    EXPECT_GE(nested, 1);
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{a, b}));
    EXPECT_EQ(std::count_if(diagnostics_.begin(), diagnostics_.end(),
                            [](const std::string& l) { return l.find("ignored") != std::string::npos; }),
              2 * nested);
}

// The marks a search leaves are exactly the entries it found, whatever the marks before: a result
// that shrinks, grows, or keeps some entries and changes others; small results beside a journal
// of many entries (each entry looked up) and large ones (the journal read through).
TEST_F(MediatorTest, MarksAfterASearchAreExactlyItsEntriesAsTheResultShrinksAndGrows) {
    OpenMediators();
    const auto d1 = Entry(1), d2 = Entry(1), d3 = Entry(1), d4 = Entry(1), d5 = Entry(1), d6 = Entry(1);
    const auto x1 = Entry(2);
    std::set<std::int32_t> fillers;
    for (int i = 0; i < 40; ++i) {
        fillers.insert(Entry(1));
        PostText(*fillers.rbegin(), kDescription, "<p>filler</p>");
    }
    std::set<std::int32_t> fillersAndSky = fillers;
    fillersAndSky.insert(d3);
    fillersAndSky.insert(d5);
    PostText(d1, kDescription, "<p>river boat</p>");
    PostText(d2, kDescription, "<p>a river</p>");
    PostText(d3, -10, "<p>River</p>");
    PostText(d3, kDescription, "<p>the sky</p>");
    PostText(d4, kDescription, "<p>boat</p>");
    PostText(d5, kDescription, "<p>sky</p>");
    PostText(d6, kDescription, "<p>nothing here</p>");
    PostText(x1, -20, "<p>river boat</p>");
    const struct {
        const char* query;
        std::set<std::int32_t> marked;
    } searches[] = {
        {"river", {d1, d2, d3}},
        {"river and boat", {d1}},
        {"river or boat or sky", {d1, d2, d3, d4, d5}},
        {"sky", {d3, d5}},
        {"boat or nothing", {d1, d4, d6}},
        {"boat or nothing", {d1, d4, d6}},
        {"dragon", {}},
        {"here", {d6}},
        {"filler", fillers},
        {"filler or sky", fillersAndSky},
        {"river", {d1, d2, d3}},
        {"sky or filler", fillersAndSky},
        {"here", {d6}},
    };
    for (const auto& search : searches) {
        SCOPED_TRACE(search.query);
        search_->Search(search.query, false);
        EXPECT_EQ(Marked(1), search.marked);
        EXPECT_EQ(Marked(2), std::set<std::int32_t>{});
    }
    search_->Search("boat", true);
    EXPECT_EQ(Marked(2), (std::set<std::int32_t>{x1}));
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{d6}));

    // An entry deleted while it carries a mark leaves its record's slot behind, and its text is
    // still found: the pass through the journal meets neither as an entry.
    search_->Search("filler", false);
    const std::int32_t gone = *fillers.begin();
    ASSERT_TRUE(jDreams_->FindKey({platform::Variant(static_cast<int>(gone))}));
    jDreams_->Delete();
    fillers.erase(gone);
    for (const auto& search : {std::pair<const char*, std::set<std::int32_t>>{"filler", fillers},
                               {"here", {d6}},
                               {"filler or here", [&] {
                                    std::set<std::int32_t> all = fillers;
                                    all.insert(d6);
                                    return all;
                                }()}}) {
        SCOPED_TRACE(search.first);
        search_->Search(search.first, false);
        EXPECT_EQ(Marked(1), search.second);
    }
}

// Marks given to and taken from most of a journal larger than its record cache: the pass that
// reads the marks leaves its records to the change, which found none of the first ones in a cache
// of its normal size and read them all again; after it the cache is back at that size.
TEST_F(MediatorTest, MarksOnMostOfAJournalLargerThanItsRecordCacheReadEachEntryOnce) {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 600; ++i) ids.push_back(Entry(1));
    engine::TDataFile& file = *jDreams_->Handle();
    file.SetCacheCapacityLimit(50);
    file.ReleaseHeldRecords();
    engine::TTableLockGuard lock(*jDreams_);
    platform::TField* const fields[] = {jDreams_->FieldByName("JournalID")};
    file.ResetIoCounters();
    ASSERT_TRUE(ScanIntegerFields(*jDreams_, fields, [](std::uint32_t, const std::int32_t*) {}));
    const std::uint64_t pass = file.IoCounters().RecordsRead;
    for (const std::vector<std::int32_t>& marked : {ids, std::vector<std::int32_t>(ids.begin(), ids.begin() + 10)}) {
        SCOPED_TRACE(marked.size());
        file.ResetIoCounters();
        ReplaceMarks(*jDreams_, 1, marked, true, {});
        EXPECT_LE(file.IoCounters().RecordsRead, pass + 1) << file.IoCounters().RecordReads;
        EXPECT_LE(file.CachedRecordCount(), 50u);
        EXPECT_EQ(Marked(1), std::set<std::int32_t>(marked.begin(), marked.end()));
    }
}

// Two programs search the same journal at once, again and again: each finds, while its search
// still holds the journal, exactly its own entries marked, and neither meets an error.
TEST_F(MediatorTest, TwoProgramsSearchingAtOnceEachEndWithTheirOwnMarks) {
    OpenMediators();
    const auto [a, b, c, d] = MoonAndSun();
    auto line = [](std::initializer_list<std::int32_t> ids) {
        std::string text = "marks";
        for (std::int32_t id : ids) text += " " + std::to_string(id);
        return text;
    };
    const std::string moon = line({a, b, c}), sun = line({c, d});
    constexpr int kRounds = 25;
    ::testsupport::TChildProcess first(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/search_marks_program",
                                       {user_, folder_ + "/first", "moon", "rounds", std::to_string(kRounds)});
    ::testsupport::TChildProcess second(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/search_marks_program",
                                        {user_, folder_ + "/second", "sun", "rounds", std::to_string(kRounds)});
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(first.ReadLine(60000), moon) << "round " << i;
        EXPECT_EQ(second.ReadLine(60000), sun) << "round " << i;
    }
    EXPECT_EQ(first.Wait(60000), 0);
    EXPECT_EQ(second.Wait(60000), 0);
    const std::set<std::int32_t> marked = Marked(1);
    EXPECT_TRUE(marked == (std::set<std::int32_t>{a, b, c}) || marked == (std::set<std::int32_t>{c, d}));
}

// A program killed while it changes the marks, at every step of it (after each mark it changed,
// before and after each write and each flush to the disk), leaves the marks of the search before
// it or those of its own search, never a mix.
TEST_F(MediatorTest, ASearchKilledWhileMarkingLeavesTheOldMarksOrTheNew) {
    OpenMediators();
    const auto [a, b, c, d] = MoonAndSun();
    const std::set<std::int32_t> moon{a, b, c}, sun{c, d};
    int killed = 0, newMarks = 0;
    for (const char* step : {"mark", "killat", "killafter", "killatsync", "killaftersync"}) {
        for (int k = 1; k <= 400; ++k) {
            SCOPED_TRACE(std::string(step) + " " + std::to_string(k));
            search_->Search("moon", false);
            ASSERT_EQ(Marked(1), moon);
            ::testsupport::TChildProcess child(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/search_marks_program",
                                               {user_, folder_ + "/child", "sun", "kill", step, std::to_string(k)});
            EXPECT_EQ(child.ReadLine(60000), "searching");
            const bool done = child.ReadLine(60000) == "done";
            const int status = child.Wait(60000);
            const std::set<std::int32_t> marked = Marked(1);
            if (done) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(marked, sun);
                break;
            }
            EXPECT_EQ(status, -SIGKILL);
            ++killed;
            EXPECT_TRUE(marked == moon || marked == sun) << "a mix of old and new marks";
            if (marked == sun) ++newMarks;
        }
    }
    // The kill came inside the marks' transaction and inside its commit, before and after the
    // point where the new marks stand.
    EXPECT_GT(killed, 10);
    EXPECT_GT(newMarks, 0);
    EXPECT_LT(newMarks, killed);
}

// A rebuild that does not run to its end, for whatever reason, leaves the index in use as it was:
// the word search still answers from it, and nothing of the unfinished build stays behind.
TEST_F(MediatorTest, AnUnfinishedRebuildLeavesTheIndexInUse) {
    OpenMediators();
    const auto dream = Entry(1);
    PostText(dream, kDescription, "<p>harbour lights</p>");
    const std::string blocker = textIndex_ + "/Textfield_index_old.IDX";
    struct TCase {
        const char* what;
        bool throws;
        platform::TFileFaults faults;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    TMakeDictionary* maker = index_->IndexModule().MakeDict();
    platform::TFileFaults writeFails;
    writeFails.FailWriteAt = 3;
    const std::vector<TCase> cases = {
        {"cancelled from the progress window", false, {},
         [maker] { maker->OnReading = [](TAbstractDictionary* d) { d->AddStatus(stAbort); }; },
         [maker] { maker->OnReading = nullptr; }},
        {"a write failing part-way", true, writeFails, [] {}, [] {}},
        {"the old index unable to step aside", true, {}, [&] { std::filesystem::create_directory(blocker); },
         [&] { std::filesystem::remove(blocker); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        {
            platform::TFileFaultScope scope(c.faults);
            if (c.throws)
                EXPECT_ANY_THROW(RebuildSearchIndex(*index_, *search_, journal_, labels_, textIndex_, kDescription));
            else
                EXPECT_NO_THROW(RebuildSearchIndex(*index_, *search_, journal_, labels_, textIndex_, kDescription));
        }
        c.undo();
        EXPECT_TRUE(index_->IndexModule().Built());
        EXPECT_NO_THROW(search_->Search("harbour", false));
        EXPECT_EQ(Marked(1), (std::set<std::int32_t>{dream}));
        ExpectIndexEqualsReference();
        for (const auto& entry : std::filesystem::directory_iterator(textIndex_))
            EXPECT_EQ(entry.path().filename().string().rfind("Textfield_index_", 0), std::string::npos)
                << entry.path();
    }
    // Texts posted after the unfinished rebuilds reach the index in use, and a full rebuild takes it over.
    const auto later = Entry(1);
    PostText(later, kDescription, "<p>harbour fog</p>");
    search_->Search("harbour", false);
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{dream, later}));
    RebuildSearchIndex(*index_, *search_, journal_, labels_, textIndex_, kDescription);
    search_->Search("fog", false);
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{later}));
    ExpectIndexEqualsReference();
}

// Every rebuild of a run numbers its bits from the texts as they are then: texts written since the
// build before may reach past the byte its lists ended in (8 new texts always do, 7 after one may
// not), and a rebuild after 8, after 9 more and after 100 more each take the new texts in.
TEST_F(MediatorTest, EveryRebuildOfARunTakesInTheTextsWrittenSinceTheLast) {
    OpenMediators();
    const auto first = Entry(1);
    PostText(first, kDescription, "<p>harbour</p>");
    RebuildSearchIndex(*index_, *search_, journal_, labels_, textIndex_, kDescription);
    for (const int added : {8, 9, 100}) {
        SCOPED_TRACE(std::to_string(added) + " new texts");
        const auto dream = Entry(1);
        const std::string word = "lantern" + std::to_string(added);
        for (int i = 0; i < added; ++i) PostText(dream, 100 + i, "<p>" + word + " beacon" + std::to_string(i) + "</p>");
        EXPECT_NO_THROW(RebuildSearchIndex(*index_, *search_, journal_, labels_, textIndex_, kDescription));
        ExpectIndexEqualsReference();
        search_->Search(word, false);
        EXPECT_EQ(Marked(1), (std::set<std::int32_t>{dream}));
        search_->Search("harbour", false);
        EXPECT_EQ(Marked(1), (std::set<std::int32_t>{first}));
    }
}

TEST_F(MediatorTest, ARebuildKilledWhileTheNewIndexMovesInLeavesAWholeIndex) {
    // The switch-over moves six files: the three of the index in use aside, the three new ones in.
    // Whichever move the kill follows, the next open finds a whole index without building one.
    OpenMediators();
    const auto first = Entry(1);
    PostText(first, kDescription, "<p>harbour lights</p>");
    for (int killAfter = 1; killAfter <= 6; ++killAfter) {
        SCOPED_TRACE("killed after move " + std::to_string(killAfter));
        // The programs' own view goes, so that another program may move the files; a text it
        // never indexed tells the rebuilt index from the old one.
        delete search_;
        delete index_;
        search_ = nullptr;
        index_ = nullptr;
        const auto dream = Entry(1);
        const std::string word = "lantern" + std::string(1, static_cast<char>('a' + killAfter));
        jText_->Append();
        jText_->FieldByName("JournalID")->SetAsInteger(dream);
        jText_->FieldByName("ChapterID")->SetAsInteger(kDescription);
        jText_->FieldByName("Description")->SetAsString("<p>" + word + "</p>");
        jText_->Post();

        ::testsupport::TChildProcess child(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/search_switch_program",
                                           {user_, folder_ + "/child", std::to_string(killAfter)});
        EXPECT_EQ(child.ReadLine(60000), "building");
        EXPECT_EQ(child.Wait(120000), -SIGKILL);

        makers_.clear();
        OpenMediators();
        EXPECT_EQ(makers_, std::vector<bool>{true}) << "the open built the index again";
        EXPECT_TRUE(index_->IndexModule().Built());
        EXPECT_NO_THROW(search_->Search(word, false));
        EXPECT_EQ(Marked(1), (std::set<std::int32_t>{dream}));
        search_->Search("harbour", false);
        EXPECT_EQ(Marked(1), (std::set<std::int32_t>{first}));
        ExpectIndexEqualsReference();
        for (const auto& entry : std::filesystem::directory_iterator(textIndex_))
            EXPECT_EQ(entry.path().filename().string().rfind("Textfield_index_", 0), std::string::npos)
                << entry.path();
    }
}

TEST_F(MediatorTest, AWordSearchWithoutAnyIndexSaysSoPlainly) {
    OpenMediators();
    const auto dream = Entry(1);
    PostText(dream, kDescription, "<p>harbour lights</p>");
    search_->Search("harbour", false);
    ASSERT_EQ(Marked(1), (std::set<std::int32_t>{dream}));
    // The index files go while the program runs (a user's cleaning, a lost disk folder).
    std::filesystem::remove_all(textIndex_);
    std::filesystem::create_directories(textIndex_);
    try {
        search_->Search("harbour", false);
        ADD_FAILURE() << "no error";
    } catch (const EStException& e) {
        EXPECT_STREQ(e.what(),
                     "The word index is missing. Choose Rebuild Search Index in the Options menu to build it again.");
    }
    // The last search's marks stay; the rebuild the message names brings searches back.
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{dream}));
    RebuildSearchIndex(*index_, *search_, journal_, labels_, textIndex_, kDescription);
    search_->Search("lights", false);
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{dream}));
}

TEST_F(MediatorTest, RebuildReopensTheSearchSideAndAFailedBuildKeepsTextsSaving) {
    OpenMediators();
    const auto dream = Entry(1);
    PostText(dream, kDescription, "<p>old words</p>");
    makers_.clear();
    // A text-index folder that is a file: the build fails, the search side opens again, and the
    // progress window is bound again.
    std::filesystem::remove_all(textIndex_);
    { std::FILE* f = std::fopen(textIndex_.c_str(), "w"); std::fclose(f); }
    EXPECT_ANY_THROW(RebuildSearchIndex(*index_, *search_, journal_, labels_, textIndex_, kDescription));
    EXPECT_TRUE(search_->SearchModule().DreamTable()->Active());
    EXPECT_TRUE(search_->SearchModule().Drm2LabelTable()->Active());
    EXPECT_EQ(makers_, (std::vector<bool>{true, true}));
    EXPECT_FALSE(index_->IndexModule().Built());
    // Texts still save; a search reports the missing index.
    messages_.clear();
    PostText(dream, -10, "<p>title</p>");
    EXPECT_TRUE(messages_.empty());
    EXPECT_ANY_THROW(search_->Search("old", false));
    std::filesystem::remove(textIndex_);
    std::filesystem::create_directories(textIndex_);
    RebuildSearchIndex(*index_, *search_, journal_, labels_, textIndex_, kDescription);
    EXPECT_TRUE(index_->IndexModule().Built());
    search_->Search("old", false);
    EXPECT_EQ(Marked(1), (std::set<std::int32_t>{dream}));
    ExpectIndexEqualsReference();
}

TEST(EntryIdSetTest, IdsOnBothSidesOfTheDenseLimitAndBelowZero) {
    // 16777216 is the last ID kept as a bit; beyond it and below 0 the IDs go to a hash set.
    const std::int32_t ids[] = {0, 1, 7, 16777216, 16777217, 2147483647, -1, -2147483647 - 1};
    TEntryIdSet set;
    for (std::int32_t id : ids) EXPECT_TRUE(set.Insert(id)) << id;
    for (std::int32_t id : ids) {
        EXPECT_TRUE(set.Contains(id)) << id;
        EXPECT_FALSE(set.Insert(id)) << id;
    }
    for (std::int32_t id : {2, 6, 8, 16777215, 16777218, 2147483646, -3}) EXPECT_FALSE(set.Contains(id)) << id;
    const TEntryIdSet fromList({5, 3, 5});
    EXPECT_TRUE(fromList.Contains(3));
    EXPECT_TRUE(fromList.Contains(5));
    EXPECT_FALSE(fromList.Contains(4));
}

}  // namespace
}  // namespace search::testsupport

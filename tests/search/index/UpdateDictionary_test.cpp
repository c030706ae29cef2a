// The incremental update, driven as the journal module drives it: its own entry-text table
// changes a row, and around each change the index side's table is refreshed, moved to the same
// row (GotoCurrent) and the hook called. At checkpoints the words table must equal a fresh build
// and the reference.

#include <gtest/gtest.h>

#include <random>

#include "platform/core/files/WinFile.h"
#include "tests/search/support/WordIndexTestSupport.h"

namespace search::testsupport {
namespace {

// Fixture for tests that change entry rows through one table object while the update dictionary
// reads them through another, text_. Build runs a full index build and then makes update_; from
// there each helper changes one row with the hooks called in order: Sync, the Before hook, the
// change on own_, a refresh, then the After hook. The order matters because the Before hook has to
// see the old text and the After hook the new one. Tests then look at the stored words, the write
// counters or the comparison with a fresh build.
class UpdateDictionaryTest : public WordIndexTest {
protected:
    void SetUp() override {
        WordIndexTest::SetUp();
        // A second table object on the same file as text_, owned by module_. Its index on
        // DescriptionID is what lets the helpers find a row by ID with FindKey.
        own_ = new engine::TStrataTable(module_.get());
        own_->SetDatabaseName(folder_);
        own_->SetTableName("TextField.DAT");
        own_->SetIndexName("ndxDescriptionID");
        own_->Open();
    }

    // Builds the index over the rows so far and makes the update dictionary.
    void Build(std::int32_t minOrdIndex = 1, const std::vector<std::string>& omitted = {}) {
        TMakeDictionary* make = ProgramMake();
        make->SetMinOrdIndex(minOrdIndex);
        make->SetOmitList(omitted);
        make->Execute();
        update_ = ProgramUpdate();
    }

    // Brings text_ to the row own_ stands on. The refresh comes first so that a row just posted
    // through own_ is visible there; with an empty table there is no row to go to, so only the
    // refresh is done.
    void Sync() {
        text_->Refresh();
        if (!own_->IsEmpty()) text_->GotoCurrent(*own_);
    }
    // Chapter 0 means "take the next unused number". The counter starts at 100, so the first such
    // row gets chapter 101, clear of the small numbers tests pass to AddText.
    std::int32_t Insert(const std::string& html, std::int32_t journal = 1, std::int32_t chapter = 0) {
        if (chapter == 0) chapter = ++chapter_;
        Sync();
        update_->BeforeInsert();
        const std::int32_t id = AddText(journal, chapter, html, own_);
        Sync();
        update_->AfterPost();
        return id;
    }
    // The row is posted between two Syncs, so BeforeEdit meets the old text in text_ and AfterPost
    // the new. A failed ASSERT_TRUE leaves only this helper, not the calling test.
    void Edit(std::int32_t id, const std::string& html) {
        ASSERT_TRUE(own_->FindKey({platform::Variant(id)}));
        Sync();
        update_->BeforeEdit();
        own_->Edit();
        own_->FieldByName("Description")->SetAsString(html);
        own_->Post();
        Sync();
        update_->AfterPost();
    }
    void Delete(std::int32_t id) {
        ASSERT_TRUE(own_->FindKey({platform::Variant(id)}));
        Sync();
        update_->BeforeDelete();
        own_->Delete();
        // No GotoCurrent here: the deleted row is gone, and own_ now stands on another row or on
        // none.
        text_->Refresh();
        update_->AfterDelete();
    }
    // BeforeInsert runs but no After hook follows, as when the user gives up. The words table must
    // not change, and the next hook must not be misled by what this one prepared.
    void CancelledInsert(const std::string& html) {
        Sync();
        update_->BeforeInsert();
        own_->Append();
        own_->FieldByName("JournalID")->SetAsInteger(1);
        own_->FieldByName("ChapterID")->SetAsInteger(++chapter_);
        own_->FieldByName("Description")->SetAsString(html);
        own_->Cancel();
    }
    void CancelledEdit(std::int32_t id, const std::string& html) {
        ASSERT_TRUE(own_->FindKey({platform::Variant(id)}));
        Sync();
        update_->BeforeEdit();
        own_->Edit();
        own_->FieldByName("Description")->SetAsString(html);
        own_->Cancel();
    }

    // The live table equals the reference of the rows and a fresh build of them.
    void ExpectEqualsFreshBuild(std::int32_t low = 1) {
        const auto live = ReadWordsTable(*words_, low);
        EXPECT_EQ(WithoutLikeness(live), AsStored(ReferenceIndex(Rows(own_), 2, 20)));
        std::filesystem::create_directories(folder_ + "/fresh");
        engine::TStrataTable fresh;
        fresh.SetDatabaseName(folder_ + "/fresh");
        fresh.SetTableName(kWordsTableName);
        TMakeDictionary make(nullptr);
        make.SetStrictChecking(false);
        make.SetFieldNames({"Description"});
        make.SetIndexFieldName("DescriptionID");
        make.SetMinOrdIndex(update_->MinOrdIndex());
        make.SetMinWordLen(2);
        make.SetWordsTable(&fresh);
        make.OnProcessField = ParserFilter(text_);
        make.SetDataSource(source_);
        make.Execute();
        EXPECT_EQ(live, ReadWordsTable(fresh, low));
        fresh.Close();
    }

    engine::TStrataTable* own_ = nullptr;
    // Null until Build or the test itself sets it, so the helpers that call hooks cannot be used
    // before that.
    TUpdateDictionary* update_ = nullptr;
    int chapter_ = 100;
};

TEST_F(UpdateDictionaryTest, AnEditChangesOnlyTheWordsThatDiffer) {
    const std::int32_t first = AddText(1, 1, "<p>red blue</p>");
    AddText(2, 1, "<p>red</p>");
    Build();
    Edit(first, "<p>blue green</p>");
    EXPECT_EQ(update_->DiskEdits(), 1);    // RED lost the row
    EXPECT_EQ(update_->DiskInserts(), 1);  // GREEN
    EXPECT_EQ(update_->DiskDeletes(), 0);  // BLUE untouched
    const auto stored = Stored();
    EXPECT_EQ(stored.at("RED").Ordinals, (std::set<std::int32_t>{2}));
    EXPECT_EQ(stored.at("GREEN").Ordinals, (std::set<std::int32_t>{first}));
    EXPECT_EQ(stored.at("BLUE").Ordinals, (std::set<std::int32_t>{first}));
    ExpectEqualsFreshBuild();

    // The same two words in other case and with a repeat. The counters run on from the first edit,
    // so unchanged values mean that this edit wrote nothing.
    Edit(first, "<p>Green BLUE green</p>");
    EXPECT_EQ(update_->DiskEdits(), 1);
    EXPECT_EQ(update_->DiskInserts(), 1);
    EXPECT_EQ(update_->DiskDeletes(), 0);
}

// The words an edit changes reach the words table as one unit: a write that fails anywhere in it
// leaves every word as it was, and the edit done again without the failure leaves a fresh build.
TEST_F(UpdateDictionaryTest, AWriteFailingInAnEditsWordsLeavesNoneOfThemChanged) {
    const std::string old = "<p>red blue amber</p>";
    const std::int32_t first = AddText(1, 1, old);
    AddText(2, 1, "<p>red green</p>");
    Build();
    const auto before = Stored();
    // Changes the row without calling hooks, so that the loop can place them itself and can put
    // the old text back without touching the words table.
    auto setText = [&](const std::string& html) {
        ASSERT_TRUE(own_->FindKey({platform::Variant(first)}));
        own_->Edit();
        own_->FieldByName("Description")->SetAsString(html);
        own_->Post();
    };
    bool done = false;
    std::uint64_t k = 1;
    // Fails write 1, then write 2 and so on, until AfterPost gets through. If it made 5 writes, k
    // = 1 to 5 would fail and k = 6 succeed. The bound of 60 only keeps the loop finite.
    for (; !done && k <= 60; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(own_->FindKey({platform::Variant(first)}));
        Sync();
        update_->BeforeEdit();
        setText("<p>green violet</p>");  // RED, BLUE, AMBER out, GREEN in, VIOLET new
        Sync();
        platform::TFileFaults failing;
        failing.FailWriteAt = k;
        try {
            // The scope ends with the try block, so the faults are off again before Stored reads
            // the table.
            platform::TFileFaultScope faults(failing);
            update_->AfterPost();
            done = true;
        } catch (...) {
        }
        if (done) break;
        EXPECT_EQ(Stored(), before);
        // The words table still describes the old text, so restoring the row brings the two back
        // into step for the next round.
        setText(old);
        if (HasFailure()) return;
    }
    EXPECT_TRUE(done);
    // The break skips the increment, so k above 1 proves that at least one write was really made
    // to fail.
    EXPECT_GT(k, 1u);
    ExpectEqualsFreshBuild();
}

TEST_F(UpdateDictionaryTest, DeletingTheLastHolderDeletesTheWord) {
    AddText(1, 1, "<p>alpha beta</p>");
    const std::int32_t second = AddText(2, 1, "<p>beta gamma</p>");
    Build();
    Delete(second);
    EXPECT_EQ(update_->DiskDeletes(), 1);  // GAMMA
    EXPECT_EQ(update_->DiskEdits(), 1);    // BETA
    EXPECT_EQ(Stored().count("GAMMA"), 0u);
    ExpectEqualsFreshBuild();
}

TEST_F(UpdateDictionaryTest, AnInsertAboveHighGrowsTheLists) {
    AddText(1, 1, "<p>one</p>");
    Build();
    update_->ReadProperties();
    EXPECT_EQ(update_->High(), 1);
    std::int32_t last = 0;
    for (int i = 0; i < 40; ++i) last = Insert("<p>one more w" + std::to_string(i) + "</p>");
    EXPECT_EQ(update_->High(), last);
    // With MinOrdIndex 1 a row's bit is its ID minus 1: ID 41 needs bit 40.
    EXPECT_GE(update_->WorkBits()->Max(), last - 1);
    EXPECT_EQ(Stored().at("ONE").WordCount, 41);
    ExpectEqualsFreshBuild();
}

TEST_F(UpdateDictionaryTest, AnOmittedWordGetsNoRecord) {
    AddText(1, 1, "<p>one</p>");
    // The list is in lower case while stored words are in upper case, and the test gives it to the
    // maker only.
    Build(1, {"the"});
    Insert("<p>the cat</p>");
    EXPECT_EQ(Stored().count("THE"), 0u);
    EXPECT_EQ(Stored().count("CAT"), 1u);
}

TEST_F(UpdateDictionaryTest, DelayedWritesNeedAMemoryLimit) {
    Build();
    EXPECT_EQ(update_->MemoryLimit(), 0);
    EXPECT_FALSE(update_->DelayedWrites());
    update_->SetDelayedWrites(true);
    EXPECT_EQ(update_->MemoryLimit(), 100000);
    EXPECT_TRUE(update_->DelayedWrites());
    const std::int32_t id = Insert("<p>later words</p>");
    EXPECT_EQ(Stored().count("LATER"), 0u);  // kept in the cache
    EXPECT_EQ(update_->PendingInserts(), 2);
    int written = 0;
    update_->OnWrite = [&](TAbstractDictionary*) { ++written; };
    // Turning delayed writes off flushes the cache: one OnWrite each for LATER and WORDS.
    update_->SetDelayedWrites(false);
    EXPECT_EQ(written, 2);
    EXPECT_EQ(Stored().at("LATER").Ordinals, (std::set<std::int32_t>{id}));
}

TEST_F(UpdateDictionaryTest, StalePropertiesAndAMovingBase) {
    AddText(1, 1, "<p>low</p>");
    AddText(2, 1, "<p>high</p>");
    // With MinOrdIndex 0 the numbering starts at the lowest ID, here 1. Once row 1 is deleted the
    // lowest is 2, and bits stored from base 1 would no longer fit a base of 2.
    Build(0);
    update_->BeforeInsert();  // reads the Properties
    // Another words table makes them stale; AfterPost does not read them.
    auto* other = new engine::TStrataTable(module_.get());
    update_->SetWordsTable(other);
    update_->SetWordsTable(words_);
    own_->First();
    Sync();
    EXPECT_EQ(DictionaryCode([&] { update_->AfterPost(); }), wiPropertiesNotRead);
    EXPECT_EQ(update_->Status(), 0);

    // Deleting the lowest row with MinOrdIndex 0 would move the numbering: raised after its
    // words were removed.
    EXPECT_EQ(DictionaryCode([&] { Delete(1); }), wiDictionaryInvalidated);
    EXPECT_EQ(Stored().count("LOW"), 0u);
    EXPECT_EQ(Stored(1).at("HIGH").Ordinals, (std::set<std::int32_t>{2}));  // Low is the lowest ID, 1
}

TEST_F(UpdateDictionaryTest, HooksRaiseOnAWordsTableWithoutProperties) {
    AddText(1, 1, "<p>one</p>");
    TMakeDictionary* make = ProgramMake();
    // Aborting the build while it reads leaves the words table without its Properties record.
    make->OnReading = [](TAbstractDictionary* d) { d->AddStatus(stAbort); };
    make->Execute();
    EXPECT_FALSE(HasProperties(*words_));
    update_ = ProgramUpdate();
    EXPECT_EQ(DictionaryCode([&] { update_->BeforeInsert(); }), wiPropertiesNotFound);
}

TEST_F(UpdateDictionaryTest, RemoveOrdinalsTakesRowsOutOfEveryWord) {
    for (int i = 1; i <= 6; ++i) AddText(i, 1, "<p>all w" + std::to_string(i % 3) + " only" + std::to_string(i) + "</p>");
    Build();
    // Called only to read the Properties, which OrdinalRange depends on.
    update_->BeforeInsert();
    TStBits gone(update_->OrdinalRange());
    gone.SetBit(2 - 1);
    gone.SetBit(3 - 1);
    // The rows themselves stay in the entry table, so the reference is made from a filtered list.
    // W2 keeps row 5 and W0 keeps row 6; only ONLY2 and ONLY3 lose their last row.
    update_->RemoveOrdinals(&gone);
    std::vector<TTextRow> rows;
    for (const TTextRow& row : Rows(own_))
        if (row.Id != 2 && row.Id != 3) rows.push_back(row);
    EXPECT_EQ(Stored(), AsStored(ReferenceIndex(rows, 2, 20)));
    EXPECT_EQ(update_->DiskDeletes(), 2);  // ONLY2, ONLY3
    EXPECT_TRUE(HasProperties(*words_));
}


class UpdateRandomTest : public UpdateDictionaryTest, public ::testing::WithParamInterface<bool> {
public:
    void Run(std::uint32_t seed) {
        const bool delayed = GetParam();
        std::mt19937 random(seed);
        // Chosen for edge cases: a one-letter word below the minimum length of 2, one word written
        // both as a raw byte and as a character reference, two long words with the same first 24
        // letters, and a word inside tags.
        const char* vocabulary[] = {"red", "blue", "green", "dream", "wald", "caf\xE9", "caf&#233;", "x", "fly", "house",
                                    "Supercalifragilisticexpialidocious", "Supercalifragilisticexpi", "<b>bold</b>", "sea"};
        auto text = [&] {
            std::string html = "<p>";
            // Zero to six words, so a text may have none at all.
            const int n = static_cast<int>(random() % 7);
            for (int i = 0; i < n; ++i) html += std::string(vocabulary[random() % std::size(vocabulary)]) + " ";
            return html + (random() % 2 ? "</p>" : ".");
        };
        for (int i = 0; i < 8; ++i) AddText(1, i + 1, text());
        Build();
        if (delayed) {
            update_->SetDelayedWrites(true);
            // Replaces the 100000 that SetDelayedWrites fills in with a much smaller limit.
            update_->SetMemoryLimit(3000);
        }
        auto ids = [&] {
            std::vector<std::int32_t> list;
            for (const TTextRow& row : Rows(own_)) list.push_back(row.Id);
            return list;
        };
        for (int step = 1; step <= 120; ++step) {
            const std::vector<std::int32_t> existing = ids();
            const int op = static_cast<int>(random() % 10);
            // Of ten draws, three insert, three edit, two delete and one each cancels an insert or
            // an edit. An empty table forces an insert, since the others need an existing row.
            if (existing.empty() || op < 3) {
                Insert(text());
            } else if (op < 6) {
                Edit(existing[random() % existing.size()], text());
            } else if (op < 8) {
                // A third of the deletes take the first listed row on purpose; the rest pick at
                // random.
                Delete(random() % 3 == 0 ? existing.front() : existing[random() % existing.size()]);
            } else if (op == 8) {
                CancelledInsert(text());
            } else {
                CancelledEdit(existing[random() % existing.size()], text());
            }
            if (step % 40 == 0) {
                SCOPED_TRACE(step);
                if (delayed) update_->FlushWrites();
                ExpectEqualsFreshBuild();
                // Carries on with a new update dictionary, which must work from the stored table
                // alone. The flush above has to come first, or words still in the old one's cache
                // would be missing from the table.
                if (step == 80) {
                    delete update_;
                    update_ = ProgramUpdate();
                    if (delayed) {
                        update_->SetDelayedWrites(true);
                        update_->SetMemoryLimit(3000);
                    }
                }
            }
        }
    }
};

TEST_P(UpdateRandomTest, TheTableStaysEqualToAFreshBuild) {
    for (std::uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        Run(seed);
        if (HasFailure()) return;
        // Gives the next seed an empty folder and tables. SetUp also runs after the last seed, so
        // the framework's own TearDown finds a complete fixture.
        TearDown();
        SetUp();
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, UpdateRandomTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Delayed" : "Direct"; });

}  // namespace
}  // namespace search::testsupport

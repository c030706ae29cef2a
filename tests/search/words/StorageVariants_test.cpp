// The other ways a words table can store its lists (the first bytes in a fixed BytesData field,
// the bit set's own stream form without compression, writes grouped in transactions), a full
// disk while the words are written, and the negative stamps of lists not yet written.

#include <gtest/gtest.h>

#include "engine/base/EngineError.h"
#include "platform/core/files/WinFile.h"
#include "tests/search/support/WordIndexTestSupport.h"

namespace search::testsupport {
namespace {

class StorageVariantsTest : public WordIndexTest {
protected:
    // Gives the lists different densities: "all" is in every row, the w words are shared by some
    // rows, and each rare word belongs to one row. Row 1 gets w7, w10, w13, w16 and w19; row 4
    // also gets rare4.
    void AddRows(int count) {
        for (int i = 1; i <= count; ++i) {
            std::string html = "<p>all";
            for (int w = 0; w < 5; ++w) html += " w" + std::to_string((i * 7 + w * 3) % 23);
            if (i % 4 == 0) html += " rare" + std::to_string(i);
            AddText(i, 1, html + "</p>");
        }
    }
};

TEST_F(StorageVariantsTest, BytesDataUncompressedListsAndTransactionsBuildAndUpdateAlike) {
    AddRows(60);
    const struct {
        const char* what;
        int bytesFieldSize;
        bool compression;
        int transactions;
    } cases[] = {{"BytesData 64", 64, true, 0}, {"no compression", 0, false, 0}, {"transactions of 7", 0, true, 7}};
    // Declared outside the loop because rows added by one case stay in the table for the next, so
    // each case needs a new number.
    int journal = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMakeDictionary* make = ProgramMake();
        make->SetFileCompression(c.compression);
        make->SetBytesFieldSize(c.bytesFieldSize);
        make->SetTransactions(c.transactions);
        make->Execute();
        EXPECT_EQ(words_->FindField("BytesData") != nullptr, c.bytesFieldSize > 0);
        // The expected index is worked out afresh from the rows now in the table, so the same
        // comparison serves after the build and after the updates.
        EXPECT_EQ(Stored(), AsStored(ReferenceIndex(Rows(), 2, 20)));
        TUpdateDictionary* update = ProgramUpdate();
        update->SetTransactions(c.transactions);
        update->BeforeInsert();
        // The test passes only the transactions to the update. Compression and field size must
        // match what the table was built with by the time BeforeInsert returns.
        EXPECT_EQ(update->FileCompression(), c.compression);
        EXPECT_EQ(update->BytesFieldSize(), c.bytesFieldSize);
        const std::int32_t id = AddText(journal++, 1, "<p>all w1 newcomer</p>");
        text_->Refresh();
        // Puts the cursor on the new row, since AfterPost takes no argument to say which row was
        // added.
        ASSERT_TRUE(text_->FindKey({platform::Variant(id)}));
        update->AfterPost();
        // journal has already been raised by the insert above, so the first case deletes row 101 -
        // 95 = 6, and the next two delete 7 and 8.
        ASSERT_TRUE(text_->FindKey({platform::Variant(journal - 95)}));
        // Must run while the row still exists; AfterDelete follows once it is gone.
        update->BeforeDelete();
        text_->Delete();
        update->AfterDelete();
        EXPECT_EQ(Stored(), AsStored(ReferenceIndex(Rows(), 2, 20)));
        delete update;
        delete make;
    }
}

TEST_F(StorageVariantsTest, AFullDiskWhileWritingLeavesNoPropertiesAndTheTableOpen) {
    AddRows(40);
    TMakeDictionary* make = ProgramMake();
    // The disk fills up only when the writing phase starts, so scanning the text still succeeds
    // and the failure falls on the words table.
    make->OnWriting = [](TAbstractDictionary* d) {
        if (d->Status() == (stWriting | stPhaseStart)) {
            platform::TFileFaults faults;
            faults.DiskFull = true;
            platform::SetFileFaults(faults);
        }
        if (d->HasStatus(stPhaseEnd)) platform::ClearFileFaults();
    };
    bool raised = false;
    try {
        make->Execute();
    } catch (const engine::EStrataEngineError&) {
        raised = true;
    }
    // The exception can skip the phase end that clears the fault. The setting belongs to no single
    // file, so leaving it on would also break the rebuild below and later tests.
    platform::ClearFileFaults();
    EXPECT_TRUE(raised);
    EXPECT_LT(make->DiskInserts(), 3);  // it failed while writing the words
    // After the failure the table must be open again without exclusive use, and the text table's
    // controls must be enabled. Missing properties mark the index as not completely built.
    EXPECT_TRUE(words_->Active());
    EXPECT_FALSE(words_->Exclusive());
    EXPECT_FALSE(HasProperties(*words_));
    EXPECT_FALSE(text_->ControlsDisabled());
    // The next build over the same table works.
    make->OnWriting = nullptr;
    make->Execute();
    EXPECT_TRUE(HasProperties(*words_));
    EXPECT_EQ(Stored(), AsStored(ReferenceIndex(Rows(), 2, 20)));
}

TEST_F(StorageVariantsTest, UnwrittenDelayedListsCarryNegativeStamps) {
    AddRows(8);
    ProgramMake()->Execute();
    TUpdateDictionary* update = ProgramUpdate();
    // From here on AfterPost leaves its list changes in the cache until FlushWrites or the
    // destructor writes them.
    update->SetDelayedWrites(true);
    update->BeforeInsert();
    const std::int32_t id = AddText(50, 1, "<p>fresh all</p>");
    text_->Refresh();
    ASSERT_TRUE(text_->FindKey({platform::Variant(id)}));
    update->AfterPost();
    TNodeData data = 0;
    ASSERT_TRUE(update->Cache()->Exists("FRESH", data));
    // Reads the stamp straight from the cache node: TNodeData holds the node's address as a
    // number, and the stamp is the 32-bit value at kValue. The word must be in the cache, because
    // a d left at 0 would be used as an address.
    const auto value = [&](const char* word) {
        TNodeData d = 0;
        update->Cache()->Exists(word, d);
        return engine::ReadI32(reinterpret_cast<const std::uint8_t*>(d) + plainform::kValue);
    };
    EXPECT_LT(value("FRESH"), 0);
    // ALL was already stored by the build, but its list has changed since, so it counts as
    // unwritten just like the new word.
    EXPECT_LT(value("ALL"), 0);
    update->FlushWrites();
    EXPECT_GT(value("FRESH"), 0);
    EXPECT_GT(value("ALL"), 0);
    EXPECT_EQ(Stored(), AsStored(ReferenceIndex(Rows(), 2, 20)));

    // A dictionary freed with delayed changes writes them first.
    update->BeforeInsert();
    const std::int32_t last = AddText(51, 1, "<p>parting words</p>");
    text_->Refresh();
    ASSERT_TRUE(text_->FindKey({platform::Variant(last)}));
    update->AfterPost();
    // The word isn't in the table yet, which proves that the delete below does the writing.
    EXPECT_EQ(Stored().count("PARTING"), 0u);
    delete update;
    EXPECT_EQ(Stored(), AsStored(ReferenceIndex(Rows(), 2, 20)));
}

}  // namespace
}  // namespace search::testsupport

namespace search::testsupport {
namespace {

TEST_F(StorageVariantsTest, ADamagedWordRecordIsAnInconsistentBlobSize) {
    AddRows(10);
    ProgramMake()->Execute();
    // Each entry changes the stored blob, its recorded size, or both. The last one sets the size
    // to minus the blob's length, so the lengths agree and the content itself has to be refused.
    const struct {
        const char* what;
        std::function<void(std::string& blob, std::int32_t& size)> damage;
    } cases[] = {
        {"size beyond the blob", [](std::string&, std::int32_t& size) { size += 16; }},
        {"blob cut short", [](std::string& blob, std::int32_t&) { blob.resize(blob.size() - 1); }},
        {"count changed", [](std::string& blob, std::int32_t&) { blob[0] = static_cast<char>(blob[0] - 1); }},
        {"packed length changed", [](std::string& blob, std::int32_t&) { blob[8] = static_cast<char>(blob[8] + 3); }},
        {"stream form of garbage", [](std::string& blob, std::int32_t& size) {
             blob = std::string(20, '\x7F');
             size = -20;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        words_->Close();
        // Rebuilding gives each case an undamaged record to start from, and also indexes the rows
        // that earlier cases added.
        ProgramMake()->Execute();
        // "all" is in every row, so its record is sure to exist.
        ASSERT_TRUE(words_->FindKey({platform::Variant("ALL")}));
        std::string blob = words_->FieldByName("BlobData")->AsString();
        std::int32_t size = words_->FieldByName("BlobSize")->AsInteger();
        c.damage(blob, size);
        words_->Edit();
        words_->FieldByName("BlobData")->SetAsString(blob);
        words_->FieldByName("BlobSize")->SetAsInteger(size);
        words_->Post();
        TUpdateDictionary* update = ProgramUpdate();
        update->BeforeInsert();
        EXPECT_EQ(DictionaryCode([&] { update->LookupWord("ALL"); }), wiInconsistentBlobSize);
        // c is a reference into cases, so the pointer difference is its index and the numbers run
        // from 200 to 204.
        const std::int32_t id = AddText(200 + static_cast<int>(&c - cases), 1, "<p>all</p>");
        text_->Refresh();
        ASSERT_TRUE(text_->FindKey({platform::Variant(id)}));
        // Adding the new row to the list of ALL means reading the old list first, so the update
        // meets the same damage as the lookup.
        EXPECT_EQ(DictionaryCode([&] { update->AfterPost(); }), wiInconsistentBlobSize);
        // The status must return to 0 even though AfterPost ended with an exception.
        EXPECT_EQ(update->Status(), 0);
        delete update;
    }
}

}  // namespace
}  // namespace search::testsupport

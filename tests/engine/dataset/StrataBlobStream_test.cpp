// Streams over the memo field of a table's current record.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/dataset/StrataBlobStream.h"
#include "platform/core/files/Streams.h"
#include "platform/db/BlobField.h"
#include "platform/db/base/DBConsts.h"
#include "tests/engine/support/StrataTableTestSupport.h"
#include "tests/platform/db/TestDataSet.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;
namespace ST = engine::FieldSubType;

// Runs streams over the Memo field of a fresh Notes table, keyed on ID. AppendNote stores a record
// through a write stream, and the tests read it back through a read stream or the field's
// AsString. Streams work on the table's current record, so a test has to position the table, and
// for writing put it into edit, before it asks for one.
class StrataBlobStreamTest : public StrataTableTest {
protected:
    void SetUp() override {
        StrataTableTest::SetUp();
        CreateTable("Notes", {{"ID", FT::Integer}, {"Memo", FT::Blob, 0, ST::Memo}}, {1});
        table_ = MakeTable("Notes");
        // The table's cursor comes with the data file; without it nothing here can run.
        if (EngineCode([&] { table_->Open(); }) == engine::kErrNotInitialized)
            GTEST_SKIP() << "the data file's cursor operations are not in this build yet";
        // Any result of Open other than kErrNotInitialized gets past the check above, so this
        // stops a test whose table failed to open for another reason.
        ASSERT_TRUE(table_->Active());
    }
    void TearDown() override {
        // Left to the member's destructor, the table would still be alive while the base fixture
        // tears down.
        table_.reset();
        StrataTableTest::TearDown();
    }

    // The cast is to a reference, so a field of another class raises std::bad_cast instead of
    // giving a null pointer.
    platform::TBlobField& Memo() { return dynamic_cast<platform::TBlobField&>(*table_->FieldByName("Memo")); }
    std::unique_ptr<platform::TStream> Stream(platform::TBlobStreamMode mode) {
        return table_->CreateBlobStream(&Memo(), mode);
    }
    // Appends record id with text written through a stream, and posts it.
    void AppendNote(int id, const std::string& text) {
        table_->Append();
        table_->FieldByName("ID")->SetAsInteger(id);
        {
            // The inner block ends the stream before Post, so the record is posted with the write
            // finished.
            auto stream = Stream(platform::bmWrite);
            EXPECT_EQ(stream->Write(text.data(), static_cast<std::int64_t>(text.size())),
                      static_cast<std::int64_t>(text.size()));
        }
        table_->Post();
    }
    // Reads from the current position without rewinding. The small chunk forces several reads:
    // "stored" comes as 4 bytes, then 2, then a 0 that ends the loop.
    std::string ReadAll(platform::TStream& stream) {
        std::string text;
        char chunk[4];
        for (std::int64_t n; (n = stream.Read(chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
        return text;
    }

    std::unique_ptr<engine::TStrataTable> table_;
};

TEST_F(StrataBlobStreamTest, ReadingPastTheEndGivesTheRestThenNothing) {
    AppendNote(1, "abcdef");
    auto stream = Stream(platform::bmRead);
    EXPECT_EQ(stream->Seek(0, platform::soFromEnd), 6);
    struct Case {
        std::int64_t position, count, expected;
        const char* bytes;
    };
    // Against the 6 bytes of "abcdef", position 4 leaves 2 to read. 4294967296 is 2^32, which
    // would turn into 0 if cut to 32 bits and wrongly give "abcdef".
    const Case cases[] = {
        {4, 10, 2, "ef"}, {6, 10, 0, ""}, {100, 10, 0, ""}, {-3, 10, 0, ""},
        {4294967296LL, 10, 0, ""}, {0, 0, 0, ""}, {0, -1, 0, ""}, {1, 3, 3, "bcd"},
    };
    for (const Case& c : cases) {
        stream->SetPosition(c.position);
        char buffer[16] = {};
        EXPECT_EQ(stream->Read(buffer, c.count), c.expected) << c.position;
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(c.expected)), c.bytes) << c.position;
        // The position moves only by the bytes delivered and is not pulled back into range: 1
        // becomes 4 after "bcd", while 100 and -3 stay as set.
        EXPECT_EQ(stream->Position(), c.position + c.expected) << c.position;
    }
}

TEST_F(StrataBlobStreamTest, NoCurrentRecordReadsAndWritesNothing) {
    // The table is empty here. The two writing modes do not raise although nothing is being
    // edited; the streams are simply not opened, and Write reports 0 bytes.
    for (auto mode : {platform::bmRead, platform::bmWrite, platform::bmReadWrite}) {
        auto stream = Stream(mode);
        auto* blob = dynamic_cast<engine::TStrataBlobStream*>(stream.get());
        ASSERT_NE(blob, nullptr);
        EXPECT_FALSE(blob->Opened());
        char buffer[4];
        EXPECT_EQ(stream->Read(buffer, 4), 0);
        EXPECT_EQ(stream->Write("abcd", 4), 0);
        EXPECT_EQ(stream->Size(), 0);
    }
}

TEST_F(StrataBlobStreamTest, WritingNeedsAnEditButReadingDoesNot) {
    AppendNote(1, "stored");
    // AppendNote has posted, so the table is no longer in edit. Creating the stream is what
    // raises, before any Write.
    EXPECT_EQ(DatabaseMessage([&] { Stream(platform::bmWrite); }), platform::SNotEditing);
    EXPECT_EQ(DatabaseMessage([&] { Stream(platform::bmReadWrite); }), platform::SNotEditing);
    auto reader = Stream(platform::bmRead);
    EXPECT_EQ(ReadAll(*reader), "stored");
    reader.reset();

    Memo().SetReadOnly(true);
    // Edit comes first so that the refusal can only be due to the read-only field, not to the
    // missing edit.
    table_->Edit();
    EXPECT_EQ(DatabaseMessage([&] { Stream(platform::bmWrite); }),
              platform::FormatDatabaseMessage(platform::SFieldReadOnly, {"Memo"}));
    table_->Cancel();

    // Another data set's field is not the engine's.
    dbtest::TTestDataSet other;
    other.Open();
    EXPECT_THROW(engine::TStrataBlobStream(other.FieldByName("Notes"), platform::bmRead), engine::EInvalidCast);
}

TEST_F(StrataBlobStreamTest, AnUnwrittenWriteStreamEmptiesTheFieldAndMarksIt) {
    AppendNote(1, "to be emptied");
    table_->Edit();
    // Creating the stream in bmWrite already drops the old value. It is destroyed at once without
    // a Write, which leaves the field empty rather than unchanged.
    Stream(platform::bmWrite).reset();
    EXPECT_TRUE(Memo().Modified());
    EXPECT_EQ(Memo().AsString(), "");
    table_->Post();
    // The checks above see the pending edit; reopening shows that the empty value was stored.
    table_->Close();
    table_->Open();
    EXPECT_EQ(Memo().AsString(), "");
}

TEST_F(StrataBlobStreamTest, NegativeAndHugePositionsOfAWriteAreRefused) {
    AppendNote(1, "abc");
    table_->Edit();
    // bmReadWrite keeps the value where bmWrite would empty it, so the size is still 3 after the
    // refused writes.
    auto stream = Stream(platform::bmReadWrite);
    // One byte written at 4294967295 would end at 2^32, beyond a 32-bit length. 2^32 and 2^40 both
    // have zero low 32 bits and would otherwise land on position 0. SetPosition takes them all; it
    // is Write that refuses.
    for (std::int64_t position : {-1LL, 4294967295LL, 4294967296LL, 1LL << 40}) {
        stream->SetPosition(position);
        EXPECT_EQ(EngineCode([&] { stream->Write("x", 1); }), engine::kErrInvalidBlobLength) << position;
    }
    EXPECT_EQ(stream->Size(), 3);
    // Past the end by a little: the gap reads as zeros.
    stream->SetPosition(5);
    // The value held bytes 0 to 2, so bytes 3 and 4 are the gap and "z" lands on 5, making 6 bytes
    // in all.
    EXPECT_EQ(stream->Write("z", 1), 1);
    stream->SetPosition(0);
    // The explicit length is needed: built from the literal alone, the string would stop at the
    // first zero byte, after "abc".
    EXPECT_EQ(ReadAll(*stream), std::string("abc\0\0z", 6));
    stream.reset();
    table_->Post();
    EXPECT_EQ(Memo().AsString(), std::string("abc\0\0z", 6));
}

TEST_F(StrataBlobStreamTest, AMemoSurvivesReopeningAndCancelDiscards) {
    const std::string long_(5000, 'n');  // several blocks
    AppendNote(1, long_);
    AppendNote(2, "short");
    table_->Close();
    table_->Open();
    ASSERT_TRUE(table_->FindKey({platform::Variant(1)}));
    EXPECT_EQ(Memo().AsString(), long_);

    // Editing and cancelling, over and over, never runs out of open values.
    for (int i = 0; i < 100; ++i) {
        table_->Edit();
        auto stream = Stream(platform::bmWrite);
        stream->Write("changed", 7);
        stream.reset();
        table_->Cancel();
        // Had Cancel not restored the stored value, the size would be the 7 bytes of "changed".
        auto reader = Stream(platform::bmRead);
        ASSERT_EQ(reader->Size(), 5000) << i;
    }
    EXPECT_EQ(Memo().AsString(), long_);
    // The loop read through the open table; this second reopening checks that the cancelled writes
    // left the file alone too.
    table_->Close();
    table_->Open();
    ASSERT_TRUE(table_->FindKey({platform::Variant(1)}));
    EXPECT_EQ(Memo().AsString(), long_);
}


TEST_F(StrataBlobStreamTest, AMemoFieldHoldingTheMostNegativeNumberIsNoOpenValue) {
    // A damaged record whose memo field holds -2,147,483,648 (flag set): the number has no
    // positive counterpart, so it names no open value; reading and writing through streams and
    // the field end in engine errors or an empty value, never in an overflow.
    AppendNote(1, "abc");
    AppendNote(2, "def");
    // The table is closed while its file is changed from outside, and opened again only after the
    // block below has closed the file stream.
    table_->Close();
    {
        // The record starts at 127 + 1536 = 1663. Status, next free and ID take 9 bytes and the ID
        // field 5, so the memo field is at offset 14, byte 1677 of the file.
        const std::int64_t first = 127 + 768 * 2;  // record 1: status, next free, ID, ID field (5 bytes), memo
        // Both in and out are given because out alone would truncate the file.
        std::fstream file(Path("Notes.DAT"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(first + 14);
        // The flag byte, then 80000000 hex with its lowest byte first, which is -2,147,483,648 as
        // a signed 32-bit number.
        const char damaged[5] = {1, 0, 0, 0, static_cast<char>(0x80)};
        file.write(damaged, sizeof damaged);
    }
    table_->Open();
    ASSERT_TRUE(table_->FindKey({platform::Variant(1)}));
    // Gives the engine's error code, or 0 if nothing was raised. Only engine errors are caught;
    // another exception leaves the lambda and fails the test.
    auto attempt = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const engine::EStrataEngineError& e) {
            return static_cast<int>(e.Code());
        }
        return 0;
    };
    // The second round repeats both attempts after an edit and a cancel on the damaged record.
    for (int round = 0; round < 2; ++round) {
        const int code = attempt([&] {
            auto reader = Stream(platform::bmRead);
            EXPECT_EQ(ReadAll(*reader), "");
        });
        EXPECT_TRUE(code == 0 || code == engine::kErrInvalidBlobHandle) << code;
        table_->Edit();
        // The code is ignored on purpose: the write may succeed or end in an engine error, and
        // Cancel drops the edit either way.
        attempt([&] {
            auto writer = Stream(platform::bmWrite);
            writer->Write("new", 3);
        });
        table_->Cancel();
    }
    // The other record is untouched.
    ASSERT_TRUE(table_->FindKey({platform::Variant(2)}));
    EXPECT_EQ(Memo().AsString(), "def");
}

}  // namespace

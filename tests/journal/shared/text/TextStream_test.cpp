/*
 * Checks how a text stream serves its characters through a block that moves with the position, and
 * how loading, clearing, limits and edits affect the text. A test loads a source stream first;
 * asking for a character may then move the block, which BufferStart() makes visible. The plain
 * stream refuses edits, while the editable one must keep its text, undo steps and pending
 * insertions when a load is refused or the block size changes.
 */
#include "journal/shared/text/EditStream.h"
#include "journal/shared/text/TextStream.h"
#include "platform/core/files/Streams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace journal;

namespace {

std::unique_ptr<platform::TStream> StreamOf(const std::string& text) {
    return std::make_unique<platform::TStringStream>(text);
}

// The character at i is i % 10, so a block loaded at a wrong offset shows unless it is off by a
// multiple of 10.
std::string Digits(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('0' + i % 10);
    return text;
}

}  // namespace

TEST(TextStream, ReadingForwardLoadsBlocksAroundThePosition) {
    const std::string text = Digits(10000);
    TTextStream plain;
    TEditStream editable;
    for (TTextStream* stream : {static_cast<TTextStream*>(&plain), static_cast<TTextStream*>(&editable)}) {
        stream->LoadFromStream(StreamOf(text));
        ASSERT_EQ(stream->Size(), 10000);
        std::vector<int> starts;
        for (int pos = 0; pos < stream->Size(); ++pos) {
            const char* p = stream->GetCharPtr(pos);
            ASSERT_EQ(*p, text[pos]) << pos;
            if (starts.empty() || starts.back() != stream->BufferStart()) starts.push_back(stream->BufferStart());
        }
        // A block has 4096 characters, 1024 of them kept behind the position. Reaching 4096 loads
        // from 4096 - 1024 = 3072; reaching 7168 would load from 6144, but the last block is
        // pulled back to 10000 - 4096 = 5904.
        EXPECT_EQ(starts, (std::vector<int>{0, 3072, 5904}));
        EXPECT_EQ(stream->ReadBack(), 1024);

        // Going back keeps a quarter of the block ahead of the position.
        stream->GetCharPtr(2000);
        EXPECT_EQ(stream->BufferStart(), 0);
        // Moves the block to the end first, so that 5000 lies before it and is reached going back.
        // The block then starts at 1928.
        stream->GetCharPtr(9000);
        stream->GetCharPtr(5000);
        EXPECT_EQ(stream->BufferStart(), 5000 + 1024 - 4096);
        // Only 10 characters are left from 9990, and the request for 50 is shortened to them.
        EXPECT_EQ(stream->GetString(9990, 50), text.substr(9990));
    }
}

TEST(TextStream, EmptyAndMissingTexts) {
    TTextStream stream;
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_NO_THROW(stream.GetCharPtr(0));
    EXPECT_EQ(stream.GetString(0, 10), "");

    stream.LoadFromStream(StreamOf(""));
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_NO_THROW(stream.GetCharPtr(0));
    // In an empty text 0 is the one valid position.
    for (int outside : {-1, 1}) EXPECT_THROW(stream.GetCharPtr(outside), EInternalError);

    stream.LoadFromStream(StreamOf("abc"));
    stream.Marks() = {0, 2};
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Source(), nullptr);
    EXPECT_TRUE(stream.Marks().empty());
}

TEST(TextStream, ReadOnlyStreamNeverBecomesModifiedAndRefusesEdits) {
    TTextStream stream;
    stream.LoadFromStream(StreamOf("abc"));
    stream.SetModified(true);
    EXPECT_FALSE(stream.Modified());
    EXPECT_THROW(stream.Insert("x", 0, 1), EInternalError);
    EXPECT_EQ(stream.GetString(0, 3), "abc");
    // Without a handler the search is never cancelled.
    EXPECT_FALSE(stream.DoSearchStatus(5));
    stream.OnSearchStatus = [](int Done, bool& Cancelled) { Cancelled = Done > 3; };
    EXPECT_FALSE(stream.DoSearchStatus(3));
    EXPECT_TRUE(stream.DoSearchStatus(4));

    platform::TStringStream out;
    stream.CopyToStream(out, 1, 2);
    EXPECT_EQ(out.DataString(), "bc");
    // 2 + 2 passes the length of 3; unlike GetString, the copy throws and is not shortened.
    EXPECT_THROW(stream.CopyToStream(out, 2, 2), EInternalError);
}

TEST(TextStream, MaxTextSizeRefusesALargerStream) {
    TEditStream stream;
    stream.LoadFromStream(StreamOf("keep"));
    stream.Insert("!", 4, 1);
    // Exactly the current length, so the text already held is within the limit.
    stream.SetMaxTextSize(5);
    try {
        stream.LoadFromStream(StreamOf("too long"));
        FAIL();
    } catch (const EMaxText& e) {
        EXPECT_EQ(e.Message(), "Stream bigger than maximum permitted text size");
    }
    // The refused load must leave the old text and its undo step in place; undoing returns 4,
    // where "!" was inserted.
    EXPECT_EQ(stream.GetString(0, 10), "keep!");
    EXPECT_EQ(stream.UndoCount(), 1);
    EXPECT_EQ(stream.Undo(), 4);
    EXPECT_EQ(stream.GetString(0, 10), "keep");
}

TEST(TextStream, OemConversionTurnsCodePage850IntoWindows1252) {
    TTextStream stream;
    stream.SetOEMConvert(true);
    stream.LoadFromStream(StreamOf("caf\x82 \x81" "ber \x9C"));  // é, ü, £ in code page 850
    EXPECT_EQ(stream.GetString(0, 20), "caf\xE9 \xFC" "ber \xA3");
}

TEST(TextStream, ChangingTheBlockSizeKeepsPendingEdits) {
    TEditStream stream;
    stream.LoadFromStream(StreamOf(Digits(100)));
    stream.Insert("abc", 50, 3);
    // Makes sure the insertion is still pending, otherwise the change of block size would not put
    // it to the test.
    ASSERT_EQ(stream.PendingInsert(), 3);
    stream.SetBufferSize(16);
    EXPECT_EQ(stream.BufferSize(), 16);
    EXPECT_EQ(stream.GetString(0, 200), Digits(100).insert(50, "abc"));
    EXPECT_TRUE(stream.InvariantHolds());
}

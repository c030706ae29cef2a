// The blob file: its format, chains and free list, open values, damaged chains and repair mode.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/Scrambler.h"
#include "engine/files/BlobFile.h"
#include "platform/core/files/WinFile.h"
#include "tests/engine/support/BlobTestSupport.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/platform/core/ScratchFolder.h"

using namespace engine;
using enginetest::ErrorCode;

namespace {

struct TTestDataFile : TDataFileLink {
    bool IsEncrypted() const override { return Encrypted; }
    bool InTransaction() const override { return false; }
    bool TransactionLocksHeld() const override { return Transaction; }
    bool RepairMode() const override { return Repair; }
    std::uint32_t GetSlotCount() const override { return 100; }
    std::uint32_t GetBlobBlockSize() const override { return BlockSize; }
    bool Encrypted = false;
    bool Repair = false;
    bool Transaction = false;  // the owner holds a transaction's locks: nothing may be written
    std::uint32_t BlockSize = 64;
};

std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

std::string Pattern(std::size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF);
    return s;
}

class BlobFileTest : public enginetest::EngineTest {
protected:
    std::string Path() const { return folder_ / "T.BLB"; }
    std::uint32_t B() const { return link_.BlockSize == 0 ? 512 : link_.BlockSize; }
    std::uint32_t D() const { return B() - kBlockHeaderSize; }
    std::uint32_t BlockAt(std::uint32_t index) const { return kBlobHeaderSize + index * B(); }

    std::unique_ptr<TBlobFile> Make(bool exclusive = true) {
        auto file = std::make_unique<TBlobFile>(&link_);
        file->Attach(folder_ / "T.DAT", exclusive, false, false);
        if (normalRoom_ > 0) file->SetNormalCacheRoom(normalRoom_);
        return file;
    }
    std::unique_ptr<TBlobFile> Create() {
        auto file = Make();
        file->CreateFile();
        return file;
    }
    std::unique_ptr<TBlobFile> Reopen(std::unique_ptr<TBlobFile>& file, bool exclusive = true) {
        if (file) file->Close();
        file.reset();
        auto again = Make(exclusive);
        again->Open();
        return again;
    }

    // Stores value for record (over the chain at first, 0 for a new one) and writes it out;
    // answers the new first block.
    static std::uint32_t Store(TBlobFile& file, const std::string& value, std::uint32_t record, std::uint32_t first = 0) {
        std::int32_t handle = 0;
        EXPECT_EQ(file.OpenBlob(first, 1, handle), 0);
        EXPECT_EQ(file.SetBlobSize(handle, 0), 0);
        EXPECT_EQ(file.WriteBlob(handle, 0, static_cast<std::uint32_t>(value.size()), value.data()), 0);
        file.SetBlobRecordNumber(record);
        file.SaveBlobs();
        EXPECT_EQ(file.CloseBlob(handle), 0);
        file.FlushAll(false);
        return static_cast<std::uint32_t>(handle);
    }
    static std::string Load(TBlobFile& file, std::uint32_t first) {
        std::int32_t handle = 0;
        EXPECT_EQ(file.OpenBlob(first, 1, handle), 0);
        std::uint32_t size = 0;
        file.GetBlobSize(handle, size);
        std::string value(size, '\0');
        std::uint32_t count = 0;
        EXPECT_EQ(file.ReadBlob(handle, 0, size, count, value.data()), 0);
        file.CloseBlob(handle);
        return value;
    }
    // The offsets of the chain at first, following next links (at most limit blocks).
    std::vector<std::uint32_t> Chain(TBlobFile& file, std::uint32_t first, int limit = 100) {
        std::vector<std::uint32_t> chain;
        while (first != 0 && limit-- > 0) {
            chain.push_back(first);
            TBlock* block = file.GetBlock(first);
            first = block->NextBlock();
            file.ReleaseBlock(block);
        }
        return chain;
    }
    // Overwrites a u32 field of the (plain) block at offset in the closed file.
    void PatchU32(std::uint32_t at, std::uint32_t value) {
        std::fstream f(Path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at);
        char bytes[4];
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
        f.write(bytes, 4);
    }
    std::string Bytes() const { return platform::testing::ReadBytes(Path()); }
    struct TDamage {
        const char* Name;
        std::uint32_t At;
        std::uint32_t Value;
        std::uint16_t Code;
    };
    // Each damage, patched into the pristine file, makes loading `damagedValue` fail with its code,
    // in both open modes, while `goodValue` (record 2's two blocks) still loads and the file stays as damaged
    // (also after writing back whatever the file holds changed).
    template <std::size_t N>
    void ExpectEachDamageFailsCleanly(const TDamage (&cases)[N], std::uint32_t damagedValue, std::uint32_t goodValue) {
        const std::string pristine = Bytes();
        for (const TDamage& c : cases) {
            SCOPED_TRACE(c.Name);
            {
                std::ofstream f(Path(), std::ios::binary | std::ios::trunc);
                f.write(pristine.data(), static_cast<std::streamsize>(pristine.size()));
            }
            PatchU32(c.At, c.Value);
            const std::string damaged = Bytes();
            for (const bool exclusive : {true, false}) {
                auto file = Make(exclusive);
                file->Open();
                std::int32_t h = 0;
                EXPECT_EQ(ErrorCode([&] { file->OpenBlob(damagedValue, 1, h); }), c.Code);
                EXPECT_EQ(file->OpenBlobCount(), 0);
                EXPECT_EQ(Load(*file, goodValue), Pattern(2 * D(), 2));
                // A failed read leaves nothing to write back.
                file->FlushAll(false);
                file->Close();
                EXPECT_EQ(Bytes(), damaged);
            }
        }
    }
    static std::string Problems(TBlobFile& file, const std::vector<enginetest::TBlobValueRef>& values) {
        std::string text;
        for (const auto& p : enginetest::CheckBlobFile(file, values)) text += p + "\n";
        return text;
    }

    TTestDataFile link_;
    std::int32_t normalRoom_ = 0;  // the cache's room in blocks for the files made (0: normal)
    platform::testing::TScratchFolder folder_;
};

TEST_F(BlobFileTest, NewFileIsOneHeader) {
    auto file = Create();
    file->Close();
    const std::string bytes = Bytes();
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(U32(bytes, 0), 1u);
    EXPECT_EQ(bytes[8], 3);
    EXPECT_EQ(U32(bytes, 9), 0u);
    EXPECT_EQ(U32(bytes, 13), 512u);
    std::string expected(512, '\0');
    std::memcpy(expected.data(), bytes.data(), 17);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(Make()->MakeFileName("/x/Dreams.DAT"), "/x/Dreams.BLB");
}

TEST_F(BlobFileTest, BlockSizeAndVersionAreChecked) {
    struct Case { std::uint32_t size; std::uint16_t code; };
    for (const Case c : {Case{63, kErrBlobSettings}, Case{65536, kErrBlobSettings}, Case{64, 0}, Case{65535, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.size);
        link_.BlockSize = c.size;
        EXPECT_EQ(ErrorCode([&] { Create(); }), c.code);
    }
    link_.BlockSize = 64;
    Create();
    PatchU32(8, 4);  // version byte 4
    auto file = Make();
    EXPECT_EQ(ErrorCode([&] { file->Open(); }), kErrVersion);
    EXPECT_FALSE(file->IsOpen());
    PatchU32(8, 3);
    PatchU32(13, 512 + 10);  // end offset off the block grid
    EXPECT_EQ(ErrorCode([&] { Make()->Open(); }), kErrBlobBuffersCorrupt);
}

TEST_F(BlobFileTest, OneBlockHoldsBlockSizeLess18AndOneMoreByteTakesTwo) {
    auto file = Create();
    const std::uint32_t one = Store(*file, Pattern(D()), 5);
    EXPECT_EQ(Chain(*file, one).size(), 1u);
    const std::uint32_t two = Store(*file, Pattern(D() + 1), 6);
    const auto chain = Chain(*file, two);
    ASSERT_EQ(chain.size(), 2u);
    TBlock* first = file->GetBlock(chain[0]);
    TBlock* second = file->GetBlock(chain[1]);
    EXPECT_EQ(first->PrevBlock(), 0u);
    EXPECT_EQ(first->TotalLength(), D() + 1);
    EXPECT_EQ(first->BytesUsed(), D());
    EXPECT_EQ(second->PrevBlock(), chain[0]);
    EXPECT_EQ(second->TotalLength(), 0u);
    EXPECT_EQ(second->BytesUsed(), 1u);
    EXPECT_EQ(second->RecordNumber(), 6u);
    file->ReleaseBlock(first);
    file->ReleaseBlock(second);
    file = Reopen(file);
    EXPECT_EQ(Load(*file, one), Pattern(D()));
    EXPECT_EQ(Load(*file, two), Pattern(D() + 1));
    EXPECT_EQ(file->GetEndOffset(), BlockAt(3));
    EXPECT_EQ(Bytes().size(), BlockAt(3));
}

TEST_F(BlobFileTest, ShrinkingFreesTheTailAndNewValuesReuseItMostRecentFirst) {
    auto file = Create();
    const std::uint32_t first = Store(*file, Pattern(3 * D()), 1);
    const auto old = Chain(*file, first);
    ASSERT_EQ(old.size(), 3u);
    EXPECT_EQ(Store(*file, "short", 1, first), first);
    EXPECT_EQ(Chain(*file, first).size(), 1u);
    EXPECT_EQ(file->GetFreeHead(), old[2]);
    const std::uint32_t end = file->GetEndOffset();
    const std::uint32_t again = Store(*file, Pattern(2 * D()), 2);
    EXPECT_EQ(Chain(*file, again), (std::vector<std::uint32_t>{old[2], old[1]}));
    EXPECT_EQ(file->GetFreeHead(), 0u);
    EXPECT_EQ(file->GetEndOffset(), end);
    EXPECT_EQ(Problems(*file, {{1, first}, {2, again}}), "");
    file = Reopen(file);
    EXPECT_EQ(Load(*file, first), "short");
    EXPECT_EQ(Load(*file, again), Pattern(2 * D()));
}

TEST_F(BlobFileTest, EmptyingAValueFreesItsChain) {
    auto file = Create();
    std::uint32_t first = Store(*file, Pattern(2 * D()), 3);
    std::int32_t handle = 0;
    ASSERT_EQ(file->OpenBlob(first, 1, handle), 0);
    file->SetBlobSize(handle, 0);
    file->SetBuffersRecordNo(3);
    file->FlushBlobBuffers();
    file->CloseBlob(handle);
    EXPECT_EQ(handle, 0);
    file->FreeBlob(first, 3);  // freeing an emptied field's 0 does nothing
    EXPECT_NE(file->GetFreeHead(), 0u);
}

TEST_F(BlobFileTest, SixtyFifthValueIsRefusedAndTheOthersStayOpen) {
    auto file = Create();
    std::vector<std::int32_t> handles;
    for (int i = 0; i < kMaxOpenBlobs; ++i) {
        std::int32_t h = 0;
        ASSERT_EQ(file->OpenBlob(0, 1, h), 0);
        file->WriteBlob(h, 0, 1, "x");
        handles.push_back(h);
    }
    EXPECT_EQ(handles.front(), 1);
    EXPECT_EQ(handles.back(), 64);
    std::int32_t extra = 0;
    EXPECT_EQ(file->OpenBlob(0, 1, extra), kErrTooManyBlobs);
    EXPECT_EQ(file->OpenBlobCount(), 64);
    for (const std::int32_t h : handles) EXPECT_EQ(file->BlobBufferSize(-h), 1u);
    std::int32_t h = 7;
    ASSERT_EQ(file->CloseBlob(h), 0);
    EXPECT_EQ(file->OpenBlob(0, 1, extra), 0);
    EXPECT_EQ(extra, 7);
    file->CloseBlobBuffers();
    EXPECT_EQ(file->OpenBlobCount(), 0);
}

// A closed short value leaves its room to the next value opened: what that value shows is only
// its own bytes (an empty one grows with zeros, a stored one reads as stored), also with two
// values open at once.
TEST_F(BlobFileTest, AValueOpenedAfterAClosedOneShowsNothingOfIt) {
    auto file = Create();
    const std::string first = Pattern(300, 1);
    const std::string second = Pattern(120, 2);
    const std::uint32_t a = Store(*file, first, 1);
    const std::uint32_t b = Store(*file, second, 2);
    EXPECT_EQ(Load(*file, a), first);
    std::int32_t h = 0;
    ASSERT_EQ(file->OpenBlob(0, 1, h), 0);
    std::uint32_t size = 1;
    ASSERT_EQ(file->GetBlobSize(h, size), 0);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(file->SetBlobSize(h, 200), 0);
    ASSERT_EQ(file->WriteBlob(h, 250, 1, "x"), 0);
    std::string value(251, 'y');
    std::uint32_t count = 0;
    ASSERT_EQ(file->ReadBlob(h, 0, 251, count, value.data()), 0);
    EXPECT_EQ(value, std::string(250, '\0') + "x");
    ASSERT_EQ(file->CloseBlob(h), 0);
    EXPECT_EQ(Load(*file, b), second);
    std::int32_t ha = 0, hb = 0;
    ASSERT_EQ(file->OpenBlob(a, 1, ha), 0);
    ASSERT_EQ(file->OpenBlob(b, 1, hb), 0);
    EXPECT_EQ(file->BlobBufferSize(ha), 300u);
    EXPECT_EQ(file->BlobBufferSize(hb), 120u);
    std::string readA(300, '\0'), readB(120, '\0');
    ASSERT_EQ(file->ReadBlob(ha, 0, 300, count, readA.data()), 0);
    ASSERT_EQ(file->ReadBlob(hb, 0, 120, count, readB.data()), 0);
    EXPECT_EQ(readA, first);
    EXPECT_EQ(readB, second);
    file->CloseBlob(hb);
    file->CloseBlob(ha);
}

// Writes into an open value, each checked against a plain string worked out here: inside the
// value, straddling its end, at its end, past it (the gap reads as zeros), and empty writes.
TEST_F(BlobFileTest, WritesIntoAValueGiveWhatAPlainStringGives) {
    struct Step { std::uint32_t Offset; std::string Bytes; };
    const std::vector<Step> steps = {
        {0, "hello"}, {5, " world"}, {3, "LL"},       {9, "DDDD"},   {20, "far"}, {13, ""},
        {30, ""},     {0, ""},       {22, "rrrrrr"}, {0, Pattern(40)}, {39, "!"}, {41, "?"},
    };
    auto file = Create();
    std::int32_t h = 0;
    ASSERT_EQ(file->OpenBlob(0, 1, h), 0);
    std::string model;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.Offset) + " " + std::to_string(step.Bytes.size()));
        ASSERT_EQ(file->WriteBlob(h, step.Offset, static_cast<std::uint32_t>(step.Bytes.size()), step.Bytes.data()), 0);
        const std::size_t end = step.Offset + step.Bytes.size();
        if (model.size() < end) model.resize(end, '\0');
        model.replace(step.Offset, step.Bytes.size(), step.Bytes);
        std::uint32_t size = 0;
        ASSERT_EQ(file->GetBlobSize(h, size), 0);
        ASSERT_EQ(size, model.size());
        std::string value(size, 'x');
        std::uint32_t count = 0;
        ASSERT_EQ(file->ReadBlob(h, 0, size, count, value.data()), 0);
        EXPECT_EQ(value, model);
        EXPECT_TRUE(file->Buffer(h)->Modified());
    }
}

// A value written again over its own chain leaves the blocks whose bytes did not change as they
// were; a block whose bytes differ in one alone, its first or its last, is written.
TEST_F(BlobFileTest, AValueWrittenAgainKeepsEveryByteItChanged) {
    auto file = Create();
    const std::string value = Pattern(3 * D());
    const std::uint32_t first = Store(*file, value, 1);
    for (const std::uint32_t at : {0u, D() - 1, D(), 2 * D() - 1, 3 * D() - 1}) {
        SCOPED_TRACE(at);
        std::string changed = value;
        changed[at] = static_cast<char>(changed[at] ^ 0x5A);
        EXPECT_EQ(Store(*file, changed, 1, first), first);
        file = Reopen(file);
        EXPECT_EQ(Load(*file, first), changed);
        Store(*file, value, 1, first);
        file = Reopen(file);
        EXPECT_EQ(Load(*file, first), value);
    }
}

TEST_F(BlobFileTest, ValueOperationsAnswerCodes) {
    auto file = Create();
    std::int32_t h = 0;
    ASSERT_EQ(file->OpenBlob(0, 2, h), 0);
    ASSERT_EQ(file->WriteBlob(h, 3, 2, "ab"), 0);  // grows to 5, the gap is zero
    std::uint32_t size = 0;
    EXPECT_EQ(file->GetBlobSize(h, size), 0);
    EXPECT_EQ(size, 5u);
    char out[8] = {};
    std::uint32_t count = 99;
    EXPECT_EQ(file->ReadBlob(h, 4, 2, count, out), kErrEndOfBlob);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(out[0], 'b');
    EXPECT_EQ(file->ReadBlob(h, 9, 2, count, out), kErrEndOfBlob);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(file->ReadBlob(h, 0, 5, count, out), 0);
    EXPECT_EQ(std::string(out, 5), std::string("\0\0\0ab", 5));
    for (const std::int32_t bad : {0, -1, 65, h + 1}) {
        SCOPED_TRACE(bad);
        std::int32_t handle = bad;
        EXPECT_FALSE(file->IsBlobHandle(bad));
        EXPECT_EQ(file->CloseBlob(handle), kErrInvalidBlobHandle);
        EXPECT_EQ(file->ReadBlob(bad, 0, 1, count, out), kErrInvalidBlobHandle);
        EXPECT_EQ(file->WriteBlob(bad, 0, 1, "x"), kErrInvalidBlobHandle);
        EXPECT_EQ(file->SetBlobSize(bad, 1), kErrInvalidBlobHandle);
        EXPECT_EQ(file->GetBlobSize(bad, size), kErrInvalidBlobHandle);
    }
    EXPECT_TRUE(file->IsBlobHandle(h));
}

TEST_F(BlobFileTest, ValuesOfTwoRecordsOrAForeignFirstBlockAreNotSaved) {
    auto file = Create();
    const std::uint32_t first = Store(*file, "owned by 4", 4);
    std::int32_t a = 0, b = 0;
    file->OpenBlob(0, 1, a);
    file->OpenBlob(0, 2, b);
    file->WriteBlob(a, 0, 1, "a");
    file->WriteBlob(b, 0, 1, "b");
    file->Buffer(a)->SetRecordNumber(1);
    file->Buffer(b)->SetRecordNumber(2);
    EXPECT_EQ(ErrorCode([&] { file->SaveBlobs(); }), kErrBlobBuffersCorrupt);
    file->FreeAllBlobs();
    std::int32_t h = 0;
    file->OpenBlob(first, 1, h);
    file->WriteBlob(h, 0, 1, "X");
    file->SetBlobRecordNumber(5);
    EXPECT_EQ(ErrorCode([&] { file->SaveBlobs(); }), kErrBlobBuffersCorrupt);
    file->FreeAllBlobs();
    file->DiscardAll(true);
    EXPECT_EQ(Load(*file, first), "owned by 4");
}

TEST_F(BlobFileTest, ScrambledFileHidesValuesAndReadsBack) {
    link_.Encrypted = true;
    link_.BlockSize = 512;
    auto file = Create();
    const std::string value = std::string(2000, 'Q') + "dream of the lighthouse";
    const std::uint32_t first = Store(*file, value, 9);
    file = Reopen(file);
    EXPECT_EQ(Load(*file, first), value);
    file->Close();
    const std::string bytes = Bytes();
    EXPECT_EQ(bytes.find("lighthouse"), std::string::npos);
    EXPECT_EQ(bytes.find("QQQQ"), std::string::npos);
}

// Scrambled values of one block, a few, and past the cache read back from a file whose blocks
// are not cached (the long one from the images of its runs).
TEST_F(BlobFileTest, ScrambledValuesOfEveryLengthReadBack) {
    link_.Encrypted = true;
    link_.BlockSize = 512;
    auto file = Create();
    std::vector<std::pair<std::uint32_t, std::string>> values;
    for (const std::size_t size : {std::size_t{1}, std::size_t{D()}, std::size_t{D() + 1}, std::size_t{kUncachedValueBytes},
                                   std::size_t{kUncachedValueBytes + 1}, std::size_t{100000}})
        values.emplace_back(Store(*file, Pattern(size, static_cast<unsigned>(size)), static_cast<std::uint32_t>(values.size() + 1)),
                            Pattern(size, static_cast<unsigned>(size)));
    file = Reopen(file);
    for (const auto& [first, value] : values) EXPECT_EQ(Load(*file, first), value) << value.size() << " bytes";
    file = Reopen(file);
    for (auto it = values.rbegin(); it != values.rend(); ++it) EXPECT_EQ(Load(*file, it->first), it->second) << it->second.size() << " bytes";
}

TEST_F(BlobFileTest, AnotherHandlesChangeIsSeenThroughTheCounter) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted);
        link_.Encrypted = encrypted;
        Create()->Close();
        auto writer = Make(false);
        writer->Open();
        auto reader = Make(false);
        reader->Open();
        reader->CheckHeaderChanged();
        const std::uint32_t first = Store(*writer, "new value", 2);
        EXPECT_NE(reader->GetEndOffset(), writer->GetEndOffset());
        reader->CheckHeaderChanged();
        EXPECT_EQ(reader->GetEndOffset(), writer->GetEndOffset());
        EXPECT_EQ(reader->GetChangeCounter(), writer->GetChangeCounter());
        EXPECT_EQ(Load(*reader, first), "new value");
    }
}

TEST_F(BlobFileTest, TenMegabyteValueSurvivesCloseAndReopen) {
    link_.BlockSize = 512;
    auto file = Create();
    const std::string value = Pattern(10u * 1024 * 1024, 3);
    const std::uint32_t first = Store(*file, value, 1);
    EXPECT_LE(file->CachedBlocks(), file->CacheRoom());
    file = Reopen(file);
    EXPECT_EQ(Load(*file, first), value);
    // Shrinking it to a little frees every other block, and the free chain is walkable.
    Store(*file, "x", 1, first);
    std::uint32_t freeBlocks = 0;
    for (std::uint32_t at = file->GetFreeHead(); at != 0 && freeBlocks <= file->BlockCount(); ++freeBlocks) {
        TBlock* block = file->GetBlock(at);
        at = block->NextBlock();
        file->ReleaseBlock(block);
    }
    EXPECT_EQ(freeBlocks, file->BlockCount() - 1);
    EXPECT_EQ(Problems(*file, {{1, first}}), "");
}

// ---- damaged chains ----

// Two values on a fresh file with B = 64: A (record 1) in blocks 0..2, B (record 2) in 3..4.
class DamagedBlobTest : public BlobFileTest {
protected:
    void SetUp() override {
        BlobFileTest::SetUp();
        auto file = Create();
        a_ = Store(*file, Pattern(3 * D(), 1), 1);
        b_ = Store(*file, Pattern(2 * D(), 2), 2);
        ASSERT_EQ(a_, BlockAt(0));
        ASSERT_EQ(b_, BlockAt(3));
        file->Close();
    }
    std::uint32_t Next(std::uint32_t block) const { return block + kBlockNext; }
    std::uint32_t Owner(std::uint32_t block) const { return block + kBlockRecordNumber; }
    std::uint32_t Total(std::uint32_t block) const { return block + kBlockTotalLength; }
    // Walks the free chain: its length, or -1 when it loops.
    static int FreeChainLength(TBlobFile& file) {
        int n = 0;
        for (std::uint32_t at = file.GetFreeHead(); at != 0; ++n) {
            if (n > static_cast<int>(file.BlockCount())) return -1;
            TBlock* block = file.GetBlock(at);
            at = block->NextBlock();
            file.ReleaseBlock(block);
        }
        return n;
    }
    std::uint32_t a_ = 0, b_ = 0;
};

TEST_F(DamagedBlobTest, LoadingADamagedValueFailsCleanly) {
    const std::uint32_t a0 = BlockAt(0), a1 = BlockAt(1);
    const TDamage cases[] = {
        {"self-loop", Next(a1), a1, kErrBlobBuffersCorrupt},
        {"loop to the first block", Next(a1), a0, kErrBlobBuffersCorrupt},
        {"foreign successor", Next(a1), BlockAt(4), kErrBlobBuffersCorrupt},
        {"successor off the grid", Next(a0), a0 + 7, kErrBlobBuffersCorrupt},
        {"successor past the end", Next(a0), BlockAt(40), kErrBlobBuffersCorrupt},
        {"successor at the end", Next(a1), BlockAt(5), kErrBlobBuffersCorrupt},
        {"huge total length", Total(a0), 0xFFFFFFF0u, kErrBlobBuffersCorrupt},
        {"chain ends early", Next(a1), 0, kErrEndOfBlob},
    };
    ExpectEachDamageFailsCleanly(cases, a_, b_);
}

TEST_F(BlobFileTest, DamagedLongValueFailsCleanlyAlsoWhenReadPastTheCache) {
    // A value beyond kUncachedValueBytes is read in runs that never enter the cache; its damage
    // is found there as in a short value. A: 400 blocks (0..399) of record 1, B: blocks 400..401.
    const std::uint32_t blocks = 400;
    ASSERT_GT(blocks * D(), kUncachedValueBytes);
    std::uint32_t a = 0, b = 0;
    {
        auto file = Create();
        a = Store(*file, Pattern(blocks * D(), 1), 1);
        b = Store(*file, Pattern(2 * D(), 2), 2);
        ASSERT_EQ(a, BlockAt(0));
        ASSERT_EQ(b, BlockAt(blocks));
        file->Close();
    }
    auto next = [](std::uint32_t block) { return static_cast<std::uint32_t>(block + kBlockNext); };
    const TDamage cases[] = {
        {"self-loop in the middle", next(BlockAt(200)), BlockAt(200), kErrBlobBuffersCorrupt},
        {"loop back to an earlier block", next(BlockAt(300)), BlockAt(100), kErrBlobBuffersCorrupt},
        {"loop to the first block", next(BlockAt(398)), BlockAt(0), kErrBlobBuffersCorrupt},
        // The walk keeps its first sixteen blocks apart from the later ones.
        {"loop back to the sixteenth block", next(BlockAt(20)), BlockAt(15), kErrBlobBuffersCorrupt},
        {"loop back to the seventeenth block", next(BlockAt(20)), BlockAt(16), kErrBlobBuffersCorrupt},
        {"loop from the seventeenth block to the sixteenth", next(BlockAt(16)), BlockAt(15), kErrBlobBuffersCorrupt},
        {"foreign successor", next(BlockAt(250)), BlockAt(blocks + 1), kErrBlobBuffersCorrupt},
        {"successor off the grid", next(BlockAt(10)), BlockAt(11) + 7, kErrBlobBuffersCorrupt},
        {"successor past the end", next(BlockAt(10)), BlockAt(blocks + 40), kErrBlobBuffersCorrupt},
        {"successor at the end", next(BlockAt(10)), BlockAt(blocks + 2), kErrBlobBuffersCorrupt},
        {"another owner in the middle", static_cast<std::uint32_t>(BlockAt(150) + kBlockRecordNumber), 2,
         kErrBlobBuffersCorrupt},
        // Bytes used above the block (the owner's low half kept).
        {"block overfull in the middle", static_cast<std::uint32_t>(BlockAt(120) + kBlockBytesUsed), 0x0001FFFFu,
         kErrBlobBuffersCorrupt},
        {"chain ends early", next(BlockAt(333)), 0, kErrEndOfBlob},
    };
    ExpectEachDamageFailsCleanly(cases, a, b);
}

TEST_F(BlobFileTest, LongValueReadPastTheCacheTakesTheCachedChangesOfItsBlocks) {
    const std::uint32_t blocks = 3000;  // several runs of at most 1 MB
    link_.BlockSize = 512;
    auto file = Create();
    const std::string value = Pattern(blocks * D(), 5);
    const std::uint32_t first = Store(*file, value, 1);
    file->InvalidateBlocks();
    // Blocks changed in the cache and not yet written: the first after the first block, two in
    // the middle of a run, and the last.
    std::string expected = value;
    for (const std::uint32_t index : {1u, 700u, 701u, 2100u, blocks - 1}) {
        TBlock* block = file->GetBlock(BlockAt(index));
        const std::string changed = Pattern(D(), 40 + index);
        block->WriteData(0, D(), changed.data());
        file->ReleaseBlock(block);
        expected.replace(static_cast<std::size_t>(index) * D(), D(), changed);
    }
    const std::int32_t cached = file->CachedBlocks();
    EXPECT_EQ(Load(*file, first), expected);
    // Only the first block joined the cache.
    EXPECT_EQ(file->CachedBlocks(), cached + 1);
    file->FlushBlocks();
    file = Reopen(file);
    EXPECT_EQ(Load(*file, first), expected);
}

TEST_F(BlobFileTest, LongValueReadsBackInAnyPartsForEveryFillOfItsLastBlock) {
    // A long value read past the cache is held in pieces of the blocks it was read from (46 bytes
    // each with B = 64): reads that start and end on both sides of a piece's edge, span many
    // pieces, or lie in the last, partly filled piece give the value's bytes, plain and scrambled.
    const std::uint32_t blocks = 400;
    ASSERT_GT((blocks - 1) * D(), kUncachedValueBytes);
    struct TPart {
        const char* Name;
        std::uint32_t From;
        std::uint32_t Count;
    };
    for (const bool scrambled : {false, true}) {
        link_.Encrypted = scrambled;
        std::filesystem::remove(Path());
        auto file = Create();
        std::uint32_t record = 0;
        // The last block holding 1 byte, D - 1 bytes, all D bytes, and 1 byte again after it.
        for (const std::uint32_t size : {(blocks - 1) * D() + 1, blocks * D() - 1, blocks * D(), blocks * D() + 1}) {
            SCOPED_TRACE(std::string(scrambled ? "scrambled, " : "plain, ") + std::to_string(size) + " bytes");
            const std::string value = Pattern(size, size % 11);
            const std::uint32_t first = Store(*file, value, ++record);
            file->InvalidateBlocks();
            std::int32_t h = 0;
            ASSERT_EQ(file->OpenBlob(first, 1, h), 0);
            EXPECT_TRUE(file->Buffer(h)->HeldInPieces());
            const std::uint32_t last = (size - 1) / D() * D();  // where the last piece starts
            const TPart parts[] = {
                {"whole value", 0, size},
                {"first piece", 0, D()},
                {"first piece and one byte", 0, D() + 1},
                {"across the first edge", D() - 1, 2},
                {"second piece", D(), D()},
                {"many pieces from inside one", 5 * D() + 3, 300 * D() + 7},
                {"across the last edge", last - 1, 2},
                {"last piece", last, size - last},
                {"last byte", size - 1, 1},
                {"nothing at the end", size, 0},
            };
            for (const TPart& part : parts) {
                std::string got(part.Count, '?');
                std::uint32_t count = 0;
                EXPECT_EQ(file->ReadBlob(h, part.From, part.Count, count, got.data()), 0) << part.Name;
                EXPECT_EQ(count, part.Count) << part.Name;
                EXPECT_TRUE(got == value.substr(part.From, part.Count)) << part.Name;
            }
            // Past the end: what there is, and the end-of-value code.
            std::string tail(10, '?');
            std::uint32_t count = 0;
            EXPECT_EQ(file->ReadBlob(h, size - 3, 10, count, tail.data()), kErrEndOfBlob);
            EXPECT_EQ(count, 3u);
            EXPECT_EQ(tail.substr(0, 3), value.substr(size - 3));
            // Laid out whole, it is the same value.
            EXPECT_TRUE(std::string(reinterpret_cast<const char*>(file->Buffer(h)->Data()), size) == value);
            EXPECT_FALSE(file->Buffer(h)->HeldInPieces());
            EXPECT_TRUE(Load(*file, first) == value);
            file->CloseBlob(h);
        }
        file->Close();
    }
}

TEST_F(BlobFileTest, LongValueWhoseChainJumpsTakesEachBlockFromWhereItLies) {
    // A: 200 blocks (0..199) of record 1; B: 100 blocks (200..299) of record 2; S: 10 blocks
    // (300..309) of record 3, freed again. A grown to 400 blocks reuses its own chain, then the
    // free blocks from the most recently freed (309 back to 300), then new ones (310..499): the
    // run read from A's second block passes over B's blocks and runs backwards through S's.
    // One block of S's, changed in the cache and not yet written, comes from the cache.
    auto file = Create();
    const std::uint32_t a = Store(*file, Pattern(200 * D(), 1), 1);
    const std::uint32_t b = Store(*file, Pattern(100 * D(), 2), 2);
    const std::uint32_t s = Store(*file, Pattern(10 * D(), 3), 3);
    ASSERT_EQ(b, BlockAt(200));
    ASSERT_EQ(s, BlockAt(300));
    Store(*file, "", 3, s);
    const std::string grown = Pattern(400 * D(), 4);
    ASSERT_EQ(Store(*file, grown, 1, a), a);
    std::vector<std::uint32_t> expectedChain;
    for (std::uint32_t i = 0; i < 200; ++i) expectedChain.push_back(BlockAt(i));
    for (std::uint32_t i = 309; i >= 300; --i) expectedChain.push_back(BlockAt(i));
    for (std::uint32_t i = 310; i < 500; ++i) expectedChain.push_back(BlockAt(i));
    ASSERT_EQ(Chain(*file, a, 1000), expectedChain);
    for (const bool changedInCache : {false, true}) {
        SCOPED_TRACE(changedInCache ? "block 305 changed in the cache" : "all blocks from the file");
        file = Reopen(file);
        std::string expected = grown;
        if (changedInCache) {
            // Block 305 holds the value's bytes from 204 blocks on.
            TBlock* block = file->GetBlock(BlockAt(305));
            const std::string changed = Pattern(D(), 77);
            block->WriteData(0, D(), changed.data());
            file->ReleaseBlock(block);
            expected.replace(204 * D(), D(), changed);
        }
        EXPECT_TRUE(Load(*file, a) == expected);
        EXPECT_TRUE(Load(*file, b) == Pattern(100 * D(), 2));
    }
}

TEST_F(BlobFileTest, LongValueTakesACachedBlockBetweenTwoBlocksOfOneRun) {
    // A's chain runs 0..9, then 30, then 10..29, then on from 31: block 30, changed in the
    // cache, ends the run read from block 1 and lies between two stretches of it. Its bytes,
    // copied apart, must not land on the images the chain still takes.
    auto file = Create();
    const std::uint32_t a = Store(*file, Pattern(10 * D(), 1), 1);
    std::vector<std::uint32_t> singles;
    for (std::uint32_t record = 2; record <= 21; ++record) singles.push_back(Store(*file, Pattern(D(), record), record));
    const std::uint32_t c = Store(*file, Pattern(D(), 22), 22);
    ASSERT_EQ(singles.front(), BlockAt(10));
    ASSERT_EQ(c, BlockAt(30));
    // Freed from the last: the free chain runs 30, 10, 11, ..., 29.
    for (std::uint32_t i = 20; i-- > 0;) Store(*file, "", i + 2, singles[i]);
    Store(*file, "", 22, c);
    const std::string grown = Pattern(400 * D(), 5);
    ASSERT_EQ(Store(*file, grown, 1, a), a);
    std::vector<std::uint32_t> expectedChain;
    for (std::uint32_t i = 0; i < 10; ++i) expectedChain.push_back(BlockAt(i));
    expectedChain.push_back(BlockAt(30));
    for (std::uint32_t i = 10; i < 30; ++i) expectedChain.push_back(BlockAt(i));
    for (std::uint32_t i = 31; i < 400; ++i) expectedChain.push_back(BlockAt(i));
    ASSERT_EQ(Chain(*file, a, 1000), expectedChain);
    file = Reopen(file);
    TBlock* block = file->GetBlock(BlockAt(30));
    // Its bytes begin as a header of A's next block would (next 11, D bytes used, record 1), so
    // landing on that block's image they would pass for it.
    std::string changed = Pattern(D(), 78);
    const std::uint8_t header[kBlockHeaderSize] = {0, 0, 0, 0, static_cast<std::uint8_t>(BlockAt(11)),
                                                   static_cast<std::uint8_t>(BlockAt(11) >> 8), 0, 0,
                                                   static_cast<std::uint8_t>(D()), 0, 1, 0, 0, 0, 0, 0, 0, 0};
    changed.replace(0, kBlockHeaderSize, reinterpret_cast<const char*>(header), kBlockHeaderSize);
    block->WriteData(0, D(), changed.data());
    file->ReleaseBlock(block);
    std::string expected = grown;
    expected.replace(10 * D(), D(), changed);
    EXPECT_TRUE(Load(*file, a) == expected);
}

TEST_F(BlobFileTest, LongValueHeldInPiecesIsLaidOutWholeForAChange) {
    // Two long values open at once, each held in pieces; one is cut, the other changed in the
    // middle and saved: what they hold is what the same string operations give.
    auto file = Create();
    const std::string a = Pattern(400 * D() + 5, 1);
    const std::string b = Pattern(500 * D(), 2);
    const std::uint32_t fa = Store(*file, a, 1);
    const std::uint32_t fb = Store(*file, b, 2);
    file = Reopen(file);
    std::int32_t ha = 0, hb = 0;
    ASSERT_EQ(file->OpenBlob(fa, 1, ha), 0);
    ASSERT_EQ(file->OpenBlob(fb, 1, hb), 0);
    EXPECT_TRUE(file->Buffer(ha)->HeldInPieces());
    EXPECT_TRUE(file->Buffer(hb)->HeldInPieces());
    ASSERT_EQ(file->SetBlobSize(hb, 1000), 0);
    std::uint32_t size = 0;
    file->GetBlobSize(hb, size);
    EXPECT_EQ(size, 1000u);
    std::string cut(1000, '?');
    std::uint32_t count = 0;
    EXPECT_EQ(file->ReadBlob(hb, 0, 1000, count, cut.data()), 0);
    EXPECT_TRUE(cut == b.substr(0, 1000));
    file->CloseBlob(hb);
    std::string changed = a;
    changed.replace(100 * D() - 3, 6, "abcdef");
    ASSERT_EQ(file->WriteBlob(ha, 100 * D() - 3, 6, "abcdef"), 0);
    EXPECT_FALSE(file->Buffer(ha)->HeldInPieces());
    std::string whole(changed.size(), '?');
    EXPECT_EQ(file->ReadBlob(ha, 0, static_cast<std::uint32_t>(whole.size()), count, whole.data()), 0);
    EXPECT_TRUE(whole == changed);
    file->SetBlobRecordNumber(1);
    file->SaveBlobs();
    file->CloseBlob(ha);
    file->FlushAll(false);
    file = Reopen(file);
    EXPECT_TRUE(Load(*file, fa) == changed);
    EXPECT_TRUE(Load(*file, fb) == b);
    EXPECT_EQ(Problems(*file, {{1, fa}, {2, fb}}), "");
}

TEST_F(BlobFileTest, LongValueWrittenOverItsOldChainReadsTheChainInOneRead) {
    const std::uint32_t blocks = 400;
    auto file = Create();
    const std::uint32_t first = Store(*file, Pattern(blocks * D(), 1), 1);
    file = Reopen(file);
    EXPECT_EQ(Load(*file, first), Pattern(blocks * D(), 1));
    // Opening the value reads it past the cache (one read after its first block); saving it
    // again reuses its old chain, read ahead in one read as well, not block by block.
    platform::ResetFileCounters();
    EXPECT_EQ(Store(*file, Pattern(blocks * D(), 2), 1, first), first);
    EXPECT_EQ(platform::FileCounters().Reads, 2u);
    file = Reopen(file);
    EXPECT_EQ(Load(*file, first), Pattern(blocks * D(), 2));
}

// A value opened to be written whole (a stream in write mode) reads nothing of the old value:
// the damage that keeps the old value from loading does not stop the new one. Outside a
// transaction the new value replaces the sound part of the old chain; inside one it moves to
// new blocks and the sound part of the old chain, walked over its raw block headers, joins the
// free chain at the commit. Either way the other record's blocks are left alone.
TEST_F(DamagedBlobTest, AValueWrittenWholeReadsNothingOfTheDamagedOldOne) {
    struct Case {
        const char* name;
        std::uint32_t at;
        std::uint32_t value;
    };
    const std::uint32_t a0 = BlockAt(0), a1 = BlockAt(1);
    const Case cases[] = {
        {"self-loop", Next(a1), a1},
        {"loop to the first block", Next(a1), a0},
        {"foreign successor", Next(a1), BlockAt(4)},
        {"successor off the grid", Next(a0), a0 + 7},
        {"successor past the end", Next(a0), BlockAt(40)},
        {"huge total length", Total(a0), 0xFFFFFFF0u},
        {"chain ends early", Next(a1), 0},
    };
    const std::string pristine = Bytes();
    for (const bool transaction : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (transaction ? ", in a transaction" : ""));
            {
                std::ofstream f(Path(), std::ios::binary | std::ios::trunc);
                f.write(pristine.data(), static_cast<std::streamsize>(pristine.size()));
            }
            PatchU32(c.at, c.value);
            auto file = Make();
            file->Open();
            link_.Transaction = transaction;
            std::int32_t h = 0;
            ASSERT_EQ(file->OpenBlob(a_, 1, h, false), 0);
            std::uint32_t size = 1;
            EXPECT_EQ(file->GetBlobSize(h, size), 0);
            EXPECT_EQ(size, 0u);
            const std::string value = Pattern(2 * D(), 7);
            EXPECT_EQ(file->WriteBlob(h, 0, static_cast<std::uint32_t>(value.size()), value.data()), 0);
            file->SetBlobRecordNumber(1);
            file->SaveBlobs();
            EXPECT_EQ(file->CloseBlob(h), 0);
            const auto first = static_cast<std::uint32_t>(h);
            EXPECT_EQ(first == a_, !transaction);
            file->FlushAll(true);
            link_.Transaction = false;
            EXPECT_EQ(file->GetFreeHead() == a_, transaction);
            file = Reopen(file);
            EXPECT_EQ(Load(*file, first), value);
            EXPECT_EQ(Load(*file, b_), Pattern(2 * D(), 2));
            EXPECT_EQ(Problems(*file, {{1, first}, {2, b_}}), "");
            file->Close();
        }
    }
}

TEST_F(DamagedBlobTest, AFirstBlockOutsideTheBlocksFailsAndChangesNothing) {
    // A record's blob field damaged to point at the file's end offset (where a new block would
    // be appended), past it, off the grid or into the header: reading the value fails and leaves
    // nothing to write back.
    const std::string pristine = Bytes();
    const std::uint32_t firsts[] = {BlockAt(5), BlockAt(6), BlockAt(1) + 3, 100};
    for (const std::uint32_t first : firsts) {
        for (const bool exclusive : {true, false}) {
            SCOPED_TRACE(std::to_string(first) + (exclusive ? ", exclusive" : ", shared"));
            auto file = Make(exclusive);
            file->Open();
            std::int32_t h = 0;
            EXPECT_EQ(ErrorCode([&] { file->OpenBlob(first, 1, h); }), kErrBlobBuffersCorrupt);
            EXPECT_EQ(file->OpenBlobCount(), 0);
            EXPECT_EQ(file->GetEndOffset(), BlockAt(5));
            file->FlushAll(false);
            file->Close();
            EXPECT_EQ(Bytes(), pristine);
        }
    }
}

TEST_F(DamagedBlobTest, TruncatedLastBlockFailsCleanly) {
    std::filesystem::resize_file(Path(), BlockAt(4) + 10);
    for (const bool exclusive : {true, false}) {
        auto file = Make(exclusive);
        file->Open();
        std::int32_t h = 0;
        EXPECT_EQ(ErrorCode([&] { file->OpenBlob(b_, 1, h); }), kErrBlobBuffersCorrupt);
        EXPECT_EQ(Load(*file, a_), Pattern(3 * D(), 1));
    }
}

TEST_F(DamagedBlobTest, FreeingABrokenChainRaisesAndFreesNothing) {
    const std::uint32_t cases[][2] = {
        {Next(BlockAt(2)), BlockAt(0)},  // loop to the first block
        {Next(BlockAt(1)), BlockAt(4)},  // into B's value
        {Owner(BlockAt(0)), 2},          // the first block is B's
    };
    const std::string pristine = Bytes();
    for (const auto& c : cases) {
        {
            std::ofstream f(Path(), std::ios::binary | std::ios::trunc);
            f.write(pristine.data(), static_cast<std::streamsize>(pristine.size()));
        }
        PatchU32(c[0], c[1]);
        auto file = Make();
        file->Open();
        std::uint32_t first = a_;
        EXPECT_EQ(ErrorCode([&] { file->FreeBlob(first, 1); }), kErrInvalidBlobOffset);
        EXPECT_EQ(first, a_);
        EXPECT_EQ(file->GetFreeHead(), 0u);
        file->FlushAll(true);
        EXPECT_EQ(FreeChainLength(*file), 0);
        EXPECT_EQ(Load(*file, b_), Pattern(2 * D(), 2));
    }
}

TEST_F(DamagedBlobTest, RepairCutsAndLogsOneLineAndNeverFreesAForeignOrRepeatedBlock) {
    struct Case {
        const char* name;
        std::uint32_t at, value;
        std::string line;
        int freed;
    };
    const Case cases[] = {
        {"self-loop", Next(BlockAt(1)), BlockAt(1),
         "Recursive intra-block pointer in BLOB file for physical record # 1, error fixed", 2},
        {"loop to the first block", Next(BlockAt(2)), BlockAt(0),
         "Recursive intra-block pointer in BLOB file for physical record # 1, error fixed", 3},
        {"cross-linked into B", Next(BlockAt(1)), BlockAt(4),
         "Invalid intra-block pointer in BLOB file for physical record # 1, error fixed", 2},
        {"first block is B's", Owner(BlockAt(0)), 2,
         "Invalid intra-block pointer in BLOB file for physical record # 1, error fixed", 0},
    };
    link_.Repair = true;
    const std::string pristine = Bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream f(Path(), std::ios::binary | std::ios::trunc);
            f.write(pristine.data(), static_cast<std::streamsize>(pristine.size()));
        }
        PatchU32(c.at, c.value);
        auto file = Make();
        file->Open();
        std::vector<std::string> log;
        file->OnRepairLog = [&](const std::string& line) { log.push_back(line); };
        std::uint32_t first = a_;
        file->FreeBlob(first, 1);
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(log, std::vector<std::string>{c.line});
        file->FlushAll(true);
        file = Reopen(file);
        EXPECT_EQ(FreeChainLength(*file), c.freed);
        EXPECT_EQ(Load(*file, b_), Pattern(2 * D(), 2));
        // New values take the freed blocks and never B's.
        const std::uint32_t c1 = Store(*file, Pattern(4 * D(), 3), 3);
        EXPECT_EQ(Load(*file, b_), Pattern(2 * D(), 2));
        EXPECT_EQ(Load(*file, c1), Pattern(4 * D(), 3));
        EXPECT_EQ(Problems(*file, {{2, b_}, {3, c1}}), "");
    }
}

TEST_F(DamagedBlobTest, SavingOverADamagedChainLeavesTheForeignBlockAlone) {
    PatchU32(Next(BlockAt(1)), BlockAt(4));  // A's second block runs into B's last
    for (const std::uint32_t blocks : {4u, 1u}) {
        SCOPED_TRACE(blocks);
        auto file = Make();
        file->Open();
        // The value is replaced whole, so its damaged old chain is never loaded.
        std::int32_t h = 0;
        ASSERT_EQ(file->OpenBlob(0, 1, h), 0);
        file->Buffer(h)->SetFirstBlock(a_);
        const std::string value = Pattern(blocks * D(), 5);
        file->WriteBlob(h, 0, static_cast<std::uint32_t>(value.size()), value.data());
        file->SetBlobRecordNumber(1);
        file->SaveBlobs();
        file->CloseBlob(h);
        EXPECT_EQ(h, static_cast<std::int32_t>(a_));
        file->FlushAll(true);
        file = Reopen(file);
        EXPECT_EQ(Load(*file, a_), Pattern(blocks * D(), 5));
        EXPECT_EQ(Load(*file, b_), Pattern(2 * D(), 2));
        EXPECT_EQ(Problems(*file, {{2, b_}}), "");
    }
}

TEST_F(DamagedBlobTest, CheckerReportsSharedAndLoopingChains) {
    {
        auto file = Make();
        file->Open();
        EXPECT_EQ(Problems(*file, {{1, a_}, {2, b_}}), "");
    }
    PatchU32(Next(BlockAt(1)), BlockAt(4));
    auto file = Make();
    file->Open();
    const auto problems = enginetest::CheckBlobFile(*file, {{1, a_}, {2, b_}});
    EXPECT_FALSE(problems.empty());
}

TEST_F(BlobFileTest, BlockHeaderAndDataAreScrambledAsTwoRuns) {
    link_.Encrypted = true;
    auto file = Create();
    const std::string value = Pattern(D() + 5, 4);
    const std::uint32_t first = Store(*file, value, 7);
    file->Close();
    std::string bytes = Bytes();
    ASSERT_EQ(bytes.size(), BlockAt(2));
    UnscrambleBuffer(bytes.data(), kBlobHeaderSize, RecordSeedPair);
    EXPECT_EQ(U32(bytes, kBlobHdrEndOffset), BlockAt(2));
    for (std::uint32_t i = 0; i < 2; ++i) {
        char* block = bytes.data() + BlockAt(i);
        UnscrambleBuffer(block, kBlockHeaderSize, RecordSeedPair);
        UnscrambleBuffer(block + kBlockHeaderSize, D(), RecordSeedPair);
    }
    const std::string b0 = bytes.substr(first, B());
    EXPECT_EQ(U32(b0, kBlockNext), BlockAt(1));
    EXPECT_EQ(U32(b0, kBlockRecordNumber), 7u);
    EXPECT_EQ(U32(b0, kBlockTotalLength), D() + 5);
    EXPECT_EQ(b0.substr(kBlockHeaderSize), value.substr(0, D()));
    const std::string b1 = bytes.substr(BlockAt(1), B());
    EXPECT_EQ(U32(b1, kBlockPrev), first);
    EXPECT_EQ(b1.substr(kBlockHeaderSize, 5), value.substr(D()));
}

TEST_F(BlobFileTest, WriteAndReadLocksExcludeAnotherHandle) {
    Create()->Close();
    auto one = Make(false);
    auto two = Make(false);
    one->Open();
    two->Open();
    two->SetLockAttempts(2);
    int waits = 0;
    SetWaitHandler([&](unsigned) { ++waits; });
    one->LockBlobFile();
    EXPECT_EQ(ErrorCode([&] { two->LockBlobFile(); }), kErrLockFailure);
    EXPECT_EQ(waits, 1);
    one->UnlockBlobFile();
    two->LockBlobFile();
    two->UnlockBlobFile();
    one->LockBlobRead();
    two->LockBlobRead();  // readers share
    one->UnlockBlobRead();
    two->UnlockBlobRead();
    EXPECT_EQ(ErrorCode([&] { two->UnlockBlobFile(); }), kErrUnlock);
    SetWaitHandler({});
}

TEST_F(BlobFileTest, SmallCacheEvictsAndWritesAdjacentBlocksInOneRun) {
    link_.BlockSize = 65535;
    normalRoom_ = 4;
    auto file = Create();
    EXPECT_EQ(file->CacheRoom(), 4);
    const std::string value = Pattern(3 * D(), 6);
    const std::uint32_t first = Store(*file, value, 1);
    EXPECT_EQ(file->RunWrites(), 1u);
    const std::uint32_t second = Store(*file, Pattern(5 * D(), 7), 2);
    EXPECT_LE(file->CachedBlocks(), file->CacheRoom());
    file = Reopen(file);
    EXPECT_EQ(Load(*file, first), value);
    EXPECT_EQ(Load(*file, second), Pattern(5 * D(), 7));
}

// A value whose first block the cache lacks is read with the blocks that follow it, 8 KB of the
// file from its first block on (sixteen blocks of 512 bytes, eight of 1,024, two of 4,096,
// wherever the block lies), of which the value's own blocks and sixteen more are cached (of 64
// bytes: 17 of the 128 read). The window never reaches past the file's end (a last block is read
// alone), and a transaction (whose cache grows instead of evicting) reads the value alone.
TEST_F(BlobFileTest, AValueReadFromTheFileBringsTheBlocksOfItsWindowIntoTheCache) {
    const struct {
        std::uint32_t BlockSize;
        std::uint32_t Values;  // one block each, side by side from block 0 on
        std::uint32_t Read;    // the block read
        bool Transaction;
        std::uint32_t FirstCached, LastCached;
    } cases[] = {
        {512, 40, 0, false, 0, 15},    {512, 40, 2, false, 2, 17},     {512, 40, 15, false, 15, 30},
        {512, 20, 16, false, 16, 19},  {512, 20, 19, false, 19, 19},   {1024, 12, 3, false, 3, 10},
        {1024, 12, 6, false, 6, 11},   {4096, 3, 0, false, 0, 1},      {4096, 3, 1, false, 1, 2},
        {4096, 3, 2, false, 2, 2},     {64, 200, 70, false, 70, 86},   {64, 200, 190, false, 190, 199},
        {512, 20, 2, true, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block size " << c.BlockSize << ", block " << c.Read
                                        << (c.Transaction ? ", in a transaction" : ""));
        link_.BlockSize = c.BlockSize;
        std::filesystem::remove(Path());
        auto file = Create();
        for (std::uint32_t i = 0; i < c.Values; ++i) ASSERT_EQ(Store(*file, Pattern(5, i), i + 1), BlockAt(i));
        file = Reopen(file);
        EXPECT_EQ(file->CachedBlocks(), 0);
        link_.Transaction = c.Transaction;
        EXPECT_EQ(Load(*file, BlockAt(c.Read)), Pattern(5, c.Read));
        link_.Transaction = false;
        EXPECT_EQ(file->CachedBlocks(), static_cast<std::int32_t>(c.LastCached - c.FirstCached + 1));
        for (std::uint32_t i = 0; i < c.Values; ++i)
            EXPECT_EQ(file->IsCached(BlockAt(i)), i >= c.FirstCached && i <= c.LastCached) << "block " << i;
        // The neighbours answer from the cache alone, as read from the file.
        file->SetCacheOnly(true);
        for (std::uint32_t i = c.FirstCached; i <= c.LastCached; ++i) EXPECT_EQ(Load(*file, BlockAt(i)), Pattern(5, i));
        file->SetCacheOnly(false);
        file->Close();
    }
}

// A value of several blocks (up to 16 KB) whose first block the cache lacks is read with its
// window and joins the cache with none of its blocks nor any around them, under the read lock or
// not; a block the cache holds with a change not yet written is taken from the cache. A value of
// one block brings the blocks of its window into the cache.
TEST_F(BlobFileTest, AValueOfSeveralBlocksReadUnderTheReadLockLeavesTheCacheAsItWas) {
    link_.BlockSize = 512;
    auto file = Create();
    const std::string value = Pattern(5 * D() + 7, 3);
    const std::uint32_t first = Store(*file, value, 1);
    const std::uint32_t single = Store(*file, Pattern(D(), 4), 2);
    for (std::uint32_t i = 0; i < 20; ++i) Store(*file, Pattern(5, i), i + 3);
    file = Reopen(file, false);
    file->LockBlobRead();
    EXPECT_EQ(Load(*file, first), value);
    EXPECT_EQ(file->CachedBlocks(), 0);
    // Block 2 of the value changed in the cache, not written.
    TBlock* block = file->GetBlock(BlockAt(2));
    const std::string changed = Pattern(D(), 9);
    block->WriteData(0, D(), changed.data());
    file->ReleaseBlock(block);
    std::string expected = value;
    expected.replace(2 * D(), D(), changed);
    EXPECT_EQ(Load(*file, first), expected);
    EXPECT_EQ(file->CachedBlocks(), 1);
    // One block: the sixteen blocks of its 8 KB window join the cache.
    EXPECT_EQ(Load(*file, single), Pattern(D(), 4));
    EXPECT_EQ(file->CachedBlocks(), 1 + 16);
    file->UnlockBlobRead();
    file->InvalidateBlocks();
    EXPECT_EQ(Load(*file, first), value);
    EXPECT_EQ(file->CachedBlocks(), 0);
}

// A file that caches short values (a word index's lists) reads a value of several blocks past
// its cache the first time and, when it is short, takes it into the cache whole the second time,
// so that it is read from then on from the cache alone; a longer value, read from the cache
// block by block, would cost more than its one read and is read past the cache every time.
TEST_F(BlobFileTest, AFileCachingShortValuesKeepsAShortValueOfSeveralBlocksReadTwice) {
    link_.BlockSize = 512;
    auto file = Create();
    const std::string shortValue = Pattern(kCachedShortValueBytes - 1, 3);
    const std::string longValue = Pattern(kCachedShortValueBytes + D(), 4);
    const std::uint32_t shortAt = Store(*file, shortValue, 1);
    const std::uint32_t longAt = Store(*file, longValue, 2);
    for (std::uint32_t i = 0; i < 20; ++i) Store(*file, Pattern(5, i), i + 3);
    file = Reopen(file, false);
    file->SetCachesShortValues(true);
    const struct {
        std::uint32_t At;
        const std::string& Value;
        bool Cached;
    } cases[] = {{longAt, longValue, false}, {shortAt, shortValue, true}};  // the short one's neighbours join too
    for (const auto& c : cases) {
        for (int read = 1; read <= 2; ++read) {
            file->LockBlobRead();
            EXPECT_EQ(Load(*file, c.At), c.Value);
            file->UnlockBlobRead();
        }
        const std::uint32_t blocks = (static_cast<std::uint32_t>(c.Value.size()) + D() - 1) / D();
        for (std::uint32_t i = 0; i < blocks; ++i)
            EXPECT_EQ(file->IsCached(c.At + i * B()), c.Cached) << c.Value.size() << " bytes, block " << i;
    }
    file->SetCacheOnly(true);
    EXPECT_EQ(Load(*file, shortAt), shortValue);
    file->SetCacheOnly(false);
}

// Inside a transaction a value whose first block the cache lacks is read with the one read of its
// window as well: its own blocks join the cache (where a change of the value finds them), none
// around them; a block the cache holds with a change not yet written keeps the change, in the
// value read and in the file once written.
TEST_F(BlobFileTest, InsideATransactionAValueIsReadWithOneReadAndItsOwnBlocksAloneJoinTheCache) {
    link_.BlockSize = 64;
    auto file = Create();
    const std::string a = Pattern(5 * D() + 3, 1);  // blocks 0 to 5
    const std::string b = Pattern(3 * D(), 2);      // blocks 6 to 8
    ASSERT_EQ(Store(*file, a, 1), BlockAt(0));
    ASSERT_EQ(Store(*file, b, 2), BlockAt(6));
    for (std::uint32_t i = 0; i < 10; ++i) ASSERT_EQ(Store(*file, Pattern(5, i), i + 3), BlockAt(9 + i));
    file = Reopen(file);
    link_.Transaction = true;
    // B's middle block changed in the cache, not written.
    TBlock* block = file->GetBlock(BlockAt(7));
    const std::string changed = Pattern(D(), 9);
    block->WriteData(0, D(), changed.data());
    file->ReleaseBlock(block);
    std::string expected = b;
    expected.replace(D(), D(), changed);
    platform::ResetFileCounters();
    EXPECT_EQ(Load(*file, BlockAt(0)), a);
    EXPECT_EQ(platform::FileCounters().Reads, 1u);
    EXPECT_EQ(file->CachedBlocks(), 1 + 6);
    EXPECT_FALSE(file->IsCached(BlockAt(6)));
    EXPECT_EQ(Load(*file, BlockAt(6)), expected);
    EXPECT_EQ(platform::FileCounters().Reads, 2u);
    EXPECT_EQ(file->CachedBlocks(), 1 + 6 + 2);
    EXPECT_FALSE(file->IsCached(BlockAt(9)));
    link_.Transaction = false;
    file->FlushAll(false);
    file = Reopen(file);
    EXPECT_EQ(Load(*file, BlockAt(6)), expected);
    EXPECT_EQ(Load(*file, BlockAt(0)), a);
}

// Values are read as the file is when the read lock is taken, read with the system's reads or,
// where a reader brackets its reads (BeginMappedReads), through the file's mapping, which is
// touched only within the length the file had when the lock was taken: a file cut between two
// locks (by a process that does not keep to the locks, or damage) makes a value whose blocks it
// lost fail with the damage code, and one grown far past the mapping is read whole from where it
// now lies.
TEST_F(BlobFileTest, AFileCutOrGrownBetweenTwoReadLocksIsReadAsItIsNow) {
    link_.BlockSize = 512;
    for (const bool mapped : {false, true}) {
        SCOPED_TRACE(mapped ? "through the mapping" : "with reads");
        std::filesystem::remove(Path());
        auto writer = Create();
        // Blocks 0-2, 3-12 and 13-16: the cut at block 15 lies on a page of the file, so the page
        // after it lies wholly past the new end.
        const std::string early = Pattern(3 * D(), 1), late = Pattern(4 * D(), 2);
        const std::uint32_t first = Store(*writer, early, 1);
        Store(*writer, Pattern(10 * D(), 5), 4);
        const std::uint32_t second = Store(*writer, late, 2);
        ASSERT_EQ(second, BlockAt(13));
        ASSERT_EQ(BlockAt(15) % 4096, 0u);
        writer = Reopen(writer, false);
        auto reader = Make(false);
        reader->Open();
        auto lock = [&] {
            reader->LockBlobRead();
            if (mapped) reader->BeginMappedReads();
        };
        lock();
        EXPECT_EQ(Load(*reader, second), late);
        reader->UnlockBlobRead();
        // Cut inside the second value: its blocks past the cut are gone.
        std::filesystem::resize_file(Path(), BlockAt(15));
        lock();
        EXPECT_EQ(Load(*reader, first), early);
        std::int32_t handle = 0;
        EXPECT_EQ(ErrorCode([&] { reader->OpenBlob(second, 1, handle); }), kErrBlobBuffersCorrupt);
        reader->UnlockBlobRead();
        // Grown by 3 MB, far past the mapping the reader holds, with a value at the end.
        writer = Reopen(writer, false);
        writer->LockBlobFile();
        for (std::uint32_t i = 0; i < 6; ++i) Store(*writer, Pattern(1u << 19, 10 + i), 10 + i);
        const std::string grown = Pattern(6 * D() + 1, 7);
        const std::uint32_t last = Store(*writer, grown, 3);
        writer->UnlockBlobFile();
        EXPECT_GT(std::filesystem::file_size(Path()), 3u << 20);
        lock();
        reader->CheckHeaderChanged();
        EXPECT_EQ(Load(*reader, last), grown);
        EXPECT_EQ(Load(*reader, first), early);
        reader->UnlockBlobRead();
        reader->Close();
        writer->Close();
    }
}

// A short value of many small blocks is read whole from its window and leaves the cache as it
// was, however many blocks the window holds; a value of one block caches its own block and the
// sixteen after it, and the rest of its window stays out.
TEST_F(BlobFileTest, AValueReadFromTheFileCachesItsOwnBlocksAndSixteenMore) {
    link_.BlockSize = 64;
    auto file = Create();
    const std::string value = Pattern(40 * D(), 7);
    ASSERT_EQ(Store(*file, value, 1), BlockAt(0));
    for (std::uint32_t i = 0; i < 100; ++i) ASSERT_EQ(Store(*file, Pattern(5, i), i + 2), BlockAt(40 + i));
    file = Reopen(file);
    EXPECT_EQ(Load(*file, BlockAt(0)), value);
    EXPECT_EQ(file->CachedBlocks(), 0);
    EXPECT_EQ(Load(*file, BlockAt(40)), Pattern(5, 0));
    EXPECT_EQ(file->CachedBlocks(), 17);
    EXPECT_TRUE(file->IsCached(BlockAt(56)));
    EXPECT_FALSE(file->IsCached(BlockAt(57)));
    file->SetCacheOnly(true);
    EXPECT_EQ(Load(*file, BlockAt(56)), Pattern(5, 16));
    file->SetCacheOnly(false);
}

// The neighbours a read brings along wait at the cold end of the cache: reads in other windows
// push them out before any block that was read for itself. Twenty blocks of room, five windows
// of sixteen read one value each: all five values stay cached.
TEST_F(BlobFileTest, NeighboursReadAroundAValueLeaveTheCacheFirst) {
    link_.BlockSize = 512;
    normalRoom_ = 20;
    auto file = Create();
    for (std::uint32_t i = 0; i < 80; ++i) Store(*file, Pattern(5, i), i + 1);
    file = Reopen(file);
    for (std::uint32_t window = 0; window < 5; ++window) {
        EXPECT_EQ(Load(*file, BlockAt(16 * window)), Pattern(5, 16 * window));
        EXPECT_LE(file->CachedBlocks(), 20);
    }
    for (std::uint32_t window = 0; window < 5; ++window) EXPECT_TRUE(file->IsCached(BlockAt(16 * window))) << window;
    // The last window's neighbours fill the rest of the room.
    EXPECT_TRUE(file->IsCached(BlockAt(65)));
    EXPECT_TRUE(file->IsCached(BlockAt(79)));
    EXPECT_FALSE(file->IsCached(BlockAt(49)));
}

TEST_F(BlobFileTest, NormalRoomIsFourMegabytesOfBlocksAndAtMost8192) {
    const struct {
        std::uint32_t BlockSize;
        std::int32_t Room;
    } cases[] = {{64, 8192}, {511, 8192}, {512, 8192}, {513, 8176}, {1024, 4096}, {4096, 1024}, {65535, 64}};
    for (const auto& c : cases) {
        link_.BlockSize = c.BlockSize;
        auto file = Make();
        file->CreateFile();
        EXPECT_EQ(file->CacheRoom(), c.Room) << c.BlockSize;
        file->Close();
        std::filesystem::remove(Path());
    }
}

TEST_F(BlobFileTest, BlockChangedAfterAFlushThatFoundItHeldIsWrittenByTheNext) {
    auto file = Create();
    const std::uint32_t first = Store(*file, Pattern(3 * D(), 4), 1);
    file->InvalidateBlocks();
    TBlock* block = file->GetBlock(first);
    // Still held and unchanged: the flush has nothing to write.
    EXPECT_FALSE(file->FlushBlocks());
    const std::string changed = Pattern(D(), 9);
    block->WriteData(0, D(), changed.data());
    file->ReleaseBlock(block);
    EXPECT_TRUE(file->FlushBlocks());
    file->InvalidateBlocks();
    block = file->GetBlock(first);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->Data()), D()), changed);
    file->ReleaseBlock(block);
}

TEST_F(BlobFileTest, CacheGrownByATransactionFindsEveryBlockAndShrinksBackAfterwards) {
    link_.BlockSize = 65535;
    normalRoom_ = 4;
    auto file = Create();
    ASSERT_EQ(file->CacheRoom(), 4);
    // Inside the transaction nothing is written: six values of three blocks stay in the cache,
    // which grows past its room; each value reads back from there, also after the others.
    link_.Transaction = true;
    std::vector<std::uint32_t> firsts;
    for (unsigned v = 0; v < 6; ++v) {
        std::int32_t handle = 0;
        ASSERT_EQ(file->OpenBlob(0, 1, handle), 0);
        const std::string value = Pattern(3 * D() - v, 20 + v);
        ASSERT_EQ(file->WriteBlob(handle, 0, static_cast<std::uint32_t>(value.size()), value.data()), 0);
        file->SetBlobRecordNumber(v + 1);
        file->SaveBlobs();
        ASSERT_EQ(file->CloseBlob(handle), 0);
        firsts.push_back(static_cast<std::uint32_t>(handle));
    }
    EXPECT_EQ(file->RunWrites(), 0u);
    // Each value went to new blocks at the end of the file and is held there as one run until
    // something asks for its blocks: reading it back makes them cached blocks.
    EXPECT_EQ(file->RunBlocks(), 18);
    for (unsigned v = 0; v < 6; ++v) EXPECT_EQ(Load(*file, firsts[v]), Pattern(3 * D() - v, 20 + v)) << v;
    EXPECT_EQ(file->RunBlocks(), 0);
    EXPECT_GE(file->CachedBlocks(), 18);
    // The commit writes the blocks; afterwards the cache goes back to its room and evicts again.
    link_.Transaction = false;
    file->FlushAll(false);
    file->TrimBlockCache();
    EXPECT_EQ(file->CacheRoom(), 4);
    EXPECT_LE(file->CachedBlocks(), 4);
    for (unsigned v = 6; v-- > 0;) EXPECT_EQ(Load(*file, firsts[v]), Pattern(3 * D() - v, 20 + v)) << v;
    EXPECT_LE(file->CachedBlocks(), 4);
    file = Reopen(file);
    for (unsigned v = 0; v < 6; ++v) EXPECT_EQ(Load(*file, firsts[v]), Pattern(3 * D() - v, 20 + v)) << v;
}

// A transaction's values saved at the end of the file are held as runs of encoded blocks; the
// commit writes them from there. The file they make is byte for byte the one that saving the same
// values block by block outside a transaction makes (apart from the header's change counter),
// plain and scrambled, for block sizes whose data part does and does not divide the values; the
// runs, lying one after another, go with one write.
TEST_F(BlobFileTest, ValuesHeldAsRunsReachTheFileAsBlockByBlockSavingWritesThem) {
    struct Case { std::uint32_t BlockSize; bool Encrypted; };
    const Case cases[] = {{64, false}, {64, true}, {512, false}, {512, true}, {100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.BlockSize) + (c.Encrypted ? " scrambled" : " plain"));
        link_.BlockSize = c.BlockSize;
        link_.Encrypted = c.Encrypted;
        // One byte, exactly one block, one byte more, several blocks, several blocks less a few.
        const std::vector<std::string> values = {Pattern(1, 1), Pattern(D(), 2), Pattern(D() + 1, 3),
                                                 Pattern(4 * D(), 4), Pattern(5 * D() - 7, 5)};
        auto save = [&](TBlobFile& file, bool transaction) {
            link_.Transaction = transaction;
            std::vector<std::uint32_t> firsts;
            for (std::size_t v = 0; v < values.size(); ++v) {
                std::int32_t handle = 0;
                EXPECT_EQ(file.OpenBlob(0, 1, handle), 0);
                EXPECT_EQ(file.WriteBlob(handle, 0, static_cast<std::uint32_t>(values[v].size()), values[v].data()), 0);
                file.SetBlobRecordNumber(static_cast<std::uint32_t>(v + 1));
                file.SaveBlobs();
                EXPECT_EQ(file.CloseBlob(handle), 0);
                firsts.push_back(static_cast<std::uint32_t>(handle));
            }
            if (transaction) {
                EXPECT_GT(file.RunBlocks(), 0);
            }
            link_.Transaction = false;
            const std::uint64_t writes = file.RunWrites();
            file.FlushAll(false);
            EXPECT_EQ(file.RunBlocks(), 0);
            // The runs lie one after another: the commit writes them all with one write.
            if (transaction) {
                EXPECT_EQ(file.RunWrites() - writes, 1u);
            }
            return firsts;
        };
        auto plain = Create();
        const std::vector<std::uint32_t> expectedFirsts = save(*plain, false);
        plain->Close();
        const std::string expected = Bytes();
        std::filesystem::remove(Path());

        auto file = Create();
        EXPECT_EQ(save(*file, true), expectedFirsts);
        file = Reopen(file);
        const std::string bytes = Bytes();
        ASSERT_EQ(bytes.size(), expected.size());
        EXPECT_TRUE(bytes.compare(kBlobHeaderSize, std::string::npos, expected, kBlobHeaderSize, std::string::npos) == 0);
        EXPECT_EQ(bytes.substr(4, kBlobHeaderSize - 4), expected.substr(4, kBlobHeaderSize - 4));
        for (std::size_t v = 0; v < values.size(); ++v) EXPECT_EQ(Load(*file, expectedFirsts[v]), values[v]) << v;
        file->Close();
        std::filesystem::remove(Path());
    }
}

TEST_F(BlobFileTest, FailedWriteBackRaisesAnEngineErrorAndTheFileStaysUsable) {
    struct Case { const char* name; platform::TFileFaults faults; };
    std::vector<Case> cases;
    for (std::uint64_t k = 1; k <= 3; ++k) {
        platform::TFileFaults fail, shortWrite;
        fail.FailWriteAt = k;
        shortWrite.ShortWriteAt = k;
        cases.push_back({"failed write", fail});
        cases.push_back({"short write", shortWrite});
    }
    platform::TFileFaults full;
    full.DiskFull = true;
    cases.push_back({"full disk", full});
    const std::string before = Pattern(3 * D(), 1), after = Pattern(5 * D(), 2);
    int failures = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].name) + " #" + std::to_string(i));
        auto file = Create();
        const std::uint32_t first = Store(*file, before, 1);
        const std::uint32_t other = Store(*file, Pattern(2 * D(), 3), 2);
        std::int32_t h = 0;
        ASSERT_EQ(file->OpenBlob(first, 1, h), 0);
        file->WriteBlob(h, 0, static_cast<std::uint32_t>(after.size()), after.data());
        file->SetBlobRecordNumber(1);
        file->SaveBlobs();
        file->CloseBlob(h);
        bool failed = false;
        {
            platform::TFileFaultScope faults(cases[i].faults);
            failed = ErrorCode([&] { file->FlushAll(true); }) != 0;
        }
        if (failed) {
            ++failures;
            file->DiscardAll(true);
        }
        file = Reopen(file);
        // The other value is untouched; the changed one reads as before, as after, or fails with
        // an engine error, never anything else.
        EXPECT_EQ(Load(*file, other), Pattern(2 * D(), 3));
        std::string seen;
        const std::uint16_t code = ErrorCode([&] {
            std::int32_t handle = 0;
            file->OpenBlob(first, 1, handle);
            std::uint32_t size = 0, count = 0;
            file->GetBlobSize(handle, size);
            seen.resize(size);
            file->ReadBlob(handle, 0, size, count, seen.data());
            file->CloseBlob(handle);
        });
        if (code == 0) {
            EXPECT_TRUE(seen == before || seen == after);
        }
        if (!failed) {
            EXPECT_EQ(seen, after);
        }
        const std::uint32_t third = Store(*file, Pattern(4 * D(), 4), 3);
        EXPECT_EQ(Load(*file, third), Pattern(4 * D(), 4));
        EXPECT_EQ(Load(*file, other), Pattern(2 * D(), 3));
        file->Close();
    }
    // Each flush writes the block runs and the header: the first write of every kind fails.
    EXPECT_GE(failures, 3);
}

}  // namespace

// The index file's format, page cache, free chains, definitions and damaged-file checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <random>

#include "engine/base/EngineError.h"
#include "engine/base/Scrambler.h"
#include "engine/files/IndexFile.h"
#include "platform/core/files/WinFile.h"
#include "tests/engine/support/IndexFixture.h"

using namespace engine;
using enginetest::ErrorCode;
using enginetest::IntKey;

namespace {

// Drives an index file through its public calls and judges it by the raw bytes on disk, the page
// layout, the counters for reads and writes, and the error codes raised. Most tests create a file,
// define one or two indexes, insert integer keys, save, and then let the checker walk the tree.
// The file must be closed or saved before its bytes are read or patched, since changed pages wait
// in a cache. A derived fixture prepares seven known pages for the cache tests, and the later
// tests damage files or fail writes on purpose.
class IndexFileTest : public enginetest::IndexFixture {
protected:
    // Reads the whole file from disk, so changes still held in the page cache do not show up here.
    std::string Bytes(const std::string& table = "T") { return platform::testing::ReadBytes(folder_ / (table + ".IDX")); }
    void PatchBytes(std::uint32_t offset, const std::vector<std::uint8_t>& bytes, const std::string& table = "T") {
        // Opening for both in and out keeps the existing contents; out alone would truncate the
        // file before the patch. The bytes go in as given, without scrambling, so this suits plain
        // files.
        std::fstream f(folder_ / (table + ".IDX"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(offset);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(IndexFileTest, NewFileIsOneHeaderPage) {
    auto file = Create();
    file->Close();
    const std::string bytes = Bytes();
    ASSERT_EQ(bytes.size(), 4096u);
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // Creating and closing a file leaves the change counter at 1, not 0.
    EXPECT_EQ(ReadU32(b + kHdrChangeCounter), 1u);
    EXPECT_EQ(b[kHdrVersion], 3);
    EXPECT_EQ(ReadU32(b + kHdrEndOffset), 4096u);
    EXPECT_EQ(b[kHdrSecondaryCount], 0);
    // Slot 31 is the last of the 32 descriptors and belongs to the built-in index; slot 0 is the
    // primary index and 1 to 30 are left for secondary ones.
    const TIndexDescriptor sys = DecodeDescriptor(DescriptorBytes(b, 31));
    EXPECT_EQ(sys.Name, "Sys Deleted");
    EXPECT_EQ(sys.KeySize, 5);
    EXPECT_FALSE(sys.Compressed);
    EXPECT_EQ(ReadU32(b + kHdrRecordCount), 0u);
    // Everything but the counter, version, end offset and the record-ID descriptor is zero.
    std::string expected(4096, '\0');
    std::memcpy(expected.data(), bytes.data(), 14);
    // Descriptors start at byte 14 and take 120 bytes each, so slot 31 covers bytes 3734 to 3853.
    // Copying it and the first 14 bytes into a zeroed page makes the comparison catch a stray byte
    // anywhere else.
    std::memcpy(expected.data() + 14 + 120 * 31, bytes.data() + 14 + 120 * 31, 120);
    EXPECT_EQ(bytes, expected);
}

TEST_F(IndexFileTest, PageCapacities) {
    // The figures fit 4,083 bytes of entries per page. An inner entry is the key plus 8 bytes
    // (reference and subtree count): 4083 / 24 = 170. A leaf entry is the key plus 4: 4083 / 20 =
    // 204.
    EXPECT_EQ(InnerCapacity(16), 170);
    EXPECT_EQ(LeafCapacity(16), 204);
    // The largest key still leaves a usable tree: 4083 / 1046 gives 3 entries in an inner page.
    EXPECT_EQ(InnerCapacity(1038), 3);
    EXPECT_EQ(LeafCapacity(5), 453);
}

TEST_F(IndexFileTest, DescriptorRoundTrip) {
    TIndexDescriptor d;
    d.Name = "ByTitleAndDateOfTheDreamEntries";  // 31 characters: one too many
    d.KeySize = 1038;
    d.Descending = true;
    d.CaseInsensitive = true;
    d.Compressed = true;
    d.FieldCount = 16;
    for (int i = 0; i < 16; ++i) {
        d.FieldNumbers[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(300 + i);
        // Sets fields 0, 3, 6 and so on, an uneven pattern that would show flags shifted or packed
        // in the wrong order.
        d.FieldDescending[static_cast<std::size_t>(i)] = i % 3 == 0;
    }
    d.RootOffset = 0x12345000;
    d.FreeHead = 8192;
    std::uint8_t bytes[120];
    EncodeDescriptor(d, bytes);
    // The name is stored with its length in front and cut to 30 characters, so the 31st is lost
    // without an error.
    EXPECT_EQ(bytes[0], 30);
    const TIndexDescriptor back = DecodeDescriptor(bytes);
    EXPECT_EQ(back.Name, d.Name.substr(0, 30));
    EXPECT_EQ(back.KeySize, d.KeySize);
    EXPECT_EQ(back.FieldNumbers, d.FieldNumbers);
    EXPECT_EQ(back.FieldDescending, d.FieldDescending);
    EXPECT_EQ(back.RootOffset, d.RootOffset);
    EXPECT_EQ(back.FreeHead, d.FreeHead);
    EXPECT_TRUE(back.Descending && back.CaseInsensitive && back.Compressed && !back.Unique);
    // The bytes from 94 to the end of the 120 must be written as zeros, even though the buffer was
    // never initialised.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes + 94, bytes + 120), std::vector<std::uint8_t>(26, 0));
}

// Pages of every type survive a write and a read, with and without front compression and
// scrambling; the scrambled file shows none of its plain bytes.
TEST_F(IndexFileTest, PagesRoundTripThroughTheFile) {
    for (bool encrypted : {false, true}) {
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::to_string(encrypted) + std::to_string(compressed));
            // The owner decides about scrambling, so this has to be set before the file is created
            // or opened.
            owner_.Encrypted = encrypted;
            const std::string table = std::string("R") + (encrypted ? "s" : "p") + (compressed ? "c" : "u");
            std::vector<std::vector<std::uint8_t>> keys;
            {
                auto file = Create(table);
                DefinePrimary(*file, 200, compressed);
                // 7 and 600 share no factor, so v * 7 % 600 yields each key from 0 to 599 once, in
                // a scattered order. Uncompressed, a leaf takes 4083 / 204 = 20 keys and an inner
                // page 4083 / 208 = 19, so the 30 or more leaves need a third level.
                for (std::uint32_t v = 0; v < 600; ++v) Insert(*file, v * 7 % 600, v + 1, 200);
                file->SetCurrentIndex(31);
                // The built-in index has 5-byte keys; three of them stay in a single page that is
                // both root and leaf.
                for (std::uint32_t v = 1; v <= 3; ++v) file->InsertKey(IntKey(v, 5).data(), v);
                Save(*file);
                const auto check = enginetest::CheckIndex(*file, 0);
                ASSERT_TRUE(check.Ok()) << check.Report();
                EXPECT_GE(check.Depth, 3);  // types 0, 1 and 2; index 31 has a type 3 root
                // Kept beyond this block, which closes the file, so the reopened file can be
                // compared with what was in memory.
                keys = check.Keys;
            }
            auto file = OpenFile(false, table);
            const auto check = enginetest::CheckIndex(*file, 0);
            ASSERT_TRUE(check.Ok()) << check.Report();
            EXPECT_EQ(check.Keys, keys);
            const auto sys = enginetest::CheckIndex(*file, 31);
            EXPECT_EQ(sys.Records, (std::vector<std::uint32_t>{1, 2, 3}));
            EXPECT_EQ(Problems(*file), "");
            const std::string raw = Bytes(table);
            // In a scrambled file even the version byte must differ from 3 on disk; in a plain one
            // it must be 3.
            EXPECT_EQ(raw[kHdrVersion] == 3, !encrypted);
            std::string header = raw.substr(0, 4096);
            // The header page is scrambled as one 4096-byte unit, so it has to be unscrambled from
            // its first byte and at full length.
            if (encrypted) UnscrambleBuffer(header.data(), header.size(), RecordSeedPair);
            EXPECT_EQ(header[kHdrVersion], 3);
        }
    }
    owner_.Encrypted = false;
}

TEST_F(IndexFileTest, AscendingInsertsSplitTheRootLeaf) {
    auto file = Create();
    DefinePrimary(*file, 16, false);
    for (std::uint32_t v = 1; v <= 204; ++v) Insert(*file, v, v, 16);
    {
        // The inner scope releases the root page before the next insert, which changes that page's
        // role.
        TPageRef root = file->GetRootPage();
        EXPECT_EQ(root->PageType(), kPageLeafRoot);
        EXPECT_EQ(root->Count(), 204);
    }
    Insert(*file, 205, 205, 16);
    TPageRef root = file->GetRootPage();
    ASSERT_EQ(root->PageType(), kPageInnerRoot);
    ASSERT_EQ(root->Count(), 2);
    // The left half gets the odd entry: 205 - 102 = 103 entries on the left and 102 on the right.
    EXPECT_EQ(root->SubCount(0), 205u - 205u / 2);
    EXPECT_EQ(root->SubCount(1), 205u / 2);
    // The separator is the first key of the right leaf. The left one holds 1 to 103, so it is 104.
    EXPECT_EQ(std::vector<std::uint8_t>(root->Key(1), root->Key(1) + 16), IntKey(104, 16));
    for (int i = 0; i < 2; ++i) {
        TPageRef leaf = file->GetPage(root->Ref(i));
        // The old root leaf must give up its root type once an inner page stands above it.
        EXPECT_EQ(leaf->PageType(), kPageLeaf);
    }
    EXPECT_EQ(Problems(*file), "");
}

// The other side of the split: an underflowing leaf merges into its neighbour only when the two
// hold fewer entries than a page takes (204 for 16-byte keys); holding exactly 204, they share.
TEST_F(IndexFileTest, NeighboursHoldingExactlyAPageShareInsteadOfMerging) {
    auto file = Create();
    DefinePrimary(*file, 16, false);
    for (std::uint32_t v = 1; v <= 205; ++v) Insert(*file, v, v, 16);  // leaves of 103 and 102
    file->DeleteKey(IntKey(205, 16).data());  // 101 beside 103: 204 in all
    {
        TPageRef root = file->GetRootPage();
        ASSERT_EQ(root->PageType(), kPageInnerRoot);
        ASSERT_EQ(root->Count(), 2);
        EXPECT_EQ(root->SubCount(0), 102u);
        EXPECT_EQ(root->SubCount(1), 102u);
        // After sharing, the left leaf holds 1 to 102 and the right one 103 to 204, so the
        // separator in the root has to move from 104 to 103.
        EXPECT_EQ(std::vector<std::uint8_t>(root->Key(1), root->Key(1) + 16), IntKey(103, 16));
    }
    EXPECT_EQ(Problems(*file), "");
    file->DeleteKey(IntKey(204, 16).data());  // 101 beside 102: 203 in all fit one leaf
    TPageRef root = file->GetRootPage();
    // A merge that leaves the root with one child also removes that level: the tree is a single
    // root leaf again.
    EXPECT_EQ(root->PageType(), kPageLeafRoot);
    EXPECT_EQ(root->Count(), 203);
    EXPECT_EQ(Problems(*file), "");
}

// Definition errors, each on a fresh file.
TEST_F(IndexFileTest, DefinitionErrors) {
    const std::uint16_t one[] = {1};
    const std::uint16_t blob[] = {4};
    struct Case {
        const char* what;
        std::function<void(TIndexFile&)> action;
        std::uint16_t code;
    };
    const std::vector<Case> cases = {
        {"name starting with a digit", [&](TIndexFile& f) { f.AddSecondaryIndex("1stKey", 5, 1, one, nullptr, false, false, false); }, kErrInvalidIndexName},
        {"31st secondary index", [&](TIndexFile& f) {
             // Thirty secondary indexes must all be accepted; only the call after the loop may
             // raise the error.
             for (int i = 0; i < 30; ++i) f.AddSecondaryIndex("Key" + std::to_string(i), 5, 1, one, nullptr, false, false, false);
             f.AddSecondaryIndex("Last", 5, 1, one, nullptr, false, false, false);
         }, kErrIndexLimits},
        {"second primary index", [&](TIndexFile& f) {
             f.DefinePrimaryIndex(5, 1, one, nullptr, false, false);
             f.DefinePrimaryIndex(5, 1, one, nullptr, false, false);
         }, kErrPrimaryIndexExists},
        {"blob key field", [&](TIndexFile& f) { f.AddSecondaryIndex("Pictures", 5, 1, blob, nullptr, false, false, false); }, kErrIndexFieldType},
        {"blob primary key", [&](TIndexFile& f) { f.DefinePrimaryIndex(5, 1, blob, nullptr, false, false); }, kErrIndexFieldType},
        {"empty name", [&](TIndexFile& f) { f.AddSecondaryIndex("  ", 5, 1, one, nullptr, false, false, false); }, kErrIndexNameMissing},
        {"duplicate name", [&](TIndexFile& f) {
             f.AddSecondaryIndex("ByDate", 5, 1, one, nullptr, false, false, false);
             // Names are compared without surrounding blanks and without regard to case, so this
             // one collides with ByDate.
             f.AddSecondaryIndex(" bydate ", 5, 1, one, nullptr, false, false, false);
         }, kErrIndexExists},
        {"17 key fields", [&](TIndexFile& f) {
             // Sixteen key fields are the limit. The field numbers are all 0 here, yet the count
             // is what must be reported.
             const std::uint16_t many[17] = {};
             f.DefinePrimaryIndex(5, 17, many, nullptr, false, false);
         }, kErrIndexLimits},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file, D0, D1 and so on, so an index defined by one case cannot
        // cause the error of another.
        auto file = Create("D" + std::to_string(n++));
        EXPECT_EQ(ErrorCode([&] { c.action(*file); }), c.code);
    }
    // A shared handle may not define indexes.
    Create("S")->Close();
    // Passing false opens the file shared; definitions can only change under exclusive access.
    auto shared = OpenFile(false, "S");
    EXPECT_EQ(ErrorCode([&] { shared->AddSecondaryIndex("ByDate", 5, 1, one, nullptr, false, false, false); }), kErrNeedExclusive);
}

TEST_F(IndexFileTest, VersionOtherThanThreeIsRefused) {
    Create()->Close();
    // The patch goes in after Close, so nothing in memory writes the right version back over it.
    PatchBytes(kHdrVersion, {2});
    EXPECT_EQ(ErrorCode([&] { OpenFile(false); }), kErrVersion);
}

TEST_F(IndexFileTest, DefinitionsAndSelection) {
    auto file = Create();
    owner_.Fields[2].Type = 1;  // field 3 is a string
    const std::uint16_t text[] = {3};
    const std::uint16_t number[] = {1};
    const std::uint16_t both[] = {1, 3};
    // The flag stays false for a number alone. For a lone string field it depends on the last
    // argument, and a key of several fields with a string among them has it even when that
    // argument is true.
    EXPECT_FALSE(file->CalcKeyFlag(1, number, true));
    EXPECT_FALSE(file->CalcKeyFlag(1, number, false));
    EXPECT_FALSE(file->CalcKeyFlag(1, text, true));
    EXPECT_TRUE(file->CalcKeyFlag(1, text, false));
    EXPECT_TRUE(file->CalcKeyFlag(2, both, true));
    file->DefinePrimaryIndex(5, 1, number, nullptr, false, false);
    file->AddSecondaryIndex("ByTitle", 27, 1, text, nullptr, false, true, false);
    // Adding an index also makes it the current one.
    EXPECT_EQ(file->CurrentIndex(), 1);
    EXPECT_TRUE(file->Compressed());
    EXPECT_TRUE(file->CaseInsensitive());
    // An empty name stands for the primary index, which has no name of its own to select by.
    file->SelectIndexByName("");
    EXPECT_EQ(file->CurrentIndex(), 0);
    file->SelectIndexByName(" BYTITLE ");
    EXPECT_EQ(file->CurrentIndex(), 1);
    // An unknown name is refused and the selection stays, whichever index was current.
    for (const char* current : {"ByTitle", ""}) {
        file->SelectIndexByName(current);
        const int before = file->CurrentIndex();
        // One name is a cut-off and one an extended form of ByTitle, so a comparison over only the
        // shorter length would wrongly accept them.
        for (const char* unknown : {"NoSuchIndex", "ByTitl", "ByTitle2"}) {
            EXPECT_EQ(ErrorCode([&] { file->SelectIndexByName(unknown); }), kErrInvalidIndexName) << unknown;
            EXPECT_EQ(file->CurrentIndex(), before) << unknown;
            // The key size belongs to the selected index. Checking it as well as the number
            // catches a refused selection that had already loaded part of another descriptor.
            EXPECT_EQ(file->KeySize(), before == 1 ? 27 : 5) << unknown;
        }
    }
    file->SelectIndexByName("");
    EXPECT_EQ(file->CurrentIndex(), 0);
    TIndexDescriptor renamed;
    renamed.Name = "ByHeading";
    renamed.FieldNumbers[0] = 2;
    // Only the name and field numbers are set in the new descriptor. The key size must remain 27,
    // since the existing keys have that length.
    file->UpdateIndexDescriptor(1, renamed);
    EXPECT_EQ(file->GetDescriptor(1).Name, "ByHeading");
    EXPECT_EQ(file->GetKeyFields(1), std::vector<std::uint16_t>{2});
    EXPECT_EQ(file->GetDescriptor(1).KeySize, 27);
    // 255 is no index slot; it selects the records in their physical order.
    file->SetCurrentIndex(255);
    EXPECT_TRUE(file->PhysicalOrder());
    auto bare = Create("N");
    // A key size of 0 with no fields is a valid definition: it records that the table has no
    // primary index, and reading then follows the physical order.
    bare->DefinePrimaryIndex(0, 0, nullptr, nullptr, false, false);
    EXPECT_TRUE(bare->GetNoPrimaryIndex());
    EXPECT_TRUE(bare->PhysicalOrder());
}

// The data file keeps the index definitions it builds keys from while DefinitionsVersion stays:
// every way a definition changes moves it (and the descriptors then read anew), keys, pages,
// roots and counts do not, and two index files never share a version.
TEST_F(IndexFileTest, DefinitionsVersionMovesWithEveryDefinitionAndOnlyThen) {
    auto file = Create();
    const std::uint16_t number[] = {1};
    const std::uint16_t second[] = {2};
    std::vector<std::uint64_t> seen{file->DefinitionsVersion()};
    // Compares with every version seen so far, not just the last, so a return to an earlier value
    // counts as unmoved. It also records the value, so each call asks about the changes since the
    // previous one.
    auto moved = [&] {
        const std::uint64_t now = file->DefinitionsVersion();
        const bool isNew = std::find(seen.begin(), seen.end(), now) == seen.end();
        seen.push_back(now);
        return isNew;
    };
    file->DefinePrimaryIndex(16, 1, number, nullptr, false, false);
    EXPECT_TRUE(moved());
    EXPECT_EQ(file->GetDescriptor(0).KeySize, 16);
    file->AddSecondaryIndex("BySecond", 21, 1, second, nullptr, false, false, false);
    EXPECT_TRUE(moved());
    EXPECT_EQ(file->GetDescriptor(1).Name, "BySecond");

    // Keys, splits (a new root), counts and the header written: the definitions stay.
    file->SetCurrentIndex(0);
    // 600 keys of 16 bytes exceed the 204 a leaf can hold, so the root is replaced along the way.
    for (std::uint32_t i = 1; i <= 600; ++i) Insert(*file, i, i, 16);
    file->SetCurrentIndex(1);
    for (std::uint32_t i = 1; i <= 600; ++i) Insert(*file, i, i, 21);
    Save(*file);
    EXPECT_FALSE(moved());
    EXPECT_NE(file->GetDescriptor(0).RootOffset, 0u);
    // The decoded descriptor must follow the new root although the version stood still; a copy
    // refreshed only on a version change would show the old offset.
    EXPECT_EQ(file->GetDescriptor(0).RootOffset, ReadU32(DescriptorBytes(file->HeaderImage(), 0) + kDescRootOffset));

    TIndexDescriptor renamed;
    renamed.Name = "ByOther";
    renamed.FieldNumbers[0] = 3;
    file->UpdateIndexDescriptor(1, renamed);
    EXPECT_TRUE(moved());
    EXPECT_EQ(file->GetDescriptor(1).Name, "ByOther");
    EXPECT_EQ(file->GetKeyFields(1), std::vector<std::uint16_t>{3});
    const std::vector<std::uint8_t> image(file->HeaderImage(), file->HeaderImage() + kIndexHeaderSize);
    // Restoring an identical image still counts as a change, because the descriptors are replaced
    // as a whole without comparing them.
    file->RestoreHeader(image);
    EXPECT_TRUE(moved());
    file->ReadHeader();
    EXPECT_TRUE(moved());
    EXPECT_EQ(file->GetDescriptor(1).Name, "ByOther");
    Save(*file);
    // Closes the first handle before the file is opened again.
    file.reset();

    auto again = OpenFile(false);
    // Two handles on the same file with equal definitions still need different versions, or a user
    // that switches handles would take its old definitions for current.
    auto other = OpenFile(false);
    EXPECT_NE(again->DefinitionsVersion(), other->DefinitionsVersion());
    // A reopened file may not start over at a version used earlier, since a stale copy would then
    // appear to match.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), again->DefinitionsVersion()), seen.end());
    EXPECT_EQ(again->GetDescriptor(1).Name, "ByOther");
}

// ---- page cache ----

class PageCacheTest : public IndexFileTest {
protected:
    // Builds the pages directly instead of through inserts, so each test knows which page lies at
    // which offset. Every page holds one entry with its own number as key and reference 1, and the
    // cache is cut to three pages so that eviction starts at once.
    void SetUp() override {
        IndexFileTest::SetUp();
        file_ = Create();
        DefinePrimary(*file_, 16, false);
        // Seven pages at 4096 .. 28672, written and forgotten.
        for (int i = 0; i < 7; ++i) {
            TPageRef page = file_->AllocatePage();
            page->SetPageType(i == 0 ? kPageLeafRoot : kPageLeaf);
            page->InsertEntry(0, IntKey(static_cast<std::uint32_t>(i), 16).data(), 1, 0);
        }
        file_->SetRootOffset(Page(0));
        Save(*file_);
        // Forgetting the pages after the save makes the tests start with an empty cache and real
        // reads.
        file_->InvalidatePages();
        file_->SetNormalCacheRoom(3);
    }
    // The header takes offset 0, so page 0 lies at 4096, page 6 at 28672, and Page(7) = 32768 is
    // the end of the file.
    static std::uint32_t Page(int i) { return 4096u * static_cast<std::uint32_t>(i + 1); }

    std::unique_ptr<TIndexFile> file_;
};

TEST_F(PageCacheTest, PinnedAndModifiedPagesStay) {
    TPageRef pinned = file_->GetPage(Page(0));
    // Each temporary reference is released at the end of its statement, so these two pages stay
    // modified but not pinned.
    for (int i : {1, 2}) file_->GetPage(Page(i))->SetRef(0, 42);
    // Every cached page is now pinned or modified.
    const auto writesBefore = file_->RunWrites();
    // Four further pages pass through the two places that are not pinned, which forces both
    // modified pages to be written.
    for (int i = 3; i < 7; ++i) file_->GetPage(Page(i));
    EXPECT_EQ(pinned->PageOffset(), Page(0));
    // Page 1 was written back when no unmodified page was free, never dropped unwritten.
    EXPECT_GT(file_->RunWrites(), writesBefore);
    // Forgetting the cache first makes the next check read the value from the file and not from
    // memory.
    file_->InvalidatePages();
    EXPECT_EQ(file_->GetPage(Page(1))->Ref(0), 42u);
    EXPECT_LE(file_->CachedPages(0), 3);
}

TEST_F(PageCacheTest, NoRoomWhenEverythingIsPinned) {
    std::vector<TPageRef> held;
    for (int i = 0; i < 3; ++i) held.push_back(file_->GetPage(Page(i)));
    // With all three places pinned there is nothing to evict, so the request must fail instead of
    // exceeding the room.
    EXPECT_EQ(ErrorCode([&] { file_->GetPage(Page(3)); }), kErrIndexBuffersCorrupt);
    std::vector<TPageRef> pins;
    // One pin is in held and 62 are added, making 63. The temporary in the next check is the 64th,
    // and the push after it holds that many for good, so one more request must be refused.
    for (int i = 0; i < 62; ++i) pins.push_back(file_->GetPage(Page(0)));
    EXPECT_EQ(file_->GetPage(Page(0))->PinCount(), 64);
    pins.push_back(file_->GetPage(Page(0)));
    EXPECT_EQ(ErrorCode([&] { file_->GetPage(Page(0)); }), kErrIndexBuffersCorrupt);
    pins.clear();
    held.clear();
    EXPECT_EQ(file_->PinnedPages(), 0);
}

TEST_F(PageCacheTest, TransactionGrowsTheCacheAndTrimCutsItBack) {
    owner_.TransactionLocks = true;
    // During a transaction the cache grows instead of evicting, so six pages fit where three was
    // the limit.
    for (int i = 0; i < 6; ++i) file_->GetPage(Page(i));
    EXPECT_EQ(file_->CachedPages(0), 6);
    // The room grows by a step of 64 pages, not one page at a time.
    EXPECT_EQ(file_->CacheRoom(0), 3 + 64);
    owner_.TransactionLocks = false;
    // Put the cursor on the least recently used page, then trim.
    file_->IncRecordCount();
    file_->First();
    ASSERT_NE(file_->CurrentPage(), nullptr);
    // Touching all other pages makes the cursor's page the oldest one and so the first the trim
    // will drop.
    for (int i = 0; i < 6; ++i)
        if (Page(i) != file_->CurrentPage()->PageOffset()) file_->GetPage(Page(i));
    file_->TrimPageCaches();
    EXPECT_EQ(file_->CachedPages(0), 3);
    EXPECT_EQ(file_->CacheRoom(0), 3);
    // The trim removed the page under the cursor, so the cursor has to let go of it too; otherwise
    // it would point at a page object reused for another offset.
    EXPECT_EQ(file_->CurrentPage(), nullptr);
    EXPECT_EQ(file_->PinnedPages(), 0);
}

TEST_F(PageCacheTest, OneWritePerRunOfAdjacentPages) {
    // With this much room nothing is evicted, so no write happens before the flush that is being
    // counted.
    file_->SetNormalCacheRoom(31);
    for (int i : {0, 1, 2, 4, 6}) file_->GetPage(Page(i))->SetRef(0, 7);
    platform::ResetFileCounters();
    const auto before = file_->RunWrites();
    EXPECT_TRUE(file_->FlushPages());
    // Pages 0, 1 and 2 go out as one write, and 4 and 6 as one each, because the pages between
    // them are unchanged.
    EXPECT_EQ(file_->RunWrites() - before, 3u);
    EXPECT_EQ(platform::FileCounters().Writes, 3u);
    // The pages count as unmodified after the flush, so a second one has nothing to do.
    EXPECT_FALSE(file_->FlushPages());
}

TEST_F(PageCacheTest, PageChangedAfterAFlushThatFoundItHeldIsWrittenByTheNext) {
    TPageRef held = file_->GetPage(Page(1));
    // Held and unchanged: nothing to write, and the page must not be forgotten as clean.
    EXPECT_FALSE(file_->FlushPages());
    // The change comes through a reference taken before the flush, so the cache gets no new
    // request for the page that could tell it to look again.
    held->SetRef(0, 77);
    held.Reset();
    EXPECT_TRUE(file_->FlushPages());
    EXPECT_FALSE(file_->FlushPages());
    file_->InvalidatePages();
    EXPECT_EQ(file_->GetPage(Page(1))->Ref(0), 77u);
}

TEST_F(PageCacheTest, ForgottenPagesAreTakenBeforeAnyPageWithContents) {
    for (int i : {0, 1, 2}) file_->GetPage(Page(i));
    file_->InvalidatePages();
    // The forgotten page objects serve the next pages; those read stay cached.
    for (int i : {3, 4}) file_->GetPage(Page(i));
    platform::ResetFileCounters();
    for (int i : {3, 4}) EXPECT_EQ(file_->GetPage(Page(i))->Ref(0), 1u);
    // Both pages come from memory. Had page 4 replaced page 3 while forgotten objects were free,
    // there would be a read here.
    EXPECT_EQ(platform::FileCounters().Reads, 0u);
    EXPECT_EQ(file_->CachedPages(0), 3);
}

TEST_F(PageCacheTest, PagesPastTheEndAreNotMadeUp) {
    // Three bad offsets: just past the last page, not a multiple of 4096, and inside the header.
    EXPECT_EQ(ErrorCode([&] { file_->GetPage(Page(7)); }), kErrIndexBuffersCorrupt);
    EXPECT_EQ(ErrorCode([&] { file_->GetPage(4096 + 100); }), kErrIndexBuffersCorrupt);
    EXPECT_EQ(ErrorCode([&] { file_->GetPage(2048); }), kErrIndexBuffersCorrupt);
    // Offset 0 means no page, as in a link that ends a chain, and yields an empty reference
    // without an error.
    EXPECT_FALSE(file_->GetPage(0));
    // The refused requests must not have extended the file.
    EXPECT_EQ(file_->GetEndOffset(), Page(7));
}

// ---- free chains ----

TEST_F(IndexFileTest, FreedPagesStayWithTheirIndex) {
    auto file = Create();
    DefinePrimary(*file, 16, false);
    const std::uint16_t one[] = {2};
    file->AddSecondaryIndex("Second", 16, 1, one, nullptr, true, false, false);
    file->SetCurrentIndex(1);
    for (std::uint32_t v = 0; v < 1000; ++v) file->InsertKey(IntKey(v, 16).data(), v + 1);
    const std::uint32_t end = file->GetEndOffset();
    for (std::uint32_t v = 0; v < 1000; ++v) file->DeleteKey(IntKey(v, 16).data());
    EXPECT_EQ(file->GetRootOffset(), 0u);
    std::vector<std::string> problems;
    const auto chain = enginetest::FreeChain(*file, 1, problems);
    // The primary index is still empty, so every page after the header belonged to index 1 and
    // must now be in its chain.
    EXPECT_EQ(chain.size(), (end - 4096) / 4096);
    EXPECT_EQ(Problems(*file), "");
    file->SetCurrentIndex(0);
    // 300 keys need more than one leaf of 204, so index 0 must get several pages while index 1 has
    // free ones.
    for (std::uint32_t v = 0; v < 300; ++v) file->InsertKey(IntKey(v, 16).data(), v + 1);
    EXPECT_GT(file->GetEndOffset(), end);  // index 0 never takes index 1's pages
    EXPECT_EQ(enginetest::FreeChain(*file, 1, problems).size(), chain.size());
    // Index 1 reuses its own pages.
    file->SetCurrentIndex(1);
    const std::uint32_t grown = file->GetEndOffset();
    for (std::uint32_t v = 0; v < 300; ++v) file->InsertKey(IntKey(v, 16).data(), v + 1);
    // These keys need fewer pages than the 1000 did, so the chain covers them and the file must
    // not grow.
    EXPECT_EQ(file->GetEndOffset(), grown);
    Save(*file);
    EXPECT_EQ(Problems(*file), "");
}

TEST_F(IndexFileTest, EmptyIndexesKeepsTheDefinitions) {
    auto file = Create();
    DefinePrimary(*file, 16, false);
    const std::uint16_t second[] = {2};
    file->AddSecondaryIndex("Second", 16, 1, second, nullptr, true, false, false);
    for (int n : {0, 1}) {
        file->SetCurrentIndex(n);
        for (std::uint32_t v = 0; v < 800; ++v) file->InsertKey(IntKey(v, 16).data(), v + 1);
    }
    Save(*file);
    file->EmptyIndexes();
    file->SetRecordCount(0);
    // The file is cut back to its header page, not merely marked as empty.
    EXPECT_EQ(file->GetFileSize(), 4096);
    // The count covers secondary indexes only; the primary one is not included.
    EXPECT_EQ(file->GetIndexCount(), 1);
    EXPECT_EQ(file->GetDescriptor(1).Name, "Second");
    EXPECT_EQ(file->GetRootOffset(), 0u);
    // Enough keys for a split, which shows that the emptied file allocates pages again from a
    // sound state.
    for (std::uint32_t v = 0; v < 300; ++v) file->InsertKey(IntKey(v, 16).data(), v + 1);
    Save(*file);
    EXPECT_EQ(Problems(*file), "");
    auto shared = Create("Shared");
    shared->Close();
    auto reopened = OpenFile(false, "Shared");
    EXPECT_EQ(ErrorCode([&] { reopened->EmptyIndexes(); }), kErrNeedExclusive);
}

// ---- damaged files ----

// One small file per damage; opening (which walks to the first record) or walking raises 0x2305.
TEST_F(IndexFileTest, DamagedFilesAreRefused) {
    const std::uint32_t desc0 = kHdrDescriptors;
    const std::uint32_t desc1 = kHdrDescriptors + 120;
    // Values in the file are stored low byte first.
    auto u16 = [](std::uint16_t v) { return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; };
    auto u32 = [](std::uint32_t v) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    };
    // The fixture: a compressed primary index (key 16) with a type 3 root at 4096 and a plain
    // secondary index (key 8) with a root of two leaves.
    struct Damage {
        const char* what;
        std::uint32_t offset;
        std::vector<std::uint8_t> bytes;
    };
    const std::uint32_t root = 4096;
    // A compressed leaf entry is a 2-byte prefix length, the key bytes that differ and a 4-byte
    // record number. The first entry has prefix 0 and all 16 key bytes, so its record lies 18
    // bytes in and the second entry's prefix 22 bytes in.
    const std::vector<Damage> damages = {
        {"31 secondary indexes", kHdrSecondaryCount, {31}},
        {"key size 0", desc1 + kDescKeySize, u16(0)},
        {"key size 1039", desc1 + kDescKeySize, u16(1039)},
        {"17 key fields", desc1 + kDescFieldCount, {17}},
        {"unknown field number", desc1 + kDescFieldNumbers, u16(99)},
        {"root offset unaligned", desc0 + kDescRootOffset, u32(4097)},
        {"root offset at the end", desc0 + kDescRootOffset, u32(0x10000000)},
        {"free head unaligned", desc0 + kDescFreeHead, u32(12000)},
        {"end offset unaligned", kHdrEndOffset, u32(4097 * 3)},
        {"unknown page type", root + kPgType, {7}},
        {"bytes used above 4,083", root + kPgBytesUsed, u16(4084)},
        {"count beyond the page", root + kPgCount, u16(700)},
        {"prefix above the key size", root + kPgEntries + 22, u16(17)},
        {"first prefix not 0", root + kPgEntries, u16(1)},
        {"leaf record 0", root + kPgEntries + 2 + 16, u32(0)},
        {"leaf record beyond the slots", root + kPgEntries + 2 + 16, u32(999)},
        {"next link unaligned", root + kPgNext, u32(5000)},
        {"next link past the end", root + kPgNext, u32(0x7FFF0000)},
        {"root of wrong type", root + kPgType, {kPageLeaf}},
    };
    // Gives the table 20 record slots, so records 1 to 5 are valid and 999 is not.
    owner_.SlotCount = 20;
    int n = 0;
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        const std::string table = "X" + std::to_string(n++);
        {
            auto file = Create(table);
            const std::uint16_t second[] = {2};
            file->AddSecondaryIndex("Second", 8, 1, second, nullptr, true, false, false);
            DefinePrimary(*file, 16, true);
            for (std::uint32_t v = 1; v <= 5; ++v) Insert(*file, v, v, 16);
            Save(*file);
            // The offsets in the table above assume that the primary root is the first page after
            // the header; if it were not, the patches would hit something else.
            ASSERT_EQ(file->GetRootOffset(), root);
        }
        // The block above has closed the file by now, so the patch cannot be overwritten from the
        // cache.
        PatchBytes(d.offset, d.bytes, table);
        EXPECT_EQ(ErrorCode([&] { OpenFile(false, table); }), kErrIndexBuffersCorrupt);
    }
    owner_.SlotCount = 0;
}

TEST_F(IndexFileTest, CircularLeafLinksEndTheWalk) {
    {
        auto file = Create();
        DefinePrimary(*file, 16, false);
        for (std::uint32_t v = 1; v <= 500; ++v) Insert(*file, v, v, 16);
        Save(*file);
        // Point the last leaf back at the first.
        TPageRef page = file->GetRootPage();
        TPageRef first = file->GetPage(page->Ref(0));
        TPageRef last = file->GetPage(page->Ref(page->Count() - 1));
        // Every link is still aligned and inside the file, so checking offsets alone cannot find
        // this; the walk has to notice that it goes on too long.
        last->SetNextPage(first->PageOffset());
        first.Reset();
        last.Reset();
        page.Reset();
        Save(*file);
    }
    // Opening still succeeds, because it goes no further than the first record.
    auto file = OpenFile(false);
    // Asks for far more steps than the 500 records there are, so a walk without a bound would go
    // round the leaves many times.
    EXPECT_EQ(ErrorCode([&] { file->MoveBy(100000); }), kErrIndexBuffersCorrupt);
    file->ResetPagePins();
    EXPECT_EQ(file->PinnedPages(), 0);
}

// The cache answers a page it found lately without asking its map; pages 512 pages apart share
// such a place. Read in turns through a cache of one or two pages, each page asked for is the
// page at that offset with its own first key, while page objects are evicted and reused for
// other offsets, dropped by a trim, and forgotten all at once.
TEST_F(IndexFileTest, PagesSharingAPlaceAmongTheRecentOnes) {
    auto file = Create();
    DefinePrimary(*file, 16, false);
    // Ascending inserts leave about 103 keys in each split leaf, and 80000 / 103 is roughly 777.
    // More than 512 pages are needed for any two to share a place.
    for (std::uint32_t v = 1; v <= 80000; ++v) Insert(*file, v, v, 16);  // about 780 leaves
    Save(*file);
    std::map<std::uint32_t, std::vector<std::uint8_t>> firstKeys;  // leaf offset -> first key
    {
        TPageRef page = file->GetRootPage();
        while (!page->IsLeaf()) page = file->GetPage(page->Ref(0));
        // Follows the links from the leftmost leaf; a next link of 0 marks the last one.
        for (;;) {
            firstKeys[page->PageOffset()] = std::vector<std::uint8_t>(page->Key(0), page->Key(0) + 16);
            if (page->NextPage() == 0) break;
            page = file->GetPage(page->NextPage());
        }
    }
    ASSERT_GT(firstKeys.size(), 600u);
    // Each leaf, then one in another place, the leaf again (its page object went to the other
    // one meanwhile), then one sharing its place (512 pages on), the leaf again.
    std::vector<std::uint32_t> turns;
    // The map is ordered by offset, so the following entry is the next leaf in the file. The loop
    // stops one short because each turn needs that neighbour.
    for (auto it = firstKeys.begin(); std::next(it) != firstKeys.end(); ++it) {
        const std::uint32_t offset = it->first;
        turns.insert(turns.end(), {offset, std::next(it)->first, offset});
        // The page 512 further on may be an inner page or past the end, so only offsets known to
        // be leaves are used.
        if (firstKeys.count(offset + 512 * 4096) != 0) turns.insert(turns.end(), {offset + 512 * 4096, offset});
    }
    auto readAll = [&](const char* when) {
        SCOPED_TRACE(when);
        // The second round starts with the recent places already filled by the first.
        for (int round = 0; round < 2; ++round)
            for (const std::uint32_t offset : turns) {
                // The reference ends with each pass, so only one page is pinned at a time and even
                // a cache of one page is enough.
                TPageRef page = file->GetPage(offset);
                // A failed ASSERT leaves only this lambda; the later calls of readAll still run.
                ASSERT_EQ(page->PageOffset(), offset);
                ASSERT_EQ(std::vector<std::uint8_t>(page->Key(0), page->Key(0) + 16), firstKeys[offset]) << offset;
            }
    };
    file->SetNormalCacheRoom(2);  // a trim drops every other page
    readAll("page objects reused");
    file->SetNormalCacheRoom(1);
    readAll("after a trim");
    file->InvalidatePages();
    readAll("after forgetting every page");
    EXPECT_EQ(file->PinnedPages(), 0);
    file->SetNormalCacheRoom(kPageCacheRoom);  // the checker holds a page of every level at once
    EXPECT_EQ(Problems(*file), "");
}

TEST_F(IndexFileTest, FailedEvictionFlushLeavesNothingPinned) {
    auto file = Create();
    DefinePrimary(*file, 16, false);
    // Saves the even keys, leaving a gap before each odd key so that the later inserts fall into
    // leaves all over the tree.
    for (std::uint32_t v = 0; v < 2000; v += 2) Insert(*file, v, v + 1, 16);
    Save(*file);
    file->InvalidatePages();
    const std::vector<std::uint32_t> before = enginetest::CheckIndex(*file, 0).Records;
    file->SetNormalCacheRoom(5);  // room for a split's pages, not for the changes of many inserts
    std::uint16_t code = 0;
    {
        platform::TFileFaults faults;
        // Fails the first write made while the scope object lives; the block's end lifts the fault
        // before the file is examined.
        faults.FailWriteAt = 1;
        platform::TFileFaultScope scope(faults);
        // Changes gather in memory until the small cache has to write a page to make room, so the
        // first few inserts may succeed. The loop ends at the first error.
        for (std::uint32_t v = 1; v < 2000 && code == 0; v += 2)
            code = ErrorCode([&] { Insert(*file, v, v + 1, 16); });
    }
    EXPECT_EQ(code, kErrWrite);
    EXPECT_EQ(file->PinnedPages(), 0);
    // Drops the changed pages, then rereads the header and the current descriptor, so that tree
    // root and pages come from the same saved state. Keeping any of them would mix old and new.
    file->InvalidatePages();
    file->ReadHeader();
    file->LoadIndexDescriptor();
    const auto check = enginetest::CheckIndex(*file, 0);
    EXPECT_TRUE(check.Ok()) << check.Report();
    // No write reached the file, so it must hold exactly the records from before the inserts.
    EXPECT_EQ(check.Records, before);
}

}  // namespace

namespace {

// Random damage to the pages of a file: every walk either works or raises an engine error;
// none reads outside a buffer or loops (the sanitizer build watches the first).
TEST_F(IndexFileTest, RandomPageDamageNeverEscapes) {
    const std::uint32_t seed = 4242;
    std::printf("seed %u\n", seed);
    // The seed is fixed and the generator's sequence is set by the standard, so a failing round
    // can be repeated.
    std::mt19937 rng(seed);
    // Matches the 400 records inserted, so record numbers changed by damage can fall outside the
    // slots.
    owner_.SlotCount = 400;
    {
        auto file = Create("Base");
        DefinePrimary(*file, 24, true);
        // 37 and 400 share no factor, so every key from 0 to 399 appears once, out of order.
        for (std::uint32_t v = 0; v < 400; ++v) Insert(*file, v * 37 % 400, v + 1, 24);
        Save(*file);
    }
    const std::string base = Bytes("Base");
    const std::string name = folder_ / "Hit.IDX";
    for (int round = 0; round < 120; ++round) {
        // Each round starts from the undamaged bytes, so damage does not add up over the rounds.
        std::string bytes = base;
        const int hits = 1 + static_cast<int>(rng() % 4);
        for (int h = 0; h < hits; ++h) {
            // Only bytes after the header are hit; the header's own checks are covered by the
            // damage table.
            const std::size_t at = 4096 + rng() % (bytes.size() - 4096);
            // About a third of the hits write 0xFF, which tends to give large counts, lengths and
            // offsets; the rest are random.
            bytes[at] = static_cast<char>(rng() % 3 == 0 ? 0xFF : rng());
        }
        platform::testing::WriteBytes(name, bytes);
        try {
            auto file = OpenFile(false, "Hit");
            // More steps than there are records, so both moves have to run through the whole chain
            // and stop by themselves.
            file->MoveBy(1000);
            file->MoveBy(-1000);
            file->SetRecordNumber(rng() % 400 + 1);
            file->FindKey(IntKey(rng() % 400, 24).data(), true, false);
            // The findings are ignored, since damage may well be reported; what counts is that the
            // check returns or raises an engine error.
            enginetest::CheckIndexFile(*file);
        } catch (const EStrataEngineError& e) {
            // Just these two codes are accepted. Any other exception type is not caught here and
            // fails the test.
            EXPECT_TRUE(e.Code() == kErrIndexBuffersCorrupt || e.Code() == kErrRead) << e.Code();
        }
    }
    owner_.SlotCount = 0;
}

}  // namespace

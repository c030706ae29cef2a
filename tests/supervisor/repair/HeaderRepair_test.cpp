// The header stage of the table repair on images of the sample table: one patched copy per
// correction line gives exactly that line and, where the damage was only that, the intact
// table's headers again; damage the repair cannot mend is refused before anything changes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/files/BlobFile.h"
#include "supervisor/repair/HeaderRepair.h"
#include "supervisor/repair/KeyFields.h"
#include "supervisor/repair/TemplateTable.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/engine/support/SampleTable.h"

namespace {

using enginetest::ErrorCode;

// Drives the header stage of the repair on header images held in memory, so that damage can be set
// to the byte without writing a file. Sample builds one real table through the engine and keeps
// its three files as bytes; HeadersOf cuts a fresh set of headers from them for each case, and a
// patch then damages that copy. Mend runs the four steps in the order they depend on and gathers
// their log lines, while SettleKeyFields and MendFieldNames are called on their own, since Mend
// does not include them. Expected results are compared as exact lists of lines and as raw header
// bytes, so a correction too many fails as well as one too few.
struct TSampleImages {
    std::vector<std::uint8_t> Data;
    std::vector<std::uint8_t> Index;
    std::vector<std::uint8_t> Blob;
};

// The sample table's three files, made once.
const TSampleImages& Sample() {
    // The lambda runs on the first call only, so the tests of one process share a single set of
    // images. They are const because a test that changed them would alter the starting point of
    // the tests after it; damage belongs in the copy HeadersOf returns.
    static const TSampleImages images = [] {
        // The process number in the name keeps test processes running side by side out of each
        // other's folder. A folder left under the same number is removed first, so the table is
        // built in an empty one.
        const std::string folder = ::testing::TempDir() + "dravona-headerrepair-" + std::to_string(::getpid());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        engine::StartEngineSession();
        enginetest::BuildSampleTable(folder + "/Sample");
        engine::EndEngineSession();
        // Read after the session has ended and before the folder goes: from here on the bytes in
        // memory are the only copy.
        TSampleImages made{enginetest::ReadFileBytes(folder + "/Sample.DAT"),
                           enginetest::ReadFileBytes(folder + "/Sample.IDX"),
                           enginetest::ReadFileBytes(folder + "/Sample.BLB")};
        std::filesystem::remove_all(folder);
        return made;
    }();
    return images;
}

// Copies just the headers, with the full file lengths beside them as plain numbers. A test can
// therefore pretend that a file is longer or shorter by changing a size, without adding or cutting
// bytes.
supervisor::repair::TTableHeaders HeadersOf(const TSampleImages& images) {
    supervisor::repair::TTableHeaders h;
    h.FileName = "Sample.DAT";
    std::memcpy(h.Data.Bytes(), images.Data.data(), engine::kHeaderSize);
    h.Fields.resize(h.Data.FieldCount());
    for (std::size_t i = 0; i < h.Fields.size(); ++i) {
        // RecordsOffset(i) is where records would begin in a table of i fields, which is also
        // where definition i starts: definition 0 follows the file header directly, and the
        // records follow the last definition.
        std::memcpy(h.Fields[i].Bytes(), images.Data.data() + engine::RecordsOffset(i), engine::kFieldDefSize);
    }
    h.DataFileSize = images.Data.size();
    h.Index.assign(images.Index.begin(), images.Index.begin() + engine::kIndexHeaderSize);
    h.IndexFileSize = images.Index.size();
    h.Blob.assign(images.Blob.begin(), images.Blob.begin() + engine::kBlobHeaderSize);
    h.BlobFileSize = images.Blob.size();
    return h;
}

// The whole header stage; the lines it logs.
std::vector<std::string> Mend(supervisor::repair::TTableHeaders& h) {
    // CheckRepairable comes first because it refuses by raising an error, which leaves the three
    // changing steps unrun. The lines are kept in the order logged, and a case with several
    // corrections would have to list them in that order.
    std::vector<std::string> lines;
    const supervisor::repair::TRepairLog log = [&](const std::string& line) { lines.push_back(line); };
    supervisor::repair::CheckRepairable(h, log);
    // The 1000 is a fixed starting value for the change counter, so the result can be foretold:
    // the intact table's test expects 1000 plus the next record number.
    supervisor::repair::RepairDataHeader(h, 1000, log);
    supervisor::repair::RepairIndexDefinitions(h, log);
    supervisor::repair::RepairBlobHeader(h, log);
    return lines;
}

std::uint8_t* Descriptor(supervisor::repair::TTableHeaders& h, int k) { return engine::DescriptorBytes(h.Index.data(), k); }

// Writes the whole list of field numbers, with zeros after the given ones, so nothing of the old
// key remains behind a shorter one. The stored key size is left alone on purpose of the cases: it
// still describes the undamaged key. Numbers beyond kMaxIndexKeyFields would be dropped while the
// count still included them, so pass no longer list.
void SetKeyFields(supervisor::repair::TTableHeaders& h, int k, std::vector<std::uint16_t> fields) {
    std::uint8_t* d = Descriptor(h, k);
    for (int i = 0; i < engine::kMaxIndexKeyFields; ++i) {
        engine::WriteU16(d + engine::kDescFieldNumbers + 2 * i, i < static_cast<int>(fields.size()) ? fields[i] : 0);
    }
    d[engine::kDescFieldCount] = static_cast<std::uint8_t>(fields.size());
}

// Changes the name alone; the key fields and the key size of the index stay, so a line about the
// name is the only one to expect.
void SetIndexName(supervisor::repair::TTableHeaders& h, int k, const std::string& name) {
    engine::WriteShortString(Descriptor(h, k) + engine::kDescName, engine::kIndexNameMax, name);
}

class HeaderRepairTest : public enginetest::EngineTest {};

TEST_F(HeaderRepairTest, TheIntactSampleTableGivesNoLineAndKeepsItsHeaders) {
    supervisor::repair::TTableHeaders h = HeadersOf(Sample());
    // Taken before Mend, which changes h in place; the checks below tell what must move from what
    // must stay.
    const supervisor::repair::TTableHeaders before = h;
    EXPECT_TRUE(Mend(h).empty());
    // The index header is emptied: its trees are built again from the records.
    EXPECT_EQ(engine::ReadU32(&h.Index[engine::kHdrEndOffset]), 4096u);
    EXPECT_EQ(engine::ReadU32(&h.Index[engine::kHdrRecordCount]), 0u);
    // Descriptor 31 lies beyond the three indexes the sample uses, so the pair of checks covers a
    // descriptor in use and an unused one.
    EXPECT_EQ(engine::ReadU32(Descriptor(h, 0) + engine::kDescRootOffset), 0u);
    EXPECT_EQ(engine::ReadU32(Descriptor(h, 31) + engine::kDescRootOffset), 0u);
    // What remains of the index file is its header of 4096 bytes. The old pages must not count any
    // more, because no root leads to them.
    EXPECT_EQ(h.IndexFileSize, 4096u);
    EXPECT_EQ(h.Data.FreeChainHead(), 0u);
    EXPECT_EQ(h.Data.NextRecordNo(), before.Data.NextRecordNo());
    EXPECT_EQ(h.Data.ChangeCounter(), 1000u + before.Data.NextRecordNo());
    for (std::size_t i = 0; i < h.Fields.size(); ++i) {
        EXPECT_EQ(0, std::memcmp(h.Fields[i].Bytes(), before.Fields[i].Bytes(), engine::kFieldDefSize)) << i;
    }
    // The sample has three indexes: the primary, ByName and ByDay.
    for (int k = 0; k <= 2; ++k) {
        // Everything but the page offsets (86-93) as the engine made it.
        EXPECT_EQ(0, std::memcmp(engine::DescriptorBytes(h.Index.data(), k),
                                 engine::DescriptorBytes(before.Index.data(), k), 86)) << k;
    }
    // With the free chain's head at zero, the end offset has to be the true file length, or new
    // blocks would be placed over existing ones or past a gap.
    EXPECT_EQ(engine::ReadU32(&h.Blob[engine::kBlobHdrEndOffset]), before.BlobFileSize);
    EXPECT_EQ(engine::ReadU32(&h.Blob[engine::kBlobHdrFreeHead]), 0u);
}

// One kind of damage: Patch gets a fresh copy of the headers, and Lines is the complete log
// expected from Mend, in order.
struct TPatchCase {
    const char* Name;
    std::function<void(supervisor::repair::TTableHeaders&)> Patch;
    std::vector<std::string> Lines;
};

TEST_F(HeaderRepairTest, EachPatchedCopyGivesExactlyItsLine) {
    using H = supervisor::repair::TTableHeaders;
    // Each case disturbs one value whose right content follows from the rest. Amount, for example,
    // is Fields[3] and so must have number 4, not 9; the primary key on ID takes 5 bytes, not 6;
    // ByDay takes 5 + 4 = 9, not 7.
    const std::vector<TPatchCase> cases = {
        {"field offset", [](H& h) { h.Fields[2].SetOffset(99); },
         {"Invalid field offset for field Day in data file header, error fixed"}},
        {"field number", [](H& h) { h.Fields[3].SetFieldNo(9); },
         {"Invalid field number for field Amount in data file header, error fixed"}},
        {"record length", [](H& h) { h.Data.SetRecordSize(static_cast<std::uint16_t>(h.Data.StoredRecordSize() + 1)); },
         {"Invalid physical record length in data file header, error fixed"}},
        {"trailing partial record", [](H& h) { h.DataFileSize += 5; },
         {"Physical records not aligned on even record size boundaries, error fixed"}},
        {"record count", [](H& h) { h.Data.SetNextRecordNo(h.Data.NextRecordNo() + 3); },
         {"Physical record count not correct, error fixed"}},
        {"BLOB field count", [](H& h) { h.Data.SetBlobFieldCount(0); },
         {"Invalid BLOB field count in data file header, error fixed"}},
        {"primary key size", [](H& h) { engine::WriteU16(Descriptor(h, 0) + engine::kDescKeySize, 6); },
         {"Invalid key size of 6 for primary index, error fixed"}},
        {"secondary key size", [](H& h) { engine::WriteU16(Descriptor(h, 2) + engine::kDescKeySize, 7); },
         {"Invalid key size of 7 for secondary index ByDay, error fixed"}},
        {"trailing partial block", [](H& h) { h.BlobFileSize += 3; },
         {"BLOB blocks not aligned on even block size boundaries, error fixed"}},
    };
    // The yardstick is the sample after a repair, not as the engine left it: Mend empties the
    // index header and resets counters even in an intact table, so the raw headers would differ in
    // every case.
    const supervisor::repair::TTableHeaders intact = [] {
        supervisor::repair::TTableHeaders h = HeadersOf(Sample());
        Mend(h);
        return h;
    }();
    for (const TPatchCase& c : cases) {
        SCOPED_TRACE(c.Name);
        supervisor::repair::TTableHeaders h = HeadersOf(Sample());
        c.Patch(h);
        EXPECT_EQ(Mend(h), c.Lines);
        // Mended back to the intact table's headers, the page-count-driven counter aside.
        EXPECT_EQ(0, std::memcmp(h.Data.Bytes() + 4, intact.Data.Bytes() + 4, engine::kHeaderSize - 4));
        for (std::size_t i = 0; i < h.Fields.size(); ++i) {
            EXPECT_EQ(0, std::memcmp(h.Fields[i].Bytes(), intact.Fields[i].Bytes(), engine::kFieldDefSize)) << i;
        }
        // Compares the index header whole, so a key size put right in one descriptor must not have
        // disturbed another.
        EXPECT_EQ(h.Index, intact.Index);
        EXPECT_EQ(h.Blob, intact.Blob);
        // Stray bytes at the end are cut off, not filled up: the 5 bytes added to the data file's
        // length, and the 3 added to the blob file's, must be gone again.
        EXPECT_EQ(h.DataFileSize, intact.DataFileSize);
        EXPECT_EQ(h.BlobFileSize, intact.BlobFileSize);
        // A second pass finds nothing to correct.
        EXPECT_TRUE(Mend(h).empty());
    }
}

TEST_F(HeaderRepairTest, IndexNamesAreMadeToStartWithALetterAndToDiffer) {
    {
        // A digit cannot begin an index name. The line already carries the new name, _9Day, not
        // the one that was found.
        supervisor::repair::TTableHeaders h = HeadersOf(Sample());
        SetIndexName(h, 2, "9Day");
        EXPECT_EQ(Mend(h), std::vector<std::string>{
                               "Invalid index name for secondary index _9Day, error fixed - added underscore"});
        // The underscore the repair gave is a good first character the next time.
        EXPECT_EQ(Mend(h), std::vector<std::string>{});
    }
    {
        // Of two equal names the lower-numbered index gets the underscore.
        supervisor::repair::TTableHeaders h = HeadersOf(Sample());
        // Blanks at the ends and upper or lower case do not count when names are compared, so this
        // equals ByName of index 1. The leading blank is not taken for a bad first character
        // either, as no second line is expected.
        SetIndexName(h, 2, " byname ");
        EXPECT_EQ(Mend(h), std::vector<std::string>{
                               "Duplicate index name for secondary index _ByName, error fixed - added underscore"});
        // The higher-numbered index keeps its name byte for byte, blanks included; the next pass
        // is quiet because _ByName and byname now differ.
        EXPECT_EQ(engine::ReadShortString(Descriptor(h, 2) + engine::kDescName, 30), " byname ");
        EXPECT_EQ(Mend(h), std::vector<std::string>{});
    }
}

// The sample table's files as the layout choice and the key fields read them.
supervisor::repair::TTableBytes BytesOf(const TSampleImages& images) {
    auto reader = [](const std::vector<std::uint8_t>& file) {
        // Each reader refers to the vector and does not copy it, so the images passed to BytesOf
        // must outlive the readers. Sample() qualifies, being static; a temporary would not.
        return [&file](std::uint64_t offset, std::size_t count) {
            // Both ends are held to the file's length, so a read past the end gives fewer bytes,
            // or none, and no error. With 100 bytes, offset 96 and count 10 give from 96 and to
            // 100, that is 4 bytes; offset 200 gives 100 and 100, an empty result. The minimum is
            // taken in 64 bits before the offset is narrowed.
            const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(offset, file.size()));
            const std::size_t to = std::min(file.size(), from + count);
            return std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(from), file.begin() + static_cast<std::ptrdiff_t>(to));
        };
    };
    return {reader(images.Data), reader(images.Blob)};
}

// A key field number that names no field of the table is settled from what vouches for it, or the
// table is refused (0x2727) with the line that says so and the index header as it was. The sample's
// primary index is on ID (key size 5), ByName on Name (32 + 4) and ByDay on Day (5 + 4); Day and
// ID are the fields of 4 bytes a key can hold, and Day repeats over the records.
TEST_F(HeaderRepairTest, AKeyFieldThatNamesNoFieldIsSettledFromWhatVouchesForIt) {
    using H = supervisor::repair::TTableHeaders;
    // Index is the descriptor looked at afterwards, Settled the field numbers it must then hold.
    // Line is expected among the fixes when Settled has entries and among the refusals when it is
    // empty.
    struct TCase {
        const char* Name;
        std::function<void(H&)> Patch;
        int Index;
        std::vector<std::uint16_t> Settled;  // empty: refused
        std::string Line;
        bool WithTemplate = false;           // the sample's own headers as the template table
    };
    // The cases differ in what is left to go by. 0x0101 still has ID's 1 in its low byte, and ID
    // fits the key size of 5; 0x4002 likewise still has Name's 2. 0x4D4D leaves nothing, so ID and
    // Day both fit by size, and only the need for unique keys in the primary index decides for ID.
    // ByDay on ID is a valid field of the same size, which only the template can tell is wrong.
    const std::vector<TCase> cases = {
        {"the high byte of ID's number", [](H& h) { SetKeyFields(h, 0, {0x0101}); }, 0, {1},
         "Invalid field number 257 in primary index, error fixed - key field taken from the key size: ID"},
        {"the high byte of Name's number", [](H& h) { SetKeyFields(h, 1, {0x4002}); }, 1, {2},
         "Invalid field number 16386 in secondary index ByName, error fixed - key field taken from the key size: Name"},
        {"Day's number zeroed, the count still 1: ID and Day fit", [](H& h) {
             // The zero stands in a slot the count includes, so it is a field number that names
             // nothing, as fields are numbered from 1. It differs from a key of no field, where
             // the count is 0.
             SetKeyFields(h, 2, {0});
             Descriptor(h, 2)[engine::kDescFieldCount] = 1;
         }, 2, {}, "Invalid field number 0 in secondary index ByDay, error not fixed"},
        {"Day's number zeroed, with the template", [](H& h) {
             SetKeyFields(h, 2, {0});
             Descriptor(h, 2)[engine::kDescFieldCount] = 1;
         }, 2, {3}, "Invalid field number 0 in secondary index ByDay, error fixed - key field taken from the template table: Day", true},
        {"both bytes of Day's number, with the template", [](H& h) { SetKeyFields(h, 2, {0x4D4D}); }, 2, {3},
         "Invalid field number 19789 in secondary index ByDay, error fixed - key field taken from the template table: Day", true},
        {"ByDay on ID, with the template", [](H& h) { SetKeyFields(h, 2, {1}); }, 2, {3},
         "Invalid key fields for secondary index ByDay, error fixed - taken from the template table", true},
        {"both bytes of ID's number: the records hold unique keys only on ID", [](H& h) { SetKeyFields(h, 0, {0x4D4D}); }, 0, {1},
         "Invalid field number 19789 in primary index, error fixed - key field taken from the unique keys of the records: ID"},
        {"both bytes of Day's number: ID and Day fit a key that need not be unique", [](H& h) { SetKeyFields(h, 2, {0x4D4D}); }, 2, {},
         "Invalid field number 19789 in secondary index ByDay, error not fixed"},
        {"a second key field the key size has no room for", [](H& h) { SetKeyFields(h, 0, {1, 77}); }, 0, {},
         "Invalid field number 77 in primary index, error not fixed"},
        {"the blob field in a key", [](H& h) { SetKeyFields(h, 2, {5}); }, 2, {},
         "Invalid field number 5 in secondary index ByDay, error not fixed"},
    };
    // Without a template the test has to stop here, because the cases below dereference it.
    const std::optional<supervisor::repair::TTemplateTable> made = supervisor::repair::TemplateFromBytes(Sample().Data, Sample().Index);
    ASSERT_TRUE(made);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        H h = HeadersOf(Sample());
        c.Patch(h);
        const H before = h;
        // Two separate lists, because SettleKeyFields reports what it fixed and what it refused
        // through different callbacks; one list would hide a line sent to the wrong one.
        std::vector<std::string> fixes, refusals;
        const std::uint16_t code = ErrorCode([&] {
            // The readers see the undamaged files, and only h carries the damage, so what the
            // records vouch for is the truth about the sample.
            supervisor::repair::SettleKeyFields(h, BytesOf(Sample()), c.WithTemplate ? &*made : nullptr,
                                                [&](const std::string& l) { fixes.push_back(l); },
                                                [&](const std::string& l) { refusals.push_back(l); });
        });
        if (c.Settled.empty()) {
            EXPECT_EQ(code, 0x2727);
            EXPECT_EQ(refusals, std::vector<std::string>{c.Line});
            // The image has to be the damaged one still, byte for byte: a refused table must not
            // be left half settled.
            EXPECT_EQ(h.Index, before.Index);
            continue;
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(fixes, std::vector<std::string>{c.Line});
        std::vector<std::uint16_t> settled;
        for (std::size_t i = 0; i < c.Settled.size(); ++i)
            settled.push_back(engine::ReadU16(Descriptor(h, c.Index) + engine::kDescFieldNumbers + 2 * i));
        EXPECT_EQ(settled, c.Settled);
        // The header stage then finds nothing more to say of the key.
        EXPECT_TRUE(Mend(h).empty());
    }
}

// A field name whose bytes were hit: mended from the template table where the fields are the
// template's in every other respect, else logged as not fixed where it cannot be a name.
TEST_F(HeaderRepairTest, AHitFieldNameIsMendedFromTheTemplateOrLogged) {
    const std::optional<supervisor::repair::TTemplateTable> made = supervisor::repair::TemplateFromBytes(Sample().Data, Sample().Index);
    ASSERT_TRUE(made);
    // Lines is the full log and After the name the field must have at the end, whether mended or
    // left.
    const struct {
        const char* Name;
        bool WithTemplate;
        std::vector<std::string> Lines;
        std::string After;
    } cases[] = {
        {"Na%e", true, {"Invalid field name for field Na%e in data file header, error fixed - taken from the template table: Name"}, "Name"},
        {"9ame", true, {"Invalid field name for field 9ame in data file header, error fixed - taken from the template table: Name"}, "Name"},
        {"Na%e", false, {}, "Na%e"},
        {"9ame", false, {"Invalid field name for field 9ame in data file header, error not fixed"}, "9ame"},
        {"day", false, {"Invalid field name for field Day in data file header, error not fixed"}, "day"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + (c.WithTemplate ? " with the template" : ""));
        supervisor::repair::TTableHeaders h = HeadersOf(Sample());
        // Fields[1] is Name. Set to day it collides with the next field, since case does not
        // count, and the line then names the later of the two, Day, though that is not the one
        // changed. Na%e without a template gives no line, because it can still stand as a name.
        h.Fields[1].SetName(c.Name);
        std::vector<std::string> lines;
        supervisor::repair::MendFieldNames(h, c.WithTemplate ? &*made : nullptr, [&](const std::string& l) { lines.push_back(l); });
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(h.Fields[1].Name(), c.After);
    }
    // A field whose type is not the template's takes no name from it.
    supervisor::repair::TTableHeaders h = HeadersOf(Sample());
    h.Fields[1].SetName("Na%e");
    // The type is changed on Day, while the hit name is on the field before it: one field that
    // differs elsewhere in the table is enough to keep the template from giving Na%e its name
    // back.
    h.Fields[2].SetFieldType(engine::FieldType::Integer);
    std::vector<std::string> lines;
    supervisor::repair::MendFieldNames(h, &*made, [&](const std::string& l) { lines.push_back(l); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(h.Fields[1].Name(), "Na%e");
}

// The refusals of damage the repair cannot mend; the images stay as they were.
TEST_F(HeaderRepairTest, UnmendableHeadersAreRefusedBeforeAnyChange) {
    using H = supervisor::repair::TTableHeaders;
    // Code is the engine error expected from CheckRepairable, and 0 means the headers are
    // accepted. Cases with 0 stand next to refused ones to fix the limit from both sides.
    struct TRefusal {
        const char* Name;
        std::function<void(H&)> Patch;
        std::uint16_t Code;
    };
    // Makes a primary key of Name five times over, plus the fields in tail. A text field takes two
    // bytes more in the key than its declared size, so 203 gives 205 each. The inner lambda copies
    // its values, as it is called after this one has returned.
    auto fiveNames = [](std::uint8_t declared, std::vector<std::uint16_t> tail) {
        return [=](H& h) {
            h.Fields[1].SetSize(declared);
            // The parentheses matter: this is five entries of value 2, while braces would give the
            // two entries 5 and 2.
            std::vector<std::uint16_t> list(5, 2);
            list.insert(list.end(), tail.begin(), tail.end());
            SetKeyFields(h, 0, list);
        };
    };
    // The sample already has secondary indexes 1 and 2, so the copies of ByDay start at 3. Each
    // gets a name of its own, DayD for 3 up to Day_ for 30, to keep equal names from being another
    // fault in the image.
    auto secondaries = [](std::uint8_t count) {
        return [=](H& h) {
            for (int k = 3; k <= count; ++k) {
                std::memcpy(Descriptor(h, k), Descriptor(h, 2), engine::kDescriptorSize);
                SetIndexName(h, k, "Day" + std::string(1, static_cast<char>('A' + k)));
            }
            h.Index[engine::kHdrSecondaryCount] = count;
        };
    };
    // Many cases sit right at an edge: 30 secondary indexes pass and 31 do not, a key may have
    // 1,034 bytes but not 1,035, and a block size of 64 passes where 63 fails. A block size of 0
    // is accepted too. The files cut short are each one byte below the length they need, such as
    // 4095 for the index header of 4096.
    const std::vector<TRefusal> cases = {
        {"30 secondary indexes", secondaries(30), 0},
        {"31 secondary indexes", secondaries(31), 0x250F},
        {"key of 1,034 bytes", fiveNames(203, {4}), 0},  // 5 x 205 + 9
        {"key of 1,035 bytes", fiveNames(205, {}), 0x272A},  // 5 x 207
        {"key of no field", [](H& h) { SetKeyFields(h, 1, {}); }, 0x272A},
        {"key field naming no field", [](H& h) { SetKeyFields(h, 1, {88}); }, 0x2727},
        {"second key field naming no field", [](H& h) { SetKeyFields(h, 0, {1, 77}); }, 0x2727},
        {"definitions past the end", [](H& h) { h.DataFileSize = engine::RecordsOffset(5) - 1; }, 0x2405},
        {"no field", [](H& h) { h.Data.SetFieldCount(0); }, 0x2405},
        {"1,025 fields", [](H& h) { h.Data.SetFieldCount(1025); }, 0x2405},
        {"a field of no type", [](H& h) { h.Fields[3].SetFieldType(16); }, 0x2405},
        {"block size 17", [](H& h) { h.Data.SetBlobBlockSize(17); }, 0x251A},
        {"block size 63", [](H& h) { h.Data.SetBlobBlockSize(63); }, 0x251A},
        {"block size 64", [](H& h) { h.Data.SetBlobBlockSize(64); }, 0},
        {"block size 0", [](H& h) { h.Data.SetBlobBlockSize(0); }, 0},
        {"index file shorter than its header", [](H& h) { h.IndexFileSize = 4095; }, 0x2405},
        {"blob file shorter than its header", [](H& h) { h.BlobFileSize = 511; }, 0x2405},
    };
    for (const TRefusal& c : cases) {
        SCOPED_TRACE(c.Name);
        supervisor::repair::TTableHeaders h = HeadersOf(Sample());
        c.Patch(h);
        // Copied after the patch, so the comparison below is with the damaged headers, not with
        // the sample's.
        const supervisor::repair::TTableHeaders before = h;
        std::vector<std::string> lines;
        EXPECT_EQ(ErrorCode([&] { supervisor::repair::CheckRepairable(h, [&](const std::string& l) { lines.push_back(l); }); }), c.Code);
        EXPECT_EQ(0, std::memcmp(h.Data.Bytes(), before.Data.Bytes(), engine::kHeaderSize));
        EXPECT_EQ(h.Index, before.Index);
        // Errors about a key must come with exactly one line that names the index; for the other
        // codes the number of lines is not checked.
        if (c.Code == 0x272A || c.Code == 0x2727) {
            EXPECT_EQ(lines.size(), 1u);
        }
    }
}

TEST_F(HeaderRepairTest, AKeyTooLongIsNamedInTheLogBeforeTheRefusal) {
    supervisor::repair::TTableHeaders h = HeadersOf(Sample());
    // Five times Name at 205 + 2 bytes makes 1035, one over the limit. The line gives the bytes of
    // the fields alone: the 4 further bytes that a secondary index's key size includes, as in 5 +
    // 4 for ByDay, are not in that number.
    h.Fields[1].SetSize(205);
    SetKeyFields(h, 2, {2, 2, 2, 2, 2});
    std::vector<std::string> lines;
    EXPECT_EQ(ErrorCode([&] { supervisor::repair::CheckRepairable(h, [&](const std::string& l) { lines.push_back(l); }); }), 0x272A);
    EXPECT_EQ(lines, std::vector<std::string>{"Invalid key size of 1035 for secondary index ByDay, error not fixed"});
}

}  // namespace

// The blob file's repair lines reach the data file's repair log: a looping memo chain met while
// a record is deleted in repair mode is cut and reported once through the table's handler.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/support/RecordChangesTestSupport.h"

namespace {

using namespace records_test;

// Points the next link (bytes 4-7) of the block at offset at target.
void SetNextLink(const std::string& path, std::uint32_t offset, std::uint32_t target) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset + 4);
    const char bytes[4] = {static_cast<char>(target & 0xFF), static_cast<char>((target >> 8) & 0xFF),
                           static_cast<char>((target >> 16) & 0xFF), static_cast<char>((target >> 24) & 0xFF)};
    f.write(bytes, 4);
}

class DataFileRepairLogTest : public RecordTableTest {};

TEST_F(DataFileRepairLogTest, ALoopingMemoChainIsCutAndLoggedOnceThroughTheTablesHandler) {
    Create(JournalDefinition(true, 64));  // 46 data bytes a block
    std::uint32_t slot = 0;
    std::uint32_t second = 0;
    {
        engine::TDataFile& file = Open();
        slot = Insert(file, {"A", 1, std::string(120, 'n'), 1});  // three blocks
        std::uint32_t first = 0;
        file.GetField(engine::kStoredFieldDefs, kNote, Fetch(file, slot).data(), &first);
        ASSERT_NE(first, 0u);
        engine::TBlock* block = BlobsOf(file).GetBlock(first);
        second = block->NextBlock();
        BlobsOf(file).ReleaseBlock(block);
        ASSERT_NE(second, 0u);
        files_.clear();
    }
    SetNextLink(Path("t.BLB"), second, second);  // the second block now follows itself

    engine::TDataFile& file = Open(true);
    file.SetRepairMode(true);
    std::vector<std::string> lines;
    file.OnRepairLog = [&](platform::TComponent*, const std::string& line) { lines.push_back(line); };
    MakeCurrent(file, slot);
    file.DeleteRecord();

    EXPECT_EQ(lines, (std::vector<std::string>{std::string(engine::kRecursiveBlockLine) + std::to_string(slot) +
                                               ", error fixed"}));
}

}  // namespace

/*
 * Walks the free chain first and then the chain of each given value, collecting a line of text for
 * each problem instead of stopping at the first. Both walks enter their blocks in one shared map,
 * which is how a block held twice is noticed. A walk that meets a repeated or unreadable block is
 * given up, and the check goes on with the next value.
 */
#include "tests/engine/support/BlobTestSupport.h"

#include <map>

#include "engine/base/EngineError.h"

namespace enginetest {

using engine::TBlobFile;
using engine::TBlock;

namespace {

// The block's fields, or false when it cannot be read.
bool ReadBlock(TBlobFile& file, std::uint32_t offset, TBlock& copy) {
    // Only engine errors are turned into false; another exception leaves the checker. Copying the
    // block lets it be released before the next one is fetched.
    try {
        TBlock* block = file.GetBlock(offset);
        copy = *block;
        file.ReleaseBlock(block);
        return true;
    } catch (const engine::EStrataEngineError&) {
        return false;
    }
}

}  // namespace

std::vector<std::string> CheckBlobFile(TBlobFile& file, const std::vector<TBlobValueRef>& values) {
    std::vector<std::string> problems;
    std::map<std::uint32_t, std::string> users;  // block -> who holds it
    const std::uint32_t limit = file.BlockCount();
    auto claim = [&](std::uint32_t offset, const std::string& who) {
        // emplace keeps the first holder when the offset is already there, so the message can name
        // both. The free chain claims first, so a value that runs into it is the one reported.
        auto [it, fresh] = users.emplace(offset, who);
        if (!fresh) problems.push_back("block " + std::to_string(offset) + " in " + who + " is also in " + it->second);
        return fresh;
    };
    std::uint32_t steps = 0;
    for (std::uint32_t at = file.GetFreeHead(); at != 0; ++steps) {
        TBlock block(&file, file.GetBlockDataSize());
        if (steps > limit || !claim(at, "the free chain")) {
            problems.push_back("the free chain loops");
            break;
        }
        if (!ReadBlock(file, at, block)) {
            problems.push_back("free block " + std::to_string(at) + " cannot be read");
            break;
        }
        at = block.NextBlock();
    }
    for (const TBlobValueRef& value : values) {
        if (value.FirstBlock == 0) continue;
        const std::string who = "the value of record " + std::to_string(value.RecordNumber);
        std::uint64_t length = 0;
        std::uint32_t total = 0, prev = 0;
        steps = 0;
        for (std::uint32_t at = value.FirstBlock; at != 0; ++steps) {
            TBlock block(&file, file.GetBlockDataSize());
            if (steps > limit || !claim(at, who)) {
                problems.push_back(who + " loops or shares a block");
                break;
            }
            if (!ReadBlock(file, at, block)) {
                problems.push_back(who + ": block " + std::to_string(at) + " cannot be read");
                break;
            }
            if (block.RecordNumber() != value.RecordNumber)
                problems.push_back(who + ": block " + std::to_string(at) + " belongs to record " + std::to_string(block.RecordNumber()));
            if (block.PrevBlock() != prev) problems.push_back(who + ": block " + std::to_string(at) + " links back wrongly");
            // prev is 0 only at the first block, because offset 0 ends a chain and is never
            // walked; the total is taken from there alone.
            if (prev == 0) total = block.TotalLength();
            // A reader stops at the first block that is not full.
            if (block.NextBlock() != 0 && block.BytesUsed() < file.GetBlockDataSize())
                problems.push_back(who + ": block " + std::to_string(at) + " is not full and the chain goes on");
            length += block.BytesUsed();
            prev = at;
            at = block.NextBlock();
        }
        // A walk given up early can be reported here as well, since length then covers only the
        // blocks read.
        if (length != total)
            problems.push_back(who + " holds " + std::to_string(length) + " bytes, its first block says " + std::to_string(total));
    }
    return problems;
}

}  // namespace enginetest

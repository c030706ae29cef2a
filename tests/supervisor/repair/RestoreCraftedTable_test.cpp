// A restore checks every table an archive brings before anything of the user's is replaced. An
// archive whose journal index was crafted so that a walk over its leaves never ends (an empty
// leaf linking back to itself) is refused, naming the table, and the restore ends.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/LittleEndian.h"
#include "engine/files/IndexFormat.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "supervisor/archive/UserArchive.h"
#include "supervisor/repair/TableCheck.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::vector<std::uint8_t> bytes(fs::file_size(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

TEST(RestoreCraftedTable, AnEmptyLeafLinkingToItselfIsRefusedNamingTheTable) {
    testsupport::TTempFolder temp{"supervisor_crafted"};
    const std::string source = temp.path + "source/";
    const std::string users = temp.path + "users/";
    fs::create_directories(source);
    fs::create_directories(users);
    auto quiet = platform::ui::SetMessagePresenter([](const platform::ui::TMessageRequest&) { return 1; });
    datagen::TNewUserOptions options;
    options.GenerateDreams = 60;
    datagen::CreateUser(source, "Robin", options);
    platform::ui::SetMessagePresenter(quiet);

    // The journal's primary index: its first leaf emptied and linked to itself.
    const std::string index = source + "Robin/Journal/Journal.IDX";
    std::vector<std::uint8_t> idx = ReadBytes(index);
    const std::uint8_t* primary = engine::DescriptorBytes(idx.data(), 0);
    const std::uint16_t keySize = engine::ReadU16(primary + engine::kDescKeySize);
    std::uint32_t leaf = engine::ReadU32(primary + engine::kDescRootOffset);
    ASSERT_NE(leaf, 0u);
    while (idx.at(leaf + engine::kPgType) < engine::kPageLeaf) leaf = engine::ReadU32(&idx.at(leaf + engine::kPgEntries + keySize));
    engine::WriteU16(&idx[leaf + engine::kPgCount], 0);
    engine::WriteU16(&idx[leaf + engine::kPgBytesUsed], 0);
    engine::WriteU32(&idx[leaf + engine::kPgNext], leaf);
    WriteBytes(index, idx);
    const std::string zip = temp.path + "crafted.zip";
    ASSERT_TRUE(supervisor::WriteBackup(source + "Robin", zip).Ok);

    const supervisor::TUnzipResult result = supervisor::RestoreUser(zip, users, {}, supervisor::repair::CheckTableFile);
    EXPECT_EQ(result.Outcome, supervisor::TUnzipOutcome::BadTable);
    EXPECT_EQ(result.Detail, "Journal/Journal.DAT");
    EXPECT_NE(result.Problem.find("link back to a page met before"), std::string::npos) << result.Problem;
    EXPECT_NE(result.Problem.find("Journal.DAT"), std::string::npos) << result.Problem;
    // Nothing of the user was made.
    EXPECT_FALSE(fs::exists(users + "Robin/Journal/Journal.DAT"));
}

}  // namespace

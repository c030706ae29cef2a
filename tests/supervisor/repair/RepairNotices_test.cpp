// What a run of the user's repair tells beyond its corrections: a table whose repair removed or
// renumbered a large share of its records (more than 1 % of them, and at least 5) is named in the
// run's notices, which the repair dialog adds to its closing message, and in the log.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/IndexFormat.h"
#include "supervisor/repair/KeyFields.h"
#include "supervisor/repair/UserRepair.h"
#include "tests/engine/support/SampleTable.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(LargeShareTest, MoreThanOnePercentAndAtLeastFive) {
    const struct {
        std::uint64_t Count, Records;
        bool Large;
    } cases[] = {{4, 10, false}, {5, 10, true}, {5, 500, false}, {6, 500, true}, {0, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(supervisor::repair::LargeShare(c.Count, c.Records), c.Large) << c.Count << " of " << c.Records;
}

// The sample table (40 records) in a user's journal folder loses its index file's pages, so that
// nothing tells its records' IDs, and 4 or 5 of its records lose their IDs: they get new ones.
TEST(RepairNoticesTest, ALargeShareOfRecordsRenumberedIsNoticed) {
    for (const std::uint32_t hit : {4u, 5u}) {
        SCOPED_TRACE(hit);
        testsupport::TTempFolder temp("supervisor_repair_notices");
        const std::string user = temp.path + "Anna/";
        fs::create_directories(user + "Journal");
        engine::StartEngineSession();
        enginetest::BuildSampleTable(user + "Journal/Sample", 40);
        std::vector<std::uint8_t> dat = enginetest::ReadFileBytes(user + "Journal/Sample.DAT");
        for (std::uint32_t n = 1; n <= hit; ++n) engine::WriteU32(dat.data() + engine::RecordsOffset(5) + (n - 1u) * 65u + 5u, 0);
        enginetest::WriteFileBytes(user + "Journal/Sample.DAT", dat.data(), dat.size());
        fs::resize_file(user + "Journal/Sample.IDX", engine::kIndexHeaderSize);

        supervisor::repair::TUserRepair repair;
        repair.SetUserFolder(user);
        repair.Run();
        engine::EndEngineSession();
        const std::string log = testsupport::ReadFile(user + "Repair.log");
        if (hit == 4) {
            EXPECT_TRUE(repair.Notices().empty());
            EXPECT_EQ(log.find("records were removed"), std::string::npos) << log;
            continue;
        }
        ASSERT_EQ(repair.Notices().size(), 1u);
        const std::string& notice = repair.Notices().front();
        const std::string start = "Journal/Sample: 5 of 40 records were removed or given a new record ID. The files as they "
                                  "were before the repair are kept in " + user + "Repair copies/";
        EXPECT_EQ(notice.rfind(start, 0), 0u) << notice;
        EXPECT_EQ(notice.substr(notice.size() - 9), "/Journal.");
        // The folder named holds the files as they were.
        const std::string kept = notice.substr(notice.find(user), notice.size() - 1 - notice.find(user)) + "/";
        EXPECT_EQ(enginetest::ReadFileBytes(kept + "Sample.DAT"), dat);
        EXPECT_NE(log.find(notice + "\r\n"), std::string::npos) << log;
    }
}

}  // namespace

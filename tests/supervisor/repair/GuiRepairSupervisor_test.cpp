// The repair in the real Supervisor on a generated user (500 dreams, seed 7) whose entry texts'
// primary key lost its first field to one hit byte of the index file, and whose journal lost the
// record IDs of ten entries together with its index file's pages: the key is taken from the
// program folder's template table with every entry text kept, the closing message says that ten
// of the journal's records got new IDs and where the files as they were are kept, and the
// engine's own checker, in a process of its own, finds both tables sound.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/ReadFile.h"
#include "tests/supervisor/support/SupervisorProgramTest.h"

namespace {

namespace fs = std::filesystem;

class GuiRepairSupervisor : public supervisortest::TSupervisorProgramTest {
protected:
    GuiRepairSupervisor() : TSupervisorProgramTest("supervisor-gui-repair") {}

    // Writes bytes at offset of file.
    static void Patch(const std::string& file, std::uint64_t offset, const std::vector<char>& bytes) {
        std::fstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
        stream.seekp(static_cast<std::streamoff>(offset));
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(stream.good()) << file;
    }
    static std::uint16_t U16(const std::string& bytes, std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
    }
};

TEST_F(GuiRepairSupervisor, AKeyFieldFromTheTemplateAndTheRenumberedRecordsSaid) {
    const std::string users = folder_.path + "Dreamers/";
    ::mkdir(users.c_str(), 0700);
    const std::string made = testsupport::CommandOutput("'" + std::string(DRAVONA_DIST_DIR) + "/../tools/dravona-datagen' user '" +
                                                        users + "' Anna --generate 500 --seed 7 --dist '" + folder_.path + "' 2>&1");
    const std::string user = users + "Anna/";
    const std::string journal = user + "Journal/Journal";
    const std::string texts = user + "Journal/TextField";
    ASSERT_TRUE(fs::exists(texts + ".IDX")) << made;
    // The primary index's first key field number becomes 22017.
    Patch(texts + ".IDX", 69, {0x56});
    // Ten journal entries without their record IDs, and no index pages to tell them.
    const std::string header = testsupport::ReadFile(journal + ".DAT").substr(0, 127);
    const std::uint64_t start = 127 + 768u * U16(header, 23);
    const std::uint16_t size = U16(header, 21);
    for (std::uint64_t n = 1; n <= 10; ++n) Patch(journal + ".DAT", start + (n - 1) * size + 5, {0, 0, 0, 0});
    fs::resize_file(journal + ".IDX", 4096);

    auto supervisor = Start({});
    EXPECT_EQ(Told(*supervisor, "users "), "users Anna");
    const std::string main = FindWindow("Supervisor");
    ASSERT_NE(main, "");
    std::string repaired;
    RepairAndExit(*supervisor, main, "supervisor-repair-notice.png", repaired);
    EXPECT_EQ(repaired.rfind("message The database files have been repaired.  ", 0), 0u) << repaired;
    const std::string notice = "Journal/Journal: 10 of 550 records were removed or given a new record ID. The files as they "
                               "were before the repair are kept in " + user + "Repair copies/";
    EXPECT_NE(repaired.find(notice), std::string::npos) << repaired;

    const std::string log = testsupport::ReadFile(user + "Repair.log");
    EXPECT_NE(log.find("Journal/TextField: Invalid field number 22017 in primary index, error fixed - key field taken from "
                       "the template table: JournalID\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Journal/TextField: Error rebuilding index keys"), std::string::npos) << log;
    for (const std::string& table : {journal, texts})
        EXPECT_EQ(testsupport::CommandOutput(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/table_check '" + table + "'"), "sound\n")
            << table;
}

}  // namespace

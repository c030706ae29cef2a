// The generator replaces its outputs whole: a failure in the middle, a source breaking a rule or
// a write failing, keeps the old outputs as they were, and nothing half made is left beside them.

#include "platform/core/files/WinFile.h"
#include "tests/data/DataTestSupport.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/sources/DataGenError.h"

namespace {

using namespace datatest;

class OutputsTest : public DataTest {
protected:
    // Every entry of the program folder, hidden ones (temporary folders) included.
    std::vector<std::string> TopLevel() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Path("dist"))) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(OutputsTest, FailedWriteKeepsTheOldSystemTablesAndTemplate) {
    const std::string data = MakeDataFolder();
    datagen::MakeSystemTables(Path("dist"), data);
    datagen::MakeTemplate(Path("dist"), data);
    const auto before = FolderContents(Path("dist"));
    ASSERT_FALSE(before.empty());
    const std::vector<std::string> names = TopLevel();
    EXPECT_EQ(names, (std::vector<std::string>{"Database", "Database template"}));
    // The k-th write fails: early in the first table, later in the dictionary's tables.
    for (std::uint64_t k : {1u, 7u, 40u, 400u}) {
        SCOPED_TRACE(k);
        platform::TFileFaults faults;
        faults.FailWriteAt = k;
        {
            platform::TFileFaultScope scope(faults);
            EXPECT_THROW(datagen::MakeSystemTables(Path("dist"), data), std::exception);
        }
        {
            platform::TFileFaultScope scope(faults);
            EXPECT_THROW(datagen::MakeTemplate(Path("dist"), data), std::exception);
        }
        EXPECT_EQ(TopLevel(), names);
        EXPECT_TRUE(FolderContents(Path("dist")) == before);
    }
    // And a later run without faults makes them again.
    datagen::MakeSystemTables(Path("dist"), data);
    EXPECT_TRUE(FolderContents(Path("dist")) == before);
}

TEST_F(OutputsTest, BrokenSourceKeepsTheOldOutputsAndNamesTheRule) {
    const std::string data = MakeDataFolder();
    datagen::MakeSystemTables(Path("dist"), data);
    const auto before = FolderContents(Path("dist"));
    // The same data folder with a dictionary that breaks a rule.
    fs::remove(data + "/dictionary");
    fs::create_directories(data + "/dictionary");
    WriteText(data + "/dictionary/en.txt", "@DOG\nA dog \xCE\xB1 friend. Twice.\n");
    try {
        datagen::MakeSystemTables(Path("dist"), data);
        ADD_FAILURE() << "accepted";
    } catch (const datagen::EDataGenError& e) {
        EXPECT_NE(std::string(e.what()).find("en.txt:2: character U+03B1"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(FolderContents(Path("dist")) == before);
    EXPECT_EQ(TopLevel(), (std::vector<std::string>{"Database"}));
}

TEST_F(OutputsTest, ProgramReportsFailureWithItsExitCode) {
    // The build puts the program beside the program folder, in build/tools.
    const std::string tool = DistFolder() + "/../tools/dravona-datagen";
    ASSERT_TRUE(fs::exists(tool));
    const std::string missing = Path("nothing");
    const std::string command = "'" + tool + "' system '" + Path("dist") + "' --data '" + missing + "' 2>" + Path("err.txt");
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ReadBytes(Path("err.txt")).find("nothing/schema/system.txt: the file cannot be read"), std::string::npos);
    EXPECT_EQ(WEXITSTATUS(std::system(("'" + tool + "' frobnicate 2>/dev/null").c_str())), 2);
}

}  // namespace

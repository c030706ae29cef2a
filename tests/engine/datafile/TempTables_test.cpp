// Where a restructure builds the new version of a table, and how: in a folder of the user's own on
// the table's file system, under a name nothing else stands under, created exclusively and closed
// to other users. A symbolic link planted at the next temporary name is never followed.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "platform/core/time/RegionalSettings.h"
#include "tests/engine/support/RestructureTestSupport.h"

namespace {

namespace FT = engine::FieldType;
using restructure_test::RealTable;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

class TempTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dravona-temptables-XXXXXX";
        root_ = ::mkdtemp(pattern);
        tables_ = root_ + "/tables";
        std::filesystem::create_directories(tables_);
        // Today's working folder is where a program without a private directory used to put its
        // temporary tables: the test works there, so a link planted in it would be followed.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(tables_);
        oldMask_ = ::umask(022);
        engine::StartEngineSession();
        scope_ = std::make_unique<platform::TFormatSettingsScope>(platform::TFormatSettings{});
    }
    void TearDown() override {
        scope_.reset();
        engine::EndEngineSession();
        ::umask(oldMask_);
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
    }

    std::string Table() const { return tables_ + "/Diary.DAT"; }
    std::string PrivateFolder() const { return tables_ + "/.Dravona-" + std::to_string(::geteuid()); }
    // The first name this thread's restructure would try, in folder.
    static std::string FirstTempName(const std::string& folder, const char* extension) {
        return folder + "/" + std::to_string(std::labs(static_cast<long>(::syscall(SYS_gettid)))) + "0" + extension;
    }

    void CreateDiary() {
        RealTable table(Table());
        engine::TTableDefinition definition = restructure_test::ThreeFields();
        table->CreateTable(definition);
        table->Close();
    }
    void Restructure() {
        engine::TTableDefinition wider = restructure_test::ThreeFields();
        wider.Fields.push_back(restructure_test::Field(4, "Mood", FT::SmallInt));
        RealTable table(Table());
        table->RestructureTable(wider);
    }

    std::string root_, tables_;
    std::filesystem::path previous_;
    mode_t oldMask_ = 022;
    std::unique_ptr<platform::TFormatSettingsScope> scope_;
};

TEST_F(TempTablesTest, ADanglingLinkAtTheNextTemporaryNameIsLeftUntouched) {
    CreateDiary();
    const std::string victim = root_ + "/victim.DAT";
    std::filesystem::create_directories(PrivateFolder());
    ::chmod(PrivateFolder().c_str(), 0700);
    for (const std::string& folder : {tables_, PrivateFolder()})
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::filesystem::create_symlink(victim, FirstTempName(folder, extension));

    Restructure();

    EXPECT_FALSE(std::filesystem::exists(victim));
    for (const std::string& folder : {tables_, PrivateFolder()})
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            EXPECT_TRUE(std::filesystem::is_symlink(FirstTempName(folder, extension))) << folder << extension;
    RealTable table(Table(), false);
    table->Open();
    EXPECT_EQ(table->GetFieldCount(), 4);
}

TEST_F(TempTablesTest, TheNewTableIsTheUsersAloneAndThePrivateFolderGoesAtTheEnd) {
    CreateDiary();
    EXPECT_EQ(ModeOf(Table()), 0600);
    Restructure();
    EXPECT_EQ(ModeOf(Table()), 0600);
    EXPECT_EQ(ModeOf(tables_ + "/Diary.IDX"), 0600);
    EXPECT_EQ(ModeOf(PrivateFolder()), 0700);
    EXPECT_TRUE(std::filesystem::is_empty(PrivateFolder()));
    engine::EndEngineSession();
    EXPECT_FALSE(std::filesystem::exists(PrivateFolder()));
}

TEST_F(TempTablesTest, APrivateFolderThatIsALinkIsRefused) {
    CreateDiary();
    std::filesystem::create_directories(root_ + "/elsewhere");
    std::filesystem::create_directory_symlink(root_ + "/elsewhere", PrivateFolder());
    try {
        Restructure();
        ADD_FAILURE() << "the restructure went through a linked folder";
    } catch (const engine::EStrataEngineError& e) {
        EXPECT_EQ(e.Code(), engine::kErrAccessDenied);
    }
    EXPECT_TRUE(std::filesystem::is_empty(root_ + "/elsewhere"));
    RealTable table(Table(), false);
    table->Open();
    EXPECT_EQ(table->GetFieldCount(), 3);  // the table is as it was
}

TEST_F(TempTablesTest, AGroupReadablePrivateFolderOfTheUsersIsClosed) {
    CreateDiary();
    std::filesystem::create_directories(PrivateFolder());
    ::chmod(PrivateFolder().c_str(), 0755);
    Restructure();
    EXPECT_EQ(ModeOf(PrivateFolder()), 0700);
}

}  // namespace

/*
 * Exercises TRegistry, which answers registry-style calls from an ini file in the user's
 * configuration folder. The fixture points XDG_CONFIG_HOME at a scratch folder before each test,
 * so the store starts out absent and the real one is not touched. Tests then work through the
 * class and compare its answers with the bytes and permissions found on disk. Refusals come in two
 * forms: opening and deleting answer false, while writes and typed reads throw ERegistryException.
 */
#include "platform/core/settings/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/settings/IniFile.h"
#include "platform/core/text/StringList.h"
#include "tests/platform/core/ScratchFolder.h"
#include "tests/support/FileFaults.h"

using namespace platform;
using platform::testing::ReadBytes;
using platform::testing::TScratchFolder;
using platform::testing::WriteBytes;

namespace {

const char* const kDravonaKey = "Software\\Quilmore\\Dravona\\3.1";

// Every test gets a configuration folder of its own.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string because the pointer from getenv may stop being valid
        // once setenv replaces the variable.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old, hadOld_ = true;
        ::setenv("XDG_CONFIG_HOME", scratch_.Path().c_str(), 1);
    }
    // hadOld_ tells a variable that was unset from one that was set but empty, so each is put back
    // as it was.
    void TearDown() override {
        if (hadOld_) ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    // Spelled out here rather than asked of TRegistry, so the tests check the location instead of
    // repeating it.
    std::string StoreFile() const { return scratch_ / "Dravona/registry.ini"; }

    TScratchFolder scratch_;
    std::string old_;
    bool hadOld_ = false;
};

// Gives the permission bits without the file type, or 0 when stat fails, so a missing file cannot
// match an expected mode such as 0600.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

}  // namespace

TEST_F(RegistryTest, LocationValueGoesIntoTheStore) {
    EXPECT_EQ(TRegistry::StoreFileName(), StoreFile());
    TRegistry registry;
    EXPECT_FALSE(registry.OpenKey(kDravonaKey, false));
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "Dravona")) << "looking creates nothing";

    ASSERT_TRUE(registry.OpenKey(kDravonaKey, true));
    EXPECT_EQ(registry.CurrentPath(), kDravonaKey);
    registry.WriteString("Location", "/opt/dravona/");
    registry.CloseKey();
    // Compares the whole file, which pins the CRLF line ends and the section name: keys of the
    // user root are stored without a root prefix.
    EXPECT_EQ(ReadBytes(StoreFile()), "[Software\\Quilmore\\Dravona\\3.1]\r\nLocation=/opt/dravona/\r\n");
    EXPECT_EQ(ModeOf(scratch_ / "Dravona"), 0700u);
    EXPECT_EQ(ModeOf(StoreFile()), 0600u);

    TRegistry other;
    // The file has a section only for the full path; a parent key exists because a longer section
    // name begins with it. Names match without regard to case.
    EXPECT_TRUE(other.KeyExists("software\\quilmore"));
    // A second object finds the key through the file, and the backslashes at either end do not
    // matter.
    ASSERT_TRUE(other.OpenKey("\\SOFTWARE\\Quilmore\\Dravona\\3.1\\", false));
    EXPECT_TRUE(other.ValueExists("location"));
    EXPECT_EQ(other.ReadString("LOCATION"), "/opt/dravona/");
    EXPECT_EQ(other.ReadString("Missing"), "");
}

TEST_F(RegistryTest, ValuesOfEveryKind) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Test", true));
    registry.WriteInteger("Count", -5);
    registry.WriteBool("Flag", true);
    registry.WriteString("Text", "true");
    registry.WriteString("", "the default value");
    EXPECT_EQ(registry.ReadInteger("count"), -5);
    EXPECT_TRUE(registry.ReadBool("Flag"));
    EXPECT_EQ(registry.ReadString("Flag"), "1");
    EXPECT_EQ(registry.ReadString(""), "the default value");
    // Typed reads throw both for text that does not convert and for a missing value, whereas
    // ReadString answers a missing value with an empty string.
    EXPECT_THROW(registry.ReadInteger("Text"), ERegistryException);
    EXPECT_THROW(registry.ReadBool("Missing"), ERegistryException);
    // Names come back in the order they were written, with the unnamed default value listed as an
    // empty string.
    EXPECT_EQ(registry.GetValueNames(), (std::vector<std::string>{"Count", "Flag", "Text", ""}));

    EXPECT_TRUE(registry.DeleteValue("COUNT"));
    EXPECT_FALSE(registry.DeleteValue("Count"));
    EXPECT_FALSE(registry.ValueExists("Count"));
    // The store separates name and value with an equals sign, so a name containing one could not
    // be read back unambiguously.
    EXPECT_THROW(registry.WriteString("a=b", "x"), ERegistryException);
}

TEST_F(RegistryTest, KeysRelativePathsAndRoots) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quilmore", true));
    ASSERT_TRUE(registry.OpenKey("Dravona\\3.1", true));  // below the open key
    EXPECT_EQ(registry.CurrentPath(), kDravonaKey);
    // The leading backslash starts again from the root; without it the path would be taken below
    // Dravona\3.1, which is open at this point.
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quilmore\\Tessaly", true));
    registry.WriteString("x", "1");
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quilmore", false));
    EXPECT_EQ(registry.GetKeyNames(), (std::vector<std::string>{"Dravona", "Tessaly"}));
    EXPECT_TRUE(registry.HasSubKeys());
    TStringList names;
    registry.GetKeyNames(names);
    EXPECT_EQ(names.CommaText(), "Dravona,Tessaly");
    // A closing bracket would end the section header early, so the key is refused even though
    // creation was asked for.
    EXPECT_FALSE(registry.OpenKey("\\Software\\Bad]Name", true));

    // The machine root keeps its keys apart from the user's.
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.KeyExists("\\Software\\Quilmore"));
    // This path has no leading backslash yet lands directly under the machine root, so changing
    // the root also left the previously open key behind.
    ASSERT_TRUE(registry.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Run", true));
    registry.WriteString("Tessaly", "/opt/dravona/Tessaly");
    // Machine keys share the store file with the user's, kept apart by the root name at the front
    // of the section. CurrentPath leaves that prefix out.
    EXPECT_NE(ReadBytes(StoreFile()).find("[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
                                          "Tessaly=/opt/dravona/Tessaly\r\n"),
              std::string::npos);
    EXPECT_EQ(registry.CurrentPath(), "Software\\Microsoft\\Windows\\CurrentVersion\\Run");

    // Deleting a key takes its subkeys and values along and closes it when it was open.
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(kDravonaKey, false));
    EXPECT_TRUE(registry.DeleteKey("\\Software\\Quilmore"));
    EXPECT_EQ(registry.CurrentPath(), "");
    EXPECT_FALSE(registry.KeyExists("\\Software\\Quilmore\\Tessaly"));
    // Software had no section of its own under the user root, so it disappears with the last key
    // below it. The machine root's Software key does not count here.
    EXPECT_FALSE(registry.KeyExists("\\Software"));
    EXPECT_FALSE(registry.DeleteKey("\\Software\\Quilmore"));
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(registry.KeyExists("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
}

TEST_F(RegistryTest, ReadOnlyKeysRefuseWrites) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kDravonaKey, true));
    registry.WriteString("Location", "/a/");
    registry.CloseKey();  // a path without a leading backslash is taken from the open key
    ASSERT_TRUE(registry.OpenKeyReadOnly(kDravonaKey));
    EXPECT_EQ(registry.ReadString("Location"), "/a/");
    EXPECT_THROW(registry.WriteString("Location", "/b/"), ERegistryException);
    // Deleting through a read-only key answers false instead of throwing as the write does; the
    // read that follows shows the value survived both attempts.
    EXPECT_FALSE(registry.DeleteValue("Location"));
    EXPECT_EQ(registry.ReadString("Location"), "/a/");
}

TEST_F(RegistryTest, UnusableStoreAnswersFalse) {
    // The configuration folder is taken by a file, so the store's folder cannot be made.
    WriteBytes(scratch_ / "Dravona", "not a folder");
    TRegistry registry;
    EXPECT_FALSE(registry.OpenKey(kDravonaKey, true));
    EXPECT_FALSE(registry.OpenKey(kDravonaKey, false));
    // Both opens failed, so no key is open: a write must throw, while a read just gives an empty
    // string.
    EXPECT_THROW(registry.WriteString("Location", "/a/"), ERegistryException);
    EXPECT_EQ(registry.ReadString("Location"), "");

    // A store that is a folder cannot be read or written.
    std::filesystem::remove(scratch_ / "Dravona");
    // Makes a folder with the store file's own name, so the parent folder is usable this time and
    // only the store itself is not.
    std::filesystem::create_directories(StoreFile());
    TRegistry second;
    EXPECT_FALSE(second.OpenKey(kDravonaKey, true));
}

TEST_F(RegistryTest, FailedWriteKeepsTheStore) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kDravonaKey, true));
    registry.WriteString("Location", "/a/");
    const std::string before = ReadBytes(StoreFile());
    {
        // The fault is active only while this object lives. The block ends before the file is read
        // back, so the comparison runs without it.
        const TFileFaultScope fullDisk(testsupport::ShortWriteAt(1));
        EXPECT_THROW(registry.WriteString("Location", "/b/"), ERegistryException);
    }
    EXPECT_EQ(ReadBytes(StoreFile()), before);
    {
        const TFileFaultScope fullDisk(testsupport::ShortWriteAt(1));
        // Creating a key has to write the store as well, but here the failure shows as false, not
        // as an exception.
        EXPECT_FALSE(registry.OpenKey("Software\\Other", true));
    }
    EXPECT_EQ(ReadBytes(StoreFile()), before);
}

// The simulated power loss over names as well as bytes: a new name, a rename or an exchange not
// yet forced to the disk by a sync of a folder or of the file system is taken back; bytes not
// forced by a sync of their file or of the file system are, wherever a later move took their file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/files/FileSystem.h"
#include "platform/core/files/NameOperations.h"
#include "platform/core/files/WinFile.h"
#include "tests/platform/core/FileTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The members are public because the steps of the cases are lambdas that reach them through an
// UnsyncedLogTest reference, which protected access would not allow.
class UnsyncedLogTest : public ::testing::Test {
public:
    // Also called at the end of each case to build the folder anew. It runs outside any fault
    // scope, so kept.txt counts as already on the disk and must survive every case.
    void SetUp() override { temp.Write("disk/kept.txt", "on the disk"); }
    std::string Disk() const { return temp.path + "disk"; }
    // The log lies beside the disk folder, not in it, so it never shows up among the contents
    // compared.
    std::string Log() const { return temp.path + "unsynced.log"; }
    int Folder(const std::string& name = {}) const {
        return ::open((Disk() + (name.empty() ? "" : "/" + name)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    // A new file in the folder open as folderFd, written and (when asked) synced.
    void NewFile(int folderFd, const std::string& name, const std::string& bytes, bool sync) {
        // The name is taken relative to folderFd and may lead through a subfolder, as "new/a.txt"
        // does below.
        const int fd = platform::CreateFileAt(folderFd, name, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(platform::WriteDescriptor(fd, 0, bytes.data(), bytes.size(), name).Ok());
        // This forces the bytes only. The name still depends on a sync of a folder or of the file
        // system, so a file synced here can vanish altogether.
        if (sync) {
            EXPECT_EQ(platform::SyncOpen(fd), 0);
        }
        ::close(fd);
    }
    testsupport::TTempFolder temp{"unsynced_log"};
};

TEST_F(UnsyncedLogTest, APowerLossTakesBackWhatNoSyncForcedToTheDisk) {
    struct TCase {
        const char* Why;
        std::function<void(UnsyncedLogTest&)> Steps;
        // Maps each path to its bytes. The value "/" marks a folder, and an empty text is a file
        // that exists but has lost its contents.
        std::map<std::string, std::string> After;  // besides kept.txt
    };
    const std::vector<TCase> cases = {
        {"a new file, nothing synced", [](UnsyncedLogTest& t) { t.NewFile(t.Folder(), "a.txt", "bytes", false); }, {}},
        {"a new file synced, its folder not",
         [](UnsyncedLogTest& t) { t.NewFile(t.Folder(), "a.txt", "bytes", true); }, {}},
        {"the folder synced, the file not",
         [](UnsyncedLogTest& t) {
             const int folder = t.Folder();
             t.NewFile(folder, "a.txt", "bytes", false);
             // The name is now forced but the bytes are not, so the file comes back empty instead
             // of disappearing.
             EXPECT_EQ(platform::SyncOpen(folder), 0);
             ::close(folder);
         },
         {{"a.txt", ""}}},
        {"the file and the folder synced",
         [](UnsyncedLogTest& t) {
             const int folder = t.Folder();
             t.NewFile(folder, "a.txt", "bytes", true);
             EXPECT_EQ(platform::SyncOpen(folder), 0);
             ::close(folder);
         },
         {{"a.txt", "bytes"}}},
        {"a folder renamed after its file was written, the rename synced",
         [](UnsyncedLogTest& t) {
             const int disk = t.Folder();
             EXPECT_EQ(platform::MakeFolderAt(disk, "made", 0700), 0);
             const int made = t.Folder("made");
             t.NewFile(made, "a.txt", "bytes", false);
             ::close(made);
             EXPECT_EQ(platform::MoveNoReplace(t.Disk() + "/made", t.Disk() + "/moved"), 0);
             // Only the outer folder is synced, yet the name a.txt inside the renamed one survives
             // too. Its unsynced bytes must be dropped at moved/a.txt, although they were written
             // under made.
             EXPECT_EQ(platform::SyncOpen(disk), 0);
             ::close(disk);
         },
         {{"moved", "/"}, {"moved/a.txt", ""}}},
        {"an exchange not synced",
         [](UnsyncedLogTest& t) {
             const int disk = t.Folder();
             EXPECT_EQ(platform::MakeFolderAt(disk, "other", 0700), 0);
             t.NewFile(disk, "b.txt", "b", true);
             EXPECT_EQ(platform::SyncOpen(disk), 0);
             ::close(disk);
             // A folder and a file trade names, so if the exchange were not taken back, "other"
             // would be the file and b.txt the folder.
             EXPECT_EQ(platform::ExchangeTwoNames(t.Disk() + "/other", t.Disk() + "/b.txt"), 0);
         },
         {{"other", "/"}, {"b.txt", "b"}}},
        {"two renames, the second to the first one's old name, not synced",
         [](UnsyncedLogTest& t) {
             const int disk = t.Folder();
             EXPECT_EQ(platform::MakeFolderAt(disk, "old", 0700), 0);
             EXPECT_EQ(platform::MakeFolderAt(disk, "new", 0700), 0);
             t.NewFile(disk, "new/a.txt", "new", true);
             EXPECT_EQ(platform::SyncOpen(disk), 0);
             ::close(disk);
             // These must be undone last first. Moving aside back to old straight away would find
             // that name taken by the folder that came from new.
             EXPECT_EQ(platform::MoveNoReplace(t.Disk() + "/old", t.Disk() + "/aside"), 0);
             EXPECT_EQ(platform::MoveNoReplace(t.Disk() + "/new", t.Disk() + "/old"), 0);
         },
         {{"old", "/"}, {"new", "/"}, {"new/a.txt", "new"}}},
        {"the file system synced",
         [](UnsyncedLogTest& t) {
             const int disk = t.Folder();
             t.NewFile(disk, "a.txt", "bytes", false);
             EXPECT_EQ(platform::MoveNoReplace(t.Disk() + "/a.txt", t.Disk() + "/c.txt"), 0);
             // One call forces both the bytes and the rename, with no sync of the file itself; the
             // descriptor only tells which file system is meant.
             EXPECT_EQ(platform::SyncFileSystem(disk), 0);
             ::close(disk);
         },
         {{"c.txt", "bytes"}}},
    };
    for (const TCase& c : cases) {
        // Each case starts with no log, so entries of an earlier case cannot be taken back in this
        // one.
        fs::remove(Log());
        {
            // The scope closes before the power loss is played, so the undoing does not run under
            // the logging it reads from.
            platform::TFileFaults faults;
            faults.UnsyncedLog = Log();
            platform::TFileFaultScope scope(faults);
            c.Steps(*this);
        }
        ASSERT_TRUE(platform::DiscardUnsyncedWrites(Log()).Ok()) << c.Why;
        std::map<std::string, std::string> expected = c.After;
        expected["kept.txt"] = "on the disk";
        EXPECT_EQ(filetest::FolderContents(Disk()), expected) << c.Why;
        // The steps leave different names behind, so the whole folder goes and SetUp puts back
        // only kept.txt.
        fs::remove_all(Disk());
        SetUp();
    }
}

}  // namespace

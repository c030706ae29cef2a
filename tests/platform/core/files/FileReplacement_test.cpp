// Replacing a file as a whole: the target is either the old file or the new one, nothing of
// anyone else's is taken for the temporary file, and nothing is left behind.
#include "platform/core/files/FileReplacement.h"

#include "platform/core/ScopeExit.h"
#include "platform/core/files/WinFile.h"
#include "tests/platform/core/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

namespace {

using platform::TFileReplacement;
using platform::testing::ReadBytes;
using platform::testing::TScratchFolder;

// Returns a set, so directory order doesn't matter and one comparison checks the whole folder.
// Names beginning with a dot are listed too, which is how a leftover temporary file would show.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The stream is a temporary, closed when the statement ends, so the bytes can be read by the next
// step. An existing file is truncated.
void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(FileReplacement, CommitReplacesTheTargetInOneStep) {
    TScratchFolder folder;
    WriteBytes(folder / "a.txt", "old");
    TFileReplacement replacement;
    ASSERT_EQ(replacement.Begin(folder / "a.txt"), 0);
    // rfind with position 0 is a starts-with test. The temporary file stands in the target's own
    // folder, which keeps the final rename within one file system.
    EXPECT_EQ(replacement.TemporaryPath().rfind(folder.Path() + ".a.txt.", 0), 0u);
    ASSERT_EQ(replacement.Write("new", 3), 0);
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "old");  // nothing shows before the commit
    ASSERT_EQ(replacement.Commit(), 0);
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "new");
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"a.txt"}));
}

TEST(FileReplacement, AnAbandonedOrFailedReplacementLeavesTheTargetAndNoTemporaryFile) {
    TScratchFolder folder;
    WriteBytes(folder / "a.txt", "old");
    {
        TFileReplacement replacement;
        ASSERT_EQ(replacement.Begin(folder / "a.txt"), 0);
        replacement.Write("new", 3);
    }  // dropped without a commit
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "old");
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"a.txt"}));
    for (const char* step : {"write", "flush", "rename"}) {
        SCOPED_TRACE(step);
        platform::TFileFaults faults;
        if (std::string(step) == "write") faults.DiskFull = true;
        if (std::string(step) == "flush") faults.FailFlushAt = 1;
        if (std::string(step) == "rename") faults.FailReplaceRename = true;
        // Declared before the replacement and so destroyed after it: the replacement's destructor
        // still runs under the fault.
        platform::TFileFaultScope scope(faults);
        TFileReplacement replacement;
        ASSERT_EQ(replacement.Begin(folder / "a.txt"), 0);
        const int written = replacement.Write("new", 3);
        // Commit is tried after a good write; otherwise the write's error stands for the outcome,
        // so one check serves the three faults.
        const int committed = written == 0 ? replacement.Commit() : written;
        EXPECT_NE(committed, 0);
        // Abandon is called after a failed write and not after a failed commit. The checks below
        // run while the replacement is still alive, so a failed Commit must have removed the
        // temporary file itself, without help from the destructor.
        if (written != 0) replacement.Abandon();
        EXPECT_EQ(ReadBytes(folder / "a.txt"), "old");
        EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"a.txt"}));
    }
}

TEST(FileReplacement, ANameAlreadyTakenIsSkipped) {
    TScratchFolder folder;
    // Every name the next few replacements could pick is someone's file.
    TFileReplacement probe;
    ASSERT_EQ(probe.Begin(folder / "a.txt"), 0);
    const std::string used = probe.TemporaryPath();
    probe.Abandon();
    // Splits the name after its last dash. With a name ending in "-7.tmp", stoul reads "7.tmp" up
    // to the dot and gives 7, so the loop below takes 8, 9 and 10.
    const std::string prefix = used.substr(0, used.rfind('-') + 1);
    const unsigned next = static_cast<unsigned>(std::stoul(used.substr(prefix.size())));
    for (unsigned n = next + 1; n < next + 4; ++n) WriteBytes(prefix + std::to_string(n) + ".tmp", "someone's");
    TFileReplacement replacement;
    // The probe's number has been used, so the next ones tried are those just taken. Begin has to
    // pass over them and still succeed.
    ASSERT_EQ(replacement.Begin(folder / "a.txt"), 0);
    replacement.Write("new", 3);
    ASSERT_EQ(replacement.Commit(), 0);
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "new");
    // The same contents afterwards show that the taken files were neither written over nor renamed
    // away.
    for (unsigned n = next + 1; n < next + 4; ++n) EXPECT_EQ(ReadBytes(prefix + std::to_string(n) + ".tmp"), "someone's");
}

TEST(FileReplacement, AReplacedFileKeepsItsModeANewFileOrALinkGetsBegins) {
    TScratchFolder folder;
    WriteBytes(folder / "kept.txt", "old");
    ::chmod((folder / "kept.txt").c_str(), 0640);
    WriteBytes(folder / "pointed.txt", "old");
    ::chmod((folder / "pointed.txt").c_str(), 0644);
    ::symlink("pointed.txt", (folder / "link.txt").c_str());
    // With a mask of 0 the process strips no bits from a new file's mode. A mask such as 022 could
    // hide a group or other write bit set by mistake.
    const mode_t mask = ::umask(0);
    // The mask belongs to the whole process, and a failing ASSERT returns from the test early, so
    // a scope guard puts it back.
    platform::TScopeExit maskBack{[mask] { ::umask(mask); }};
    // The link's target has mode 0644, so 0600 for link.txt shows that the mode was not taken
    // through the link.
    const struct {
        const char* name;
        mode_t mode;
    } cases[] = {{"kept.txt", 0640}, {"new.txt", 0600}, {"link.txt", 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFileReplacement replacement;
        // Begin gets 0600 in the three cases, so the 0640 of kept.txt can come only from
        // KeepTargetMode.
        ASSERT_EQ(replacement.Begin(folder / c.name, 0600), 0);
        ASSERT_EQ(replacement.Write("new", 3), 0);
        // Has to come before Commit, while the target's name still leads to the old file whose
        // mode is wanted.
        ASSERT_EQ(replacement.KeepTargetMode(), 0);
        ASSERT_EQ(replacement.Commit(), 0);
        struct stat info {};
        // lstat does not follow links: had the link stayed in place, S_ISREG would fail here,
        // while stat would report the file it points to.
        ASSERT_EQ(::lstat((folder / c.name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
    // The link itself was replaced; nothing was written through it.
    EXPECT_EQ(ReadBytes(folder / "pointed.txt"), "old");
}

TEST(FileReplacement, BeginInAMissingFolderFails) {
    TScratchFolder folder;
    TFileReplacement replacement;
    // The error comes back as an errno value, and the missing folder is not created on the way.
    EXPECT_EQ(replacement.Begin(folder / "none/a.txt"), ENOENT);
    EXPECT_EQ(replacement.Descriptor(), -1);
}

TEST(ReplaceWithBackup, ALinkOrACopyReplacesTheBackupWhole) {
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard link" : "copy");
        TScratchFolder folder;
        WriteBytes(folder / "a.txt", "current");
        WriteBytes(folder / "a.bak", "older");
        platform::TFileFaults faults;
        // A failing link forces the fallback to a copy, so both ways of making the backup go
        // through the same checks.
        faults.FailLink = !links;
        platform::TFileFaultScope scope(faults);
        ASSERT_EQ(platform::ReplaceWithBackup(folder / "a.txt", folder / "a.bak"), 0);
        EXPECT_EQ(ReadBytes(folder / "a.bak"), "current");
        EXPECT_EQ(ReadBytes(folder / "a.txt"), "current");
        struct stat doc {}, bak {};
        ::stat((folder / "a.txt").c_str(), &doc);
        ::stat((folder / "a.bak").c_str(), &bak);
        // A hard link shares the document's inode, a copy has one of its own. This proves which
        // way was taken.
        EXPECT_EQ(doc.st_ino == bak.st_ino, links);
        EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"a.txt", "a.bak"}));
    }
}

TEST(ReplaceWithBackup, AFailedCopyKeepsTheOldBackup) {
    TScratchFolder folder;
    WriteBytes(folder / "a.txt", "current");
    WriteBytes(folder / "a.bak", "older");
    platform::TFileFaults faults;
    // Both faults are needed: the failing link leads to the copy, and the full disk then makes the
    // copy fail. With the first alone the backup succeeds, as in the test above.
    faults.FailLink = true;
    faults.DiskFull = true;
    platform::TFileFaultScope scope(faults);
    EXPECT_NE(platform::ReplaceWithBackup(folder / "a.txt", folder / "a.bak"), 0);
    EXPECT_EQ(ReadBytes(folder / "a.bak"), "older");
    EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"a.txt", "a.bak"}));
}

}  // namespace

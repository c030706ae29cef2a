// Saving a document the import has cleaned: whatever step fails, the document stays as it was and
// nothing is left beside it; a name of the user's is never taken for a temporary file.
#include "supervisor/import/FileEditStream.h"

#include "platform/core/Exceptions.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/WinFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

using namespace supervisor;

namespace {

// The set compares whole folder listings, so a missing file and a leftover one both fail the test,
// whatever order the directory yields. A subfolder counts as one name; its contents are not
// listed.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Loads name, replaces its first character by "X" and saves it.
void EditAndSave(TFileEditStream& stream, const std::string& name) {
    stream.LoadFromFile(name);
    stream.Delete(0, 1);
    stream.Insert("X", 0, 1);
    stream.Save();
}

// gtest builds a new fixture for each test, so each starts with its own folder holding just
// dreams.txt and an unrelated dreams.bak.
struct SaveTest : ::testing::Test {
    testsupport::TTempFolder temp{"supervisor_save"};
    TFileEditStream stream;
    std::string doc;
    // A document of several blocks, so the copy takes several writes.
    const std::string text = std::string(20000, 'a') + "\r\nend";
    // temp.Write takes a name within the folder, while the stream is given the full path, hence
    // doc.
    void SetUp() override {
        temp.Write("dreams.txt", text);
        temp.Write("dreams.bak", "old backup");
        doc = temp.path + "dreams.txt";
    }
    // Same length as text: 20005 characters, with only the first "a" turned into "X".
    std::string Edited() const { return "X" + text.substr(1); }
    // The number of writes a save takes, counted on a copy; the copy is removed again.
    std::uint64_t WritesOfSave(const std::string& copyName) {
        temp.Write(copyName, text);
        TFileEditStream other;
        // The counter is a running total, so it is read after the copy is written and subtracted
        // later; the difference covers just the load, edit and save.
        const std::uint64_t before = platform::FileCounters().Writes;
        EditAndSave(other, temp.path + copyName);
        const std::uint64_t writes = platform::FileCounters().Writes - before;
        ::unlink((temp.path + copyName).c_str());
        ::unlink((temp.path + std::filesystem::path(copyName).stem().string() + ".bak").c_str());
        return writes;
    }
};

// The long texts are compared with EXPECT_TRUE and ==, so a failure doesn't print 20000
// characters.
TEST_F(SaveTest, ASaveReplacesTheDocumentAndKeepsThePreviousVersionAsBak) {
    EditAndSave(stream, doc);
    EXPECT_EQ(stream.Size(), 0);  // the text is released after a save
    EXPECT_TRUE(temp.Read("dreams.txt") == Edited());
    EXPECT_TRUE(temp.Read("dreams.bak") == text);
    EXPECT_EQ(Names(temp.path), (std::set<std::string>{"dreams.txt", "dreams.bak"}));
    // Saved again: the ".bak" now holds the first saved version.
    stream.LoadFromFile(doc);
    // Nothing is deleted this time, so the text grows by one character and begins "YX".
    stream.Insert("Y", 0, 1);
    stream.Save();
    EXPECT_TRUE(temp.Read("dreams.bak") == Edited());
    EXPECT_TRUE(temp.Read("dreams.txt") == "Y" + Edited());
}

TEST_F(SaveTest, WithoutBackupFilesNoBakIsMadeOrTouched) {
    ::unlink((temp.path + "dreams.bak").c_str());
    // The setting outlives a save: the second EditAndSave below uses the same stream and relies on
    // it still being off.
    stream.SetBackupFiles(false);
    EditAndSave(stream, doc);
    EXPECT_EQ(Names(temp.path), (std::set<std::string>{"dreams.txt"}));
    temp.Write("dreams.bak", "old backup");
    // This replaces "X" by "X", so the document's text stays the same; what counts is that the
    // existing backup is left alone.
    EditAndSave(stream, doc);
    EXPECT_EQ(temp.Read("dreams.bak"), "old backup");
}

TEST_F(SaveTest, TheDocumentKeepsItsPermissions) {
    ::chmod(doc.c_str(), 0640);
    EditAndSave(stream, doc);
    struct stat info {};
    ASSERT_EQ(::stat(doc.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions. A new file under the common
    // umask 022 would get 0644, so 0640 shows the mode was carried over.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(SaveTest, AFailureAtAnyStepLeavesTheDocumentAsItWasAndNothingBesideIt) {
    // The copy has the same text as dreams.txt, so this count also gives the number of the last
    // write when dreams.txt is saved with a link.
    const std::uint64_t withLink = WritesOfSave("count1.txt");
    platform::TFileFaults noLink;
    noLink.FailLink = true;
    std::uint64_t withCopy = 0;
    {
        // The scope ends with the block, so the failing link doesn't reach into the cases below.
        platform::TFileFaultScope scope(noLink);
        withCopy = WritesOfSave("count2.txt");
    }
    // With a single write, "first write" and "last write" would be the same case, and a fault at
    // write 2 would never strike.
    ASSERT_GT(withLink, 1u);
    // This makes write withLink + 1 exist. If a linked save took 3 writes, the fourth would be the
    // first one the backup copy adds.
    ASSERT_GT(withCopy, withLink);  // the copy writes too

    struct Case {
        const char* name;
        platform::TFileFaults faults;
        bool backupReplaced;  // the ".bak" may hold the current document afterwards
    };
    // Starts from default faults and lets the lambda set only those the case needs, so each table
    // row is a single expression.
    auto make = [](auto set) {
        platform::TFileFaults f;
        set(f);
        return f;
    };
    const Case cases[] = {
        {"first write", make([](auto& f) { f.FailWriteAt = 1; }), false},
        {"last write", make([&](auto& f) { f.FailWriteAt = withLink; }), false},
        {"half a write, then a full disk", make([](auto& f) { f.ShortWriteAt = 2; }), false},
        {"full disk", make([](auto& f) { f.DiskFull = true; }), false},
        {"flush", make([](auto& f) { f.FailFlushAt = 1; }), false},
        {"no link, and the copy fails", make([&](auto& f) {
             f.FailLink = true;
             f.FailWriteAt = withLink + 1;
         }), false},
        {"rename", make([](auto& f) { f.FailReplaceRename = true; }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written afresh, since the rename case replaces the backup and no case may
        // depend on the one before.
        temp.Write("dreams.txt", text);
        temp.Write("dreams.bak", "old backup");
        TFileEditStream s;
        s.LoadFromFile(doc);
        s.Delete(0, 1);
        s.Insert("X", 0, 1);
        {
            // Only Save runs under the faults; loading before it and reading back after it work
            // normally.
            platform::TFileFaultScope scope(c.faults);
            // The base class is expected because the failing steps throw different types, such as
            // ESaveError and EWriteError.
            EXPECT_THROW(s.Save(), platform::Exception);
        }
        EXPECT_TRUE(temp.Read("dreams.txt") == text);
        EXPECT_EQ(Names(temp.path), (std::set<std::string>{"dreams.txt", "dreams.bak"}));
        const std::string backup = temp.Read("dreams.bak");
        // The rename comes after the backup is made, so in that case the backup must hold text
        // exactly. The message shows just 20 characters.
        EXPECT_TRUE(backup == (c.backupReplaced ? text : "old backup")) << backup.substr(0, 20);
    }
}

TEST_F(SaveTest, TheErrorsNameTheDocument) {
    TFileEditStream s;
    s.LoadFromFile(doc);
    {
        platform::TFileFaults f;
        f.FailReplaceRename = true;
        platform::TFileFaultScope scope(f);
        try {
            s.Save();
            // Without this, a save that throws nothing would pass unnoticed; FAIL also leaves the
            // test at once.
            FAIL();
        } catch (const ESaveError& e) {
            EXPECT_EQ(e.Message(), doc + ": Unable to replace current file");
        }
    }
    s.LoadFromFile(doc);
    {
        platform::TFileFaults f;
        f.DiskFull = true;
        platform::TFileFaultScope scope(f);
        try {
            s.Save();
            FAIL();
        } catch (const platform::EWriteError& e) {
            EXPECT_NE(e.Message().find(doc), std::string::npos) << e.Message();
        }
    }
    // A backup that cannot be made: the ".bak" name is a folder.
    ::unlink((temp.path + "dreams.bak").c_str());
    std::filesystem::create_directory(temp.path + "dreams.bak");
    // The entry keeps the folder from being removable as an empty one would be, so the name stays
    // blocked.
    temp.Write("dreams.bak/inside", "x");
    s.LoadFromFile(doc);
    try {
        s.Save();
        FAIL();
    } catch (const ESaveError& e) {
        EXPECT_EQ(e.Message(), doc + ": Unable to rename current file to \".bak\" file (" + temp.path + "dreams.bak)");
    }
    EXPECT_TRUE(temp.Read("dreams.txt") == text);
    // Names doesn't tell files from folders, so the folder dreams.bak appears here like the usual
    // backup.
    EXPECT_EQ(Names(temp.path), (std::set<std::string>{"dreams.txt", "dreams.bak"}));
}

TEST_F(SaveTest, WithoutHardLinksTheBakIsACopy) {
    platform::TFileFaults f;
    f.FailLink = true;
    // The scope lasts to the end of the test, but only making links fails, so the reads below are
    // unaffected.
    platform::TFileFaultScope scope(f);
    EditAndSave(stream, doc);
    EXPECT_TRUE(temp.Read("dreams.txt") == Edited());
    EXPECT_TRUE(temp.Read("dreams.bak") == text);
    EXPECT_EQ(Names(temp.path), (std::set<std::string>{"dreams.txt", "dreams.bak"}));
}

TEST_F(SaveTest, NamesOfTheUsersOwnAreNeverTakenForTheTemporaryFile) {
    // A file "x.$$$" beside the document stays as it is.
    temp.Write("dreams.$$$", "the user's own file");
    EditAndSave(stream, doc);
    EXPECT_EQ(temp.Read("dreams.$$$"), "the user's own file");
    EXPECT_TRUE(temp.Read("dreams.txt") == Edited());
    // A document named "x.$$$" is saved whole.
    TFileEditStream other;
    EditAndSave(other, temp.path + "dreams.$$$");
    EXPECT_EQ(temp.Read("dreams.$$$"), "Xhe user's own file");
    // dreams.txt and dreams.$$$ share the backup name dreams.bak, so the second save overwrites
    // the backup left by the first.
    EXPECT_EQ(temp.Read("dreams.bak"), "the user's own file");
    EXPECT_EQ(Names(temp.path), (std::set<std::string>{"dreams.txt", "dreams.bak", "dreams.$$$"}));
}

// Swapping the extension of notes.bak for ".bak" gives the document's own name. The save must
// still go through, and the listing shows that no backup under another name appears.
TEST_F(SaveTest, ABakDocumentIsNeverItsOwnBackup) {
    TFileEditStream notes;
    temp.Write("notes.bak", "notes");
    EditAndSave(notes, temp.path + "notes.bak");
    EXPECT_EQ(temp.Read("notes.bak"), "Xotes");
    EXPECT_EQ(Names(temp.path), (std::set<std::string>{"dreams.txt", "dreams.bak", "notes.bak"}));
}

TEST_F(SaveTest, ALinkedDocumentStaysALink) {
    std::filesystem::create_symlink(doc, temp.path + "link.txt");
    TFileEditStream linked;
    // Renaming a new file onto link.txt would put a regular file in the link's place, so the save
    // has to reach the file behind it.
    EditAndSave(linked, temp.path + "link.txt");
    EXPECT_TRUE(std::filesystem::is_symlink(temp.path + "link.txt"));
    EXPECT_TRUE(temp.Read("dreams.txt") == Edited());
}

// On POSIX, renaming over a file needs write permission on the folder, not on the file, so the
// mode 0444 alone wouldn't stop a replacement.
TEST_F(SaveTest, AReadOnlyDocumentIsNotReplaced) {
    ::chmod(doc.c_str(), 0444);
    stream.LoadFromFile(doc);
    stream.Insert("Y", 0, 1);
    try {
        stream.Save();
        FAIL() << "a read-only document was replaced";
    } catch (const platform::EFCreateError& e) {
        EXPECT_NE(e.Message().find(doc), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(temp.Read("dreams.txt") == text);
    // The old backup survives, so the refusal comes before the backup step.
    EXPECT_EQ(temp.Read("dreams.bak"), "old backup");
    EXPECT_EQ(Names(temp.path), (std::set<std::string>{"dreams.txt", "dreams.bak"}));
}

TEST(FileEditStreamLoad, ADocumentOfMoreThan2GBIsRefused) {
    testsupport::TTempFolder temp("supervisor_load");
    temp.Write("huge.txt", "");
    // Sparse: no disk space is taken.
    ASSERT_EQ(::truncate((temp.path + "huge.txt").c_str(), 0x80000000LL), 0);
    TFileEditStream stream;
    try {
        stream.LoadFromFile(temp.path + "huge.txt");
        FAIL();
    } catch (const platform::EFOpenError& e) {
        EXPECT_NE(e.Message().find("larger than 2 GB"), std::string::npos) << e.Message();
    }
    // A refused load leaves the stream empty, and the same stream can load again below.
    EXPECT_EQ(stream.Size(), 0);
    // 0x7FFFFFFF is 2147483647, the largest signed 32-bit value and one byte less than the refused
    // size, so the two loads pin the limit from both sides.
    ASSERT_EQ(::truncate((temp.path + "huge.txt").c_str(), 0x7FFFFFFFLL), 0);
    stream.LoadFromFile(temp.path + "huge.txt");
    EXPECT_EQ(stream.Size(), 0x7FFFFFFF);
}

TEST(FileEditStreamLoad, AMissingFileIsAnEmptyTextAndAnUnreadableOneNamesItself) {
    testsupport::TTempFolder temp("supervisor_load");
    TFileEditStream stream;
    stream.LoadFromFile(temp.path + "none.txt");
    EXPECT_EQ(stream.Size(), 0);
    // The name is kept even though there was no file to read.
    EXPECT_EQ(stream.FileName(), temp.path + "none.txt");
    std::filesystem::create_directory(temp.path + "folder.txt");
    try {
        stream.LoadFromFile(temp.path + "folder.txt");
        FAIL();
    } catch (const platform::EFOpenError& e) {
        EXPECT_NE(e.Message().find(temp.path + "folder.txt"), std::string::npos) << e.Message();
    }
    temp.Write("a.txt", "text");
    stream.SetFileName(temp.path + "a.txt");
    // No LoadFromFile is called here: after SetFileName the text comes from the new file. Asking
    // for 10 characters of a 4-character text returns the 4 there are.
    EXPECT_EQ(stream.GetString(0, 10), "text");
}

}  // namespace

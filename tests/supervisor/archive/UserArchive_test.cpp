/*
 * Drives backup, check, restore and template install of a user's folder against real files in a
 * temporary folder, and compares what is on disk before and after. MakeZip builds an archive with
 * chosen names and modes, and Patch or Zip64Declaring makes the ones libzip will not write. A
 * typical test makes the user Anna, takes a Snapshot, runs RestoreUser and checks its outcome;
 * after a refusal or a failure the second Snapshot must equal the first. Modes checks separately
 * that what a restore leaves is private, because the archive's modes are not carried over.
 */
#include "supervisor/archive/UserArchive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/files/WinFile.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using supervisor::TArchiveVerdict;
using supervisor::TUnzipOutcome;

// Everything below a folder: path -> kind, permission bits, modification time and bytes. Without
// modes only the kind is kept of the mode.
std::map<std::string, std::string> Snapshot(const std::string& folder, bool withFolderTimes = true, bool withModes = true) {
    // A sorted map lets two folders be compared with ==, and a file that is missing, added or
    // renamed shows as a key that only one side has.
    std::map<std::string, std::string> result;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // lstat describes a link itself, so a link put in place of a file shows as another kind
        // even when its target holds the same bytes.
        struct stat info {};
        ::lstat(e.path().c_str(), &info);
        // With modes, st_mode holds the kind and the permission bits together. Without them S_IFMT
        // keeps only the kind, so 0444 and 0600 files compare equal but a file and a folder still
        // differ.
        std::string text = std::to_string(withModes ? info.st_mode : (info.st_mode & S_IFMT)) + " ";
        if (S_ISREG(info.st_mode)) {
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            // Size and hash stand for the bytes, which keeps a failed comparison readable with a
            // 100,000-byte journal in the folder. Times are compared in whole seconds.
            text += std::to_string(info.st_mtime) + " " + std::to_string(bytes.size()) + " " +
                    std::to_string(std::hash<std::string>()(bytes));
        } else if (withFolderTimes) {
            // A folder's time moves when a name is added to or removed from it, so this also
            // catches a work file that was made in the folder and deleted again.
            text += std::to_string(info.st_mtime);
        }
        // Keys are relative to the folder, so a tree under source can be compared with its
        // restored copy under users.
        result[fs::relative(e.path(), folder).string()] = text;
    }
    return result;
}

// One entry for MakeZip. A name ending in "/" makes a folder, and its Bytes are then not used.
struct TEntry {
    std::string Name;
    std::string Bytes;
    unsigned UnixMode = 0;  // with the type; 0: none stored
};

// An archive made by libzip with exactly these names (stored, so that bytes can be patched).
void MakeZip(const std::string& file, const std::vector<TEntry>& entries, bool encrypt = false) {
    // The ASSERTs here return from this helper only. The calling test goes on with whatever
    // archive there is, so the first failure reported is the one to read.
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(z);
    for (const TEntry& e : entries) {
        zip_int64_t i;
        if (!e.Name.empty() && e.Name.back() == '/') {
            // libzip puts the closing slash on a folder's name itself, so it is cut off here.
            i = zip_dir_add(z, e.Name.substr(0, e.Name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The bytes stay in entries until the archive is closed; the source is the archive's
            // once it is added, and freed here when adding fails.
            zip_source_t* s = zip_source_buffer(z, e.Bytes.data(), e.Bytes.size(), 0);
            i = s ? zip_file_add(z, e.Name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
            if (s && i < 0) zip_source_free(s);
            // Without this libzip would deflate the entry, and Patch could not find the entry's
            // text in the file.
            if (i >= 0) zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
            if (encrypt) zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256, "secret");
        }
        ASSERT_GE(i, 0) << e.Name;
        // The Unix mode belongs in the upper 16 bits of the external attributes: S_IFLNK | 0777 is
        // 0xA1FF and is stored as 0xA1FF0000. This is how an entry becomes a link or a device; its
        // Bytes are then the link's target.
        if (e.UnixMode) zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, e.UnixMode << 16);
    }
    // libzip reads the sources and writes the file only now, so errors in the data or the path
    // show up here and not at zip_file_add.
    ASSERT_EQ(zip_close(z), 0);
}

// The permission bits found below folder: one set for the folders, one for the files.
std::pair<std::set<unsigned>, std::set<unsigned>> Modes(const std::string& folder) {
    // Sets drop repeats, so one entry with a stray mode is enough to make the result differ. The
    // mask 07777 includes the set-id and sticky bits. The folder passed in is not examined itself,
    // only what lies below it.
    std::pair<std::set<unsigned>, std::set<unsigned>> modes;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        ::lstat(e.path().c_str(), &info);
        (S_ISDIR(info.st_mode) ? modes.first : modes.second).insert(info.st_mode & 07777);
    }
    return modes;
}
// Equality with this needs at least one folder and one file below the folder examined: an empty
// tree gives two empty sets and does not match.
const std::pair<std::set<unsigned>, std::set<unsigned>> kPrivateModes{{0700u}, {0600u}};

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of throwing.
std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces the file's old content. The temporary stream is closed at the end of the statement, so
// the bytes are in the file before the caller's next step.
void WriteAll(const std::string& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Replaces every occurrence of from by to (same length) in the file's bytes.
void Patch(const std::string& file, const std::string& from, const std::string& to) {
    // The lengths must match because an archive finds its parts by offset, and a shift would
    // damage more than was meant. A name stands both in its local header and in the central
    // directory, hence every occurrence. Names have no checksum, so a renamed entry stays
    // readable; changed content no longer fits its CRC.
    std::string bytes = ReadAll(file);
    // The search goes on one byte after the last hit, so it ends even if to contains from.
    for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) bytes.replace(at, to.size(), to);
    WriteAll(file, bytes);
}

class UserArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp.path + "users");
        fs::create_directories(temp.path + "outside");
        temp.Write("outside/keep.txt", "outside");
    }
    // A user's folder with subfolders, modes and times of its own.
    void MakeAnna(const std::string& users) {
        // users is relative to the temporary folder ("users" or "source"), since temp.Write takes
        // relative paths; the calls that bypass it put temp.path in front.
        temp.Write(users + "/Anna/Dravona.ini", "[Language]\nDefault=English\n");
        temp.Write(users + "/Anna/Journal/Journal.DAT", std::string(100000, 'j') + "end");
        temp.Write(users + "/Anna/Dictionary/Title.DAT", "Anna's Dictionary");
        // The 0444 file and the 0640 ini have modes a restore does not reproduce, so comparing a
        // restored tree with this one needs Snapshot without modes. The empty folder shows whether
        // folders without files survive.
        temp.Write(users + "/Anna/Journal/Locked.DAT", "read-only");
        fs::create_directories(temp.path + users + "/Anna/Empty");
        ::chmod((temp.path + users + "/Anna/Journal/Locked.DAT").c_str(), 0444);
        ::chmod((temp.path + users + "/Anna/Dravona.ini").c_str(), 0640);
        // Times are set last because writing a file or adding a name to a folder would move them
        // again.
        for (const char* name : {"/Anna/Dravona.ini", "/Anna/Journal/Journal.DAT", "/Anna/Dictionary/Title.DAT",
                                 "/Anna/Journal/Locked.DAT", "/Anna/Journal", "/Anna/Dictionary", "/Anna/Empty", "/Anna"}) {
            // A fixed time far in the past, so any later write to a file or change in a folder
            // gives a different second and shows in Snapshot.
            struct timespec t[2] = {{1600000000, 0}, {1600000000, 0}};
            ::utimensat(AT_FDCWD, (temp.path + users + name).c_str(), t, 0);
        }
    }
    // Has no slash at the end, so what is appended to it starts with one.
    std::string Users() const { return temp.path + "users"; }

    testsupport::TTempFolder temp{"supervisor_archive"};
};

// The user is made under source and restored into an empty users folder, so each file found there
// must have come out of the archive.
TEST_F(UserArchiveTest, BackupThenRestoreIntoEmptyUsersFolderGivesIdenticalFiles) {
    fs::create_directories(temp.path + "source");
    MakeAnna("source");
    std::vector<int> steps;
    const auto backup = supervisor::WriteBackup(temp.path + "source/Anna", temp.path + "anna.zip", [&](int p) { steps.push_back(p); });
    ASSERT_TRUE(backup.Ok) << backup.Error;
    // Only files are counted; the folders, the empty one included, are checked by the Snapshot
    // comparison below.
    EXPECT_EQ(backup.Files, 4);
    ASSERT_FALSE(steps.empty());
    // Progress may repeat a value but must not fall, and it must end at 100.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(steps.back(), 100);
    // The unzip command is a reader independent of the code under test. It checks the CRCs, and
    // the next line checks that names start at the user's folder and not with the path to it.
    EXPECT_EQ(std::system(("unzip -tq " + temp.path + "anna.zip > /dev/null").c_str()), 0);
    EXPECT_EQ(std::system(("unzip -l " + temp.path + "anna.zip | grep -q ' Anna/Journal/Journal.DAT$'").c_str()), 0);

    const auto restore = supervisor::RestoreUser(temp.path + "anna.zip", Users());
    ASSERT_EQ(restore.Outcome, TUnzipOutcome::Done) << restore.Detail;
    EXPECT_EQ(restore.Files, 4);
    EXPECT_EQ(restore.Check.User, "Anna");
    // The bytes and times as backed up; the modes the user's alone, whatever the source had.
    EXPECT_EQ(Snapshot(Users(), true, false), Snapshot(temp.path + "source", true, false));
    EXPECT_EQ(Modes(Users()), kPrivateModes);
}

// Takes an archive from another program, with deflated entries. It is written beside source, not
// in it, so it does not pack itself.
TEST_F(UserArchiveTest, ArchiveOfZipCommandRestores) {
    fs::create_directories(temp.path + "source");
    MakeAnna("source");
    ASSERT_EQ(std::system(("cd " + temp.path + "source && zip -qr -6 ../z.zip Anna").c_str()), 0);
    const auto restore = supervisor::RestoreUser(temp.path + "z.zip", Users());
    ASSERT_EQ(restore.Outcome, TUnzipOutcome::Done) << restore.Detail;
    // Folder times are left out here, while file times are still compared to the second.
    EXPECT_EQ(Snapshot(Users(), false, false), Snapshot(temp.path + "source", false, false));
    EXPECT_EQ(Modes(Users()), kPrivateModes);
}

TEST_F(UserArchiveTest, FailedBackupKeepsTheOldArchiveAndBackupInsideTheFolderOmitsItself) {
    MakeAnna("users");
    const std::string inside = Users() + "/Anna/anna.zip";
    // The slash at the end here and its absence in the next call show that both spellings of the
    // folder are accepted.
    ASSERT_TRUE(supervisor::WriteBackup(Users() + "/Anna/", inside).Ok);
    const auto again = supervisor::WriteBackup(Users() + "/Anna", inside);
    ASSERT_TRUE(again.Ok);
    // The archive of the first call now lies in the folder being backed up, so a count of 5 would
    // mean that it had packed itself.
    EXPECT_EQ(again.Files, 4);
    // grep must find nothing, which makes the whole command end with a status other than 0.
    EXPECT_NE(std::system(("unzip -l " + inside + " | grep -q ' Anna/anna.zip$'").c_str()), 0);

    const std::string old = ReadAll(inside);
    const auto failed = supervisor::WriteBackup(Users() + "/Anna", inside, [&](int) {
        // The callback may run more than once; fs::remove just answers false for a file that is
        // already gone.
        fs::remove(Users() + "/Anna/Dravona.ini");  // gone between listing and writing
    });
    EXPECT_FALSE(failed.Ok);
    EXPECT_FALSE(failed.Error.empty());
    // The old archive must still be there byte for byte, so a failing backup may not write over it
    // as it goes.
    EXPECT_EQ(ReadAll(inside), old);
}

// Archives that would write outside the user's folder, or cannot be unpacked safely, are refused
// before anything is written.
TEST_F(UserArchiveTest, HostileArchivesAreRefusedAndChangeNothing) {
    // What Count holds depends on the verdict: entries with unsafe names or kinds, files without a
    // user, different user names, or clashing entries. NoFiles and TableApart are expected with 0.
    struct TCase {
        const char* Why;
        std::vector<TEntry> Entries;
        TArchiveVerdict Verdict;
        int Count;
        std::string PatchFrom = {}, PatchTo = {};  // a name changed in the archive's bytes (libzip writes no repeated name)
    };
    // User names are compared without letter case: Anna, Bert and anna make 2 users. An unsafe
    // path comes before a missing user, as "../Journal/Journal.DAT" shows. Under the link only the
    // link itself counts, so that case has 1. Two entries with one name count 2, but a file
    // standing where another entry needs a folder counts 1. An .IDX, .JNL or .BLB without its .DAT
    // is refused even if another table is complete.
    const std::vector<TCase> cases = {
        {"parent", {{"../x", "x"}}, TArchiveVerdict::Unsafe, 1},
        {"through the user", {{"Anna/a.txt", "a"}, {"Anna/../../x", "x"}}, TArchiveVerdict::Unsafe, 1},
        {"backslashes", {{"Anna\\..\\..\\x", "x"}}, TArchiveVerdict::Unsafe, 1},
        {"absolute", {{"/etc/x", "x"}}, TArchiveVerdict::Unsafe, 1},
        {"drive", {{"C:\\x", "x"}, {"C:/y", "y"}}, TArchiveVerdict::Unsafe, 2},
        {"rooted backslash", {{"\\Journal\\x", "x"}}, TArchiveVerdict::Unsafe, 1},
        {"dot and empty", {{"Anna/./x", "x"}, {"Anna//y", "y"}}, TArchiveVerdict::Unsafe, 2},
        {"user ..", {{"../Journal/Journal.DAT", "x"}}, TArchiveVerdict::Unsafe, 1},
        {"symlink then file", {{"Anna/link", "/tmp", S_IFLNK | 0777}, {"Anna/link/x", "x"}}, TArchiveVerdict::Unsafe, 1},
        {"device", {{"Anna/dev", "", S_IFCHR | 0666}}, TArchiveVerdict::Unsafe, 1},
        {"root files", {{"Journal.DAT", "x"}, {"Anna/a", "a"}, {"Dravona.ini", "y"}}, TArchiveVerdict::Unnamed, 2},
        {"short user", {{"Jo/Journal.DAT", "x"}}, TArchiveVerdict::Unnamed, 1},
        {"two users", {{"Anna/a", "a"}, {"Bert/b", "b"}, {"anna/c", "c"}}, TArchiveVerdict::SeveralUsers, 2},
        {"two users with a file of one name",
         {{"Robin/Dravona.ini", "r"}, {"Robin/Journal/Journal.DAT", "j"}, {"SomeoneElse/Dravona.ini", "s"}},
         TArchiveVerdict::SeveralUsers, 2},
        {"empty", {}, TArchiveVerdict::NoFiles, 0},
        {"one file in two letter cases",
         {{"Anna/Journal/Journal.DAT", "a"}, {"Anna/journal/JOURNAL.DAT", "b"}, {"Anna/Journal/Journal.IDX", "i"}},
         TArchiveVerdict::Duplicates, 2},
        {"one name twice", {{"Anna/a.txt", "a"}, {"Anna/b.txt", "b"}}, TArchiveVerdict::Duplicates, 2, "Anna/b.txt", "Anna/a.txt"},
        {"a file where a folder is", {{"Anna/x", "a"}, {"Anna/X/y", "b"}}, TArchiveVerdict::Duplicates, 1},
        {"an index without its data file", {{"Anna/Journal/Journal.IDX", "i"}, {"Anna/a", "a"}}, TArchiveVerdict::TableApart, 0},
        {"a rollback journal without its data file", {{"Anna/Labels/labels.jnl", "j"}}, TArchiveVerdict::TableApart, 0},
        {"a blob file without its data file", {{"Anna/Hall/Name.BLB", "b"}, {"Anna/Hall/Other.DAT", "d"}}, TArchiveVerdict::TableApart, 0},
        {"a blob file alone", {{"Anna/Journal/TextField.BLB", "b"}}, TArchiveVerdict::TableApart, 0},
    };
    MakeAnna("users");
    const auto before = Snapshot(temp.path);
    for (const TCase& c : cases) {
        const std::string zip = temp.path + "hostile.zip";
        MakeZip(zip, c.Entries);
        if (!c.PatchFrom.empty()) Patch(zip, c.PatchFrom, c.PatchTo);
        // Taken again for each case because the archive itself lies in temp.path and would
        // otherwise count as a change.
        const auto before2 = Snapshot(temp.path);
        const auto result = supervisor::RestoreUser(zip, Users());
        EXPECT_EQ(result.Outcome, TUnzipOutcome::Refused) << c.Why;
        EXPECT_EQ(result.Check.Verdict, c.Verdict) << c.Why;
        EXPECT_EQ(result.Check.Count, c.Count) << c.Why;
        EXPECT_EQ(Snapshot(temp.path), before2) << c.Why;
        // The archive has to go before the last comparison with the state from before the loop,
        // which did not have it.
        fs::remove(zip);
    }
    EXPECT_EQ(Snapshot(temp.path), before);
}

// The refusals of real archives, as the user reads them: what is wrong, counted in the right form,
// and that nothing was changed.
TEST_F(UserArchiveTest, RefusalsSayWhatIsWrongAndThatNothingWasChanged) {
    struct TCase {
        const char* Why;
        std::vector<TEntry> Entries;
        std::string Text;
    };
    const std::string wrong = "The chosen file doesn't look right. ";
    const std::string verify = " Please verify if this is the correct file. Nothing was changed.";
    // The last case has both two users and a name twice in letter case, and the text must speak of
    // the users: that check comes before the one for duplicates.
    const std::vector<TCase> cases = {
        {"absolute", {{"Anna/a.txt", "a"}, {"/etc/x", "x"}},
         wrong + "There is 1 file in the archive that can not be restored safely." + verify},
        {"a link", {{"Anna/a.txt", "a"}, {"Anna/link", "/etc", S_IFLNK | 0777}},
         wrong + "There is 1 file in the archive that can not be restored safely." + verify},
        {"parents with slashes and backslashes", {{"Anna/../../x", "x"}, {"Anna\\..\\..\\y", "y"}},
         wrong + "There are 2 files in the archive that can not be restored safely." + verify},
        {"one file without a user", {{"Anna/a.txt", "a"}, {"Dravona.ini", "i"}},
         wrong + "There is 1 file in the archive without a user name." + verify},
        {"two files without a user", {{"Journal.DAT", "j"}, {"Anna/a.txt", "a"}, {"Dravona.ini", "i"}},
         wrong + "There are 2 files in the archive without a user name." + verify},
        {"two users", {{"Robin/Dravona.ini", "r"}, {"Robin/Journal/Journal.DAT", "j"}, {"SomeoneElse/Dravona.ini", "s"}},
         wrong + "There seem to be 2 different user names in the archive." + verify},
        {"three users", {{"Anna/a", "a"}, {"Bert/b", "b"}, {"Carl/c", "c"}},
         wrong + "There seem to be 3 different user names in the archive." + verify},
        {"two users, one of them with a name twice in letter case",
         {{"Anna/a.txt", "a"}, {"Anna/A.TXT", "A"}, {"Bert/b.txt", "b"}},
         wrong + "There seem to be 2 different user names in the archive." + verify},
    };
    MakeAnna("users");
    const auto before = Snapshot(temp.path);
    const std::string zip = temp.path + "refused.zip";
    for (const TCase& c : cases) {
        MakeZip(zip, c.Entries);
        const auto result = supervisor::RestoreUser(zip, Users());
        EXPECT_EQ(result.Outcome, TUnzipOutcome::Refused) << c.Why;
        EXPECT_EQ(supervisor::RestoreFailureText(result), c.Text) << c.Why;
        fs::remove(zip);
    }
    // An archive of nothing but its end record.
    WriteAll(zip, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    // The archive is written by hand because libzip leaves no file behind when it closes an
    // archive without entries.
    const auto empty = supervisor::RestoreUser(zip, Users());
    EXPECT_EQ(empty.Check.Verdict, TArchiveVerdict::NoFiles);
    EXPECT_EQ(supervisor::RestoreFailureText(empty),
              "There are no files in the chosen archive. Please verify if this is the correct file. Nothing was changed.");
    fs::remove(zip);
    EXPECT_EQ(Snapshot(temp.path), before);
}

TEST_F(UserArchiveTest, NulInANameEncryptionAndNonZipAreRefused) {
    MakeAnna("users");
    const auto before = Snapshot(Users());
    const std::string zip = temp.path + "h.zip";

    MakeZip(zip, {{"Anna/a", "a"}, {"Anna/xZy", "x"}});
    // The length 8 is needed: without it the string would end at the NUL after 6 characters and
    // the replacement would shift the rest of the archive.
    Patch(zip, "Anna/xZy", std::string("Anna/x\0y", 8));
    auto result = supervisor::RestoreUser(zip, Users());
    // Only a successful restore is ruled out; which failure is reported for such a name is left
    // open.
    EXPECT_NE(result.Outcome, TUnzipOutcome::Done);
    EXPECT_EQ(Snapshot(Users()), before);

    MakeZip(zip, {{"Anna/a", "a"}}, true);
    result = supervisor::RestoreUser(zip, Users());
    EXPECT_EQ(result.Outcome, TUnzipOutcome::Refused);
    // An encrypted entry is reported with the same verdict as a bad path.
    EXPECT_EQ(result.Check.Verdict, TArchiveVerdict::Unsafe);
    EXPECT_EQ(Snapshot(Users()), before);

    WriteAll(zip, "This is no archive at all, only some words.");
    result = supervisor::RestoreUser(zip, Users());
    EXPECT_EQ(result.Outcome, TUnzipOutcome::Refused);
    EXPECT_EQ(result.Check.Verdict, TArchiveVerdict::NotAnArchive);
    EXPECT_EQ(Snapshot(Users()), before);
}

TEST_F(UserArchiveTest, DamagedArchivesChangeNothing) {
    MakeAnna("users");
    const auto before = Snapshot(Users());
    const std::string zip = temp.path + "d.zip";
    // The damage is in the last entry, so a restore that wrote files as it read them would already
    // have replaced the journal and the ini when it met the bad CRC.
    const std::vector<TEntry> entries = {{"Anna/Journal/Journal.DAT", "new journal"}, {"Anna/Dravona.ini", "new ini"},
                                         {"Anna/Dictionary/Title.DAT", "LASTENTRYBYTES"}};

    MakeZip(zip, entries);  // a bad CRC in the last entry: its bytes changed after the archive was made
    // Both texts are 14 bytes long and the entry is stored, so only the content changes and its
    // recorded CRC is the old one.
    Patch(zip, "LASTENTRYBYTES", "LASTENTRYBYTEZ");
    auto result = supervisor::RestoreUser(zip, Users());
    EXPECT_EQ(result.Outcome, TUnzipOutcome::BadCRC);
    EXPECT_EQ(Snapshot(Users()), before);

    MakeZip(zip, entries);  // the central directory cut short
    std::string bytes = ReadAll(zip);
    // The end record takes the last 22 bytes, so cutting 40 removes it together with the last 18
    // bytes of the central directory.
    WriteAll(zip, bytes.substr(0, bytes.size() - 40));
    result = supervisor::RestoreUser(zip, Users());
    EXPECT_NE(result.Outcome, TUnzipOutcome::Done);
    EXPECT_EQ(Snapshot(Users()), before);

    // The last entry holds more bytes than its headers declare (both sizes say 13 of 14).
    MakeZip(zip, {{"Anna/Journal/Journal.DAT", "new journal"}, {"Anna/Dictionary/Title.DAT", "ABCDEFGHIJKLMN"}});
    bytes = ReadAll(zip);
    // In a stored entry the compressed and the uncompressed size stand side by side and are equal,
    // so this finds the 14-byte entry wherever its sizes are recorded and passes over the 11-byte
    // journal. The explicit length 8 keeps the zero bytes in the string.
    const std::string size14("\x0e\x00\x00\x00\x0e\x00\x00\x00", 8);
    const std::string size13("\x0d\x00\x00\x00\x0d\x00\x00\x00", 8);
    for (auto at = bytes.find(size14); at != std::string::npos; at = bytes.find(size14, at + 1)) bytes.replace(at, 8, size13);
    WriteAll(zip, bytes);
    result = supervisor::RestoreUser(zip, Users());
    EXPECT_NE(result.Outcome, TUnzipOutcome::Done);
    EXPECT_EQ(Snapshot(Users()), before);
}

TEST_F(UserArchiveTest, RestoreOverAUserReplacesInPlaceAndKeepsExtraFiles) {
    MakeAnna("users");
    // On disk the journal now has another letter case than in the archive, so a restore that
    // compared names exactly would leave two journals.
    fs::rename(Users() + "/Anna/Journal/Journal.DAT", Users() + "/Anna/Journal/JOURNAL.DAT");
    temp.Write("users/Anna/extra.txt", "mine");
    // The entries spell the user and the folders in several letter cases. Names that exist keep
    // their spelling on disk, so "ANNA/journal/Journal.DAT" goes to Anna/Journal/JOURNAL.DAT. A
    // new folder takes the spelling of its first entry: New, and NEW/y.txt lands in it too.
    MakeZip(temp.path + "a.zip", {{"Anna/", ""}, {"ANNA/journal/Journal.DAT", "restored journal"},
                                  {"Anna/Journal/Locked.DAT", "new locked"}, {"anna/New/x.txt", "x"}, {"ANNA/NEW/y.txt", "y"}});
    const auto result = supervisor::RestoreUser(temp.path + "a.zip", Users());
    ASSERT_EQ(result.Outcome, TUnzipOutcome::Done) << result.Detail;
    // Five entries, one of which is a folder.
    EXPECT_EQ(result.Files, 4);
    EXPECT_EQ(ReadAll(Users() + "/Anna/Journal/JOURNAL.DAT"), "restored journal");
    EXPECT_FALSE(fs::exists(Users() + "/Anna/Journal/Journal.DAT"));
    // The old file was read-only with mode 0444, which must not stop its replacement.
    EXPECT_EQ(ReadAll(Users() + "/Anna/Journal/Locked.DAT"), "new locked");
    EXPECT_EQ(ReadAll(Users() + "/Anna/extra.txt"), "mine");
    EXPECT_EQ(ReadAll(Users() + "/Anna/New/y.txt"), "y");
    EXPECT_FALSE(fs::exists(Users() + "/ANNA"));
    EXPECT_FALSE(fs::exists(Users() + "/anna"));
    // The full list catches a second folder in another letter case, such as NEW beside New, and
    // shows that the folders the archive lacks have stayed. The sort is by byte, so extra.txt
    // comes after the capitals.
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(Users() + "/Anna")) top.push_back(e.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"Dictionary", "Dravona.ini", "Empty", "Journal", "New", "extra.txt"}));
}

// A rollback journal a killed program left beside a table holds bytes of the files the archive
// replaces: it goes with the restore, so the next opener cannot roll it over the restored table.
// A journal the archive brings along with its table stays, and so does the journal of a table
// the archive does not hold.
TEST_F(UserArchiveTest, RestoreRemovesTheJournalsOfTheTablesItReplaces) {
    MakeAnna("users");
    temp.Write("users/Anna/Journal/Journal.JNL", "torn before the restore");
    temp.Write("users/Anna/Journal/Labels.JNL", "brought along? no: replaced");
    temp.Write("users/Anna/Journal/Other.JNL", "not the archive's");
    // Table and journal are matched without letter case: JOURNAL.DAT in the archive removes
    // Journal.JNL on disk. The archive's labels.jnl replaces Labels.JNL and takes over that
    // spelling, and Other has no .DAT here, so its journal is left alone.
    MakeZip(temp.path + "a.zip", {{"Anna/", ""}, {"ANNA/journal/JOURNAL.DAT", "restored journal"},
                                  {"Anna/Journal/Labels.DAT", "labels"}, {"Anna/Journal/labels.jnl", "its own"}});
    const auto result = supervisor::RestoreUser(temp.path + "a.zip", Users());
    ASSERT_EQ(result.Outcome, TUnzipOutcome::Done) << result.Detail;
    EXPECT_FALSE(fs::exists(Users() + "/Anna/Journal/Journal.JNL"));
    EXPECT_EQ(ReadAll(Users() + "/Anna/Journal/Labels.JNL"), "its own");
    EXPECT_EQ(ReadAll(Users() + "/Anna/Journal/Other.JNL"), "not the archive's");
}

// The archive itself is sound, so this is a FileError and not a refusal. Following the link would
// put Journal.DAT into outside/victim, which the second Snapshot would show.
TEST_F(UserArchiveTest, UserFolderThatIsALinkIsNotFollowed) {
    fs::create_directories(temp.path + "outside/victim");
    fs::create_directory_symlink(temp.path + "outside/victim", Users() + "/Anna");
    MakeZip(temp.path + "a.zip", {{"Anna/Journal/Journal.DAT", "x"}});
    const auto before = Snapshot(temp.path + "outside");
    const auto result = supervisor::RestoreUser(temp.path + "a.zip", Users());
    EXPECT_EQ(result.Outcome, TUnzipOutcome::FileError);
    EXPECT_EQ(Snapshot(temp.path + "outside"), before);
}

TEST_F(UserArchiveTest, OpenFileMakesTheSwapFailAndEverythingStays) {
    MakeAnna("users");
    const auto before = Snapshot(Users());
    // The open journal stands between an ini to be replaced and a new folder, so a swap done in
    // part would show as a changed ini or a leftover New.
    MakeZip(temp.path + "a.zip", {{"Anna/Dravona.ini", "new ini"}, {"Anna/Journal/Journal.DAT", "new journal"},
                                  {"Anna/New/x.txt", "x"}});
    platform::TWinFile holder;
    // Even a reader that denies nothing to others must stop the swap. The file has to stay open
    // until RestoreUser returns.
    ASSERT_TRUE(holder.Open(Users() + "/Anna/Journal/Journal.DAT", platform::TFileAccess::Read, platform::TFileShare::DenyNone).Ok());
    const auto result = supervisor::RestoreUser(temp.path + "a.zip", Users());
    EXPECT_EQ(result.Outcome, TUnzipOutcome::FileError);
    // The message has to name the file in use, so that the user knows what to close.
    EXPECT_NE(result.Detail.find("Journal.DAT"), std::string::npos) << result.Detail;
    EXPECT_EQ(Snapshot(Users()), before);
}

TEST_F(UserArchiveTest, FailingWriteAtEachStepOrFullDiskChangesNothing) {
    MakeAnna("users");
    const auto before = Snapshot(Users());
    MakeZip(temp.path + "a.zip", {{"Anna/Dravona.ini", "new ini"}, {"Anna/Journal/Journal.DAT", std::string(200000, 'n')},
                                  {"Anna/New/x.txt", "x"}});
    // A new fault for each round, and its scope ends with the round. As every k must end in
    // FileError, the restore has to reach at least six counted writes; one that made fewer would
    // fail here at the higher values.
    for (std::uint64_t k = 1; k <= 6; ++k) {
        platform::TFileFaults faults;
        faults.FailWriteAt = k;
        platform::TFileFaultScope scope(faults);
        const auto result = supervisor::RestoreUser(temp.path + "a.zip", Users());
        EXPECT_EQ(result.Outcome, TUnzipOutcome::FileError) << k;
        EXPECT_EQ(Snapshot(Users()), before) << k;
    }
    platform::TFileFaults full;
    full.DiskFull = true;
    // This scope starts after the loop's last one has ended and lasts to the end of the test.
    platform::TFileFaultScope scope(full);
    const auto result = supervisor::RestoreUser(temp.path + "a.zip", Users());
    EXPECT_EQ(result.Outcome, TUnzipOutcome::FileError);
    EXPECT_EQ(Snapshot(Users()), before);
}

// There is no user to fall back on here, so undoing the restore means removing Bert altogether. An
// empty users folder also shows that no work folder was left.
TEST_F(UserArchiveTest, RestoreIntoANewUserFolderIsRemovedAgainOnFailure) {
    MakeZip(temp.path + "a.zip", {{"Bert/Journal/Journal.DAT", "x"}, {"Bert/b.txt", "b"}});
    platform::TFileFaults faults;
    faults.FailWriteAt = 2;
    {
        platform::TFileFaultScope scope(faults);
        EXPECT_EQ(supervisor::RestoreUser(temp.path + "a.zip", Users()).Outcome, TUnzipOutcome::FileError);
    }
    EXPECT_TRUE(fs::is_empty(Users()));
}

// A template has no user name in front: its paths go straight below the folder given, so
// "Journal/Journal.DAT" becomes Anna/Journal/Journal.DAT.
TEST_F(UserArchiveTest, TemplateInstallsBelowTheFolderPrivately) {
    MakeZip(temp.path + "Template.zip", {{"Journal/Journal.DAT", "j", S_IFREG | 0644}, {"Dictionary/Title.DAT", "t"}});
    fs::create_directories(temp.path + "users/Anna");
    const auto result = supervisor::InstallArchive(temp.path + "Template.zip", Users() + "/Anna", true);
    ASSERT_EQ(result.Outcome, TUnzipOutcome::Done) << result.Detail;
    EXPECT_EQ(result.Files, 2);
    EXPECT_EQ(ReadAll(Users() + "/Anna/Journal/Journal.DAT"), "j");
    struct stat info {};
    ::stat((Users() + "/Anna/Journal/Journal.DAT").c_str(), &info);
    // The archive stores 0644 for this file, so 0600 can only come from the install.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The target folder must exist already; a missing one is an error and not a reason to make it.
    EXPECT_EQ(supervisor::InstallArchive(temp.path + "Template.zip", Users() + "/Nobody", true).Outcome, TUnzipOutcome::FileError);
}

// Little-endian bytes of value.
std::string LE(std::uint64_t value, int size) {
    // LE(45, 2) gives the bytes 2D 00. size may be at most 8, since a shift by 64 bits or more is
    // undefined.
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// An archive whose entries each declare declared bytes (zip64 sizes) for two bytes of deflate data:
// the final empty block, so nothing is there to read.
std::string Zip64Declaring(const std::vector<std::string>& names, std::uint64_t declared) {
    const std::string data("\x03\x00", 2);
    std::string local, central;
    for (const std::string& name : names) {
        // The zip64 extra field: id 1, 16 bytes of content, then the declared size and the true
        // compressed size of 2. It takes 20 bytes in all.
        const std::string extra = LE(1, 2) + LE(16, 2) + LE(declared, 8) + LE(data.size(), 8);
        // The 26 bytes that the local header and the central record have in common. Both 32-bit
        // sizes are 0xFFFFFFFF, which sends the reader to the extra field for the real ones. The
        // CRC 0 is right for empty content.
        const std::string common = LE(45, 2) + LE(0, 2) + LE(8, 2) + LE(0, 2) + LE(0x21, 2) + LE(0, 4) + LE(0xFFFFFFFF, 4) +
                                   LE(0xFFFFFFFF, 4) + LE(name.size(), 2) + LE(extra.size(), 2);
        // The central record must be built before local grows, because local.size() is at this
        // moment the offset of this entry's local header: 0 for the first, and 30 + 10 + 20 + 2 =
        // 62 for a second after "Anna/a.txt".
        central += LE(0x02014b50, 4) + LE(45, 2) + common + LE(0, 2) + LE(0, 2) + LE(0, 2) + LE(0, 4) + LE(local.size(), 4) +
                   name + extra;
        local += LE(0x04034b50, 4) + common + name + extra + data;
    }
    // The end record gives the number of entries twice, for this disk and in total, then the
    // length of the central directory and its offset, which is the length of all local parts.
    return local + central + LE(0x06054b50, 4) + LE(0, 2) + LE(0, 2) + LE(names.size(), 2) + LE(names.size(), 2) +
           LE(central.size(), 4) + LE(local.size(), 4) + LE(0, 2);
}

// Declared sizes are added without overflowing, and a total far beyond what the archive can hold
// refuses it before anything is written (two entries of 2^62 bytes once passed the room check).
TEST_F(UserArchiveTest, DeclaredSizesBeyondTheArchivesOwnAreRefused) {
    MakeAnna("users");
    const auto before = Snapshot(Users());
    const std::string zip = temp.path + "declared.zip";
    // Megabytes is the Count expected with Oversized. It stops at the largest int: two times 2^62
    // bytes are 2^43 megabytes, which no int holds.
    struct TCase {
        const char* Why;
        std::vector<std::string> Names;
        std::uint64_t Declared;
        int Megabytes;
    };
    // The archive of one entry is this long whatever it declares: 256 times that on top of the
    // allowance is the most it may declare.
    const std::uint64_t size = Zip64Declaring({"Anna/a.txt"}, 0).size();
    // The archive of one entry is 62 + 76 + 22 = 160 bytes long, so most is the allowance plus
    // 40,960 and 255. Testing both most and most + 1 fixes the limit to the byte.
    const std::uint64_t most = supervisor::kExpansionAllowance + 256 * size + 255;
    for (const TCase& c : std::vector<TCase>{
             {"two entries of 2^62 bytes", {"Anna/a.txt", "Anna/b.txt"}, std::uint64_t{1} << 62, 2147483647},
             {"two entries of 2^63 bytes, which add up to 0 modulo 2^64", {"Anna/a.txt", "Anna/b.txt"}, std::uint64_t{1} << 63, 2147483647},
             {"one more than the most", {"Anna/a.txt"}, most + 1, 16},
         }) {
        WriteAll(zip, Zip64Declaring(c.Names, c.Declared));
        const auto result = supervisor::RestoreUser(zip, Users());
        EXPECT_EQ(result.Outcome, TUnzipOutcome::Refused) << c.Why;
        EXPECT_EQ(result.Check.Verdict, TArchiveVerdict::Oversized) << c.Why;
        EXPECT_EQ(result.Check.Count, c.Megabytes) << c.Why;
        EXPECT_EQ(Snapshot(Users()), before) << c.Why;
    }
    // At the most the check passes, and the missing bytes are found on reading.
    WriteAll(zip, Zip64Declaring({"Anna/a.txt"}, most));
    EXPECT_EQ(supervisor::CheckArchive(zip, true).Verdict, TArchiveVerdict::Ok);
    // The check sees only declared sizes, so the lie comes out on unpacking: the data ends after 0
    // bytes where most were promised.
    EXPECT_EQ(supervisor::RestoreUser(zip, Users()).Outcome, TUnzipOutcome::Incomplete);
    EXPECT_EQ(Snapshot(Users()), before);
}

// Whatever modes an archive stores (a zip -r under umask 022, or crafted ones), and whatever modes
// the folders of the user's had, every file the restore brings and every folder it leaves is the
// user's alone.
TEST_F(UserArchiveTest, RestoredFilesAndFoldersAreTheUsersAlone) {
    // Modes wider than private and, for k.txt, a read-only one, so a restore that took over any of
    // them would be noticed.
    MakeZip(temp.path + "a.zip", {{"Anna/", "", S_IFDIR | 0777},
                                  {"Anna/Journal/", "", S_IFDIR | 0755},
                                  {"Anna/Journal/Journal.DAT", "j", S_IFREG | 0666},
                                  {"Anna/Dravona.ini", "i", S_IFREG | 0644},
                                  {"Anna/Kept/k.txt", "k", S_IFREG | 0444}});
    // For a missing path info stays zero and the answer is 0, which is neither 0600 nor 0700, so
    // the checks below also fail when a file is absent.
    auto mode = [&](const std::string& path) {
        struct stat info {};
        ::lstat((Users() + path).c_str(), &info);
        return info.st_mode & 07777;
    };
    // Into a new user's folder: everything made.
    ASSERT_EQ(supervisor::RestoreUser(temp.path + "a.zip", Users()).Outcome, TUnzipOutcome::Done);
    EXPECT_EQ(Modes(Users()), kPrivateModes);
    // Over the user's folder: what is made or replaced, and the folders that stood (files that
    // stay keep theirs).
    ::chmod((Users() + "/Anna/Kept").c_str(), 0750);
    ::chmod((Users() + "/Anna").c_str(), 0755);
    // Hall is not in the archive. The folder is still made private, while its file keeps 0640.
    temp.Write("users/Anna/Hall/Name.DAT", "kept");
    ::chmod((Users() + "/Anna/Hall").c_str(), 0755);
    ::chmod((Users() + "/Anna/Hall/Name.DAT").c_str(), 0640);
    // With Journal gone, the second restore has to make one folder anew among others that stand,
    // so both ways are checked in one run.
    fs::remove_all(Users() + "/Anna/Journal");
    ASSERT_EQ(supervisor::RestoreUser(temp.path + "a.zip", Users()).Outcome, TUnzipOutcome::Done);
    for (const char* path : {"/Anna/Journal/Journal.DAT", "/Anna/Dravona.ini", "/Anna/Kept/k.txt"}) EXPECT_EQ(mode(path), 0600u) << path;
    for (const char* path : {"/Anna", "/Anna/Journal", "/Anna/Kept", "/Anna/Hall"}) EXPECT_EQ(mode(path), 0700u) << path;
    EXPECT_EQ(mode("/Anna/Hall/Name.DAT"), 0640u);
}

// A backup holds the whole journal: it is the user's alone from its first byte, a new archive as
// well as one that replaces an archive readable by others.
TEST_F(UserArchiveTest, TheBackupArchiveIsTheUsersAlone) {
    MakeAnna("users");
    // Under 022 a file made in the plain way would get 0644, so 0600 must come from the backup's
    // own doing. The umask belongs to the whole process, so it is put back for the tests that
    // follow.
    const mode_t umask = ::umask(022);
    const std::string fresh = temp.path + "fresh.zip", old = temp.path + "old.zip";
    WriteAll(old, "an old archive");
    ::chmod(old.c_str(), 0644);
    // The old archive stands at 0644, so the backup may not simply inherit the mode of the file it
    // replaces.
    for (const std::string& zip : {fresh, old}) {
        ASSERT_TRUE(supervisor::WriteBackup(Users() + "/Anna", zip).Ok) << zip;
        struct stat info {};
        ::stat(zip.c_str(), &info);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << zip;
    }
    ::umask(umask);
    // A backup that fails leaves no archive where there was none.
    const auto failed = supervisor::WriteBackup(Users() + "/Nobody", temp.path + "none.zip");
    EXPECT_FALSE(failed.Ok);
    EXPECT_FALSE(fs::exists(temp.path + "none.zip"));
}

TEST(UserNameTest, NamesThatCanNameAUserFolder) {
    // The shortest valid name has three characters: Joe passes and Jo does not. Spaces at either
    // end, both kinds of slash, control characters and a leading dot are refused, while a dot
    // inside or at the end is allowed. A byte above 127 that is not UTF-8, as in "Zo\xEB", is
    // accepted.
    struct TCase {
        std::string Name;
        bool Valid;
    };
    // A name beginning with "." is hidden and names the programs' work folders beside the users.
    for (const TCase& c : std::vector<TCase>{{"Anna", true}, {"Zo\xEB", true}, {"Jo", false}, {"Joe", true}, {"", false},
                                              {"  Anna  ", false}, {"a/b", false}, {"x\\y", false}, {"..", false},
                                              {"...", false}, {".Anna", false}, {".replace-999999-0", false},
                                              {"Anna.", true}, {"A.nna", true}, {std::string("An\tna"), false}})
        EXPECT_EQ(supervisor::IsValidUserName(c.Name), c.Valid) << c.Name;
}

TEST(FreeSpaceTest, MeasuredAtTheNearestExistingAncestor) {
    // Receives the folder that was really measured. None of the folders below /tmp may exist for
    // this to be /tmp itself.
    std::string at;
    EXPECT_GT(supervisor::GetFreeDiskSpace("/tmp/no/such/folder/here", &at), 0);
    EXPECT_EQ(at, "/tmp");
}

}  // namespace

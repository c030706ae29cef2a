// Operations by name: lookup ignoring case, rename, copy, delete, the read-only attribute and
// folders.

#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/core/FileTestSupport.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/WinFile.h"

using namespace platform;

namespace {

using FileNames = filetest::TempFolderTest;

TEST_F(FileNames, LookupFallsBackToTheOneCaseVariant) {
    // The folders and files are made in one mixed spelling, and the cases ask for them in others,
    // so a match by exact bytes would miss most of them.
    std::filesystem::create_directories(Path("journal/Dictionary"));
    Make("journal/JOURNAL.DAT");
    Make("journal/Dictionary/W_EN.dat");
    struct {
        // The name as asked for, with either kind of slash, and the path it must resolve to, in
        // the spelling on disk and with forward slashes.
        std::string asked;
        std::string found;
    } const cases[] = {
        {"Journal\\Journal.dat", "journal/JOURNAL.DAT"},
        {"JOURNAL/journal.DAT", "journal/JOURNAL.DAT"},
        {"journal/JOURNAL.DAT", "journal/JOURNAL.DAT"},
        {"Journal\\dictionary\\w_en.DAT", "journal/Dictionary/W_EN.dat"},
        {"journal/./JOURNAL.DAT", "journal/./JOURNAL.DAT"},
        // A missing level keeps the spelling given, so a new file gets the name asked for.
        {"Journal/New.DAT", "journal/New.DAT"},
        {"Missing/Sub/x.dat", "Missing/Sub/x.dat"},
    };
    for (const auto& c : cases) {
        std::string path;
        // A name that does not exist still resolves with Ok. "Journal/New.DAT" gets its first
        // level corrected to "journal" and keeps "New.DAT"; in "Missing/Sub/x.dat" the first level
        // is already absent, so the rest stays as given.
        ASSERT_TRUE(ResolveFileName(folder_ + "/" + c.asked, path).Ok()) << c.asked;
        EXPECT_EQ(path, Path(c.found)) << c.asked;
    }
    EXPECT_TRUE(FileExists(folder_ + "\\JOURNAL\\journal.dat"));
    // Existing is not enough: a folder is no file for FileExists, and a file is no folder for
    // DirectoryExists.
    EXPECT_FALSE(FileExists(Path("journal")));
    EXPECT_TRUE(DirectoryExists(Path("JOURNAL")));
    EXPECT_FALSE(DirectoryExists(Path("journal/JOURNAL.DAT")));
}

TEST_F(FileNames, SeveralCaseVariantsAreAnErrorNamingThem) {
    // The two names differ in letter case alone and can stand side by side only on a file system
    // that tells case apart.
    Make("Journal.dat");
    Make("JOURNAL.DAT");
    std::string path;
    TFileStatus status = ResolveFileName(Path("journal.Dat"), path);
    EXPECT_EQ(status.Kind(), TFileErrorKind::AmbiguousName);
    // The candidates come in byte order, not in the order they were made: "O" (0x4F) sorts before
    // "o" (0x6F), so JOURNAL.DAT is first.
    EXPECT_EQ(status.Detail(), "JOURNAL.DAT, Journal.dat");
    TWinFile file;
    // Opening goes by the same lookup, so it reports the ambiguity instead of picking one of the
    // files.
    EXPECT_EQ(file.Open(Path("journal.Dat"), TFileAccess::Read, TFileShare::DenyNone).Kind(),
              TFileErrorKind::AmbiguousName);
    // The exact spelling is always itself.
    EXPECT_TRUE(file.Open(Path("Journal.dat"), TFileAccess::Read, TFileShare::DenyNone).Ok());
}

using FileOperations = filetest::TempFolderTest;

TEST_F(FileOperations, RenameNeverReplaces) {
    Make("a.dat", "a");
    Make("b.dat", "b");
    EXPECT_EQ(RenameFile(Path("a.dat"), Path("b.dat")).Kind(), TFileErrorKind::AlreadyExists);
    // No file is spelled B.DAT, but b.dat takes the name when case is ignored. Without that check
    // the rename would leave two variants, which later lookups could not tell apart.
    EXPECT_EQ(RenameFile(Path("a.dat"), Path("B.DAT")).Kind(), TFileErrorKind::AlreadyExists);
    EXPECT_EQ(filetest::ReadWhole(Path("a.dat")), "a");
    EXPECT_EQ(filetest::ReadWhole(Path("b.dat")), "b");
    EXPECT_EQ(RenameFile(Path("absent.dat"), Path("c.dat")).Kind(), TFileErrorKind::NotFound);

    ASSERT_TRUE(RenameFile(Path("a.dat"), Path("c.dat")).Ok());
    // std::filesystem compares exact spelling here, so these checks see the disk as it is, without
    // the lookup that ignores case.
    EXPECT_FALSE(std::filesystem::exists(Path("a.dat")));
    EXPECT_EQ(filetest::ReadWhole(Path("c.dat")), "a");
    // A change of letter case only is a rename of the file to itself.
    ASSERT_TRUE(RenameFile(Path("c.dat"), Path("C.DAT")).Ok());
    std::vector<TFolderEntry> entries;
    ASSERT_TRUE(ListFolder(folder_, entries).Ok());
    // Two entries show that c.dat did not stay beside C.DAT. The order is by bytes, capitals
    // first; an order ignoring case would put b.dat at the front.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, "C.DAT");
    EXPECT_EQ(entries[1].Name, "b.dat");

    std::filesystem::create_directories(Path("Users/Anna"));
    std::filesystem::create_directories(Path("Users/Bert"));
    // Bert is an empty folder, which a plain POSIX rename would silently replace with another
    // folder. The refusal therefore has to come from RenameFile.
    EXPECT_EQ(RenameFile(Path("Users/Anna"), Path("users/BERT")).Kind(), TFileErrorKind::AlreadyExists);
    ASSERT_TRUE(RenameFile(Path("users/anna"), Path("Users/Carla")).Ok());
    EXPECT_TRUE(std::filesystem::is_directory(Path("Users/Carla")));
    EXPECT_TRUE(std::filesystem::is_directory(Path("Users/Bert")));
}

TEST_F(FileOperations, MoveToAnotherFileSystemCopiesAndRemovesTheSource) {
    // /dev/shm is a memory file system, normally a different one from that of the test's folder,
    // so a rename into it cannot be done in one step.
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    std::string other = MakeFolder("/dev/shm");
    std::string contents(200000, 'x');
    // Each seventh byte gets the low byte of its index. As 7 and 256 share no factor, the 256 byte
    // values all turn up, zero included, and the pattern repeats after 1792 bytes, so a lost or
    // shifted block would show in the comparison.
    for (std::size_t i = 0; i < contents.size(); i += 7) contents[i] = static_cast<char>(i);
    std::string source = Make("table.dat", contents);
    // A mode unlike the usual default for new files, so finding it on the target shows that the
    // copy carried it over.
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);

    ASSERT_TRUE(RenameFile(source, other + "/table.dat").Ok());
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_EQ(filetest::ReadWhole(other + "/table.dat"), contents);
    struct stat st {};
    ASSERT_EQ(::stat((other + "/table.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing but the target is left in the target folder.
    std::vector<TFolderEntry> entries;
    ASSERT_TRUE(ListFolder(other, entries).Ok());
    EXPECT_EQ(entries.size(), 1u);

    // Across file systems the target is not replaced either.
    Make("table.dat", "second");
    // The path in source is valid again, because a second table.dat was just made under the same
    // name.
    EXPECT_EQ(RenameFile(source, other + "/table.dat").Kind(), TFileErrorKind::AlreadyExists);
    EXPECT_EQ(filetest::ReadWhole(source), "second");
    std::filesystem::remove_all(other);
}

TEST_F(FileOperations, InjectedCrossDeviceMoveAndItsFailures) {
    std::string source = Make("table.dat", std::string(150000, 'q'));
    {
        TFileFaults faults;
        // Makes a rename within one folder take the path for two file systems, so the copy can be
        // tested on any machine.
        faults.CrossDevice = true;
        TFileFaultScope scope(std::move(faults));
        // The inner block ends this fault scope before the next one begins, so the checks in
        // between run without faults.
        ASSERT_TRUE(RenameFile(source, Path("moved.dat")).Ok());
    }
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_EQ(filetest::ReadWhole(Path("moved.dat")), std::string(150000, 'q'));

    // The second write of the copy fails: the source stays, nothing appears under the target.
    TFileFaults faults;
    faults.CrossDevice = true;
    // The 150000 bytes matter here: the copy must need more than one write for the second to fail,
    // with part of the data already written.
    faults.FailWriteAt = 2;
    TFileFaultScope scope(std::move(faults));
    EXPECT_EQ(RenameFile(Path("moved.dat"), Path("again.dat")).Kind(), TFileErrorKind::Other);
    EXPECT_EQ(filetest::ReadWhole(Path("moved.dat")), std::string(150000, 'q'));
    std::vector<TFolderEntry> entries;
    ASSERT_TRUE(ListFolder(folder_, entries).Ok());
    // A single entry means that neither the target nor a partly written temporary copy was left.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "moved.dat");
}

// A rename is durable only once its folder is synced: a failed sync fails the rename, which is
// taken back (the file keeps its old name), within one folder, between two folders (either
// folder's sync failing), for a file held open, and across file systems (the copy, the target
// folder or, after the source was removed, the source folder failing to sync: the source is
// put back from the contents still held).
TEST_F(FileOperations, AFailedFolderSyncFailsTheRename) {
    const std::string other = Path("other");
    ASSERT_TRUE(std::filesystem::create_directory(other));
    // Checks that the file is whole under one name and gone from the other; a failed rename must
    // end with the source present, a good one with the target.
    auto only = [&](const std::string& present, const std::string& absent, const char* what) {
        EXPECT_EQ(filetest::ReadWhole(present), "contents") << what;
        EXPECT_FALSE(std::filesystem::exists(absent)) << what;
    };
    const struct {
        const char* what;
        std::string target;
        // Flushes are counted from 1. Between two folders the target folder is synced first and
        // the source folder second, so 1 and 2 pick which one fails.
        std::uint64_t failFlushAt;
    } renames[] = {
        {"one folder", Path("renamed.dat"), 1},
        {"target folder", other + "/moved.dat", 1},
        {"source folder", other + "/moved.dat", 2},
    };
    for (const auto& r : renames) {
        const std::string source = Make("table.dat", "contents");
        TFileFaults faults;
        faults.FailFlushAt = r.failFlushAt;
        {
            // The block lifts the fault before the check and before the file is opened again
            // below.
            TFileFaultScope scope(faults);
            EXPECT_EQ(RenameFile(source, r.target).Kind(), TFileErrorKind::Other) << r.what;
        }
        only(source, r.target, r.what);
        {
            TWinFile holder;
            // Opened before the faults are set, so the fault can strike only in the rename. The
            // handle is closed at the end of the block, before the contents are read by name.
            ASSERT_TRUE(holder.Open(source, TFileAccess::ReadWrite, TFileShare::Exclusive).Ok());
            // The same fault strikes again only if flushes are counted afresh for a new scope.
            TFileFaultScope scope(faults);
            EXPECT_EQ(RenameOpenFile(holder, r.target).Kind(), TFileErrorKind::Other) << r.what;
        }
        only(source, r.target, r.what);
        // The same rename now succeeds, so the failures above came from the fault, and taking the
        // rename back left a file that can still be moved.
        ASSERT_TRUE(RenameFile(source, r.target).Ok()) << r.what;  // without the fault it moves
        only(r.target, source, r.what);
        std::filesystem::remove(r.target);
    }

    // Across file systems: flush 1 the copy, 2 the target folder, 3 the source folder.
    for (std::uint64_t k : {1u, 2u, 3u}) {
        // Made anew in each round, since the round ends by removing both names.
        const std::string source = Make("table.dat", "contents");
        const std::string target = other + "/moved.dat";
        TFileFaults faults;
        faults.CrossDevice = true;
        faults.FailFlushAt = k;
        {
            TFileFaultScope scope(faults);
            EXPECT_EQ(RenameFile(source, target).Kind(), TFileErrorKind::Other) << k;
        }
        // With k at 1 or 2 the source has not been removed yet and just stays. With k at 3 it was
        // already gone and has to be written again. The outcome to check is the same.
        only(source, target, k < 3 ? "before the source went" : "after the source went");
        std::vector<TFolderEntry> entries;
        ASSERT_TRUE(ListFolder(other, entries).Ok());
        EXPECT_EQ(entries.size(), 0u) << "a copy was left behind";
        ASSERT_TRUE(ListFolder(folder_, entries).Ok());
        EXPECT_EQ(entries.size(), 2u) << "a temporary copy was left behind";  // table.dat, other
        // Removing a name that does not exist is no error for std::filesystem, so both are cleared
        // whichever of them is there.
        std::filesystem::remove(source);
        std::filesystem::remove(target);
    }
    std::filesystem::remove_all(other);
}

TEST_F(FileOperations, CopyWritesAWholeFileOrNothing) {
    // Large enough for the copy to take at least two writes, which the short second write below
    // depends on.
    std::string contents(100000, 'c');
    Make("source.dat", contents);
    Make("taken.dat", "taken");

    // The last argument decides about an existing target: true refuses it, false replaces it.
    // TAKEN.dat is refused as well, because taken.dat is found ignoring case.
    EXPECT_EQ(CopyFile(Path("source.dat"), Path("taken.dat"), true).Kind(), TFileErrorKind::AlreadyExists);
    EXPECT_EQ(CopyFile(Path("source.dat"), Path("TAKEN.dat"), true).Kind(), TFileErrorKind::AlreadyExists);
    EXPECT_EQ(CopyFile(Path("absent.dat"), Path("new.dat"), true).Kind(), TFileErrorKind::NotFound);
    ASSERT_TRUE(CopyFile(Path("source.dat"), Path("new.dat"), true).Ok());
    EXPECT_EQ(filetest::ReadWhole(Path("new.dat")), contents);
    ASSERT_TRUE(CopyFile(Path("source.dat"), Path("TAKEN.DAT"), false).Ok());  // replaces taken.dat
    EXPECT_EQ(filetest::ReadWhole(Path("taken.dat")), contents);
    // Replacing by another spelling keeps the name on disk: the new contents go into taken.dat and
    // no second variant appears.
    EXPECT_FALSE(std::filesystem::exists(Path("TAKEN.DAT")));

    // Until now new.dat held the same bytes as source.dat, so a failed copy that had replaced it
    // would not be noticed. Different contents make it visible.
    filetest::WriteWhole(Path("new.dat"), "previous");
    struct {
        const char* what;
        // Lambdas without captures convert to this pointer, so each row can set a different fault.
        void (*set)(TFileFaults&);
        // A short write counts as a full disk, as the disk full fault itself does; a write or
        // flush that fails outright is reported as Other.
        TFileErrorKind expected;
    } const cases[] = {
        {"first write fails", [](TFileFaults& f) { f.FailWriteAt = 1; }, TFileErrorKind::Other},
        {"second write short", [](TFileFaults& f) { f.ShortWriteAt = 2; }, TFileErrorKind::DiskFull},
        {"disk full", [](TFileFaults& f) { f.DiskFull = true; }, TFileErrorKind::DiskFull},
        {"flush fails", [](TFileFaults& f) { f.FailFlushAt = 1; }, TFileErrorKind::Other},
    };
    auto faults = [](const auto& c) {
        TFileFaults f;
        c.set(f);
        return f;
    };
    for (const auto& c : cases) {
        {
            TFileFaultScope scope(faults(c));
            // With no target standing, a failed copy must not leave the new name behind, not even
            // with part of the contents.
            EXPECT_EQ(CopyFile(Path("source.dat"), Path("failed.dat"), true).Kind(), c.expected) << c.what;
        }
        EXPECT_FALSE(std::filesystem::exists(Path("failed.dat"))) << c.what;
        {
            TFileFaultScope scope(faults(c));
            // With a target standing, the copy may replace it only after it is complete and
            // flushed, so the old contents survive each of these faults.
            EXPECT_EQ(CopyFile(Path("source.dat"), Path("new.dat"), false).Kind(), c.expected) << c.what;
        }
        EXPECT_EQ(filetest::ReadWhole(Path("new.dat")), "previous") << c.what;
    }
    std::vector<TFolderEntry> entries;
    ASSERT_TRUE(ListFolder(folder_, entries).Ok());
    // The three are source.dat, taken.dat and new.dat.
    EXPECT_EQ(entries.size(), 3u) << "a temporary copy was left behind";
}

TEST_F(FileOperations, DeleteRefusesFoldersAndReadOnlyFiles) {
    Make("plain.dat");
    std::string readOnly = Make("ro.dat");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    std::filesystem::create_directory(Path("folder"));
    ASSERT_EQ(::symlink(Path("plain.dat").c_str(), Path("link.dat").c_str()), 0);

    EXPECT_EQ(DeleteFile(Path("absent.dat")).Kind(), TFileErrorKind::NotFound);
    EXPECT_EQ(DeleteFile(Path("folder")).Kind(), TFileErrorKind::AccessDenied);
    // POSIX lets a file be unlinked whatever its own mode, since the folder's permissions decide.
    // The refusal therefore rests on a check of the read-only attribute, and the file must still
    // be there.
    EXPECT_EQ(DeleteFile(readOnly).Kind(), TFileErrorKind::AccessDenied);
    EXPECT_TRUE(std::filesystem::exists(readOnly));
    EXPECT_TRUE(DeleteFile(Path("LINK.DAT")).Ok());  // the link goes, its target stays
    EXPECT_TRUE(std::filesystem::exists(Path("plain.dat")));
    EXPECT_TRUE(DeleteFile(Path("Plain.Dat")).Ok());
    EXPECT_FALSE(std::filesystem::exists(Path("plain.dat")));
}

TEST_F(FileOperations, ReadOnlyAttributeMeansNoWriteBitEvenForRoot) {
    std::string name = Make("attr.dat");
    struct {
        mode_t mode;
        // One write bit for anyone makes a file writable here: 0464 has it for the group and 0200
        // for the owner, while 0400 has none. The answer comes from the mode bits, not from what
        // the current user may do, as root may write regardless.
        bool readOnly;
    } const cases[] = {{0644, false}, {0444, true}, {0400, true}, {0200, false}, {0000, true}, {0464, false}};
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(name.c_str(), c.mode), 0);
        // Starts as the opposite of the expected answer, so a call that left it unset would fail
        // the check.
        bool readOnly = !c.readOnly;
        ASSERT_TRUE(GetReadOnlyAttribute(name, readOnly).Ok());
        EXPECT_EQ(readOnly, c.readOnly) << std::oct << c.mode;
    }
    ASSERT_EQ(::chmod(name.c_str(), 0664), 0);
    ASSERT_TRUE(SetReadOnlyAttribute(Path("ATTR.dat"), true).Ok());
    EXPECT_TRUE(HasReadOnlyAttribute(name));
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    // Setting the attribute clears the three write bits and leaves the read bits alone: 0664
    // without 0222 is 0444.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    ASSERT_TRUE(SetReadOnlyAttribute(name, false).Ok());
    EXPECT_FALSE(HasReadOnlyAttribute(name));
    // For a missing file the short form just says false; GetReadOnlyAttribute tells the two cases
    // apart by its status.
    EXPECT_FALSE(HasReadOnlyAttribute(Path("absent.dat")));
    bool readOnly = true;
    EXPECT_EQ(GetReadOnlyAttribute(Path("absent.dat"), readOnly).Kind(), TFileErrorKind::NotFound);
    // The variable started as true, so the failing call has itself set it to false.
    EXPECT_FALSE(readOnly);
}

TEST_F(FileOperations, FoldersAreCreatedWithParentsListedAndSynced) {
    ASSERT_TRUE(CreateFolder(folder_ + "\\Users\\Anna\\Dictionary").Ok());
    EXPECT_TRUE(std::filesystem::is_directory(Path("Users/Anna/Dictionary")));
    // The existing levels are found ignoring case; nothing is made twice.
    ASSERT_TRUE(CreateFolder(Path("users/ANNA/Pictures")).Ok());
    EXPECT_TRUE(std::filesystem::is_directory(Path("Users/Anna/Pictures")));
    // A folder that already stands is a success, so callers need not look first.
    EXPECT_TRUE(CreateFolder(Path("Users")).Ok());
    Make("Users/file");
    // A plain file stands where a folder is needed, so the path cannot be made and the file is not
    // replaced.
    EXPECT_EQ(CreateFolder(Path("Users/file/sub")).Kind(), TFileErrorKind::AlreadyExists);

    Make("Users/Anna/Anna.ini", "12345");
    std::vector<TFolderEntry> entries;
    ASSERT_TRUE(ListFolder(Path("users/anna"), entries).Ok());
    // Anna.ini, Dictionary and Pictures, sorted by name with files and folders mixed.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Name, "Anna.ini");
    EXPECT_FALSE(entries[0].IsFolder);
    EXPECT_EQ(entries[0].Size, 5);
    EXPECT_EQ(entries[1].Name, "Dictionary");
    EXPECT_TRUE(entries[1].IsFolder);
    EXPECT_EQ(ListFolder(Path("none"), entries).Kind(), TFileErrorKind::NotFound);

    EXPECT_TRUE(SyncFolder(Path("Users")).Ok());
    // Anna still holds a file and two folders. Removal does not go into them, as the next call,
    // which needs Dictionary in place, confirms.
    EXPECT_NE(RemoveFolder(Path("Users/Anna")).Kind(), TFileErrorKind::None);  // not empty
    EXPECT_TRUE(RemoveFolder(Path("users/anna/dictionary")).Ok());
    EXPECT_FALSE(std::filesystem::exists(Path("Users/Anna/Dictionary")));
}

}  // namespace

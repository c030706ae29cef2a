/*
 * Checks the path helpers, first as pure text functions over tables of cases, then against the
 * real file system and environment. Path text inside the program holds one byte per character, and
 * conversion to and from UTF-8 happens at the system boundary. Folder results end in a slash,
 * which lets callers append a name directly. Variables are changed only through TEnvironmentScope,
 * and the program folder override is undone within its test, because both belong to the whole
 * process.
 */
#include "platform/core/text/Paths.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Exceptions.h"
#include "platform/core/files/FileSystem.h"
#include "tests/platform/core/ScratchFolder.h"

using namespace platform;
using platform::testing::TScratchFolder;

namespace {

struct TPathCase {
    const char* input;
    const char* expected;
};

// Sets an environment variable for one scope and puts the old value back.
class TEnvironmentScope {
public:
    // A null value removes the variable for the scope. The old value is copied first, since
    // changing the environment may invalidate the pointer from getenv.
    TEnvironmentScope(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~TEnvironmentScope() {
        if (hadOld_) ::setenv(name_, old_.c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // scope; the tests pass string literals.
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace

TEST(Paths, TrailingDelimiter) {
    // Blanks at the ends are trimmed first, and blank input stays empty: adding a slash to it
    // would turn "no path" into the root folder.
    const TPathCase include[] = {
        {"", ""}, {"   ", ""}, {"/", "/"}, {"/a", "/a/"}, {"/a/", "/a/"}, {"/a/ ", "/a/"}, {" /a ", "/a/"}, {"a", "a/"},
    };
    for (const auto& c : include) EXPECT_EQ(IncludeTrailingPathDelimiter(c.input), c.expected) << '"' << c.input << '"';
    // The root keeps its slash, because removing it would leave an empty path.
    const TPathCase exclude[] = {{"", ""}, {"/", "/"}, {"/a/", "/a"}, {"/a", "/a"}, {"a/b/", "a/b"}};
    for (const auto& c : exclude) EXPECT_EQ(ExcludeTrailingPathDelimiter(c.input), c.expected) << '"' << c.input << '"';
}

TEST(Paths, FileNameParts) {
    struct TCase {
        const char* name;
        const char* path;
        const char* dir;
        const char* file;
        const char* ext;
    };
    // Path keeps the final slash and dir drops it, except at the root, where both are "/". The
    // extension starts at the last dot of the file name, so .profile is all extension.
    const TCase cases[] = {
        {"/a/b.txt", "/a/", "/a", "b.txt", ".txt"},
        {"a.b/c", "a.b/", "a.b", "c", ""},  // the dot of a folder is no extension
        {"/b", "/", "/", "b", ""},
        {"b.tar.gz", "", "", "b.tar.gz", ".gz"},
        {"/x/.profile", "/x/", "/x", ".profile", ".profile"},
        {"/x/y/", "/x/y/", "/x/y", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFilePath(c.name), c.path);
        EXPECT_EQ(ExtractFileDir(c.name), c.dir);
        EXPECT_EQ(ExtractFileName(c.name), c.file);
        EXPECT_EQ(ExtractFileExt(c.name), c.ext);
    }
}

TEST(Paths, ChangeFileExt) {
    EXPECT_EQ(ChangeFileExt("/p/Tessaly", ".ini"), "/p/Tessaly.ini");
    EXPECT_EQ(ChangeFileExt("/p/Table.DAT", ".DBK"), "/p/Table.DBK");
    // The only dot is in the folder part, so the new extension is appended rather than replacing
    // everything after "a".
    EXPECT_EQ(ChangeFileExt("a.b/c", ".ini"), "a.b/c.ini");
    EXPECT_EQ(ChangeFileExt("a.b/c.d", ""), "a.b/c");
}

TEST(Paths, DelimitersFromData) {
    EXPECT_EQ(NormalizePathDelimiters("D:\\Sys\\"), "D:/Sys/");
    EXPECT_EQ(NormalizePathDelimiters("Journal\\Journal.dat"), "Journal/Journal.dat");
    EXPECT_EQ(JoinPath("/p", "Dravona.cfg"), "/p/Dravona.cfg");
    EXPECT_EQ(JoinPath("/p/", "/x"), "/p/x");
    // An empty folder adds no slash; otherwise the relative name x would become /x.
    EXPECT_EQ(JoinPath("", "x"), "x");
}

TEST(Paths, ExpandFileName) {
    // The single dot and the doubled slash vanish, and ".." takes c away with it, leaving /a/b/d.
    EXPECT_EQ(ExpandFileName("/a/./b//c/../d"), "/a/b/d");
    EXPECT_EQ(ExpandFileName("/a/b/"), "/a/b/");
    EXPECT_EQ(ExpandFileName("/.."), "/");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // getcwd returns system bytes, so they are converted before being compared with the helper's
    // result.
    EXPECT_EQ(ExpandFileName("x.ini"), IncludeTrailingPathDelimiter(FromSystemPath(cwd)) + "x.ini");
}

TEST(Paths, SystemNamesAreUtf8) {
    EXPECT_EQ(ToSystemPath("/caf\xE9"), "/caf\xC3\xA9");
    EXPECT_EQ(FromSystemPath("/caf\xC3\xA9"), "/caf\xE9");
    EXPECT_EQ(FromSystemPath("/caf\xE9"), "/caf\xE9");  // not UTF-8: taken as it is
    TScratchFolder scratch;
    const std::string name = scratch.Path() + "caf\xE9";
    // The caf\xE9 folder does not exist yet, so this also shows that missing parents are created.
    ASSERT_TRUE(CreateFolder(name + "/sub").Ok());
    EXPECT_TRUE(IsExistingFolder(name + "/sub"));
    struct stat info {};
    // Calls stat with the UTF-8 bytes directly, so the check does not depend on the conversion
    // under test.
    EXPECT_EQ(::stat((scratch.Path() + "caf\xC3\xA9/sub").c_str(), &info), 0) << "created under its UTF-8 name";
    EXPECT_FALSE(IsExistingFile(name));
}

TEST(Paths, ProgramFolder) {
    const std::string real = ProgramFolder();
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real.back(), '/');
    EXPECT_EQ(ExtractFileName(ProgramFileName()), "platform_core_tests");
    SetProgramFolder("/opt/dravona");
    EXPECT_EQ(ProgramFolder(), "/opt/dravona/");
    EXPECT_EQ(ProgramFileName(), "/opt/dravona/platform_core_tests");
    // Drops the override, as the next check confirms; left in place it would reach later tests in
    // the same process.
    SetProgramFolder("");
    EXPECT_EQ(ProgramFolder(), real);
}

TEST(Paths, ConfigAndTempFolders) {
    {
        TEnvironmentScope config("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(ConfigFolder(), "/cfg/Dravona/");
    }
    {
        TEnvironmentScope config("XDG_CONFIG_HOME", "relative");  // not absolute: ignored
        // Set as well so that the fallback has a known result whatever HOME the test run started
        // with.
        TEnvironmentScope home("HOME", "/home/ann");
        EXPECT_EQ(ConfigFolder(), "/home/ann/.config/Dravona/");
    }
    {
        TEnvironmentScope temp("TMPDIR", "/var/tmp");
        EXPECT_EQ(TempFolder(), "/var/tmp/");
    }
    TEnvironmentScope temp("TMPDIR", nullptr);
    EXPECT_EQ(TempFolder(), "/tmp/");
}

TEST(Paths, RuntimeFolder) {
    TScratchFolder scratch;
    {
        TEnvironmentScope runtime("XDG_RUNTIME_DIR", scratch.Path().c_str());
        EXPECT_EQ(RuntimeFolder(), scratch.Path());
    }
    // The user's number is part of the name, so users sharing a parent folder get separate ones:
    // user 1000 gets dravona-1000/.
    const std::string own = scratch.Path() + "dravona-" + std::to_string(::getuid()) + "/";
    EXPECT_EQ(RuntimeFolderIn(scratch.Path()), own);
    struct stat info {};
    ASSERT_EQ(::stat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(RuntimeFolderIn(scratch.Path()), own) << "an existing folder of ours is used again";

    ::chmod(own.c_str(), 0755);
    // Mode 0755 lets other users list the folder. The call throws rather than using it.
    EXPECT_THROW(RuntimeFolderIn(scratch.Path()), EInOutError) << "others could look inside";
    ::rmdir(own.c_str());

    // A link planted where the folder should be is refused even when it points at a good folder.
    TScratchFolder elsewhere;
    ::chmod(elsewhere.Path().c_str(), 0700);
    // The trailing slash is cut off because a link cannot be created under a name ending in one.
    // The target has mode 0700, so its permissions cannot be the reason for the refusal.
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), own.substr(0, own.size() - 1).c_str()), 0);
    EXPECT_THROW(RuntimeFolderIn(scratch.Path()), EInOutError);
}

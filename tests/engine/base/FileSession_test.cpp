/*
 * Checks the life of the engine session and what it holds (memory files, last error, private
 * directory, temporary table names, passwords), then the engine's random numbers and TSystemList.
 * The session tests use a fixture and expect a session to be current when their body starts. Free
 * functions such as SetPrivateDirectory act on the current session, so a test that switches
 * sessions looks at both objects to see where a change landed. The last two tests do without the
 * fixture.
 */
#include "engine/base/FileSession.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "engine/base/EngineError.h"
#include "engine/base/SystemList.h"
#include "engine/files/FileHandler.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "tests/engine/support/EngineTestSupport.h"
#include "tests/platform/core/ScratchFolder.h"

using namespace engine;
using enginetest::ErrorCode;

namespace {

class FileSessionTest : public enginetest::EngineTest {};

// The calling thread's kernel id as decimal text. Expected names hold it between the directory and
// the counter: thread 4711 would get "47110.DAT" first.
std::string ThreadId() { return std::to_string(static_cast<long>(::syscall(SYS_gettid))); }

}  // namespace

TEST_F(FileSessionTest, StartIsOnceAndEndFreesTheSessionsMemoryFiles) {
    TFileSession* first = &GetEngineSession();
    // A start while a session is running must keep that session, so the address stays the same.
    StartEngineSession();
    EXPECT_EQ(&GetEngineSession(), first);

    std::shared_ptr<TMemoryFile> file;
    ASSERT_GT(first->MemoryFiles().CreateFile("/m/T.DAT", file), 0);
    // A weak pointer watches the file without owning it. Once the local pointer is reset, the file
    // can live on only through the session, so an expired watch proves that ending the session
    // released it.
    std::weak_ptr<TMemoryFile> watch = file;
    file.reset();
    EndEngineSession();
    EXPECT_FALSE(EngineStarted());
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ErrorCode([] { GetEngineSession(); }), kErrNotInitialized);
    StartEngineSession();
    EXPECT_EQ(GetEngineSession().MemoryFiles().Count(), 0);
}

TEST_F(FileSessionTest, FurtherSessionsHaveTheirOwnDetails) {
    TFileSession& own = GetEngineSession();
    std::unique_ptr<TFileSession> other = CreateFileSession();
    SetEngineSession(other.get());
    // Neither this call nor RaiseEngineError names a session; both work on the current one. Their
    // effects must therefore show in the second session and leave the first one blank.
    SetPrivateDirectory("/tmp/private");
    GetEngineSession().AddPassword("secret");
    EXPECT_EQ(ErrorCode([] { RaiseEngineError(kErrRead, "/o/T.DAT"); }), kErrRead);
    EXPECT_EQ(other->LastError().FileName, "/o/T.DAT");
    EXPECT_EQ(own.LastError().FileName, "");
    EXPECT_EQ(own.PrivateDirectory(), "");
    EXPECT_FALSE(own.HasPassword("secret"));

    // Freeing the current session makes the engine's own one current again.
    FreeFileSession(other);
    // The call also nulls the caller's pointer, which is why the same variable serves for the null
    // case below.
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(&GetEngineSession(), &own);
    FreeFileSession(other);  // null is allowed
}

TEST_F(FileSessionTest, TempTableNamesInThePrivateDirectory) {
    platform::testing::TScratchFolder folder;
    TFileSession& session = GetEngineSession();

    // A directory without a final separator gets one; blanks are trimmed.
    const std::string plain = folder.Path().substr(0, folder.Path().size() - 1);
    // The path goes in without its last separator and with blanks around it, yet the expected
    // names start with the full folder path.
    session.SetPrivateDirectory("  " + plain + "  ");
    const std::string first = session.TempTableName(false);
    EXPECT_EQ(first, folder.Path() + ThreadId() + "0.DAT");
    // Free until a file takes it.
    EXPECT_EQ(session.TempTableName(false), first);
    // An empty file on disk is enough to take number 0, so the next name carries 1.
    platform::testing::WriteBytes(first, "");
    EXPECT_EQ(session.TempTableName(false), folder.Path() + ThreadId() + "1.DAT");

    // In memory only memory files count, ignoring case.
    EXPECT_EQ(session.TempTableName(true), first);
    std::shared_ptr<TMemoryFile> file;
    // The file is created under the lower-case name, so number 0 counts as taken only if the
    // comparison ignores case.
    session.MemoryFiles().CreateFile(platform::AnsiLowerCase(first), file);
    EXPECT_EQ(session.TempTableName(true), folder.Path() + ThreadId() + "1.DAT");

    // An empty directory means the current one.
    session.SetPrivateDirectory("");
    const std::string current = std::filesystem::current_path().string() + "/";
    EXPECT_EQ(session.TempTableName(true).substr(0, current.size()), current);
}

TEST_F(FileSessionTest, TempTableNamesDifferBetweenThreads) {
    GetEngineSession().SetPrivateDirectory("/m");
    const std::string here = GetEngineSession().TempTableName(true);
    std::string there;
    // Session and directory are the same for both calls, so only the thread can make the names
    // differ. The join comes before the comparison, so the string is complete when it is read.
    std::thread([&] { there = GetEngineSession().TempTableName(true); }).join();
    EXPECT_NE(here, there);
}

TEST_F(FileSessionTest, Passwords) {
    TFileSession& session = GetEngineSession();
    session.AddPassword("Moon");
    session.AddPassword("Moon");
    // Additions are counted: two additions and one removal leave the password held, while the list
    // shows it once. The second removal drops it.
    session.RemovePassword("Moon");
    EXPECT_TRUE(session.HasPassword("Moon"));
    EXPECT_EQ(session.Passwords().Count(), 1);
    session.RemovePassword("Moon");
    EXPECT_FALSE(session.HasPassword("Moon"));

    session.AddPassword("Moon");
    EXPECT_FALSE(session.HasPassword("moon"));
    EXPECT_FALSE(session.HasPassword("MOON"));
    // The hexadecimal escape ends before "o", which is no hexadecimal digit, so the text is five
    // bytes with 0xAD in the middle.
    EXPECT_FALSE(session.HasPassword("Mo\xADon"));  // a soft hyphen makes another password
    // An empty password is not stored: the count stays at 1.
    session.AddPassword("");
    EXPECT_EQ(session.Passwords().Count(), 1);
    EXPECT_FALSE(session.HasPassword(""));
    session.RemoveAllPasswords();
    EXPECT_FALSE(session.HasPassword("Moon"));
}

TEST(EngineRandomGenerator, RepeatableWithASeedAndInRange) {
    SeedEngineRandom(20261214);
    std::vector<std::int32_t> first;
    for (int i = 0; i < 50; ++i) first.push_back(EngineRandom(65534));
    // The same seed must start the same sequence again, so each number is compared with the one at
    // its place in the first run.
    SeedEngineRandom(20261214);
    for (int i = 0; i < 50; ++i) {
        const std::int32_t slot = EngineRandom(65534);
        EXPECT_EQ(slot, first[static_cast<std::size_t>(i)]);
        EXPECT_GE(slot, 0);
        EXPECT_LT(slot, 65534);
    }
    EXPECT_EQ(EngineRandom(0), 0);
}

TEST(SystemList, ChecksIndexesCountsAndCapacities) {
    TSystemList<int*> list;
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&c), 1);
    list.Insert(1, &b);
    EXPECT_EQ(list.Get(1), &b);
    // The list goes from a, b, c to b, c, a: the moved item ends at index 2 and the others close
    // up.
    list.Move(0, 2);
    EXPECT_EQ(list.First(), &b);
    EXPECT_EQ(list.Last(), &a);
    EXPECT_EQ(list.IndexOf(&c), 1);
    // The comparison follows the pointers, so the order is by value. The sum 1 * 100 + 2 * 10 + 3
    // = 123 checks all three places at once.
    list.Sort([](int* const& x, int* const& y) { return *x - *y; });
    EXPECT_EQ(*list[0] * 100 + *list[1] * 10 + *list[2], 123);

    auto message = [](auto action) {
        try {
            action();
        } catch (const platform::EListError& e) {
            return e.Message();
        }
        return std::string("nothing raised");
    };
    EXPECT_EQ(message([&] { list.Get(3); }), "List index out of bounds (3)");
    EXPECT_EQ(message([&] { list.Delete(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(message([&] { list.Insert(5, &a); }), "List index out of bounds (5)");
    // Three items are held, so a capacity of 2 would cut one off and is refused.
    EXPECT_EQ(message([&] { list.SetCapacity(2); }), "List capacity out of bounds (2)");
    EXPECT_EQ(message([&] { list.SetCount(-1); }), "List count out of bounds (-1)");
    EXPECT_EQ(message([&] { list.SetCount(kMaxListSize + 1); }), "List count out of bounds (134217728)");

    // Growing from three to five items fills the new places with null.
    list.SetCount(5);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list[4], nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

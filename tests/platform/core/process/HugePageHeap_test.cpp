// A program asking for its heap in huge pages: its new heap memory comes in huge pages, unless the
// environment it was started with already chose how the C library uses them.

#include <stdlib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/process/HugePageHeap.h"
#include "platform/core/process/Process.h"
#include "tests/platform/core/FileTestSupport.h"

using namespace platform;

namespace {

class HugePageHeap : public filetest::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        if (const char* tunables = ::getenv("GLIBC_TUNABLES")) saved_ = tunables;
        ::setenv("DRAVONA_ECHO_FILE", Path("heap.out").c_str(), 1);
    }
    void TearDown() override {
        if (saved_) ::setenv("GLIBC_TUNABLES", saved_->c_str(), 1);
        else ::unsetenv("GLIBC_TUNABLES");
        ::unsetenv("DRAVONA_ECHO_FILE");
        TempFolderTest::TearDown();
    }
    std::optional<std::string> saved_;
};

TEST_F(HugePageHeap, TheHeapGrowsInHugePagesUnlessTheEnvironmentChoseOtherwise) {
    const bool possible = HugePagesAvailable();
    struct {
        const char* tunables;  // GLIBC_TUNABLES the program is started with; nullptr: unset
        bool huge;             // its heap was given room in huge pages
    } const cases[] = {
        {nullptr, possible},
        {"glibc.malloc.check=0", possible},
        // Chosen by whoever started it: left to the C library.
        {"glibc.malloc.hugetlb=0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tunables == nullptr ? "unset" : c.tunables);
        if (c.tunables == nullptr) ::unsetenv("GLIBC_TUNABLES");
        else ::setenv("GLIBC_TUNABLES", c.tunables, 1);
        std::remove(Path("heap.out").c_str());
        ASSERT_TRUE(SpawnAndWait(filetest::ProgramPath("heap_pages"), {}).Succeeded());
        const std::vector<std::string> seen = filetest::SplitAtNul(filetest::ReadWhole(Path("heap.out")));
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0], c.huge ? "huge" : "plain");
        // 16 MB of new heap written: in huge pages when it had room in them.
        if (c.huge) {
            EXPECT_GT(std::stol(seen[1]), 0);
        }
    }
}

// What the search's first big marking took new: memory backed in advance is written without a stop
// for each new page, where the same writes to new memory stop at every page.
TEST_F(HugePageHeap, MemoryBackedInAdvanceIsWrittenWithoutAStopForEachPage) {
    if (!HugePagesAvailable()) GTEST_SKIP() << "the system hands out no huge pages";
    ::unsetenv("GLIBC_TUNABLES");
    long faults[2] = {};
    for (const bool advance : {false, true}) {
        SCOPED_TRACE(advance ? "backed in advance" : "new memory");
        std::remove(Path("heap.out").c_str());
        std::vector<std::string> args;
        if (advance) args.push_back("advance");
        ASSERT_TRUE(SpawnAndWait(filetest::ProgramPath("heap_pages"), args).Succeeded());
        const std::vector<std::string> seen = filetest::SplitAtNul(filetest::ReadWhole(Path("heap.out")));
        ASSERT_EQ(seen.size(), 3u);
        ASSERT_EQ(seen[0], "huge");
        faults[advance] = std::stol(seen[2]);
    }
    // 16 MB in 2 MB pages: a stop for each of them, or none.
    EXPECT_GE(faults[false], 4);
    EXPECT_LE(faults[true], 1);
}

}  // namespace

// A rollback journal far larger than its table, opened by a process whose memory is limited: the
// journal is read a page at a time, so the table opens (a torn journal is discarded) or is
// refused with the engine's 0x2405, which the repair clears; the open never runs out of memory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/base/LittleEndian.h"
#include "engine/files/RollbackJournal.h"
#include "supervisor/repair/TableRepair.h"
#include "tests/engine/support/SampleTable.h"
#include "tests/support/TempFolder.h"

namespace {

namespace L = engine::JournalLayout;

// The journal's size: far beyond the table and beyond what the child may allocate.
constexpr std::int64_t kJournalSize = std::int64_t{1} << 30;
// What the child may map beyond what it has at the start.
constexpr std::int64_t kHeadroom = 256 << 20;

// A journal of kJournalSize bytes, a hole but for its header.
void WriteSparseJournal(const std::string& path, const std::vector<std::uint8_t>& header) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
    ASSERT_EQ(::ftruncate(fd, kJournalSize), 0);
    ::close(fd);
}

// A whole header (magic, version, checksum right) with these old lengths, one image and a body
// that fills the file.
std::vector<std::uint8_t> WholeHeader(std::int32_t oldLength) {
    std::vector<std::uint8_t> header(L::HeaderSize, 0);
    std::memcpy(header.data(), "StrataRJ", L::MagicSize);
    engine::WriteU32(header.data() + L::Version, engine::kJournalVersion);
    for (std::size_t n = 0; n < engine::kJournalFiles; ++n)
        engine::WriteU32(header.data() + L::OldLengths + 4 * n, static_cast<std::uint32_t>(oldLength));
    engine::WriteU32(header.data() + L::ImageCount, 1);
    engine::WriteU32(header.data() + L::BodyLength, static_cast<std::uint32_t>(kJournalSize - L::HeaderSize));
    engine::WriteU32(header.data() + L::BodyChecksum, 0x12345678);
    engine::WriteU32(header.data() + L::HeaderChecksum, engine::JournalChecksum(header.data(), L::HeaderChecksum));
    return header;
}

std::int64_t MappedBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
    return 0;
}

// What opening the table does in a child limited to kHeadroom more memory: "opened",
// "refused <code>", then, after a refusal, "repaired" and "opened" again; "out of memory" or
// another failure's text where one comes.
std::string OpenUnderMemoryLimit(const std::string& table) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::string said;
        const rlimit limit{static_cast<rlim_t>(MappedBytes() + kHeadroom), static_cast<rlim_t>(MappedBytes() + kHeadroom)};
        ::setrlimit(RLIMIT_AS, &limit);
        engine::StartEngineSession();
        const auto open = [&] {
            enginetest::TTableFiles t = enginetest::MakeTableFiles(table, false);
            t.Data->Open();
            t.Data->Close();
        };
        try {
            try {
                open();
                said = "opened";
            } catch (const engine::EStrataEngineError& e) {
                said = "refused " + std::to_string(e.Code());
                engine::TDataFile file;
                file.SetFileName(table);
                file.SetExclusive(true);
                supervisor::repair::RepairFiles(file);
                open();
                said += ", repaired, opened";
            }
        } catch (const std::bad_alloc&) {
            said += said.empty() ? "out of memory" : ", out of memory";
        } catch (const std::exception& e) {
            said += std::string(said.empty() ? "" : ", ") + e.what();
        }
        engine::EndEngineSession();
        [[maybe_unused]] const auto written = ::write(out[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) said += " (the child died)";
    return said;
}

TEST(OversizedJournal, OpensOrIsRefusedUnderAMemoryLimitAndTheRepairClearsARefusal) {
    testsupport::TTempFolder folder("oversized-journal");
    const std::string table = folder.path + "Diary";
    enginetest::BuildSampleTable(table, 40);
    const auto tableBytes = static_cast<std::int32_t>(std::filesystem::file_size(table + ".DAT"));

    std::vector<std::uint8_t> garbage(L::HeaderSize, 0x5A);
    struct TCase {
        const char* What;
        std::vector<std::uint8_t> Header;
        const char* Expected;
    };
    const TCase cases[] = {
        // Torn while written: discarded after its header is read.
        {"a header that is not whole", garbage, "opened"},
        // Whole, but its body is larger than the table's three files were: it cannot be right.
        {"a whole header declaring more than the table held", WholeHeader(tableBytes),
         "refused 9221, repaired, opened"},
        // Old lengths large enough for the body: the body is read to its end and fails its
        // checksum.
        {"a whole header over a body that fails its checksum", WholeHeader(0x7FFF0000), "opened"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<std::uint8_t> before = enginetest::ReadFileBytes(table + ".DAT");
        WriteSparseJournal(table + engine::kJournalExtension, c.Header);
        EXPECT_EQ(OpenUnderMemoryLimit(table), c.Expected);
        // The journal goes with the open or the repair, and a journal not applied changes no
        // record.
        EXPECT_FALSE(std::filesystem::exists(table + engine::kJournalExtension));
        if (std::string(c.Expected) == "opened") {
            EXPECT_EQ(enginetest::ReadFileBytes(table + ".DAT"), before);
        }
    }
}

}  // namespace

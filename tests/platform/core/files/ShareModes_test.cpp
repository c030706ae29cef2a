// Share modes: which opens exclude which, and that no handle can truncate, replace or delete a
// file that another handle holds.

#include <cstdio>

#include "tests/platform/core/FileTestSupport.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/WinFile.h"

using namespace platform;
using filetest::PeerAnswer;

namespace {

// One row gives both sides of a clash and one expected result. The test replays it three ways:
// peer first, this process first, and two handles of this process. A row therefore states a rule
// that must hold whichever side opens first.
struct TShareCase {
    const char* peerAccess;  // how the peer holds the file
    const char* peerShare;
    TFileAccess access;      // how this process then asks for it
    TFileShare share;
    TFileErrorKind expected;
};

// Two opens can live together only when both are shared; the access asked for plays no part. Even
// two readers clash when one is exclusive, as in the third row, and a shared writer beside another
// shared writer is fine, as in the first.
const TShareCase kShareCases[] = {
    {"rw", "shared", TFileAccess::ReadWrite, TFileShare::DenyNone, TFileErrorKind::None},
    {"r", "shared", TFileAccess::Read, TFileShare::DenyNone, TFileErrorKind::None},
    {"r", "shared", TFileAccess::Read, TFileShare::Exclusive, TFileErrorKind::SharingViolation},
    {"rw", "shared", TFileAccess::ReadWrite, TFileShare::Exclusive, TFileErrorKind::SharingViolation},
    {"rw", "exclusive", TFileAccess::Read, TFileShare::DenyNone, TFileErrorKind::SharingViolation},
    {"r", "exclusive", TFileAccess::ReadWrite, TFileShare::DenyNone, TFileErrorKind::SharingViolation},
    {"rw", "exclusive", TFileAccess::ReadWrite, TFileShare::Exclusive, TFileErrorKind::SharingViolation},
};

using ShareModes = filetest::TempFolderTest;

TEST_F(ShareModes, OpensAgainstThePeerAndAgainstASecondHandle) {
    std::string table = Make("Journal.DAT");
    filetest::TPeer peer;
    for (const TShareCase& c : kShareCases) {
        SCOPED_TRACE(std::string("peer holds ") + c.peerAccess + " " + c.peerShare);
        // Against the peer process.
        ASSERT_EQ(peer.Ask(std::string("open ") + c.peerAccess + " " + c.peerShare + " " + table), "ok");
        TWinFile mine;
        EXPECT_EQ(mine.Open(table, c.access, c.share).Kind(), c.expected);
        // In the five refused rows nothing is open here, so Close must be harmless on a handle
        // whose Open failed.
        mine.Close();
        // The reverse: this process holds, the peer asks.
        ASSERT_EQ(peer.Ask("close"), "ok");
        // The peer has let go, so this open must succeed in every row, the exclusive ones
        // included.
        ASSERT_TRUE(mine.Open(table, c.access, c.share).Ok());
        EXPECT_EQ(peer.Ask(std::string("open ") + c.peerAccess + " " + c.peerShare + " " + table),
                  PeerAnswer(c.expected));
        mine.Close();
        // The peer must answer "ok" even in the rows where its own open was just refused and it
        // holds nothing.
        ASSERT_EQ(peer.Ask("close"), "ok");
        // Two handles of this process.
        TWinFile first;
        // Both handles end with the loop pass. The next row's first peer open expects "ok", so
        // destroying a TWinFile has to release its share.
        TWinFile second;
        // The peer's words become this process's enums. The texts are wrapped in std::string
        // because comparing two const char pointers would compare addresses. Any word other than
        // "r" counts as ReadWrite, and any other than "shared" as Exclusive.
        ASSERT_TRUE(first.Open(table, std::string(c.peerAccess) == "r" ? TFileAccess::Read : TFileAccess::ReadWrite,
                               std::string(c.peerShare) == "shared" ? TFileShare::DenyNone : TFileShare::Exclusive)
                        .Ok());
        EXPECT_EQ(second.Open(table, c.access, c.share).Kind(), c.expected);
    }
}

TEST_F(ShareModes, HeldFileCannotBeTruncatedReplacedOrDeleted) {
    const std::string contents = "header and records";
    std::string table = Make("Journal.DAT", contents);
    Make("Other.DAT", "other");
    filetest::TPeer peer;
    ASSERT_EQ(peer.Ask("open r shared " + table), "ok");

    TWinFile creator;
    EXPECT_EQ(creator.Create(table).Kind(), TFileErrorKind::SharingViolation);
    // The same creator object is used again further down, so a refused Create must leave it closed
    // and reusable.
    EXPECT_FALSE(creator.IsOpen());
    EXPECT_EQ(DeleteFile(table).Kind(), TFileErrorKind::SharingViolation);
    EXPECT_EQ(RenameFile(table, Path("Moved.DAT")).Kind(), TFileErrorKind::SharingViolation);
    EXPECT_EQ(CopyFile(Path("Other.DAT"), table, false).Kind(), TFileErrorKind::SharingViolation);
    // The error kind alone is not enough: a Create or CopyFile that truncated first and looked for
    // holders afterwards would return the same error but leave the table empty.
    EXPECT_EQ(filetest::ReadWhole(table), contents);
    EXPECT_FALSE(FileExists(Path("Moved.DAT")));

    // A handle of this process protects the file just the same.
    ASSERT_EQ(peer.Ask("close"), "ok");
    TWinFile holder;
    ASSERT_TRUE(holder.Open(table, TFileAccess::Read, TFileShare::DenyNone).Ok());
    EXPECT_EQ(creator.Create(table).Kind(), TFileErrorKind::SharingViolation);
    EXPECT_EQ(DeleteFile(table).Kind(), TFileErrorKind::SharingViolation);
    EXPECT_EQ(filetest::ReadWhole(table), contents);

    // With the last holder gone the same Create succeeds, which shows the refusals came from the
    // open handle and not from the file.
    holder.Close();
    EXPECT_TRUE(creator.Create(table).Ok());
    EXPECT_EQ(filetest::ReadWhole(table), "");
    // The creator holds it exclusively now; the peer cannot even read it.
    EXPECT_EQ(peer.Ask("open r shared " + table), PeerAnswer(TFileErrorKind::SharingViolation));
}

TEST_F(ShareModes, SharedCreateLetsOthersOpenShared) {
    std::string table = Path("Fresh.DAT");
    TWinFile creator;
    // The creator stays open while the peer asks, so it is the DenyNone passed here that lets the
    // peer in.
    ASSERT_TRUE(creator.Create(table, TFileShare::DenyNone).Ok());
    filetest::TPeer peer;
    EXPECT_EQ(peer.Ask("open rw shared " + table), "ok");
}

TEST_F(ShareModes, OpenerRacingAReplacementEndsOnTheNewFileOrIsRefused) {
    std::string table = Make("Journal.DAT", "old");
    Make("replacement", "new");
    int replacements = 0;
    {
        // The name is pointed at another file after the open, before the identity check.
        TFileFaults faults;
        // Only the first call swaps the file, since the rename uses up "replacement". The open
        // first gets "old", the check finds that the name now means another file, and the next
        // attempt must end on "new".
        faults.BeforeIdentityCheck = [&](const std::string&) {
            if (replacements++ == 0) std::rename(Path("replacement").c_str(), table.c_str());
        };
        TFileFaultScope scope(std::move(faults));
        TWinFile file;
        ASSERT_TRUE(file.Open(table, TFileAccess::Read, TFileShare::DenyNone).Ok());
        char buffer[8] = {};
        std::size_t done = 0;
        ASSERT_TRUE(file.Read(buffer, sizeof buffer, done).Ok());
        EXPECT_EQ(std::string(buffer, done), "new");
    }
    {
        // A name that keeps changing is refused rather than followed for ever.
        int round = 0;
        TFileFaults faults;
        faults.BeforeIdentityCheck = [&](const std::string& path) {
            // Each rename consumes its source, so every call needs a fresh file: next0, next1 and
            // so on. The name therefore never matches what was just opened, and Open has to give
            // up after a finite number of tries.
            std::string next = Path("next" + std::to_string(round++));
            filetest::WriteWhole(next, "again");
            std::rename(next.c_str(), path.c_str());
        };
        TFileFaultScope scope(std::move(faults));
        TWinFile file;
        EXPECT_EQ(file.Open(table, TFileAccess::Read, TFileShare::DenyNone).Kind(), TFileErrorKind::SharingViolation);
        EXPECT_FALSE(file.IsOpen());
    }
}

}  // namespace

// A folder put in the place of another whole: by the exchange, by the two renames where the file
// system cannot exchange, or where none stood; given up, it leaves the old folder as it was; the
// clean-up after a kill completes what the marker allows and leaves alone what is not its own.
// The kills themselves, at every step, are tried with real processes in the restore's tests.
#include "platform/core/files/FolderReplacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/files/FileSystem.h"
#include "platform/core/files/WinFile.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// path below folder -> bytes ("/" for a folder).
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> result;
    if (!fs::exists(folder)) return result;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        if (e.is_directory()) {
            result[name] = "/";
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            result[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return result;
}

// The names in folder that begin with a dot.
std::vector<std::string> Hidden(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
}

class FolderReplacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp.Write("users/Anna/old.txt", "old");
        temp.Write("users/Anna/Journal/j.DAT", "old journal");
    }
    void TearDown() override { platform::ClearFolderReplaceFaults(); }
    std::string Users() const { return temp.path + "users"; }
    std::string Anna() const { return temp.path + "users/Anna"; }
    // Begins a replacement of Anna and writes the new folder's files.
    void Fill(platform::TFolderReplacement& replacement, const std::string& target) {
        ASSERT_EQ(replacement.Begin(target), 0);
        std::ofstream(replacement.NewFolder() + "/new.txt") << "new";
        fs::create_directory(replacement.NewFolder() + "/Journal");
        std::ofstream(replacement.NewFolder() + "/Journal/j.DAT") << "new journal";
    }
    const std::map<std::string, std::string> kNew{{"new.txt", "new"}, {"Journal", "/"}, {"Journal/j.DAT", "new journal"}};
    const std::map<std::string, std::string> kOld{{"old.txt", "old"}, {"Journal", "/"}, {"Journal/j.DAT", "old journal"}};

    testsupport::TTempFolder temp{"folder_replace"};
};

TEST_F(FolderReplacementTest, CommitPutsTheNewFolderInPlaceWholeAndLeavesNoWorkFolder) {
    struct TCase {
        const char* Why;
        bool NoExchange;
        bool TargetExists;
        std::vector<std::string> Steps;
    };
    for (const TCase& c : std::vector<TCase>{
             {"exchange", false, true, {"work-made", "synced", "marker-written", "exchanged", "in-place", "removing-old", "done"}},
             {"two renames", true, true,
              {"work-made", "synced", "marker-written", "set-aside", "exchanged", "in-place", "removing-old", "done"}},
             {"no folder stood there", false, false, {"work-made", "synced", "marker-written", "moved-in", "in-place", "done"}},
         }) {
        if (!c.TargetExists) fs::remove_all(Anna());
        std::vector<std::string> steps;
        platform::TFolderReplaceFaults faults;
        faults.NoExchange = c.NoExchange;
        faults.AtStep = [&](const std::string& step) { steps.push_back(step); };
        platform::SetFolderReplaceFaults(faults);
        {
            platform::TFolderReplacement replacement;
            Fill(replacement, Anna());
            EXPECT_EQ(replacement.Commit(), 0) << c.Why;
        }
        EXPECT_EQ(Contents(Anna()), kNew) << c.Why;
        EXPECT_EQ(steps, c.Steps) << c.Why;
        EXPECT_TRUE(Hidden(Users()).empty()) << c.Why;
        struct stat info {};
        ::stat(Anna().c_str(), &info);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << c.Why;
        // The next case starts from the old folder again.
        fs::remove_all(Anna());
        SetUp();
    }
}

TEST_F(FolderReplacementTest, AGivenUpReplacementLeavesTheOldFolderAndNoWorkFolder) {
    {
        platform::TFolderReplacement replacement;
        Fill(replacement, Anna());
        EXPECT_EQ(Hidden(Users()).size(), 1u);
    }
    EXPECT_EQ(Contents(Anna()), kOld);
    EXPECT_TRUE(Hidden(Users()).empty());
}

// The states a kill can leave, made by hand: the clean-up completes the second rename where the
// marker was written and the target is gone, and otherwise removes the work folder, so that the
// target is the old folder or the new one whole.
TEST_F(FolderReplacementTest, TheCleanUpCompletesOrUndoesWhatAKillLeft) {
    auto work = [&](const std::string& name, bool marker, bool fresh, bool old) {
        const std::string folder = Users() + "/" + name;
        fs::create_directories(folder);
        if (marker) std::ofstream(folder + "/target") << "Anna\n";
        if (fresh) {
            fs::create_directories(folder + "/new/Journal");
            std::ofstream(folder + "/new/new.txt") << "new";
            std::ofstream(folder + "/new/Journal/j.DAT") << "new journal";
        }
        if (old) fs::rename(Anna(), folder + "/old");
    };
    struct TCase {
        const char* Why;
        bool Marker, Fresh, Old;
        bool TargetAfter;  // true: the new folder, false: the old one
    };
    for (const TCase& c : std::vector<TCase>{
             {"killed while the new folder was built", false, true, false, false},
             {"killed after the marker, before the exchange", true, true, false, false},
             {"killed between the two renames", true, true, true, true},
         }) {
        work(".replace-4242-0", c.Marker, c.Fresh, c.Old);
        EXPECT_EQ(platform::FinishFolderReplacements(Users()), 1) << c.Why;
        EXPECT_EQ(Contents(Anna()), c.TargetAfter ? kNew : kOld) << c.Why;
        EXPECT_TRUE(Hidden(Users()).empty()) << c.Why;
        fs::remove_all(Anna());
        SetUp();
    }
    // Killed after the exchange: the old folder waits in the work folder under "new".
    work(".replace-4242-1", true, false, false);
    fs::rename(Anna(), Users() + "/.replace-4242-1/new");
    temp.Write("users/Anna/new.txt", "new");
    EXPECT_EQ(platform::FinishFolderReplacements(Users()), 1);
    EXPECT_EQ(Contents(Anna()), (std::map<std::string, std::string>{{"new.txt", "new"}}));
    EXPECT_TRUE(Hidden(Users()).empty());
}

TEST_F(FolderReplacementTest, TheCleanUpLeavesWhatIsNotALeftOverOfAKilledReplacement) {
    // A replacement at work (its lock held), a user named like a work folder, a name that only
    // begins like one.
    platform::TFolderReplacement live;
    Fill(live, Anna());
    temp.Write("users/.replace-12-3/Journal/Journal.DAT", "a user's");
    temp.Write("users/.replace-12-x/new/a.txt", "not a work folder");
    const auto before = Contents(Users());
    EXPECT_EQ(platform::FinishFolderReplacements(Users()), 0);
    EXPECT_EQ(Contents(Users()), before);
    EXPECT_EQ(live.Commit(), 0);
    EXPECT_EQ(Contents(Anna()), kNew);
}

TEST_F(FolderReplacementTest, ATargetRemovedMeanwhileGetsTheNewFolder) {
    platform::TFolderReplacement replacement;
    Fill(replacement, Anna());
    fs::remove_all(Anna());
    EXPECT_EQ(replacement.Commit(), 0);
    EXPECT_EQ(Contents(Anna()), kNew);
    EXPECT_TRUE(Hidden(Users()).empty());
}

TEST(FoldedNameTest, NamesMeetWhenTheyDifferOnlyInLetterCase) {
    struct TCase {
        std::string A, B;
        bool Same;
    };
    for (const TCase& c : std::vector<TCase>{
             {"Journal.DAT", "JOURNAL.dat", true},
             {"\xCE\xA9.jpg", "\xCF\x89.JPG", true},            // Ω and ω
             {"\xCE\xA9.jpg", "\xD0\x96.jpg", false},           // Ω and Ж
             {"\xD0\x96.jpg", "\xD0\xB6.jpg", true},            // Ж and ж
             {"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9T\xC3\x89.TXT", true},  // Été and éTÉ
             {"e\xCC\x81te\xCC\x81.txt", "\xC3\xA9t\xC3\xA9.txt", false},  // decomposed é is another name
             {"Stra\xC3\x9F" "e", "STRASSE", false},            // ß folds simply, to itself
             {"\xFF" "a", "\xFF" "A", true},                    // a byte that is no UTF-8 stays
             {"\xFF" "a", "\xFE" "a", false},
         })
        EXPECT_EQ(platform::FoldedName(c.A) == platform::FoldedName(c.B), c.Same) << c.A << " " << c.B;
    EXPECT_EQ(platform::FoldedName("\xCE\xA9" "A\xC3\x84"), "\xCF\x89" "a\xC3\xA4");  // ΩAÄ -> ωaä
}

TEST(CheckNotHeldTest, AFileAnyHandleHoldsIsNotFree) {
    testsupport::TTempFolder temp("not_held");
    temp.Write("a.DAT", "a");
    const std::string path = temp.path + "a.DAT";
    EXPECT_TRUE(platform::CheckNotHeld(path, "a.DAT").Ok());
    {
        platform::TWinFile holder;
        ASSERT_TRUE(holder.Open(path, platform::TFileAccess::Read, platform::TFileShare::DenyNone).Ok());
        const platform::TFileStatus held = platform::CheckNotHeld(path, "a.DAT");
        EXPECT_EQ(held.Kind(), platform::TFileErrorKind::SharingViolation);
        EXPECT_NE(held.Message().find("a.DAT"), std::string::npos);
    }
    EXPECT_TRUE(platform::CheckNotHeld(path, "a.DAT").Ok());
}

}  // namespace

// A folder put in the place of another whole: by the exchange, by the two renames where the file
// system cannot exchange, or where none stood; given up, it leaves the old folder as it was. A
// replacement killed at any step, and the clean-up after it killed at any of its own, leave the old
// folder or the new one whole once a clean-up has run to its end; the clean-up completes only work
// folders it can show a replacement made, and keeps a work folder whole when its completing move
// fails. Killed with real processes (tests/support/KilledReplacement.h).
#include "platform/core/files/FolderReplacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/files/FileSystem.h"
#include "platform/core/files/WinFile.h"
#include "tests/support/AsUser.h"
#include "tests/support/KilledReplacement.h"
#include "tests/platform/core/FileTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

using TContents = std::map<std::string, std::string>;

// The names in folder that begin with a dot.
std::vector<std::string> Hidden(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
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
    std::string Records() const { return temp.path + "records"; }
    // Begins a replacement of Anna and writes the new folder's files.
    void Fill(platform::TFolderReplacement& replacement, const std::string& target) {
        ASSERT_EQ(replacement.Begin(target, Records()), 0);
        for (const auto& [path, bytes] : kNew) {
            if (bytes == "/") fs::create_directory(replacement.NewFolder() + "/" + path);
            else std::ofstream(replacement.NewFolder() + "/" + path) << bytes;
        }
    }
    // A replacement of Anna killed at step.
    void KillAt(const std::string& step, bool exchange) {
        ASSERT_TRUE(testsupport::ReplaceFolderKilledAt(Anna(), Records(), {{"new.txt", "new"}, {"Journal/j.DAT", "new journal"}},
                                                       step, exchange))
            << step;
    }
    // The one work folder left in the users folder.
    std::string Work() const {
        const auto hidden = Hidden(Users());
        return hidden.size() == 1 ? Users() + "/" + hidden.front() : std::string();
    }
    // Puts Anna's old folder back and removes every work folder and record.
    void Reset() {
        fs::remove_all(Users());
        fs::remove_all(Records());
        SetUp();
    }
    // Nothing of a replacement is left: no work folder, no record.
    void ExpectNothingLeft(const std::string& why) {
        EXPECT_EQ(Hidden(Users()), std::vector<std::string>{}) << why;
        EXPECT_TRUE(!fs::exists(Records()) || fs::is_empty(Records())) << why;
    }

    const TContents kNew{{"new.txt", "new"}, {"Journal", "/"}, {"Journal/j.DAT", "new journal"}};
    const TContents kOld{{"old.txt", "old"}, {"Journal", "/"}, {"Journal/j.DAT", "old journal"}};

    testsupport::TTempFolder temp{"folder_replace"};
};

TEST_F(FolderReplacementTest, CommitPutsTheNewFolderInPlaceWholeAndLeavesNoWorkFolder) {
    const std::vector<std::string> removal = {"removing-old", "old-removed", "marker-removed", "work-removed", "done"};
    struct TCase {
        const char* Why;
        bool NoExchange;
        bool TargetExists;
        std::vector<std::string> Steps;
    };
    for (const TCase& c : std::vector<TCase>{
             {"exchange", false, true, {"work-made", "synced", "marker-written", "exchanged", "in-place"}},
             {"two renames", true, true, {"work-made", "synced", "marker-written", "set-aside", "exchanged", "in-place"}},
             {"no folder stood there", false, false, {"work-made", "synced", "marker-written", "moved-in", "in-place"}},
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
        EXPECT_EQ(filetest::FolderContents(Anna()), kNew) << c.Why;
        std::vector<std::string> expected = c.Steps;
        // An old folder that was there is removed name by name; a new folder that moved in leaves
        // nothing to remove.
        expected.insert(expected.end(), removal.begin() + (c.TargetExists ? 0 : 1), removal.end());
        EXPECT_EQ(steps, expected) << c.Why;
        ExpectNothingLeft(c.Why);
        struct stat info {};
        ::stat(Anna().c_str(), &info);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << c.Why;
        Reset();
    }
}

TEST_F(FolderReplacementTest, AGivenUpReplacementLeavesTheOldFolderAndNoWorkFolder) {
    {
        platform::TFolderReplacement replacement;
        Fill(replacement, Anna());
        EXPECT_EQ(Hidden(Users()).size(), 1u);
        EXPECT_FALSE(fs::is_empty(Records()));
    }
    EXPECT_EQ(filetest::FolderContents(Anna()), kOld);
    ExpectNothingLeft("given up");
}

// A replacement killed at each step, on both paths: once the clean-up has run, the target is the
// old folder or the new one, whole, and nothing of the replacement is left.
TEST_F(FolderReplacementTest, KilledAtAnyStepTheCleanUpLeavesTheOldFolderOrTheNewOneWhole) {
    struct TCase {
        const char* Step;
        bool Exchange;  // false: two renames
        bool New;       // what the target is afterwards
    };
    for (const TCase& c : std::vector<TCase>{
             {"work-made", true, false},      {"synced", true, false},         {"marker-written", true, false},
             {"exchanged", true, true},       {"in-place", true, true},        {"removing-old", true, true},
             {"old-removed", true, true},     {"marker-removed", true, true},  {"work-removed", true, true},
             {"marker-written", false, false}, {"set-aside", false, true},     {"exchanged", false, true},
             {"in-place", false, true},       {"removing-old", false, true},   {"old-removed", false, true},
             {"marker-removed", false, true}, {"work-removed", false, true},
         }) {
        const std::string why = std::string(c.Step) + (c.Exchange ? "" : " (two renames)");
        KillAt(c.Step, c.Exchange);
        platform::FinishFolderReplacements(Users(), Records());
        EXPECT_EQ(filetest::FolderContents(Anna()), c.New ? kNew : kOld) << why;
        ExpectNothingLeft(why);
        Reset();
    }
}

// The clean-up killed at each of its steps, after a replacement killed once the new folder was in
// place (or between the two renames): the marker stays for as long as anything of the old folder
// is left, and the next clean-up finishes the work.
TEST_F(FolderReplacementTest, ACleanUpKilledAtAnyStepIsFinishedByTheNext) {
    struct TCase {
        const char* Step;
        bool Exchange;
    };
    for (const TCase& c : std::vector<TCase>{
             {"finish-removing-old", true},  {"finish-old-removed", true}, {"finish-marker-removed", true},
             {"finish-work-removed", true},  {"finish-moved-in", false},   {"finish-removing-old", false},
             {"finish-old-removed", false},  {"finish-marker-removed", false}, {"finish-work-removed", false},
         }) {
        const std::string why = std::string(c.Step) + (c.Exchange ? "" : " (two renames)");
        KillAt(c.Exchange ? "exchanged" : "set-aside", c.Exchange);
        const std::string work = Work();
        ASSERT_TRUE(testsupport::FinishReplacementsKilledAt(Users(), Records(), c.Step)) << why;
        if (fs::exists(work + "/new") || fs::exists(work + "/old")) {
            EXPECT_TRUE(fs::exists(work + "/target")) << why;
        }
        platform::FinishFolderReplacements(Users(), Records());
        EXPECT_EQ(filetest::FolderContents(Anna()), kNew) << why;
        ExpectNothingLeft(why);
        Reset();
    }
}

// A work folder that holds the old folder and no marker (as a clean-up that removed the marker
// first left it): beside a whole target it is the leftover of a finished replacement and goes;
// without a target the old folder goes back.
TEST_F(FolderReplacementTest, TheOldFolderWithoutAMarkerGoesOrGoesBack) {
    for (const bool targetStands : {true, false}) {
        KillAt("in-place", false);
        ASSERT_EQ(filetest::FolderContents(Work() + "/old"), kOld);
        fs::remove(Work() + "/target");
        if (!targetStands) fs::remove_all(Anna());
        EXPECT_EQ(platform::FinishFolderReplacements(Users(), Records()).Removed, 1) << targetStands;
        EXPECT_EQ(filetest::FolderContents(Anna()), targetStands ? kNew : kOld) << targetStands;
        ExpectNothingLeft(targetStands ? "target stands" : "no target");
        Reset();
    }
}

// The completing move fails (the users folder cannot be written): the work folder keeps the new
// folder and the old one whole, and the clean-up names the target and the work folder.
TEST_F(FolderReplacementTest, ACompletingMoveThatFailsKeepsTheWorkFolderWholeAndIsReported) {
    KillAt("set-aside", false);
    const std::string work = Work();
    ASSERT_FALSE(fs::exists(Anna()));
    // Run as the user nobody when the suite runs as root, whom the folder's mode stops.
    ASSERT_EQ(::chmod(temp.path.c_str(), 0755), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(std::system(("chown -R 65534:65534 '" + Users() + "' '" + Records() + "'").c_str()), 0);
    }
    ASSERT_EQ(::chmod(Users().c_str(), 0500), 0);
    const std::string outcome = testsupport::AsOrdinaryUser([&] {
        const platform::TReplacementCleanUp cleanUp = platform::FinishFolderReplacements(Users(), Records());
        std::string said = "removed " + std::to_string(cleanUp.Removed);
        for (const auto& left : cleanUp.Unfinished)
            said += "; " + left.Target + " " + left.Work + " " + std::to_string(left.Error) + ": " +
                    platform::UnfinishedReplacementText(left);
        return said;
    });
    ::chmod(Users().c_str(), 0700);
    EXPECT_EQ(outcome, "removed 0; " + Anna() + " " + work + " " + std::to_string(EACCES) +
                           ": A restore of " + Anna() + " that ended early could not be completed: Access is denied. "
                           "Nothing was removed: the restored files and the old ones are kept in " + work + ".");
    EXPECT_EQ(filetest::FolderContents(work + "/new"), kNew);
    EXPECT_EQ(filetest::FolderContents(work + "/old"), kOld);
    EXPECT_TRUE(fs::exists(work + "/target"));
    // Once the folder can be written again (and is the test's own again), the next clean-up
    // completes it.
    if (::geteuid() == 0) {
        ASSERT_EQ(std::system(("chown -R 0:0 '" + Users() + "' '" + Records() + "'").c_str()), 0);
    }
    platform::FinishFolderReplacements(Users(), Records());
    EXPECT_EQ(filetest::FolderContents(Anna()), kNew);
}

// Work folders that no replacement of this user's can be shown to have made are left as they
// are: planted by hand (as an archive of a user named like one could once plant it), with an
// owner that names no record, or one whose record names another work folder. Only an empty one,
// which holds nothing, goes.
TEST_F(FolderReplacementTest, TheCleanUpTrustsOnlyWorkFoldersItCanShowItMade) {
    // A real work folder, killed between the two renames, to copy its owner from.
    KillAt("set-aside", false);
    const std::string real = Work();
    auto plant = [&](const std::string& name, const std::string& owner) {
        temp.Write("users/" + name + "/target", "Victim\n");
        temp.Write("users/" + name + "/new/Journal/Journal.DAT", "planted");
        if (!owner.empty()) temp.Write("users/" + name + "/owner", owner);
    };
    plant(".replace-999999-0", "");
    plant(".replace-999999-1", std::string(32, 'a') + "\n");
    plant(".replace-999999-2", temp.Read(real.substr(temp.path.size()) + "/owner"));
    fs::create_directories(Users() + "/.replace-999999-3");
    const TContents planted = filetest::FolderContents(Users() + "/.replace-999999-2");

    const platform::TReplacementCleanUp cleanUp = platform::FinishFolderReplacements(Users(), Records());
    EXPECT_EQ(cleanUp.Removed, 2);  // the real one, completed, and the empty one
    EXPECT_TRUE(cleanUp.Unfinished.empty());
    EXPECT_EQ(filetest::FolderContents(Anna()), kNew);
    EXPECT_FALSE(fs::exists(Users() + "/Victim"));
    EXPECT_EQ(Hidden(Users()), (std::vector<std::string>{".replace-999999-0", ".replace-999999-1", ".replace-999999-2"}));
    for (const char* name : {".replace-999999-0", ".replace-999999-1", ".replace-999999-2"})
        EXPECT_EQ(filetest::FolderContents(Users() + "/" + name).count("new/Journal/Journal.DAT"), 1u) << name;
    EXPECT_EQ(filetest::FolderContents(Users() + "/.replace-999999-2"), planted);
}

TEST_F(FolderReplacementTest, TheCleanUpLeavesWhatIsNotALeftOverOfAKilledReplacement) {
    // A replacement at work (its lock held), a user named like a work folder, a name that only
    // begins like one.
    platform::TFolderReplacement live;
    Fill(live, Anna());
    temp.Write("users/.replace-12-3/Journal/Journal.DAT", "a user's");
    temp.Write("users/.replace-12-x/new/a.txt", "not a work folder");
    const auto before = filetest::FolderContents(Users());
    EXPECT_EQ(platform::FinishFolderReplacements(Users(), Records()).Removed, 0);
    EXPECT_EQ(filetest::FolderContents(Users()), before);
    EXPECT_EQ(live.Commit(), 0);
    EXPECT_EQ(filetest::FolderContents(Anna()), kNew);
}

TEST_F(FolderReplacementTest, ATargetRemovedMeanwhileGetsTheNewFolder) {
    platform::TFolderReplacement replacement;
    Fill(replacement, Anna());
    fs::remove_all(Anna());
    EXPECT_EQ(replacement.Commit(), 0);
    EXPECT_EQ(filetest::FolderContents(Anna()), kNew);
    ExpectNothingLeft("target removed");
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

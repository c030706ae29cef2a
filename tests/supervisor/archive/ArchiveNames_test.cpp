// The names of an archive: nested names up to the limit and not one level more, directories
// declaring more entries or bytes than the limits are refused before they are read, names outside
// Windows-1252 come back with every character and meet the user's own names by Unicode case,
// and every refusal says what is wrong and that nothing was changed, counted in three forms.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "supervisor/archive/ArchiveTexts.h"
#include "supervisor/archive/UserArchive.h"
#include "tests/support/TempFolder.h"
#include "tests/supervisor/support/FolderSnapshot.h"

namespace {

namespace fs = std::filesystem;
using supervisor::TArchiveVerdict;
using supervisor::TUnzipOutcome;

// An archive of these files (name -> bytes), names as given, flagged UTF-8 where they are not ASCII.
void MakeZip(const std::string& file, const std::vector<std::pair<std::string, std::string>>& files) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(z);
    for (const auto& [name, bytes] : files) {
        zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

std::string LE(std::uint64_t value, int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// An archive of nothing but its end records, declaring entries and a directory of bytes (zip64).
std::string DirectoryEnd(std::uint64_t entries, std::uint64_t bytes) {
    const std::string end64 = LE(0x06064b50, 4) + LE(44, 8) + LE(45, 2) + LE(45, 2) + LE(0, 4) + LE(0, 4) + LE(entries, 8) +
                              LE(entries, 8) + LE(bytes, 8) + LE(0, 8);
    const std::string locator = LE(0x07064b50, 4) + LE(0, 4) + LE(0, 8) + LE(1, 4);
    const std::string end = LE(0x06054b50, 4) + LE(0, 2) + LE(0, 2) + LE(0xFFFF, 2) + LE(0xFFFF, 2) + LE(0xFFFFFFFF, 4) +
                            LE(0xFFFFFFFF, 4) + LE(0, 2);
    return end64 + locator + end;
}

// A name nested in depth folders: "Anna/d/d/.../f".
std::string Nested(int depth) {
    std::string name = "Anna/";
    for (int i = 1; i < depth; ++i) name += "d/";
    return name + "f";
}

class ArchiveNamesTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(users); }
    testsupport::TTempFolder temp{"archive_names"};
    const std::string users = temp.path + "users/";
    const std::string zip = temp.path + "a.zip";
};

TEST_F(ArchiveNamesTest, NamesNestedBeyondTheLimitAreRefusedBeforeAnythingIsRead) {
    MakeZip(zip, {{Nested(128), "deep"}});
    const auto at = supervisor::RestoreUser(zip, users);
    ASSERT_EQ(at.Outcome, TUnzipOutcome::Done) << supervisor::RestoreFailureText(at);
    EXPECT_EQ(temp.Read("users/" + Nested(128)), "deep");

    fs::remove_all(users + "Anna");
    for (int depth : {129, 32700}) {
        MakeZip(zip, {{"Anna/a.txt", "a"}, {Nested(depth), "too deep"}});
        const auto refused = supervisor::RestoreUser(zip, users);
        EXPECT_EQ(refused.Outcome, TUnzipOutcome::Refused) << depth;
        EXPECT_EQ(refused.Check.Verdict, TArchiveVerdict::TooDeep) << depth;
        EXPECT_EQ(supervisor::RestoreFailureText(refused),
                  "The chosen file doesn't look right. It holds names nested in more than 128 folders. Please verify if "
                  "this is the correct file. Nothing was changed.");
        EXPECT_TRUE(fs::is_empty(users)) << depth;
    }
}

TEST_F(ArchiveNamesTest, ADirectoryDeclaringMoreThanTheLimitsIsRefusedUnread) {
    struct TCase {
        std::uint64_t Entries, Bytes;
        bool Refused;
    };
    for (const TCase& c : std::vector<TCase>{{200000, 0, false},
                                              {200001, 0, true},
                                              {1, std::uint64_t{16} << 20, false},
                                              {1, (std::uint64_t{16} << 20) + 1, true}}) {
        std::ofstream(zip, std::ios::binary) << DirectoryEnd(c.Entries, c.Bytes);
        const auto check = supervisor::CheckArchive(zip, true);
        EXPECT_EQ(check.Verdict == TArchiveVerdict::TooManyNames, c.Refused) << c.Entries << " " << c.Bytes;
        EXPECT_NE(check.Verdict, TArchiveVerdict::Ok);
    }
    supervisor::TUnzipResult refused;
    refused.Check.Verdict = TArchiveVerdict::TooManyNames;
    EXPECT_EQ(supervisor::RestoreFailureText(refused),
              "The chosen file doesn't look right. It holds more names than a user's folder does: more than 200000 files, "
              "or more than 16 MB of names. Please verify if this is the correct file. Nothing was changed.");
}

// A user's pictures named in Greek and Russian and a name in decomposed form come back from the
// user's own backup byte for byte, under names flagged UTF-8 in the archive.
TEST_F(ArchiveNamesTest, NamesOutsideWindows1252KeepEveryCharacter) {
    const std::vector<std::string> names = {"Pictures/\xCE\xA9.jpg", "Pictures/\xD0\x96.jpg", "e\xCC\x81te\xCC\x81.txt",
                                            "Pictures/\xC3\xA9t\xC3\xA9.jpg"};
    fs::create_directories(temp.path + "source/Anna/Pictures");
    for (const std::string& name : names) temp.Write("source/Anna/" + name, "bytes of " + name);
    ASSERT_TRUE(supervisor::WriteBackup(temp.path + "source/Anna", zip).Ok);

    // Each non-ASCII name has the UTF-8 flag (bit 11) in the archive's directory.
    std::ifstream in(zip, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    int flagged = 0;
    for (auto at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
        const unsigned flags = static_cast<unsigned char>(bytes[at + 8]) | static_cast<unsigned char>(bytes[at + 9]) << 8;
        const std::size_t length = static_cast<unsigned char>(bytes[at + 28]) | static_cast<unsigned char>(bytes[at + 29]) << 8;
        const std::string name = bytes.substr(at + 46, length);
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii) {
            EXPECT_TRUE(flags & 0x800) << name;
            ++flagged;
        }
    }
    EXPECT_EQ(flagged, 4);

    const auto restored = supervisor::RestoreUser(zip, users);
    ASSERT_EQ(restored.Outcome, TUnzipOutcome::Done) << supervisor::RestoreFailureText(restored);
    EXPECT_EQ(restored.Files, 4);
    for (const std::string& name : names) EXPECT_EQ(temp.Read("users/Anna/" + name), "bytes of " + name) << name;
    std::vector<std::string> pictures;
    for (const auto& e : fs::directory_iterator(users + "Anna/Pictures")) pictures.push_back(e.path().filename().string());
    std::sort(pictures.begin(), pictures.end());
    EXPECT_EQ(pictures, (std::vector<std::string>{"\xC3\xA9t\xC3\xA9.jpg", "\xCE\xA9.jpg", "\xD0\x96.jpg"}));

    // Over the user's folder, where the user renamed one picture in letter case: the archive's
    // picture takes the place of the name that folds alike, spelled as on disk.
    fs::rename(users + "Anna/Pictures/\xCE\xA9.jpg", users + "Anna/Pictures/\xCF\x89.JPG");
    temp.Write("users/Anna/Pictures/\xCF\x89.JPG", "changed");
    ASSERT_EQ(supervisor::RestoreUser(zip, users).Outcome, TUnzipOutcome::Done);
    EXPECT_EQ(temp.Read("users/Anna/Pictures/\xCF\x89.JPG"), "bytes of Pictures/\xCE\xA9.jpg");
    EXPECT_FALSE(fs::exists(users + "Anna/Pictures/\xCE\xA9.jpg"));
}

// Every text a restore that ends early shows, as the user reads it: what is wrong, counted in the
// right form, and that nothing was changed. The other tests that meet these texts name them by
// their constants; this table is where the words are checked.
TEST_F(ArchiveNamesTest, EveryRefusalSaysWhatIsWrongAndThatNothingWasChanged) {
    struct TCase {
        TUnzipOutcome Outcome;
        TArchiveVerdict Verdict;
        int Count;
        std::string Detail, Missing;
        std::string Text;
    };
    const std::string verify = " Please verify if this is the correct file. Nothing was changed.";
    const std::string wrong = "The chosen file doesn't look right. ";
    const TUnzipOutcome refused = TUnzipOutcome::Refused;
    for (const TCase& c : std::vector<TCase>{
             {refused, TArchiveVerdict::NoFiles, 0, "", "", "There are no files in the chosen archive." + verify},
             {refused, TArchiveVerdict::NotAnArchive, 0, "", "",
              "The chosen file is not a zip archive, or its end is missing." + verify},
             {refused, TArchiveVerdict::Incomplete, 2, "", "",
              "Zip file is incomplete, the backup was not restored. Nothing was changed."},
             {refused, TArchiveVerdict::Unsafe, 1, "", "", wrong + "There is 1 file in the archive that can not be restored safely." + verify},
             {refused, TArchiveVerdict::Unsafe, 3, "", "", wrong + "There are 3 files in the archive that can not be restored safely." + verify},
             {refused, TArchiveVerdict::Unnamed, 1, "", "", wrong + "There is 1 file in the archive without a user name." + verify},
             {refused, TArchiveVerdict::Unnamed, 2, "", "", wrong + "There are 2 files in the archive without a user name." + verify},
             {refused, TArchiveVerdict::Unnamed, 0, "", "", wrong + "There are no files in the archive without a user name." + verify},
             {refused, TArchiveVerdict::SeveralUsers, 0, "", "", wrong + "There seem to be no user names in the archive." + verify},
             {refused, TArchiveVerdict::SeveralUsers, 2, "", "", wrong + "There seem to be 2 different user names in the archive." + verify},
             {refused, TArchiveVerdict::Duplicates, 0, "", "",
              wrong + "There are no files in the archive whose names differ only in letter case." + verify},
             {refused, TArchiveVerdict::Duplicates, 1, "", "",
              wrong + "There is 1 file in the archive whose name differs only in letter case from another one's." + verify},
             {refused, TArchiveVerdict::Duplicates, 4, "", "",
              wrong + "There are 4 files in the archive whose names differ only in letter case." + verify},
             {refused, TArchiveVerdict::Oversized, 9000, "", "",
              wrong + "The files in the archive would unpack to 9000 MB, far more than an archive of its size holds." + verify},
             {refused, TArchiveVerdict::TableApart, 0, "Journal/Journal.IDX", "Journal/Journal.DAT",
              wrong + "The archive holds Journal/Journal.IDX without Journal/Journal.DAT, and the two belong together." + verify},
             {refused, TArchiveVerdict::TooDeep, 0, "", "", wrong + "It holds names nested in more than 128 folders." + verify},
             {refused, TArchiveVerdict::TooManyNames, 0, "", "",
              wrong + "It holds more names than a user's folder does: more than 200000 files, or more than 16 MB of names." + verify},
             {TUnzipOutcome::BadCRC, TArchiveVerdict::Ok, 0, "Anna/a.txt", "",
              "Zip file has bad CRC number in Anna/a.txt, the backup was not restored. Nothing was changed."},
             {TUnzipOutcome::Incomplete, TArchiveVerdict::Ok, 0, "Anna/a.txt", "",
              "Zip file is incomplete at Anna/a.txt, the backup was not restored. Nothing was changed."},
             {TUnzipOutcome::Incomplete, TArchiveVerdict::Ok, 0, "", "",
              "Zip file is incomplete, the backup was not restored. Nothing was changed."},
             {TUnzipOutcome::BadTable, TArchiveVerdict::Ok, 0, "Journal/Journal.DAT", "its index is damaged",
              "The table Journal/Journal.DAT in the archive is damaged: its index is damaged. The backup was not restored. "
              "Nothing was changed."},
             {TUnzipOutcome::NoSpace, TArchiveVerdict::Ok, 0, "/home", "",
              "There is not enough space left in /home to unpack the archive. Nothing was changed."},
         }) {
        supervisor::TUnzipResult result;
        result.Outcome = c.Outcome;
        result.Check.Verdict = c.Verdict;
        result.Check.Count = c.Count;
        result.Check.Detail = c.Detail;
        result.Check.Missing = c.Missing;
        result.Detail = c.Detail;
        result.Problem = c.Missing;
        EXPECT_EQ(supervisor::RestoreFailureText(result), c.Text);
    }
    // The three forms, none included.
    const supervisor::TCountedText forms{"no files", "1 file", "%d files"};
    EXPECT_EQ(supervisor::CountedText(forms, 0), "no files");
    EXPECT_EQ(supervisor::CountedText(forms, 1), "1 file");
    EXPECT_EQ(supervisor::CountedText(forms, 2), "2 files");
}

}  // namespace

// A restore changes nothing unless every file it brings is sound. A user with a journal of dreams
// is backed up for real; hostile archives made from that backup at test time (names that meet in
// letter case, a zip bomb, a table that is not one, a CRC error in the last member, a central
// directory cut short, the files of one table brought apart or paired with newer ones) are each
// refused with their message, while another program (the engine's table peer, a real process)
// holds the user's journal open, and the user's folder keeps every file's bytes, mode and time.
// The real backup restores byte-identical once the peer has let go.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/dialogs/MessageDialogs.h"
#include "supervisor/archive/UserArchive.h"
#include "supervisor/repair/TableCheck.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/supervisor/support/FolderSnapshot.h"
#include "tests/supervisor/support/UserFixtures.h"
#include "tools/datagen/DataGen.h"

namespace {

namespace fs = std::filesystem;
using supervisor::TUnzipOutcome;

constexpr int kAnswerLimitMs = 10000;

// One member of an archive as the test rewrites it.
struct TMember {
    std::string Name;
    std::string Bytes;
    bool Folder = false;
};

std::vector<TMember> ReadMembers(const std::string& zipFile) {
    std::vector<TMember> members;
    int error = 0;
    zip_t* z = zip_open(zipFile.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(z, nullptr);
    if (!z) return members;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        TMember m;
        m.Name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        m.Folder = m.Name.back() == '/';
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        m.Bytes.resize(st.size);
        if (!m.Folder) {
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
            EXPECT_EQ(zip_fread(f, m.Bytes.data(), m.Bytes.size()), static_cast<zip_int64_t>(m.Bytes.size()));
            zip_fclose(f);
        }
        members.push_back(std::move(m));
    }
    zip_discard(z);
    return members;
}

// Writes members as an archive, deflated (the last one stored when storeLast, so that its bytes
// can be patched).
void WriteMembers(const std::string& zipFile, const std::vector<TMember>& members, bool storeLast = false) {
    int error = 0;
    zip_t* z = zip_open(zipFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const TMember& m = members[i];
        if (m.Folder) {
            ASSERT_GE(zip_dir_add(z, m.Name.substr(0, m.Name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        zip_source_t* source = zip_source_buffer(z, m.Bytes.data(), m.Bytes.size(), 0);
        const zip_int64_t index = zip_file_add(z, m.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) zip_source_free(source);
        ASSERT_GE(index, 0) << m.Name;
        const bool store = storeLast && i + 1 == members.size();
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    }
    ASSERT_EQ(zip_close(z), 0);
}

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const std::string& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

std::vector<TMember> Without(std::vector<TMember> members, const std::string& name) {
    std::erase_if(members, [&](const TMember& m) { return m.Name == name; });
    return members;
}
std::vector<TMember> Replaced(std::vector<TMember> members, const std::string& name, const std::string& bytes) {
    for (TMember& m : members)
        if (m.Name == name) m.Bytes = bytes;
    return members;
}

class RestoreCorpusTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(users);
        supervisortest::MakeUser(users, "Robin");
        supervisortest::WriteDreams(users + "Robin/Journal/", 1, 120);
    }
    supervisor::TUnzipResult Restore(const std::string& zip) {
        return supervisor::RestoreUser(zip, users, {}, supervisor::repair::CheckTableFile);
    }

    testsupport::TTempFolder temp{"supervisor_corpus"};
    const std::string users = temp.path + "users/";
};

TEST_F(RestoreCorpusTest, HostileArchivesAreRefusedAndTheUsersFolderStaysAsItWas) {
    const std::string backup = temp.path + "robin.zip";
    ASSERT_TRUE(supervisor::WriteBackup(users + "Robin", temp.path + "older.zip").Ok);
    const std::vector<TMember> older = ReadMembers(temp.path + "older.zip");
    supervisortest::WriteDreams(users + "Robin/Journal/", 200, 80);  // the user works on after that backup
    ASSERT_TRUE(supervisor::WriteBackup(users + "Robin", backup).Ok);
    const std::vector<TMember> members = ReadMembers(backup);
    const std::string dat = "Robin/Journal/Journal.DAT", idx = "Robin/Journal/Journal.IDX";
    const std::string blb = "Robin/Journal/TextField.BLB";
    auto bytesOf = [&](const std::vector<TMember>& list, const std::string& name) {
        for (const TMember& m : list)
            if (m.Name == name) return m.Bytes;
        ADD_FAILURE() << name;
        return std::string();
    };

    struct TCase {
        const char* Name;
        std::function<void(const std::string& zip)> Make;
        TUnzipOutcome Outcome;
        std::string Text;  // the message's start
    };
    const std::vector<TCase> cases = {
        {"one file named twice in different letter case",
         [&](const std::string& zip) {
             std::vector<TMember> list = members;
             list.push_back({"Robin/journal/JOURNAL.DAT", std::string(64, 'x')});
             WriteMembers(zip, list);
         },
         TUnzipOutcome::Refused,
         "The chosen file doesn't look right. There are 2 files in the archive whose names differ only in letter case."},
        {"a zip bomb: 64 MB of zeros in the memo file",
         [&](const std::string& zip) { WriteMembers(zip, Replaced(members, blb, std::string(64 << 20, '\0'))); },
         TUnzipOutcome::Refused, "The chosen file doesn't look right. The files in the archive would unpack to 64 MB, "},
        {"a journal that is no table",
         [&](const std::string& zip) { WriteMembers(zip, Replaced(members, dat, "This is no table, only words.")); },
         TUnzipOutcome::BadTable, "The table Journal/Journal.DAT in the archive is damaged: "},
        {"a CRC error in the last member",
         [&](const std::string& zip) {
             WriteMembers(zip, members, true);
             std::string bytes = ReadAll(zip);
             const std::string& last = members.back().Name;
             const std::size_t header = bytes.find(last) - 30;  // the local header comes first
             const std::size_t data = header + 30 + last.size() + static_cast<unsigned char>(bytes[header + 28]) +
                                      256 * static_cast<unsigned char>(bytes[header + 29]);
             bytes[data + 100] = static_cast<char>(bytes[data + 100] ^ 0x5A);
             WriteAll(zip, bytes);
         },
         TUnzipOutcome::BadCRC, "Zip file has bad CRC number in "},
        {"the central directory cut short",
         [&](const std::string& zip) {
             WriteMembers(zip, members);
             const std::string bytes = ReadAll(zip);
             const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
             std::uint32_t start = 0;
             std::memcpy(&start, bytes.data() + end + 16, 4);
             WriteAll(zip, bytes.substr(0, start + (end - start) / 2));
         },
         TUnzipOutcome::Refused, "The chosen file is not a zip archive, or its end is missing."},
        {"a data file without its index",
         [&](const std::string& zip) { WriteMembers(zip, Without(members, idx)); },
         TUnzipOutcome::BadTable, "The table Journal/Journal.DAT in the archive is damaged: its index file is missing."},
        {"an index without its data file",
         [&](const std::string& zip) { WriteMembers(zip, Without(members, dat)); },
         TUnzipOutcome::Refused,
         "The chosen file doesn't look right. The archive holds Journal/Journal.IDX without Journal/Journal.DAT"},
        {"memo texts without their BLOB file",
         [&](const std::string& zip) { WriteMembers(zip, Without(members, blb)); },
         TUnzipOutcome::BadTable, "The table Journal/TextField.DAT in the archive is damaged: its BLOB file is missing."},
        {"an older data file with the newer index",
         [&](const std::string& zip) { WriteMembers(zip, Replaced(members, dat, bytesOf(older, dat))); },
         TUnzipOutcome::BadTable, "The table Journal/Journal.DAT in the archive is damaged: "},
    };

    testsupport::TChildProcess peer(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/strata_table_peer", {});
    ASSERT_EQ(peer.ReadLine(kAnswerLimitMs), "ready");
    peer.WriteLine("open shared " + users + "Robin/Journal/Journal");
    ASSERT_EQ(peer.ReadLine(kAnswerLimitMs), "ok");
    const auto before = supervisortest::FolderSnapshot(users, true);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string zip = temp.path + "hostile.zip";
        c.Make(zip);
        const supervisor::TUnzipResult result = Restore(zip);
        EXPECT_EQ(result.Outcome, c.Outcome);
        const std::string text = supervisor::RestoreFailureText(result);
        EXPECT_EQ(text.substr(0, c.Text.size()), c.Text) << text;
        EXPECT_TRUE(text.ends_with(" Nothing was changed.")) << text;
        EXPECT_EQ(supervisortest::FolderSnapshot(users, true), before);
        fs::remove(zip);
    }
    // The real backup cannot replace a journal another program holds; nothing changes.
    const supervisor::TUnzipResult held = Restore(backup);
    EXPECT_EQ(held.Outcome, TUnzipOutcome::FileError);
    EXPECT_EQ(supervisortest::FolderSnapshot(users, true), before);
    peer.WriteLine("first");
    EXPECT_EQ(peer.ReadLine(kAnswerLimitMs), "ok");
    peer.WriteLine("close");
    ASSERT_EQ(peer.ReadLine(kAnswerLimitMs), "ok");
}

TEST_F(RestoreCorpusTest, ARealBackupRestoresByteIdenticalOverTheUsersLaterWork) {
    // Files of the user's own that only look like a table's, outside the table folders, are
    // restored as they are.
    fs::create_directories(users + "Robin/Pictures");
    ::chmod((users + "Robin/Pictures").c_str(), 0700);  // every folder a restore leaves is the user's alone
    std::ofstream(users + "Robin/Pictures/clip.dat") << "a picture's data, no table";
    std::ofstream(users + "Robin/Pictures/notes.jnl") << "no journal either";
    for (const char* file : {"Robin/Pictures/clip.dat", "Robin/Pictures/notes.jnl"}) ::chmod((users + file).c_str(), 0600);
    const std::string backup = temp.path + "robin.zip";
    ASSERT_TRUE(supervisor::WriteBackup(users + "Robin", backup).Ok);
    const auto atBackup = supervisortest::FolderSnapshot(users);
    supervisortest::WriteDreams(users + "Robin/Journal/", 500, 40);
    std::ofstream(users + "Robin/Dravona.ini", std::ios::app) << "[Later]\nChanged=1\n";
    ASSERT_NE(supervisortest::FolderSnapshot(users), atBackup);
    const supervisor::TUnzipResult result = Restore(backup);
    ASSERT_EQ(result.Outcome, TUnzipOutcome::Done) << supervisor::RestoreFailureText(result);
    EXPECT_EQ(supervisortest::FolderSnapshot(users), atBackup);
    EXPECT_EQ(supervisor::repair::CheckTableFile(users + "Robin/Journal/Journal.DAT"), "");
}

}  // namespace

// An archive that would plant a replacement's work folder beside the users: one for a user named as
// a work folder, holding a marker for the user Victim and a new folder, is refused for its name,
// and the clean-up that follows moves nothing in as Victim; one for a user of a good name that
// holds the same shape has the tables in that shape checked as a user's, and is refused for them.
TEST_F(RestoreCorpusTest, AnArchiveCannotPlantAWorkFolder) {
    const std::string zip = temp.path + "crafted.zip";
    auto crafted = [&](const std::string& user) {
        WriteMembers(zip, {{user + "/target", "Victim\n"},
                           {user + "/new/Journal/Journal.DAT", "This is no table, only words."},
                           {user + "/new/Journal/Journal.IDX", "Nor is this an index."},
                           {user + "/new/Dravona.ini", "[Language]\n"}});
    };
    const auto before = supervisortest::FolderSnapshot(users, true);

    crafted(".replace-999999-0");
    const supervisor::TUnzipResult planted = Restore(zip);
    EXPECT_EQ(planted.Outcome, TUnzipOutcome::Refused);
    EXPECT_EQ(supervisor::RestoreFailureText(planted),
              "The chosen file doesn't look right. There are 4 files in the archive without a user name. Please verify "
              "if this is the correct file. Nothing was changed.");
    supervisor::FinishInterruptedRestores(users);
    EXPECT_FALSE(fs::exists(users + "Victim"));
    EXPECT_EQ(supervisortest::FolderSnapshot(users, true), before);

    crafted("Mallory");
    const supervisor::TUnzipResult shaped = Restore(zip);
    EXPECT_EQ(shaped.Outcome, TUnzipOutcome::BadTable);
    const std::string text = supervisor::RestoreFailureText(shaped);
    EXPECT_TRUE(text.starts_with("The table new/Journal/Journal.DAT in the archive is damaged: ")) << text;
    supervisor::FinishInterruptedRestores(users);
    EXPECT_FALSE(fs::exists(users + "Victim"));
    EXPECT_FALSE(fs::exists(users + "Mallory"));
    EXPECT_EQ(supervisortest::FolderSnapshot(users, true), before);
}

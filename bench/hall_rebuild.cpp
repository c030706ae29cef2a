// links: journal datagen journal_shared engine platform_db platform_core
// The rebuild of the register's kind flags beside its floor: a Hall register of 10,000 names with
// 15,000 coding rows (every second name of the first half coded under two kinds), rebuilt by
// THallRebuild as the "Rebuild Main Hall Table" dialog runs it, and, as baseline, the same
// 10,000 name rows edited and posted alone (the writes the rebuild cannot avoid). The goal is a
// rebuild within 1.5 times the baseline: one pass over the coding rows, no search per name.
// After each rebuild every name's flags must follow its coding (exit 1 when not). Prints each
// side's best of three runs and their ratio; nothing about speed is asserted.
//
//   bench_hall_rebuild [--names N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/HelpOption.h"
#include "bench/ScratchFolder.h"
#include "engine/base/FileSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/analysis/HallRebuild.h"
#include "platform/db/Field.h"
#include "tools/datagen/DataGen.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 3;
constexpr const char* kFlags[4] = {"IsCharacter", "IsEmotion", "IsLocation", "IsInteraction"};

std::unique_ptr<engine::TStrataTable> Open(const std::string& folder, const char* name) {
    auto table = std::make_unique<engine::TStrataTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->Open();
    return table;
}

// The kinds name i is coded under: 1 + i % 4, and for every second name of the first half also
// the next kind.
std::vector<int> KindsOf(int i, int names) {
    std::vector<int> kinds = {1 + i % 4};
    if (i < names / 2) kinds.push_back(1 + (i + 1) % 4);
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

void Fill(const std::string& hall, int names) {
    auto nameTable = Open(hall, "Name.DAT");
    auto coding = Open(hall, "Name2Type.DAT");
    for (int i = 0; i < names; ++i) {
        nameTable->Append();
        nameTable->FieldByName("Name")->SetAsString("Name " + std::to_string(i));
        nameTable->Post();
        const int id = nameTable->FieldByName("NameID")->AsInteger();
        for (int kind : KindsOf(i, names)) {
            coding->Append();
            coding->FieldByName("NameID")->SetAsInteger(id);
            coding->FieldByName("HallID")->SetAsInteger(kind);
            coding->FieldByName("GroupOrAnimalID")->SetAsInteger(0);
            coding->Post();
        }
    }
}

// The baseline: every name row edited and posted once, all four flags set to 1.
double Baseline(const std::string& hall) {
    auto names = Open(hall, "Name.DAT");
    names->SetIndexName("ndxNameID");
    const auto start = Clock::now();
    for (names->First(); !names->Eof(); names->Next()) {
        names->Edit();
        for (const char* flag : kFlags) names->FieldByName(flag)->SetAsInteger(1);
        names->Post();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Rebuild(const std::string& hall) {
    journal::THallRebuild rebuild;
    rebuild.OpenTables(hall);
    const auto start = Clock::now();
    rebuild.Run(nullptr);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool FlagsFollowCoding(const std::string& hall, int count) {
    auto names = Open(hall, "Name.DAT");
    names->SetIndexName("ndxNameID");
    int i = 0;
    for (names->First(); !names->Eof(); names->Next(), ++i) {
        int expected[4] = {0, 0, 0, 0};
        for (int kind : KindsOf(i, count)) expected[kind - 1] = 1;
        for (int f = 0; f < 4; ++f)
            if (names->FieldByName(kFlags[f])->AsInteger() != expected[f]) {
                std::fprintf(stderr, "hall_rebuild: name %d has %s %d\n", i, kFlags[f],
                             names->FieldByName(kFlags[f])->AsInteger());
                return false;
            }
    }
    return i == count;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::AskedForHelp(argc, argv, "usage: bench_hall_rebuild [--names N]\n")) return 0;
    int names = 10000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--names" && i + 1 < argc) names = std::max(1, std::atoi(argv[++i]));
    }
    engine::StartEngineSession();
    const std::string root = bench::NewTemporaryFolder("dravona-hallbench") + "/";
    datagen::MakeUserTables(root);
    const std::string hall = root + "Hall/";
    Fill(hall, names);
    int codingRows = 0;
    for (int i = 0; i < names; ++i) codingRows += static_cast<int>(KindsOf(i, names).size());

    double baseline = 1e9, rebuild = 1e9;
    bool sound = true;
    for (int run = 0; run < kRuns && sound; ++run) {
        baseline = std::min(baseline, Baseline(hall));  // leaves every flag 1: the rebuild must mend them
        rebuild = std::min(rebuild, Rebuild(hall));
        sound = FlagsFollowCoding(hall, names);
    }
    std::filesystem::remove_all(root);
    if (!sound) return 1;
    std::printf("names %d, coding rows %d\n", names, codingRows);
    std::printf("baseline (edit and post every name) %.3f s\n", baseline);
    std::printf("rebuild                             %.3f s\n", rebuild);
    std::printf("ratio rebuild / baseline            %.2f (goal: 1.5 or less)\n", rebuild / baseline);
    return 0;
}

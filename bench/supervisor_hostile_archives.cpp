// links: datagen supervisor_repair supervisor_archive engine platform_core PkgConfig::LIBZIP
// The restore of three archives an attacker or a very large folder could hand the user, beside
// `unzip` of the same archive: one entry nested 32,700 folders deep (a 64 KB archive), 20,000
// small files in one folder, and a user's backup whose journal index has an empty leaf linking
// to itself (restored with the table check, as Supervisor restores). Each side runs in a process of its own (a fork for ours, the tool
// as a child); the bench prints the wall time, the processor time and the peak memory (the
// process's largest resident set) of both, their ratios, and how each ended. Goal: ours ends (refused or restored)
// within 5 s and under 100 MB for each. Nothing about speed is asserted.
//
//   bench_supervisor_hostile_archives [--entries N] [--depth D] [--folder F]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/ChildRun.h"
#include "engine/base/LittleEndian.h"
#include "engine/files/IndexFormat.h"
#include "supervisor/archive/UserArchive.h"
#include "supervisor/repair/TableCheck.h"
#include "tools/datagen/DataGen.h"

namespace {

namespace fs = std::filesystem;

using bench::InChild;
using bench::TRun;

TRun Tool(const std::vector<std::string>& args) {
    return InChild([&] {
        std::vector<char*> argv;
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        return 127;
    });
}

void MakeArchive(const std::string& file, const std::vector<std::string>& names) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    static const char kBytes[] = "a small file";
    for (const std::string& name : names) {
        zip_source_t* s = zip_source_buffer(z, kBytes, sizeof kBytes - 1, 0);
        if (zip_file_add(z, name.c_str(), s, 0) < 0) {
            std::fprintf(stderr, "cannot add %zu bytes of name\n", name.size());
            std::exit(1);
        }
    }
    if (zip_close(z) != 0) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        std::exit(1);
    }
}

// A backup of a user with 60 dreams whose journal's primary index has its first leaf emptied and
// linked to itself: a walk along the leaves that trusts the links never ends.
void MakeLoopingLeafArchive(const std::string& file, const std::string& base) {
    const std::string source = base + "/source/";
    fs::create_directories(source);
    datagen::TNewUserOptions options;
    options.GenerateDreams = 60;
    const std::string user = datagen::CreateUser(source, "Robin", options);
    const std::string index = user + "Journal/Journal.IDX";
    std::vector<std::uint8_t> idx(fs::file_size(index));
    std::FILE* f = std::fopen(index.c_str(), "r+b");
    if (!f || std::fread(idx.data(), 1, idx.size(), f) != idx.size()) {
        std::fprintf(stderr, "cannot read %s\n", index.c_str());
        std::exit(1);
    }
    const std::uint8_t* primary = engine::DescriptorBytes(idx.data(), 0);
    const std::uint16_t keySize = engine::ReadU16(primary + engine::kDescKeySize);
    std::uint32_t leaf = engine::ReadU32(primary + engine::kDescRootOffset);
    while (idx.at(leaf + engine::kPgType) < engine::kPageLeaf) leaf = engine::ReadU32(&idx.at(leaf + engine::kPgEntries + keySize));
    engine::WriteU16(&idx[leaf + engine::kPgCount], 0);
    engine::WriteU16(&idx[leaf + engine::kPgBytesUsed], 0);
    engine::WriteU32(&idx[leaf + engine::kPgNext], leaf);
    std::rewind(f);
    std::fwrite(idx.data(), 1, idx.size(), f);
    std::fclose(f);
    if (!supervisor::WriteBackup(user, file).Ok) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        std::exit(1);
    }
}

void Compare(const char* what, const std::string& zip, const std::string& base, const supervisor::TTableCheck& tableCheck = {}) {
    const std::string ours = base + "/ours-" + what, tool = base + "/tool-" + what;
    fs::create_directories(ours);
    fs::create_directories(tool);
    const TRun restore = InChild([&] {
        const supervisor::TUnzipResult r = supervisor::RestoreUser(zip, ours, {}, tableCheck);
        return static_cast<int>(r.Outcome);
    });
    const TRun unzip = Tool({"unzip", "-qo", zip, "-d", tool});
    const char* outcomes[] = {"restored", "refused", "bad CRC", "incomplete", "bad table", "no space", "file error"};
    std::printf("%-9s ours %6.2f s (cpu %5.2f) %7.1f MB (%s)   unzip %6.2f s (cpu %5.2f) %7.1f MB (exit %d)   "
                "ratio %5.2f time %5.2f cpu %5.2f memory\n",
                what, restore.Wall, restore.Cpu, restore.PeakKB / 1024.0,
                restore.Status >= 0 && restore.Status < 7 ? outcomes[restore.Status] : "crashed", unzip.Wall, unzip.Cpu,
                unzip.PeakKB / 1024.0, unzip.Status, restore.Wall / unzip.Wall, restore.Cpu / unzip.Cpu,
                static_cast<double>(restore.PeakKB) / static_cast<double>(unzip.PeakKB));
}

}  // namespace

int main(int argc, char** argv) {
    int entries = 20000, depth = 32700;
    std::string base;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--entries") entries = std::atoi(argv[i + 1]);
        else if (flag == "--depth") depth = std::atoi(argv[i + 1]);
        else if (flag == "--folder") base = argv[i + 1];
    }
    if (base.empty()) {
        char pattern[] = "/tmp/bench_hostile_archivesXXXXXX";
        base = ::mkdtemp(pattern);
    }
    std::string deep = "Anna/";
    for (int i = 1; i < depth; ++i) deep += "a/";
    MakeArchive(base + "/deep.zip", {deep + "f"});
    std::vector<std::string> many;
    for (int i = 0; i < entries; ++i) many.push_back("Anna/Pictures/p" + std::to_string(i) + ".jpg");
    MakeArchive(base + "/many.zip", many);
    std::printf("one entry %d folders deep (%.0f KB); %d files in one folder (%.1f MB)\n", depth,
                static_cast<double>(fs::file_size(base + "/deep.zip")) / 1024.0, entries,
                static_cast<double>(fs::file_size(base + "/many.zip")) / (1 << 20));
    Compare("deep", base + "/deep.zip", base);
    Compare("many", base + "/many.zip", base);
    MakeLoopingLeafArchive(base + "/loop.zip", base);
    Compare("loop", base + "/loop.zip", base, supervisor::repair::CheckTableFile);
    std::printf("goal: ours within 5 s and under 100 MB for each\n");
    fs::remove_all(base);
    return 0;
}

// links: supervisor_archive platform_core
// Backup and restore of a user's folder beside the zip tools: the administration program's
// WriteBackup against `zip -r -6` of the same folder, and its RestoreUser into an empty users
// folder against `unzip` of the same archive. The folder holds about 200 MB as a user's does:
// table and index files of repeating records (they compress about 4 to 1), memo files of text,
// and pictures that do not compress. For each pair it prints the wall time and CPU time of both
// (the best of the runs) and their ratios. Goal: each within 1.5x of the tool. Nothing about
// speed is asserted.
//
//   bench_supervisor_archive [--megabytes N] [--runs R] [--folder F]
//
// Fairness: both sides read and write the same files on the same file system, with the page cache
// warm from the folder's making. The tools run as child processes (their CPU time is the
// children's); `zip` stores the same extra fields (times, Unix modes). The restore checks every
// entry before writing, unpacks into staging, checks each CRC and then moves the files in: that
// safety is part of what is measured.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "bench/HelpOption.h"
#include "bench/ScratchFolder.h"
#include "supervisor/archive/UserArchive.h"

namespace {

namespace fs = std::filesystem;

struct TTimes {
    double Wall = 0;  // seconds
    double Cpu = 0;   // seconds, user + system
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double CpuOf(int who) {
    rusage usage {};
    ::getrusage(who, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// Runs work once; prepare (untimed) first.
TTimes Measure(const std::function<void()>& prepare, const std::function<void()>& work) {
    if (prepare) prepare();
    const double self = CpuOf(RUSAGE_SELF), children = CpuOf(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    work();
    TTimes t;
    t.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.Cpu = (CpuOf(RUSAGE_SELF) - self) + (CpuOf(RUSAGE_CHILDREN) - children);
    return t;
}

TTimes Best(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
    TTimes best = Measure(prepare, work);
    for (int i = 1; i < runs; ++i) {
        const TTimes t = Measure(prepare, work);
        if (t.Wall < best.Wall) best.Wall = t.Wall;
        if (t.Cpu < best.Cpu) best.Cpu = t.Cpu;
    }
    return best;
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// A user's folder of about megabytes MB: 60% tables, 15% memo text, 25% pictures.
void MakeUserFolder(const std::string& folder, std::int64_t megabytes) {
    std::mt19937_64 random(20261214);
    const char* words[] = {"water", "house ", "flying", "mother", "stairs", "night", "dog", "the old school ", "lucid",
                           "running", "a door", "forest"};
    auto write = [](const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    };
    const std::int64_t total = megabytes * 1024 * 1024;
    // Tables: fixed-size records of a key, a date, a few words and zero padding.
    std::int64_t written = 0;
    for (int table = 0; written < total * 60 / 100; ++table) {
        std::string bytes;
        bytes.reserve(8 << 20);
        for (std::uint32_t key = 0; bytes.size() < (8u << 20); ++key) {
            std::string record(256, '\0');
            std::memcpy(record.data(), &key, sizeof key);
            const std::uint64_t date = 730000 + random() % 9000;
            std::memcpy(record.data() + 8, &date, sizeof date);
            std::size_t at = 16;
            for (int w = 0; w < 6; ++w) {
                const char* word = words[random() % 12];
                const std::size_t n = std::strlen(word);
                if (at + n > 200) break;
                std::memcpy(record.data() + at, word, n);
                at += n + 1;
            }
            bytes += record;
        }
        write(fs::path(folder) / "Journal" / ("Table" + std::to_string(table) + ".DAT"), bytes);
        write(fs::path(folder) / "Journal" / ("Table" + std::to_string(table) + ".IDX"), bytes.substr(0, bytes.size() / 4));
        written += static_cast<std::int64_t>(bytes.size() + bytes.size() / 4);
    }
    // Memo text.
    for (int memo = 0; written < total * 75 / 100; ++memo) {
        std::string text;
        while (text.size() < (2u << 20)) {
            text += words[random() % 12];
            text += (random() % 9 == 0) ? ".\r\n" : " ";
        }
        // A memo file comes with its table's data file, as a restore insists.
        write(fs::path(folder) / "Text index" / ("Memo" + std::to_string(memo) + ".BLB"), text);
        write(fs::path(folder) / "Text index" / ("Memo" + std::to_string(memo) + ".DAT"), text.substr(0, 4096));
        written += static_cast<std::int64_t>(text.size() + 4096);
    }
    // Pictures: random bytes, as compressed images are to deflate.
    for (int picture = 0; written < total; ++picture) {
        std::string bytes(400 * 1024, '\0');
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const std::uint64_t v = random();
            std::memcpy(bytes.data() + i, &v, 8);
        }
        write(fs::path(folder) / "Pictures" / ("Picture" + std::to_string(picture) + ".jpg"), bytes);
        written += static_cast<std::int64_t>(bytes.size());
    }
    write(fs::path(folder) / "Dravona.ini", "[Language]\r\nDefaultLanguage=1\r\nInstalledLanguages=ENGLISH,1;\r\n");
}

void Print(const char* what, const TTimes& ours, const TTimes& tool, const char* toolName) {
    std::printf("%-8s  ours %7.2f s wall %7.2f s CPU   %-10s %7.2f s wall %7.2f s CPU   ratio %5.2f wall %5.2f CPU\n",
                what, ours.Wall, ours.Cpu, toolName, tool.Wall, tool.Cpu, ours.Wall / tool.Wall, ours.Cpu / tool.Cpu);
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::AskedForHelp(argc, argv, "usage: bench_supervisor_archive [--megabytes N] [--runs R] [--folder F]\n")) return 0;
    std::int64_t megabytes = 200;
    int runs = 3;
    std::string base;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--megabytes") megabytes = std::atoll(argv[i + 1]);
        else if (flag == "--runs") runs = std::atoi(argv[i + 1]);
        else if (flag == "--folder") base = argv[i + 1];
    }
    if (base.empty()) {
        base = bench::NewTemporaryFolder("bench_supervisor_archive");
    }
    const std::string users = base + "/users", user = users + "/Anna";
    const std::string ours = base + "/ours.zip", tools = base + "/tool.zip";
    const std::string restored = base + "/restored", unzipped = base + "/unzipped";
    MakeUserFolder(user, megabytes);
    std::int64_t bytes = 0;
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(user))
        if (e.is_regular_file()) bytes += static_cast<std::int64_t>(e.file_size()), ++files;
    std::printf("user folder: %d files, %.1f MB; best of %d runs\n", files, static_cast<double>(bytes) / (1 << 20), runs);

    const TTimes backup = Best(runs, [&] { fs::remove(ours); }, [&] {
        const supervisor::TBackupResult r = supervisor::WriteBackup(user, ours);
        if (!r.Ok) {
            std::fprintf(stderr, "backup failed: %s\n", r.Error.c_str());
            std::exit(1);
        }
    });
    const TTimes zip = Best(runs, [&] { fs::remove(tools); },
                            [&] { Run("cd " + Quoted(users) + " && zip -q -r -6 " + Quoted(tools) + " Anna"); });
    std::printf("archives: ours %.1f MB, zip's %.1f MB\n", static_cast<double>(fs::file_size(ours)) / (1 << 20),
                static_cast<double>(fs::file_size(tools)) / (1 << 20));

    const TTimes restore = Best(runs, [&] { fs::remove_all(restored); fs::create_directories(restored); }, [&] {
        const supervisor::TUnzipResult r = supervisor::RestoreUser(ours, restored);
        if (r.Outcome != supervisor::TUnzipOutcome::Done) {
            std::fprintf(stderr, "restore failed: %s\n", supervisor::RestoreFailureText(r).c_str());
            std::exit(1);
        }
    });
    const TTimes unzip = Best(runs, [&] { fs::remove_all(unzipped); fs::create_directories(unzipped); },
                              [&] { Run("unzip -q -o " + Quoted(ours) + " -d " + Quoted(unzipped)); });

    Print("backup", backup, zip, "zip -r -6");
    Print("restore", restore, unzip, "unzip");
    std::printf("goal: each ratio at most 1.50\n");
    fs::remove_all(base);
    return 0;
}

#pragma once
// The intact tables of the damage run (DamageRun.h): a generated user's
// Journal, TextField and Chapter tables (made by the data generator program, 500 dreams, a fixed
// seed) with their templates from the program folder's template archive, and the engine tests'
// sample table (which has none), made once per process in a scratch folder that goes with the
// process.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/FileSession.h"
#include "tests/supervisor/repair/DamageRun.h"
#include "tests/engine/support/TimedProcess.h"

namespace enginetest::damage {

class TDamageTables {
public:
    TDamageTables() {
        Folder = (std::filesystem::is_directory("/dev/shm") ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) +
                 "/dravona-damage-" + std::to_string(::getpid());
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder + "/intact");
        const std::string log = Folder + "/datagen.log";
        const TTimedExit made = RunTimed({std::string(DRAVONA_DIST_DIR) + "/../tools/dravona-datagen", "user",
                                          Folder + "/intact", "Dreamer", "--dist", DRAVONA_DIST_DIR, "--generate", "500",
                                          "--seed", "7"},
                                         std::chrono::minutes(5), log);
        if (!made.Succeeded()) throw std::runtime_error("the data generator: " + made.Describe() + "\n" + LogTail(log));
        engine::StartEngineSession();
        const std::string journal = Folder + "/intact/Dreamer/Journal/";
        const std::string templates = std::string(DRAVONA_DIST_DIR) + "/Database template/Template.zip";
        for (const char* name : {"Journal", "TextField", "Chapter"}) {
            Tables.push_back(ReadIntactTable(journal + name, name));
            Tables.back().Template = supervisor::repair::ReadTemplateTable(templates, "Journal", std::string(name) + ".DAT");
            if (!Tables.back().Template) throw std::runtime_error(std::string("no template of ") + name + " in " + templates);
        }
        BuildSampleTable(Folder + "/intact/Sample", 480);
        Tables.push_back(ReadIntactTable(Folder + "/intact/Sample", "Sample"));
        engine::EndEngineSession();
        std::filesystem::remove_all(Folder + "/intact");
    }
    ~TDamageTables() {
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    TDamageTables(const TDamageTables&) = delete;
    TDamageTables& operator=(const TDamageTables&) = delete;

    const TIntactTable& Named(const std::string& name) const {
        for (const TIntactTable& table : Tables)
            if (table.Name == name) return table;
        throw std::runtime_error("no table " + name);
    }

    std::string Folder;
    std::vector<TIntactTable> Tables;  // Journal, TextField, Chapter, Sample
};

}  // namespace enginetest::damage

#pragma once
// The check that the ini fuzz target and its replay test run over one input: the input is the
// whole of an ini file. Whatever its bytes (no line ends, NUL bytes, a byte-order mark, UTF-8 cut
// in the middle, sections without end, thousands of keys), reading every section and value, in
// every form the class reads, either works or ends in the ini class's own error; a value written
// then reads back as written, every other value reads as before, and nothing else is thrown, no
// read or write leaves a buffer (the sanitizers watch) and nothing hangs. Returns an empty text
// when all held, else what went wrong.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/SysUtils.h"

namespace platformtest::fuzz {

// A scratch folder of the process's own, removed when the process ends.
inline const std::string& IniScratchFolder() {
    static const struct TFolder {
        std::string Path;
        TFolder() {
            // In memory where there is such a folder: every ini write is synced to the disk.
            std::error_code ec;
            const std::filesystem::path root = std::filesystem::is_directory("/dev/shm", ec)
                                                   ? std::filesystem::path("/dev/shm")
                                                   : std::filesystem::temp_directory_path();
            Path = (root / ("dravona-inifuzz-" + std::to_string(::getpid()))).string();
            std::filesystem::create_directories(Path);
        }
        ~TFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    } folder;
    return folder.Path;
}

inline std::string CheckIniInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = IniScratchFolder() + "/Fuzz.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string problem;
    auto note = [&](const std::string& text) {
        if (problem.empty()) problem = text;
    };
    try {
        platform::TIniFile ini(path);
        // Everything as read, by section, bounded so a file of a million keys stays quick.
        std::map<std::pair<std::string, std::string>, std::string> values;
        const std::vector<std::string> sections = ini.ReadSections();
        std::size_t read = 0;
        // What a missing value reads as: no value holds a line end, so none reads as this.
        const std::string missing = "\n(missing)";
        for (const std::string& section : sections) {
            if (!ini.SectionExists(section)) note("a listed section does not exist: " + section);
            for (const std::string& key : ini.ReadSection(section)) {
                if (++read > 2000) break;
                const std::string value = ini.ReadString(section, key, missing);
                if (value == missing || !ini.ValueExists(section, key)) note("a listed key reads as missing: " + key);
                values[{section, key}] = value;
                ini.ReadInteger(section, key, 0);
                ini.ReadBool(section, key, false);
                ini.ReadFloat(section, key, 0);
                ini.ReadDateTime(section, key, 0);
            }
            ini.ReadSectionValues(section);
        }
        // One write, then everything reads as before except the key written.
        try {
            ini.WriteString("Fuzz Section", "Fuzz Key", " written value ");
            platform::TIniFile again(path);
            if (again.ReadString("Fuzz Section", "Fuzz Key", "") != " written value ")
                note("the written value does not read back");
            for (const auto& [where, value] : values) {
                // Names match whatever their case, so "[FUZZ section] fuzz KEY" is the key written.
                if (platform::SameText(where.first, "Fuzz Section") && platform::SameText(where.second, "Fuzz Key")) continue;
                const std::string now = again.ReadString(where.first, where.second, missing);
                if (now != value) note("the write changed [" + where.first + "] " + where.second);
            }
            ini.DeleteKey("Fuzz Section", "Fuzz Key");
            ini.EraseSection(sections.empty() ? "none" : sections.front());
        } catch (const platform::EIniFileError&) {
            // A refused write (for instance a name the file cannot hold) is the class's own error.
        }
    } catch (const platform::EIniFileError&) {
    } catch (const std::exception& e) {
        note(std::string("unexpected exception: ") + e.what());
    } catch (...) {
        note("unexpected exception of an unknown type");
    }
    return problem;
}

}  // namespace platformtest::fuzz

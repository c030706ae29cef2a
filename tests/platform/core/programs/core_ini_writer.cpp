// Writes count keys "<prefix><i>=<i>" into section [Shared] of an ini file, one write at a time,
// as a program sharing the file with other writers would.
// Usage: core_ini_writer <file> <prefix> <count>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/settings/IniFile.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: core_ini_writer <file> <prefix> <count>\n");
        return 2;
    }
    try {
        platform::TIniFile ini(argv[1]);
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) ini.WriteInteger("Shared", std::string(argv[2]) + std::to_string(i), i);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

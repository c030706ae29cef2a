#pragma once
// "--help" for the benchmarks with a command line of their own: the usage on standard output and
// nothing run.

#include <cstdio>
#include <cstring>

namespace bench {

// True when an argument is "--help" or "-h"; the usage has then been printed on standard output.
inline bool AskedForHelp(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
    return false;
}

}  // namespace bench

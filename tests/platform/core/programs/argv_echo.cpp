// A program for the process tests. It records what it was started with into the file named by
// the environment variable DRAVONA_ECHO_FILE: its current folder and each argument, every one
// followed by a NUL byte. The record is written under a temporary name and then renamed, so a
// reader sees it whole or not at all.
//
// Special first arguments: "--exit N" ends with exit code N, "--signal N" ends by signal N,
// "--sleep MS" sleeps, then ends with 0, and "--fds" records the open descriptors instead of the
// arguments (one number each), all without recording anything else.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

void Record(const std::string& text) {
    const char* target = std::getenv("DRAVONA_ECHO_FILE");
    if (target == nullptr) return;
    std::string temporary = std::string(target) + ".part";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << text;
    }
    std::rename(temporary.c_str(), target);
}

std::string OpenDescriptors() {
    std::string list;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return list;
    int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (std::atoi(entry->d_name) == own) continue;
        list += entry->d_name;
        list += '\0';
    }
    closedir(dir);
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--exit") == 0) return std::atoi(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "--signal") == 0) {
        raise(std::atoi(argv[2]));
        return 99;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--sleep") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--fds") == 0) {
        Record(OpenDescriptors());
        return 0;
    }
    std::string text;
    char folder[4096];
    if (getcwd(folder, sizeof folder) != nullptr) text += folder;
    text += '\0';
    for (int i = 1; i < argc; ++i) {
        text += argv[i];
        text += '\0';
    }
    Record(text);
    return 0;
}

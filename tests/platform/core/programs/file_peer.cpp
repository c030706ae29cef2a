// A second process for the file-layer tests: it opens, locks, unlocks and holds a file on
// command, answering each command over its standard output, so a test can check what one
// process's handles do to another's.
//
// Commands, one per line on standard input:
//   open r|rw shared|exclusive <path>   create <path>   lock <offset> <length>
//   unlock <offset> <length>            close           quit
//   flock <path>   (holds an exclusive flock on the file or folder until the next flock or quit)
// Each answer is one line: "ok", or "err <kind>" with the number of the TFileErrorKind.
// The program announces "ready" when it starts.
// Started by root with "--user N" it first gives up root for user and group N, so a test can
// see the layer as an ordinary user sees it (writing denied where no write bit is set).

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/core/files/WinFile.h"

using platform::TFileAccess;
using platform::TFileShare;
using platform::TFileStatus;

namespace {

void Answer(const TFileStatus& status) {
    if (status.Ok())
        std::cout << "ok" << std::endl;
    else
        std::cout << "err " << static_cast<int>(status.Kind()) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--user") == 0) {
        const int id = std::atoi(argv[2]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) {
            std::cout << "cannot change user" << std::endl;
            return 1;
        }
    }
    platform::TWinFile file;
    int held = -1;  // the descriptor of the "flock" command
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "open" || command == "create") {
            std::string access = "rw";
            std::string share = "exclusive";
            if (command == "open") in >> access >> share;
            std::string path;
            std::getline(in >> std::ws, path);
            file.Close();
            if (command == "create")
                Answer(file.Create(path));
            else
                Answer(file.Open(path, access == "r" ? TFileAccess::Read : TFileAccess::ReadWrite,
                                 share == "shared" ? TFileShare::DenyNone : TFileShare::Exclusive));
        } else if (command == "lock" || command == "unlock") {
            long long offset = 0;
            long long length = 0;
            in >> offset >> length;
            Answer(command == "lock" ? file.Lock(offset, length) : file.Unlock(offset, length));
        } else if (command == "flock") {
            std::string path;
            std::getline(in >> std::ws, path);
            if (held >= 0) ::close(held);
            held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0)
                std::cout << "ok" << std::endl;
            else
                std::cout << "err " << std::strerror(errno) << std::endl;
        } else if (command == "close") {
            file.Close();
            Answer({});
        } else if (command == "quit") {
            return 0;
        } else {
            std::cout << "unknown " << command << std::endl;
        }
    }
    return 0;
}

#pragma once
// Helpers of the file-layer tests: a fresh folder per test, whole-file reads and writes that do
// not go through the layer, and the peer process (programs/file_peer.cpp) driven over pipes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/files/FileError.h"

extern char** environ;

namespace filetest {

inline std::string ProgramPath(const std::string& name) { return std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/" + name; }

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A record of NUL-terminated parts (what the test programs write), split into its parts.
inline std::vector<std::string> SplitAtNul(const std::string& record) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = record.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(record.substr(start, end - start));
    return parts;
}

// Everything below folder: path below it -> bytes ("/" for a folder); empty when it is missing.
inline std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    if (!std::filesystem::exists(folder)) return contents;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        contents[std::filesystem::relative(e.path(), folder).string()] = e.is_directory() ? "/" : ReadWhole(e.path().string());
    return contents;
}

inline void WriteWhole(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// A fresh folder under base, removed with everything in it at the end of the test.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = MakeFolder("/tmp"); }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    static std::string MakeFolder(const std::string& base) {
        std::string templ = base + "/dravona-files-XXXXXX";
        EXPECT_NE(::mkdtemp(templ.data()), nullptr);
        return templ;
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // A file with the given contents; returns its path.
    std::string Make(const std::string& name, const std::string& contents = "contents") const {
        WriteWhole(Path(name), contents);
        return Path(name);
    }

    std::string folder_;
};

// The text of a failure kind as the peer answers it.
inline std::string PeerAnswer(platform::TFileErrorKind kind) {
    if (kind == platform::TFileErrorKind::None) return "ok";
    return "err " + std::to_string(static_cast<int>(kind));
}

// The peer process, started with fork and exec (posix_spawn), commanded line by line.
class TPeer {
public:
    // asUser >= 0: the peer gives up root for that user and group id first.
    explicit TPeer(int asUser = -1) {
        int toPeer[2];
        int fromPeer[2];
        EXPECT_EQ(::pipe2(toPeer, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(fromPeer, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
        std::string program = ProgramPath("file_peer");
        std::string userOption = "--user";
        std::string user = std::to_string(asUser);
        char* argv[] = {program.data(), asUser >= 0 ? userOption.data() : nullptr, user.data(), nullptr};
        int error = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toPeer[0]);
        ::close(fromPeer[1]);
        in_ = toPeer[1];
        out_ = fromPeer[0];
        EXPECT_EQ(error, 0) << "cannot start " << program;
        if (error != 0) pid_ = 0;
        EXPECT_EQ(ReadLine(), "ready");
    }
    ~TPeer() {
        if (pid_ > 0) {
            Send("quit");
            Reap();
        }
        ::close(in_);
        ::close(out_);
    }
    TPeer(const TPeer&) = delete;
    TPeer& operator=(const TPeer&) = delete;

    // Sends one command and returns the answer line.
    std::string Ask(const std::string& command) {
        Send(command);
        return ReadLine();
    }
    // Ends the peer by SIGKILL and waits until it is gone.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        Reap();
    }

private:
    void Send(const std::string& command) {
        std::string line = command + "\n";
        ASSERT_EQ(::write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    std::string ReadLine() {
        std::string line;
        for (;;) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 20000) != 1) return "(no answer)";
            char c = 0;
            if (::read(out_, &c, 1) != 1) return line.empty() ? "(peer gone)" : line;
            if (c == '\n') return line;
            line += c;
        }
    }
    void Reap() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

    pid_t pid_ = 0;
    int in_ = -1;
    int out_ = -1;
};

}  // namespace filetest

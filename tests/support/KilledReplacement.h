#pragma once
// What a folder replacement (platform/core/files/FolderReplacement.h) leaves when its process is
// killed at one of its steps, or when the clean-up after it is: each runs in a child process of
// its own and is killed there at the step named. Header-only so that every test binary can use it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/core/files/FolderReplacement.h"

namespace testsupport {

namespace killed {

// Runs piece in a child process with the replacement's steps watched: killed at step, or left to
// end (step ""). True when the child ended that way.
template <typename Piece>
bool RunKilledAt(const std::string& step, bool exchange, Piece piece) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        platform::TFolderReplaceFaults faults;
        faults.NoExchange = !exchange;
        faults.AtStep = [step](const std::string& reached) {
            if (reached == step) ::kill(::getpid(), SIGKILL);
        };
        platform::SetFolderReplaceFaults(std::move(faults));
        ::_exit(piece() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return step.empty() ? WIFEXITED(status) && WEXITSTATUS(status) == 0 : WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace killed

// Replaces target (a system path, its records in records) by a folder holding files (path below
// it -> bytes; a path ending in "/" is a folder), killed at step, or to the end when step is "".
// exchange false takes the file system for one that cannot exchange two folders. True when the
// child ended as asked.
inline bool ReplaceFolderKilledAt(const std::string& target, const std::string& records,
                                  const std::map<std::string, std::string>& files, const std::string& step,
                                  bool exchange = true) {
    return killed::RunKilledAt(step, exchange, [&] {
        platform::TFolderReplacement replacement;
        if (replacement.Begin(target, records) != 0) return false;
        for (const auto& [path, bytes] : files) {
            const std::filesystem::path at = replacement.NewFolder() + "/" + path;
            std::filesystem::create_directories(path.ends_with("/") ? at : at.parent_path());
            if (!path.ends_with("/")) std::ofstream(at, std::ios::binary) << bytes;
        }
        return replacement.Commit() == 0;
    });
}

// Runs the clean-up of parent (its records in records) killed at step, or to the end ("").
inline bool FinishReplacementsKilledAt(const std::string& parent, const std::string& records, const std::string& step) {
    return killed::RunKilledAt(step, true, [&] {
        platform::FinishFolderReplacements(parent, records);
        return true;
    });
}

}  // namespace testsupport

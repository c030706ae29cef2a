#pragma once
// One of the engine's test programs (tests/engine/programs) in a process of its own, spoken to
// line by line: it says "ready" once started and answers every command with one line
// (PeerCommands.h: "ok" with the values asked for, or "err <engine code>").

#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ChildProcess.h"

namespace engine_test {

class TPeerProcess {
public:
    // How long one answer may take before the test counts the peer as stalled.
    static constexpr int kAnswerLimitMs = 30000;

    // program: the name of the test program (in DRAVONA_TEST_PROGRAMS_DIR).
    explicit TPeerProcess(const std::string& program, int answerLimitMs = kAnswerLimitMs)
        : process_(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/" + program, {}),
          answerLimitMs_(answerLimitMs) {
        EXPECT_EQ(process_.ReadLine(answerLimitMs_), "ready") << program << " did not start";
    }

    // Sends one command and returns its answer ("" when the peer gave none in time or died).
    std::string Do(const std::string& command) { return Do(command, answerLimitMs_); }
    std::string Do(const std::string& command, int limitMs) {
        Send(command);
        return Answer(limitMs);
    }
    // Sends a command without waiting for its answer.
    void Send(const std::string& command) { process_.WriteLine(command); }
    // The answer to a command sent before (or one that came after Do returned "").
    std::string Answer() { return Answer(answerLimitMs_); }
    std::string Answer(int limitMs) { return process_.ReadLine(limitMs); }
    void Kill() { process_.Kill(SIGKILL); }
    // The exit code, or minus the signal (-1000 when still running after the limit).
    int Wait() { return process_.Wait(answerLimitMs_); }
    int Wait(int limitMs) { return process_.Wait(limitMs); }

private:
    testsupport::TChildProcess process_;
    int answerLimitMs_;
};

}  // namespace engine_test

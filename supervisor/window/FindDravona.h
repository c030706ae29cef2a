#pragma once
// Whether the main program runs: backup and restore copy a user's tables as they lie on disk, so
// they are refused while it holds its single-instance guard.

#include <string>

namespace supervisor {

// The name of the main program's guard.
inline constexpr const char* kMainProgramGuard = "DRAVONA_30";

class TFindDravona {
public:
    explicit TFindDravona(std::string guard = kMainProgramGuard) : guard_(std::move(guard)) {}

    // Tests the guard without taking it and sets Exists. A guard that exists but cannot be
    // tested raises platform::Exception "OneInstance failed to create file mapping, Error #<n>".
    void Test();
    // Test, and the answer.
    bool IsRunning();
    // The test holds nothing between calls; kept for the callers' symmetry. Safe to repeat.
    void ReleaseMapping() {}

    bool Exists = false;

private:
    std::string guard_;
};

}  // namespace supervisor

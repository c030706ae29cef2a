#pragma once
// Helpers of the engine's file-layer tests: a started engine for the length of a test, and the
// code of the engine error an action raises.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"

namespace enginetest {

// The code of the EStrataEngineError that action raises; 0 when it raises none.
inline std::uint16_t ErrorCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const engine::EStrataEngineError& e) {
        return e.Code();
    }
    return 0;
}

// The message of the EStrataEngineError that action raises; "" when it raises none.
inline std::string ErrorMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const engine::EStrataEngineError& e) {
        return e.Message();
    }
    return {};
}

// Starts the engine before each test and ends it afterwards.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { engine::StartEngineSession(); }
    void TearDown() override { engine::EndEngineSession(); }
};

}  // namespace enginetest

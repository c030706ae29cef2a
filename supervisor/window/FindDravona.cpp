/*
 * Answers whether the main program runs by testing its guard afresh at each call; Exists keeps the
 * last result.
 */
#include "supervisor/window/FindDravona.h"

#include "platform/instance/SingleInstance.h"

namespace supervisor {

void TFindDravona::Test() { Exists = platform::instance::CheckInstanceExists(guard_); }

bool TFindDravona::IsRunning() {
    Test();
    const bool exists = Exists;
    ReleaseMapping();
    return exists;
}

}  // namespace supervisor

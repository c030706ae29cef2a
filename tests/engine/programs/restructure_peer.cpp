// A second process for the restructure tests: it restructures the table named on the command
// line (adding a 16-bit field "Mood" as field 4 to the test diary), printing "progress <slot>"
// after each record slot and then waiting a second, so that a test can kill it in the middle of
// the copy. Arguments: the table's path without extension, the private directory.
// Prints "done" or "err <engine code in decimal>" at the end. With a third argument K the
// process neither prints progress nor waits, and kills itself just before its K-th rename, so a
// test can see the folder a crash at each step of the swap leaves.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "platform/core/files/WinFile.h"
#include "tests/engine/support/RestructureTestSupport.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    engine::StartEngineSession();
    engine::SetPrivateDirectory(argv[2]);
    restructure_test::RealTable table(argv[1]);
    if (argc > 3) {
        const int killAt = std::atoi(argv[3]);
        platform::TFileFaults faults;
        faults.BeforeRename = [killAt, renames = 0](const std::string&, const std::string&) mutable {
            if (++renames == killAt) std::raise(SIGKILL);
        };
        platform::SetFileFaults(std::move(faults));
    } else {
        table->OnRestructureProgress = [](platform::TComponent*, std::int32_t slot, std::uint16_t) {
            std::cout << "progress " << slot << std::endl;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        };
    }
    engine::TTableDefinition definition = restructure_test::ThreeFields();
    definition.Fields.push_back(restructure_test::Field(4, "Mood", engine::FieldType::SmallInt));
    try {
        table->RestructureTable(definition);
    } catch (const engine::EStrataEngineError& e) {
        std::cout << "err " << e.Code() << std::endl;
        return 1;
    }
    std::cout << "done" << std::endl;
    return 0;
}

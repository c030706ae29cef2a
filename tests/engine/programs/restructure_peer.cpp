// A second process for the restructure tests: it restructures the table named on the command
// line (adding a 16-bit field "Mood" as field 4 to the test diary), printing "progress <slot>"
// after each record slot and then waiting a second, so that a test can kill it in the middle of
// the copy. Arguments: the table's path without extension, the private directory.
// Prints "done" or "err <engine code in decimal>" at the end.

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "engine/files/EngineError.h"
#include "engine/files/FileSession.h"
#include "tests/engine/support/RestructureTestSupport.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    engine::StartEngineSession();
    engine::SetPrivateDirectory(argv[2]);
    restructure_test::RealTable table(argv[1]);
    table->OnRestructureProgress = [](platform::TComponent*, std::int32_t slot, std::uint16_t) {
        std::cout << "progress " << slot << std::endl;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    };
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

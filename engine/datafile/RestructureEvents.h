#pragma once
// What a data file tells its owner while it restructures or repairs a table: progress, lost
// data and repair log lines. The owner (the table component) hands these handlers to the data
// file for the length of one operation.

#include <cstdint>
#include <functional>
#include <string>

namespace platform {
class TComponent;
}

namespace engine {

// Why a restructure lost data, as the data-lost event reports it.
enum class TDataLossCause : std::uint8_t {
    InsertFailed = 0,    // the new table refused a copied record for another reason
    DuplicateKey = 1,    // the new table refused a copied record as a duplicate key (0x2601)
    ValidityCheck = 2,   // a required, minimum or maximum check refused it (0x2602 to 0x2604)
    FieldDropped = 3,    // an old field has no field with its number in the new definition
    ConversionLoss = 4,  // a value does not convert (whole) to the new type, or a blob value
                         // meets a field that is no longer a blob field
};

// Progress of a long operation: the record slot reached and the share done in percent.
using TProgressEvent =
    std::function<void(platform::TComponent* sender, std::int32_t currentRecord,
                       std::uint16_t percentDone)>;
// Data is about to be lost. continueRestructure (true on entry) false stops the restructure,
// which then leaves the table as it was; stopAsking true silences further events of this
// restructure, which goes on as if each were answered "continue".
using TDataLostEvent =
    std::function<void(platform::TComponent* sender, TDataLossCause cause,
                       bool& continueRestructure, bool& stopAsking)>;
// One line of the repair log.
using TLogEvent = std::function<void(platform::TComponent* sender, const std::string& logMessage)>;

}  // namespace engine

/*
 * Turns error numbers into message texts and throws the container error. WordIndexMessage looks a
 * number up in the table when it lies in the table's range, and otherwise in a short switch for
 * the container codes. EStException's one-number constructor calls it, so an exception raised by
 * number gets its text here, and RaiseContainerError reaches it the same way. The texts are string
 * literals, so the returned pointers stay valid and are not to be freed.
 */
#include "search/words/WordIndexErrors.h"

namespace search {

namespace {

// Texts of the word index's messages, by number from 30464 on.
constexpr const char* kMessages[] = {
    "General error",                            // 30464
    "Alias not found",                          // 30465
    "Inconsistent Blob size",                   // 30466
    "Large Blob created with 32 bit app",       // 30467
    "Not an ordinal index",                     // 30468
    "Local Share must be True",                 // 30469
    "Invalid NetWordsTable",                    // 30470
    "Dictionary Invalidated",                   // 30471
    "Invalid index",                            // 30472
    "Invalid MinOrdIndex",                      // 30473
    "Not a unique index",                       // 30474
    "Unassigned or invalid WordsTable",         // 30475
    "No IndexMode",                             // 30476
    "Not a dBase table",                        // 30477
    "Not a Paradox table",                      // 30478
    "Too many omit words",                      // 30479
    "Near logic requires exactly two words",    // 30480
    "Field not in dictionary",                  // 30481
    "Like not available",                       // 30482
    "Unassigned or Inactive DataSet",           // 30483
    "Not logic may not be used with sub fields",  // 30484
    "User aborted process",                     // 30485
    "Range check error",                        // 30486
    "Wrong handle passed",                      // 30487
    "Invalid property",                         // 30488
    "Invalid handle",                           // 30489
    "Invalid parameter",                        // 30490
    "Invalid block size",                       // 30491
    "Decompress buffer too small",              // 30492
    "Invalid cache address",                    // 30493
    "Code array full",                          // 30494
    "Reading beyond Eof",                       // 30495
    "Missing parenthesis",                      // 30496
    "Missing quote",                            // 30497
    "Missing string",                           // 30498
    "Syntax error",                             // 30499
    "Properties not found",                     // 30500
    "Properties have not been read",            // 30501
    "Field not found",                          // 30502
    "No FieldNames specified",                  // 30503
    "Missing IndexFieldName",                   // 30504
    "DataSet does not contain IndexFieldName",  // 30505
};

// Stops the build when the table's length and the number range differ. It compares counts only:
// two texts in swapped order still compile, so a new text must stand at the position of its
// number.
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) ==
              kLastWordIndexMessage - kFirstWordIndexMessage + 1);

}  // namespace

const char* WordIndexMessage(int number) noexcept {
    // Both ends are tested before indexing: 30492 gives index 28, "Decompress buffer too small",
    // while 30506 would give 42, one past the last text.
    if (number >= kFirstWordIndexMessage && number <= kLastWordIndexMessage)
        return kMessages[number - kFirstWordIndexMessage];
    switch (number) {
        case stscBadIndex: return "Bit number out of range";
        case stscBadSize: return "Bit sets differ in size";
        case stscDupNode: return "Duplicate node";
        case stscBadStream: return "Damaged bit set stream";
        // The fallback is a text and not null, because EStException builds a std::string from the
        // result.
        default: return kMessages[0];
    }
}

void RaiseContainerError(int number) { throw EStContainerError(number); }

}  // namespace search

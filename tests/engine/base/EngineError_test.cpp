/*
 * Checks how a raised engine error gets its text. The raising call puts the file, field, index and
 * extra details into the session's last-error record, and the message is built from that record
 * behind a prefix holding the code in decimal. Because the record outlives the exception, a later
 * error raised by code alone shows the earlier file name. The last test runs without an engine,
 * where no such record exists.
 */
#include "engine/base/EngineError.h"

#include <gtest/gtest.h>

#include "engine/base/FileSession.h"
#include "tests/engine/support/EngineTestSupport.h"

using namespace engine;
using enginetest::ErrorCode;
using enginetest::ErrorMessage;

namespace {

// Provides the started engine these tests rely on: GetEngineSession raises without one, and the
// recorded details would be lost.
class EngineErrorTest : public enginetest::EngineTest {};

struct TMessageCase {
    std::uint16_t Code;
    const char* Expected;
};

}  // namespace

TEST_F(EngineErrorTest, MessagesFillInTheRecordedDetails) {
    // Each case gets the same four details, and the code decides which of them appear. 0x2727
    // (10023 in decimal) shows field, index and file, while 0x2EAD shows only the last argument.
    const TMessageCase cases[] = {
        {0x2727, "Strata Engine Error # 10023 Invalid field number Title specified in index ByTitle for data file "
                 "/u/Journal.DAT"},
        {0x2709, "Strata Engine Error # 9993 A primary index is already defined for data file /u/Journal.DAT and "
                 "cannot be added again"},
        {0x2EAD, "Strata Engine Error # 11949 SQL - near SELECT"},
        {0x2203, "Strata Engine Error # 8707 Unknown error occurred with data file /u/Journal.DAT"},
        {0x2604, "Strata Engine Error # 9732 A value must be provied for the field Title in data file /u/Journal.DAT"},
        {0x2812, "Strata Engine Error # 10258 Record in data file /u/Journal.DAT is in use by another user"},
    };
    for (const TMessageCase& c : cases) {
        SCOPED_TRACE(c.Code);
        EXPECT_EQ(ErrorMessage([&] { RaiseEngineError(c.Code, "/u/Journal.DAT", "Title", "ByTitle", "near SELECT"); }),
                  c.Expected);
    }
}

TEST_F(EngineErrorTest, ExceptionCarriesOneEntryAndIsADatabaseError) {
    try {
        RaiseEngineError(kErrRead, "/u/Labels.DAT");
        FAIL() << "nothing raised";
    } catch (const platform::EDatabaseError& e) {
        // Catching by the base class proves the error can be handled as a database error; the cast
        // then reaches the engine's own code and entries.
        const auto* engineError = dynamic_cast<const EStrataEngineError*>(&e);
        ASSERT_NE(engineError, nullptr);
        EXPECT_EQ(engineError->Code(), kErrRead);
        ASSERT_EQ(engineError->Errors().size(), 1u);
        EXPECT_EQ(engineError->Errors()[0].Code, 0x2401);
        // The entry's message lacks the numbered prefix that the exception's full text carries.
        EXPECT_EQ(engineError->Errors()[0].Message, "Error reading from data file /u/Labels.DAT");
    }
    const TLastError& record = GetEngineSession().LastError();
    EXPECT_EQ(record.Code, kErrRead);
    EXPECT_EQ(record.FileName, "/u/Labels.DAT");
}

TEST_F(EngineErrorTest, LongTextIsCutAt127CharactersBeforeThePrefix) {
    // The fixed words "Error writing to data file " take 27 characters, so 100 of the name's 218
    // survive the cut: the 14 of the directory and 86 of the n's.
    const std::string name = "/home/dreamer/" + std::string(200, 'n') + ".DAT";
    const std::string message = ErrorMessage([&] { RaiseEngineError(kErrWrite, name); });
    const std::string prefix = "Strata Engine Error # 9218 ";
    ASSERT_EQ(message.substr(0, prefix.size()), prefix);
    const std::string text = message.substr(prefix.size());
    EXPECT_EQ(text.size(), kEngineMessageMax);
    EXPECT_EQ(text, ("Error writing to data file " + name).substr(0, 127));
    // The record keeps the whole name.
    EXPECT_EQ(GetEngineSession().LastError().FileName, name);
}

TEST_F(EngineErrorTest, EngineErrorReusesEarlierDetailsAndNotInitializedClearsThem) {
    // This raise must come first, since the two calls below pass no file name and take /u/Old.DAT
    // from the record.
    EXPECT_EQ(ErrorCode([] { RaiseEngineError(kErrDelete, "/u/Old.DAT"); }), kErrDelete);
    EXPECT_EQ(ErrorMessage([] { EngineError(kErrRead); }),
              "Strata Engine Error # 9217 Error reading from data file /u/Old.DAT");
    EXPECT_EQ(ErrorMessage([] { CheckEngineResult(kErrFileInUse); }),
              "Strata Engine Error # 10031 Data file /u/Old.DAT is already in use");
    EXPECT_NO_THROW(CheckEngineResult(0));

    // 0x2A06 empties the record and records nothing of its own.
    EXPECT_EQ(ErrorMessage([] { RaiseEngineError(kErrNotInitialized, "/u/Ignored.DAT"); }),
              "Strata Engine Error # 10758 Strata engine not initialized");
    const TLastError& record = GetEngineSession().LastError();
    EXPECT_EQ(record.Code, 0);
    EXPECT_EQ(record.FileName, "");
    // With the record emptied, the file name is blank and the message ends in the space before it.
    EXPECT_EQ(ErrorMessage([] { EngineError(kErrRead); }), "Strata Engine Error # 9217 Error reading from data file ");
}

TEST(EngineErrorWithoutEngine, NotInitializedBeforeTheStart) {
    // A session left running by an earlier test would invalidate every expectation below, so the
    // test stops here in that case.
    ASSERT_FALSE(EngineStarted());
    EXPECT_EQ(ErrorMessage([] { GetEngineSession(); }), "Strata Engine Error # 10758 Strata engine not initialized");
    EXPECT_EQ(ErrorCode([] { SetPrivateDirectory("/tmp"); }), kErrNotInitialized);
    EXPECT_EQ(ErrorCode([] { GetPrivateDirectory(); }), kErrNotInitialized);
    // Without a session there is no record: details are empty, nothing crashes.
    EXPECT_EQ(ErrorMessage([] { RaiseEngineError(kErrRead, "/u/X.DAT"); }),
              "Strata Engine Error # 9217 Error reading from data file ");
}

// The state of a file-level transaction on its own: what a change, a failed change and the end
// leave, and which record slots count as added after the transaction took its locks.

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "engine/datafile/TransactionState.h"

namespace engine {
namespace {

// A failure as a change's handler sees it: NoteFailedChange reads std::current_exception().
void FailChange(TTransactionState& transaction, const char* what) {
    try {
        throw std::runtime_error(what);
    } catch (...) {
        transaction.NoteFailedChange();
    }
}

std::string MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(TransactionStateTest, BeginsOnceAndAChangeCountsOnlyInsideIt) {
    TTransactionState transaction;
    transaction.NoteChange();
    EXPECT_FALSE(transaction.Modified());
    EXPECT_TRUE(transaction.Begin(false));
    EXPECT_FALSE(transaction.Durable());
    EXPECT_FALSE(transaction.Begin(true));  // one is active: nothing changes
    EXPECT_FALSE(transaction.Durable());
    EXPECT_FALSE(transaction.HasWork());
    transaction.NoteChange();
    EXPECT_TRUE(transaction.Modified());
    EXPECT_TRUE(transaction.HasWork());
    // The end leaves the changes counted until they are written or forgotten.
    EXPECT_EQ(transaction.End(), nullptr);
    EXPECT_FALSE(transaction.Active());
    EXPECT_TRUE(transaction.Modified());
    transaction.ClearModified();
    EXPECT_FALSE(transaction.HasWork());
}

TEST(TransactionStateTest, KeepsAFailureOnlyWhenEarlierChangesWereLostWithIt) {
    struct TCase {
        bool locksTaken;
        bool changedBefore;
        bool kept;
    };
    for (const TCase& c : {TCase{false, false, false}, TCase{true, false, false}, TCase{false, true, false},
                           TCase{true, true, true}}) {
        SCOPED_TRACE(testing::Message() << "locks " << c.locksTaken << " changed " << c.changedBefore);
        TTransactionState transaction;
        transaction.Begin(true);
        if (c.locksTaken) transaction.NoteLocksTaken(10);
        if (c.changedBefore) transaction.NoteChange();
        FailChange(transaction, "first");
        if (c.kept) {
            EXPECT_THROW(transaction.CheckIntact(), std::runtime_error);
            FailChange(transaction, "second");  // the first failure stays the one reported
            const std::exception_ptr failure = transaction.End();
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(MessageOf(failure), "first");
        } else {
            EXPECT_NO_THROW(transaction.CheckIntact());
            EXPECT_EQ(transaction.End(), nullptr);
        }
        // Handed over once: the next transaction starts clean.
        EXPECT_EQ(transaction.End(), nullptr);
        transaction.Begin(true);
        EXPECT_NO_THROW(transaction.CheckIntact());
    }
}

TEST(TransactionStateTest, ASlotCountsAsAddedFromTheNextRecordNumberTheLocksSaw) {
    TTransactionState transaction;
    transaction.Begin(true);
    EXPECT_FALSE(transaction.AddedAfterLocks(12));  // no locks yet
    transaction.NoteLocksTaken(11);                 // slots 1 to 10 existed
    EXPECT_FALSE(transaction.AddedAfterLocks(0));
    EXPECT_FALSE(transaction.AddedAfterLocks(10));
    EXPECT_TRUE(transaction.AddedAfterLocks(11));
    EXPECT_TRUE(transaction.AddedAfterLocks(12));
    EXPECT_TRUE(transaction.NoteLocksReleased());
    EXPECT_FALSE(transaction.NoteLocksReleased());
    EXPECT_FALSE(transaction.AddedAfterLocks(11));
}

TEST(TransactionStateTest, ResetLeavesNoTransaction) {
    TTransactionState transaction;
    transaction.Begin(true);
    transaction.NoteLocksTaken(2);
    transaction.NoteChange();
    transaction.Reset();
    EXPECT_FALSE(transaction.Active());
    EXPECT_FALSE(transaction.LocksHeld());
    EXPECT_FALSE(transaction.Modified());
    EXPECT_TRUE(transaction.Begin(true));
}

}  // namespace
}  // namespace engine

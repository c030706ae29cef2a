// TTransactionState: the state of a file-level transaction.

#include "engine/datafile/TransactionState.h"

#include "engine/files/FileHandler.h"

namespace engine {

TTransactionState::TTransactionState() noexcept = default;

TTransactionState::~TTransactionState() = default;

bool TTransactionState::Begin(bool durable) noexcept {
    if (active_) return false;
    active_ = true;
    durable_ = durable;
    locksHeld_ = false;
    modified_ = false;
    failure_ = nullptr;
    return true;
}

void TTransactionState::NoteFailedChange() noexcept {
    // The transaction's earlier changes lived only in the caches the failed change was
    // forgotten with. A transaction whose first change failed lost nothing else and goes on.
    if (active_ && locksHeld_ && modified_ && !failure_) failure_ = std::current_exception();
}

void TTransactionState::CheckIntact() const {
    if (active_ && failure_) std::rethrow_exception(failure_);
}

std::exception_ptr TTransactionState::End() noexcept {
    active_ = false;
    std::exception_ptr failure = std::move(failure_);
    failure_ = nullptr;
    return failure;
}

void TTransactionState::Reset() noexcept { active_ = locksHeld_ = modified_ = false; }

void TTransactionState::StartForce(std::span<TFileHandler* const> files) {
    FinishForce();
    force_ = TFileHandler::StartFlushTogether(files);
}

void TTransactionState::FinishForce() { TFileHandler::FinishFlushTogether(force_); }

}  // namespace engine

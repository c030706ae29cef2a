#pragma once
// TCurrentRecord: the record a data file's cursor stands on, and the one pin it holds on it.
//
// Invariants:
// - the current record (when there is one) holds exactly one pin of its own in the record
//   cache: Set takes over the pin its caller's GetRecord gave, and lets go of the previous
//   record's pin;
// - while an operation tried from the caches alone runs (KeepForUndo ... EndKeeping), the record
//   current at its start keeps its pin throughout without a second one: while it stays current,
//   the current record's pin holds it; the first Set that moves off it hands that pin over to
//   the operation (which may have to put the record back) instead of letting it go;
// - Forget lets go of the record without unpinning it: the cache was cleared, or every pin
//   released at once (TRecordCache::UnpinAll).

#include "engine/datafile/Record.h"

namespace engine {

class TCurrentRecord {
public:
    TCurrentRecord() noexcept = default;
    TCurrentRecord(const TCurrentRecord&) = delete;
    TCurrentRecord& operator=(const TCurrentRecord&) = delete;

    TRecord* Get() const noexcept { return record_; }
    // Makes record (pinned by the caller) current; null leaves none. The previous record's pin
    // is released, or handed over when it is the record kept for an operation.
    void Set(TRecord* record) noexcept {
        TRecord* previous = record_;
        record_ = record;
        if (previous != nullptr && previous == kept_) {
            kept_ = nullptr;  // its pin is the operation's now
            return;
        }
        if (previous != nullptr) previous->Unpin();
    }
    // No current record, and no pin released.
    void Forget() noexcept { record_ = nullptr; }

    // An operation tried from the caches alone begins: answers the record current now, whose
    // pin the first Set that moves off it hands over.
    TRecord* KeepForUndo() noexcept {
        kept_ = record_;
        return record_;
    }
    // The operation ends: answers whether the kept record's pin was handed over to it (else it
    // is still the current record's).
    bool EndKeeping() noexcept {
        const bool handedOver = kept_ == nullptr;
        kept_ = nullptr;
        return handedOver;
    }

private:
    TRecord* record_ = nullptr;  // pinned once by the data file
    TRecord* kept_ = nullptr;    // the record kept for an operation, while its pin is the current one's
};

}  // namespace engine

// The index file's answers to the record sets: how many keys of the current index lie between
// two bounds, which records they belong to, and temporary switches to other indexes that leave
// the cursor where it stood.

#include "engine/base/EngineError.h"
#include "engine/files/IndexFile.h"
#include "engine/recordset/RecordSet.h"

namespace engine {

TIndexFile::TCursorMark TIndexFile::CursorMark() {
    TCursorMark mark;
    mark.Index = currentIndex_;
    mark.Current = currentPage_ ? currentPage_->Current() : 0;
    mark.Page = std::move(currentPage_);
    mark.Position = position_;
    mark.PhysicalRecord = physicalRecord_;
    mark.AtBOF = atBOF_;
    mark.AtEOF = atEOF_;
    return mark;
}

void TIndexFile::CopyCursor(TCursorMark& mark) {
    mark.Index = currentIndex_;
    if (currentPage_) {
        if (mark.Page.get() != currentPage_.get()) {
            Pin(currentPage_.get());
            mark.Page = TPageRef(currentPage_.get());
        }
        mark.Current = currentPage_->Current();
    } else {
        mark.Page.Reset();
        mark.Current = 0;
    }
    mark.Position = position_;
    mark.PhysicalRecord = physicalRecord_;
    mark.AtBOF = atBOF_;
    mark.AtEOF = atEOF_;
}

void TIndexFile::ReturnToMark(TCursorMark& mark) {
    DropCursorPage();
    if (currentIndex_ != mark.Index) SetCurrentIndex(mark.Index);
    currentPage_ = std::move(mark.Page);
    // The cache may have given the page to another offset meanwhile: the cursor then has none.
    if (currentPage_ && (currentPage_->PageOffset() == 0 || !currentPage_->IsLeaf())) currentPage_.Reset();
    if (currentPage_) currentPage_->SetCurrent(mark.Current);
    position_ = mark.Position;
    physicalRecord_ = mark.PhysicalRecord;
    atBOF_ = mark.AtBOF;
    atEOF_ = mark.AtEOF;
}

TIndexSwitch::TIndexSwitch(TIndexFile& file, int indexNo) : file_(file), mark_(file.CursorMark()) {
    try {
        file_.SetCurrentIndex(indexNo);
    } catch (...) {
        file_.ReturnToMark(mark_);
        throw;
    }
}

TIndexSwitch::TIndexSwitch(TIndexFile& file) : file_(file), mark_(file.CursorMark()) {}

TIndexSwitch::~TIndexSwitch() {
    try {
        file_.ReturnToMark(mark_);
    } catch (...) {
        // Loading a descriptor from the header image does not fail for an index that was
        // current before; should it, the cursor stays without an entry.
    }
}

std::uint32_t TIndexFile::CountKeysInRange(const std::uint8_t* low, const std::uint8_t* high) {
    if (PhysicalOrder() || keySize_ == 0) return 0;
    if (CompareKeys(low, high, keySize_) > 0) return 0;
    TIndexSwitch keep(*this);
    const std::uint32_t first = SeekLowerBound(low) ? position_ : 0;
    const std::uint32_t last = SeekLastNotAbove(high) ? position_ : 0;
    if (first == 0 || last == 0 || last < first) return 0;
    return last - first + 1;
}

void TIndexFile::MarkKeyRange(const std::uint8_t* low, const std::uint8_t* high, std::vector<std::uint8_t>& set) {
    ClearSet(set);
    if (PhysicalOrder() || keySize_ == 0) return;
    if (CompareKeys(low, high, keySize_) > 0) return;
    TIndexSwitch keep(*this);
    if (!SeekLowerBound(low)) return;
    const std::uint32_t limit = TreeCount() + 1;
    for (std::uint32_t steps = 0;; ++steps) {
        if (steps > limit) Fail(kErrIndexBuffersCorrupt);  // the leaf links run in a circle
        const std::uint8_t* key = CurrentKey();
        if (!key || CompareKeys(key, high, keySize_) > 0) break;
        IncludeRecord(set, GetRecordNumber());
        if (!StepForward()) break;
    }
}

}  // namespace engine

/*
 * Records text changes as undo entries and hands them back newest first. RecordInsert and
 * RecordDelete extend the front entry where they can, or else call NewEntry, which makes room,
 * asks SaveHandler for the editor's state and closes the entry unless it is linked. Closing,
 * reopening and taking entries keep stepCount_ in line with their Open flags, because both the
 * level limit and OnChange go by that count.
 */
#include "journal/shared/text/UndoList.h"

#include "journal/shared/text/EditStream.h"

#include <algorithm>

namespace journal {

TUndoInfo::TUndoInfo(int Pos, int CaretPos, int SelStart, int SelEnd, TSelModes SelMode, bool WasModified)
    : Pos(Pos), CaretPos(CaretPos), SelStart(SelStart), SelEnd(SelEnd), SelMode(SelMode),
      WasModified(WasModified) {}

void TUndoInfo::Clear() {
    TSegmentList::Clear();
    Pos = 0;
    InsertCount = 0;
}

TUndoList::~TUndoList() {
    OnChange = nullptr;
    items_.clear();
}

std::unique_ptr<TUndoInfo> TUndoList::Take(std::size_t index) {
    std::unique_ptr<TUndoInfo> entry = std::move(items_[index]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    if (!entry->Open) {
        entry->Open = true;
        --stepCount_;
        // The entry is already off the list and uncounted here, so a handler that looks at the
        // list sees its new state.
        if (stepCount_ == 0 && OnChange) OnChange();
    }
    return entry;
}

// Open entries at the back belong to the first closed one in front of them: with closed C, open B
// and open A, newest first, all three go.
void TUndoList::DropOldestStep() {
    while (!items_.empty() && items_.back()->Open) items_.pop_back();
    if (!items_.empty()) Take(items_.size() - 1);
}

void TUndoList::NewEntry(int Pos) {
    if (maxLevels_ == 0) return;
    int caretFloor = 0;
    // Taken off before the limit is tested, so an empty step does not push out a real one.
    if (Current() && Current()->IsEmpty()) caretFloor = Take(0)->CaretPos;
    if (stepCount_ > 0 && stepCount_ >= maxLevels_) DropOldestStep();

    int caretPos = Pos;
    int selStart = 0;
    int selEnd = 0;
    TSelModes selMode = TSelModes::smStream;
    bool wasModified = true;
    bool linked = false;
    if (SaveHandler) {
        SaveHandler(caretPos, selStart, selEnd, selMode, wasModified, linked);
        caretPos = std::max(caretPos, caretFloor);
    }
    items_.push_front(std::make_unique<TUndoInfo>(Pos, caretPos, selStart, selEnd, selMode, wasModified));
    // Closing only counts the entry; later records can still extend it while it is at the front.
    if (!linked) CloseStep();
}

void TUndoList::RecordInsert(int Pos, int Count) {
    if (maxLevels_ == 0) return;
    TUndoInfo* current = Current();
    // With 3 characters inserted at 10, an insert at 13 joins the entry, while one at 14 starts
    // another.
    if (!current || Pos < current->Pos || Pos > current->Pos + current->InsertCount) {
        NewEntry(Pos);
        current = Current();
    }
    current->InsertCount += Count;
}

void TUndoList::RecordDelete(std::unique_ptr<TSegmentList> Removed, int Pos) {
    if (maxLevels_ == 0 || !Removed || Removed->Size() == 0) return;  // Removed releases its segments
    if (!Current() || Current()->InsertCount > 0) NewEntry(Pos);
    TUndoInfo* current = Current();
    const int removedSize = Removed->Size();
    // Deleting backwards: an entry at 10 takes in one character removed at 9, since 9 + 1 is 10,
    // and its Pos becomes 9.
    if (Pos + removedSize == current->Pos) {
        current->Pos -= removedSize;
        current->MoveListAfter(nullptr, std::move(Removed));
        return;
    }
    if (Pos != current->Pos + current->Size()) {
        NewEntry(Pos);
        current = Current();
    }
    current->MoveListAfter(current->Last(), std::move(Removed));
}

void TUndoList::CloseStep() {
    TUndoInfo* current = Current();
    if (!current || !current->Open) return;
    current->Open = false;
    ++stepCount_;
    if (stepCount_ == 1 && OnChange) OnChange();
}

void TUndoList::OpenStep() {
    TUndoInfo* current = Current();
    if (!current || current->Open) return;
    current->Open = true;
    --stepCount_;
    if (stepCount_ == 0 && OnChange) OnChange();
}

std::unique_ptr<TUndoInfo> TUndoList::Pop() {
    if (items_.empty()) return nullptr;
    return Take(0);
}

std::unique_ptr<TUndoInfo> TUndoList::PopAndRestore() {
    if (items_.empty()) throw EUndoError("Nothing to Undo!");
    std::unique_ptr<TUndoInfo> entry = Pop();
    if (RestoreHandler)
        RestoreHandler(entry->WasModified, entry->CaretPos, entry->SelStart, entry->SelEnd, entry->SelMode);
    return entry;
}

void TUndoList::Clear() {
    items_.clear();
    stepCount_ = 0;
    // Fires even when no step was counted before.
    if (OnChange) OnChange();
}

}  // namespace journal

/*
 * Edits a text held as a list of segments, pieces_, that refer to the source stream or to text
 * added through addBuffer_. Small edits change only the loaded block and are counted as one group
 * in editPos_, pendingDelete_ and pendingInsert_; Flush later carries the group into pieces_ and
 * undoList_. Size() counts the group at once while pieces_ lags behind, so code that reads or cuts
 * pieces_ must flush first. Undo and Redo share ApplyUndo, which takes entries from one list and
 * records their reverse in the other.
 */
#include "journal/shared/text/EditStream.h"

#include "platform/core/files/Streams.h"

#include <algorithm>
#include <cstring>

namespace journal {

TEditStream::TEditStream(TBlockAllocation Allocation) : TTextStream(Allocation) {
    undoList_.SaveHandler = redoList_.SaveHandler = [this](int& CaretPos, int& SelStart, int& SelEnd,
                                                           TSelModes& SelMode, bool& WasModified, bool& Linked) {
        WasModified = Modified();
        if (OnSaveUndo) OnSaveUndo(CaretPos, SelStart, SelEnd, SelMode, Linked);
    };
    undoList_.RestoreHandler = redoList_.RestoreHandler = [this](bool WasModified, int CaretPos, int SelStart,
                                                                 int SelEnd, TSelModes SelMode) {
        // OnUndo runs first, so the entry's modified state wins over whatever the handler does to
        // it.
        if (OnUndo) OnUndo(CaretPos, SelStart, SelEnd, SelMode);
        SetModified(WasModified);
    };
}

TEditStream::~TEditStream() {
    // The handlers are dropped before the lists are destroyed, so nothing the lists do while they
    // go can reach the handler's owner.
    undoList_.OnChange = nullptr;
    redoList_.OnChange = nullptr;
}

void TEditStream::SetOnUndoChange(std::function<void()> Handler) {
    // The copy must come first: after the move Handler is in an unspecified state.
    undoList_.OnChange = Handler;
    redoList_.OnChange = std::move(Handler);
}

// True tells the caller to drop the edit. With a handler set the edit is dropped even if the
// handler lifts the protection; without one the exception ends it.
bool TEditStream::WriteProtected() {
    if (!readOnly_) return false;
    if (!OnWriteProtect) throw EWriteProtectError("Write protected!");
    OnWriteProtect(*this);
    return true;
}

void TEditStream::LoadFromStream(std::unique_ptr<platform::TStream> Stream) {
    CheckTextSize(Stream.get());
    // Every list lets go of the old source's segments before the source itself goes; the redo
    // entries describe the old text as much as the undo entries do.
    pieces_.Clear();
    undoList_.Clear();
    redoList_.Clear();
    pendingDelete_ = 0;
    pendingInsert_ = 0;
    // No edit position is -1 or less, so the next edit cannot join a group and starts its own undo
    // entry.
    editPos_ = -1;
    TTextStream::LoadFromStream(std::move(Stream));
    SetModified(false);
    if (Source()) pieces_.InsertSegment(std::make_unique<TStreamSegment>(Source(), 0, Size()));
}

char* TEditStream::CharPtr(int Pos) {
    if (Pos < 0 || Pos > Size()) InternalError("Internal Seek Error");
    // The free slot behind the last character, where appended text goes.
    if (Pos == Size() && BufferStart() + BufferLength() == Size() && BufferLength() < BufferSize())
        return Buffer() + BufferLength();
    return TTextStream::CharPtr(Pos);
}

void TEditStream::ReadBlock(char* Dest, int Start, int Count) {
    // Pending text exists only in the block that is about to be overwritten, and Flush finds it
    // through the old BufferStart, so this comes before both change.
    Flush();
    pieces_.Seek(Start);
    SetBufferStart(Start);
    // If Read raises, the block counts as empty instead of claiming characters it does not hold.
    SetBufferLength(0);
    SetBufferLength(pieces_.Read(Dest, Count));
    ConvertBlock(Dest, BufferLength());
}

void TEditStream::CopyToStream(platform::TStream& Dest, int Start, int Count) {
    Flush();
    if (Count <= 0) return;
    // Written as a subtraction because Start + Count could overflow for a large Count.
    if (Start < 0 || Count > Size() - Start) InternalError("Internal Seek Error");
    pieces_.Seek(Start);
    pieces_.CopyTo(Dest, Count);
}

void TEditStream::Flush() {
    if (pendingInsert_ <= 0 && pendingDelete_ <= 0) return;
    pieces_.Seek(editPos_);
    if (pendingDelete_ > 0) {
        // The cut comes before the insertion because both happen at editPos_. Two characters
        // overtyped at 5 are cut from 5 and the two new ones put there; editPos_ becomes 7, so
        // typing on at 7 continues the same undo entry.
        undoList_.RecordDelete(pieces_.Cut(pendingDelete_), editPos_);
        pendingDelete_ = 0;
    }
    if (pendingInsert_ > 0) {
        const int offset = editPos_ - BufferStart();
        // The group's text must still lie wholly in the block, its only copy until now.
        if (offset < 0 || offset + pendingInsert_ > BufferLength()) InternalError("Pending text lost");
        pieces_.InsertSegment(addBuffer_.AllocateAndWrite(Buffer() + offset, pendingInsert_));
        undoList_.RecordInsert(editPos_, pendingInsert_);
        editPos_ += pendingInsert_;
        pendingInsert_ = 0;
    }
}

// Drops what the block holds from Pos on, after pieces_ changed there. For a block of 100
// characters starting at 100, Pos 150 leaves 50 characters, Pos 200 changes nothing and Pos 40
// drops the whole block.
void TEditStream::CutBlockAt(int Pos) {
    if (Pos >= BufferStart() + BufferLength()) return;
    if (Pos >= BufferStart()) {
        SetBufferLength(Pos - BufferStart());
    } else {
        SetBufferStart(-1);
        SetBufferLength(0);
    }
    ResetWindow();
}

void TEditStream::Insert(const char* Text, int Pos, int Count) {
    if (WriteProtected()) return;
    InsertText(Text, Pos, Count);
}

void TEditStream::InsertText(const char* Text, int Pos, int Count) {
    if (Pos > Size()) InternalError("Insert past End of File");
    if (Pos < 0 || Count < 0) InternalError("Edit outside the text");
    // With a limit of 100 and 98 characters present, a Count of 5 becomes 2; a full text takes
    // nothing and the call ends without a change.
    if (MaxTextSize() > 0) Count = std::max(0, std::min(Count, MaxTextSize() - Size()));
    if (Count == 0) return;
    redoList_.Clear();
    // With editPos_ 10 and 3 pending characters, positions 10 to 13 join the group, while 9 and 14
    // start a new one. Flush must run before editPos_ and the entry change, or the old group would
    // be recorded in the wrong place.
    if (Pos < editPos_ || Pos > editPos_ + pendingInsert_) {
        Flush();
        editPos_ = Pos;
        undoList_.NewEntry(Pos);
    }
    char* p = CharPtr(Pos);
    char* buffer = Buffer();
    const int offset = static_cast<int>(p - buffer);
    const int blockSize = BufferSize();
    if (editPos_ + pendingInsert_ + Count - BufferStart() < blockSize) {
        // A: the group still fits; characters pushed off the block's end are committed text.
        const int drop = std::max(0, BufferLength() + Count - blockSize);
        // In a full block of 100 with offset 97 and Count 2, drop is 2 and keep is 1: the
        // character at 97 moves to 99, and the old 98 and 99 leave the block.
        const int keep = BufferLength() - offset - drop;
        if (keep > 0) std::memmove(p + Count, p, static_cast<std::size_t>(keep));
        SetBufferLength(std::min(BufferLength() + Count, blockSize));
        SetSize(Size() + Count);
        pendingInsert_ += Count;
        ResetWindow();
        std::memcpy(p, Text, static_cast<std::size_t>(Count));
    } else if (editPos_ > BufferStart() + Count) {
        // B: committed text before the group leaves the block's front to make room.
        std::memmove(buffer, buffer + Count, static_cast<std::size_t>(offset - Count));
        SetBufferStart(BufferStart() + Count);
        SetSize(Size() + Count);
        pendingInsert_ += Count;
        ResetWindow();
        std::memcpy(p - Count, Text, static_cast<std::size_t>(Count));
    } else {
        // C: too large for the block: straight into the piece table.
        Flush();
        // Only after Flush, which still needs the pending text in the block.
        CutBlockAt(Pos);
        pieces_.Seek(Pos);
        pieces_.InsertSegment(addBuffer_.AllocateAndWrite(Text, Count));
        undoList_.RecordInsert(Pos, Count);
        editPos_ += Count;
        SetSize(Size() + Count);
    }
    SetModified(true);
    AdjustMarks(Pos, Count);
    DoChange();
}

int TEditStream::InsertGlobalText(const char* Text, int Pos) {
    if (!Text) return 0;
    const int length = static_cast<int>(std::strlen(Text));
    Insert(Text, Pos, length);
    return length;
}

void TEditStream::Delete(int Pos, int Count) {
    if (WriteProtected()) return;
    if (Pos < 0 || Count < 0) InternalError("Edit outside the text");
    if (Pos + Count > Size()) InternalError("Internal Error - Deletion passed End of File");
    if (Count == 0) return;
    redoList_.Clear();
    // The block is positioned first: a reload flushes the group, which must happen while EditPos
    // still describes it.
    char* p = CharPtr(Pos);
    // Typed text must be in pieces_ before Cut can take it, so pending insertions end the group,
    // as does a range that does not touch editPos_.
    if (pendingInsert_ > 0 || Pos + Count < editPos_ || Pos > editPos_) {
        Flush();
        editPos_ = Pos;
        undoList_.NewEntry(Pos);
    } else if (Pos != editPos_) {
        // Deleting backwards into the group.
        editPos_ = Pos;
        // pendingDelete_ is not flushed here: three backspaces from 10 end with editPos_ 7 and a
        // count of 3, which Flush cuts in one piece.
        undoList_.NewEntry(Pos);
    }
    pendingDelete_ += Count;
    SetSize(Size() - Count);
    AdjustMarks(Pos, -Count);
    const int offset = static_cast<int>(p - Buffer());
    // A deletion that reaches the block's end leaves nothing to move up: in a block of 100 at 0,
    // deleting 20 from 90 just shortens it to 90.
    if (Pos + Count >= BufferStart() + BufferLength()) {
        SetBufferLength(offset);
    } else {
        std::memmove(p, p + Count, static_cast<std::size_t>(BufferLength() - offset - Count));
        SetBufferLength(BufferLength() - Count);
    }
    ResetWindow();
    SetModified(true);
    DoChange();
}

void TEditStream::ReplaceChar(int Pos, char Ch) {
    if (Pos > Size()) InternalError("Insert past End of File");
    if (Pos < 0) InternalError("Edit outside the text");
    if (Pos == Size()) {
        // Nothing to overtype at the end: the character is added.
        InsertText(&Ch, Pos, 1);
        return;
    }
    redoList_.Clear();
    char* p = CharPtr(Pos);
    // Overtyping goes on only directly behind a group with equal counts: with editPos_ 20 and both
    // counts 3, Pos 23 continues it.
    if (Pos != editPos_ + pendingInsert_ || pendingInsert_ != pendingDelete_) {
        Flush();
        editPos_ = Pos;
        undoList_.NewEntry(Pos);
    }
    // The size stays the same. The old character is still in pieces_, from where Flush cuts it
    // into the undo entry.
    ++pendingInsert_;
    ++pendingDelete_;
    *p = Ch;
    SetModified(true);
}

void TEditStream::CloseUndoStep() { undoList_.CloseStep(); }

int TEditStream::Undo() {
    // The pending group is the latest edit; it must become an entry before the entries are
    // counted.
    Flush();
    return UndoCount() > 0 ? ApplyUndo(undoList_, redoList_) : 0;
}

int TEditStream::Redo() {
    Flush();
    return RedoCount() > 0 ? ApplyUndo(redoList_, undoList_) : 0;
}

// Swaps the entry's inserted text for its deleted text. With Pos 5, InsertCount 3 and Size() 2,
// three characters are cut from 5 into To, two are put back, and the text shrinks by 1. Returns
// the lowest position touched, or the text's size when there was no entry to apply.
int TEditStream::ApplyUndo(TUndoList& From, TUndoList& To) {
    int result = Size();
    for (;;) {
        while (From.Current() && From.Current()->IsEmpty()) From.Pop();
        TUndoInfo* entry = From.Current();
        if (!entry) break;
        // Read out now, because the entry leaves the list in PopAndRestore while the numbers are
        // needed until the end of the round.
        const int pos = entry->Pos;
        const int removed = entry->Size();
        const int inserted = entry->InsertCount;
        if (pos < 0 || pos + inserted > pieces_.Size()) InternalError("Internal Seek Error");

        if (OnBeforeUndo) OnBeforeUndo(pos);
        result = std::min(result, pos);
        To.NewEntry(pos);
        pieces_.Seek(pos);
        To.RecordDelete(pieces_.Cut(inserted), pos);
        To.OpenStep();

        std::unique_ptr<TUndoInfo> restored = From.PopAndRestore();
        pieces_.Seek(pos);
        pieces_.InsertList(std::move(restored));
        To.RecordInsert(pos, removed);

        CutBlockAt(pos);
        SetSize(Size() + removed - inserted);
        AdjustMarks(pos, removed - inserted);
        editPos_ = -1;
        if (OnAfterUndo) OnAfterUndo(*this);
        // An entry marked Open belongs to the same step, so one call goes on until the next entry
        // is not open or none is left.
        if (!From.Current() || !From.Current()->Open) break;
    }
    To.CloseStep();
    DoChange();
    return result;
}

}  // namespace journal

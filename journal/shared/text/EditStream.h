#pragma once
// TEditStream: an editable text with undo and redo, held as a piece table.
//
// The text is the chain of segments in Pieces: stretches of the loaded stream (Source) and of
// AddBuffer, the memory pool into which every inserted text is written once and never moved.
// Edits are made in the block first and stay pending there as one group at EditPos:
// PendingInsert characters that exist only in the block and PendingDelete characters of Pieces
// that the block no longer shows. Flush moves a group into Pieces and records it for undo; an
// edit elsewhere, a block reload, CopyToStream, Undo and Redo flush.
//
// Invariants: Pieces.Size + PendingInsert - PendingDelete = Size, and the pending characters
// [EditPos, EditPos + PendingInsert) lie inside the block.
//
// Segments point into Source and AddBuffer without owning them: both outlive every list that
// holds segments (Pieces, UndoList, RedoList), and a load empties all three before the old source
// goes.

#include "journal/shared/text/TextStream.h"
#include "journal/shared/text/UndoList.h"
#include "journal/shared/text/VirtualStreamList.h"

namespace journal {

// Undo or redo was asked of an empty list.
class EUndoError : public platform::Exception {
public:
    using platform::Exception::Exception;
};
// An edit of a read-only text.
class EWriteProtectError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class TEditStream : public TTextStream {
public:
    using TSaveUndoEvent =
        std::function<void(int& CaretPos, int& SelStart, int& SelEnd, TSelModes& SelMode, bool& Linked)>;
    using TUndoEvent = std::function<void(int CaretPos, int SelStart, int SelEnd, TSelModes SelMode)>;
    using TBeforeUndoEvent = std::function<void(int Pos)>;

    explicit TEditStream(TBlockAllocation Allocation = TBlockAllocation::WithEndSlot);
    ~TEditStream() override;

    // Loads the text (see TTextStream) and starts afresh: no pending edits, empty undo and redo
    // lists, not modified. A refused load changes nothing. Fires no OnChange.
    void LoadFromStream(std::unique_ptr<platform::TStream> Stream) override;
    void CopyToStream(platform::TStream& Dest, int Start, int Count) override;

    bool IsEditable() const override { return true; }
    // Inserts Count characters of Text at Pos (0 <= Pos <= Size), cut silently to what
    // MaxTextSize still allows. Raises EInternalError "Insert past End of File" for Pos > Size.
    void Insert(const char* Text, int Pos, int Count) override;
    // Deletes Count characters at Pos. Raises EInternalError "Internal Error - Deletion passed End
    // of File" when they reach past the end.
    void Delete(int Pos, int Count) override;
    // Overtypes the character at Pos (a run of overtyped characters is one group); at Pos = Size
    // the character is appended. Ignores ReadOnly and fires no OnChange.
    void ReplaceChar(int Pos, char Ch) override;
    // Inserts the NUL-terminated Text at Pos; returns its length (0 for nullptr).
    int InsertGlobalText(const char* Text, int Pos) override;
    // Counts the current undo entry as a step of its own.
    void CloseUndoStep() override;
    // Undoes the newest step (with the entries linked to it); returns the lowest position
    // touched, or 0 when there was nothing to undo.
    int Undo() override;
    // Redoes the newest undone step; returns like Undo.
    int Redo() override;

    int UndoCount() const { return undoList_.StepCount(); }
    int RedoCount() const { return redoList_.StepCount(); }
    TUndoList& UndoList() { return undoList_; }
    TUndoList& RedoList() { return redoList_; }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool Value) { readOnly_ = Value; }

    TSaveUndoEvent OnSaveUndo;
    TUndoEvent OnUndo;
    std::function<void(TEditStream& Sender)> OnAfterUndo;
    TBeforeUndoEvent OnBeforeUndo;
    // When assigned, an edit of a read-only text calls it and is skipped instead of raising
    // EWriteProtectError "Write protected!".
    std::function<void(TEditStream& Sender)> OnWriteProtect;
    // Fired when either undo list turns empty or non-empty.
    const std::function<void()>& OnUndoChange() const { return undoList_.OnChange; }
    void SetOnUndoChange(std::function<void()> Handler);

    // For tests and diagnostics: the piece table and the pending group.
    const TVirtualStreamList& Pieces() const { return pieces_; }
    int EditPos() const { return editPos_; }
    int PendingInsert() const { return pendingInsert_; }
    int PendingDelete() const { return pendingDelete_; }
    bool InvariantHolds() const { return pieces_.Size() + pendingInsert_ - pendingDelete_ == Size(); }

protected:
    char* CharPtr(int Pos) override;
    void ReadBlock(char* Dest, int Start, int Count) override;
    void FlushBlock() override { Flush(); }

private:
    // Moves the pending group into Pieces and records it for undo.
    void Flush();
    // True when the edit is to be skipped; raises EWriteProtectError when no handler is assigned.
    bool WriteProtected();
    // Insert without the read-only test.
    void InsertText(const char* Text, int Pos, int Count);
    int ApplyUndo(TUndoList& From, TUndoList& To);
    // The block no longer shows the text from Pos on.
    void CutBlockAt(int Pos);

    // Declared first so that it goes last: every list below may hand segments back to it.
    TMemoryBuffer addBuffer_;
    TVirtualStreamList pieces_;
    TUndoList undoList_;
    TUndoList redoList_;
    int editPos_ = -1;        // start of the pending group; -1 when none is open
    int pendingInsert_ = 0;   // characters inserted at editPos_ that exist only in the block
    int pendingDelete_ = 0;   // characters of Pieces at editPos_ deleted only in the block
    bool readOnly_ = false;
};

}  // namespace journal

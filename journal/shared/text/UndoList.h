#pragma once
// The undo and redo records of an editable text.
//
// A TUndoInfo describes one change at Pos: InsertCount characters that the change inserted there,
// and (as its own segments) the text that the change removed there. Undoing it cuts the inserted
// characters out and puts the removed text back. A TUndoList keeps them newest first; an entry
// counts as a step of its own once it is closed, while an open (linked) entry is undone together
// with the step recorded after it. At most MaxLevels steps are kept; MaxLevels 0 records nothing.

#include "journal/shared/text/SegmentList.h"

#include <deque>
#include <functional>
#include <memory>

namespace journal {

// The editor's selection modes: only stored with an entry and handed back.
enum class TSelModes { smStream, smColumn, smLine };

class TUndoInfo : public TSegmentList {
public:
    TUndoInfo(int Pos, int CaretPos, int SelStart, int SelEnd, TSelModes SelMode, bool WasModified);

    // Also sets Pos and InsertCount to 0.
    void Clear() override;

    int Pos = 0;               // text position of the change
    int CaretPos = 0;
    int InsertCount = 0;       // characters the change inserted at Pos
    int SelStart = 0;
    int SelEnd = 0;
    TSelModes SelMode = TSelModes::smStream;
    bool WasModified = false;  // the text's Modified flag when the change began
    bool Open = true;          // not (yet) counted as a step of its own

    // Nothing inserted and nothing removed.
    bool IsEmpty() const { return InsertCount == 0 && Size() == 0; }
};

class TUndoList {
public:
    // Supplies the caret, selection and modified state for a new entry, and whether it is linked
    // to the next step (then it stays open).
    using TSaveHandler = std::function<void(int& CaretPos, int& SelStart, int& SelEnd, TSelModes& SelMode,
                                            bool& WasModified, bool& Linked)>;
    // Restores the state recorded with an entry that is being undone.
    using TRestoreHandler =
        std::function<void(bool WasModified, int CaretPos, int SelStart, int SelEnd, TSelModes SelMode)>;

    TUndoList() = default;
    ~TUndoList();
    TUndoList(const TUndoList&) = delete;
    TUndoList& operator=(const TUndoList&) = delete;

    TSaveHandler SaveHandler;
    TRestoreHandler RestoreHandler;
    // Fired when StepCount turns from 0 to 1 or back, and by Clear.
    std::function<void()> OnChange;

    // Starts an entry at Pos (nothing when MaxLevels is 0). An empty current entry is dropped
    // first and its CaretPos becomes the least CaretPos of the new one; when MaxLevels steps are
    // kept the oldest step goes. The new entry is closed at once unless the save handler links it.
    void NewEntry(int Pos);
    // Counts Count characters inserted at Pos: into the current entry when Pos lies within the
    // text it inserted, else into a new entry.
    void RecordInsert(int Pos, int Count);
    // Keeps the text Removed from Pos: in front of the current entry's text when it was removed
    // just before it (deleting backwards), behind it when it follows; else in a new entry. With
    // MaxLevels 0 the removed segments are released.
    void RecordDelete(std::unique_ptr<TSegmentList> Removed, int Pos);
    // Closes the current entry (it counts as a step) / reopens it.
    void CloseStep();
    void OpenStep();
    // Reopens the current entry and takes it off the list; nullptr when empty.
    std::unique_ptr<TUndoInfo> Pop();
    // Pop, then hand the entry's state to the restore handler. Raises EUndoError
    // "Nothing to Undo!" on an empty list.
    std::unique_ptr<TUndoInfo> PopAndRestore();
    // Frees all entries and fires OnChange.
    void Clear();

    // The newest entry, nullptr when empty.
    TUndoInfo* Current() const { return items_.empty() ? nullptr : items_.front().get(); }
    int Count() const { return static_cast<int>(items_.size()); }
    int StepCount() const { return stepCount_; }
    int MaxLevels() const { return maxLevels_; }
    void SetMaxLevels(int Value) { maxLevels_ = Value; }

private:
    // Takes the entry at index off the list, uncounting it when it was closed.
    std::unique_ptr<TUndoInfo> Take(std::size_t index);
    void DropOldestStep();

    std::deque<std::unique_ptr<TUndoInfo>> items_;  // newest first
    int maxLevels_ = 10;
    int stepCount_ = 0;  // entries whose Open is false
};

}  // namespace journal

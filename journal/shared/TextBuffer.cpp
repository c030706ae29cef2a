/*
 * Gives text buffers their common behaviour: copying text out window by window, moving marks, and
 * passing events to optional handlers. The editing methods here raise an error, while Undo and
 * Redo return 0, so an editable buffer needs its own versions.
 */
#include "journal/shared/TextBuffer.h"

#include <algorithm>
#include <cstring>

namespace journal {

namespace {
// What a read-only member of the family answers to an edit.
[[noreturn]] void NotEditable() { InternalError("The text cannot be edited"); }
}  // namespace

// Must never return: NotEditable is [[noreturn]] and relies on it.
void InternalError(const std::string& Msg) {
    throw EInternalError(Msg + " - Please save the file to resynchronise editor");
}

TTextBuffer::~TTextBuffer() = default;

// The handler runs only on a real change, and after the flag is set.
void TTextBuffer::SetModified(bool Value) {
    if (!IsEditable() || Value == modified_) return;
    modified_ = Value;
    DoModified();
}

// A mark exactly at Pos moves too: with Pos 10 and Delta 3, mark 10 becomes 13 and mark 9 stays.
void TTextBuffer::AdjustMarks(int Pos, int Delta) {
    for (int& mark : marks_)
        if (mark >= Pos) mark += Delta;
}

int TTextBuffer::GetText(char* Dest, int Start, int Count) {
    int copied = 0;
    while (Count > 0 && Start < size_) {
        const char* p = CharPtr(Start);
        // Read after CharPtr, so that windowLast_ belongs to the window p points into. If 10
        // characters are wanted and 4 remain there, this pass copies 4 and the next asks for 6.
        const int inWindow = static_cast<int>(windowLast_ - p) + 1;
        const int n = std::min(Count, inWindow);
        // Without this check a pass that copies nothing would repeat forever.
        if (n <= 0) InternalError("Internal Seek Error");
        std::memcpy(Dest + copied, p, static_cast<std::size_t>(n));
        copied += n;
        Start += n;
        Count -= n;
    }
    return copied;
}

void TTextBuffer::DoChange() {
    if (OnChange) OnChange(*this);
}

void TTextBuffer::DoModified() {
    if (OnModified) OnModified(*this);
}

void TTextBuffer::Clear() {
    if (!keepMarks_) marks_.clear();
}

void TTextBuffer::CloseUndoStep() {}
void TTextBuffer::Delete(int, int) { NotEditable(); }
void TTextBuffer::Insert(const char*, int, int) { NotEditable(); }
int TTextBuffer::InsertGlobalText(const char*, int) { NotEditable(); }
void TTextBuffer::ReplaceChar(int, char) { NotEditable(); }
int TTextBuffer::Redo() { return 0; }
int TTextBuffer::Undo() { return 0; }

std::string TLinesBuffer::GetString(int Start, int Count) {
    if (Count <= 0) return std::string();
    std::string result(static_cast<std::size_t>(Count), '\0');
    // Cuts the string to what was really copied, which is less than Count near the end of the
    // text.
    result.resize(static_cast<std::size_t>(GetText(result.data(), Start, Count)));
    return result;
}

bool TLinesBuffer::DoSearchStatus(int Done) {
    bool cancelled = false;
    if (OnSearchStatus) OnSearchStatus(Done, cancelled);
    return cancelled;
}

}  // namespace journal

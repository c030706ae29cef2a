#pragma once
// The text buffer family: a text read and edited by position without being held in one string.
// TTextBuffer is the common base (size, modified flag, marks, events and the operations every
// member offers); TLinesBuffer adds the line-layout settings, which this program only keeps.
// TTextStream (TextStream.h) reads a text from a stream through a block buffer; TEditStream
// (EditStream.h) edits it with undo and redo.
//
// Positions are 0-based byte offsets; one character is one Windows-1252 byte.

#include "platform/core/Exceptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {
class TStream;
}

namespace journal {

// A fault inside the text buffer's bookkeeping; the text shown may no longer match the file.
class EInternalError : public platform::Exception {
public:
    using platform::Exception::Exception;
};
// A text larger than MaxTextSize was refused.
class EMaxText : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// A text search was given a search string longer than MaxSearchLength characters.
class EFindStringError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// The options of a text search, as a find dialog sets them; bits other than these are ignored.
using TFindOptions = std::uint16_t;
inline constexpr TFindOptions frDown = 0x0001;        // forward (otherwise backward)
inline constexpr TFindOptions frMatchCase = 0x0020;   // A-Z and a-z do not match their other case
inline constexpr TFindOptions frWholeWord = 0x0800;   // no word character right before or after

// Raises EInternalError with Msg + " - Please save the file to resynchronise editor".
[[noreturn]] void InternalError(const std::string& Msg);

class TTextBuffer {
public:
    using TNotifyEvent = std::function<void(TTextBuffer& Sender)>;

    TTextBuffer() = default;
    virtual ~TTextBuffer();
    TTextBuffer(const TTextBuffer&) = delete;
    TTextBuffer& operator=(const TTextBuffer&) = delete;

    // Fired after every edit that changes the text.
    TNotifyEvent OnChange;
    // Fired when Modified changes.
    TNotifyEvent OnModified;

    // Current text length.
    int Size() const { return size_; }

    bool Modified() const { return modified_; }
    // Changes the flag only for an editable buffer and only when it differs; then fires
    // OnModified. A read-only stream therefore never becomes modified.
    void SetModified(bool Value);

    // Text positions that edits keep in step (see AdjustMarks).
    std::vector<int>& Marks() { return marks_; }
    const std::vector<int>& Marks() const { return marks_; }
    // When false (the default), Clear empties Marks.
    bool KeepMarks() const { return keepMarks_; }
    void SetKeepMarks(bool Value) { keepMarks_ = Value; }
    // Adds Delta to every mark at or after Pos.
    void AdjustMarks(int Pos, int Delta);

    // Blocks read from the source are converted from code page 850 to Windows-1252.
    bool OEMConvert() const { return oemConvert_; }
    void SetOEMConvert(bool Value) { oemConvert_ = Value; }
    // Largest text that may be loaded or built by insertion; 0 means no limit.
    int MaxTextSize() const { return maxTextSize_; }
    void SetMaxTextSize(int Value) { maxTextSize_ = Value; }

    // Pointer to the character at Pos (0 <= Pos <= Size) inside the block held in memory. It
    // stays valid only until the next call that may move the block: any other GetCharPtr, an
    // edit, Undo, Redo, CopyToStream or a load. GetCharPtr(Size) points behind the last
    // character, where nothing may be read. Pos outside 0..Size raises EInternalError.
    const char* GetCharPtr(int Pos) { return CharPtr(Pos); }
    // Copies up to Count characters from Start into Dest, one block at a time; returns the number
    // copied (fewer when the text ends first).
    int GetText(char* Dest, int Start, int Count);

    virtual bool IsEditable() const { return false; }
    virtual void CloseUndoStep();
    // Copies Count characters from Start to Dest's position.
    virtual void CopyToStream(platform::TStream& Dest, int Start, int Count) = 0;
    virtual void Delete(int Pos, int Count);
    virtual void Insert(const char* Text, int Pos, int Count);
    // Inserts a NUL-terminated text at Pos; returns its length.
    virtual int InsertGlobalText(const char* Text, int Pos);
    virtual void ReplaceChar(int Pos, char Ch);
    // Empties Marks unless KeepMarks.
    virtual void Clear();
    virtual int Redo();
    virtual int Undo();

protected:
    virtual void DoChange();
    virtual void DoModified();
    // The character access behind GetCharPtr; the block stays writable for the editing members.
    virtual char* CharPtr(int Pos) = 0;

    // The first and last valid character of the block held in memory.
    void SetBufferWindow(const char* First, const char* Last) {
        windowFirst_ = First;
        windowLast_ = Last;
    }
    void SetSize(int Value) { size_ = Value; }

private:
    bool modified_ = false;
    int size_ = 0;
    const char* windowFirst_ = nullptr;  // first valid character of the block
    const char* windowLast_ = nullptr;   // last valid character of the block
    std::vector<int> marks_;
    bool keepMarks_ = false;
    bool oemConvert_ = false;
    int maxTextSize_ = 0;
};

// Word characters of the whole-word search: 0-9, A-Z, a-z, "_" and the Windows-1252 letters
// (codes 192 to 255 except the signs 215 and 247).
bool IsSearchWordChar(unsigned char Ch);

enum class TlbModes { lbDisplay, lbPrinter };
enum class TOutputDevice { odDisplay, odPrinter };

class TLinesBuffer : public TTextBuffer {
public:
    // Progress of a long search: Done is the text position reached; setting Cancelled stops it.
    using TSearchStatus = std::function<void(int Done, bool& Cancelled)>;

    TSearchStatus OnSearchStatus;

    // A string of the Count characters from Start, cut to what the text holds.
    std::string GetString(int Start, int Count);

    // Calls OnSearchStatus when assigned; true when the search is to stop.
    virtual bool DoSearchStatus(int Done);

    // The longest search string FindText accepts.
    static constexpr int MaxSearchLength = 256;

    // Searches SearchStr from text position Pos (limited to 0 .. Size - 1), forward when Options
    // holds frDown, else backward. Forward finds the first match starting at or after Pos,
    // backward the last starting at or before Pos; a match always lies wholly inside the text,
    // across block ends too. Returns true with Pos = the match's first character; on false Pos
    // is undefined. Without frMatchCase only A-Z and a-z match their other case (accented letters
    // match only themselves); with frWholeWord the characters around the match must not be word
    // characters (IsSearchWordChar); the text's start and end count as non-word.
    // Fires DoSearchStatus with the position reached after each stretch searched in vain and
    // stops with false when it answers cancelled. An empty text or search string finds nothing.
    // Raises EFindStringError "Search String exceeds 256 characters" for a longer SearchStr.
    bool FindText(int& Pos, const std::string& SearchStr, TFindOptions Options);

    // Line-layout settings; this program lays out no lines and only keeps them.
    int MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int Value) { maxWidth_ = Value; }
    TlbModes Mode() const { return mode_; }
    void SetMode(TlbModes Value) { mode_ = Value; }
    TOutputDevice OutputDevice() const { return outputDevice_; }
    void SetOutputDevice(TOutputDevice Value) { outputDevice_ = Value; }

private:
    int maxWidth_ = 0;
    TlbModes mode_ = TlbModes::lbDisplay;
    TOutputDevice outputDevice_ = TOutputDevice::odDisplay;
};

}  // namespace journal

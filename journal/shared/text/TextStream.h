#pragma once
// TTextStream: a read-only text over a stream it owns, read through one block buffer.
//
// Characters are served from the block while they lie in it; any other position loads a new
// block around it, keeping a quarter of the block (ReadBack) behind the direction of travel:
//   forward  (BufferStart < Pos): start = max(0, min(Size - BufferSize, Pos - ReadBack))
//   backward (BufferStart >= Pos): start = max(0, min(Size, Pos + ReadBack) - BufferSize)
// The block holds BufferLength valid characters from text position BufferStart (-1: none loaded).

#include "journal/shared/text/TextBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace journal {

// How large a block is allocated for BufferSize characters: the journal's version keeps one free
// byte behind the block, the administration program's version allocates exactly BufferSize.
enum class TBlockAllocation { WithEndSlot, Exact };

class TTextStream : public TLinesBuffer {
public:
    explicit TTextStream(TBlockAllocation Allocation = TBlockAllocation::WithEndSlot);
    ~TTextStream() override;

    // Makes Stream (owned from now on; nullptr for none) the text and frees the previous source.
    // Raises EMaxText "Stream bigger than maximum permitted text size" when MaxTextSize is set and
    // the stream is larger; then nothing changes.
    virtual void LoadFromStream(std::unique_ptr<platform::TStream> Stream);
    // Copies Count characters of the source from Start to Dest's position.
    void CopyToStream(platform::TStream& Dest, int Start, int Count) override;
    // Empties marks (unless kept) and the text.
    void Clear() override;

    // Block size in characters (default 4096); the block is reallocated and, when one was
    // loaded, read again.
    void SetBufferSize(std::uint16_t Size);
    std::uint16_t BufferSize() const { return bufferSize_; }
    int BufferStart() const { return bufferStart_; }
    int BufferLength() const { return bufferLength_; }
    int ReadBack() const { return readBack_; }
    platform::TStream* Source() const { return source_.get(); }

protected:
    char* CharPtr(int Pos) override;
    // Reads Count characters from text position Start into Dest (the block) and records them as
    // the block's contents.
    virtual void ReadBlock(char* Dest, int Start, int Count);
    // Called before the block is replaced, so that edits still held in it can be kept.
    virtual void FlushBlock() {}
    // Raises EMaxText when Stream exceeds MaxTextSize.
    void CheckTextSize(platform::TStream* Stream);
    // Converts Count bytes at Dest from code page 850 to Windows-1252 when OEMConvert is set.
    void ConvertBlock(char* Dest, int Count);
    // Marks the first BufferLength characters of the block as its valid window.
    void ResetWindow();

    char* Buffer() { return buffer_.data(); }
    void SetBufferStart(int Value) { bufferStart_ = Value; }
    void SetBufferLength(int Value) { bufferLength_ = Value; }

private:
    TBlockAllocation allocation_;
    std::unique_ptr<platform::TStream> source_;
    std::vector<char> buffer_;     // the block: BufferSize (+ 1 with an end slot) bytes
    int bufferLength_ = 0;         // valid characters in the block
    int bufferStart_ = -1;         // text position of the block's first character; -1 none
    std::uint16_t bufferSize_ = 0;
    int readBack_ = 0;             // BufferSize div 4
};

}  // namespace journal

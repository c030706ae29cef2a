/*
 * Serves a text from an owned stream through one memory block, so a large text need not be loaded
 * whole. CharPtr answers from the block or picks a new start and lets ReadBlock fetch and convert
 * the bytes; ResetWindow then tells the base class which characters are valid. These steps share
 * the block's start and length, so a change of source or block size first sets the length to 0, or
 * old characters would be served.
 */
#include "journal/shared/text/TextStream.h"

#include "platform/core/CodePage.h"
#include "platform/core/files/Streams.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>

namespace journal {

namespace {

constexpr std::uint16_t kDefaultBufferSize = 4096;

// Byte by byte, code page 850 to Windows-1252; a character Windows-1252 lacks becomes "?".
const std::array<unsigned char, 256>& Oem850ToAnsi() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>(b < 128 ? b : '?');
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open("ibm-850", &status);
        if (U_FAILURE(status)) return t;
        for (int b = 128; b < 256; ++b) {
            const char in = static_cast<char>(b);
            UChar out[4];
            // ICU calls return at once when status already holds an error, so without this reset
            // one failed byte would leave the rest as "?".
            status = U_ZERO_ERROR;
            const int32_t n = ucnv_toUChars(converter, out, 4, &in, 1, &status);
            unsigned char ansi = 0;
            if (U_SUCCESS(status) && n == 1 && platform::CodePointToWin1252(out[0], ansi)) t[b] = ansi;
        }
        ucnv_close(converter);
        return t;
    }();
    return table;
}

}  // namespace

TTextStream::TTextStream(TBlockAllocation Allocation) : allocation_(Allocation) {
    SetBufferSize(kDefaultBufferSize);
}

TTextStream::~TTextStream() = default;

void TTextStream::SetBufferSize(std::uint16_t Size) {
    FlushBlock();
    const std::size_t bytes = Size + (allocation_ == TBlockAllocation::WithEndSlot ? 1u : 0u);
    std::vector<char>(bytes).swap(buffer_);
    bufferSize_ = Size;
    readBack_ = Size / 4;
    bufferLength_ = 0;
    ResetWindow();
    // The length is 0 by now, so CharPtr cannot hit the old block and has to read; the constructor
    // arrives here with -1 and reads nothing.
    if (bufferStart_ != -1) CharPtr(std::min(bufferStart_, this->Size()));
}

void TTextStream::ResetWindow() {
    if (bufferLength_ > 0)
        SetBufferWindow(buffer_.data(), buffer_.data() + bufferLength_ - 1);
    else
        SetBufferWindow(nullptr, nullptr);
}

void TTextStream::CheckTextSize(platform::TStream* Stream) {
    if (MaxTextSize() > 0 && Stream && Stream->Size() > MaxTextSize())
        throw EMaxText("Stream bigger than maximum permitted text size");
}

void TTextStream::LoadFromStream(std::unique_ptr<platform::TStream> Stream) {
    CheckTextSize(Stream.get());
    source_ = std::move(Stream);
    SetSize(0);
    bufferStart_ = -1;
    bufferLength_ = 0;
    ResetWindow();
    if (bufferSize_ == 0) SetBufferSize(kDefaultBufferSize);
    if (source_) SetSize(static_cast<int>(source_->Size()));
}

void TTextStream::Clear() {
    TLinesBuffer::Clear();
    LoadFromStream(nullptr);
}

void TTextStream::CopyToStream(platform::TStream& Dest, int Start, int Count) {
    if (Count <= 0) return;
    if (Start < 0 || Count > Size() - Start) InternalError("Internal Seek Error");
    // Reads the source directly, so the bytes go out without the OEM conversion.
    source_->SetPosition(Start);
    Dest.CopyFrom(*source_, Count);
}

char* TTextStream::CharPtr(int Pos) {
    if (Pos < 0 || Pos > Size()) InternalError("Internal Seek Error");
    if (bufferStart_ <= Pos && Pos < bufferStart_ + bufferLength_) return buffer_.data() + (Pos - bufferStart_);

    const int size = Size();
    const int blockSize = bufferSize_;
    int start;
    // With 10000 characters, a block of 4096 and a ReadBack of 1024, going forward to 5000 loads
    // from 3976; going back from there to 3000 gives 4024 - 4096, which is raised to 0.
    if (bufferStart_ < Pos)
        start = std::max(0, std::min(size - blockSize, Pos - readBack_));
    else
        start = std::max(0, std::min(size, Pos + readBack_) - blockSize);
    ReadBlock(buffer_.data(), start, std::min(blockSize, size - start));
    ResetWindow();
    // Pos may equal Size and then lies one past the last valid character; a short read that does
    // not reach Pos fails here.
    if (Pos < bufferStart_ || Pos > bufferStart_ + bufferLength_) InternalError("Internal Seek Error");
    return buffer_.data() + (Pos - bufferStart_);
}

void TTextStream::ReadBlock(char* Dest, int Start, int Count) {
    bufferStart_ = Start;
    bufferLength_ = 0;
    if (!source_) return;
    source_->SetPosition(Start);
    bufferLength_ = static_cast<int>(source_->Read(Dest, Count));
    ConvertBlock(Dest, bufferLength_);
}

void TTextStream::ConvertBlock(char* Dest, int Count) {
    if (!OEMConvert()) return;
    const auto& table = Oem850ToAnsi();
    // Plain char may be signed; without the inner cast a byte above 127 could become a negative
    // index.
    for (int i = 0; i < Count; ++i) Dest[i] = static_cast<char>(table[static_cast<unsigned char>(Dest[i])]);
}

}  // namespace journal

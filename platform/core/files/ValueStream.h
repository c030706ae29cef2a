#pragma once
// The component-streaming value encoding: a sequence of values, each one tag byte and its bytes,
// little-endian. The word index keeps its settings in it (the Properties record of a words
// table), so every byte below is part of a stored format.
//
//   integer          tag 2 + int8 when in -128..127; tag 3 + int16 when in -32768..32767;
//                    else tag 4 + int32
//   string           tag 6 + one length byte + the characters (at most 255); longer: tag 12 +
//                    int32 length + the characters
//   Boolean          tag 9 for true, tag 8 for false (no bytes follow)
//   list of strings  tag 1, the strings, tag 0
//
// The reader trusts nothing: a value whose tag is not of the kind asked for raises
// EValueStreamError "Invalid property value"; a value cut short by the end of the bytes raises
// EReadError "Stream read error". Either way the reader's position stays at the value's start.
//
// A small family: the tags, the writer and the reader of this one encoding, kept beside the layout
// they share.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exceptions.h"

namespace platform {

PLATFORM_EXCEPTION(EValueStreamError, EReadError);

// The tag bytes.
enum TValueType : std::uint8_t {
    vaNull = 0,      // end of a list
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaString = 6,
    vaFalse = 8,
    vaTrue = 9,
    vaLString = 12,
};

// Appends values to a byte vector.
class TValueWriter {
public:
    explicit TValueWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // In the smallest of the three integer forms that holds value.
    void WriteInteger(std::int32_t value);
    void WriteString(std::string_view value);
    void WriteBoolean(bool value);
    void WriteListBegin() { out_.push_back(vaList); }
    void WriteListEnd() { out_.push_back(vaNull); }
    // A list holding the strings in order.
    void WriteStringList(const std::vector<std::string>& strings);

private:
    void PutBytes(const void* data, std::size_t size);
    std::vector<std::uint8_t>& out_;
};

// Reads values from bytes that stay owned by the caller and must live as long as the reader.
class TValueReader {
public:
    TValueReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Any of the three integer forms.
    std::int32_t ReadInteger();
    // Either string form.
    std::string ReadString();
    bool ReadBoolean();
    // A list of strings: tag 1, strings, tag 0.
    std::vector<std::string> ReadStringList();

    // The tag of the next value; EReadError at the end.
    TValueType NextValue() const;
    bool AtEnd() const noexcept { return position_ >= size_; }
    std::size_t Position() const noexcept { return position_; }

private:
    // Raises EReadError unless count bytes remain after offset.
    void Need(std::size_t offset, std::size_t count) const;
    std::uint8_t ByteAt(std::size_t offset) const { return data_[offset]; }
    std::int32_t IntAt(std::size_t offset, std::size_t width) const;
    // Reads a string value at offset; returns the offset after it.
    std::size_t StringAt(std::size_t offset, std::string& value) const;

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

}  // namespace platform

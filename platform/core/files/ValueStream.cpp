/*
 * Turns integers, strings, Booleans and string lists into tagged bytes at the end of a caller's
 * vector, and reads them back. The writer picks the form from the value's size; the reader peeks
 * at the tag with NextValue, decodes at an offset whose bounds Need has checked, and moves
 * position_ last. A call that throws therefore leaves the reader where it was, and the caller may
 * try another kind of value.
 */
#include "platform/core/files/ValueStream.h"

#include <cstring>

#include "platform/core/files/LittleEndian.h"

namespace platform {

namespace {
const char* const kInvalidValue = "Invalid property value";
const char* const kValueReadError = "Stream read error";
}  // namespace

void TValueWriter::PutBytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), bytes, bytes + size);
}

void TValueWriter::WriteInteger(std::int32_t value) {
    // The sign decides the form as well as the size: 127 takes one byte after the tag, 128 already
    // takes two, and so does -129.
    if (value >= -128 && value <= 127) {
        out_.push_back(vaInt8);
        out_.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(value)));
    } else if (value >= -32768 && value <= 32767) {
        std::uint8_t bytes[3] = {vaInt16};
        WriteI16(bytes + 1, static_cast<std::int16_t>(value));
        PutBytes(bytes, sizeof bytes);
    } else {
        std::uint8_t bytes[5] = {vaInt32};
        WriteI32(bytes + 1, value);
        PutBytes(bytes, sizeof bytes);
    }
}

void TValueWriter::WriteString(std::string_view value) {
    // 255 is the largest length one byte can hold; a string of 256 characters gets the five-byte
    // header 12, 0, 1, 0, 0.
    if (value.size() <= 255) {
        out_.push_back(vaString);
        out_.push_back(static_cast<std::uint8_t>(value.size()));
    } else {
        std::uint8_t bytes[5] = {vaLString};
        WriteU32(bytes + 1, static_cast<std::uint32_t>(value.size()));
        PutBytes(bytes, sizeof bytes);
    }
    PutBytes(value.data(), value.size());
}

void TValueWriter::WriteBoolean(bool value) { out_.push_back(value ? vaTrue : vaFalse); }

void TValueWriter::WriteStringList(const std::vector<std::string>& strings) {
    WriteListBegin();
    for (const std::string& s : strings) WriteString(s);
    WriteListEnd();
}

void TValueReader::Need(std::size_t offset, std::size_t count) const {
    // Subtracting after the first test keeps the check free of wraparound, which offset + count
    // could suffer. With size_ 5, offset 3 and count 4, the 2 bytes left are too few and it
    // throws.
    if (offset > size_ || size_ - offset < count) throw EReadError(kValueReadError);
}

std::int32_t TValueReader::IntAt(std::size_t offset, std::size_t width) const {
    Need(offset, width);
    const std::uint8_t* p = data_ + offset;
    // The cast to a signed byte restores negative values: 0xFF comes back as -1, not 255.
    if (width == 1) return static_cast<std::int8_t>(p[0]);
    if (width == 2) return ReadI16(p);
    return ReadI32(p);
}

TValueType TValueReader::NextValue() const {
    Need(position_, 1);
    return static_cast<TValueType>(ByteAt(position_));
}

std::int32_t TValueReader::ReadInteger() {
    std::size_t width = 0;
    switch (NextValue()) {
    case vaInt8: width = 1; break;
    case vaInt16: width = 2; break;
    case vaInt32: width = 4; break;
    default: throw EValueStreamError(kInvalidValue);
    }
    const std::int32_t value = IntAt(position_ + 1, width);
    position_ += 1 + width;
    return value;
}

std::size_t TValueReader::StringAt(std::size_t offset, std::string& value) const {
    Need(offset, 1);
    std::size_t length = 0;
    std::size_t start = 0;
    if (ByteAt(offset) == vaString) {
        Need(offset + 1, 1);
        length = ByteAt(offset + 1);
        start = offset + 2;
    } else if (ByteAt(offset) == vaLString) {
        const std::int32_t n = IntAt(offset + 1, 4);
        // Converted to size_t, a negative length would become a huge one and be reported as a read
        // error instead of an invalid value.
        if (n < 0) throw EValueStreamError(kInvalidValue);
        length = static_cast<std::size_t>(n);
        start = offset + 5;
    } else {
        throw EValueStreamError(kInvalidValue);
    }
    // Checked before the assignment, so a length larger than the remaining bytes never causes an
    // allocation of that size.
    Need(start, length);
    value.assign(reinterpret_cast<const char*>(data_ + start), length);
    return start + length;
}

std::string TValueReader::ReadString() {
    std::string value;
    position_ = StringAt(position_, value);
    return value;
}

bool TValueReader::ReadBoolean() {
    const TValueType tag = NextValue();
    if (tag != vaTrue && tag != vaFalse) throw EValueStreamError(kInvalidValue);
    ++position_;
    return tag == vaTrue;
}

std::vector<std::string> TValueReader::ReadStringList() {
    if (NextValue() != vaList) throw EValueStreamError(kInvalidValue);
    std::vector<std::string> strings;
    // Works on a local offset so that a bad element halfway leaves position_ at the list's tag.
    // For the bytes 1, 6, 1, 'a', 0 it goes from 1 to 4, finds the end tag there, and position_
    // becomes 5.
    std::size_t offset = position_ + 1;
    for (;;) {
        Need(offset, 1);
        if (ByteAt(offset) == vaNull) break;
        std::string s;
        offset = StringAt(offset, s);
        strings.push_back(std::move(s));
    }
    position_ = offset + 1;
    return strings;
}

}  // namespace platform

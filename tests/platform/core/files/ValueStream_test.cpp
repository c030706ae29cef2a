// The component-streaming value encoding: the integer form chosen at each boundary, both string
// forms, Booleans and string lists, written byte for byte and read back; damaged bytes refused.

#include "platform/core/files/ValueStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes one value into a fresh buffer, so the result holds just that value's tag and payload and
// can be compared whole.
Bytes Integer(std::int32_t value) {
    Bytes out;
    platform::TValueWriter(out).WriteInteger(value);
    return out;
}

// The tag tells the payload width: 0x02 one signed byte, 0x03 two bytes, 0x04 four, low byte
// first. The sign decides the limits: 128 would fit a byte as 0x80, but that reads as -128, so it
// takes 0x03 0x80 0x00.
TEST(ValueStream, IntegersTakeTheSmallestFormAtEachBoundary) {
    const struct {
        std::int32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x02, 0x00}},
        {127, {0x02, 0x7F}},
        {128, {0x03, 0x80, 0x00}},
        {-128, {0x02, 0x80}},
        {-129, {0x03, 0x7F, 0xFF}},
        {141, {0x03, 0x8D, 0x00}},
        {32767, {0x03, 0xFF, 0x7F}},
        {32768, {0x04, 0x00, 0x80, 0x00, 0x00}},
        {-32768, {0x03, 0x00, 0x80}},
        {-32769, {0x04, 0xFF, 0x7F, 0xFF, 0xFF}},
        {2147483647, {0x04, 0xFF, 0xFF, 0xFF, 0x7F}},
        {-2147483647 - 1, {0x04, 0x00, 0x00, 0x00, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Integer(c.value), c.bytes);
        // Reads the table's bytes, not the writer's output, so a mistake shared by writer and
        // reader cannot cancel out.
        platform::TValueReader reader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(reader.ReadInteger(), c.value);
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST(ValueStream, StringsBooleansAndListsReadBack) {
    Bytes out;
    platform::TValueWriter writer(out);
    // 255 is the longest length that one byte holds, so these two strings sit on either side of
    // the change from tag 0x06 to tag 0x0C.
    const std::string s255(255, 'x');
    const std::string s256(256, 'y');
    writer.WriteString("");
    writer.WriteString("Reserved");
    writer.WriteString(s255);
    writer.WriteString(s256);
    writer.WriteBoolean(true);
    writer.WriteBoolean(false);
    writer.WriteStringList({"Description", "Title"});
    writer.WriteStringList({});
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x06, 0x00, 0x06, 0x08}));
    // The empty string takes 2 bytes (tag and length) and "Reserved" takes 2 + 8, so this string
    // starts at 12. The later offsets build on it: 12 + 2 + 255 = 269, then 269 + 5 + 256 = 530.
    // Changing a string above moves them all.
    const std::size_t s255At = 2 + 10;
    EXPECT_EQ(out[s255At], 0x06);
    EXPECT_EQ(out[s255At + 1], 0xFF);
    const std::size_t s256At = s255At + 2 + 255;
    // The long form has a four-byte length, low byte first: 256 is 00 01 00 00.
    EXPECT_EQ(Bytes(out.begin() + s256At, out.begin() + s256At + 5), (Bytes{0x0C, 0x00, 0x01, 0x00, 0x00}));
    const std::size_t boolAt = s256At + 5 + 256;
    // A Boolean is a bare tag without payload, 0x09 for true and 0x08 for false; the 0x01 after
    // them opens the first list.
    EXPECT_EQ(Bytes(out.begin() + boolAt, out.begin() + boolAt + 3), (Bytes{0x09, 0x08, 0x01}));
    // An empty list is its opening tag followed directly by the closing zero.
    EXPECT_EQ(Bytes(out.end() - 2, out.end()), (Bytes{0x01, 0x00}));

    platform::TValueReader reader(out.data(), out.size());
    EXPECT_EQ(reader.ReadString(), "");
    EXPECT_EQ(reader.ReadString(), "Reserved");
    EXPECT_EQ(reader.ReadString(), s255);
    EXPECT_EQ(reader.ReadString(), s256);
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_FALSE(reader.ReadBoolean());
    EXPECT_EQ(reader.ReadStringList(), (std::vector<std::string>{"Description", "Title"}));
    EXPECT_TRUE(reader.ReadStringList().empty());
    EXPECT_TRUE(reader.AtEnd());
}

// Data that stops too soon raises EReadError; a value of the wrong kind raises EValueStreamError,
// and so does a negative length behind a correct tag.
TEST(ValueStream, AWrongTagOrAnEarlyEndRaisesAndKeepsThePosition) {
    const struct {
        const char* what;
        Bytes bytes;
        bool wrongTag;
    } cases[] = {
        {"integer cut", {0x04, 0x01, 0x02}, false},
        {"string cut", {0x06, 0x05, 'a', 'b'}, false},
        {"long string negative", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"long string cut", {0x0C, 0x10, 0x00, 0x00, 0x00, 'a'}, false},
        {"list without end", {0x01, 0x06, 0x01, 'a'}, false},
        {"list of an integer", {0x01, 0x02, 0x00, 0x00}, true},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::TValueReader reader(c.bytes.data(), c.bytes.size());
        // If nothing is thrown both flags stay false, and one of the two checks below fails, since
        // they demand exactly one.
        bool invalid = false;
        bool readError = false;
        try {
            // The first byte picks the method to call. Emptiness is tested before that byte is
            // read, and an empty input goes to ReadInteger.
            if (!c.bytes.empty() && c.bytes[0] == platform::vaList)
                reader.ReadStringList();
            else if (!c.bytes.empty() && c.bytes[0] != platform::vaInt32)
                reader.ReadString();
            else
                reader.ReadInteger();
        } catch (const platform::EValueStreamError&) {
            invalid = true;
        } catch (const platform::EReadError&) {
            readError = true;
        }
        EXPECT_EQ(invalid, c.wrongTag);
        EXPECT_EQ(readError, !c.wrongTag);
        // Holds even for "list without end", where the element "a" is complete before the data
        // runs out: a failed read goes back to the start of the value.
        EXPECT_EQ(reader.Position(), 0u);
    }
    const Bytes boolean{0x09};
    platform::TValueReader reader(boolean.data(), boolean.size());
    // The refused reads consume nothing, so the same byte can still be read as a Boolean. After
    // that the data is used up, and the next read reports the end instead of a wrong tag.
    EXPECT_THROW(reader.ReadInteger(), platform::EValueStreamError);
    EXPECT_THROW(reader.ReadString(), platform::EValueStreamError);
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_THROW(reader.ReadBoolean(), platform::EReadError);
}

}  // namespace

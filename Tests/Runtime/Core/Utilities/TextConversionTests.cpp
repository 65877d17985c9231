/*
 * Checks conversion between UTF-8 bytes and UTF-16 units at two levels. Decode and Encode wrap the
 * whole-buffer functions, which give a success flag and a length, while two tests call the span
 * functions to see the status and how far the input and output pointers moved. The two directions
 * are not exact inverses: decoding turns a character beyond the basic plane into one replacement
 * unit, and a lone surrogate encodes to bytes that decoding refuses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/TextConversion.h"

namespace
{
struct Decoded
{
    bool ok;
    std::vector<uint16_t> units;
};

Decoded Decode(const std::string& bytes)
{
    // The extra last unit is a guard: six bytes of input may give at most six units, so the
    // seventh must still hold 0xAAAA after the call.
    std::vector<uint16_t> buffer(bytes.size() + 1, 0xAAAA);
    int count = -1;
    bool ok = UTF8ToUTF16(bytes.data(), int(bytes.size()), buffer.data(), &count);
    EXPECT_GE(count, 0);
    EXPECT_EQ(buffer[bytes.size()], 0xAAAA) << "wrote past one unit per input byte";
    buffer.resize(size_t(count));
    return {ok, buffer};
}

std::string Encode(const std::vector<uint16_t>& units)
{
    std::string buffer(units.size() * 4, '\0');
    int length = -1;
    EXPECT_TRUE(UTF16ToUTF8(units.data(), int(units.size()), buffer.data(), &length));
    buffer.resize(size_t(length));
    return buffer;
}
} // namespace

TEST(TextConversion, RoundTripOfTwoByteCharacters)
{
    Decoded decoded = Decode("h\xC3\xA9llo");
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.units, (std::vector<uint16_t>{'h', 0xE9, 'l', 'l', 'o'}));
    EXPECT_EQ(Encode(decoded.units), "h\xC3\xA9llo");
}

TEST(TextConversion, CharactersBeyondTheBasicPlane)
{
    // Decoding writes one replacement unit; encoding joins a surrogate pair into four bytes.
    Decoded decoded = Decode("\xF0\x9F\x98\x80!");
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.units, (std::vector<uint16_t>{0xFFFD, '!'}));
    // 0xD83D gives 0x3D << 10 = 0xF400 and 0xDE00 gives 0x200; with 0x10000 added that is U+1F600.
    // The next pair is the highest possible, U+10FFFF.
    EXPECT_EQ(Encode({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Encode({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF");
}

TEST(TextConversion, IllFormedInputFailsAsAWhole)
{
    const char* bad[] = {
        "ok\x80",               // stray trailing byte
        "ok\xC0\x80",           // overlong NUL
        "ok\xED\xA0\x80",       // encoded surrogate
        "\xE0\x80\x80",         // overlong three-byte form
        "\xF4\x90\x80\x80",     // above U+10FFFF
        "\xF8\x88\x80\x80\x80", // five-byte form
        "\xC3\x28",             // missing trailing byte
    };
    for (const char* text : bad)
    {
        Decoded decoded = Decode(text);
        EXPECT_FALSE(decoded.ok) << text;
        // The valid "ok" in front is dropped too: a failed conversion reports zero units, not
        // those before the error.
        EXPECT_TRUE(decoded.units.empty()) << text;
    }
}

TEST(TextConversion, SequenceCutOffByTheEndIsDropped)
{
    struct
    {
        std::string bytes;
        std::vector<uint16_t> units;
    } cases[] = {
        {"A\xE2\x82", {'A'}},
        {"A\xC0", {'A'}}, // cut off before its form is checked
        {"", {}},
    };
    for (const auto& c : cases)
    {
        Decoded decoded = Decode(c.bytes);
        EXPECT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.units, c.units);
    }
}

TEST(TextConversion, LoneSurrogatesEncodeAsTheirOwnValue)
{
    EXPECT_EQ(Encode({0xD800}), "\xED\xA0\x80");
    // The literal is split because A is a hex digit and would be read as part of the \x80 escape.
    EXPECT_EQ(Encode({0xD800, 0x41}), "\xED\xA0\x80"
                                      "A");
    EXPECT_EQ(Encode({0xDC00, 0xD800}), "\xED\xB0\x80\xED\xA0\x80");
    EXPECT_EQ(Encode({}), "");
}

TEST(TextConversion, EncodeStopsBeforeACharacterThatDoesNotFit)
{
    // 'a' takes one byte and 0x20AC three, so a buffer of three has only two left for the second
    // character: both pointers stay just after 'a'.
    const uint16_t units[] = {'a', 0x20AC};
    uint8_t buffer[3] = {};
    const uint16_t* in = units;
    uint8_t* out = buffer;
    EXPECT_EQ(EncodeUTF16Span(&in, units + 2, &out, buffer + 3), kUTFTargetExhausted);
    EXPECT_EQ(in, units + 1);
    EXPECT_EQ(out, buffer + 1);

    uint8_t exact[4] = {};
    in = units;
    out = exact;
    EXPECT_EQ(EncodeUTF16Span(&in, units + 2, &out, exact + 4), kUTFConversionOK);
    EXPECT_EQ(out, exact + 4);
}

TEST(TextConversion, DecodeReportsWhereItStopped)
{
    const uint8_t bytes[] = {'a', 0xE2, 0x82};
    uint16_t units[3];
    const uint8_t* in = bytes;
    uint16_t* out = units;
    EXPECT_EQ(DecodeUTF8Span(&in, bytes + 3, &out), kUTFSourceExhausted);
    EXPECT_EQ(in, bytes + 1);
    EXPECT_EQ(out, units + 1);

    const uint8_t illegal[] = {'a', 0xFF, 'b'};
    in = illegal;
    out = units;
    EXPECT_EQ(DecodeUTF8Span(&in, illegal + 3, &out), kUTFSourceExhausted); // 0xFF announces five more
    // 0xBF announces no further bytes, so it is judged at once, and the input pointer stays on the
    // offending byte.
    const uint8_t stray[] = {'a', 0xBF, 'b'};
    in = stray;
    out = units;
    EXPECT_EQ(DecodeUTF8Span(&in, stray + 3, &out), kUTFSourceIllegal);
    EXPECT_EQ(in, stray + 1);
}

TEST(TextConversion, NegativeLengthIsRefused)
{
    uint16_t unit = 0;
    // A start value other than 0 shows that the refusal itself writes the count.
    int count = 7;
    EXPECT_FALSE(UTF8ToUTF16("a", -1, &unit, &count));
    EXPECT_EQ(count, 0);
}

/*
 * Checks the small string helpers: comparing, converting numbers, formatting, joining, trimming,
 * splitting, hexadecimal text and version numbers. Each test stands alone and shares no state with
 * the others. Where a function has many edge cases, a table lists the input with its expected
 * result, and the input is printed on failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Utilities/StringUtilities.h"

TEST(StringUtilities, Comparisons)
{
    EXPECT_TRUE(StartsWith("archive:/x", "archive:"));
    EXPECT_TRUE(StartsWith("abc", ""));
    EXPECT_FALSE(StartsWith("ab", "abc"));
    EXPECT_FALSE(StartsWith("Abc", "a"));

    EXPECT_LT(CompareIgnoreCase("ABC", "abd"), 0);
    EXPECT_EQ(CompareIgnoreCase("-BatchMode", "-batchmode"), 0);
    // Only ASCII letters fold; bytes above 127 are compared unchanged and as unsigned.
    EXPECT_NE(CompareIgnoreCase("\xC4", "\xE4"), 0);
    EXPECT_GT(CompareIgnoreCase("\xC4", "z"), 0);
    // As signed characters 0x80 would be -128 and sort before 0x7F.
    EXPECT_GT(CompareCStrings("\x80", "\x7F"), 0);
    EXPECT_EQ(CompareCStrings("same", "same"), 0);
    // The result is the difference of the first unequal bytes, here the terminating zero minus
    // 'c'.
    EXPECT_EQ(CompareCStrings("ab", "abc"), -'c');
}

TEST(StringUtilities, NumberConversions)
{
    EXPECT_EQ(StringToLong("  -42xyz"), -42);
    EXPECT_EQ(StringToLong("none"), 0);
    // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
    // have a wider type.
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");

    struct
    {
        const char* text;
        float value;
        // The number of characters read. "1e5" stops at the e, since exponents are not understood,
        // and gives 1 with one character used.
        int used;
    } cases[] = {
        {"-.5x", -0.5f, 3}, {"7.", 7.0f, 2}, {"1e5", 1.0f, 1}, {"+12.25", 12.25f, 6}, {"abc", 0.0f, 0},
    };
    for (const auto& c : cases)
    {
        // Starts at -1 so that the 0 expected for "abc" must have been written by the call.
        int used = -1;
        EXPECT_FLOAT_EQ(ParseFloatPrefix(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    EXPECT_FLOAT_EQ(ParseFloatPrefix("3.5", nullptr), 3.5f);
}

TEST(StringUtilities, FormatStringCutsAtTheBufferSize)
{
    std::string big(20000, 'x');
    EngineString formatted = FormatString("%s", big.c_str());
    // The text is cut to 10239 characters, which with the terminating zero fill 10240 bytes.
    EXPECT_EQ(formatted.size(), 10239u);
    EXPECT_EQ(FormatString("%d-%s", 7, "seven"), "7-seven");
}

TEST(StringUtilities, ConcatenationAndJoining)
{
    EXPECT_EQ(ConcatCStrings("Data/", "level0"), "Data/level0");
    EXPECT_EQ(ConcatStringAndCString(EngineString("a"), "b"), "ab");
    EXPECT_EQ(JoinWithSeparator("a", ", ", "b"), "a, b");
    // The separator appears only when both sides have text.
    EXPECT_EQ(JoinWithSeparator("", ", ", "b"), "b");
    EXPECT_EQ(JoinWithSeparator("a", ", ", ""), "a");
}

TEST(StringUtilities, TrimCharacters)
{
    EXPECT_EQ(TrimCharacters(" \t name \n", " \t\n"), "name");
    EXPECT_EQ(TrimCharacters("   ", " "), "");
    EXPECT_EQ(TrimCharacters("a b", " "), "a b");
}

TEST(StringUtilities, SplitString)
{
    struct
    {
        const char* text;
        // Zero or less means no limit. Otherwise the last part takes the rest as it stands: with
        // 2, "a  b c" gives "a" and " b c", where the second space is kept because only one
        // separator is consumed.
        int maxParts;
        std::vector<std::string> expected;
    } cases[] = {
        {"a  b c", 2, {"a", " b c"}},      {"a  b c", 0, {"a", "b", "c"}},          {"a  b c", 1, {"a  b c"}},
        {"a b c d", 3, {"a", "b", "c d"}}, {" lead trail ", -1, {"lead", "trail"}}, {"", 0, {}},
    };
    for (const auto& c : cases)
    {
        EngineStringList parts;
        SplitString(c.text, ' ', parts, c.maxParts);
        std::vector<std::string> actual(parts.begin(), parts.end());
        EXPECT_EQ(actual, c.expected) << '"' << c.text << "\" max " << c.maxParts;
    }
}

TEST(StringUtilities, HexRoundTrip)
{
    const uint8_t bytes[] = {0x00, 0x7F, 0xA5, 0xFF};
    // Output is in lower case, while reading accepts both cases.
    EXPECT_EQ(BytesToHexString(bytes, 4), "007fa5ff");
    uint8_t back[4] = {};
    ASSERT_TRUE(HexStringToBytes("007FA5ff", 4, back));
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
}

TEST(StringUtilities, HexStringToBytesRefusesBadTextAndWritesNothing)
{
    // Three bytes need exactly six digits. "0011zz" has the right length and two good bytes, so an
    // untouched out[0] proves the whole text is checked before anything is written.
    const char* bad[] = {"00112", "0011zz", "0x11", "", "00 1"};
    for (const char* text : bad)
    {
        uint8_t out[3] = {0xEE, 0xEE, 0xEE};
        EXPECT_FALSE(HexStringToBytes(text, 3, out)) << text;
        EXPECT_EQ(out[0], 0xEE) << text;
        EXPECT_EQ(out[2], 0xEE) << text;
    }
    uint8_t none = 0xEE;
    // Empty text is valid when no bytes are wanted.
    EXPECT_TRUE(HexStringToBytes("", 0, &none));
    EXPECT_EQ(none, 0xEE);
}

TEST(StringUtilities, VersionStringToNumber)
{
    struct
    {
        const char* text;
        // The hex digits read as two for the major number, one each for minor, patch and release
        // letter, and three for the build, all copied as decimal digits: "5.2.1b12" gives 05 2 1 6
        // 012. The letters d, a, b, f and p become 2, 4, 6, 8 and A, and an unknown one becomes 0.
        // Without a letter, 8 is used as for f, but empty text gives plain 0.
        uint32_t expected;
    } cases[] = {
        {"5.2.1f1", 0x05218001},   {"5.2", 0x05208000},     {"", 0},
        {"10.1", 0x10108000},      {"5.2.1p3", 0x0521A003}, {"5.2.1b12", 0x05216012},
        {"4.6.9a345", 0x04694345}, {"5.0.0d1", 0x05002001}, {"5.2.1x1", 0x05210001},
        {"5.2.1F1", 0x05218001},   {"5.2.1f", 0x05218000},  {"5", 0x05008000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionStringToNumber(c.text), c.expected) << c.text;
}

/*
 * Checks UTF-8 validation, the conversions between C strings, std::string and PlatformString, and
 * ASCII lower-casing. The conversions turn null or ill-formed input into an empty string, so
 * callers never get part of a text.
 */
#include <gtest/gtest.h>

#include "Runtime/Platform/PlatformStrings.h"

namespace
{
TEST(PlatformStrings, ValidUTF8)
{
    struct Case
    {
        const char* bytes;
        // Given explicitly because "a\0b" holds a zero byte, where strlen would stop at 1.
        size_t length;
        bool valid;
    } cases[] = {
        {"", 0, true},
        {"plain", 5, true},
        {"\xC3\xA9t\xC3\xA9", 6, true},
        {"\xF0\x9F\x98\x80", 4, true},
        {"a\0b", 3, true},
        {"\xC3", 1, false},          // cut off
        {"\xC0\xAF", 2, false},      // overlong
        {"\xED\xA0\x80", 3, false},  // surrogate
        {"\xF4\x90\x80\x80", 4, false}, // beyond U+10FFFF
        {"\x80", 1, false},          // continuation byte alone
        {"\xFF", 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, IsValidUTF8(c.bytes, c.length)) << testing::PrintToString(std::string(c.bytes, c.length));
}

TEST(PlatformStrings, IllFormedOrMissingInputGivesEmptyStrings)
{
    EXPECT_EQ("", NSStringFromUTF8(nullptr));
    // The well-formed "ab" in front of the cut-off sequence is dropped as well.
    EXPECT_EQ("", NSStringFromUTF8("ab\xC3"));
    EXPECT_EQ("\xC3\xA9", NSStringFromUTF8("\xC3\xA9"));
    EXPECT_EQ("", StdStringFromNSString(nullptr));
    PlatformString broken("\xFF", 1);
    EXPECT_EQ("", StdStringFromNSString(&broken));
    PlatformString good("caf\xC3\xA9");
    EXPECT_EQ("caf\xC3\xA9", StdStringFromNSString(&good));
    EXPECT_EQ("x", NSStringFromStdString("x"));
}

TEST(PlatformStrings, LowerCasingTouchesOnlyAsciiLetters)
{
    // The bytes C3 89 are a capital letter outside ASCII and must survive. '@' and '[' lie
    // directly before 'A' and after 'Z', so a range check that is off by one would change them.
    EngineString text("Resources/Zentu_BUILTIN \xC3\x89@[Z]");
    ToLowerASCIIInPlace(text);
    EXPECT_EQ("resources/zentu_builtin \xC3\x89@[z]", text);
}
} // namespace

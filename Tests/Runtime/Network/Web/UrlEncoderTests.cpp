// URL escaping as scripts reach it: WWW.EscapeURL in each encoding and the UrlEncoder beneath it.
#include <gtest/gtest.h>

#include <string>

#include "Managed/ZentuEngine/UrlEncoder.h"
#include "Managed/ZentuEngine/WWW.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

using ZentuEngine::UrlEncoder;
using ZentuEngine::WWWTextEncoding;

namespace
{
System::String* EncoderText(const char* utf8)
{
    return zm::NewString(utf8);
}

// Copies text into a managed byte array, which is what Encode works on. The cast keeps bytes above
// 0x7F, such as 0xFF, at their unsigned value.
zm::Array<uint8_t>* EncoderBytes(std::string_view text)
{
    auto* bytes = zm::Array<uint8_t>::New(static_cast<int64_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i)
        bytes->Data()[i] = static_cast<uint8_t>(text[i]);
    return bytes;
}

// Uses the array's length, since a managed array has no terminating zero.
std::string EncodedText(zm::Array<uint8_t>* bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes->Data()), static_cast<size_t>(bytes->Length()));
}
} // namespace

// The text is first turned into bytes of the chosen encoding, then escaped byte by byte. In
// UTF-16LE "aé" is 61 00 E9 00, which gives "a%00%e9%00": the zero bytes are escaped and the
// letter is not. The euro sign does not exist in Latin-1 or ASCII, becomes a question mark there,
// and that is itself reserved, hence "%3f".
TEST(UrlEncoder, EscapeURLInEachEncoding)
{
    struct Case
    {
        const char* input; // UTF-8
        WWWTextEncoding encoding;
        const char* escaped;
    };
    const Case cases[] = {
        {"", WWWTextEncoding::UTF8, ""},
        {"A", WWWTextEncoding::UTF8, "A"},
        {"a b", WWWTextEncoding::UTF8, "a+b"},
        {"\n", WWWTextEncoding::UTF8, "%0a"},
        {"\x7F", WWWTextEncoding::UTF8, "%7f"},
        {"-_.~*()", WWWTextEncoding::UTF8, "-_.~*()"},
        // Every reserved byte of the URL set.
        {"@&;:<>=?\"'/\\!#%+$,{}|^[]`", WWWTextEncoding::UTF8,
         "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60"},
        // Two UTF-8 bytes are two groups; Latin-1 has one byte for the same character.
        {"caf\xC3\xA9", WWWTextEncoding::UTF8, "caf%c3%a9"},
        {"caf\xC3\xA9", WWWTextEncoding::Latin1, "caf%e9"},
        {"\xE2\x82\xAC", WWWTextEncoding::UTF8, "%e2%82%ac"},
        {"\xE2\x82\xAC", WWWTextEncoding::Latin1, "%3f"},
        {"\xE2\x82\xAC", WWWTextEncoding::ASCII, "%3f"},
        {"a\xC3\xA9", WWWTextEncoding::UTF16LE, "a%00%e9%00"},
        {"a b", WWWTextEncoding::UTF16BE, "%00a%00+%00b"},
    };
    // The encoding's number is in the message because several cases share the same input.
    for (const Case& test : cases)
        EXPECT_EQ(Text(ZentuEngine::WWW::EscapeURL(EncoderText(test.input), test.encoding)), test.escaped)
            << test.input << " in " << int(test.encoding);
}

TEST(UrlEncoder, NullEmptyAndUnknownEncodings)
{
    EXPECT_EQ(ZentuEngine::WWW::EscapeURL(nullptr), nullptr);
    EXPECT_EQ(ZentuEngine::WWW::EscapeURL(nullptr, WWWTextEncoding::Latin1), nullptr);
    System::String* empty = EncoderText("");
    // Compares pointers: empty input comes back as the same object, not as a new empty string.
    EXPECT_EQ(ZentuEngine::WWW::EscapeURL(empty, WWWTextEncoding::UTF8), empty);
    // A number that names no encoding stands where the class library would have a null encoding.
    EXPECT_EQ(ZentuEngine::WWW::EscapeURL(EncoderText("a"), static_cast<WWWTextEncoding>(99)), nullptr);
    // The one-argument form is UTF-8.
    EXPECT_EQ(Text(ZentuEngine::WWW::EscapeURL(EncoderText("\xC3\xA9"))), "%c3%a9");
    EXPECT_EQ(ZentuEngine::WWW::get_DefaultEncoding(), WWWTextEncoding::ASCII);
}

TEST(UrlEncoder, EncodeWithEitherTableAndAnySettings)
{
    UrlEncoder::URLEncode(EncoderText("x"), WWWTextEncoding::UTF8); // runs the static constructor
    EXPECT_EQ(EncodedText(UrlEncoder::Encode(EncoderBytes("a b\xFF%"), '%', '+', UrlEncoder::urlForbidden, true)),
              "a+b%FF%25");
    EXPECT_EQ(EncodedText(UrlEncoder::Encode(EncoderBytes("a b\xFF%"), '%', '+', UrlEncoder::urlForbidden, false)),
              "a+b%ff%25");
    // With the second set "=" escapes and "_" stands for a space. Both are therefore escaped when
    // they occur in the input: "_" gives "=5F" and "=" gives "=3D", while the real space becomes
    // "_".
    EXPECT_EQ(EncodedText(UrlEncoder::Encode(EncoderBytes("a_b c=?"), UrlEncoder::secondEscapeByte,
                                             UrlEncoder::secondSpaceByte, UrlEncoder::secondForbidden, true)),
              "a=5Fb_c=3D=3F");
    EXPECT_EQ(EncodedText(UrlEncoder::Encode(EncoderBytes(""), '%', '+', UrlEncoder::urlForbidden, false)), "");
    // rfind with position 0 can match only at the start, so a result of 0 means the raised text
    // begins with this type name.
    EXPECT_EQ(RaisedBy([] { UrlEncoder::Encode(nullptr, '%', '+', UrlEncoder::urlForbidden, false); })
                  .rfind("System.NullReferenceException", 0),
              0u);
    EXPECT_EQ(RaisedBy([] { UrlEncoder::Encode(EncoderBytes("a"), '%', '+', nullptr, false); })
                  .rfind("System.NullReferenceException", 0),
              0u);
}

// Byte2Hex looks up the high four bits, then the low four, in the digit table it is given: 0x0A
// reads entries 0 and 10, giving "0a". For 0xFF the index is 15, beyond a table of four.
TEST(UrlEncoder, Byte2HexAndByteArrayContains)
{
    // The digit tables are static fields read directly below, so the static constructor must have
    // run even when this test runs alone.
    UrlEncoder::URLEncode(EncoderText("x"), WWWTextEncoding::UTF8);
    EXPECT_EQ(EncodedText(UrlEncoder::Byte2Hex(0x0A, UrlEncoder::lowerCaseDigits)), "0a");
    EXPECT_EQ(EncodedText(UrlEncoder::Byte2Hex(0xC3, UrlEncoder::upperCaseDigits)), "C3");
    // A table too short for the byte raises instead of reading past it.
    EXPECT_EQ(
        RaisedBy([] { UrlEncoder::Byte2Hex(0xFF, EncoderBytes("0123")); }).rfind("System.IndexOutOfRangeException", 0),
        0u);
    EXPECT_TRUE(UrlEncoder::ByteArrayContains(EncoderBytes("abc"), 'c'));
    EXPECT_FALSE(UrlEncoder::ByteArrayContains(EncoderBytes("abc"), 'd'));
    // An empty array contains nothing, not even the zero byte.
    EXPECT_FALSE(UrlEncoder::ByteArrayContains(EncoderBytes(""), 0));
}

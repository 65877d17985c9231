#pragma once
// ZentuEngine.UrlEncoder: the byte-level escaping behind WWW.EscapeURL and the body of a text-only
// WebForm. Bytes from '!' to '~' pass unless the forbidden set names them, a blank becomes the space
// byte, and every other byte becomes the escape byte and two hex digits.
//
// Its statics are set once by the static constructor: the two digit tables, then the URL settings
// ('%', '+', the URL forbidden set), then a second setting ('=', '_', its own forbidden set) kept for
// header words, which nothing here uses yet. Main thread, like every managed object.
#include <cstdint>
#include <string>
#include <string_view>

#include "Managed/ZentuEngine/WWW.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class UrlEncoder : public System::Object
{
    ZM_CLASS(UrlEncoder, System::Object)
public:
    static zm::Array<uint8_t>* upperCaseDigits;
    static zm::Array<uint8_t>* lowerCaseDigits;
    static uint8_t urlEscapeByte;
    static uint8_t urlSpaceByte;
    static zm::Array<uint8_t>* urlForbidden;
    static uint8_t secondEscapeByte;
    static uint8_t secondSpaceByte;
    static zm::Array<uint8_t>* secondForbidden;

    static void StaticConstructor();

    // {table[b / 16], table[b % 16]}.
    static zm::Array<uint8_t>* Byte2Hex(uint8_t b, zm::Array<uint8_t>* table);
    // encoding's bytes of s, escaped with the URL settings and lower-case digits, as ASCII text.
    static System::String* URLEncode(System::String* s, WWWTextEncoding encoding);
    // NullReferenceException for a null input or forbidden set.
    static zm::Array<uint8_t>* Encode(zm::Array<uint8_t>* input, uint8_t escapeByte, uint8_t spaceByte,
                                      zm::Array<uint8_t>* forbidden, bool upperCase);
    static bool ByteArrayContains(zm::Array<uint8_t>* array, uint8_t b);

    // Encode's loop over plain bytes with the URL settings: what a form's text body carries.
    static std::string UrlEncodedBytes(std::string_view bytes);

private:
    static std::string EncodedBytes(std::string_view input, uint8_t escapeByte, uint8_t spaceByte,
                                    zm::Array<uint8_t>* forbidden, zm::Array<uint8_t>* digits);
};
} // namespace ZentuEngine

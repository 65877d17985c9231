/*
 * Escapes bytes for URLs, with one loop, EncodedBytes, behind three entry points. URLEncode starts
 * from a managed string, Encode from a managed array with the caller's own settings, and
 * UrlEncodedBytes from plain bytes. The digit tables and URL settings are statics, so each entry
 * point makes sure the static constructor has run before it reads them.
 */
#include "Managed/ZentuEngine/UrlEncoder.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Records.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// Bytes a URL parameter never carries as they are: they separate the parts of a URL or a query.
constexpr char kUrlForbidden[] = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
// Bytes a header word escaped with '=' never carries as they are.
constexpr char kSecondForbidden[] = "=_?\"'%,!;:#$&~*+.()<>@[]\\/";

// Copies the view's characters one to a byte. A literal passed here ends before its terminating
// zero, so the forbidden sets hold no zero byte.
zm::Array<uint8_t>* EncoderAsciiBytes(std::string_view text)
{
    auto* bytes = zm::Array<uint8_t>::New(static_cast<int64_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i)
        bytes->Data()[i] = static_cast<uint8_t>(text[i]);
    return bytes;
}

// The view borrows the array's memory and must not outlive it; an empty array gives an empty view
// without touching its data.
std::string_view EncoderBytesOf(zm::Array<uint8_t>* bytes)
{
    if (bytes->Length() == 0)
        return {};
    return {reinterpret_cast<const char*>(bytes->Data()), static_cast<size_t>(bytes->Length())};
}

// Native code reads the statics directly, which does not trigger the static constructor; until it
// has run, the arrays are null.
void EnsureEncoderConstructed()
{
    zm::EnsureClassConstructed(UrlEncoder::StaticClass());
}
} // namespace

zm::Array<uint8_t>* UrlEncoder::upperCaseDigits;
zm::Array<uint8_t>* UrlEncoder::lowerCaseDigits;
uint8_t UrlEncoder::urlEscapeByte;
uint8_t UrlEncoder::urlSpaceByte;
zm::Array<uint8_t>* UrlEncoder::urlForbidden;
uint8_t UrlEncoder::secondEscapeByte;
uint8_t UrlEncoder::secondSpaceByte;
zm::Array<uint8_t>* UrlEncoder::secondForbidden;

void UrlEncoder::StaticConstructor()
{
    ZM_FRAME();
    upperCaseDigits = EncoderAsciiBytes("0123456789ABCDEF");
    lowerCaseDigits = EncoderAsciiBytes("0123456789abcdef");
    urlEscapeByte = '%';
    urlSpaceByte = '+';
    // The set holds '%' and '+' themselves, so a literal plus becomes "%2b" and cannot be confused
    // with the '+' written for a blank.
    urlForbidden = EncoderAsciiBytes(kUrlForbidden);
    secondEscapeByte = '=';
    secondSpaceByte = '_';
    secondForbidden = EncoderAsciiBytes(kSecondForbidden);
}

// The high half of the byte picks the first digit, the low half the second: 0x2F with the
// upper-case table gives '2', 'F'. A null table raises.
zm::Array<uint8_t>* UrlEncoder::Byte2Hex(uint8_t b, zm::Array<uint8_t>* table)
{
    ZM_FRAME();
    auto* hex = zm::Array<uint8_t>::New(2);
    (*hex)[0] = (*zm::NotNull(table))[b >> 4];
    (*hex)[1] = (*table)[b & 15];
    return hex;
}

System::String* UrlEncoder::URLEncode(System::String* s, WWWTextEncoding encoding)
{
    ZM_FRAME();
    EnsureEncoderConstructed();
    // Everything EncodedBytes writes with these settings is ASCII, whatever encoding the text's
    // bytes were in.
    const std::string escaped =
        EncodedBytes(TextBytes(zm::NotNull(s), encoding), urlEscapeByte, urlSpaceByte, urlForbidden, lowerCaseDigits);
    return WWW::Decode(EncoderAsciiBytes(escaped), WWW::get_DefaultEncoding());
}

zm::Array<uint8_t>* UrlEncoder::Encode(zm::Array<uint8_t>* input, uint8_t escapeByte, uint8_t spaceByte,
                                       zm::Array<uint8_t>* forbidden, bool upperCase)
{
    ZM_FRAME();
    EnsureEncoderConstructed();
    // The escaped text is complete in a native string before the result array is allocated, so the
    // borrowed view of input is no longer needed by then. Checking forbidden here makes a null set
    // raise even for an input that would never consult it, such as an empty one.
    return EncoderAsciiBytes(EncodedBytes(EncoderBytesOf(zm::NotNull(input)), escapeByte, spaceByte,
                                          zm::NotNull(forbidden), upperCase ? upperCaseDigits : lowerCaseDigits));
}

// A linear scan, run by EncodedBytes for each printable byte other than the blank; a null array
// raises.
bool UrlEncoder::ByteArrayContains(zm::Array<uint8_t>* array, uint8_t b)
{
    ZM_FRAME();
    const int32_t length = zm::NotNull(array)->Length();
    for (int32_t i = 0; i < length; ++i)
    {
        if (array->Data()[i] == b)
            return true;
    }
    return false;
}

std::string UrlEncoder::UrlEncodedBytes(std::string_view bytes)
{
    EnsureEncoderConstructed();
    return EncodedBytes(bytes, urlEscapeByte, urlSpaceByte, urlForbidden, lowerCaseDigits);
}

std::string UrlEncoder::EncodedBytes(std::string_view input, uint8_t escapeByte, uint8_t spaceByte,
                                     zm::Array<uint8_t>* forbidden, zm::Array<uint8_t>* digits)
{
    // The digits are looked up in place of a two-byte array per escaped byte; the table is checked
    // once, so a short table raises before anything is written.
    (void)(*zm::NotNull(digits))[15];
    std::string escaped;
    // Only a first guess: an escaped byte takes three characters, so the string may still grow.
    escaped.reserve(input.size() * 2);
    for (const char character : input)
    {
        // Unsigned, because a plain char may be negative from 128 up, which would break both the
        // range test and the digit index.
        const auto c = static_cast<uint8_t>(character);
        // Tested first, so a blank becomes the space byte even when the forbidden set lists it.
        // With the URL settings "a b&c" becomes "a+b%26c".
        if (c == ' ')
            escaped += static_cast<char>(spaceByte);
        else if (c >= 33 && c <= 126 && !ByteArrayContains(forbidden, c))
            escaped += character;
        else
        {
            escaped += static_cast<char>(escapeByte);
            escaped += static_cast<char>(digits->Data()[c >> 4]);
            escaped += static_cast<char>(digits->Data()[c & 15]);
        }
    }
    return escaped;
}

ZM_BEGIN_CLASS(UrlEncoder, ZentuEngineImage, "ZentuEngine", "UrlEncoder")
ZM_STATIC_FIELD(upperCaseDigits, zm::FieldAttr::Private)
ZM_STATIC_FIELD(lowerCaseDigits, zm::FieldAttr::Private)
ZM_STATIC_FIELD(urlEscapeByte, zm::FieldAttr::Private)
ZM_STATIC_FIELD(urlSpaceByte, zm::FieldAttr::Private)
ZM_STATIC_FIELD(urlForbidden, zm::FieldAttr::Private)
ZM_STATIC_FIELD(secondEscapeByte, zm::FieldAttr::Private)
ZM_STATIC_FIELD(secondSpaceByte, zm::FieldAttr::Private)
ZM_STATIC_FIELD(secondForbidden, zm::FieldAttr::Private)
ZM_CCTOR(StaticConstructor)
ZM_METHOD(Byte2Hex, zm::MethodAttr::Public)
ZM_METHOD(URLEncode, zm::MethodAttr::Public)
ZM_METHOD(Encode, zm::MethodAttr::Public)
ZM_METHOD(ByteArrayContains, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

/*
 * Gives scripts a web request whose work is done by the engine, along with the text encodings it
 * needs and the loading of resources. A constructor hands the address, and for a form its body and
 * headers, to the engine; the script then waits for get_isDone before it asks for headers or text,
 * which raise an exception until then. Text is made from the downloaded bytes, in the encoding
 * named by the response's content type or else in UTF-8. Results are fetched from the engine and
 * parsed or decoded again on each call, so a caller that needs them often should keep them.
 */
#include "Managed/ZentuEngine/WWW.h"

#include <cwctype>
#include <string>

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/Object.h"
#include "Managed/ZentuEngine/UrlEncoder.h"
#include "Managed/ZentuEngine/WebForm.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Interfaces.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Platform/ManagedRuntime/Type.h"
#include "Runtime/Mono/InternalCalls/ObjectInternalCalls.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Network/Web/WWWInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_WWW_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_RESOURCES_INTERNAL_CALLS(ZM_DECLARE_SLOT)

constexpr char16_t kHeaderSeparator[] = u": ";
// Marks a status line such as "HTTP/1.1 200 OK", recognised only as the first line of the header
// text.
constexpr char16_t kStatusLinePrefix[] = u"HTTP/";
// The status line has no name of its own, so the parser files it under this key.
constexpr char kStatusKey[] = "STATUS";
// In capitals because the parser upper-cases header names before it stores them; any other
// spelling would not be found.
constexpr char kContentTypeKey[] = "CONTENT-TYPE";
constexpr char16_t kCharsetMarker[] = u"charset";

System::String* NewStringFromUnits(const std::u16string& text)
{
    return zm::NewString(text.data(), static_cast<int32_t>(text.size()));
}

// Copies the UTF-16 units by length, so a zero unit does not end the text. The string must not be
// null.
std::u16string HeaderUnitsOf(System::String* text)
{
    return std::u16string(text->Chars(), static_cast<size_t>(text->Length()));
}

// Works unit by unit on its own copy, which is enough for the ASCII names of HTTP headers.
std::u16string UpperCasedHeaderName(std::u16string text)
{
    for (char16_t& unit : text)
        unit = static_cast<char16_t>(std::towupper(static_cast<wint_t>(unit)));
    return text;
}

bool IsHeaderTextWhiteSpace(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == u'\v' || unit == u'\f';
}

// Removes matching units from both ends and leaves those in between alone. Text made up only of
// such units comes out empty, as begin stops at end.
std::u16string TrimmedHeaderText(const std::u16string& text, bool (*isTrimmed)(char16_t))
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool IsCharsetQuote(char16_t unit)
{
    return unit == u'\'' || unit == u'"';
}

// Ordinal, ignoring ASCII case.
size_t FindCharsetMarker(const std::u16string& text, const std::u16string& marker)
{
    // Adding to start, rather than subtracting the marker's size from the text's, keeps the
    // unsigned arithmetic from wrapping when the text is the shorter one.
    for (size_t start = 0; start + marker.size() <= text.size(); ++start)
    {
        size_t i = 0;
        while (i < marker.size() && std::towlower(static_cast<wint_t>(text[start + i])) ==
                                        std::towlower(static_cast<wint_t>(marker[i])))
            ++i;
        if (i == marker.size())
            return start;
    }
    return std::u16string::npos;
}

// Knows a fixed set of names, whatever their case. On false, encoding is left unset and must not
// be read.
bool LookUpTextEncoding(const std::u16string& name, WWWTextEncoding& encoding)
{
    std::string lower;
    // A unit outside ASCII becomes '?', which occurs in none of the names below, so such a name
    // cannot match by accident.
    for (char16_t unit : name)
        lower += static_cast<char>(unit < 128 ? std::towlower(unit) : '?');
    if (lower == "utf-8" || lower == "utf8")
        encoding = WWWTextEncoding::UTF8;
    else if (lower == "us-ascii" || lower == "ascii")
        encoding = WWWTextEncoding::ASCII;
    else if (lower == "iso-8859-1" || lower == "latin1" || lower == "iso_8859-1")
        encoding = WWWTextEncoding::Latin1;
    else if (lower == "utf-16" || lower == "utf-16le" || lower == "unicode")
        encoding = WWWTextEncoding::UTF16LE;
    else if (lower == "utf-16be")
        encoding = WWWTextEncoding::UTF16BE;
    else
        return false;
    return true;
}
} // namespace

void WWW::ctor(System::String* url)
{
    ZM_FRAME();
    // The two nulls stand for no body and no headers, the parts that the form constructor fills
    // in.
    ZM_INTERNAL_CALL(WWW_InitWWW)(this, url, nullptr, nullptr);
}

void WWW::ctor(System::String* url, WebForm* form)
{
    ZM_FRAME();
    HeaderDictionary* formHeaders = zm::NotNull(form)->get_headers();
    // Names and values alternate: two headers A and B give {A, its value, B, its value}. Widening
    // before the multiplication keeps the doubled count from overflowing.
    auto* headers = zm::Array<System::String*>::New(2 * static_cast<int64_t>(formHeaders->get_Count()));
    int32_t index = 0;
    // Walks the dictionary's slots up to _count, not get_Count, since removed entries leave gaps.
    // With three slots and one removed, the array has four elements and the loop still visits all
    // three slots.
    for (int32_t entry = 0; entry < formHeaders->_count; ++entry)
    {
        if (formHeaders->_hashes->Data()[entry] < 0)
            continue; // a removed entry
        headers->Data()[index++] = formHeaders->_keys->Data()[entry];
        headers->Data()[index++] = formHeaders->_values->Data()[entry];
    }
    ZM_INTERNAL_CALL(WWW_InitWWW)(this, url, form->get_data()->AsArray(), headers->AsArray());
}

void WWW::Dispose()
{
    ZM_FRAME();
    // The flag tells the engine that a script asked for this; the finalizer passes false.
    ZM_INTERNAL_CALL(WWW_DestroyWWW)(this, true);
}

void WWW::Finalize()
{
    // The base finalizer has to run whether or not the engine call raises. C++ has no finally, so
    // it is called on both paths and the exception is then passed on.
    try
    {
        ZM_INTERNAL_CALL(WWW_DestroyWWW)(this, false);
    }
    catch (const zm::ManagedException&)
    {
        System::Object::Finalize();
        throw;
    }
    System::Object::Finalize();
}

System::String* WWW::EscapeURL(System::String* s)
{
    ZM_FRAME();
    return EscapeURL(s, WWWTextEncoding::UTF8);
}

// Null gives null and an empty string comes back as it is, even with an unknown encoding, because
// that is checked last. For other text an unknown encoding gives null rather than an exception.
System::String* WWW::EscapeURL(System::String* s, WWWTextEncoding encoding)
{
    ZM_FRAME();
    if (s == nullptr)
        return nullptr;
    if (s->Length() == 0)
        return s;
    if (!IsTextEncoding(encoding))
        return nullptr;
    return UrlEncoder::URLEncode(s, encoding);
}

// "HTTP/1.1 200 OK\r\nContent-Type: text/html" becomes STATUS with the whole first line and
// CONTENT-TYPE with "text/html". Empty text gives an empty dictionary; only null raises.
WWW::HeaderDictionary* WWW::ParseHeaderText(System::String* input)
{
    ZM_FRAME();
    if (input == nullptr)
        zm::RaiseException("System", "ArgumentException", "The header text is null.");
    auto* headers = zm::New<HeaderDictionary>();
    headers->ctor();
    const std::u16string text = HeaderUnitsOf(input);
    size_t lineStart = 0;
    bool firstLine = true;
    while (lineStart < text.size())
    {
        size_t lineEnd = text.find_first_of(u"\r\n", lineStart);
        // The last line may lack a line break. The next start then lies one past the end of the
        // text, which stops the loop.
        if (lineEnd == std::u16string::npos)
            lineEnd = text.size();
        const std::u16string line = text.substr(lineStart, lineEnd - lineStart);
        // "\r\n" ends one line, as does "\r" or "\n" alone.
        lineStart = lineEnd + ((lineEnd + 1 < text.size() && text[lineEnd] == u'\r' && text[lineEnd + 1] == u'\n') ? 2 : 1);
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (firstLine && line.rfind(kStatusLinePrefix, 0) == 0)
        {
            headers->set_Item(zm::NewString(kStatusKey), NewStringFromUnits(line));
            firstLine = false;
            continue;
        }
        firstLine = false;
        // Only the first separator splits the line: "A: b: c" gives the name A and the value "b:
        // c". A line without one, such as a blank line, is skipped.
        const size_t separator = line.find(kHeaderSeparator);
        if (separator == std::u16string::npos)
            continue;
        headers->set_Item(NewStringFromUnits(UpperCasedHeaderName(line.substr(0, separator))),
                          NewStringFromUnits(line.substr(separator + 2)));
    }
    return headers;
}

WWW::HeaderDictionary* WWW::get_responseHeaders()
{
    ZM_FRAME();
    if (!get_isDone())
        RaiseZentuException("WWW is not finished downloading yet");
    // A null header text from the engine would raise the parser's ArgumentException here.
    return ParseHeaderText(get_responseHeadersString());
}

System::String* WWW::get_responseHeadersString()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(WWW_get_responseHeadersString)(this);
}

System::String* WWW::get_text()
{
    ZM_FRAME();
    // Checked here as well as in get_responseHeaders, which GetTextEncoder calls, so that the
    // message speaks of the text's own request.
    if (!get_isDone())
        RaiseZentuException("WWW is not ready downloading yet");
    return Decode(get_bytes(), GetTextEncoder());
}

// For text/html; Charset="ISO-8859-1"; a=b the part after the equals sign is cut at the semicolon,
// loses its quotes and is looked up as iso-8859-1, which gives Latin1. Without a content type or a
// charset the answer is UTF-8.
WWWTextEncoding WWW::GetTextEncoder()
{
    ZM_FRAME();
    System::String* contentType = nullptr;
    if (get_responseHeaders()->TryGetValue(zm::NewString(kContentTypeKey), contentType) && contentType != nullptr)
    {
        const std::u16string value = HeaderUnitsOf(contentType);
        const size_t marker = FindCharsetMarker(value, kCharsetMarker);
        // The search starts at the marker so that the equals sign of an earlier parameter is not
        // taken. If there is no marker, npos is carried through to the next test.
        const size_t equals = marker == std::u16string::npos ? marker : value.find(u'=', marker);
        if (equals != std::u16string::npos)
        {
            // Parameters after the name go first, so that a quoted name followed by one is still found.
            std::u16string name = value.substr(equals + 1);
            if (const size_t semicolon = name.find(u';'); semicolon != std::u16string::npos)
                name.resize(semicolon);
            // Three passes, because blanks can stand both outside and inside the quotes; the
            // quotes become the outermost units only after the first pass.
            name = TrimmedHeaderText(TrimmedHeaderText(TrimmedHeaderText(name, &IsHeaderTextWhiteSpace), &IsCharsetQuote), &IsHeaderTextWhiteSpace);
            WWWTextEncoding encoding;
            if (LookUpTextEncoding(name, encoding))
                return encoding;
            // An unknown name is no error: it is logged and the text falls through to UTF-8.
            Debug::Log(System::String::Concat(
                System::String::Concat(zm::NewString("Unsupported encoding: '"), NewStringFromUnits(name)),
                zm::NewString("', the text is decoded as UTF-8.")));
        }
    }
    return WWWTextEncoding::UTF8;
}

System::String* WWW::Decode(zm::Array<uint8_t>* bytes, WWWTextEncoding encoding)
{
    // A null array counts as empty. The loops below then never run, so the null data pointer is
    // not read.
    const int32_t length = bytes != nullptr ? bytes->Length() : 0;
    const uint8_t* data = length > 0 ? bytes->Data() : nullptr;
    std::u16string units;
    switch (encoding)
    {
    case WWWTextEncoding::UTF8:
        return zm::NewString(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    case WWWTextEncoding::ASCII:
        // ASCII has no meaning for bytes from 128 up, so each of them becomes a question mark.
        for (int32_t i = 0; i < length; ++i)
            units += data[i] < 128 ? static_cast<char16_t>(data[i]) : u'?';
        break;
    case WWWTextEncoding::Latin1:
        // Latin-1 bytes equal the first 256 Unicode code points, so widening them is the whole
        // conversion.
        for (int32_t i = 0; i < length; ++i)
            units += static_cast<char16_t>(data[i]);
        break;
    case WWWTextEncoding::UTF16LE:
    case WWWTextEncoding::UTF16BE:
        // Takes two bytes a unit and drops an odd last byte: five bytes give two units. The bytes
        // 0x41 0x00 are 'A' in little-endian order, and 0x00 0x41 in big-endian order.
        for (int32_t i = 0; i + 1 < length; i += 2)
            units += encoding == WWWTextEncoding::UTF16LE ? static_cast<char16_t>(data[i] | (data[i + 1] << 8))
                                                          : static_cast<char16_t>((data[i] << 8) | data[i + 1]);
        break;
    }
    return NewStringFromUnits(units);
}

// An enum can hold any number cast to it, so callers use this to turn away values that name no
// encoding.
bool IsTextEncoding(WWWTextEncoding encoding)
{
    switch (encoding)
    {
    case WWWTextEncoding::UTF8:
    case WWWTextEncoding::ASCII:
    case WWWTextEncoding::Latin1:
    case WWWTextEncoding::UTF16LE:
    case WWWTextEncoding::UTF16BE:
        return true;
    }
    return false;
}

// The way back from Decode: text to bytes. Units that ASCII or Latin-1 cannot hold become '?', so
// a surrogate pair gives two of them. The text must not be null for the encodings handled in the
// loop.
std::string TextBytes(System::String* text, WWWTextEncoding encoding)
{
    // UTF-8 goes first because a surrogate pair forms one sequence there and cannot be converted a
    // unit at a time.
    if (encoding == WWWTextEncoding::UTF8)
        return zm::ToUTF8(text);
    std::string bytes;
    for (int32_t i = 0; i < text->Length(); ++i)
    {
        const char16_t unit = text->Chars()[i];
        switch (encoding)
        {
        case WWWTextEncoding::ASCII:
            bytes += unit < 128 ? static_cast<char>(unit) : '?';
            break;
        case WWWTextEncoding::Latin1:
            bytes += unit < 256 ? static_cast<char>(unit) : '?';
            break;
        case WWWTextEncoding::UTF16LE:
            // The euro sign, 0x20AC, is written as AC 20 here and as 20 AC in the big-endian case.
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
            break;
        case WWWTextEncoding::UTF16BE:
            bytes += static_cast<char>(unit >> 8);
            bytes += static_cast<char>(unit & 0xFF);
            break;
        case WWWTextEncoding::UTF8:
            break;
        }
    }
    return bytes;
}

zm::Array<uint8_t>* WWW::get_bytes()
{
    ZM_FRAME();
    return zm::Array<uint8_t>::FromArray(ZM_INTERNAL_CALL(WWW_get_bytes)(this));
}

System::String* WWW::get_error()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(WWW_get_error)(this);
}

bool WWW::get_isDone()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(WWW_get_isDone)(this);
}

System::Object* Resources::Load(System::String* path)
{
    ZM_FRAME();
    // ZentuEngine::Object as the type asks for an asset of any kind.
    return Load(path, zm::TypeObjectOf(zm::ClassOf<ZentuEngine::Object>()));
}

System::Object* Resources::Load(System::String* path, System::Object* systemTypeInstance)
{
    ZM_FRAME();
    // Only the type is checked here; the path goes to the engine as it came.
    if (systemTypeInstance == nullptr)
        RaiseNullReferenceExceptionFormatted("(null)");
    return ZM_INTERNAL_CALL(Resources_Load)(path, systemTypeInstance);
}

using EscapeUtf8 = System::String*(System::String*);
using EscapeEncoded = System::String*(System::String*, WWWTextEncoding);
using GetRequest = void(System::String*);
using FormRequest = void(System::String*, WebForm*);
using LoadAnyType = System::Object*(System::String*);
using LoadOfType = System::Object*(System::String*, System::Object*);

// The function types above pick one overload each, since a bare name such as EscapeURL or Load
// would be ambiguous. A changed signature therefore needs its alias changed too.
ZM_BEGIN_CLASS(WWW, ZentuEngineImage, "ZentuEngine", "WWW")
    ZM_IMPLEMENTS(System::IDisposable)
    ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
    ZM_CTOR_OVERLOAD(ctor, GetRequest)
    ZM_CTOR_OVERLOAD(ctor, FormRequest)
    ZM_METHOD(Dispose, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(EscapeURL, EscapeUtf8, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(EscapeURL, EscapeEncoded, zm::MethodAttr::Public)
    ZM_METHOD(get_responseHeaders, zm::MethodAttr::Public)
    ZM_METHOD(get_responseHeadersString, zm::MethodAttr::Public)
    ZM_METHOD(get_text, zm::MethodAttr::Public)
    ZM_METHOD(get_bytes, zm::MethodAttr::Public)
    ZM_METHOD(get_error, zm::MethodAttr::Public)
    ZM_METHOD(get_isDone, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(DefaultEncoding, zm::MethodAttr::Public)
    ZM_METHOD(ParseHeaderText, zm::MethodAttr::Private)
ZM_END_CLASS()

ZM_DEFINE_ENUM(WWWTextEncoding, ZentuEngineImage, "ZentuEngine", "WWWTextEncoding")

ZM_BEGIN_CLASS(Resources, ZentuEngineImage, "ZentuEngine", "Resources")
    ZM_STATIC_METHOD_OVERLOAD(Load, LoadAnyType, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(Load, LoadOfType, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

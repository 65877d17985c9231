/*
 * Collects the fields of a form and turns them into one request body and the Content-Type that
 * describes it. Each Add method ends in one entry on each of the four lists, so that one index
 * reads the same field from all of them. get_headers and get_data work from the current state and
 * cache nothing. Both pick the format by containsFiles and use the same boundary, so they agree
 * only if no first binary field is added between the two calls.
 */
#include "Managed/ZentuEngine/WebForm.h"

#include <string>
#include <string_view>

#include "Managed/ZentuEngine/Random.h"
#include "Managed/ZentuEngine/UrlEncoder.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
constexpr int32_t kBoundaryLength = 40;
// The charset is wrapped in quotes, which is why get_data writes a part's type without escaping
// quotes.
constexpr char kTextContentTypePrefix[] = "text/plain; charset=\"";
constexpr char kTextContentTypeSuffix[] = "\"";
constexpr char kDefaultFileType[] = "application/octet-stream";

// The view borrows the array's storage and is good only while that array lives. Null and empty
// arrays both give an empty view, so callers need no check of their own.
std::string_view BytesOf(zm::Array<uint8_t>* bytes)
{
    if (bytes == nullptr || bytes->Length() == 0)
        return {};
    return {reinterpret_cast<const char*>(bytes->Data()), static_cast<size_t>(bytes->Length())};
}

// Copies the bytes, so the result does not depend on the caller's buffer. Empty input gives an
// array of length 0, not null.
zm::Array<uint8_t>* NewBytes(std::string_view bytes)
{
    auto* array = zm::Array<uint8_t>::New(static_cast<int64_t>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
        array->Data()[i] = static_cast<uint8_t>(bytes[i]);
    return array;
}

const char* WebName(WWWTextEncoding encoding)
{
    switch (encoding)
    {
    case WWWTextEncoding::ASCII:
        return "us-ascii";
    case WWWTextEncoding::Latin1:
        return "iso-8859-1";
    case WWWTextEncoding::UTF16LE:
        return "utf-16";
    case WWWTextEncoding::UTF16BE:
        return "utf-16BE";
    case WWWTextEncoding::UTF8:
        // UTF-8 shares the return after the switch with numbers that name no encoding, so the
        // function never returns null.
        break;
    }
    return "utf-8";
}

// A name, file name or type inside a part's header lines: a quote or line break there would end the
// value early and let the text add header lines of its own, so they travel escaped.
std::string PartHeaderText(System::String* text, bool escapeQuote)
{
    std::string escaped;
    // The loop goes byte by byte, which is sound for UTF-8: the bytes of a multi-byte character
    // are all 128 or more and cannot be taken for a quote or line break. With escapeQuote, a"b
    // becomes a%22b.
    for (const char character : zm::ToUTF8(text))
    {
        if (character == '\r')
            escaped += "%0D";
        else if (character == '\n')
            escaped += "%0A";
        else if (character == '"' && escapeQuote)
            escaped += "%22";
        else
            escaped += character;
    }
    return escaped;
}

System::String* OrEmpty(System::String* text)
{
    return text != nullptr ? text : zm::NewString("");
}
} // namespace

void WebForm::ctor()
{
    ZM_FRAME();
    formData = zm::New<System::Collections::Generic::List<zm::Array<uint8_t>*>>();
    formData->ctor();
    fieldNames = zm::New<System::Collections::Generic::List<System::String*>>();
    fieldNames->ctor();
    fileNames = zm::New<System::Collections::Generic::List<System::String*>>();
    fileNames->ctor();
    types = zm::New<System::Collections::Generic::List<System::String*>>();
    types->ctor();
    boundary = zm::Array<uint8_t>::New(kBoundaryLength);
    for (int32_t i = 0; i < kBoundaryLength; ++i)
    {
        // 48..109 spread over '0'-'9', 'A'-'Z' and 'a'-'z'.
        int32_t character = Random::Range(48, 110);
        // Skips the seven characters between '9' and 'A': 58 becomes 65, 'A', and 83 becomes 90,
        // 'Z'.
        if (character > 57)
            character += 7;
        // Tests the value already shifted above, so the order of the two steps matters. A draw of
        // 84 is 91 by now and becomes 97, 'a'; the highest draw, 109, goes to 116 and then 122,
        // 'z'.
        if (character > 90)
            character += 6;
        boundary->Data()[i] = static_cast<uint8_t>(character);
    }
}

void WebForm::AddField(System::String* fieldName, System::String* value)
{
    ZM_FRAME();
    AddField(fieldName, value, WWWTextEncoding::UTF8);
}

void WebForm::AddField(System::String* fieldName, System::String* value, WWWTextEncoding encoding)
{
    ZM_FRAME();
    // A null name or value is stored as an empty text, so the field is still sent.
    fieldNames->Add(OrEmpty(fieldName));
    // The null keeps the lists in step and makes get_data leave out the filename attribute.
    fileNames->Add(nullptr);
    // The value is turned into bytes now, in the field's own encoding; get_data later treats text
    // and binary contents alike. The type added below is read only when the form goes out as
    // multipart.
    formData->Add(NewBytes(TextBytes(OrEmpty(value), encoding)));
    types->Add(
        zm::NewString((std::string(kTextContentTypePrefix) + WebName(encoding) + kTextContentTypeSuffix).c_str()));
}

void WebForm::AddField(System::String* fieldName, int32_t value)
{
    ZM_FRAME();
    // Sends the number as decimal text through the UTF-8 overload, so -5 travels as the two
    // characters "-5".
    AddField(fieldName, zm::NewString(std::to_string(value).c_str()));
}

void WebForm::AddBinaryData(System::String* fieldName, zm::Array<uint8_t>* contents)
{
    ZM_FRAME();
    // Without a file name the part carries no filename attribute, but the form still becomes
    // multipart.
    AddBinaryData(fieldName, contents, nullptr, nullptr);
}

void WebForm::AddBinaryData(System::String* fieldName, zm::Array<uint8_t>* contents, System::String* fileName,
                            System::String* mimeType)
{
    ZM_FRAME();
    // Checked before anything is changed, so a refused call leaves the lists equally long and the
    // format as it was.
    if (contents == nullptr)
        zm::RaiseException("System", "ArgumentNullException", "A binary form field needs its contents.");
    containsFiles = true;
    fieldNames->Add(OrEmpty(fieldName));
    fileNames->Add(fileName);
    // The list keeps the caller's array itself. Its bytes are read when get_data runs, so a change
    // made before then is sent.
    formData->Add(contents);
    types->Add(mimeType != nullptr ? mimeType : zm::NewString(kDefaultFileType));
}

WWW::HeaderDictionary* WebForm::get_headers()
{
    ZM_FRAME();
    auto* headers = zm::New<WWW::HeaderDictionary>();
    headers->ctor();
    // The boundary is quoted here but stands bare in the body; the quotes belong to the header's
    // syntax and not to the boundary.
    const std::string type = containsFiles ? "multipart/form-data; boundary=\"" + std::string(BytesOf(boundary)) + "\""
                                           : "application/x-www-form-urlencoded";
    headers->set_Item(zm::NewString("Content-Type"), zm::NewString(type.c_str()));
    return headers;
}

zm::Array<uint8_t>* WebForm::get_data()
{
    ZM_FRAME();
    std::string body;
    const int32_t count = fieldNames->get_Count();
    // Fields a and b with the values 1 and 2 give a=1&b=2. A form without fields ends here too and
    // gives an empty array.
    if (!containsFiles)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (i > 0)
                body += '&';
            body += UrlEncoder::UrlEncodedBytes(zm::ToUTF8(fieldNames->get_Item(i)));
            body += '=';
            body += UrlEncoder::UrlEncodedBytes(BytesOf(formData->get_Item(i)));
        }
        return NewBytes(body);
    }
    const std::string_view separator = BytesOf(boundary);
    for (int32_t i = 0; i < count; ++i)
    {
        body.append("--").append(separator).append("\r\n");
        // Only line breaks are escaped in the type, since its quotes around the charset have to
        // survive.
        body.append("Content-Type: ").append(PartHeaderText(types->get_Item(i), false)).append("\r\n");
        body.append("Content-disposition: form-data; name=\"")
            .append(PartHeaderText(fieldNames->get_Item(i), true))
            .append("\"");
        // Tests for null only: an empty file name is still written, as filename="".
        if (System::String* fileName = fileNames->get_Item(i))
            body.append("; filename=\"").append(PartHeaderText(fileName, true)).append("\"");
        // The empty line ends the part's headers. The contents follow unescaped, and the line
        // break after them belongs to the next delimiter, not to the contents.
        body.append("\r\n\r\n").append(BytesOf(formData->get_Item(i))).append("\r\n");
    }
    // The two dashes after the boundary mark the end of the whole body.
    body.append("--").append(separator).append("--\r\n");
    return NewBytes(body);
}

using AddTextField = void(System::String*, System::String*);
using AddEncodedTextField = void(System::String*, System::String*, WWWTextEncoding);
using AddNumberField = void(System::String*, int32_t);
using AddBinaryField = void(System::String*, zm::Array<uint8_t>*);
using AddFileField = void(System::String*, zm::Array<uint8_t>*, System::String*, System::String*);

// AddField and AddBinaryData are overloaded, so each entry names its signature through one of the
// aliases above. A new overload needs an alias and an entry of its own.
ZM_BEGIN_CLASS(WebForm, ZentuEngineImage, "ZentuEngine", "WebForm")
    ZM_FIELD(formData, zm::FieldAttr::Private)
    ZM_FIELD(fieldNames, zm::FieldAttr::Private)
    ZM_FIELD(fileNames, zm::FieldAttr::Private)
    ZM_FIELD(types, zm::FieldAttr::Private)
    ZM_FIELD(boundary, zm::FieldAttr::Private)
    ZM_FIELD(containsFiles, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD_OVERLOAD(AddField, AddTextField, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(AddField, AddEncodedTextField, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(AddField, AddNumberField, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(AddBinaryData, AddBinaryField, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(AddBinaryData, AddFileField, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(headers, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(data, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

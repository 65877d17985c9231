#pragma once
// ZentuEngine.WWW: a script's download. The engine request (Runtime/Network/Web/WWW.h) runs on its
// own between frames; this object holds one reference to it in its first field, released by Dispose
// (which also cancels) or, without cancelling, by the finalizer. A coroutine that yields a WWW resumes
// once the request is done. Header parsing, the choice of text encoding and URL escaping happen here.
//
// Main thread. After release every member that needs the request raises NullReferenceException "WWW
// class has already been disposed.".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Dictionary.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
// The text encodings a downloaded text can be decoded with.
enum class WWWTextEncoding
{
    UTF8,
    ASCII,
    Latin1,
    UTF16LE,
    UTF16BE
};
ZM_DECLARE_ENUM(WWWTextEncoding);

class WebForm;

// Whether the value names one of the encodings above (a script may cast any number to the enum).
bool IsTextEncoding(WWWTextEncoding encoding);
// text's bytes in encoding; characters the encoding has no byte for become '?'.
std::string TextBytes(System::String* text, WWWTextEncoding encoding);

class WWW : public System::Object
{
    ZM_CLASS(WWW, System::Object)
public:
    using HeaderDictionary = System::Collections::Generic::Dictionary<System::String*, System::String*>;

    void* m_Ptr;

    // A GET of url without extra headers.
    void ctor(System::String* url);
    // A POST of the form's data with the form's headers.
    void ctor(System::String* url, WebForm* form);
    void Dispose();
    void Finalize() override;

    // EscapeURL(s, UTF-8).
    static System::String* EscapeURL(System::String* s);
    // Null for null, "" for "", null for a value that names no encoding, else UrlEncoder.URLEncode.
    static System::String* EscapeURL(System::String* s, WWWTextEncoding encoding);

    // The final response's headers, names upper-cased; ZentuException before the request is done.
    HeaderDictionary* get_responseHeaders();
    System::String* get_responseHeadersString();
    // bytes decoded with the response's charset (UTF-8 when none or unknown); ZentuException before done.
    System::String* get_text();
    zm::Array<uint8_t>* get_bytes();
    System::String* get_error();
    bool get_isDone();

    // One "name: value" line per header; a first line beginning "HTTP/" is kept whole under "STATUS";
    // a line without ": " is skipped; a later name replaces an earlier one. ArgumentException for null.
    static HeaderDictionary* ParseHeaderText(System::String* input);
    // The encoding named by the content type's charset: UTF-8 when there is none, and for a name this
    // runtime does not know (logged).
    WWWTextEncoding GetTextEncoder();
    static System::String* Decode(zm::Array<uint8_t>* bytes, WWWTextEncoding encoding);
    // ASCII: the encoding of escaped text.
    static WWWTextEncoding get_DefaultEncoding() { return WWWTextEncoding::ASCII; }
};

// Loads assets from the resources folders by path.
class Resources : public System::Object
{
    ZM_CLASS(Resources, System::Object)
public:
    // Any engine object at path, or null.
    static System::Object* Load(System::String* path);
    // NullReferenceException "(null)" for a null type.
    static System::Object* Load(System::String* path, System::Object* systemTypeInstance);
};

static_assert(offsetof(WWW, m_Ptr) == 16);
} // namespace ZentuEngine

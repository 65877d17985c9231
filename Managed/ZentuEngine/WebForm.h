#pragma once
// ZentuEngine.WebForm: the fields of a form a script posts with WWW. Text fields are sent URL-encoded
// ("application/x-www-form-urlencoded"); once a binary field or a file is added the whole form goes as
// "multipart/form-data" with the form's own 40-character boundary. The four lists describe one field
// per index: its bytes, its name, its file name (null for a text field) and its content type.
//
// Main thread, like every managed object.
#include <cstdint>

#include "Managed/ZentuEngine/WWW.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Dictionary.h"
#include "Platform/ManagedRuntime/List.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class WebForm : public System::Object
{
    ZM_CLASS(WebForm, System::Object)
public:
    System::Collections::Generic::List<zm::Array<uint8_t>*>* formData;
    System::Collections::Generic::List<System::String*>* fieldNames;
    System::Collections::Generic::List<System::String*>* fileNames;
    System::Collections::Generic::List<System::String*>* types;
    zm::Array<uint8_t>* boundary;
    // Set by the first binary field: the form is multipart from then on.
    bool containsFiles;

    // Empty lists and a boundary of 40 random digits and ASCII letters.
    void ctor();
    void AddField(System::String* fieldName, System::String* value);
    // value's bytes in encoding, typed "text/plain; charset=\"<web name>\"".
    void AddField(System::String* fieldName, System::String* value, WWWTextEncoding encoding);
    void AddField(System::String* fieldName, int32_t value);
    void AddBinaryData(System::String* fieldName, zm::Array<uint8_t>* contents);
    // A file part: a null mimeType is sent as "application/octet-stream". ArgumentNullException for
    // null contents.
    void AddBinaryData(System::String* fieldName, zm::Array<uint8_t>* contents, System::String* fileName,
                       System::String* mimeType);

    // "Content-Type" for the body that data gives.
    WWW::HeaderDictionary* get_headers();
    // The body: name=value pairs joined by '&' with names and values URL-escaped, or the multipart
    // parts, each with its content type and disposition, closed by the final boundary.
    zm::Array<uint8_t>* get_data();
};
} // namespace ZentuEngine

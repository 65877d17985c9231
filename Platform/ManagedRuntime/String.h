#pragma once
// Managed strings: UTF-16 code units with a 32-bit length, immutable once made. Layout: the object
// header, the length at byte 16, the units from byte 20, then one zero unit that is not counted (so
// the units can be handed to C APIs that want a terminator). Strings hold no reference and live in
// memory the collector never scans.
//
// Conversions from UTF-8 replace every malformed sequence with U+FFFD; conversions to UTF-8 replace
// unpaired surrogates the same way. Any registered thread may call them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/ManagedRuntime/Registration.h"

namespace System
{
class String : public Object
{
    ZM_CLASS(String, Object)
public:
    int32_t Length() const { return m_Length; }
    const char16_t* Chars() const { return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(this) + 20); }
    char16_t* Chars() { return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(this) + 20); }

    int32_t get_Length() { return m_Length; }
    // IndexOutOfRangeException outside [0, Length).
    char16_t get_Chars(int32_t index);
    bool Equals(Object* other) override;
    int32_t GetHashCode() override;
    String* ToString() override { return this; }

    static bool op_Equality(String* a, String* b);
    static bool IsNullOrEmpty(String* value) { return value == nullptr || value->m_Length == 0; }
    // Null operands count as empty.
    static String* Concat(String* a, String* b);

private:
    friend struct zm::ObjectAccess;
    int32_t m_Length;
};
} // namespace System

namespace zm
{
constexpr size_t kStringLengthOffset = 16;
constexpr size_t kStringCharsOffset = 20;

// From NUL-terminated UTF-8; null gives null.
System::String* NewString(const char* utf8);
// From a UTF-8 buffer of a byte length (may hold NULs).
System::String* NewString(const char* utf8, size_t byteLength);
System::String* NewString(const char16_t* units, int32_t length);
// A string of length units, all zero, for callers that fill it before anyone else sees it.
// OutOfMemoryException for lengths the heap cannot hold, OverflowException for negative ones.
System::String* NewStringOfLength(int32_t length);
// The empty string for null.
std::string ToUTF8(const System::String* string);
// UTF-8 of the units into out (capacity bytes, at least 4 per unit suffice); the count of bytes
// written, no terminator.
size_t ConvertUTF16ToUTF8(const char16_t* units, int32_t length, char* out, size_t capacity);
} // namespace zm

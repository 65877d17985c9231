#pragma once
// Private to the runtime: writes to the header words and lengths that managed code only reads.
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

namespace zm
{
struct ObjectAccess
{
    static void SetClass(System::Object* object, ClassRecord* klass) { object->m_Class = klass; }
    static void SetLength(System::String* string, int32_t length) { string->m_Length = length; }
    static void SetLength(System::Array* array, int32_t length) { array->m_Length = length; }
    // The runtime and the scripting bridge find lengths and elements by these offsets.
    static_assert(offsetof(System::String, m_Length) == kStringLengthOffset);
    static_assert(offsetof(System::Array, m_Length) == kArrayLengthOffset);
    static_assert(sizeof(System::Array) == kArrayHeaderSize);

    static void SetDescribedClass(System::Type* type, ClassRecord* klass) { type->m_Class = klass; }
};
} // namespace zm

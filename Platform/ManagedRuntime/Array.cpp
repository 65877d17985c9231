/*
 * Registers the managed array base class with the core library and allocates arrays. NewArray
 * looks up the array class for an element class and passes it to NewArrayOfClass, which checks the
 * size, picks the kind of memory and fills in the header and length.
 */
#include "Platform/ManagedRuntime/Array.h"

#include <climits>
#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/ObjectAccess.h"

namespace System
{
ZM_BEGIN_CLASS(Array, CoreLibraryImage, "System", "Array")
    ZM_ABSTRACT()
    ZM_TYPE_ATTRIBUTES(zm::TypeAttr::Serializable)
    ZM_IMPLEMENTS(System::Collections::IList)
    ZM_PROPERTY_GET(Length, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(Rank, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace System

namespace zm
{
System::Array* NewArrayOfClass(ClassRecord* arrayClass, int64_t count)
{
    // The length is stored in 32 signed bits, so the count must fit before it is narrowed below.
    if (count < 0 || count > INT32_MAX)
        RaiseException("System", "OverflowException", "Arithmetic operation resulted in an overflow.");
    size_t elements;
    size_t bytes;
    // Ten 8-byte elements need 10 * 8 + 32 = 112 bytes.
    if (__builtin_mul_overflow(static_cast<size_t>(count), static_cast<size_t>(arrayClass->arrayElementSize), &elements) ||
        __builtin_add_overflow(elements, kArrayHeaderSize, &bytes))
        RaiseException("System", "OverflowException", "Arithmetic operation resulted in an overflow.");
    void* memory = (arrayClass->kind & kClassPointerFree) ? AllocateAtomic(bytes) : AllocateScanned(bytes);
    if (memory == nullptr)
        RaiseOutOfMemory();
    System::Array* array = static_cast<System::Array*>(memory);
    InitializeObjectHeader(array, arrayClass);
    ObjectAccess::SetLength(array, static_cast<int32_t>(count));
    return array;
}

System::Array* NewArray(ClassRecord* elementClass, int64_t count)
{
    return NewArrayOfClass(ArrayClassOf(elementClass), count);
}
} // namespace zm

#pragma once
// Managed one-dimensional arrays. Layout: the object header, the 32-bit length at byte 16, then
// padding up to byte 32, where the elements start; element i lies at +32 + element size * i. The
// header is 32 bytes so that elements of any alignment up to 16 start aligned. References take 8
// bytes, value types their value size. Arrays whose elements hold no reference live in memory the
// collector never scans.
//
// C++ code uses zm::Array<T>: T is a managed class pointer (String*), a primitive, an enum or a value
// type. Element access is bounds-checked and raises IndexOutOfRangeException; Data() gives the
// elements without checks for loops that checked the range once.
#include <cstddef>
#include <cstdint>

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace System
{
class Array : public Object
{
    ZM_CLASS(Array, Object)
public:
    int32_t Length() const { return m_Length; }
    int32_t get_Length() { return m_Length; }
    int32_t get_Rank() { return 1; }
    void* Elements() { return reinterpret_cast<char*>(this) + 32; }
    const void* Elements() const { return reinterpret_cast<const char*>(this) + 32; }

private:
    friend struct zm::ObjectAccess;
    int32_t m_Length;
    [[maybe_unused]] int32_t m_Padding[3];
};
} // namespace System

namespace zm
{
constexpr size_t kArrayHeaderSize = 32;
constexpr size_t kArrayLengthOffset = 16;

// A new zeroed array of count elements of the class. Negative or too large counts raise
// OverflowException; an allocation the heap cannot serve raises OutOfMemoryException.
System::Array* NewArray(ClassRecord* elementClass, int64_t count);
// The same for an array class already at hand.
System::Array* NewArrayOfClass(ClassRecord* arrayClass, int64_t count);
inline int32_t ArrayLength(const System::Array* array) { return array ? array->Length() : 0; }
inline void* ArrayElementAddress(System::Array* array, int32_t index, size_t elementSize)
{
    return static_cast<char*>(array->Elements()) + elementSize * static_cast<ptrdiff_t>(index);
}

// The array class of an element type known at compile time. The layout comes from the C++ type, so
// it is right even while the element's own record is still being described.
ClassRecord* ArrayClassWithLayout(ClassRecord* elementClass, uint32_t elementSize, bool inlineValue, bool pointerFree);

// The typed view C++ code holds: a pointer to it points at a System::Array whose elements are T.
// It is a view rather than a subclass because every array of a class shares one record and one
// C++ type, however it was made; convert with AsArray and FromArray.
template <class T>
class Array
{
public:
    static constexpr bool kZmReference = true;
    Array() = delete;

    static ClassRecord* StaticClass()
    {
        static ClassRecord* record =
            ArrayClassWithLayout(ClassOf<T>(), sizeof(T), !std::is_pointer_v<T>, IsPointerFree<T>());
        return record;
    }
    static Array* New(int64_t count) { return FromArray(NewArrayOfClass(StaticClass(), count)); }
    static Array* FromArray(System::Array* array) { return reinterpret_cast<Array*>(array); }
    System::Array* AsArray() { return reinterpret_cast<System::Array*>(this); }

    int32_t Length() const { return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(this) + kArrayLengthOffset); }
    T* Data() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kArrayHeaderSize); }
    const T* Data() const { return reinterpret_cast<const T*>(reinterpret_cast<const char*>(this) + kArrayHeaderSize); }
    T& operator[](int32_t index)
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(Length()))
            RaiseIndexOutOfRange();
        return Data()[index];
    }
};
} // namespace zm

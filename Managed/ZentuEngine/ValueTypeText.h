#pragma once
// Text, hashing and boxed comparison shared by the managed math value types: the fixed layouts their ToString methods
// print ("(x, y, z)" with one decimal), numbers printed with a script's format string, and the hash
// of a float taken from its bits. ToString allocates the managed string it returns and nothing else.
#include <bit>
#include <cmath>
#include <cstdint>

#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
// A float's bits read as a signed integer.
inline int32_t FloatHash(float value)
{
    return std::bit_cast<int32_t>(value);
}
inline int32_t ShiftLeft(int32_t value, int bits)
{
    return int32_t(uint32_t(value) << bits);
}
// Float equality of value-type Equals: NaN equals NaN and +0 equals -0.
inline bool SameFloat(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// True when other is a boxed value of exactly the type V (Equals of the value types).
template <class V> bool IsBoxOf(System::Object* other)
{
    return other != nullptr && other->GetClass() == V::StaticClass();
}
template <class V> const V& UnboxedValue(System::Object* box)
{
    return *reinterpret_cast<const V*>(reinterpret_cast<const char*>(box) + 16);
}

// "(a, b, ...)" with each value printed with one decimal.
System::String* FormatFloats(const float* values, int count);
// The same, each value printed with format: "F<n>" or "f<n>" fixed, "E<n>" or "e<n>" exponent, "G<n>" or
// "g<n>" general, or a custom pattern such as "0.000" (decimals counted after the point); an empty or
// null format prints with one decimal. Anything else raises FormatException.
System::String* FormatFloatsWith(const float* values, int count, System::String* format);
// "(first, second)" of two texts already made.
System::String* FormatPair(System::String* first, System::String* second);
} // namespace ZentuEngine

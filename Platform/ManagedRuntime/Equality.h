#pragma once
// Equality and hashing of values the way the collections compare keys and items: references through
// their managed Equals and GetHashCode, value types that define EqualsValue through it and their
// GetHashCode, everything else by value.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Platform/ManagedRuntime/Object.h"

namespace zm
{
template <class T>
bool ValueEquals(const T& a, const T& b)
{
    if constexpr (std::is_pointer_v<T> && std::is_base_of_v<System::Object, std::remove_pointer_t<T>>)
        return a == b || (a != nullptr && b != nullptr && a->Equals(b));
    else if constexpr (std::is_floating_point_v<T>)
        return a == b || (a != a && b != b); // NaN equals NaN, as the managed Equals has it
    else if constexpr (requires { a.EqualsValue(b); })
        return a.EqualsValue(b); // a value type's exact Equals: its == may compare within a tolerance
    else if constexpr (requires { a == b; })
        return a == b;
    else
        return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
int32_t ValueHash(const T& value)
{
    if constexpr (std::is_pointer_v<T> && std::is_base_of_v<System::Object, std::remove_pointer_t<T>>)
        return value ? value->GetHashCode() : 0;
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    {
        uint64_t bits = static_cast<uint64_t>(value);
        return static_cast<int32_t>(bits ^ (bits >> 32));
    }
    else if constexpr (requires { value.EqualsValue(value); value.GetHashCode(); })
        return value.GetHashCode();
    else
    {
        // Bytes of the value, FNV-1a; equal values of padded types must be made the same way.
        uint32_t hash = 2166136261u;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (size_t i = 0; i < sizeof(T); ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
        return static_cast<int32_t>(hash);
    }
}
} // namespace zm

#pragma once
// Byte-order reversal of the value types that serialized data holds. Readers of data written in the
// other byte order reverse each value once it is in memory.
#include <cstdint>
#include <cstring>
#include <type_traits>

inline uint16_t SwapBytes16(uint16_t value) { return __builtin_bswap16(value); }
inline uint32_t SwapBytes32(uint32_t value) { return __builtin_bswap32(value); }
inline uint64_t SwapBytes64(uint64_t value) { return __builtin_bswap64(value); }

// Reverses the bytes of any 1-, 2-, 4- or 8-byte plain value in place (floats included).
template <class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "only plain values are swapped");
    if constexpr (sizeof(T) == 2)
    {
        uint16_t bits;
        std::memcpy(&bits, &value, 2);
        bits = SwapBytes16(bits);
        std::memcpy(&value, &bits, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        bits = SwapBytes32(bits);
        std::memcpy(&value, &bits, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        bits = SwapBytes64(bits);
        std::memcpy(&value, &bits, 8);
    }
    else
    {
        static_assert(sizeof(T) == 1, "values are 1, 2, 4 or 8 bytes");
    }
}

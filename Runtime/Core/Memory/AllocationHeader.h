#pragma once
// The 8-byte header that ZentuDefaultAllocator and the large blocks of DynamicHeapAllocator put
// directly below the pointer they hand out:
//
//   raw block                                      pointer handed out
//   |<------ padding (0xAA) ------>|<- header ->|<------ data ------
//   [AA AA ... AA | padding:u32 ]  [size*2 | p]
//                  ^ 12 bytes below the pointer  ^ bit 0: padding present
//
// The padding is the smallest count that makes raw + padding + 8 a multiple of the alignment; with
// the C library's 16-byte blocks and the router's 16-byte minimum it is exactly 8 at alignment 16.
#include <cstdint>
#include <cstring>

namespace AllocationHeader
{
constexpr size_t kHeaderSize = 8;

inline size_t PaddingFor(const void* raw, size_t alignment)
{
    return (alignment - 1) & (0 - reinterpret_cast<uintptr_t>(raw) - kHeaderSize);
}

// Writes header and padding into raw and returns the pointer to hand out.
inline void* Write(void* raw, size_t size, size_t padding)
{
    uint8_t* bytes = static_cast<uint8_t*>(raw);
    if (padding)
    {
        std::memset(bytes, 0xAA, padding);
        uint32_t padding32 = uint32_t(padding);
        std::memcpy(bytes + padding - 4, &padding32, 4);
    }
    uint64_t word = uint64_t(size) * 2 + (padding ? 1 : 0);
    std::memcpy(bytes + padding, &word, 8);
    return bytes + padding + kHeaderSize;
}

inline uint64_t Word(const void* pointer)
{
    uint64_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(pointer) - kHeaderSize, 8);
    return word;
}

inline size_t Size(const void* pointer)
{
    return size_t(Word(pointer) / 2);
}

inline size_t Padding(const void* pointer)
{
    if ((Word(pointer) & 1) == 0)
        return 0;
    uint32_t padding;
    std::memcpy(&padding, static_cast<const uint8_t*>(pointer) - kHeaderSize - 4, 4);
    return padding;
}

inline void* RawBlock(const void* pointer)
{
    return const_cast<uint8_t*>(static_cast<const uint8_t*>(pointer)) - kHeaderSize - Padding(pointer);
}
} // namespace AllocationHeader

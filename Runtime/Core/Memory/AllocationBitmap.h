#pragma once
// One bit per 16-byte granule for every block an allocator handed out, so that "does this allocator
// own this pointer?" is answered in constant time without walking blocks. Four levels under a range
// per 4 GB of address space:
//
//   address bits  63..32      31..25    24..18    17..13    12..9     8..4
//                 range       level 1   level 2   level 3   leaf word  bit
//                 (5 inline)  128 ptrs  128 ptrs  32 ptrs   16 x u32
//
// Nodes are created zeroed on first use from the C library; a leaf is freed when its last block
// goes, higher nodes stay. Not thread-safe: the owning allocator holds its lock around every call.
// The bookkeeping figures are the node sizes the memory overview reports.
#include <cstddef>
#include <cstdint>

class AllocationBitmap
{
public:
    AllocationBitmap() = default;
    ~AllocationBitmap();
    AllocationBitmap(const AllocationBitmap&) = delete;
    AllocationBitmap& operator=(const AllocationBitmap&) = delete;

    // Each returns the change of bookkeeping bytes (nodes created or freed).
    ptrdiff_t Insert(const void* pointer);
    ptrdiff_t Remove(const void* pointer);
    bool Contains(const void* pointer) const;

    static constexpr size_t kInlineRanges = 5;
    static constexpr size_t kLevel1Bytes = 1032;
    static constexpr size_t kLevel2Bytes = 1032;
    static constexpr size_t kLevel3Bytes = 264;
    static constexpr size_t kLeafBytes = 136;

private:
    struct Leaf
    {
        uint32_t bits[16];
        uint32_t liveBlocks;
    };
    struct Level3
    {
        Leaf* children[32];
        uint64_t count;
    };
    struct Level2
    {
        Level3* children[128];
        uint64_t count;
    };
    struct Level1
    {
        Level2* children[128];
        uint64_t count;
    };
    struct Range
    {
        uint32_t upperBits;
        Level1* node;
    };

    Range* FindRange(uint32_t upperBits) const;
    Range* ClaimRange(uint32_t upperBits, ptrdiff_t& bookkeeping);
    Leaf* FindLeaf(const void* pointer) const;

    Range m_Ranges[kInlineRanges] = {};
    // Ranges beyond the fifth: rare (processes using more than 16 GB of address space in separate
    // 4 GB windows), kept in a C-library array so such blocks stay allocatable and freeable.
    Range* m_ExtraRanges = nullptr;
    size_t m_ExtraRangeCount = 0;
};

/*
 * Keeps a sparse tree of bits that records which block addresses are live. Insert creates the
 * nodes on the path down, Remove gives back only a leaf that became empty, and the destructor
 * frees the rest. FindLeaf is the shared read-only walk behind Remove and Contains. Both changing
 * calls return the byte difference, which the caller has to add to its own total.
 */
#include "Runtime/Core/Memory/AllocationBitmap.h"

#include <cstdlib>

#include "Runtime/Core/Utilities/Logging.h"

namespace
{
struct Indices
{
    uint32_t upper, level1, level2, level3, word, bit;
};

Indices Split(const void* pointer)
{
    // Address 0x100002230 splits into upper 1, level1 0, level2 0, level3 1, word 1, bit 3. The
    // low four bits are dropped, so two pointers within the same 16 bytes share one bit.
    uint64_t address = reinterpret_cast<uintptr_t>(pointer);
    return {uint32_t(address >> 32),       uint32_t((address >> 25) & 127), uint32_t((address >> 18) & 127),
            uint32_t((address >> 13) & 31), uint32_t((address >> 9) & 15),  uint32_t((address >> 4) & 31)};
}

template <class T>
T* CreateNode()
{
    // Zeroed memory is already a valid empty node: null children, clear bits and zero counts. The
    // result is null when the C library has no memory.
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}
} // namespace

AllocationBitmap::~AllocationBitmap()
{
    // Frees children before their parent, since the parent holds the only pointers to them.
    auto freeRange = [](Range& range) {
        if (!range.node)
            return;
        for (Level2* level2 : range.node->children)
        {
            if (!level2)
                continue;
            for (Level3* level3 : level2->children)
            {
                if (!level3)
                    continue;
                for (Leaf* leaf : level3->children)
                    std::free(leaf);
                std::free(level3);
            }
            std::free(level2);
        }
        std::free(range.node);
    };
    for (Range& range : m_Ranges)
        freeRange(range);
    for (size_t i = 0; i < m_ExtraRangeCount; ++i)
        freeRange(m_ExtraRanges[i]);
    std::free(m_ExtraRanges);
}

AllocationBitmap::Range* AllocationBitmap::FindRange(uint32_t upperBits) const
{
    // Zero is a valid upperBits value and also what an empty slot holds, so the node pointer
    // decides whether a slot is in use.
    for (const Range& range : m_Ranges)
        if (range.node && range.upperBits == upperBits)
            return const_cast<Range*>(&range);
    for (size_t i = 0; i < m_ExtraRangeCount; ++i)
        if (m_ExtraRanges[i].node && m_ExtraRanges[i].upperBits == upperBits)
            return &m_ExtraRanges[i];
    return nullptr;
}

AllocationBitmap::Range* AllocationBitmap::ClaimRange(uint32_t upperBits, ptrdiff_t& bookkeeping)
{
    if (Range* found = FindRange(upperBits))
        return found;
    Range* range = nullptr;
    for (Range& candidate : m_Ranges)
    {
        if (!candidate.node)
        {
            range = &candidate;
            break;
        }
    }
    if (range == nullptr)
    {
        ErrorString("Using memoryadresses from more that 16GB of memory");
        Range* grown = static_cast<Range*>(std::realloc(m_ExtraRanges, (m_ExtraRangeCount + 1) * sizeof(Range)));
        // A failed realloc leaves the old array valid, so the member is replaced only on success.
        // A successful one may move the array, so Range pointers into it last only until the next
        // claim.
        if (grown == nullptr)
            return nullptr;
        m_ExtraRanges = grown;
        range = &m_ExtraRanges[m_ExtraRangeCount++];
        *range = {};
    }
    range->node = CreateNode<Level1>();
    if (!range->node)
        return nullptr;
    range->upperBits = upperBits;
    bookkeeping += kLevel1Bytes;
    return range;
}

ptrdiff_t AllocationBitmap::Insert(const void* pointer)
{
    // The first block in a new range creates four nodes and returns 1032 + 1032 + 264 + 136 =
    // 2464. If a node cannot be created, the sum covers those made so far and the pointer stays
    // unrecorded, so Contains answers false for it.
    ptrdiff_t bookkeeping = 0;
    Indices at = Split(pointer);
    Range* range = ClaimRange(at.upper, bookkeeping);
    if (range == nullptr)
        return bookkeeping;
    Level2*& level2 = range->node->children[at.level1];
    if (!level2 && (level2 = CreateNode<Level2>()) != nullptr)
    {
        range->node->count++;
        bookkeeping += kLevel2Bytes;
    }
    if (!level2)
        return bookkeeping;
    Level3*& level3 = level2->children[at.level2];
    if (!level3 && (level3 = CreateNode<Level3>()) != nullptr)
    {
        level2->count++;
        bookkeeping += kLevel3Bytes;
    }
    if (!level3)
        return bookkeeping;
    Leaf*& leaf = level3->children[at.level3];
    if (!leaf && (leaf = CreateNode<Leaf>()) != nullptr)
    {
        level3->count++;
        bookkeeping += kLeafBytes;
    }
    if (!leaf)
        return bookkeeping;
    // liveBlocks counts calls and not bits, so a pointer must be removed before it is inserted
    // again.
    leaf->liveBlocks++;
    leaf->bits[at.word] |= 1u << at.bit;
    return bookkeeping;
}

AllocationBitmap::Leaf* AllocationBitmap::FindLeaf(const void* pointer) const
{
    Indices at = Split(pointer);
    Range* range = FindRange(at.upper);
    if (!range || !range->node)
        return nullptr;
    Level2* level2 = range->node->children[at.level1];
    if (!level2)
        return nullptr;
    Level3* level3 = level2->children[at.level2];
    return level3 ? level3->children[at.level3] : nullptr;
}

ptrdiff_t AllocationBitmap::Remove(const void* pointer)
{
    Indices at = Split(pointer);
    Leaf* leaf = FindLeaf(pointer);
    // An unknown or already removed pointer stops here, before liveBlocks could be lowered for a
    // block that was not counted.
    if (!leaf || (leaf->bits[at.word] & (1u << at.bit)) == 0)
        return 0;
    leaf->bits[at.word] &= ~(1u << at.bit);
    if (--leaf->liveBlocks != 0)
        return 0;
    // FindLeaf has just walked this path, so no step of it can be null.
    Level3* level3 = FindRange(at.upper)->node->children[at.level1]->children[at.level2];
    level3->children[at.level3] = nullptr;
    level3->count--;
    std::free(leaf);
    return -ptrdiff_t(kLeafBytes);
}

bool AllocationBitmap::Contains(const void* pointer) const
{
    Indices at = Split(pointer);
    Leaf* leaf = FindLeaf(pointer);
    return leaf && (leaf->bits[at.word] & (1u << at.bit)) != 0;
}

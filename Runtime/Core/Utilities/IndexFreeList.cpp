/*
 * Hands out indices from a free list threaded through the entries themselves. The head is either a
 * released entry or equal to the array's size, in which case the next acquisition appends one.
 */
#include "Runtime/Core/Utilities/IndexFreeList.h"

namespace
{
constexpr uint32_t kGenerationShift = 24;
constexpr uint32_t kGenerationMask = 0xFF000000;
} // namespace

IndexFreeList::IndexFreeList(MemoryLabel label) : m_Entries(label), m_Head(1)
{
    m_Entries.push_back(kNoIndex);
}

IndexFreeList::~IndexFreeList()
{
    m_Entries.ClearAndDeallocate();
    m_Head = 0xFFFFFFFF;
}

uint32_t IndexFreeList::AcquireHandle()
{
    uint32_t index = m_Head;
    if (index == m_Entries.size())
    {
        // Index 0xFFFFFF would read as "no index": the list is full.
        if (index >= kNoIndex)
            return kNoIndex;
        m_Entries.push_back((index + 1) & kIndexMask);
    }
    // On a new list, entry 1 is appended holding 2, so the head becomes 2 and the handle is
    // 0x01000001.
    uint32_t entry = m_Entries[index];
    m_Head = entry & kIndexMask;
    uint32_t generation = ((entry >> kGenerationShift) + 1) & 0xFF;
    uint32_t handle = index | generation << kGenerationShift;
    m_Entries[index] = handle;
    return handle;
}

void IndexFreeList::ReleaseHandle(uint32_t handle)
{
    uint32_t index = handle & kIndexMask;
    // Replacing the index with the link makes the old handle stop matching; the kept generation is
    // raised at the next acquisition.
    m_Entries[index] = (m_Entries[index] & kGenerationMask) | m_Head;
    m_Head = index;
}

bool IndexFreeList::IsValidHandle(uint32_t handle) const
{
    uint32_t index = handle & kIndexMask;
    return index < m_Entries.size() && m_Entries[index] == handle;
}

void IndexFreeList::ReleaseAll()
{
    for (uint32_t index = 1; index < m_Entries.size(); ++index)
    {
        // A free entry links to another index, so only entries in use match. The bare index
        // suffices, as ReleaseHandle takes the generation from the entry.
        if ((m_Entries[index] & kIndexMask) == index)
            ReleaseHandle(index);
    }
}

#pragma once
// Small integer indices for numbering resources (meshes, renderers, device objects, scripting
// handles), from one growable array. A handle adds an 8-bit generation to the index, so a holder can
// tell whether its index was released since (until the generation wraps after 256 reuses):
//
//   31        24 23                                 0
//  +------------+------------------------------------+
//  | generation |               index                |
//  +------------+------------------------------------+
//
// An entry in use holds its own index; a free entry holds the index of the next free one. Entry 0 is
// reserved (0x00FFFFFF, never handed out); 0xFFFFFF means no index, so indices run from 1 to
// 0xFFFFFE. Acquisition and release are constant time; the array doubles when it grows.
// No lock: one thread at a time per list.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

class IndexFreeList
{
public:
    static constexpr uint32_t kIndexMask = 0x00FFFFFF;
    static constexpr uint32_t kNoIndex = 0x00FFFFFF;

    explicit IndexFreeList(MemoryLabel label);
    ~IndexFreeList();
    IndexFreeList(const IndexFreeList&) = delete;
    IndexFreeList& operator=(const IndexFreeList&) = delete;

    // A free index with its new generation; kNoIndex when all 0xFFFFFE indices are in use.
    uint32_t AcquireHandle();
    uint32_t Acquire() { return AcquireHandle() & kIndexMask; }
    // Puts the entry back on the free list; its generation survives. Each acquisition is released at
    // most once: holders of handles test IsValidHandle first.
    void ReleaseHandle(uint32_t handle);
    void Release(uint32_t index) { ReleaseHandle(index); }
    // True while the handle's entry holds exactly this handle, that is, it was not released since.
    bool IsValidHandle(uint32_t handle) const;
    // Releases every entry in use, in ascending order, so the next acquisitions count down.
    void ReleaseAll();

    uint32_t GetEntryCount() const { return uint32_t(m_Entries.size()); }

private:
    dynamic_array<uint32_t> m_Entries;
    uint32_t m_Head;
};

#pragma once
// The global pool of temporary render textures: cameras, image effects, shadows and scripts borrow a
// render texture for a frame (GetTempBuffer) and give it back (ReleaseTempBuffer) instead of creating
// and destroying one each time; textures nobody borrowed for more than a given number of frames are
// destroyed (ReleaseUnusedTextures, once per frame by the player loop). The pool owns every texture it
// made. Textures are held by instance ID, so one destroyed elsewhere is skipped when next looked at.
//
// Main thread; not locked. A hit walks the free list (short in practice); giving back takes an entry
// from the pool's own chunks, not from the general heap.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "Runtime/Core/Utilities/IntrusiveList.h"

class RenderTexture;

class TempRenderTexturePool
{
public:
    // Request flags.
    enum Flags : uint32_t
    {
        kCube = 1,
        kDiscardContents = 2,
        kTemporaryDepth = 4,
    };
    // Read/write modes: 0 default (sRGB in a linear project), 1 linear, 2 sRGB.
    enum ReadWrite
    {
        kReadWriteDefault = 0,
        kReadWriteLinear = 1,
        kReadWriteSRGB = 2
    };

    TempRenderTexturePool() = default;
    TempRenderTexturePool(const TempRenderTexturePool&) = delete;
    TempRenderTexturePool& operator=(const TempRenderTexturePool&) = delete;
    ~TempRenderTexturePool();

    // A matching free texture, or a new one ("TempBuffer <n> <w>x<h>", handed out even when the device
    // could not create it). Sizes below 1 ask for the current camera's size (-n: divided by n). Null
    // for invalid requests (anti-aliasing not 1, 2, 4 or 8; a cube not square power-of-two; a camera size
    // without a camera or for a cube).
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, uint32_t flags, int readWrite,
                                 int antiAliasing);
    // Gives a borrowed texture back (null is ignored; one not borrowed is reported).
    void ReleaseTempBuffer(RenderTexture* texture);
    // Advances the frame counter and destroys free textures older than maximumAge frames.
    void ReleaseUnusedTextures(int maximumAge);
    // Destroys every texture of the pool, lent out or free.
    void DestroyAll();

    int GetCreatedCount() const { return m_CreatedCount; }
    int GetFreeCount() const { return m_Free.Count(); }
    int GetInUseCount() const { return int(m_InUse.size()); }

private:
    struct Entry
    {
        IntrusiveListNode<Entry> node;
        uint32_t frame = 0;
        int32_t instanceID = 0;
        Entry() : node(this) {}
    };
    Entry* AllocateEntry();
    void FreeEntry(Entry& entry);

    IntrusiveList<Entry> m_Free;
    std::vector<Entry*> m_SpareEntries;
    std::vector<std::unique_ptr<Entry[]>> m_Chunks;
    std::set<int32_t> m_InUse;
    int m_CreatedCount = 0;
    // Unsigned: ages stay right when the counter wraps.
    uint32_t m_FrameCounter = 0;
};

void CreateTempRenderTexturePool();
void DestroyTempRenderTexturePool();
// Null outside CreateTempRenderTexturePool .. DestroyTempRenderTexturePool.
TempRenderTexturePool* GetTempRenderTexturePool();

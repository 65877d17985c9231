#include "Platform/Sound/KitMemory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Platform/Sound/KitHooks.h"

namespace zsound
{
namespace
{
// The callbacks are written only while no system lives, and read from every kit thread afterwards; the
// live-system count orders the two (Memory_Initialize checks it before writing).
zsound::AllocCallback gAlloc = nullptr;
zsound::FreeCallback gFree = nullptr;
zsound::MemoryType gTypes = kMemoryAll;
std::atomic<int> gLiveSystems{0};

bool UsesCallbacks(zsound::MemoryType type)
{
    return gAlloc != nullptr && (gTypes & type) != 0;
}
} // namespace

void* Allocate(size_t size, zsound::MemoryType type)
{
    if (size > 0xffffffffu)
        return nullptr;
    if (UsesCallbacks(type))
        return gAlloc(unsigned(size), type);
    return std::malloc(size);
}

void Free(void* ptr, zsound::MemoryType type)
{
    if (ptr == nullptr)
        return;
    if (UsesCallbacks(type))
        gFree(ptr, type);
    else
        std::free(ptr);
}

float* AllocateFloats(size_t count, zsound::MemoryType type)
{
    auto* p = static_cast<float*>(Allocate(count * sizeof(float), type));
    if (p != nullptr)
        std::memset(p, 0, count * sizeof(float));
    return p;
}

void AddLiveSystem()
{
    gLiveSystems.fetch_add(1);
}

void RemoveLiveSystem()
{
    gLiveSystems.fetch_sub(1);
}
} // namespace zsound

FMOD_RESULT FMOD::Memory_Initialize(void* poolmem, int poollen, zsound::AllocCallback useralloc,
                                    zsound::ReallocCallback userrealloc, zsound::FreeCallback userfree,
                                    zsound::MemoryType memtypeflags)
{
    ZSOUND_ENTER("Memory_Initialize");
    using namespace zsound;
    if (gLiveSystems.load() != 0)
        return kErrMemoryInUse;
    // The kit has no pool allocator of its own: memory comes from the callbacks or the C library.
    if (poolmem != nullptr || poollen != 0)
        return FMOD_ERR_INVALID_PARAM;
    bool none = useralloc == nullptr && userrealloc == nullptr && userfree == nullptr;
    bool all = useralloc != nullptr && userrealloc != nullptr && userfree != nullptr;
    if (!none && !all)
        return FMOD_ERR_INVALID_PARAM;
    // Reallocation is never needed: containers grow by allocate, copy and free.
    gAlloc = useralloc;
    gFree = userfree;
    gTypes = memtypeflags == 0 ? kMemoryAll : memtypeflags;
    return FMOD_OK;
}

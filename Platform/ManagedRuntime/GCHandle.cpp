#include "Platform/ManagedRuntime/GCHandle.h"

#include <cassert>
#include <cstdlib>
#include <mutex>

#include "Platform/ManagedRuntime/CollectorHeader.h"
#include "Platform/ManagedRuntime/Threads.h"

namespace zm
{
namespace
{
constexpr uint32_t kKindBits = 2;
constexpr uint32_t kKindMask = (1u << kKindBits) - 1;
constexpr uint32_t kSlotsPerChunk = 1024;
constexpr uint32_t kMaxChunks = (1u << (32 - kKindBits)) / kSlotsPerChunk;

// Slots of one kind in fixed chunks that never move, so a slot's address stays valid for the
// disappearing-link registration. A free slot holds the index of the next free slot, disguised so
// that it never looks like a pointer to the collector.
struct HandleTable
{
    System::Object** chunks[kMaxChunks];
    uint32_t chunkCount;
    uint32_t slotCount; // slots handed out at least once; slot 0 is never used
    uint32_t firstFree; // 0 when none
    uint32_t live;
};

constinit std::mutex g_Mutex;
constinit HandleTable g_Tables[3]{};

System::Object** Slot(HandleTable& table, uint32_t index)
{
    return &table.chunks[index / kSlotsPerChunk][index % kSlotsPerChunk];
}

uintptr_t Disguise(uint32_t nextFree)
{
    return ~static_cast<uintptr_t>(nextFree);
}

bool GrowTable(HandleTable& table, GCHandleKind kind)
{
    if (table.chunkCount == kMaxChunks)
        return false;
    size_t bytes = kSlotsPerChunk * sizeof(System::Object*);
    // Weak slots must stay invisible to the collector; the others must be scanned and kept.
    void* chunk = kind == GCHandleKind::Weak ? std::calloc(1, bytes) : GC_MALLOC_UNCOLLECTABLE(bytes);
    if (chunk == nullptr)
        return false;
    table.chunks[table.chunkCount++] = static_cast<System::Object**>(chunk);
    return true;
}

uint32_t TakeSlot(HandleTable& table, GCHandleKind kind)
{
    if (table.firstFree != 0)
    {
        uint32_t index = table.firstFree;
        table.firstFree = static_cast<uint32_t>(~reinterpret_cast<uintptr_t>(*Slot(table, index)));
        return index;
    }
    if (table.slotCount == 0)
        table.slotCount = 1;
    if (table.slotCount / kSlotsPerChunk >= table.chunkCount && !GrowTable(table, kind))
        return 0;
    return table.slotCount++;
}
} // namespace

uint32_t NewGCHandle(System::Object* object, GCHandleKind kind)
{
    EnsureCurrentThreadAttached(); // handle chunks come from the collected heap
    std::lock_guard<std::mutex> lock(g_Mutex);
    HandleTable& table = g_Tables[static_cast<uint32_t>(kind)];
    uint32_t index = TakeSlot(table, kind);
    if (index == 0)
        return 0;
    System::Object** slot = Slot(table, index);
    *slot = object;
    if (kind == GCHandleKind::Weak && object)
        GC_GENERAL_REGISTER_DISAPPEARING_LINK(reinterpret_cast<void**>(slot), object);
    ++table.live;
    return (index << kKindBits) | static_cast<uint32_t>(kind);
}

namespace
{
struct WeakRead
{
    System::Object** slot;
    System::Object* target;
};

void* ReadWeakSlot(void* data)
{
    WeakRead* read = static_cast<WeakRead*>(data);
    read->target = *read->slot;
    return nullptr;
}
} // namespace

System::Object* GCHandleTarget(uint32_t handle)
{
    if (handle == 0)
        return nullptr;
    GCHandleKind kind = GCHandleKindOf(handle);
    uint32_t index = handle >> kKindBits;
    System::Object** slot;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        HandleTable& table = g_Tables[static_cast<uint32_t>(kind)];
        assert(index < table.slotCount && "not a live GC handle");
        slot = Slot(table, index);
    }
    if (kind != GCHandleKind::Weak)
        return *slot;
    // A weak slot is read under the collector's lock, so a collection cannot clear it between the
    // read and the moment the pointer sits on this thread's stack, which must be a stack the
    // collector scans.
    EnsureCurrentThreadAttached();
    WeakRead read{slot, nullptr};
    GC_call_with_alloc_lock(&ReadWeakSlot, &read);
    return read.target;
}

GCHandleKind GCHandleKindOf(uint32_t handle)
{
    return static_cast<GCHandleKind>(handle & kKindMask);
}

void FreeGCHandle(uint32_t handle)
{
    if (handle == 0)
        return;
    GCHandleKind kind = GCHandleKindOf(handle);
    uint32_t index = handle >> kKindBits;
    std::lock_guard<std::mutex> lock(g_Mutex);
    HandleTable& table = g_Tables[static_cast<uint32_t>(kind)];
    assert(index != 0 && index < table.slotCount && "not a live GC handle");
    System::Object** slot = Slot(table, index);
    if (kind == GCHandleKind::Weak)
        GC_unregister_disappearing_link(reinterpret_cast<void**>(slot));
    *slot = reinterpret_cast<System::Object*>(Disguise(table.firstFree));
    table.firstFree = index;
    --table.live;
}

uint32_t LiveGCHandleCount()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_Tables[0].live + g_Tables[1].live + g_Tables[2].live;
}
} // namespace zm

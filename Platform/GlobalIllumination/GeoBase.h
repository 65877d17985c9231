#pragma once
// The GI kit's foundation: 128-bit identifiers, the release interface its objects share, the stream it
// reads precomputed data through, and the allocation hook every kit allocation goes through. The
// program installs its allocator at start-up; until then (and after removal) the C library's aligned
// allocation serves.
#include <cstddef>
#include <cstdint>
#include <new>

namespace Geo
{
// Identifiers travel as two 64-bit halves; the bytes in memory are the halves' little-endian bytes.
struct GeoGuid
{
    uint64_t A = 0;
    uint64_t B = 0;

    bool operator==(const GeoGuid& other) const { return A == other.A && B == other.B; }
    bool operator!=(const GeoGuid& other) const { return !(*this == other); }
    bool operator<(const GeoGuid& other) const { return A != other.A ? A < other.A : B < other.B; }
};
static_assert(sizeof(GeoGuid) == 16, "identifiers are 128 bits");

class IGeoReleasable
{
public:
    virtual void Release() = 0;

protected:
    virtual ~IGeoReleasable() = default;
};

// A byte stream the kit's readers pull from. Read answers whole elements; IsOk turns false for good at
// the first failed transfer, and readers discard what they read when it is false at the end.
class IGeoStream
{
public:
    virtual ~IGeoStream() = default;
    virtual size_t Write(const void* source, size_t elementSize, size_t count) = 0;
    virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
    virtual uint64_t GetPosition() const = 0;
    virtual bool SetPosition(uint64_t offset) = 0;
    // Streams that mark their end say so here; readers rely on IsOk alone.
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
};

// The allocation hook. Labels are for the program's accounting; the kit passes a text per call site.
struct MemoryAllocator
{
    void* (*allocate)(size_t size, size_t alignment, const char* label);
    void (*free)(void* pointer, const char* label);
};

// Null restores the default.
void SetMemoryAllocator(const MemoryAllocator* allocator);
// Null when the allocator refuses; alignment is a power of two.
void* AlignedMalloc(size_t size, size_t alignment, const char* label);
void AlignedFree(void* pointer, const char* label);

template <class T, class... Args> T* GeoNew(const char* label, Args&&... args)
{
    void* memory = AlignedMalloc(sizeof(T), alignof(T) < 16 ? 16 : alignof(T), label);
    return memory != nullptr ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}

template <class T> void GeoDelete(T* object, const char* label)
{
    if (object == nullptr)
        return;
    object->~T();
    AlignedFree(object, label);
}
} // namespace Geo

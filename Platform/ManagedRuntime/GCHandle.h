#pragma once
// GC handles: how native structures keep managed objects. A handle is 32 bits, the slot index above
// the two kind bits, and 0 is never a handle:
//
//   bit 31                     2   1 0
//   +--------------------------+-----+
//   | slot index (from 1)      | kind|
//   +--------------------------+-----+
//
// Strong and pinned handles keep their target alive: their slots lie in uncollectable collector
// memory, which is scanned. The collector never moves objects, so pinned differs from strong only in
// what it promises callers. Weak handles do not keep their target: their slots lie in memory the
// collector never scans and are registered as disappearing links, so a collection that frees the
// target clears the slot.
//
// Threads: any registered thread; one lock guards the free lists. Slots are never given back to the
// system, so a handle table is as large as the most handles ever alive at once.
#include <cstdint>

namespace System
{
class Object;
}

namespace zm
{
enum class GCHandleKind : uint32_t
{
    Weak = 0,
    Strong = 1,
    Pinned = 2,
};

// A handle of the kind to object (null is allowed and stays null).
uint32_t NewGCHandle(System::Object* object, GCHandleKind kind);
// The target, or null for a weak handle whose target was collected, a null target or handle 0.
System::Object* GCHandleTarget(uint32_t handle);
GCHandleKind GCHandleKindOf(uint32_t handle);
// Frees the handle; 0 is ignored. A freed handle must not be used again.
void FreeGCHandle(uint32_t handle);
// Handles alive now, all kinds (for tests and statistics).
uint32_t LiveGCHandleCount();
} // namespace zm

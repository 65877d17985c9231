#pragma once
// GUIEventManager: the first-in, first-out queue of input events for the immediate-mode GUI. The
// platform input code queues the mouse events it makes from touches; the GUI takes them out by
// position in its player-loop step (removing the used ones from the highest position down, so that
// the positions still to remove stay valid) or one at a time through the managed event API; the
// player loop clears what is left at the end of every frame.
//
// One instance, a named static object ("GUIEventManager") created on first use or at start-up and
// destroyed at shutdown. Main thread only.
#include <cstdint>
#include <deque>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Player/NativeInputEvent.h"

class GUIEventManager
{
public:
    // Event types that are never queued: the default event's and type 16.
    static constexpr int32_t kDefaultEventType = NativeInputEvent::kDefaultType;
    static constexpr int32_t kUnqueuedEventType = 16;

    // Appends a copy (its command name duplicated); events of the two ignored types are dropped.
    void QueueEvent(const NativeInputEvent& event);
    // False on an empty queue, out untouched; else the oldest event goes to out and leaves the queue.
    bool PopEvent(NativeInputEvent& out);
    int32_t GetEventCount() const { return int32_t(m_Events.size()); }
    // The event at index from the oldest. index must be below GetEventCount.
    const NativeInputEvent& GetEvent(int32_t index) const { return m_Events[size_t(index)]; }
    // Removes the event at index (below GetEventCount), keeping the others in order.
    void RemoveEvent(int32_t index);
    void Clear() { m_Events.clear(); }

private:
    std::deque<NativeInputEvent, stl_allocator<NativeInputEvent, kMemInput>> m_Events;
};

GUIEventManager& GetGUIEventManager();

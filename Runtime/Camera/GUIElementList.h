#pragma once
// The process-wide list of enabled legacy GUI elements (by instance ID, ascending) that every GUI
// layer draws and hit-tests, filtered by its camera's culling mask. Elements queue their entry and
// exit from their enable hooks; the queue is applied in order when a GUI layer next renders, so an
// element enabled and disabled within one frame ends in the state of its last operation.
//
// Also the ordering rules the GUI layer applies to the elements it resolved: drawing from the
// smallest local z to the largest (equal z in ascending instance-ID order), and the hit that goes to
// the greatest z (the first in ID order among equals; layer 2 is never hit).
//
// Main thread only.
#include <cstdint>
#include <set>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Transform/Vector2.h"

class GUIElementList
{
public:
    void QueueAdd(int32_t instanceID) { m_Pending.push_back(PendingOperation{1, instanceID}); }
    void QueueRemove(int32_t instanceID) { m_Pending.push_back(PendingOperation{0, instanceID}); }
    // Applies the queue in order and empties it.
    void ApplyPending();
    const std::set<int32_t>& GetElements() const { return m_Elements; }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    struct PendingOperation
    {
        int32_t operation; // 1 add, 0 remove
        int32_t instanceID;
    };
    std::set<int32_t> m_Elements;
    dynamic_array<PendingOperation> m_Pending{kMemRenderer};
};

// What the GUI layer knows of one resolved element.
struct GUIElementEntry
{
    int32_t instanceID;
    float z;        // local position z of its transform
    uint32_t layer; // its game object's layer
    Rectf screenRect;
};

// Half-open: x <= px < x + width and y <= py < y + height.
inline bool GUIRectContains(const Rectf& rect, float px, float py)
{
    return rect.x <= px && px < rect.x + rect.width && rect.y <= py && py < rect.y + rect.height;
}

// Drawing order: z ascending; equal z keep ascending instance-ID order.
void SortGUIElementsForDrawing(dynamic_array<GUIElementEntry>& entries);

// The index of the element hit at (px, py) among entries in ascending instance-ID order, or -1: inside
// its screen rectangle, its layer in the culling mask (layer 2 never), the greatest z winning.
int PickGUIElementHit(const dynamic_array<GUIElementEntry>& entries, float px, float py, uint32_t cullingMask);

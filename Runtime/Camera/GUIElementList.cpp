/*
 * Replays queued enables and disables into the ordered ID set, and holds the sort and pick rules
 * that a layer applies to the entries it resolved.
 */
#include "Runtime/Camera/GUIElementList.h"

#include <algorithm>
#include <limits>

void GUIElementList::ApplyPending()
{
    for (const PendingOperation& pending : m_Pending)
    {
        if (pending.operation == 1)
            m_Elements.insert(pending.instanceID);
        else
            m_Elements.erase(pending.instanceID);
    }
    m_Pending.clear();
}

void SortGUIElementsForDrawing(dynamic_array<GUIElementEntry>& entries)
{
    // Equal z is drawn in a fixed order (by instance ID) so that overlapping elements do not flicker.
    std::stable_sort(entries.begin(), entries.end(), [](const GUIElementEntry& a, const GUIElementEntry& b) {
        return a.z < b.z || (a.z == b.z && a.instanceID < b.instanceID);
    });
}

int PickGUIElementHit(const dynamic_array<GUIElementEntry>& entries, float px, float py, uint32_t cullingMask)
{
    // Clears bit 2 whatever the camera asks for: a mask of 0x7 becomes 0x3.
    const uint32_t mask = cullingMask & ~(1u << 2);
    float best = -std::numeric_limits<float>::infinity();
    int hit = -1;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const GUIElementEntry& entry = entries[i];
        // The range check must come first, since shifting a 32-bit value by 32 or more is
        // undefined.
        if (entry.layer >= 32 || (mask & (1u << entry.layer)) == 0 || !GUIRectContains(entry.screenRect, px, py))
            continue;
        // Strictly greater, so among equal z the earliest entry, the lowest ID, stays the hit.
        if (entry.z > best)
        {
            best = entry.z;
            hit = int(i);
        }
    }
    return hit;
}

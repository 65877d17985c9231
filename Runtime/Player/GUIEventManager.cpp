/*
 * Keeps input events in arrival order in one shared queue until they are popped, removed by
 * position or cleared.
 */
#include "Runtime/Player/GUIEventManager.h"

#include "Runtime/Core/Utilities/RegisteredStatic.h"

namespace
{
RegisteredStatic<GUIEventManager> s_GUIEventManager("GUIEventManager", "", 0, kMemInput);
} // namespace

GUIEventManager& GetGUIEventManager()
{
    return *s_GUIEventManager.GetOrCreate();
}

void GUIEventManager::QueueEvent(const NativeInputEvent& event)
{
    if (event.type == kDefaultEventType || event.type == kUnqueuedEventType)
        return;
    m_Events.push_back(event);
}

bool GUIEventManager::PopEvent(NativeInputEvent& out)
{
    if (m_Events.empty())
        return false;
    // Copied before the pop, which destroys the front element.
    out = m_Events.front();
    m_Events.pop_front();
    return true;
}

void GUIEventManager::RemoveEvent(int32_t index)
{
    // Events behind it move down one position.
    m_Events.erase(m_Events.begin() + index);
}

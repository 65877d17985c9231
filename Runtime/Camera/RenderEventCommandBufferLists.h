#pragma once
// RenderEventCommandBufferLists: per render event, the ordered command buffers a camera (23 events)
// or a light (4 events) runs at that point of its rendering. Each list holds one reference of each
// buffer it names. The owner calls ReleaseAllTempRenderTextures when its rendering ends, so every
// rendering starts without temporaries, and RemoveAll when it is destroyed.
//
// Main thread only.
#include <vector>

#include "Runtime/Core/Memory/dynamic_array.h"

class RenderingCommandBuffer;
struct ShaderGlobalState;

class RenderEventCommandBufferLists
{
public:
    explicit RenderEventCommandBufferLists(int eventCount);
    // Releases nothing: the owner empties the lists with RemoveAll first.
    ~RenderEventCommandBufferLists() = default;
    RenderEventCommandBufferLists(const RenderEventCommandBufferLists&) = delete;
    RenderEventCommandBufferLists& operator=(const RenderEventCommandBufferLists&) = delete;

    int GetEventCount() const { return int(m_Lists.size()); }
    const dynamic_array<RenderingCommandBuffer*>& GetBuffers(int event) const { return m_Lists[size_t(event)]; }

    // Appends the buffer to the event's list, taking a reference; an event out of range adds nothing.
    void AddCommandBuffer(int event, RenderingCommandBuffer& buffer);
    // ExecuteCommandBuffer for each buffer of the event, in list order.
    void ExecuteEvent(int event, ShaderGlobalState& context);
    // Releases one reference of each buffer of the event and empties its list.
    void RemoveAllForEvent(int event);
    void RemoveAll();
    void ReleaseAllTempRenderTextures();

private:
    bool IsEvent(int event) const { return event >= 0 && size_t(event) < m_Lists.size(); }

    std::vector<dynamic_array<RenderingCommandBuffer*>> m_Lists;
};

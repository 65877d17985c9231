/*
 * Keeps one list of command buffers per render event and balances the reference taken when a
 * buffer is added with a Release when its list is emptied. The event number is the index into the
 * lists, so each call here that takes one checks it first and does nothing when it is out of
 * range.
 */
#include "Runtime/Camera/RenderEventCommandBufferLists.h"

#include "Runtime/Camera/RenderingCommandBuffer.h"

RenderEventCommandBufferLists::RenderEventCommandBufferLists(int eventCount)
    : m_Lists(size_t(eventCount > 0 ? eventCount : 0), dynamic_array<RenderingCommandBuffer*>(kMemRenderer))
{
}

void RenderEventCommandBufferLists::AddCommandBuffer(int event, RenderingCommandBuffer& buffer)
{
    if (!IsEvent(event))
        return;
    // A buffer added twice to an event takes two references and runs twice; RemoveAllForEvent then
    // releases it twice.
    buffer.AddReference();
    m_Lists[size_t(event)].push_back(&buffer);
}

void RenderEventCommandBufferLists::ExecuteEvent(int event, ShaderGlobalState& context)
{
    if (!IsEvent(event))
        return;
    for (RenderingCommandBuffer* buffer : m_Lists[size_t(event)])
        ExecuteCommandBuffer(*buffer, context);
}

void RenderEventCommandBufferLists::RemoveAllForEvent(int event)
{
    if (!IsEvent(event))
        return;
    dynamic_array<RenderingCommandBuffer*>& list = m_Lists[size_t(event)];
    for (RenderingCommandBuffer* buffer : list)
        buffer->Release();
    list.ClearAndDeallocate();
}

void RenderEventCommandBufferLists::RemoveAll()
{
    for (int event = 0; event < GetEventCount(); ++event)
        RemoveAllForEvent(event);
}

void RenderEventCommandBufferLists::ReleaseAllTempRenderTextures()
{
    for (dynamic_array<RenderingCommandBuffer*>& list : m_Lists)
        for (RenderingCommandBuffer* buffer : list)
            buffer->ReleaseTempRenderTextures();
}

/*
 * Keeps renderers in index-matched arrays for culling and tells them when they come into or go out
 * of view. A handle is an index, so a removal that moves the last node into the hole reports its
 * new handle. Culling output marks nodes and sends BecameVisible under the lock; AgeVisibility
 * later sends BecameInvisible and turns this frame's marks into last frame's. Removals requested
 * under the lock wait for ApplyPendingRemovals, and changed bounds wait for UpdateDirtyBounds.
 */
#include "Runtime/Camera/RendererScene.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Objects/GlobalCallbacks.h"

namespace
{
RendererScene* s_Scene = nullptr;
SceneHandleChanged s_HandleChanged = nullptr;
PendingRendererUpdate s_PendingRendererUpdate = nullptr;

void CreateSceneCallback(void*) { CreateRendererScene(); }
void DestroySceneCallback(void*) { DestroyRendererScene(); }
const InitCleanupRegistration s_SceneRegistration(&CreateSceneCallback, &DestroySceneCallback, 0);
} // namespace

RendererScene::RendererScene(MemoryLabel label)
    : m_PendingRemovals(label), m_Nodes(label), m_Bounds(label), m_States(label), m_DirtyBounds(label),
      m_LockCount(0)
{
}

RendererScene::~RendererScene() = default;

int RendererScene::AddRenderer(BaseRenderer& renderer)
{
    if (IsLocked())
        return -1;
    AABB bounds;
    renderer.GetWorldAABB(bounds);
    return AddNode(&renderer, renderer.GetLayer(), bounds);
}

int RendererScene::AddNode(BaseRenderer* renderer, uint32_t layer, const AABB& bounds)
{
    const int handle = GetNodeCount();
    // The arrays must grow together, since one handle indexes them all. State 0 means not seen
    // yet.
    m_Nodes.push_back(SceneNode{renderer, layer, -1, 0, 0, 0, 0, 0, 0});
    m_Bounds.push_back(bounds);
    m_States.push_back(0);
    return handle;
}

BaseRenderer* RendererScene::RemoveRenderer(int handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    SceneNode& node = m_Nodes[size_t(handle)];
    BaseRenderer* renderer = node.renderer;
    if (IsLocked())
    {
        // The renderer may be destroyed before the removal is applied: walkers must not reach it.
        node.renderer = nullptr;
        // A repeated request must not queue the handle twice, or the second removal would hit
        // whichever node had moved into the slot.
        if (!node.pendingRemoval)
        {
            node.pendingRemoval = 1;
            m_PendingRemovals.push_back(handle);
        }
        return renderer;
    }
    RemoveNodeNow(handle);
    return renderer;
}

void RendererScene::RemoveNodeNow(int handle)
{
    const size_t last = m_Nodes.size() - 1;
    const size_t slot = size_t(handle);
    if (slot != last)
    {
        m_Nodes[slot] = m_Nodes[last];
        m_Bounds[slot] = m_Bounds[last];
        // The state moves as it is: resetting it would announce the moved renderer visible again.
        m_States[slot] = m_States[last];
        // The queue holds the node's old index, which no longer leads to it, so the new handle is
        // queued as well.
        if (m_Nodes[slot].boundsDirty)
            m_DirtyBounds.push_back(handle);
        if (m_Nodes[slot].renderer != nullptr && s_HandleChanged != nullptr)
            s_HandleChanged(m_Nodes[slot].renderer, handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_States.pop_back();
}

void RendererScene::ApplyPendingRemovals()
{
    if (m_PendingRemovals.empty())
        return;
    // With 5 nodes and handles 1 and 4 queued, 4 is popped first and node 3 then fills slot 1. In
    // the other order node 4 would move to slot 1 and handle 4 would be out of range. The scene
    // must be unlocked here, or RemoveRenderer would only defer again.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    for (size_t i = m_PendingRemovals.size(); i-- > 0;)
        RemoveRenderer(m_PendingRemovals[i]);
    m_PendingRemovals.ClearAndDeallocate();
}

void RendererScene::UpdateDirtyBounds()
{
    const int count = GetNodeCount();
    for (int32_t handle : m_DirtyBounds)
    {
        // Handles go stale when nodes are removed after queuing. One past the end is skipped here;
        // one whose slot now holds another node is judged by that node's own flag.
        if (handle >= count)
            continue;
        SceneNode& node = m_Nodes[size_t(handle)];
        if (!node.boundsDirty)
            continue;
        if (node.renderer != nullptr)
            node.renderer->GetWorldAABB(m_Bounds[size_t(handle)]);
        node.boundsDirty = 0;
    }
    m_DirtyBounds.clear();
}

void RendererScene::SetDirtyBounds(int handle)
{
    SceneNode& node = m_Nodes[size_t(handle)];
    if (node.boundsDirty)
        return;
    node.boundsDirty = 1;
    m_DirtyBounds.push_back(handle);
}

void RendererScene::SetBounds(int handle, const AABB& bounds)
{
    m_Bounds[size_t(handle)] = bounds;
    // The handle may still be queued; UpdateDirtyBounds passes over it because the flag is clear.
    m_Nodes[size_t(handle)].boundsDirty = 0;
}

void RendererScene::OnCullingOutputReady(const CullingOutput& output, const RendererCullData*)
{
    if (s_Scene != nullptr)
        s_Scene->MarkVisibleAndNotify(output);
}

void RendererScene::MarkVisibleAndNotify(const CullingOutput& output)
{
    const IndexList& staticList = output.visible[kCullSourceStaticScene];
    for (int32_t i = 0; i < staticList.size; ++i)
        m_States[size_t(staticList.indices[i])] |= kVisibleThisFrame;
    const IndexList& dynamicList = output.visible[kCullSourceDynamicScene];
    // Indices in the dynamic list count from the end of the static part.
    const size_t staticCount = size_t(GetStaticNodeCount());
    for (int32_t i = 0; i < dynamicList.size; ++i)
        m_States[staticCount + size_t(dynamicList.indices[i])] |= kVisibleThisFrame;

    LockForCulling(true);
    // Scripts run inside BecameVisible; the lock keeps the arrays in place, so indexing stays valid.
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        // The whole value is compared, not one bit: 1 is newly seen, 3 was also seen last frame,
        // and 5 was already notified during this frame by an earlier cull.
        if (m_States[i] != kVisibleThisFrame)
            continue;
        m_States[i] |= kBecameVisibleSent;
        if (BaseRenderer* renderer = m_Nodes[i].renderer)
            renderer->BecameVisible();
    }
    LockForCulling(false);
}

void RendererScene::ProcessPendingNodes()
{
    if (s_Scene != nullptr)
        s_Scene->AgeVisibility();
}

void RendererScene::AgeVisibility()
{
    // Indexed walk: a became-invisible script may remove renderers (the scene is not locked here), and
    // a removal moves the last node into the current hole, which the next step must still visit.
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        while (i < m_States.size() && m_States[i] == kVisibleLastFrame)
        {
            // Cleared before the call so that the loop ends if the renderer stays. If the script
            // removes it, the node moved into slot i is tested next.
            m_States[i] = 0;
            BaseRenderer* renderer = m_Nodes[i].renderer;
            if (renderer == nullptr)
                break;
            renderer->BecameInvisible();
        }
        // Keeps only the this-frame bit, shifted to last-frame: 5 and 3 both become 2, and 0 stays
        // 0. A node seen again next frame reaches 3 and gets no second BecameVisible.
        if (i < m_States.size())
            m_States[i] = uint8_t((m_States[i] & kVisibleThisFrame) << 1);
    }
}

void RendererScene::SetSceneHandleChangedCallback(SceneHandleChanged callback)
{
    s_HandleChanged = callback;
}

RendererScene* GetRendererScenePtr()
{
    return s_Scene;
}

RendererScene& GetRendererScene()
{
    return *s_Scene;
}

void CreateRendererScene()
{
    if (s_Scene != nullptr)
        return;
    s_Scene = ZentuNew<RendererScene>(kMemRenderer, kMemRenderer);
    GetGlobalCallbacks().sceneCullingOutputReady.Register(&RendererScene::OnCullingOutputReady);
}

void DestroyRendererScene()
{
    // Pairs with the registration in CreateRendererScene, which happens only when a scene is
    // really created.
    if (s_Scene != nullptr)
        GetGlobalCallbacks().sceneCullingOutputReady.Unregister(&RendererScene::OnCullingOutputReady);
    ZentuDelete(s_Scene, kMemRenderer);
    s_Scene = nullptr;
}

void SetPendingRendererUpdate(PendingRendererUpdate update)
{
    s_PendingRendererUpdate = update;
}

void RunPendingRendererUpdate(bool merge)
{
    if (s_PendingRendererUpdate != nullptr)
        s_PendingRendererUpdate(merge);
}

void RendererScene::ClearIntermediateRenderers() { ClearSceneIntermediateRenderers(); }

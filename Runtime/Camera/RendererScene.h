#pragma once
// RendererScene: the flat registry of every renderer that cameras may see. A renderer owns at most one
// node, addressed by its scene handle (the node's index); nodes, world bounds and the visibility state
// that lives across frames are parallel arrays that culling streams over by index.
//
// Main thread. Culling jobs read the arrays while the cull that scheduled them waits, so nothing else
// runs meanwhile; while culling calls into scripts (became-visible, will-render) the lock counter is
// above 0 and a script cannot move a node: additions are refused (-1) and removals deferred until
// ApplyPendingRemovals. A deferred removal empties the node's renderer at once, so walkers skip it
// and nothing reaches a destroyed renderer through it.
//
// Costs: removal O(1) (the last node moves into the hole), bounds recomputed lazily once per cull for
// queued nodes only.
#include <cstdint>

#include "Runtime/Camera/CullingTypes.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class BaseRenderer;

// One registered renderer (also the element of intermediate-renderer lists).
struct SceneNode
{
    BaseRenderer* renderer; // null once a deferred removal was asked for
    uint32_t layer;
    int32_t scratchIndex; // -1; used only while a static part is rebuilt
    uint16_t lodManagerIndex;
    uint16_t lodGroupIndex; // 0: no group
    uint32_t lodMask;       // bit i: the renderer is in LOD level i; 0: not LOD-controlled
    uint8_t wantsWillRender;
    uint8_t boundsDirty;    // the handle is queued in the dirty-bounds list
    uint8_t pendingRemoval;
};

// Owners of a handle learn here when the scene moves their node (Renderer::SetSceneHandle).
typedef void (*SceneHandleChanged)(BaseRenderer* renderer, int newHandle);

class RendererScene
{
public:
    // Visibility state bits, per node, across frames.
    enum : uint8_t
    {
        kVisibleThisFrame = 1,
        kVisibleLastFrame = 2,
        kBecameVisibleSent = 4
    };

    explicit RendererScene(MemoryLabel label);
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // -1 while locked for culling. Refreshes the renderer's stale transform info for its bounds.
    int AddRenderer(BaseRenderer& renderer);
    int AddNode(BaseRenderer* renderer, uint32_t layer, const AABB& bounds);
    // The removed node's renderer, or null with the error "Invalid SceneHandle" for a handle outside
    // [0, count). While locked the node only gets its removal flag (and an empty renderer).
    BaseRenderer* RemoveRenderer(int handle);
    // Deferred removals, highest handle first, so that no swap moves a node still to be removed.
    void ApplyPendingRemovals();
    // Recomputes the bounds of queued nodes that are still dirty, then empties the queue.
    void UpdateDirtyBounds();
    // Queues the node's bounds once (the renderer's MarkBoundsDirty).
    void SetDirtyBounds(int handle);
    // Rewrites a node's bounds, clearing its dirty flag (the renderer's node refresh).
    void SetBounds(int handle, const AABB& bounds);
    void LockForCulling(bool lock) { m_LockCount += lock ? 1 : -1; }
    bool IsLocked() const { return m_LockCount > 0; }

    // The culling-output callback (GlobalCallbacks list 23): marks the camera's visible nodes and sends
    // became-visible once per frame to each newly seen renderer.
    static void OnCullingOutputReady(const CullingOutput& output, const RendererCullData* sources);
    void MarkVisibleAndNotify(const CullingOutput& output);
    // Once per frame, early: became-invisible for nodes seen last frame and not this one, then ages the
    // states. Does nothing before the scene exists.
    static void ProcessPendingNodes();
    void AgeVisibility();
    // Drops the frame's scene-level intermediate renderers.
    static void ClearIntermediateRenderers();

    // Read access for culling. Without occlusion data the static part is empty.
    SceneNode* GetNodes() { return m_Nodes.data(); }
    const SceneNode& GetNode(int handle) const { return m_Nodes[size_t(handle)]; }
    SceneNode& GetNode(int handle) { return m_Nodes[size_t(handle)]; }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    const uint8_t* GetVisibilityStates() const { return m_States.data(); }
    int GetNodeCount() const { return int(m_Nodes.size()); }
    int GetStaticNodeCount() const { return 0; }
    SceneNode* GetDynamicNodes() { return m_Nodes.data() + GetStaticNodeCount(); }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + GetStaticNodeCount(); }
    int GetDynamicNodeCount() const { return GetNodeCount() - GetStaticNodeCount(); }
    int GetPendingRemovalCount() const { return int(m_PendingRemovals.size()); }
    int GetDirtyBoundsCount() const { return int(m_DirtyBounds.size()); }

    // Set once by the renderer component's class start-up; the scene calls it for a moved node.
    static void SetSceneHandleChangedCallback(SceneHandleChanged callback);

private:
    void RemoveNodeNow(int handle);

    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_States;
    dynamic_array<int32_t> m_DirtyBounds;
    int32_t m_LockCount;
};

// Null before the start-up callback creates it and after shutdown.
RendererScene* GetRendererScenePtr();
RendererScene& GetRendererScene();
// Creation and destruction as the start-up and shutdown callbacks do them (tests use them too);
// creating twice keeps the first scene.
void CreateRendererScene();
void DestroyRendererScene();

// The deferred renderer update the renderer components keep (pending lists). Runs with merge once per
// frame before the cameras render, without at the start of culling; nothing while no hook is set.
typedef void (*PendingRendererUpdate)(bool merge);
void SetPendingRendererUpdate(PendingRendererUpdate update);
void RunPendingRendererUpdate(bool merge);

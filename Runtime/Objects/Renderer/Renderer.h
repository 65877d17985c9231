#pragma once
// Renderer: the abstract base of every renderer component (mesh, skinned mesh, trail, line, particle
// system and sprite renderers). It is a Component and a BaseRenderer at once: the materials and the
// sub-mesh each draws, enabling, the sorting layer and order, static batching, and the renderer's node
// in the renderer scene, whose bounds it keeps up to date from its Transform. It tells its game object
// when some camera starts or stops seeing it ("OnBecameVisible", "OnBecameInvisible").
//
// Registration is deferred: a renderer that should be in the scene joins the first pending list and is
// added by ProcessPendingRenderers (with merge once per frame before the cameras, without at the start
// of culling), so a burst of changes in a frame costs one update per renderer.
//
// Main thread only. Serialized (type "Renderer"): Component's fields, m_Enabled, m_CastShadows,
// m_ReceiveShadows, m_LightmapIndex, m_LightmapIndexDynamic, m_LightmapTilingOffset,
// m_LightmapTilingOffsetDynamic, m_Materials, m_SubsetIndices, m_StaticBatchRoot, m_UseLightProbes
// (a bool on file: true only for the value 1), m_ReflectionProbeUsage, m_ProbeAnchor,
// m_SortingLayerID, m_SortingOrder.
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Material.h"

struct LODLevelList;
class Renderer;

// Membership of one of the two pending renderer lists (circular, with a head link per list).
struct PendingRendererLink
{
    PendingRendererLink* previous = nullptr;
    PendingRendererLink* next = nullptr;
    Renderer* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
};

class Renderer : public Component, public BaseRenderer
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Renderer, Component)

public:
    // The message-interest bit a script's OnWillRenderObject contributes to its game object's mask.
    static constexpr uint32_t kWillRenderObjectInterest = 0x10;

    Renderer(RendererType type, MemoryLabel label, ObjectCreationMode mode);
    ~Renderer() override;

    int GetClassIDVirtual() const override { return kClassRenderer; }
    // Leaves the pending lists and its level-of-detail group's renderer list.
    void CleanupBeforeDelete() override;
    // Scene visibility (unless loading with mode 0x01), the sorting layer value (modes 0x01, 0x04,
    // 0x08), the pending list when active, and the sorting key.
    void Awake(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetAfterAdd() override { SetMaterialCount(1); }
    void SetMessageInterest(uint32_t mask) override;
    void Deactivate(int mode) override;

    // --- BaseRenderer ---
    // Sets the flag, fires the object's event callbacks (kind 0), then "OnBecameVisible".
    void BecameVisible() override;
    // Clears the flag, sends "OnBecameInvisible", then the event callbacks (kind 1).
    void BecameInvisible() override;
    uint32_t GetLayer() const override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    int GetMaterial(int slot) const override { return m_Materials[size_t(slot)].GetInstanceID(); }
    int GetSubsetIndex(int slot) const override
    {
        return m_SubsetIndices.empty() ? slot : int(m_SubsetIndices[size_t(slot)]);
    }
    // World matrix from the batch root or own Transform when dirty, local bounds when dirty, then the
    // world bounds.
    void UpdateTransformInfo() override;

    // --- Renderer's own operations, overridden by renderer classes ---
    // Computes the local bounds; nothing here.
    virtual void UpdateLocalAABB() {}
    // Fills the subset indices 0, 1, ... first when they are empty; stores when index is in range.
    virtual void SetSubsetIndex(int index, int value);
    // Enters or leaves the scene as ShouldBeInScene says, and refreshes the node.
    virtual void UpdateRenderer();
    virtual void AddToScene();
    // Leaves the scene (handle -1); a visible renderer then becomes invisible.
    virtual void RemoveFromScene();

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool GetSceneVisibility() const { return m_SceneVisible; }
    // Set by the renderer class to show or hide itself; registration follows at once when hiding and
    // through the pending list when showing.
    void SetSceneVisibility(bool visible);
    bool ShouldBeInScene();
    void SetInGlobalRendererList(bool linked);
    bool IsInPendingList() const { return m_PendingLink.IsLinked(); }

    void MarkTransformDirty();
    // Queues the scene node's bounds once per cull.
    void MarkBoundsDirty();

    void SetMaterialCount(int count);
    // The caller keeps index below the material count.
    void SetMaterialAt(int instanceID, int index) { m_Materials[size_t(index)] = PPtr<Material>(instanceID); }
    const dynamic_array<PPtr<Material>>& GetMaterials() const { return m_Materials; }
    void FixSubsetIndices();
    // The renderer is no longer statically batched.
    void ClearSubsetIndices();
    const dynamic_array<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    void SetStaticBatchRoot(int transformInstanceID) { m_StaticBatchRoot = PPtr<Transform>(transformInstanceID); }
    // The game object's Transform, or for a statically batched renderer its batch root, or the hidden
    // identity Transform when that root does not exist.
    Transform& GetBatchRootOrOwnTransform();

    bool IsVisible() const { return m_IsVisible; }
    int GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(int handle) { m_SceneHandle = handle; }
    bool IsInScene() const { return m_SceneHandle != -1; }

    int32_t GetSortingLayerID() const { return m_SortingLayerID; }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingLayerID(int32_t id) { m_SortingLayerID = id; }
    void SetSortingOrder(int16_t order) { m_SortingOrder = order; }
    int16_t GetSortingLayerValue() const { return m_SortingLayer; }
    // Packs the stored sorting layer value and order (Awake does it).
    void UpdateSortingKey() { m_SortingKey = ComputeSortingKey(m_SortingLayer, m_SortingOrder); }
    // The layer's position among the sorting layers (Awake looks it up from the ID when loading).
    void SetSortingLayerValue(int16_t value) { m_SortingLayer = value; }

    // The level-of-detail group that lists this renderer (null: none).
    void SetLODGroup(LODLevelList* group);
    LODLevelList* GetLODGroup() const { return m_LODGroup; }

    // Per-renderer shader property overrides, created on first use.
    ShaderPropertyBlock& GetOrCreateCustomProperties();
    void ClearCustomProperties();
    void CopyCustomProperties(const ShaderPropertyBlock& source);

    void SetLightProbeUsage(int32_t usage) { m_UseLightProbes = usage; }
    void SetReflectionProbeUsage(int32_t usage) { m_ReflectionProbeUsage = usage; }

private:
    void RefreshSceneNode();

    int32_t m_SceneHandle;
    dynamic_array<PPtr<Material>> m_Materials;
    dynamic_array<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    LODLevelList* m_LODGroup;
    PendingRendererLink m_PendingLink;
    bool m_Enabled;
    bool m_SceneVisible;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int16_t m_SortingLayer;
};

ZENTU_OBJECT_CLASS_TRAITS(Renderer)

// Updates the renderers waiting in the first pending list; with merge the second list joins it first.
// Renderers that queue themselves again during the pass wait in the second list.
void ProcessPendingRenderers(bool merge);
// Number of renderers in each pending list (tests).
int CountPendingRenderers(int list);

// The hidden identity Transform (null before the class's post-initialisation).
Transform* GetIdentityTransform();

// Attaches the class's callbacks: message handlers, the hidden identity Transform, the scene hooks.
void AttachRendererClass();

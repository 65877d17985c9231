#pragma once
// BaseRenderer: what culling and the render loops know of anything drawable. Renderer components
// (Runtime/Objects/Renderer) carry one beside their Component part; one-frame intermediate renderers
// derive from it directly. It holds the lightmap and shadow settings, the transform info that culling
// copies into its visible nodes, the sorting key, and the operations that give materials, sub-meshes
// and drawing.
//
// Main thread: owners write the fields and the dirty flags; culling jobs read only the copies that the
// renderer scene and the visible nodes take.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"

class ShaderPropertyBlock;
struct RenderNodeBatch;
struct VertexChannelBindings;

// The renderer type byte: splits batches and picks the per-type culling list (GlobalCallbacks 24-34).
enum RendererType : uint8_t
{
    kRendererTypeDefault = 0,
    kRendererTypeMesh = 1,
    kRendererTypeSkinnedMesh = 2,
    kRendererTypeSprite = 4,
    kRendererTypeTrail = 6,
    kRendererTypeLine = 7,
    kRendererTypeParticleSystem = 8,
    kRendererTypeIntermediate = 10,
    kRendererTypeCount = 11
};

// Lightmap indices are 16 bits wide. "No lightmap" is decided per use, and each use names its rule:
//  - keyword set-up: a static index above 0xFFFD is off (0xFFFE and 0xFFFF), a dynamic index is off
//    only when it is exactly 0xFFFF (IsStaticLightmapIndexNone, IsDynamicLightmapIndexNone);
//  - the lighting services' probe test: both indices at 0xFFFE or above (HasNoLightmaps);
//  - a "-1" handed in from outside is stored as 0xFFFF (SetLightmapIndexChecked).
constexpr uint16_t kLightmapIndexNone = 0xFFFF;
constexpr uint16_t kLightmapIndexNoneButProbes = 0xFFFE;
inline bool IsStaticLightmapIndexNone(uint16_t index) { return index > 0xFFFD; }
inline bool IsDynamicLightmapIndexNone(uint16_t index) { return index == kLightmapIndexNone; }
inline bool HasNoLightmaps(uint16_t staticIndex, uint16_t dynamicIndex)
{
    return staticIndex >= kLightmapIndexNoneButProbes && dynamicIndex >= kLightmapIndexNoneButProbes;
}

enum LightmapKind
{
    kStaticLightmap = 0,
    kDynamicLightmap = 1
};

// World matrix, transform type and bounds: what culling copies per visible renderer.
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    uint32_t transformType; // bit 2: odd negative scale, the winding is mirrored
};

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer() = default;
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // --- The sixteen operations, in their slot order after the destructors ---
    // Draws one sub-mesh with the pass already applied; channels are what the pass reads. The caller
    // (the render node batcher) has set the device's world matrix.
    virtual void Render(int subsetIndex, const VertexChannelBindings& channels) = 0;
    // May this renderer's draws be collected into runs (RenderNodeBatcher)?
    virtual bool CanRenderBatched() const { return false; }
    // Draws every node of a run of two or more draws of this renderer type with one pass. Here each
    // node is drawn on its own through its renderer's Render; renderers that can merge override it.
    virtual void RenderBatched(const RenderNodeBatch& batch, const VertexChannelBindings& channels);
    virtual void BecameVisible() { m_IsVisible = true; }
    virtual void BecameInvisible() { m_IsVisible = false; }
    virtual uint32_t GetLayer() const = 0;
    // Subtracted from the transparency sort distance.
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int GetMaterialCount() const = 0;
    // The slot's material as an instance ID (0: none).
    virtual int GetMaterial(int slot) const = 0;
    virtual int GetSubsetIndex(int slot) const { return slot; }
    virtual int GetStaticBatchKey() const { return 0; }
    virtual int GetMeshKey() const { return 0; }
    virtual int GetCanvasSortValue() const { return 0; }
    // Refreshes world matrix, transform type and world bounds from the owner's data.
    virtual void UpdateTransformInfo() = 0;

    // Refreshes the transform info when a dirty flag is set (clearing both), then gives the world
    // bounds. The renderer scene calls it when it adds a node and for queued dirty bounds.
    void GetWorldAABB(AABB& bounds);
    const TransformInfo& GetTransformInfo() const { return m_TransformInfo; }

    // -1 stores 0xFFFF silently; above 65535: the error "Lightmap index must be less than 65535" and
    // 0xFFFF; anything else is stored in 16 bits as it is.
    void SetLightmapIndexChecked(int index, LightmapKind which);
    void SetLightmapScaleOffsetAt(const Vector4f& scaleOffset, LightmapKind which);
    uint16_t GetLightmapIndex() const { return m_LightmapIndex; }
    uint16_t GetLightmapIndexDynamic() const { return m_LightmapIndexDynamic; }
    const Vector4f& GetLightmapScaleOffset() const { return m_LightmapScaleOffset; }
    const Vector4f& GetLightmapScaleOffsetDynamic() const { return m_LightmapScaleOffsetDynamic; }

    RendererType GetRendererType() const { return RendererType(m_RendererType); }
    uint8_t GetShadowCastingMode() const { return m_CastShadows; }
    void SetShadowCastingMode(uint8_t mode) { m_CastShadows = mode; }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive; }
    bool IsVisibleInScene() const { return m_IsVisible; }
    int32_t GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
    int32_t GetLightProbeUsage() const { return m_UseLightProbes; }
    int32_t GetLightProbeIndex() const { return m_LightProbeIndex; }
    void SetLightProbeIndex(int32_t index) { m_LightProbeIndex = index; }
    const PPtr<Transform>& GetProbeAnchor() const { return m_ProbeAnchor; }
    uint32_t GetSortingKey() const { return m_SortingKey; }
    // Null until the owner creates its overrides; its hash takes part in the draw state.
    ShaderPropertyBlock* GetCustomProperties() const { return m_CustomProperties; }

    bool IsTransformInfoDirty() const { return m_TransformDirty; }
    bool IsBoundsDirty() const { return m_BoundsDirty; }

protected:
    // Field order follows the interface's record; the owning Renderer serializes most of them.
    Vector4f m_LightmapScaleOffset;
    Vector4f m_LightmapScaleOffsetDynamic;
    uint16_t m_LightmapIndex;
    uint16_t m_LightmapIndexDynamic;
    uint8_t m_RendererType;
    uint8_t m_CastShadows; // 0 off, 1 on, 2 two-sided, 3 shadows only
    bool m_ReceiveShadows;
    bool m_IsVisible;
    int32_t m_ReflectionProbeUsage;
    bool m_TransformDirty;
    bool m_BoundsDirty;
    TransformInfo m_TransformInfo;
    ShaderPropertyBlock* m_CustomProperties;
    //   31            16 15             0
    //  +----------------+----------------+
    //  | layer + 32768  | order + 32768  |   both mod 65536: compares as one unsigned number
    //  +----------------+----------------+
    uint32_t m_SortingKey;
    int32_t m_UseLightProbes;  // 0 off, 1 interpolate at the anchor or bounds centre, 2 by record index
    int32_t m_LightProbeIndex; // usage 1: last tetrahedron (search hint); usage 2: the record
    PPtr<Transform> m_ProbeAnchor;
};

// The sorting key of a sorting layer value and order (see the diagram above).
constexpr uint32_t ComputeSortingKey(int sortingLayerValue, int sortingOrder)
{
    return (uint32_t(sortingLayerValue + 32768) & 0xFFFFu) << 16 | (uint32_t(sortingOrder + 32768) & 0xFFFFu);
}

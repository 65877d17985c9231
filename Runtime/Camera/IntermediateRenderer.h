#pragma once
// Intermediate renderers: renderers without a component that live for one frame (or one camera's
// rendering) to draw what has no Renderer of its own: UI canvas batches, terrain patches, detail and
// tree meshes. Each sits in an IntermediateRenderers list, either a camera's own or the scene-level
// list every camera sees; culling reads the lists as two more renderer sources and the lists destroy
// their renderers at the end of the camera's rendering or of the frame.
//
// Main thread only; culling jobs read a list's node and bounds arrays while nothing is added or
// cleared. Renderers come from fixed-size block pools created at start-up, so a frame's renderers
// cost no general heap allocation.
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullingTypes.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

class Camera;
class FixedSizePool;
class GfxDevice;
class Mesh;

class IntermediateRenderer : public BaseRenderer
{
public:
    // Renderer type 10, an empty property block.
    IntermediateRenderer();
    ~IntermediateRenderer() override;

    // Fixes the transform, bounds, material, layer (32 or more becomes 0) and shadow settings, and makes
    // the renderer visible with clean transform and bounds flags.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int materialInstanceID, int layer,
                    uint8_t shadowCastingMode, bool receiveShadows);
    // Destroys the renderer and gives its memory back (to its pool).
    virtual void Release() = 0;
    virtual Mesh* GetMesh() const { return nullptr; }
    // The drawn asset (mesh) was destroyed: forget it.
    virtual void OnAssetDeleted() = 0;
    virtual void OnAssetBoundsChanged() {}

    uint32_t GetLayer() const override { return uint32_t(m_Layer); }
    int GetMaterialCount() const override { return 1; }
    int GetMaterial(int) const override { return m_MaterialInstanceID; }
    // The transform was fixed at creation.
    void UpdateTransformInfo() override {}
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    // A creator that fills it points the custom properties at it (UseOwnPropertyBlock).
    ShaderPropertyBlock& GetPropertyBlock() { return m_Properties; }
    void UseOwnPropertyBlock() { m_CustomProperties = &m_Properties; }

protected:
    int32_t m_MaterialInstanceID;
    ShaderPropertyBlock m_Properties;
    int32_t m_Layer;
};

// One list: a scene node and a world box per renderer, parallel, for culling. Owns its renderers.
class IntermediateRenderers
{
public:
    IntermediateRenderers();
    ~IntermediateRenderers() { Clear(0); }
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    void Add(IntermediateRenderer& renderer);
    // Releases the renderers from first on and shrinks the list to first.
    void Clear(size_t first);
    size_t GetCount() const { return m_Nodes.size(); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    RendererCullData GetCullData() const { return RendererCullData{m_Bounds.data(), m_Nodes.data(), m_Nodes.size()}; }

private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};

// A batch list of a UI canvas: one vertex and index buffer, drawn as ranges.
class CanvasBatchIntermediateRenderer final : public IntermediateRenderer
{
public:
    struct Batch
    {
        DrawBuffersRange range;
        const ShaderPropertyBlock* properties;
    };

    CanvasBatchIntermediateRenderer();
    ~CanvasBatchIntermediateRenderer() override = default;

    void Release() override;
    // Every batch range of the canvas's buffers, each with its own properties.
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    void OnAssetDeleted() override { m_Batches.clear(); }
    int GetCanvasSortValue() const override { return m_CanvasSortValue; }
    void AddBatch(const DrawBuffersRange& range, const ShaderPropertyBlock* properties);
    size_t GetBatchCount() const { return m_Batches.size(); }
    void SetSortingKey(uint32_t key) { m_SortingKey = key; }

private:
    friend CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(
        VertexBuffer*, VertexDeclaration*, int, IndexBuffer*, const Matrix4x4f&, int, const AABB&, int, int,
        uint8_t, bool, Camera*);

    uint16_t m_CanvasSortValue;
    VertexBuffer* m_VertexBuffer;
    IndexBuffer* m_IndexBuffer;
    int32_t m_Stride;
    VertexDeclaration* m_Declaration;
    dynamic_array<Batch> m_Batches;
};

CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(
    VertexBuffer* vertexBuffer, VertexDeclaration* declaration, int stride, IndexBuffer* indexBuffer,
    const Matrix4x4f& matrix, int canvasSortValue, const AABB& localBounds, int materialInstanceID, int layer,
    uint8_t shadowCastingMode, bool receiveShadows, Camera* camera);

// To the camera's list, or the scene-level list without a camera.
void AddIntermediateRendererToCameraOrScene(IntermediateRenderer& renderer, Camera* camera);
IntermediateRenderers& GetSceneIntermediateRenderers();
// The scene-level list is cleared once per frame after every camera rendered.
void ClearSceneIntermediateRenderers();

// The block pools, by their names "CanvasBatchIntermediateRenderer" and "SpriteIntermediateRenderer"
// (the mesh kind keeps "MeshIntermediateRenderer" beside the mesh). Null before start-up.
FixedSizePool* GetCanvasBatchIntermediateRendererPool();
FixedSizePool* GetSpriteIntermediateRendererPool();
// Start-up and shutdown do these; tests too. Creating twice keeps the first pools.
void CreateIntermediateRendererPools();
void DestroyIntermediateRendererPools();

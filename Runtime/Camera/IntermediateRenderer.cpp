/*
 * Builds per-frame renderers in pool memory, lists them for culling and destroys them again. A
 * canvas renderer gets a block from the pool, is constructed in place, given its transform and
 * bounds, and handed to a camera's list or the shared scene list. Culling reaches both kinds of
 * list through the function table installed when the pools are created. Clearing a list calls
 * Release on its renderers, which returns canvas blocks to the pool, so the pools must exist
 * before the first renderer and outlive the last one.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/FixedSizePool.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
constexpr uint32_t kIntermediatePoolChunkSize = 64 * 1024;
constexpr float kIntermediateTransformTolerance = 0.00001f;

FixedSizePool* s_CanvasBatchPool = nullptr;
FixedSizePool* s_SpritePool = nullptr;
// Created on first use by GetSceneIntermediateRenderers and deleted together with the pools.
IntermediateRenderers* s_SceneIntermediateRenderers = nullptr;

RendererCullData CameraIntermediateCullData(Camera& camera) { return camera.GetIntermediateRenderers().GetCullData(); }
// Reports an empty set while no scene list exists, so that culling does not create one just by
// asking.
RendererCullData SceneIntermediateCullData()
{
    return s_SceneIntermediateRenderers != nullptr ? s_SceneIntermediateRenderers->GetCullData()
                                                   : RendererCullData{nullptr, nullptr, 0};
}
const IntermediateRendererSource kIntermediateSources = {&CameraIntermediateCullData, &SceneIntermediateCullData};

void CreateIntermediatePoolsCallback(void*) { CreateIntermediateRendererPools(); }
void DestroyIntermediatePoolsCallback(void*) { DestroyIntermediateRendererPools(); }
const InitCleanupRegistration s_IntermediateRegistration(&CreateIntermediatePoolsCallback,
                                                         &DestroyIntermediatePoolsCallback, 0);
} // namespace

IntermediateRenderer::IntermediateRenderer()
    : BaseRenderer(kRendererTypeIntermediate), m_MaterialInstanceID(0), m_Layer(0)
{
}

// The derived members are destroyed before the base destructor runs, so a custom property pointer
// into m_Properties would dangle there. A pointer to an external block is left alone.
IntermediateRenderer::~IntermediateRenderer()
{
    m_IsVisible = false;
    if (m_CustomProperties == &m_Properties)
        m_CustomProperties = nullptr;
}

// Fills the transform info by hand, because UpdateTransformInfo does nothing for this kind of
// renderer. The world box is derived here once, from the local box and the matrix.
void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int materialInstanceID,
                                      int layer, uint8_t shadowCastingMode, bool receiveShadows)
{
    m_MaterialInstanceID = materialInstanceID;
    // GetLayerMask shifts 1 by this value, so it has to stay within 0 to 31; 40 and -1 both become
    // layer 0.
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    m_CastShadows = shadowCastingMode;
    m_ReceiveShadows = receiveShadows;
    m_TransformInfo.worldMatrix = matrix;
    m_TransformInfo.transformType = uint32_t(ClassifyMatrixScale(matrix, kIntermediateTransformTolerance));
    m_TransformInfo.localAABB = localBounds;
    m_TransformInfo.worldAABB = TransformAABB(localBounds, matrix);
    BecameVisible();
    // Everything these flags guard was computed above, so nothing is left to refresh.
    m_TransformDirty = false;
    m_BoundsDirty = false;
}

IntermediateRenderers::IntermediateRenderers() : m_Nodes(kMemRenderer), m_Bounds(kMemRenderer) {}

// Appends to both arrays so that index i means the same renderer in each. Layer and world box are
// copied at this moment, so the renderer must already be initialized; later changes to it do not
// reach the list.
void IntermediateRenderers::Add(IntermediateRenderer& renderer)
{
    SceneNode& node = m_Nodes.EmplaceBackSlot();
    node = SceneNode{};
    node.renderer = &renderer;
    node.layer = renderer.GetLayer();
    node.scratchIndex = -1;
    AABB bounds;
    renderer.GetWorldAABB(bounds);
    m_Bounds.push_back(bounds);
}

// With five renderers, Clear(3) releases entries 3 and 4 and keeps 0 to 2. The downcast holds
// because Add accepts nothing but intermediate renderers.
void IntermediateRenderers::Clear(size_t first)
{
    for (size_t i = first; i < m_Nodes.size(); ++i)
        static_cast<IntermediateRenderer*>(m_Nodes[i].renderer)->Release();
    // A first beyond the end must not reach the resize, which would grow the arrays with
    // uninitialized entries.
    if (first < m_Nodes.size())
    {
        m_Nodes.resize_uninitialized(first);
        m_Bounds.resize_uninitialized(first);
    }
}

CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer()
    : m_CanvasSortValue(0), m_VertexBuffer(nullptr), m_IndexBuffer(nullptr), m_Stride(0), m_Declaration(nullptr),
      m_Batches(kMemRenderer)
{
}

// The object was built with placement new, so its destructor is called explicitly before the block
// goes back. The renderer must have come from this pool, and nothing may touch it afterwards.
void CanvasBatchIntermediateRenderer::Release()
{
    this->~CanvasBatchIntermediateRenderer();
    s_CanvasBatchPool->Deallocate(this);
}

// The range is copied but the property block is kept by pointer, so the block has to stay alive
// until the renderer has been drawn.
void CanvasBatchIntermediateRenderer::AddBatch(const DrawBuffersRange& range, const ShaderPropertyBlock* properties)
{
    m_Batches.push_back(Batch{range, properties});
}

// Ignores the subset index and draws the batches in the order they were added, all from one vertex
// stream and one index buffer.
void CanvasBatchIntermediateRenderer::Render(int, const VertexChannelBindings& channels)
{
    GfxDevice& device = *GetGfxDevice();
    const VertexStreamSource stream{m_VertexBuffer, uint32_t(m_Stride)};
    for (const Batch& batch : m_Batches)
    {
        if (batch.properties != nullptr)
            device.SetShaderPropertyBlock(batch.properties);
        device.DrawBuffers(m_IndexBuffer, &stream, 1, &batch.range, 1, m_Declaration, channels);
    }
}

// Returns null when the pools do not exist or give no block. Otherwise the result already belongs
// to a list, so the caller may add batches to it but must not delete it. It starts without batches
// and draws nothing until AddBatch is called.
CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(
    VertexBuffer* vertexBuffer, VertexDeclaration* declaration, int stride, IndexBuffer* indexBuffer,
    const Matrix4x4f& matrix, int canvasSortValue, const AABB& localBounds, int materialInstanceID, int layer,
    uint8_t shadowCastingMode, bool receiveShadows, Camera* camera)
{
    void* block = s_CanvasBatchPool != nullptr ? s_CanvasBatchPool->Allocate(sizeof(CanvasBatchIntermediateRenderer))
                                               : nullptr;
    if (block == nullptr)
        return nullptr;
    CanvasBatchIntermediateRenderer* renderer = new (block) CanvasBatchIntermediateRenderer();
    renderer->m_CanvasSortValue = uint16_t(canvasSortValue);
    renderer->m_VertexBuffer = vertexBuffer;
    renderer->m_IndexBuffer = indexBuffer;
    renderer->m_Stride = stride;
    renderer->m_Declaration = declaration;
    // Has to come before the renderer is added, since the list copies the layer and world box.
    renderer->Initialize(matrix, localBounds, materialInstanceID, layer, shadowCastingMode, receiveShadows);
    AddIntermediateRendererToCameraOrScene(*renderer, camera);
    return renderer;
}

void AddIntermediateRendererToCameraOrScene(IntermediateRenderer& renderer, Camera* camera)
{
    if (camera != nullptr)
        camera->GetIntermediateRenderers().Add(renderer);
    else
        GetSceneIntermediateRenderers().Add(renderer);
}

IntermediateRenderers& GetSceneIntermediateRenderers()
{
    if (s_SceneIntermediateRenderers == nullptr)
        s_SceneIntermediateRenderers = ZentuNew<IntermediateRenderers>(kMemRenderer);
    return *s_SceneIntermediateRenderers;
}

// Empties the list but keeps the object, so later frames can reuse it.
void ClearSceneIntermediateRenderers()
{
    if (s_SceneIntermediateRenderers != nullptr)
        s_SceneIntermediateRenderers->Clear(0);
}

FixedSizePool* GetCanvasBatchIntermediateRendererPool() { return s_CanvasBatchPool; }
FixedSizePool* GetSpriteIntermediateRendererPool() { return s_SpritePool; }

void CreateIntermediateRendererPools()
{
    // The canvas pool stands for the whole set: if it exists, the other pool and the culling
    // source were set up with it.
    if (s_CanvasBatchPool != nullptr)
        return;
    s_CanvasBatchPool = ZentuNew<FixedSizePool>(kMemRenderer, "CanvasBatchIntermediateRenderer",
                                                uint32_t(sizeof(CanvasBatchIntermediateRenderer)),
                                                kIntermediatePoolChunkSize, kMemRenderer);
    // No sprite intermediate renderer is drawn; the pool keeps the set of pools complete.
    s_SpritePool = ZentuNew<FixedSizePool>(kMemRenderer, "SpriteIntermediateRenderer",
                                           uint32_t(sizeof(CanvasBatchIntermediateRenderer)),
                                           kIntermediatePoolChunkSize, kMemRenderer);
    SetIntermediateRendererSource(&kIntermediateSources);
}

// Takes the culling source away first, so it no longer refers to a list about to be deleted. The
// scene list goes before the pools because its destructor releases renderers into them; camera
// lists holding canvas renderers must be empty by then for the same reason.
void DestroyIntermediateRendererPools()
{
    SetIntermediateRendererSource(nullptr);
    if (s_SceneIntermediateRenderers != nullptr)
        ZentuDelete(s_SceneIntermediateRenderers, kMemRenderer);
    s_SceneIntermediateRenderers = nullptr;
    if (s_CanvasBatchPool != nullptr)
        ZentuDelete(s_CanvasBatchPool, kMemRenderer);
    if (s_SpritePool != nullptr)
        ZentuDelete(s_SpritePool, kMemRenderer);
    // Null pointers let the pools be created again and make renderer creation return null until
    // then.
    s_CanvasBatchPool = s_SpritePool = nullptr;
}

/*
 * Creates, draws and frees pooled renderers that each draw one sub-mesh. Creation takes a pool
 * block, constructs the renderer in it, subscribes it to its mesh and hands it to a camera's or
 * the scene's list; Release undoes the construction and returns the block. Single and batched
 * drawing both resolve the mesh through GetIntermediateDrawableMesh, so an installed getter
 * affects both. The pool has to outlive every renderer, because Release uses it without a null
 * check.
 */
#include "Runtime/Meshes/MeshIntermediateRenderer.h"

#include <new>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/FixedSizePool.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Meshes/MeshRenderNodes.h"

namespace
{
FixedSizePool* s_MeshIntermediatePool = nullptr;
DrawableMeshGetter s_DrawableMeshGetter = nullptr;

void CreateMeshIntermediatePoolCallback(void*) { CreateMeshIntermediateRendererPool(); }
void DestroyMeshIntermediatePoolCallback(void*) { DestroyMeshIntermediateRendererPool(); }
// Constructing this static object registers both callbacks, so the pool is made when start-up
// callbacks run and not during static initialization.
const InitCleanupRegistration s_MeshIntermediateRegistration(&CreateMeshIntermediatePoolCallback,
                                                             &DestroyMeshIntermediatePoolCallback, 0);
} // namespace

MeshIntermediateRenderer::MeshIntermediateRenderer() : m_Mesh(nullptr), m_SubMeshIndex(0) {}

MeshIntermediateRenderer::~MeshIntermediateRenderer()
{
    // OnAssetDeleted has already nulled m_Mesh if the mesh went first, so a dead mesh is never
    // asked to remove a listener.
    if (m_Mesh != nullptr)
        m_Mesh->RemoveListener(this);
}

void MeshIntermediateRenderer::Release()
{
    // The object was built with placement new in a pool block, so it is destroyed by hand and its
    // memory goes back to the pool; a plain delete would give the block to the wrong allocator.
    // The caller must not use the renderer afterwards.
    this->~MeshIntermediateRenderer();
    s_MeshIntermediatePool->Deallocate(this);
}

static DrawableMesh* GetIntermediateDrawableMesh(Mesh& mesh)
{
    return s_DrawableMeshGetter != nullptr ? s_DrawableMeshGetter(mesh) : &mesh.GetDrawable();
}

void MeshIntermediateRenderer::Render(int, const VertexChannelBindings& channels)
{
    if (m_Mesh == nullptr)
        return;
    DrawableMesh* drawable = GetIntermediateDrawableMesh(*m_Mesh);
    if (drawable == nullptr)
        return;
    GfxDevice& device = *GetGfxDevice();
    // The properties have to reach the device before the draw that uses them.
    if (m_CustomProperties != nullptr)
        device.SetShaderPropertyBlock(m_CustomProperties);
    DrawMeshSubset(device, channels, *drawable, m_SubMeshIndex);
}

void MeshIntermediateRenderer::RenderBatched(const RenderNodeBatch& batch, const VertexChannelBindings& channels)
{
    DrawMeshRenderNodes(batch, channels,
                        [](const BaseRenderer& renderer, BatchRenderNode& out)
                        {
                            // The cast is unchecked, so a batch passed here may hold only
                            // MeshIntermediateRenderer objects.
                            const MeshIntermediateRenderer& self =
                                static_cast<const MeshIntermediateRenderer&>(renderer);
                            out.mesh = self.m_Mesh != nullptr ? GetIntermediateDrawableMesh(*self.m_Mesh) : nullptr;
                            out.propertyBlock = self.m_CustomProperties;
                            out.staticBatchID = 0;
                            out.excludedFromBatching = false;
                            // False reports a node with nothing to draw: its mesh was deleted, or
                            // the getter answered null.
                            return out.mesh != nullptr;
                        });
}

MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, int materialInstanceID,
                                                         int layer, uint8_t shadowCastingMode, bool receiveShadows,
                                                         int subMeshIndex, Camera* camera)
{
    void* block = s_MeshIntermediatePool != nullptr ? s_MeshIntermediatePool->Allocate(sizeof(MeshIntermediateRenderer))
                                                    : nullptr;
    if (block == nullptr)
        return nullptr;
    const AABB bounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    MeshIntermediateRenderer* renderer = new (block) MeshIntermediateRenderer();
    renderer->m_Mesh = mesh;
    if (mesh != nullptr)
    {
        // Subscribing is what lets OnAssetDeleted clear the raw pointer; without it a mesh deleted
        // before drawing would leave m_Mesh dangling.
        mesh->AddListener(renderer);
        // With 3 sub-meshes, 0 to 2 are kept, while 3 or -1 becomes 0.
        if (subMeshIndex < 0 || uint32_t(subMeshIndex) >= mesh->GetSubMeshCount())
            subMeshIndex = 0;
        renderer->m_SubMeshIndex = subMeshIndex;
    }
    // Initialized before it is added, so the list never receives a renderer without its matrix,
    // bounds and material.
    renderer->Initialize(matrix, bounds, materialInstanceID, layer, shadowCastingMode, receiveShadows);
    AddIntermediateRendererToCameraOrScene(*renderer, camera);
    return renderer;
}

void SetDrawableMeshGetter(DrawableMeshGetter getter) { s_DrawableMeshGetter = getter; }
FixedSizePool* GetMeshIntermediateRendererPool() { return s_MeshIntermediatePool; }

void CreateMeshIntermediateRendererPool()
{
    // A second call keeps the existing pool, since replacing it would strand the blocks already
    // handed out.
    if (s_MeshIntermediatePool == nullptr)
        s_MeshIntermediatePool = ZentuNew<FixedSizePool>(kMemRenderer, "MeshIntermediateRenderer",
                                                         uint32_t(sizeof(MeshIntermediateRenderer)), 64 * 1024,
                                                         kMemRenderer);
}

void DestroyMeshIntermediateRendererPool()
{
    if (s_MeshIntermediatePool != nullptr)
        ZentuDelete(s_MeshIntermediatePool, kMemRenderer);
    // Cleared so that a later creation request returns null instead of using the freed pool, and
    // so that the pool can be created again.
    s_MeshIntermediatePool = nullptr;
}

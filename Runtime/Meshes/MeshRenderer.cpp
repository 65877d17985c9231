/*
 * Keeps a resolved mesh pointer in step with a stored instance ID and draws through it. Awake and
 * SetMeshInstanceID both lead to UpdateCachedMesh, which changes the pointer, the bounds mark and
 * the user-list link together. Messages from the mesh return through static handlers that either
 * mark the bounds dirty or drop the pointer. Drawing has two paths: Render handles one subset,
 * while RenderBatched passes a whole run on with a describer for this class.
 */
#include "Runtime/Meshes/MeshRenderer.h"

#include <algorithm>

#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/MeshRenderNodes.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectTransfer.h"

namespace
{
constexpr TransferMetaFlags kAdditionalStreamsMetaFlags = 0x1;

void HandleMeshRendererMeshChanged(void* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshChanged();
}

void HandleMeshRendererMeshDeleted(void* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}

void InitializeMeshRendererClass()
{
    // Changed bounds and changed data share one handler, because the renderer's only reaction to
    // either is to mark its own bounds dirty.
    RegisterMessageHandler(kClassMeshRenderer, kOnDidModifyMeshBounds, &HandleMeshRendererMeshChanged, 0);
    RegisterMessageHandler(kClassMeshRenderer, kOnDidModifyMesh, &HandleMeshRendererMeshChanged, 0);
    RegisterMessageHandler(kClassMeshRenderer, kOnDidModifyMeshDelete, &HandleMeshRendererMeshDeleted, 0);
}

bool DescribeMeshRendererNode(const BaseRenderer& renderer, BatchRenderNode& out)
{
    // The downcast relies on the run holding only MeshRenderer nodes; RenderBatched is the one
    // place that passes this function on.
    const MeshRenderer& meshRenderer = static_cast<const MeshRenderer&>(renderer);
    Mesh* mesh = meshRenderer.GetCachedMesh();
    if (mesh == nullptr)
        return false;
    out.mesh = &mesh->GetDrawable();
    out.propertyBlock = meshRenderer.GetCustomProperties();
    out.staticBatchID = uint32_t(meshRenderer.GetStaticBatchKey());
    // The additional streams are not part of the merged vertices.
    out.excludedFromBatching = meshRenderer.GetAdditionalVertexStreamsMesh() != nullptr;
    return true;
}
} // namespace

MeshRenderer::MeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeMesh, label, mode), m_MeshUserNode(this), m_CachedMesh(nullptr), m_MeshReference(0),
      m_BatchingDisabled(false)
{
}

template <class TransferFunction> void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // m_MeshReference is not transferred here; it arrives through SetMeshInstanceID.
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kAdditionalStreamsMetaFlags);
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(MeshRenderer)

void MeshRenderer::CleanupBeforeDelete()
{
    // The node is a member of this object, so it has to leave the mesh's list before the object
    // goes away.
    m_MeshUserNode.Unlink();
    m_CachedMesh = nullptr;
    Super::CleanupBeforeDelete();
}

void MeshRenderer::Awake(AwakeMode mode)
{
    Super::Awake(mode);
    UpdateCachedMesh();
}

void MeshRenderer::SetMeshInstanceID(int instanceID)
{
    m_MeshReference = instanceID;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = PPtr<Mesh>(m_MeshReference).Dereference();
    // An unchanged mesh keeps its subset indices, bounds and link, so repeated calls cost only the
    // dereference.
    if (mesh == m_CachedMesh)
        return;
    // The subset indices of a static batch name sub-meshes of the old mesh.
    if (m_CachedMesh != nullptr)
        ClearSubsetIndices();
    m_CachedMesh = mesh;
    MarkBoundsDirty();
    // There is a single node, so it leaves the old mesh's list before it joins the new one. With
    // no new mesh it stays unlinked.
    m_MeshUserNode.Unlink();
    if (mesh != nullptr)
        m_MeshUserNode.LinkTo(mesh->GetUsers());
}

void MeshRenderer::OnMeshChanged()
{
    MarkBoundsDirty();
}

void MeshRenderer::UpdateLocalAABB()
{
    AABB& bounds = m_TransformInfo.localAABB;
    if (m_CachedMesh == nullptr)
    {
        bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    if (GetSubsetIndices().empty())
    {
        bounds = m_CachedMesh->GetLocalAABB();
        return;
    }
    const uint32_t subMeshCount = m_CachedMesh->GetSubMeshCount();
    bool any = false;
    Vector3f minimum(0, 0, 0), maximum(0, 0, 0);
    // Only slots that have both a material and a subset index count. With 3 materials, indices {2,
    // 5, 1} and a mesh of 4 sub-meshes, slot 1 is skipped and the box is the union of sub-meshes 2
    // and 1.
    const int slots = std::min(GetMaterialCount(), int(GetSubsetIndices().size()));
    for (int i = 0; i < slots; ++i)
    {
        // Stored indices may name sub-meshes the mesh no longer has (the draw clamps them).
        const int subset = GetSubsetIndex(i);
        if (subset < 0 || uint32_t(subset) >= subMeshCount)
            continue;
        const AABB& part = m_CachedMesh->GetSubMesh(uint32_t(subset)).localAABB;
        const Vector3f low = part.GetMin(), high = part.GetMax();
        // The first accepted part replaces the zero start values; otherwise the origin would be
        // drawn into every union.
        minimum = any ? Min(minimum, low) : low;
        maximum = any ? Max(maximum, high) : high;
        any = true;
    }
    // Converts corners to centre and half size: (0,0,0) and (4,2,2) give centre (2,1,1) and extent
    // (2,1,1).
    bounds =
        any ? AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void MeshRenderer::Render(int subsetIndex, const VertexChannelBindings& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    GfxDevice& device = *GetGfxDevice();
    if (m_CustomProperties != nullptr)
        device.SetShaderPropertyBlock(m_CustomProperties);
    Mesh* additional = GetAdditionalVertexStreamsMesh();
    if (additional == nullptr)
    {
        DrawMeshSubset(device, channels, m_CachedMesh->GetDrawable(), subsetIndex);
        return;
    }
    // With a second mesh the streams are prepared here from both meshes for the channels the
    // shader reads; if that fails, the subset is not drawn.
    MeshBuffers buffers;
    if (m_CachedMesh->PrepareVertexStreams(buffers, channels.sourceMask, additional))
        DrawPreparedSubMesh(device, buffers, m_CachedMesh->GetDrawable(), channels, subsetIndex);
}

void MeshRenderer::RenderBatched(const RenderNodeBatch& batch, const VertexChannelBindings& channels)
{
    DrawMeshRenderNodes(batch, channels, &DescribeMeshRendererNode);
}

int MeshRenderer::GetStaticBatchKey() const
{
    // Both conditions matter: a renderer with a mesh but no subset indices reports 0, as does one
    // without a mesh.
    return m_CachedMesh != nullptr && !GetSubsetIndices().empty() ? m_CachedMesh->GetInstanceID() : 0;
}

int MeshRenderer::GetMeshKey() const
{
    return m_CachedMesh != nullptr ? int(m_CachedMesh->GetMeshID()) : 0;
}

void AttachMeshRendererClass()
{
    AttachClassImplementation(kClassMeshRenderer, {&ProduceClassInstance<MeshRenderer>, int(sizeof(MeshRenderer)),
                                                   &InitializeMeshRendererClass, nullptr, nullptr});
}

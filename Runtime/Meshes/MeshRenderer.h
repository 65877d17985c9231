#pragma once
// MeshRenderer (class ID 23, renderer type 1): draws the mesh its MeshFilter names with the renderer's
// materials, one sub-mesh per material slot, optionally together with the vertex streams of a second
// mesh (m_AdditionalVertexStreams). It joins the mesh's user list while it holds the mesh, so it hears
// "OnDidModifyMesh" and "OnDidModifyMeshBounds" (its bounds are recomputed) and "OnDidModifyMeshDelete"
// (it forgets the mesh and draws nothing).
//
// Main thread. Serialized: Renderer's fields, then "m_AdditionalVertexStreams" (PPtr<Mesh>).
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ObjectUserList.h"
#include "Runtime/Objects/Renderer/Renderer.h"

class MeshRenderer : public Renderer
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(MeshRenderer, Renderer)

public:
    MeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassMeshRenderer; }
    // Leaves the mesh's user list, then the Renderer clean-up.
    void CleanupBeforeDelete() override;
    void Awake(AwakeMode mode) override;

    // Local bounds: zero without a mesh; the mesh's bounds without subset indices; else the union of
    // the sub-meshes the material slots draw (indices past the mesh's sub-meshes are left out).
    void UpdateLocalAABB() override;
    bool CanRenderBatched() const override { return !m_BatchingDisabled; }
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    // The run through the dynamic batching of mesh render nodes.
    void RenderBatched(const RenderNodeBatch& batch, const VertexChannelBindings& channels) override;
    // The mesh's instance ID for a statically batched renderer (it has subset indices), else 0.
    int GetStaticBatchKey() const override;
    int GetMeshKey() const override;

    // Stores the reference (from the MeshFilter) and resolves it.
    void SetMeshInstanceID(int instanceID);
    int GetMeshInstanceID() const { return m_MeshReference; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetAdditionalVertexStreamsMesh() const { return m_AdditionalVertexStreams.Dereference(); }
    void SetAdditionalVertexStreams(Mesh* mesh)
    {
        m_AdditionalVertexStreams = PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0);
    }
    // Set by a tree component while it feeds its own wind values.
    void SetBatchingDisabled(bool disabled) { m_BatchingDisabled = disabled; }

    // Resolves the reference; a new mesh drops the subset indices of static batching, marks the
    // bounds and moves the user link to the new mesh.
    void UpdateCachedMesh();
    // The mesh went away: forget it (the mesh unlinked the node already).
    void OnMeshDeleted() { m_CachedMesh = nullptr; }
    // The mesh changed its data or bounds.
    void OnMeshChanged();

private:
    ObjectUserNode m_MeshUserNode;
    Mesh* m_CachedMesh;
    int32_t m_MeshReference;
    PPtr<Mesh> m_AdditionalVertexStreams;
    bool m_BatchingDisabled;
};

ZENTU_OBJECT_CLASS_TRAITS(MeshRenderer)

void AttachMeshRendererClass();

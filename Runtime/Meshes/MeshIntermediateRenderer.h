#pragma once
// MeshIntermediateRenderer: an intermediate renderer that draws one sub-mesh of a mesh for a frame
// (terrain details and trees). It listens to the mesh: a mesh deleted before rendering leaves it
// without a mesh, drawing nothing and never batched.
//
// Main thread only. Objects come from the "MeshIntermediateRenderer" block pool (start-up to shutdown).
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"

class DrawableMesh;

class MeshIntermediateRenderer final : public IntermediateRenderer, public MeshListener
{
public:
    MeshIntermediateRenderer();
    // Leaves the mesh's listener list first.
    ~MeshIntermediateRenderer() override;

    void Release() override;
    // Nothing without a mesh; applies the renderer's own properties when set, then draws the sub-mesh.
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    // The run through the dynamic batching of mesh render nodes.
    void RenderBatched(const RenderNodeBatch& batch, const VertexChannelBindings& channels) override;
    bool CanRenderBatched() const override { return m_Mesh != nullptr; }
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    Mesh* GetMesh() const override { return m_Mesh; }
    void OnAssetDeleted() override { m_Mesh = nullptr; }
    void OnAssetBoundsChanged() override {}

private:
    friend MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f&, Mesh*, int, int, uint8_t, bool,
                                                                    int, Camera*);
    Mesh* m_Mesh;
    int32_t m_SubMeshIndex;
};

// Bounds from the mesh (a zero box without one); a sub-mesh index outside the mesh's sub-meshes
// becomes 0. Added to the camera's list, or the scene-level list without a camera. Null only when the
// pool does not exist.
MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, int materialInstanceID,
                                                         int layer, uint8_t shadowCastingMode, bool receiveShadows,
                                                         int subMeshIndex, Camera* camera);

// Replaces the device-side drawing form of a mesh (tests install fakes); without a getter the mesh's
// own (Mesh::GetDrawable) is used, and a getter answering null draws nothing.
typedef DrawableMesh* (*DrawableMeshGetter)(Mesh& mesh);
void SetDrawableMeshGetter(DrawableMeshGetter getter);

FixedSizePool* GetMeshIntermediateRendererPool();
void CreateMeshIntermediateRendererPool();
void DestroyMeshIntermediateRendererPool();

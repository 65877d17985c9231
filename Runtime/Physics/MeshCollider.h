#pragma once
// MeshCollider: a collider shaped by a Mesh, as its convex hull (m_Convex) or its triangles. It shares
// the collision meshes the Mesh caches for itself whenever the transform's scale is a plain per-axis
// scale, and cooks its own, with the scale baked into the vertices, when the scale is skewed or
// mirrored or the mesh's cache is stale. Triangles collide only on static and kinematic actors and
// never as a trigger: such a collider gets no shape, and the next physics step logs why.
//
// Main thread only.
#include "Runtime/Objects/ObjectUserList.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"

class Mesh;

class MeshCollider : public Collider
{
    // Serialized (layout version 2) after the collider's fields: m_Convex, alignment, m_Mesh. m_Mesh
    // and the material are remapped.
    ZENTU_DECLARE_OBJECT_TRANSFERS(MeshCollider, Collider)

public:
    MeshCollider(MemoryLabel label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassMeshCollider; }
    void Awake(AwakeMode mode) override;
    // Takes the mesh filter's mesh when none is set; not convex.
    void Reset() override;
    void CleanupBeforeDelete() override;

    void Create(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(uint32_t changeMask) override;
    void SetIsTrigger(bool trigger) override;
    const char* GetCollisionMeshName() const override;

    // A concave collider cannot become a trigger, nor a trigger concave (logged, unchanged).
    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    // Re-created (when active) only when the mesh differs from the one last built.
    void SetSharedMesh(int meshInstanceID);
    int GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    Mesh* GetSharedMesh() const;
    // True when the shape's kit mesh is the Mesh's cached one (never released by the collider).
    bool UsesSharedMesh() const { return m_UsesSharedMesh; }

    static void InitializeClass();

private:
    // The kit mesh for the current scale (convex or triangle by m_Convex) and the scale to put on it;
    // null when the mesh is missing, empty or cannot be cooked.
    PxBase* GetCollisionData(Vector3f& scale);
    void FinalizeMeshCreate(PxBase* data, const Rigidbody* ignoredBody, const Vector3f& scale);
    void ReleaseOwnMesh(PxBase* mesh);
    bool ActiveInHierarchy();

    bool m_Convex = false;
    bool m_UsesSharedMesh = false;
    PPtr<Mesh> m_Mesh;
    int m_BuiltMesh = 0;
    ObjectUserNode m_MeshUser;
    PendingColliderError m_PendingError;
};

ZENTU_OBJECT_CLASS_TRAITS(MeshCollider)

void AttachMeshColliderClass();

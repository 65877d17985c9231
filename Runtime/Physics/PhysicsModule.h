#pragma once
// PhysicsModule: the physics side of IPhysics (Runtime/Player/IPhysics.h), through which networking,
// audio, particles, scripting, skinning, terrain and meshes reach physics without depending on it.
// It holds no data; one instance (label "Physics") is published while the physics kit runs:
// CreatePhysicsModule at the kit's start-up, DestroyPhysicsModule at its clean-up.
//
// Main thread.
#include "Runtime/Player/IPhysics.h"

class PhysicsModule : public IPhysics
{
public:
    void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) override;
    void GetRigidbodyState(Rigidbody& body, RigidbodyState& state) override;
    Vector3f GetRigidbodyVelocity(Rigidbody& body) override;
    Vector3f GetGravity() override;
    void SetCapsuleHeight(CapsuleCollider& collider, float height) override;
    void* CollisionToScripting(const ContactReportRecord& report) override;
    int GetColliderMaterialID(Collider& collider) override;
    int GetMeshColliderMeshID(MeshCollider& collider) override;
    PxBase* CreateCollisionMesh(Mesh& mesh, CollisionMeshKind kind, const Matrix4x4f& transform,
                                uint32_t transformType) override;
    void CookCollisionMesh(Mesh& mesh, CollisionMeshKind kind, int targetPlatform,
                           dynamic_array<uint8_t>& output) override;
    // Hands the skinned stream to the cloth (Cloth::UpdateFromSkinning), then writes back when asked.
    void UpdateClothFromSkinnedMesh(Object* cloth, const void* positions, const void* normals, const void* tangents,
                                    size_t stride, bool writeBack) override;
    void ReleaseObject(PxBase* object) override;
    PxBase* CreateHeightField(const PxHeightFieldDesc& desc) override;
    void ReleaseTriangleMesh(PxBase* mesh) override;
    void ReleaseConvexMesh(PxBase* mesh) override;
    PxBase* CreateMeshFromCookedData(CollisionMeshKind kind, const void* bytes, size_t byteCount) override;
    void FreeCookedData(void* block) override;
};

// Publish and withdraw the module (SetPhysicsModule).
void CreatePhysicsModule();
void DestroyPhysicsModule();

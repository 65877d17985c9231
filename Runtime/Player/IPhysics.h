#pragma once
// IPhysics: the physics module (PhysicsModule) as other subsystems reach it without depending on
// physics: rigid-body state for network synchronisation, velocities for audio, gravity for particles,
// the managed collision object of a script message, cloth fed by skinning, and the kit's collision
// meshes and height fields. The physics module publishes its instance through SetPhysicsModule
// (ModuleInterfaces.h); while it is absent the pointer is null and callers skip physics.
//
// The slots keep this order. The defaults answer none, as an absent module does, so a test can stand
// in for the module with only the slots it needs.
//
// Main thread; collision meshes may also be cooked on the loading thread for a mesh nobody else sees.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class CapsuleCollider;
class Collider;
class Matrix4x4f;
class Mesh;
class MeshCollider;
class Object;
class PxBase;
class Rigidbody;
struct ContactReportRecord;
struct PxHeightFieldDesc;

// A body's state as network synchronisation sends it, in this order, packed.
struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

class IPhysics
{
public:
    enum CollisionMeshKind
    {
        kTriangleCollisionMesh = 0,
        kConvexCollisionMesh = 1
    };

    IPhysics() = default;
    IPhysics(const IPhysics&) = delete;
    IPhysics& operator=(const IPhysics&) = delete;
    virtual ~IPhysics() = default;

    virtual void SetRigidbodyState(Rigidbody& /*body*/, const RigidbodyState& /*state*/) {}
    virtual void GetRigidbodyState(Rigidbody& /*body*/, RigidbodyState& /*state*/) {}
    virtual Vector3f GetRigidbodyVelocity(Rigidbody& /*body*/) { return Vector3f::zero; }
    virtual Vector3f GetGravity() { return Vector3f::zero; }
    virtual void SetCapsuleHeight(CapsuleCollider& /*collider*/, float /*height*/) {}
    // The managed "Collision" object of a contact report; null without scripting.
    virtual void* CollisionToScripting(const ContactReportRecord& /*report*/) { return nullptr; }
    virtual int GetColliderMaterialID(Collider& /*collider*/) { return 0; }
    virtual int GetMeshColliderMeshID(MeshCollider& /*collider*/) { return 0; }
    // Cooks a kit collision mesh of kind from the mesh's vertices and triangles, transformed by
    // transform unless transformType is 0 (bit 4: the transform mirrors); null on failure.
    virtual PxBase* CreateCollisionMesh(Mesh& /*mesh*/, CollisionMeshKind /*kind*/, const Matrix4x4f& /*transform*/,
                                        uint32_t /*transformType*/)
    {
        return nullptr;
    }
    // The cooked bytes of the mesh for a target platform; emptied on failure.
    virtual void CookCollisionMesh(Mesh& /*mesh*/, CollisionMeshKind /*kind*/, int /*targetPlatform*/,
                                   dynamic_array<uint8_t>& output)
    {
        output.clear();
    }
    virtual void UpdateClothFromSkinnedMesh(Object* /*cloth*/, const void* /*positions*/, const void* /*normals*/,
                                            const void* /*tangents*/, size_t /*stride*/, bool /*writeBack*/)
    {
    }
    virtual void ReleaseObject(PxBase* /*object*/) {}
    // A kit height field (PxHeightField) from terrain samples; null when the kit refuses them.
    virtual PxBase* CreateHeightField(const PxHeightFieldDesc& /*desc*/) { return nullptr; }
    // Release a mesh cooked above (or made from cooked data); null is ignored.
    virtual void ReleaseTriangleMesh(PxBase* /*mesh*/) {}
    virtual void ReleaseConvexMesh(PxBase* /*mesh*/) {}
    // The kit mesh of kind made from cooked bytes, which the caller keeps; null when the kit refuses them.
    virtual PxBase* CreateMeshFromCookedData(CollisionMeshKind /*kind*/, const void* /*bytes*/, size_t /*byteCount*/)
    {
        return nullptr;
    }
    // Frees a block handed out with the global new; null is ignored.
    virtual void FreeCookedData(void* /*block*/) {}
};

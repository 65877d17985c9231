#pragma once
// IPhysics: the physics module (PhysicsModule): collision data of meshes and the managed collision records.
// The core only tests the registered pointer for null (ModuleInterfaces.h); the module adds the
// operations its callers need when it is built.
//
// Collision meshes: the mesh's collision cache (Runtime/Meshes/MeshCollisionCache.h) asks the module
// to cook and release the kit's convex and triangle meshes; the defaults answer none, as an absent
// module does. Main thread, and the loading thread for meshes prebuilt after reading.
#include <cstddef>
#include <cstdint>

class Matrix4x4f;
class Mesh;
class PxBase;

class IPhysics
{
public:
    enum CollisionMeshKind
    {
        kTriangleCollisionMesh = 0,
        kConvexCollisionMesh = 1
    };

    virtual ~IPhysics() = default;

    // Cooks a kit collision mesh of kind from the mesh's vertices and triangles transformed by
    // transform; null on failure.
    virtual PxBase* CreateCollisionMesh(Mesh& /*mesh*/, CollisionMeshKind /*kind*/, const Matrix4x4f& /*transform*/,
                                        uint32_t /*flags*/)
    {
        return nullptr;
    }
    // Release a mesh cooked above (or made from cooked data); null is ignored.
    virtual void ReleaseConvexMesh(PxBase* /*mesh*/) {}
    virtual void ReleaseTriangleMesh(PxBase* /*mesh*/) {}
    // The kit mesh of kind made from cooked bytes; null when the kit refuses them.
    virtual PxBase* CreateMeshFromCookedData(CollisionMeshKind /*kind*/, const void* /*bytes*/, size_t /*byteCount*/)
    {
        return nullptr;
    }
};

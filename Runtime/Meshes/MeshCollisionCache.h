#pragma once
// MeshCollisionCache: the physics kit's convex and triangle collision meshes cooked from one mesh,
// shared by every collider that uses the mesh unscaled. They are cooked through the physics module
// (IPhysics, reached through GetPhysicsModule) on first request, after loading when the mesh's usage
// flags ask for them, or made from baked data; they are released with the mesh.
//
// Once a collision mesh exists, any change of the mesh's vertices or indices marks the cache dirty
// for good: the cached meshes are not rebuilt, and colliders made afterwards cook their own.
// A request on a mesh whose CPU vertices were released (an unreadable mesh after upload) answers
// none: there is nothing left to cook from.
//
// Main thread; the prebuild after reading runs on the loading thread before anyone else sees the
// mesh. Without a physics module every request answers none and nothing is cached.
class Mesh;
class PxBase;

class MeshCollisionCache
{
public:
    // Mesh usage flags read here.
    enum
    {
        kPrebakeConvexMesh = 2,
        kPrebakeTriangleMesh = 4
    };

    MeshCollisionCache() = default;
    ~MeshCollisionCache();
    MeshCollisionCache(const MeshCollisionCache&) = delete;
    MeshCollisionCache& operator=(const MeshCollisionCache&) = delete;

    // The cached mesh, cooked (identity transform, flags 0) and cached when missing; a failed cook
    // leaves the kind empty for the next request to try again.
    PxBase* GetConvexMesh(Mesh& mesh);
    PxBase* GetTriangleMesh(Mesh& mesh);
    // Cooks the kinds the usage flags ask for that are missing.
    void PrebakeForUsageFlags(Mesh& mesh, int usageFlags);
    // Stores meshes made from baked data (either may be null), releasing what was cached.
    void SetBakedMeshes(PxBase* convexMesh, PxBase* triangleMesh);
    // Sets the dirty flag when either collision mesh exists.
    void MarkDirty();
    // Releases both meshes through the physics module and clears them; the dirty flag stays.
    void Release();

    bool IsDirty() const { return m_Dirty; }
    PxBase* PeekConvexMesh() const { return m_ConvexMesh; }
    PxBase* PeekTriangleMesh() const { return m_TriangleMesh; }

private:
    PxBase* m_ConvexMesh = nullptr;
    PxBase* m_TriangleMesh = nullptr;
    bool m_Dirty = false;
};

/*
 * Cooks a mesh's collision shapes on demand through the physics module and keeps at most one of
 * each kind; the getters, the prebake and the baked-data path all fill the same two pointers,
 * which Release hands back.
 */
#include "Runtime/Meshes/MeshCollisionCache.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/IPhysics.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
PxBase* Cook(Mesh& mesh, IPhysics::CollisionMeshKind kind)
{
    IPhysics* physics = GetPhysicsModule();
    // An unreadable mesh releases its CPU vertices after upload; cooking would read a freed block.
    if (physics == nullptr || !mesh.HasCPUVertices())
        return nullptr;
    Matrix4x4f identity;
    identity.SetIdentity();
    return physics->CreateCollisionMesh(mesh, kind, identity, 0);
}
} // namespace

MeshCollisionCache::~MeshCollisionCache()
{
    Release();
}

PxBase* MeshCollisionCache::GetConvexMesh(Mesh& mesh)
{
    if (m_ConvexMesh == nullptr)
        m_ConvexMesh = Cook(mesh, IPhysics::kConvexCollisionMesh);
    return m_ConvexMesh;
}

PxBase* MeshCollisionCache::GetTriangleMesh(Mesh& mesh)
{
    if (m_TriangleMesh == nullptr)
        m_TriangleMesh = Cook(mesh, IPhysics::kTriangleCollisionMesh);
    return m_TriangleMesh;
}

void MeshCollisionCache::PrebakeForUsageFlags(Mesh& mesh, int usageFlags)
{
    // The flags are independent bits: 6 cooks both kinds, 4 only the triangle mesh.
    if ((usageFlags & kPrebakeConvexMesh) != 0)
        GetConvexMesh(mesh);
    if ((usageFlags & kPrebakeTriangleMesh) != 0)
        GetTriangleMesh(mesh);
}

void MeshCollisionCache::SetBakedMeshes(PxBase* convexMesh, PxBase* triangleMesh)
{
    // Release runs before the pointers are stored, so the arguments must not be the meshes already
    // cached here.
    Release();
    m_ConvexMesh = convexMesh;
    m_TriangleMesh = triangleMesh;
}

void MeshCollisionCache::MarkDirty()
{
    // With nothing cooked yet the flag stays clear, because a later cook reads the edited
    // vertices.
    if (m_ConvexMesh != nullptr || m_TriangleMesh != nullptr)
        m_Dirty = true;
}

void MeshCollisionCache::Release()
{
    if (m_ConvexMesh == nullptr && m_TriangleMesh == nullptr)
        return;
    IPhysics* physics = GetPhysicsModule();
    if (physics != nullptr)
    {
        // One of the two may be null here; the early return needs both null.
        physics->ReleaseConvexMesh(m_ConvexMesh);
        physics->ReleaseTriangleMesh(m_TriangleMesh);
    }
    m_ConvexMesh = nullptr;
    m_TriangleMesh = nullptr;
}

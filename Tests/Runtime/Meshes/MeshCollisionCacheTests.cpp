/*
 * Checks when a mesh asks the physics module for collision meshes, when it reuses one and when it
 * gives them back. FakePhysics is installed as the module and keeps lists of creations and
 * releases; the tests drive a small mesh and read those lists. The module has to stay installed
 * until the meshes are deleted, since the releases go through it.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/IPhysics.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"

namespace
{
// A physics module that hands out numbered fake kit meshes and records what it was asked.
class FakePhysics : public IPhysics
{
public:
    PxBase* CreateCollisionMesh(Mesh& mesh, CollisionMeshKind kind, const Matrix4x4f&, uint32_t) override
    {
        // Recorded before the failure check, so a refused request counts as well.
        created.push_back({kind, mesh.GetVertexCount()});
        if (fail)
            return nullptr;
        // The running count serves as the pointer: the first mesh is 1, the second 2. The values
        // are distinct and non-null, and must not be dereferenced.
        return reinterpret_cast<PxBase*>(uintptr_t(created.size()));
    }
    void ReleaseConvexMesh(PxBase* mesh) override
    {
        if (mesh != nullptr)
            released.push_back(mesh);
    }
    void ReleaseTriangleMesh(PxBase* mesh) override
    {
        if (mesh != nullptr)
            released.push_back(mesh);
    }

    struct Request
    {
        CollisionMeshKind kind;
        uint32_t vertexCount;
    };
    std::vector<Request> created;
    std::vector<PxBase*> released;
    bool fail = false;
};

class MeshCollisionCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetPhysicsModule(&m_Physics);
        m_Mesh = NewMesh();
        std::vector<Vector3f> positions(3, Vector3f::one);
        m_Mesh->SetVertices(positions.data(), 3);
        const uint32_t triangle[] = {0, 1, 2};
        m_Mesh->SetTrianglesChecked(triangle, 3, 0, kPrimitiveTriangles);
    }
    void TearDown() override
    {
        // Null when a test has already deleted the mesh itself.
        if (m_Mesh != nullptr)
            DeleteObject(m_Mesh);
        SetPhysicsModule(nullptr);
    }

    FakePhysics m_Physics;
    Mesh* m_Mesh = nullptr;
};
} // namespace

TEST_F(MeshCollisionCacheTest, DirtyOnlyOnceACollisionMeshExists)
{
    std::vector<Vector3f> four(4, Vector3f::zero);
    ASSERT_TRUE(m_Mesh->SetVertices(four.data(), 4));
    // The vertices changed, but there is no collision mesh yet that could be out of date.
    EXPECT_FALSE(m_Mesh->GetCollisionCache().IsDirty());
    ASSERT_NE(m_Mesh->GetTriangleCollisionMesh(), nullptr);
    ASSERT_EQ(m_Physics.created.size(), 1u);
    EXPECT_EQ(m_Physics.created[0].vertexCount, 4u); // built from the new data
    EXPECT_EQ(m_Physics.created[0].kind, IPhysics::kTriangleCollisionMesh);

    EXPECT_EQ(m_Mesh->GetTriangleCollisionMesh(), m_Mesh->GetTriangleCollisionMesh());
    EXPECT_EQ(m_Physics.created.size(), 1u);

    ASSERT_TRUE(m_Mesh->SetVertices(four.data(), 4));
    EXPECT_TRUE(m_Mesh->GetCollisionCache().IsDirty());
    // The cached mesh is not rebuilt and the flag stays.
    EXPECT_NE(m_Mesh->GetTriangleCollisionMesh(), nullptr);
    EXPECT_EQ(m_Physics.created.size(), 1u);
}

TEST_F(MeshCollisionCacheTest, FailedCookRetriesAndUsageFlagsPrebake)
{
    m_Physics.fail = true;
    EXPECT_EQ(m_Mesh->GetConvexCollisionMesh(), nullptr);
    m_Physics.fail = false;
    EXPECT_NE(m_Mesh->GetConvexCollisionMesh(), nullptr);
    // A failed cook is not remembered: the second call asks again, so there are two requests.
    EXPECT_EQ(m_Physics.created.size(), 2u);

    Mesh* loaded = NewMesh();
    std::vector<Vector3f> positions(3, Vector3f::one);
    loaded->SetVertices(positions.data(), 3);
    loaded->SetMeshUsageFlags(MeshCollisionCache::kPrebakeConvexMesh | MeshCollisionCache::kPrebakeTriangleMesh);
    loaded->PrepareAfterRead();
    // Peek returns what is cached without building it, so both must have been made by
    // PrepareAfterRead.
    EXPECT_NE(loaded->GetCollisionCache().PeekConvexMesh(), nullptr);
    EXPECT_NE(loaded->GetCollisionCache().PeekTriangleMesh(), nullptr);
    DeleteObject(loaded);
    // Both releases belong to loaded; the convex mesh of m_Mesh is still alive here.
    EXPECT_EQ(m_Physics.released.size(), 2u);
}

TEST_F(MeshCollisionCacheTest, ReleasedWithTheMesh)
{
    PxBase* convex = m_Mesh->GetConvexCollisionMesh();
    PxBase* triangle = m_Mesh->GetTriangleCollisionMesh();
    DeleteObject(m_Mesh);
    m_Mesh = nullptr;
    // Each is released once, convex before triangle.
    EXPECT_EQ(m_Physics.released, (std::vector<PxBase*>{convex, triangle}));
}

TEST_F(MeshCollisionCacheTest, MeshWithoutCPUVerticesAnswersNone)
{
    // With no vertices left in CPU memory there is nothing to cook, so the module is not even
    // asked.
    m_Mesh->SetIsReadable(false);
    m_Mesh->ReleaseCPUVertices();
    EXPECT_EQ(m_Mesh->GetConvexCollisionMesh(), nullptr);
    EXPECT_EQ(m_Mesh->GetTriangleCollisionMesh(), nullptr);
    EXPECT_TRUE(m_Physics.created.empty());
}

TEST_F(MeshCollisionCacheTest, NoPhysicsModuleAnswersNone)
{
    SetPhysicsModule(nullptr);
    EXPECT_EQ(m_Mesh->GetConvexCollisionMesh(), nullptr);
    EXPECT_TRUE(m_Physics.created.empty());
}

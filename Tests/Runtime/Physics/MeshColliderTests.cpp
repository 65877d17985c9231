// Mesh colliders: shared and baked collision meshes, the concave rules and their reports.
#include <cmath>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// The axis must already have unit length, since it is scaled by the sine of half the angle and
// nothing normalises it; the angle is in radians. A turn of 0.7 about (0, 1, 0) gives about (0,
// 0.343, 0, 0.939).
Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

// A bumpy 10 × 10 floor (a 5 × 5 grid) facing up.
Mesh* MakeFloor()
{
    // The caller owns the mesh returned here and must destroy it, as the fixture does for its own
    // and one test does for a second floor.
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    // Six points a side, 2 units apart, run from -5 to 5, with x fastest, so a point's index is z
    // * 6 + x. Heights alternate between 0 and 0.1 like a chessboard; the first point is (-5, 0,
    // -5).
    for (int z = 0; z <= 5; ++z)
        for (int x = 0; x <= 5; ++x)
            positions.push_back(Vector3f(x * 2.0f - 5.0f, ((x + z) % 2) * 0.1f, z * 2.0f - 5.0f));
    for (int z = 0; z < 5; ++z)
    {
        for (int x = 0; x < 5; ++x)
        {
            // a and b are neighbours along x, and c and d are the same pair one row further in z.
            // For x = 2, z = 1 they are 8, 9, 14 and 15.
            uint32_t a = z * 6 + x, b = a + 1, c = a + 6, d = c + 1;
            // The order a, c, b makes (c - a) × (b - a) point along +y, so the triangles face up.
            // Reversing it would turn the floor over and break the casts from above. The 25 cells
            // give 50 triangles, and the face index test relies on this cell order.
            for (uint32_t i : {a, c, b, b, c, d})
                indices.push_back(i);
        }
    }
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Awake(kAwakeAddedFromCode);
    mesh->SetName("Floor");
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    return mesh;
}

class MeshColliderTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        m_Mesh = MakeFloor();
    }
    // The floor outlives the base class's tear-down and goes last. The null check serves the test
    // that destroys the mesh itself and clears the pointer.
    void TearDown() override
    {
        PhysicsTest::TearDown();
        if (m_Mesh != nullptr)
            DestroyObjectImmediate(m_Mesh);
    }
    // Convexity is chosen before the mesh is assigned, so the collider already knows which kind of
    // collision mesh it needs when the mesh arrives. The mesh is passed by instance ID, and the
    // game object must have no need of an earlier MeshCollider.
    MeshCollider& AddCollider(GameObject& gameObject, bool convex = false)
    {
        AddComponentsByNames(gameObject, "MeshCollider", nullptr);
        MeshCollider& collider = Get<MeshCollider>(gameObject);
        collider.SetConvex(convex);
        collider.SetSharedMesh(m_Mesh->GetInstanceID());
        return collider;
    }
    // The collider must have a shape, so tests assert that first. The kit's geometry getter
    // returns false for a shape of another type, which is how a triangle shape is told from a
    // convex one.
    PxMeshScale ShapeScale(MeshCollider& collider)
    {
        PxTriangleMeshGeometry triangles;
        if (collider.GetShape()->getTriangleMeshGeometry(triangles))
            return triangles.scale;
        PxConvexMeshGeometry convex;
        collider.GetShape()->getConvexMeshGeometry(convex);
        return convex.scale;
    }
    // Both kinds of kit mesh derive from PxBase, so one return type serves for pointer comparison.
    // A caller that needs more casts down to the kind it asked for through the convex flag.
    PxBase* ShapeMesh(MeshCollider& collider)
    {
        PxTriangleMeshGeometry triangles;
        if (collider.GetShape()->getTriangleMeshGeometry(triangles))
            return triangles.triangleMesh;
        PxConvexMeshGeometry convex;
        collider.GetShape()->getConvexMeshGeometry(convex);
        return convex.convexMesh;
    }
    Mesh* m_Mesh = nullptr;
};

TEST_F(MeshColliderTest, PlainScalesShareTheMeshesCachedMesh)
{
    struct Case
    {
        Vector3f scale;
        bool rotated;
    };
    // A uniform scale comes out the same whichever way the object is turned, so it may be rotated;
    // the uneven scale is tried without a rotation. In both cases the scale can stay on the
    // shape's geometry and the vertices need no change.
    const Case cases[] = {{Vector3f(2, 2, 2), true}, {Vector3f(2, 1, 1), false}};
    for (const Case& c : cases)
    {
        GameObject& floor = MakeObject("Floor", {});
        floor.GetTransform().SetLocalScale(c.scale);
        if (c.rotated)
            floor.GetTransform().SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.7f));
        MeshCollider& collider = AddCollider(floor);
        ASSERT_NE(collider.GetShape(), nullptr);
        EXPECT_TRUE(collider.UsesSharedMesh());
        // Comparing pointers proves that the very same kit mesh is used, not merely an equal one.
        EXPECT_EQ(ShapeMesh(collider), m_Mesh->GetTriangleCollisionMesh());
        EXPECT_EQ(ShapeScale(collider).scale, PxVec3(c.scale.x, c.scale.y, c.scale.z));
    }
}

TEST_F(MeshColliderTest, MirroredAndSkewedScalesBakeAMeshOfTheirOwnAndReleaseIt)
{
    GameObject& mirrored = MakeObject("Mirrored", {});
    // A negative factor mirrors the mesh, so the collider puts the scale into vertices of its own
    // and leaves the shape's scale at 1. Applying it in both places would scale the mesh twice.
    mirrored.GetTransform().SetLocalScale(Vector3f(-2, 1, 1));
    MeshCollider& first = AddCollider(mirrored);
    ASSERT_NE(first.GetShape(), nullptr);
    EXPECT_FALSE(first.UsesSharedMesh());
    EXPECT_EQ(ShapeScale(first).scale, PxVec3(1, 1, 1));
    PxTriangleMesh* baked = static_cast<PxTriangleMesh*>(ShapeMesh(first));
    EXPECT_NE(baked, m_Mesh->GetCollisionCache().PeekTriangleMesh());
    // The floor's first point has x = -5, and the mirrored scale of -2 turns it into 10, which
    // shows that the scale is in the baked vertices.
    EXPECT_EQ(baked->getVertices()[0].x, 10.0f);

    // A rotated child under a non-uniform parent: skewed.
    GameObject& parent = MakeObject("Parent", {});
    parent.GetTransform().SetLocalScale(Vector3f(3, 1, 1));
    GameObject& child = MakeObject("Child", {});
    child.GetTransform().SetParent(&parent.GetTransform());
    // The child's turned axes are stretched by 3 along the parent's x and are no longer at right
    // angles, so a rotation and a scale along the child's own axes cannot describe the result.
    child.GetTransform().SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.5f));
    MeshCollider& skewed = AddCollider(child, true);
    ASSERT_NE(skewed.GetShape(), nullptr);
    EXPECT_FALSE(skewed.UsesSharedMesh());
    PxConvexMesh* own = static_cast<PxConvexMesh*>(ShapeMesh(skewed));
    // The shape and the collider each hold the baked hull; re-creation lets go of both.
    EXPECT_EQ(own->getReferenceCount(), 2u);
    PxTriangleMesh* shared = static_cast<PxTriangleMesh*>(m_Mesh->GetTriangleCollisionMesh());
    // The count is taken before the convex collider is set again and compared afterwards: letting
    // go of its own hull must not add or drop a reference on the mesh's shared triangle mesh. The
    // pointer to the old hull is not read after that call, because the hull may be gone.
    PxU32 sharedReferences = shared->getReferenceCount();
    skewed.SetConvex(true);
    EXPECT_NE(ShapeMesh(skewed), nullptr);
    EXPECT_EQ(shared->getReferenceCount(), sharedReferences);
}

TEST_F(MeshColliderTest, AConcaveColliderUnderADynamicBodyIsReportedByTheNextStep)
{
    GameObject& body = MakeObject("Body", {"Rigidbody"}, Vector3f(0, 5, 0));
    // The collider is concave and the body is dynamic, so no shape is made, but nothing is logged
    // yet either. The report waits for the step.
    MeshCollider& collider = AddCollider(body);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(m_Log.Text().find("Non-convex"), std::string::npos);
    Step();
    const std::string expected =
        "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Zentu 5.\n"
        "If you want to use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component. "
        "Scene hierarchy path \"Body\", Mesh asset path \"\" Mesh name \"Floor\"";
    EXPECT_NE(m_Log.Text().find(expected), std::string::npos) << m_Log.Text();
    // With the log emptied, the second step shows that the report is made once and not repeated on
    // each step.
    m_Log.Clear();
    Step();
    EXPECT_EQ(m_Log.Text().find("Non-convex"), std::string::npos);

    // Kinematic: a simulated triangle shape.
    Get<Rigidbody>(body).SetIsKinematic(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_NE(collider.GetShape()->getFlags() & PxShapeFlag::eSIMULATION_SHAPE, 0);
}

TEST_F(MeshColliderTest, ConcaveTriggersAreRefused)
{
    GameObject& floor = MakeObject("Floor", {});
    MeshCollider& collider = AddCollider(floor, true);
    collider.SetIsTrigger(true);
    ASSERT_TRUE(collider.GetIsTrigger());
    // Emptying the log ties the message found below to the SetConvex call alone. The refused call
    // leaves the collider convex and still a trigger.
    m_Log.Clear();
    collider.SetConvex(false);
    EXPECT_TRUE(collider.GetConvex());
    EXPECT_NE(m_Log.Text().find("Triggers on concave MeshColliders are not supported"), std::string::npos);
    // The trigger flag has to go first, or the change to concave would be refused as above. After
    // that the opposite order is tried: a concave collider refuses to become a trigger.
    collider.SetIsTrigger(false);
    collider.SetConvex(false);
    m_Log.Clear();
    collider.SetIsTrigger(true);
    EXPECT_FALSE(collider.GetIsTrigger());
    EXPECT_NE(m_Log.Text().find("Triggers on concave MeshColliders are not supported"), std::string::npos);
}

TEST_F(MeshColliderTest, BoxesRestOnTheBumpyFloorAndRaysFindIt)
{
    GameObject& floor = MakeObject("Floor", {});
    AddCollider(floor);
    GameObject& box = MakeObject("Box", {"Rigidbody", "BoxCollider"}, Vector3f(0.3f, 2, 0.3f));
    GameObject& rock = MakeObject("Rock", {"Rigidbody"}, Vector3f(3, 2, 3));
    rock.GetTransform().SetLocalScale(Vector3f(0.1f, 0.1f, 0.1f));
    // The rock uses the floor mesh at a tenth of its size, a plate about 1 × 0.01 × 1. It has to
    // be convex, because a concave collider under a dynamic body gets no shape.
    AddCollider(rock, true);
    Step(150);
    float y = box.GetTransform().GetPosition().y;
    // The unit box has its centre 0.5 above its underside and the floor is 0 to 0.1 high, so it
    // should rest at 0.5 to 0.6; the bounds leave some room on either side.
    EXPECT_GT(y, 0.45f);
    EXPECT_LT(y, 0.7f);
    EXPECT_GT(rock.GetTransform().GetPosition().y, 0.0f);
    EXPECT_LT(rock.GetTransform().GetPosition().y, 1.0f);

    PxRaycastBuffer hit;
    ASSERT_TRUE(GetPhysicsScene()->raycast(PxVec3(-4.5f, 3, -4.5f), PxVec3(0, -1, 0), 10.0f, hit));
    EXPECT_NEAR(hit.block.distance, 3.0f - 0.0125f, 0.05f);
    // The kit numbers triangles in the order of its cooked mesh, which may differ from the source
    // order, so only the range of the floor's 50 triangles is checked here.
    EXPECT_LT(hit.block.faceIndex, 50u);
}

TEST_F(MeshColliderTest, CapsuleCastsMeetTheConcaveFloorFromAbove)
{
    GameObject& floor = MakeObject("Floor", {});
    MeshCollider& collider = AddCollider(floor);
    Step();
    // Straight down at a cell's middle, where the floor is at most 0.1 m high.
    RaycastHit hit{};
    ASSERT_TRUE(CapsuleCast(Vector3f(1, 3, 0), Vector3f(1, 4, 0), Vector3f(0, -1, 0), hit, 0.5f, 10, -1, 0));
    EXPECT_EQ(hit.collider, &collider);
    // The lower sphere's underside starts at 3 - 0.5 = 2.5, and the floor lies between 0 and 0.1,
    // so the capsule travels 2.4 to 2.5 before it touches, give or take 0.01.
    EXPECT_GT(hit.distance, 2.5f - 0.1f - 0.01f);
    EXPECT_LT(hit.distance, 2.5f + 0.01f);
    EXPECT_GT(hit.normal.y, 0.9f);
    EXPECT_NEAR(hit.point.y, 3 - 0.5f - hit.distance, 0.01f);
    // Beside the floor, and from below (its triangles face up): nothing.
    EXPECT_FALSE(CapsuleCast(Vector3f(7, 3, 0), Vector3f(7, 4, 0), Vector3f(0, -1, 0), hit, 0.5f, 10, -1, 0));
    EXPECT_FALSE(CapsuleCast(Vector3f(1, -3, 0), Vector3f(1, -2, 0), Vector3f(0, 1, 0), hit, 0.5f, 10, -1, 0));
}

TEST_F(MeshColliderTest, RayHitsNameTheMeshTriangleTheyMet)
{
    GameObject& floor = MakeObject("Floor", {});
    AddCollider(floor);
    MakeObject("Box", {"BoxCollider"}, Vector3f(20, 0, 0));
    Step();
    struct Case
    {
        float x, z;
        // The number is (z cell * 5 + x cell) * 2, plus 1 beyond the diagonal. For (0.5, -1.5) the
        // cells are 2 and 1, so the pair is 14 and 15; the point lies 0.75 of the way along both
        // sides, past the diagonal, which gives 15. The box has no triangles and gives -1.
        int faceIndex;
    };
    // Each cell is two triangles, the first below its diagonal; the cells run along x, then z.
    for (Case c : {Case{-4.5f, -4.5f, 0}, Case{0.5f, -1.5f, 15}, Case{4.5f, 4.5f, 49}, Case{20, 0, -1}})
    {
        RaycastHit hit{};
        ASSERT_TRUE(RaycastClosest(Ray{Vector3f(c.x, 3, c.z), Vector3f(0, -1, 0)}, hit, -1, 0, 10)) << c.x;
        EXPECT_EQ(c.faceIndex, hit.faceIndex) << c.x << ", " << c.z;
    }
}

TEST_F(MeshColliderTest, DestroyingTheMeshRemovesTheShape)
{
    GameObject& floor = MakeObject("Floor", {});
    MeshCollider& collider = AddCollider(floor);
    ASSERT_NE(collider.GetShape(), nullptr);
    DestroyObjectImmediate(m_Mesh);
    // Clearing the pointer keeps TearDown from destroying the mesh a second time.
    m_Mesh = nullptr;
    EXPECT_EQ(collider.GetShape(), nullptr);
}

TEST_F(MeshColliderTest, ANewColliderTakesTheMeshFiltersMesh)
{
    GameObject& floor = MakeObject("Floor", {});
    AddComponentsByNames(floor, "MeshFilter", nullptr);
    // The filter must hold its mesh before the collider is added, because the collider takes it
    // over at that moment.
    Get<MeshFilter>(floor).SetMesh(m_Mesh);
    AddComponentsByNames(floor, "MeshCollider", nullptr);
    MeshCollider& collider = Get<MeshCollider>(floor);
    EXPECT_EQ(collider.GetSharedMeshID(), m_Mesh->GetInstanceID());
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), PxGeometryType::eTRIANGLEMESH);
    EXPECT_FALSE(collider.GetConvex());

    // A collider that already has a mesh keeps it.
    Mesh* other = MakeFloor();
    collider.SetSharedMesh(other->GetInstanceID());
    // The filter still holds the fixture's mesh, so a Reset that took it again without checking
    // would replace the other one.
    collider.Reset();
    EXPECT_EQ(collider.GetSharedMeshID(), other->GetInstanceID());
    DestroyObjectImmediate(other);
}

TEST_F(MeshColliderTest, InactiveCollidersAreNotCreated)
{
    GameObject& floor = MakeObject("Floor", {});
    floor.SetActive(false);
    AddComponentsByNames(floor, "MeshCollider", nullptr);
    MeshCollider& collider = Get<MeshCollider>(floor);
    // The settings are stored on an inactive object, but neither the mesh nor the convex flag
    // brings a shape into being.
    collider.SetSharedMesh(m_Mesh->GetInstanceID());
    collider.SetConvex(true);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetSharedMeshID(), m_Mesh->GetInstanceID());
}
} // namespace

namespace
{
TEST_F(MeshColliderTest, StoredLayout)
{
    GameObject& floor = MakeObject("Floor", {});
    MeshCollider& collider = AddCollider(floor, true);
    TypeTree tree;
    GenerateObjectTypeTree(collider, tree, kNoTransferFlags);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.Name());
    // The comparison covers the order of the fields as well as their names, so moving, adding or
    // renaming a stored field fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_Material", "m_IsTrigger", "m_Enabled", "m_Convex",
                                               "m_Mesh"}));
    EXPECT_EQ(tree.Root().Node().m_Version, 2);
    EXPECT_STREQ(tree.Root().FindDescendant("m_Convex").TypeName(), "bool");
    EXPECT_STREQ(tree.Root().FindDescendant("m_Mesh").TypeName(), "PPtr<Mesh>");
    EXPECT_NE(tree.Root().FindDescendant("m_Convex").Node().m_MetaFlag & 0x4000u, 0u);
}
} // namespace

// The Cloth component on a skinned mesh renderer: initialisation and its failures, the settings'
// clamps, the skinning constraints, collision set-up, write-back and the late-frame hook.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshClothHooks.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

namespace
{
// One call of the log hook, copied out so that a test can look at it after the call has returned.
// The text goes into a std::string because the hook only lends its ScratchString by reference.
struct LoggedMessage
{
    std::string text;
    unsigned mode;
    // The object the message is about: the cloth's own ID for initialisation failures, 0 for the
    // setters' clamp messages.
    int instanceID;
};
// Global because the hook is a plain function that receives no fixture pointer. SetUp empties it,
// and tests that check one call at a time clear it again in between.
std::vector<LoggedMessage> s_Logged;

// The parameter list has to match what SetLogMessageHook takes. Only the first string, the mode
// bits and the instance ID are kept.
void RecordLog(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString&, int*, unsigned mode,
               int instanceID)
{
    s_Logged.push_back({message.c_str(), mode, instanceID});
}

// A flat n × n grid in the XZ plane, spacing apart, two triangles per cell.
Mesh* MakeGridMesh(int n, float spacing)
{
    // Vertices run row by row: index = row * n + column, with x growing along the column and z
    // along the row. For n = 4 and spacing 0.5, index 3 is (1.5, 0, 0) and index 15 is (1.5, 0,
    // 1.5). The tests pick corners by these indices, so the order must stay.
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
            positions.push_back(Vector3f(column * spacing, 0, row * spacing));
    // A side of n vertices has n - 1 cells, so a grid of 4 gives 9 cells and 18 triangles; n = 1
    // gives vertices without triangles.
    for (int row = 0; row + 1 < n; ++row)
        for (int column = 0; column + 1 < n; ++column)
        {
            // The cell's four corners: b is one column on, c one row on, d both. For n = 4, row 1
            // and column 2 this gives a = 6, b = 7, c = 10, d = 11.
            uint32_t a = uint32_t(row * n + column), b = a + 1, c = a + uint32_t(n), d = c + 1;
            // Both triangles share the edge b-c and are wound the same way: (c - a) × (b - a) and
            // (c - b) × (d - b) both point along +Y, so neighbouring normals add up instead of
            // cancelling.
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    // The mesh belongs to the caller, who passes it to Keep so that TearDown destroys it.
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Awake(kAwakeAddedFromCode);
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    return mesh;
}

// The usual path of a test: build a mesh, hand it to Keep, put a cloth on it with MakeCloth, fill
// in coefficients or colliders, then call InitializeCloth. After that UpdateFromSkinning supplies
// the skinned positions, and a write-back, direct or through the late-frame hook, puts the
// particles into the same array.
class ClothComponentTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        // The base goes first and the hook last, so s_Logged holds only what is logged once the
        // test's own set-up is complete.
        PhysicsTest::SetUp();
        s_Logged.clear();
        SetLogMessageHook(&RecordLog);
    }
    void TearDown() override
    {
        // The hook comes off first, so messages from the tear-down are not recorded. The meshes
        // outlive the base's tear-down, so what it takes apart can still reach them, and the cloth
        // scene goes last so the next test starts without one.
        SetLogMessageHook(nullptr);
        PhysicsTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DestroyObjectImmediate(mesh);
        ReleaseClothScene();
    }
    Mesh* Keep(Mesh* mesh)
    {
        // Returns the same pointer so the call can be nested inside MakeCloth. Pass each mesh once
        // only, since TearDown destroys every entry of the list.
        m_Meshes.push_back(mesh);
        return mesh;
    }
    // A renderer of the mesh with a cloth whose coefficients, when given, are all maxDistance.
    Cloth& MakeCloth(Mesh* mesh)
    {
        // The cloth is returned uninitialised on purpose: coefficients and collider lists set now
        // are what the first InitializeCloth reads.
        GameObject& gameObject = MakeObject("Cloth", {"SkinnedMeshRenderer"});
        Get<SkinnedMeshRenderer>(gameObject).SetMesh(mesh);
        return AddClothComponent(gameObject);
    }
    // Looks the renderer up through the game object, so it also works before initialisation and
    // after the cloth has been released.
    SkinnedMeshRenderer& RendererOf(Cloth& cloth) { return Get<SkinnedMeshRenderer>(cloth.GetGameObject()); }
    // The mesh's own positions as the skinned stream.
    std::vector<Vector3f> Stream(Mesh& mesh)
    {
        // The positions are packed without gaps, hence the stride of sizeof(Vector3f) in the
        // tests. UpdateFromSkinning remembers the array and a later write-back writes into it, so
        // the vector must stay alive and keep its size between the two.
        std::vector<Vector3f> stream(mesh.GetVertexCount());
        mesh.ExtractVertices(stream.data(), uint32_t(stream.size()));
        return stream;
    }
    bool Logged(const char* text, unsigned mode, int instanceID) const
    {
        // Text, mode and ID must all match exactly; other messages in the list do no harm.
        for (const LoggedMessage& message : s_Logged)
            if (message.text == text && message.mode == mode && message.instanceID == instanceID)
                return true;
        return false;
    }
    // The meshes TearDown has to destroy, in the order they were kept.
    std::vector<Mesh*> m_Meshes;
};
} // namespace

TEST_F(ClothComponentTest, WithoutRendererTheErrorNamesTheCloth)
{
    GameObject& bare = MakeObject("Bare", {});
    Cloth& cloth = AddClothComponent(bare);
    // The failure shows up as a log entry and an absent kit cloth; the component itself survives
    // and can be asked for both.
    cloth.InitializeCloth();
    EXPECT_FALSE(cloth.HasKitCloth());
    EXPECT_TRUE(Logged("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", kLogError, cloth.GetInstanceID()));
}

TEST_F(ClothComponentTest, InitialisationBuildsTheKitClothAndTakesTheRendererReference)
{
    // No two vertices of the grid coincide, so nothing is welded and the 16 vertices become 16
    // particles.
    Cloth& cloth = MakeCloth(Keep(MakeGridMesh(4, 0.5f)));
    cloth.InitializeCloth();
    ASSERT_TRUE(cloth.HasKitCloth());
    EXPECT_EQ(RendererOf(cloth).GetCloth(), &cloth);
    EXPECT_EQ(cloth.GetParticleCount(), 16);
    // The test sets no coefficients, so initialisation has made one per vertex, each
    // unconstrained.
    EXPECT_EQ(cloth.GetCoefficients().size(), 16u);
    EXPECT_EQ(cloth.GetCoefficients()[5].maxDistance, kClothUnconstrained);
    // The kit's actor leads back to its component through this pointer.
    EXPECT_EQ(cloth.GetKitCloth()->userData, &cloth);
    ASSERT_NE(GetClothScene(), nullptr);
    EXPECT_EQ(GetClothScene()->getNbActors(PxActorTypeSelectionFlag::eCLOTH), 1u);
    // The grid spans 0 to 1.5 in x and z, so its centre is at 0.75 and the extents, being half
    // sizes, are 0.75 too.
    Vector3f centre, extents;
    ASSERT_TRUE(cloth.GetCachedWorldBounds(centre, extents));
    EXPECT_NEAR(centre.x, 0.75f, 1e-5f);
    EXPECT_NEAR(extents.z, 0.75f, 1e-5f);

    // Releasing takes the actor out of the scene and clears the renderer's reference, but the now
    // empty scene stays; the next late-frame hook removes it.
    cloth.ReleaseCloth();
    EXPECT_FALSE(cloth.HasKitCloth());
    EXPECT_EQ(RendererOf(cloth).GetCloth(), nullptr);
    EXPECT_EQ(GetClothScene()->getNbActors(PxActorTypeSelectionFlag::eCLOTH), 0u);
}

TEST_F(ClothComponentTest, AllParticlesFixedIsAPlainLogAndNoCloth)
{
    Cloth& cloth = MakeCloth(Keep(MakeGridMesh(3, 0.5f)));
    // A maxDistance of 0 fixes a particle. All nine entries must be in place before
    // InitializeCloth, which decides there whether anything is left to simulate.
    cloth.GetCoefficients().ResizeWithValue(9, ClothSkinningCoefficient{0.0f, 0.0f});
    cloth.InitializeCloth();
    EXPECT_FALSE(cloth.HasKitCloth());
    // The mode is part of the check: this outcome counts as information, whereas a missing
    // renderer is an error.
    EXPECT_TRUE(Logged("All cloth particles are fixed so the Cloth component is not initialized", kLogInfo,
                       cloth.GetInstanceID()));
}

TEST_F(ClothComponentTest, DegenerateTrianglesAreReplacedByTheLastAndWeldedVerticesShareAParticle)
{
    // Vertex 3 repeats vertex 1's position, so triangle (0, 1, 3) welds into a degenerate one.
    std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0),
                                       Vector3f(1, 0, 1)};
    // After welding, the first triangle reads (0, 1, 1) and has no area. The other two are sound,
    // so two of the three should remain.
    std::vector<uint32_t> indices = {0, 1, 3, 0, 2, 1, 1, 2, 4};
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Awake(kAwakeAddedFromCode);
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    Cloth& cloth = MakeCloth(Keep(mesh));
    cloth.InitializeCloth();
    ASSERT_TRUE(cloth.HasKitCloth());
    // Five vertices, one of them a repeat, leave four particles, while the vertex map still has an
    // entry for all five.
    EXPECT_EQ(cloth.GetParticleCount(), 4);
    ASSERT_EQ(cloth.GetSourceVertexCount(), 5);
    EXPECT_EQ(cloth.GetVertexMap()[3], cloth.GetVertexMap()[1]);
    // The last triangle took the degenerate one's place; the second stayed.
    const dynamic_array<uint16_t>& triangles = cloth.GetTriangles();
    ASSERT_EQ(triangles.size(), 6u);
    const dynamic_array<uint16_t>& map = cloth.GetVertexMap();
    // The removal does not keep the order: (1, 2, 4) moves from the end into the first slot and
    // the count drops to two, giving (1, 2, 4), (0, 2, 1). The expectation goes through the map
    // because triangles hold particle numbers, not vertex numbers.
    EXPECT_EQ(std::vector<uint16_t>(triangles.begin(), triangles.end()),
              (std::vector<uint16_t>{map[1], map[2], map[4], map[0], map[2], map[1]}));

    // Every source vertex of a particle receives its position on write-back.
    std::vector<Vector3f> stream = Stream(*mesh);
    // Pulls the repeated vertex away from its twin, so the two can only be equal afterwards if the
    // write-back reached both.
    stream[3] = Vector3f(7, 7, 7);
    cloth.UpdateFromSkinning(stream.data(), nullptr, nullptr, sizeof(Vector3f));
    cloth.WriteBack();
    EXPECT_EQ(stream[3], stream[1]);
    EXPECT_EQ(stream[1], cloth.GetParticlePositions()[map[1]]);
}

TEST_F(ClothComponentTest, NormalsAreAreaWeightedAndTinyOnesBecomeZero)
{
    // Two triangles meet at vertex 0: a large one in the XZ plane, a small one in the XY plane. Vertex 5
    // belongs to no triangle.
    std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(2, 0, 0),
                                       Vector3f(0.5f, 0, 0), Vector3f(0, 0.5f, 0), Vector3f(3, 3, 3)};
    // The cross product of two edges is twice the triangle's area long, so adding the products
    // before normalising gives the weighting. Here the result is about (0, 0.998, 0.062); with
    // equal weights it would lean 45 degrees.
    std::vector<uint32_t> indices = {0, 1, 2, 0, 3, 4};
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Awake(kAwakeAddedFromCode);
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    Cloth& cloth = MakeCloth(Keep(mesh));
    cloth.InitializeCloth();
    ASSERT_TRUE(cloth.HasKitCloth());
    const dynamic_array<uint16_t>& map = cloth.GetVertexMap();
    Vector3f shared = cloth.GetParticleNormals()[map[0]];
    // (0, 4, 0) from the large triangle plus (0, 0, 0.25) from the small one, normalised.
    Vector3f expected = Normalize(Vector3f(0, 4, 0.25f));
    EXPECT_NEAR(shared.x, expected.x, 1e-6f);
    EXPECT_NEAR(shared.y, expected.y, 1e-6f);
    EXPECT_NEAR(shared.z, expected.z, 1e-6f);
    // With no triangle the sum has zero length, and dividing by that would give NaN. The particle
    // gets an exact zero vector instead.
    EXPECT_EQ(cloth.GetParticleNormals()[map[5]], Vector3f(0, 0, 0));
}

TEST_F(ClothComponentTest, SettersClampAndSayWhy)
{
    // One setter call with the value it should leave behind. A null message means the value is
    // accepted and nothing is logged.
    struct Case
    {
        void (Cloth::*set)(float);
        float (Cloth::*get)() const;
        float given, stored;
        const char* message;
    };
    // The collision mass scale has a lower limit only, so 50 is stored as given. The order
    // matters: the rows with 50 and with damping 0.25 are the last for their setters, and the kit
    // checks after the loop read those values.
    const Case cases[] = {
        {&Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, -1, 0, "value must be greater than or equal to 0"},
        {&Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, 2, 1, "value must be smaller than or equal to 1"},
        {&Cloth::SetDamping, &Cloth::GetDamping, -0.5f, 0, "value must be greater than or equal to 0"},
        {&Cloth::SetFriction, &Cloth::GetFriction, 1.5f, 1, "value must be smaller than or equal to 1"},
        {&Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 3, 1, "value must be smaller than or equal to 1"},
        {&Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, -2, 0, "value must be greater than or equal to 0"},
        {&Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, 50, 50, nullptr},
        {&Cloth::SetSleepThreshold, &Cloth::GetSleepThreshold, -1, 0, "value must be greater than or equal to 0"},
        {&Cloth::SetDamping, &Cloth::GetDamping, 0.25f, 0.25f, nullptr},
    };
    Cloth& cloth = MakeCloth(Keep(MakeGridMesh(3, 0.5f)));
    // Initialised first, so the setters have a kit cloth to pass their values on to.
    cloth.InitializeCloth();
    for (const Case& c : cases)
    {
        s_Logged.clear();
        (cloth.*c.set)(c.given);
        EXPECT_EQ((cloth.*c.get)(), c.stored) << c.given;
        if (c.message == nullptr)
            EXPECT_TRUE(s_Logged.empty());
        else
            EXPECT_TRUE(Logged(c.message, kLogError, 0)) << c.message;
    }
    // The single damping value is spread over all three axes of the kit's coefficient.
    EXPECT_EQ(cloth.GetKitCloth()->getDampingCoefficient(), PxVec3(0.25f, 0.25f, 0.25f));
    EXPECT_EQ(cloth.GetKitCloth()->getCollisionMassScale(), 50.0f);

    // Zero stretching stiffness is refused, not clamped: there is no smallest positive value to
    // fall back on, so the earlier 0.5 stays in the component and in the kit.
    s_Logged.clear();
    cloth.SetStretchingStiffness(0.5f);
    cloth.SetStretchingStiffness(0.0f);
    EXPECT_TRUE(Logged("value must be greater than 0", kLogError, 0));
    EXPECT_EQ(cloth.GetStretchingStiffness(), 0.5f) << "a refused stiffness keeps the one before";
    EXPECT_EQ(cloth.GetKitCloth()->getStretchConfig(PxClothFabricPhaseType::eHORIZONTAL).stiffness, 0.5f);

    // Zero is raised to 1 here, in contrast to the stiffness above, and the raised value reaches
    // the kit.
    cloth.SetSolverFrequency(0);
    EXPECT_TRUE(Logged("value must be greater than or equal to 1", kLogError, 0));
    EXPECT_EQ(cloth.GetSolverFrequency(), 1u);
    EXPECT_EQ(cloth.GetKitCloth()->getSolverFrequency(), 1.0f);
}

TEST_F(ClothComponentTest, UnconstrainedParticlesLoseTheirMotionConstraintsOnlyAtFullWeight)
{
    Mesh* mesh = Keep(MakeGridMesh(3, 0.5f));
    Cloth& cloth = MakeCloth(mesh);
    cloth.InitializeCloth();
    ASSERT_TRUE(cloth.HasKitCloth());
    PxCloth& kit = *cloth.GetKitCloth();
    std::vector<Vector3f> stream = Stream(*mesh);

    // Vertex 4 is the middle of the 3 × 3 grid. Its 0.2 is in local units, so a root scale of 2
    // should make the kit's radius 0.4.
    cloth.GetCoefficients()[4].maxDistance = 0.2f;
    RendererOf(cloth).GetGameObject().GetTransform().SetLocalScale(Vector3f(2, 2, 2));
    cloth.UpdateFromSkinning(stream.data(), nullptr, nullptr, sizeof(Vector3f));
    // The kit's constraints are indexed by particle, so each lookup below goes through the vertex
    // map.
    std::vector<PxClothParticleMotionConstraint> constraints(kit.getNbParticles());
    ASSERT_TRUE(kit.getMotionConstraints(constraints.data()));
    uint16_t held = cloth.GetVertexMap()[4];
    EXPECT_FLOAT_EQ(constraints[held].radius, 0.4f) << "scaled by the root's mean scale";
    EXPECT_EQ(constraints[cloth.GetVertexMap()[0]].radius, kClothUnconstrained) << "the largest float stays unscaled";

    // With no limited particle left and the weight still at its initial value, the next update
    // drops the constraints altogether, so the count falls from nine to none.
    cloth.GetCoefficients()[4].maxDistance = kClothUnconstrained;
    cloth.UpdateFromSkinning(stream.data(), nullptr, nullptr, sizeof(Vector3f));
    EXPECT_EQ(kit.getNbMotionConstraints(), 0u);

    // Below full weight the constraints come back, one per particle, although not one of them
    // limits anything.
    cloth.SetSimulationWeight(0.5f);
    cloth.UpdateFromSkinning(stream.data(), nullptr, nullptr, sizeof(Vector3f));
    EXPECT_EQ(kit.getNbMotionConstraints(), kit.getNbParticles()) << "kept for the write-back blend";
}

TEST_F(ClothComponentTest, CoefficientsShortenedAfterInitialisationReadAsUnconstrained)
{
    Mesh* mesh = Keep(MakeGridMesh(3, 0.5f));
    Cloth& cloth = MakeCloth(mesh);
    cloth.GetCoefficients().ResizeWithValue(9, ClothSkinningCoefficient{0.25f, 0.0f});
    cloth.InitializeCloth();
    ASSERT_TRUE(cloth.HasKitCloth());
    // Cuts the list from nine entries to two behind the cloth's back. The next update has to
    // lengthen it again before reading an entry per vertex: 0 and 1 keep 0.25, while 2 to 8 become
    // unconstrained.
    cloth.GetCoefficients().resize_uninitialized(2);
    std::vector<Vector3f> stream = Stream(*mesh);
    std::vector<Vector3f> normals(stream.size(), Vector3f(0, 1, 0));
    cloth.UpdateFromSkinning(stream.data(), normals.data(), nullptr, sizeof(Vector3f));
    ASSERT_EQ(cloth.GetCoefficients().size(), 9u);
    EXPECT_EQ(cloth.GetCoefficients()[1].maxDistance, 0.25f) << "the entries kept stay";
    EXPECT_EQ(cloth.GetCoefficients()[8].maxDistance, kClothUnconstrained);
    std::vector<PxClothParticleMotionConstraint> constraints(cloth.GetKitCloth()->getNbParticles());
    ASSERT_TRUE(cloth.GetKitCloth()->getMotionConstraints(constraints.data()));
    EXPECT_EQ(constraints[cloth.GetVertexMap()[8]].radius, kClothUnconstrained);
}

TEST_F(ClothComponentTest, SpherePairsMakeUniqueSpheresAndCapsules)
{
    int32_t a = Get<SphereCollider>(MakeObject("A", {"SphereCollider"}, Vector3f(0, -1, 0))).GetInstanceID();
    int32_t b = Get<SphereCollider>(MakeObject("B", {"SphereCollider"}, Vector3f(1, -1, 0))).GetInstanceID();
    // A box collider's ID resolves to no sphere.
    int32_t box = Get<BoxCollider>(MakeObject("Box", {"BoxCollider"}, Vector3f(4, -1, 0))).GetInstanceID();
    // A capsule collider contributes two end spheres and the capsule joining them.
    GameObject& capsule = MakeObject("Capsule", {"CapsuleCollider"}, Vector3f(0, -3, 0));
    struct Case
    {
        std::vector<ClothSphereColliderPair> pairs;
        bool withCapsule;
        PxU32 spheres, capsules;
    };
    // Spheres are shared between pairs but capsules are not: (a, b) with (b, a) gives two spheres
    // and two capsules. A pair naming one sphere twice, or with only one side that resolves, adds
    // a lone sphere. In the fourth case that is a, plus two from the capsule collider, making
    // three.
    const Case cases[] = {
        {{{a, a}}, false, 1, 0},
        {{{a, b}}, false, 2, 1},
        {{{a, b}, {b, a}}, false, 2, 2},
        {{{a, 0}}, true, 3, 1},
        {{{box, b}}, false, 1, 0},
        {{}, true, 2, 1},
    };
    Cloth& cloth = MakeCloth(Keep(MakeGridMesh(3, 0.5f)));
    for (const Case& c : cases)
    {
        // The same cloth serves every case, so the lists are emptied first; the exact counts also
        // show that initialising again leaves nothing of the previous case.
        cloth.GetSphereColliders().clear();
        for (const ClothSphereColliderPair& pair : c.pairs)
            cloth.GetSphereColliders().push_back(pair);
        cloth.GetCapsuleColliders().clear();
        if (c.withCapsule)
            cloth.GetCapsuleColliders().push_back(Get<CapsuleCollider>(capsule).GetInstanceID());
        cloth.InitializeCloth();
        ASSERT_TRUE(cloth.HasKitCloth());
        EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionSpheres(), c.spheres);
        EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionCapsules(), c.capsules);
    }
}

TEST_F(ClothComponentTest, AVanishedColliderSetsTheCollisionUpAgain)
{
    SphereCollider& a = Get<SphereCollider>(MakeObject("A", {"SphereCollider"}, Vector3f(0, -1, 0)));
    int32_t b = Get<SphereCollider>(MakeObject("B", {"SphereCollider"}, Vector3f(1, -1, 0))).GetInstanceID();
    int32_t c = Get<SphereCollider>(MakeObject("C", {"SphereCollider"}, Vector3f(2, -1, 0))).GetInstanceID();
    Mesh* mesh = Keep(MakeGridMesh(3, 0.5f));
    Cloth& cloth = MakeCloth(mesh);
    // Naming A twice makes it a lone sphere. The unique spheres are then A, B, C at 0, 1, 2, and
    // the capsule refers to 1 and 2. Once A is gone B and C move to 0 and 1, so the capsule's
    // indices must be rebuilt as well.
    cloth.GetSphereColliders().push_back({a.GetInstanceID(), a.GetInstanceID()});
    cloth.GetSphereColliders().push_back({b, c});
    cloth.InitializeCloth();
    ASSERT_EQ(cloth.GetKitCloth()->getNbCollisionCapsules(), 1u);

    // Without A, the capsule would join C and whatever came after it.
    DestroyObjectImmediate(&a);
    std::vector<Vector3f> stream = Stream(*mesh);
    // The vanished collider is noticed here, during the update, with no call to InitializeCloth by
    // the test.
    cloth.UpdateFromSkinning(stream.data(), nullptr, nullptr, sizeof(Vector3f));
    EXPECT_EQ(cloth.GetUniqueSpheres().size(), 2u);
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionSpheres(), 2u);
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionCapsules(), 1u);
}

TEST_F(ClothComponentTest, AMeshChangeReinitialisesBeforeTheConstraints)
{
    Mesh* first = Keep(MakeGridMesh(3, 0.5f));
    Mesh* second = Keep(MakeGridMesh(4, 0.5f));
    Cloth& cloth = MakeCloth(first);
    cloth.GetCoefficients().ResizeWithValue(9, ClothSkinningCoefficient{0.1f, 0.0f});
    cloth.InitializeCloth();
    ASSERT_EQ(cloth.GetParticleCount(), 9);

    // The cloth still has its nine particles after this call. The stream that follows must come
    // from the second mesh, since the update rebuilds the cloth for 16 vertices before it reads
    // positions.
    RendererOf(cloth).SetMesh(second);
    std::vector<Vector3f> stream = Stream(*second);
    cloth.UpdateFromSkinning(stream.data(), nullptr, nullptr, sizeof(Vector3f));
    ASSERT_TRUE(cloth.HasKitCloth());
    EXPECT_EQ(cloth.GetParticleCount(), 16);
    EXPECT_EQ(cloth.GetCoefficients()[0].maxDistance, kClothUnconstrained) << "the other mesh's coefficients went";
    EXPECT_EQ(cloth.GetKitCloth()->getNbMotionConstraints(), 0u);
}

TEST_F(ClothComponentTest, LateFrameHookStepsTheClothAndReleasesAnEmptyScene)
{
    Mesh* mesh = Keep(MakeGridMesh(4, 0.5f));
    Cloth& cloth = MakeCloth(mesh);
    // The list needs its 16 entries before single ones can be written. Vertices 0 and 3 are the
    // two ends of the first row, from which the cloth then hangs.
    cloth.GetCoefficients().ResizeWithValue(16, ClothSkinningCoefficient());
    cloth.GetCoefficients()[0].maxDistance = 0;
    cloth.GetCoefficients()[3].maxDistance = 0;
    cloth.InitializeCloth();
    std::vector<Vector3f> stream = Stream(*mesh);
    FrameRunner frames;
    frames.RunFrame(0.02);

    // The hook's own cloth pass finds no visible renderer here; each frame the test hands the stream
    // over as the pass would, and the hook writes the cloth back into it.
    const Vector3f before = stream[15];
    // A time scale of 0 makes the frame's delta time 0, so the hook should write back without
    // having moved anything.
    GetTimeManager().SetTimeScale(0.0f);
    frames.RunFrame(0.02);
    ASSERT_EQ(GetTimeManager().GetDeltaTime(), 0.0f);
    cloth.UpdateFromSkinning(stream.data(), nullptr, nullptr, sizeof(Vector3f));
    PhysicsLateFrameHook();
    EXPECT_EQ(stream[15], before) << "no step without frame time";
    GetTimeManager().SetTimeScale(1.0f);
    // Thirty frames of 0.02 s are 0.6 s. The stream is not rebuilt in between, so from the second
    // pass on the cloth receives its own last result as the skinned positions.
    for (int frame = 0; frame < 30; ++frame)
    {
        frames.RunFrame(0.02);
        cloth.UpdateFromSkinning(stream.data(), nullptr, nullptr, sizeof(Vector3f));
        PhysicsLateFrameHook();
    }
    EXPECT_LT(stream[15].y, -0.1f) << "the free corner falls";
    EXPECT_EQ(stream[0], Vector3f(0, 0, 0)) << "a fixed particle stays";
    EXPECT_NE(GetClothScene(), nullptr);

    // The scene outlives its last cloth until the hook next runs and finds it empty.
    cloth.ReleaseCloth();
    PhysicsLateFrameHook();
    EXPECT_EQ(GetClothScene(), nullptr);
}

TEST_F(ClothComponentTest, ReleasingTheClothSceneReleasesEveryClothFirst)
{
    Cloth& cloth = MakeCloth(Keep(MakeGridMesh(3, 0.5f)));
    cloth.InitializeCloth();
    ASSERT_TRUE(cloth.HasKitCloth());
    // Each component has to let go of its kit cloth before the scene goes, or it and the renderer
    // would keep pointers to something already released.
    ReleaseClothScene();
    EXPECT_EQ(GetClothScene(), nullptr);
    EXPECT_FALSE(cloth.HasKitCloth());
    EXPECT_EQ(RendererOf(cloth).GetCloth(), nullptr);
    cloth.ReleaseCloth(); // nothing left to release twice
}

TEST_F(ClothComponentTest, TheLateFrameHookFeedsTheClothFromTheRenderersClothPass)
{
    ASSERT_NE(GetSkinnedMeshClothHooks(), nullptr) << "the kit's start-up installs the cloth hooks";
    Mesh* mesh = Keep(MakeGridMesh(4, 0.5f));
    Cloth& cloth = MakeCloth(mesh);
    cloth.GetCoefficients().ResizeWithValue(16, ClothSkinningCoefficient());
    cloth.GetCoefficients()[0].maxDistance = 0;
    cloth.GetCoefficients()[3].maxDistance = 0;
    cloth.InitializeCloth();
    ASSERT_TRUE(cloth.HasKitCloth());
    SkinnedMeshRenderer& renderer = RendererOf(cloth);
    // Visibility is what brings the renderer into the hook's cloth pass. That is why this test
    // makes no UpdateFromSkinning call of its own.
    renderer.BecameVisible();

    FrameRunner frames;
    for (int frame = 0; frame < 20; ++frame)
    {
        frames.RunFrame(0.02);
        PhysicsLateFrameHook();
        EXPECT_TRUE(Manager().GetClothSkinningList().empty()) << "emptied by FinishClothSkinning";
    }
    // The renderer's CPU vertices hold the simulated particles: the far free corner has fallen, the
    // fixed one stays where the skinning put it.
    const dynamic_array<uint8_t>& vertices = renderer.GetCPUVertices();
    ASSERT_FALSE(vertices.empty());
    // The vertices are interleaved, with the position at the start of each. The stride is worked
    // out from the array's size, so it holds whatever else the vertex carries.
    size_t stride = vertices.size() / mesh->GetVertexCount();
    Vector3f fixed, free;
    // The array holds raw bytes, so the positions are copied out instead of being read through a
    // cast pointer.
    std::memcpy(&fixed, vertices.data(), sizeof(Vector3f));
    std::memcpy(&free, vertices.data() + 15 * stride, sizeof(Vector3f));
    EXPECT_EQ(fixed, Vector3f(0, 0, 0));
    EXPECT_LT(free.y, -0.1f);

    // Out of the pass, the renderer hands no stream: its array is left alone (it may be freed).
    renderer.OnBecameInvisible();
    // A copy is needed because vertices refers to the renderer's own array and would change along
    // with it.
    std::vector<uint8_t> left(vertices.begin(), vertices.end());
    for (int frame = 0; frame < 5; ++frame)
    {
        frames.RunFrame(0.02);
        PhysicsLateFrameHook();
    }
    EXPECT_TRUE(std::equal(left.begin(), left.end(), renderer.GetCPUVertices().begin()));
}

TEST_F(ClothComponentTest, ClothDrapesOverASphereColliderWhereItsScaleAndCentrePutIt)
{
    // A 2.2 m square falling freely onto a sphere of world radius 0.6 (0.3 scaled by 2) centred half a
    // unit of local offset above its game object: its top is at y = -0.1 under the grid's middle.
    GameObject& ball = MakeObject("Ball", {"SphereCollider"}, Vector3f(1.1f, -1.2f, 1.1f));
    // The scale acts on both the radius and the local centre: 0.3 × 2 = 0.6, and -1.2 + 0.25 × 2 =
    // -0.7 for the centre's height.
    ball.GetTransform().SetLocalScale(Vector3f(2, 2, 2));
    SphereCollider& sphere = Get<SphereCollider>(ball);
    sphere.SetRadius(0.3f);
    sphere.SetCenter(Vector3f(0, 0.25f, 0));
    const Vector3f centre(1.1f, -0.7f, 1.1f);
    // Twelve vertices a side make eleven cells of 0.2, so the grid spans 2.2 and its middle, 1.1,
    // lies straight above the ball.
    Mesh* mesh = Keep(MakeGridMesh(12, 0.2f));
    Cloth& cloth = MakeCloth(mesh);
    cloth.GetSphereColliders().push_back({sphere.GetInstanceID(), sphere.GetInstanceID()});
    cloth.InitializeCloth();
    ASSERT_TRUE(cloth.HasKitCloth());
    ASSERT_EQ(cloth.GetKitCloth()->getNbCollisionSpheres(), 1u);

    std::vector<Vector3f> stream = Stream(*mesh);
    FrameRunner frames;
    for (int frame = 0; frame < 60; ++frame)
    {
        frames.RunFrame(0.02);
        cloth.UpdateFromSkinning(stream.data(), nullptr, nullptr, sizeof(Vector3f));
        PhysicsLateFrameHook();
    }
    // Starts at the height the grid is dropped from, so it can only go down.
    float lowest = 0;
    for (const Vector3f& position : stream)
    {
        // Leaves 3 cm for particles that sink slightly into the surface.
        EXPECT_GT(Magnitude(position - centre), 0.6f - 0.03f) << "inside the sphere";
        lowest = std::min(lowest, position.y);
    }
    // The middle rests on the top; the edges hang down past the sphere's equator.
    const Vector3f middle = cloth.GetParticlePositions()[cloth.GetVertexMap()[6 * 12 + 6]];
    // Vertex (6, 6) lies at 1.2, which is 0.1 off the centre in x and z. The sphere's surface
    // there is at -0.7 + sqrt(0.36 - 0.02), about -0.117, hence -0.12 and not the top's -0.1.
    EXPECT_NEAR(middle.y, -0.12f, 0.06f);
    EXPECT_LT(lowest, centre.y);
}

// The kit's cloth: fabrics, the solver's constraints and collisions, and cloth actors in a scene.
#include <cmath>

#include "Tests/Platform/Physics/KitTestSupport.h"

namespace
{
// A square patch of n × n particles, spacing apart, lying in the XZ plane at height y.
struct ClothPatch
{
    // Particles are stored row by row and centred on the origin, so particle (row, column) has
    // index row * n + column. With n = 10 and spacing 0.3 the patch runs from -1.35 to 1.35. All
    // weights start at 1; tests that want fixed particles change them afterwards.
    ClothPatch(int n, PxReal spacing, PxReal y) : size(n)
    {
        for (int row = 0; row < n; ++row)
            for (int column = 0; column < n; ++column)
                particles.push_back({PxVec3(column * spacing - (n - 1) * spacing / 2, y, row * spacing - (n - 1) * spacing / 2), 1.0f});
        for (int row = 0; row + 1 < n; ++row)
            for (int column = 0; column + 1 < n; ++column)
            {
                // For n = 8 the first cell has a = 0, b = 1, c = 8, d = 9 and gives triangles (0,
                // 8, 1) and (1, 8, 9), which share the edge b to c. Indices are 16 bits, so n may
                // not exceed 256.
                PxU16 a = PxU16(row * n + column), b = PxU16(a + 1), c = PxU16(a + n), d = PxU16(c + 1);
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
    }
    // The description only points into this patch's vectors, so the patch must stay alive and
    // unchanged in size while it is used. Positions and inverse weights come from the same
    // particle array, stepped by the particle size.
    PxClothMeshDesc Description() const
    {
        PxClothMeshDesc desc;
        desc.points.data = &particles[0].pos;
        desc.points.stride = sizeof(PxClothParticle);
        desc.points.count = PxU32(particles.size());
        desc.invMasses.data = &particles[0].invWeight;
        desc.invMasses.stride = sizeof(PxClothParticle);
        desc.triangles.data = triangles.data();
        // Bytes per triangle: three 16-bit indices, matching the flag set below.
        desc.triangles.stride = 6;
        desc.triangles.count = PxU32(triangles.size() / 3);
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        return desc;
    }
    int size;
    std::vector<PxClothParticle> particles;
    std::vector<PxU16> triangles;
};

class ClothTest : public KitTest
{
protected:
    // The fabric goes once its last cloth does (those still in a scene go with the physics object).
    void TearDown() override
    {
        // Null when the test made no cloth through CreateCloth or has already released the fabric
        // itself.
        if (fabric != nullptr)
            fabric->release();
        KitTest::TearDown();
    }
    // Cooks a fabric from the patch and adds a cloth at the origin, where local and world
    // positions agree. The fabric is kept in the fixture for TearDown and has room for only one,
    // so call this once per test. Weights must be set in the patch beforehand, because both the
    // fabric and the cloth read them here.
    PxCloth* CreateCloth(PxScene& scene, const ClothPatch& patch)
    {
        fabric = PxClothFabricCreate(*physics, patch.Description(), PxVec3(0, -1, 0), true);
        EXPECT_NE(fabric, nullptr);
        // ASSERT_NE cannot be used in a function that returns a value, so failure is passed on as
        // null and the callers assert on it.
        if (fabric == nullptr)
            return nullptr;
        PxCloth* cloth = physics->createCloth(PxTransform(PxVec3()), *fabric, patch.particles.data(), 0);
        scene.addActor(*cloth);
        return cloth;
    }
    // Copies the particles while the lock is held, because the data belongs to the cloth.
    // Unlocking before the return matters: a second lock is refused while one is open.
    std::vector<PxClothParticle> Particles(PxCloth& cloth)
    {
        PxClothParticleData* data = cloth.lockParticleData();
        std::vector<PxClothParticle> copy(data->particles, data->particles + cloth.getNbParticles());
        data->unlock();
        return copy;
    }
    PxClothFabric* fabric = nullptr;
};
} // namespace

TEST_F(ClothTest, FabricSortsEdgesIntoPhasesAndBendsAcrossSharedEdges)
{
    // One wide quad of two triangles standing upright: two vertical edges, two horizontal, the shared
    // diagonal (flatter than 45 degrees), and the bending pair across it.
    std::vector<PxVec3> points = {PxVec3(0, 1, 0), PxVec3(2, 1, 0), PxVec3(0, 0, 0), PxVec3(2, 0, 0)};
    // The triangles (0, 2, 1) and (1, 2, 3) share the edge from 1 to 2, which must be counted
    // once.
    std::vector<PxU32> triangles = {0, 2, 1, 1, 2, 3};
    PxClothMeshDesc desc;
    desc.points.data = points.data();
    desc.points.count = 4;
    desc.triangles.data = triangles.data();
    desc.triangles.count = 2;
    PxClothFabric* made = PxClothFabricCreate(*physics, desc, PxVec3(0, -1, 0), true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getNbConstraints(PxClothFabricPhaseType::eVERTICAL), 2u);
    // The top and bottom edges plus the diagonal, which drops 1 over a run of 2 and so counts as
    // horizontal.
    EXPECT_EQ(made->getNbConstraints(PxClothFabricPhaseType::eHORIZONTAL), 3u);
    // The pair is made of points 0 and 3, the corners opposite the shared edge.
    EXPECT_EQ(made->getNbConstraints(PxClothFabricPhaseType::eBENDING), 1u);
    EXPECT_EQ(made->getNbTethers(), 0u) << "no particle is fixed";
    made->release();
}

TEST_F(ClothTest, InvalidMeshDescriptionIsRefused)
{
    ClothPatch patch(2, 1.0f, 0.0f);
    patch.triangles[4] = 9; // outside the four points
    EXPECT_EQ(PxClothFabricCreate(*physics, patch.Description(), PxVec3(0, -1, 0)), nullptr);
    EXPECT_TRUE(Reported(PxErrorCode::eINVALID_PARAMETER, "PxClothFabricCreate"));
}

// Lets a patch hang from two corners and checks that the fixed corners stay exactly in place and
// that no tethered particle ends up farther from its anchor than the tether allows.
TEST_F(ClothTest, PatchFixedAtTwoCornersHangsWithinItsTethers)
{
    PxScene* scene = CreateScene();
    ClothPatch patch(8, 0.25f, 0.0f);
    // An inverse weight of zero fixes a particle. Indices 0 and 7 are the two ends of the first
    // row, and they have to be fixed before the fabric is made, since tethers start from fixed
    // particles.
    patch.particles[0].invWeight = 0;
    patch.particles[7].invWeight = 0;
    PxCloth* cloth = CreateCloth(*scene, patch);
    ASSERT_NE(cloth, nullptr);
    cloth->setTetherConfig(PxClothTetherConfig{1.0f, 1.0f});
    cloth->setStretchConfig(PxClothFabricPhaseType::eVERTICAL, PxClothStretchConfig{0.5f, 1, 1, 1});
    cloth->setStretchConfig(PxClothFabricPhaseType::eHORIZONTAL, PxClothStretchConfig{0.5f, 1, 1, 1});
    Step(*scene, 150);

    std::vector<PxClothParticle> hung = Particles(*cloth);
    EXPECT_EQ(hung[0].pos, patch.particles[0].pos);
    EXPECT_EQ(hung[7].pos, patch.particles[7].pos);
    // Index 63 is the last corner of the opposite edge. The patch is 7 * 0.25 = 1.75 long, so
    // hanging lower than 1 is within its reach.
    EXPECT_LT(hung[63].pos.y, -1.0f) << "the far edge hangs down";
    for (PxU32 i = 0; i < fabric->m_TetherCount; ++i)
    {
        const PxClothFabric::Tether& tether = fabric->m_Tethers[i];
        // The small factor and the constant allow for rounding; the constant also covers very
        // short tethers.
        EXPECT_LE((hung[tether.particle].pos - hung[tether.anchor].pos).magnitude(), tether.length * 1.0001f + 1e-5f)
            << "particle " << tether.particle;
    }
    // Covers the whole patch, including particles without a tether, which the loop above does not
    // visit.
    for (const PxClothParticle& particle : hung)
        EXPECT_TRUE(particle.pos.isFinite());
}

// Drops a patch 2.7 wide onto a unit ball at the origin, starting 0.5 above its top.
TEST_F(ClothTest, PatchFallingOnSphereRestsOutsideIt)
{
    PxScene* scene = CreateScene();
    ClothPatch patch(10, 0.3f, 1.5f);
    PxCloth* cloth = CreateCloth(*scene, patch);
    ASSERT_NE(cloth, nullptr);
    PxClothCollisionSphere ball{PxVec3(0, 0, 0), 1.0f};
    cloth->setCollisionSpheres(&ball, 1);
    cloth->setFrictionCoefficient(0.5f);
    Step(*scene, 100);

    std::vector<PxClothParticle> rested = Particles(*cloth);
    for (const PxClothParticle& particle : rested)
        EXPECT_GE(particle.pos.magnitude(), 1.0f - 1e-3f);
    // The middle of the patch lies on top of the ball; its edges fall past the ball's middle.
    EXPECT_NEAR(rested[4 * 10 + 4].pos.y, 1.0f, 0.1f);
    // Corner 0 starts about 1.91 from the vertical axis, outside the ball's radius, so it can hang
    // below the centre.
    EXPECT_LT(rested[0].pos.y, 0.0f);
}

// Two spheres alone would leave the gap between them open; the capsule joining them has to hold
// the cloth there.
TEST_F(ClothTest, CapsuleBetweenTwoSpheresHoldsParticlesOutside)
{
    PxScene* scene = CreateScene();
    ClothPatch patch(10, 0.3f, 1.0f);
    PxCloth* cloth = CreateCloth(*scene, patch);
    ASSERT_NE(cloth, nullptr);
    PxClothCollisionSphere ends[2] = {{PxVec3(-3, 0, 0), 0.5f}, {PxVec3(3, 0, 0), 0.5f}};
    cloth->setCollisionSpheres(ends, 2);
    // The arguments are indices into the sphere array, so the spheres have to be set first.
    cloth->addCollisionCapsule(0, 1);
    // Draped over a bar the cloth soon slides off one side; look while it still lies on top.
    Step(*scene, 30);
    // The capsule runs along x from -3 to 3 and the patch starts within 1.35 of the middle. The
    // distance from the axis is therefore the length of y and z alone, and x is set to zero.
    for (const PxClothParticle& particle : Particles(*cloth))
        EXPECT_GE(PxVec3(0, particle.pos.y, particle.pos.z).magnitude(), 0.5f - 1e-3f);
    EXPECT_NEAR(Particles(*cloth)[4 * 10 + 4].pos.y, 0.5f, 0.1f) << "the middle lies on the capsule";
}

TEST_F(ClothTest, MotionConstraintsHoldParticlesWithinTheirRadius)
{
    PxScene* scene = CreateScene();
    ClothPatch patch(6, 0.2f, 0.0f);
    PxCloth* cloth = CreateCloth(*scene, patch);
    ASSERT_NE(cloth, nullptr);
    std::vector<PxClothParticleMotionConstraint> spheres(patch.particles.size());
    // Even particles may stray 0.1 from their start, while odd ones have radius 0 and are held in
    // place. Both kinds are neighbours in the mesh.
    for (size_t i = 0; i < spheres.size(); ++i)
        spheres[i] = {patch.particles[i].pos, i % 2 == 0 ? 0.1f : 0.0f};
    // No count is passed, so the array must hold one entry per particle. Passing null further down
    // removes the constraints again.
    cloth->setMotionConstraints(spheres.data());
    Step(*scene, 50);
    std::vector<PxClothParticle> held = Particles(*cloth);
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_LE((held[i].pos - spheres[i].pos).magnitude(), spheres[i].radius + 1e-5f) << "particle " << i;
    EXPECT_EQ(cloth->getNbMotionConstraints(), cloth->getNbParticles());
    cloth->setMotionConstraints(nullptr);
    EXPECT_EQ(cloth->getNbMotionConstraints(), 0u);
}

// Without gravity, only the constraints move the cloth. Each particle starts 0.25 above the centre
// of its own sphere of radius 0.5, so it begins inside and has to be pushed out.
TEST_F(ClothTest, SeparationConstraintsKeepParticlesOutOfTheirSpheres)
{
    PxScene* scene = CreateScene(PxVec3(0, 0, 0));
    ClothPatch patch(4, 0.2f, 0.0f);
    PxCloth* cloth = CreateCloth(*scene, patch);
    ASSERT_NE(cloth, nullptr);
    std::vector<PxClothParticleSeparationConstraint> spheres(patch.particles.size());
    for (size_t i = 0; i < spheres.size(); ++i)
        spheres[i] = {patch.particles[i].pos + PxVec3(0, -0.25f, 0), 0.5f};
    cloth->setSeparationConstraints(spheres.data());
    Step(*scene, 10);
    std::vector<PxClothParticle> pushed = Particles(*cloth);
    for (size_t i = 0; i < pushed.size(); ++i)
        EXPECT_GE((pushed[i].pos - spheres[i].pos).magnitude(), 0.5f - 1e-4f);
}

// Moves the frames of two cloths by 2 in one step and compares them: one ignores the motion, the
// other keeps its default inertia.
TEST_F(ClothTest, FrameMotionWithoutInertiaCarriesTheParticles)
{
    PxScene* scene = CreateScene(PxVec3(0, 0, 0));
    ClothPatch patch(3, 0.5f, 0.0f);
    PxCloth* cloth = CreateCloth(*scene, patch);
    ASSERT_NE(cloth, nullptr);
    // Shares the fabric of the first cloth, so the two differ only in the settings made below.
    PxCloth* still = physics->createCloth(PxTransform(PxVec3()), *fabric, patch.particles.data(), 0);
    scene->addActor(*still);
    cloth->setInertiaScale(0.0f);
    cloth->setTargetPose(PxTransform(PxVec3(2, 0, 0)));
    still->setTargetPose(PxTransform(PxVec3(2, 0, 0)));
    Step(*scene, 1);
    // Local particles: unmoved without inertia; left behind (in world space) with full inertia.
    EXPECT_NEAR(Particles(*cloth)[4].pos.x, 0.0f, 1e-5f);
    // Particle 4 is the centre of the 3 x 3 patch. Its frame is now at x = 2, so a local -2 means
    // that it stayed at 0 in the world.
    EXPECT_NEAR(Particles(*still)[4].pos.x, -2.0f, 1e-4f);
    EXPECT_NEAR(cloth->getWorldBounds(1.0f).getCenter().x, 2.0f, 1e-4f);
}

// With no gravity the patch does not move, so its speed stays under the threshold and it falls
// asleep. Setting particles must wake it even though the positions are the same as at the start.
TEST_F(ClothTest, StillClothFallsAsleepAndWakesWhenItsParticlesAreSet)
{
    PxScene* scene = CreateScene(PxVec3(0, 0, 0));
    ClothPatch patch(3, 0.5f, 0.0f);
    PxCloth* cloth = CreateCloth(*scene, patch);
    ASSERT_NE(cloth, nullptr);
    cloth->setSleepLinearVelocity(0.01f);
    Step(*scene, 30);
    EXPECT_TRUE(cloth->isSleeping());
    cloth->setParticles(patch.particles.data(), nullptr);
    EXPECT_FALSE(cloth->isSleeping());
}

// Treats the cloth as one actor among others: it is counted by type, listed, locked once at a
// time, and gone from the scene after its release.
TEST_F(ClothTest, SceneListsReleasesAndLocksClothActors)
{
    PxScene* scene = CreateScene();
    AddGround(*scene);
    ClothPatch patch(3, 0.5f, 2.0f);
    PxCloth* cloth = CreateCloth(*scene, patch);
    ASSERT_NE(cloth, nullptr);
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eCLOTH), 1u);
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC), 1u);
    PxActor* listed = nullptr;
    EXPECT_EQ(scene->getActors(PxActorTypeSelectionFlag::eCLOTH, &listed, 1), 1u);
    EXPECT_EQ(listed, cloth);

    PxClothParticleData* data = cloth->lockParticleData(PxDataAccessFlag::eWRITABLE);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(cloth->lockParticleData(), nullptr) << "locked already";
    // The lock has to be given back before the cloth is released below.
    data->unlock();

    cloth->release();
    fabric->release();
    // Keeps TearDown from releasing the fabric a second time.
    fabric = nullptr;
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eCLOTH), 0u);
    // Steps once more to show that the scene runs on without the released cloth.
    Step(*scene, 1);
}

namespace
{
// One triangle, particle 0 over a sphere of radius 0.5 at the origin; the others far from it.
struct FallingTriangle
{
    std::vector<PxClothParticle> particles = {{PxVec3(0, 2, 0), 1}, {PxVec3(5, 2, 0), 1}, {PxVec3(0, 2, 5), 1}};
    std::vector<PxU16> triangles = {0, 1, 2};
    PxClothMeshDesc Description() const
    {
        PxClothMeshDesc desc;
        desc.points.data = &particles[0].pos;
        desc.points.stride = sizeof(PxClothParticle);
        desc.points.count = 3;
        desc.triangles.data = triangles.data();
        desc.triangles.count = 1;
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        return desc;
    }
};
} // namespace

// Runs the same fall twice, with and without swept contact, so the flag is the only difference
// between the outcomes.
TEST_F(ClothTest, SweptContactCatchesAParticleThatWouldJumpThroughASphere)
{
    for (bool swept : {false, true})
    {
        PxScene* scene = CreateScene(PxVec3(0, 0, 0));
        FallingTriangle triangle;
        PxClothFabric* made = PxClothFabricCreate(*physics, triangle.Description(), PxVec3(0, -1, 0));
        PxCloth* cloth = physics->createCloth(PxTransform(), *made, triangle.particles.data(), 0);
        scene->addActor(*cloth);
        // Moving down by 4 per iteration: from above the ball to below it in one iteration.
        std::vector<PxClothParticle> previous = triangle.particles;
        // Velocity follows from the difference between current and previous positions. All three
        // particles get the same one, so the edges do not stretch and pull on particle 0.
        for (PxClothParticle& particle : previous)
            particle.pos.y += 4;
        cloth->setParticles(triangle.particles.data(), previous.data());
        // At 60 iterations per second a step of 1/60 second is a single iteration, which takes
        // particle 0 from y = 2 to -2 without a stop inside the ball.
        cloth->setSolverFrequency(60.0f);
        cloth->setClothFlag(PxClothFlag::eSWEPT_CONTACT, swept);
        PxClothCollisionSphere ball{PxVec3(0, 0, 0), 0.5f};
        cloth->setCollisionSpheres(&ball, 1);
        Step(*scene, 1, 1.0f / 60.0f);
        PxReal y = Particles(*cloth)[0].pos.y;
        // With the sweep the particle is stopped at the top of the ball, at its radius of 0.5.
        // Without it, neither end of the move touches the ball and the particle comes out below.
        if (swept)
            EXPECT_NEAR(y, 0.5f, 1e-3f);
        else
            EXPECT_LT(y, -1.0f);
        // The scene goes first, because its cloth still uses the fabric. The fabric was not stored
        // in the fixture, so it is released here.
        scene->release();
        made->release();
    }
}

// The corners are at least 4.2 from the vertical axis and miss the ball of radius 0.5. Only a
// collision point inside the triangle can hold it up.
TEST_F(ClothTest, VirtualParticlesKeepATriangleFromSlidingOverASphereBetweenItsCorners)
{
    for (bool virtualParticles : {false, true})
    {
        PxScene* scene = CreateScene(PxVec3(0, -9.81f, 0));
        // A large triangle whose centroid lies over a small ball that none of its corners touches.
        std::vector<PxClothParticle> particles = {{PxVec3(-3, 1, -3), 1}, {PxVec3(3, 1, -3), 1}, {PxVec3(0, 1, 6), 1}};
        std::vector<PxU16> indices = {0, 1, 2};
        PxClothMeshDesc desc;
        desc.points.data = &particles[0].pos;
        desc.points.stride = sizeof(PxClothParticle);
        desc.points.count = 3;
        desc.triangles.data = indices.data();
        desc.triangles.count = 1;
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        PxClothFabric* made = PxClothFabricCreate(*physics, desc, PxVec3(0, -1, 0));
        PxCloth* cloth = physics->createCloth(PxTransform(), *made, particles.data(), 0);
        scene->addActor(*cloth);
        PxClothCollisionSphere ball{PxVec3(0, 0, 0), 0.5f};
        cloth->setCollisionSpheres(&ball, 1);
        if (virtualParticles)
        {
            // Three particle indices followed by the index of a weight set. The single set gives
            // each corner a third, which puts the virtual particle at the centroid, x = 0 and z =
            // 0, right above the ball.
            PxU32 virtualIndices[4] = {0, 1, 2, 0};
            PxVec3 thirds(1.0f / 3, 1.0f / 3, 1.0f / 3);
            cloth->setVirtualParticles(1, virtualIndices, 1, &thirds);
        }
        Step(*scene, 60);
        std::vector<PxClothParticle> rested = Particles(*cloth);
        // The mean of the corner heights is the height of that virtual particle, so it should
        // settle at the ball's top, 0.5.
        PxReal centroid = (rested[0].pos.y + rested[1].pos.y + rested[2].pos.y) / 3;
        if (virtualParticles)
            EXPECT_NEAR(centroid, 0.5f, 0.05f) << "the triangle's middle rests on the ball";
        else
            EXPECT_LT(centroid, -1.0f) << "the triangle falls past the ball";
        scene->release();
        made->release();
    }
}

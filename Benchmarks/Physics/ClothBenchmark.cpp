// One 1/60 s step of a 32 × 32 cloth patch, fixed at two corners and draped over a sphere: the kit's
// cloth in its scene (simulate and fetch, one task on the calling thread) beside Bullet's soft body
// stepping the same patch in a soft-rigid world.
//
// The same work on both sides: two solver iterations per step (the kit's solver frequency 120 per
// second, Bullet's position iterations 2), distance constraints along the edges and across each pair
// of triangles (the kit's bending phase, Bullet's bending links of distance 2), gravity, damping and
// collision with one sphere. The kit also keeps its tethers, which Bullet has no counterpart for.
// Each side's patch is reset every 200 steps, so both keep working on a moving cloth.
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <vector>

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Physics/ErrorStream.h"
#include "Runtime/Physics/NovodexAllocator.h"

namespace
{
constexpr int kSide = 32;
constexpr float kSize = 4.0f;
constexpr float kHeight = 1.5f;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kStepsPerDrop = 200;

// Runs each task at once on the submitting thread, as Bullet's loop runs on it.
class InlineDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};

struct Kit
{
    Kit()
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), GetErrorStream());
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    }
    PxFoundation* foundation;
    PxPhysics* physics;
    InlineDispatcher dispatcher;
};

Kit& GetKit()
{
    static Kit kit;
    return kit;
}

// Row-major particles of the patch at kHeight, corners 0 and kSide − 1 fixed.
std::vector<PxClothParticle> PatchParticles()
{
    std::vector<PxClothParticle> particles;
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
            particles.push_back({PxVec3(kSize * (float(column) / (kSide - 1) - 0.5f), kHeight,
                                        kSize * (float(row) / (kSide - 1) - 0.5f)),
                                 (row == 0 && (column == 0 || column == kSide - 1)) ? 0.0f : 1.0f});
    return particles;
}

// The same two triangles per cell as Bullet's patch helper makes.
std::vector<PxU16> PatchTriangles()
{
    std::vector<PxU16> triangles;
    for (int row = 0; row + 1 < kSide; ++row)
        for (int column = 0; column + 1 < kSide; ++column)
        {
            PxU16 a = PxU16(row * kSide + column), b = PxU16(a + 1), c = PxU16(a + kSide), d = PxU16(c + 1);
            triangles.insert(triangles.end(), {a, b, d, a, d, c});
        }
    return triangles;
}

void BM_KitClothStep(benchmark::State& state)
{
    Kit& kit = GetKit();
    PxSceneDesc desc(kit.physics->getTolerancesScale());
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.filterShader = PxDefaultSimulationFilterShader;
    desc.cpuDispatcher = &kit.dispatcher;
    PxScene* scene = kit.physics->createScene(desc);
    std::vector<PxClothParticle> particles = PatchParticles();
    std::vector<PxU16> triangles = PatchTriangles();
    PxClothMeshDesc mesh;
    mesh.points.data = &particles[0].pos;
    mesh.points.stride = sizeof(PxClothParticle);
    mesh.points.count = PxU32(particles.size());
    mesh.invMasses.data = &particles[0].invWeight;
    mesh.invMasses.stride = sizeof(PxClothParticle);
    mesh.triangles.data = triangles.data();
    mesh.triangles.stride = 6;
    mesh.triangles.count = PxU32(triangles.size() / 3);
    mesh.flags = PxMeshFlag::e16_BIT_INDICES;
    PxClothFabric* fabric = PxClothFabricCreate(*kit.physics, mesh, PxVec3(0, -1, 0), true);
    PxCloth* cloth = kit.physics->createCloth(PxTransform(), *fabric, particles.data(), 0);
    cloth->setSolverFrequency(120.0f);
    cloth->setDampingCoefficient(PxVec3(0.01f, 0.01f, 0.01f));
    cloth->setTetherConfig(PxClothTetherConfig{1.0f, 1.0f});
    PxClothCollisionSphere ball{PxVec3(0, 0, 0), 1.0f};
    cloth->setCollisionSpheres(&ball, 1);
    scene->addActor(*cloth);

    int steps = 0;
    for (auto _ : state)
    {
        if (++steps % kStepsPerDrop == 0)
        {
            state.PauseTiming();
            cloth->setParticles(particles.data(), nullptr);
            state.ResumeTiming();
        }
        scene->simulate(kDt);
        scene->fetchResults(true);
    }
    PxClothParticleData* data = cloth->lockParticleData();
    benchmark::DoNotOptimize(data->particles[kSide * kSide - 1].pos.y);
    data->unlock();
    state.counters["ms_per_step"] = benchmark::Counter(double(state.iterations()) * 1e-3,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    scene->release();
    fabric->release();
}
BENCHMARK(BM_KitClothStep);

void BM_BulletSoftBodyStep(benchmark::State& state)
{
    GetKit(); // Bullet's allocations go through the same allocator as the kit's
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    btSoftBodyWorldInfo& info = world.getWorldInfo();
    info.m_gravity = btVector3(0, -9.81f, 0);
    info.m_sparsesdf.Initialize();

    btSphereShape sphereShape(1.0f);
    btRigidBody sphere(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &sphereShape));
    world.addRigidBody(&sphere);

    const float h = kSize / 2;
    btSoftBody* patch = btSoftBodyHelpers::CreatePatch(info, btVector3(-h, kHeight, -h), btVector3(h, kHeight, -h),
                                                        btVector3(-h, kHeight, h), btVector3(h, kHeight, h), kSide, kSide,
                                                        1 + 2, true);
    patch->generateBendingConstraints(2);
    patch->m_cfg.piterations = 2;
    patch->m_cfg.kDP = 0.01f;
    patch->m_cfg.collisions = btSoftBody::fCollision::SDF_RS;
    patch->setTotalMass(float(kSide * kSide));
    world.addSoftBody(patch);
    std::vector<btVector3> start(patch->m_nodes.size());
    for (int i = 0; i < patch->m_nodes.size(); ++i)
        start[i] = patch->m_nodes[i].m_x;

    int steps = 0;
    for (auto _ : state)
    {
        if (++steps % kStepsPerDrop == 0)
        {
            state.PauseTiming();
            for (int i = 0; i < patch->m_nodes.size(); ++i)
            {
                patch->m_nodes[i].m_x = patch->m_nodes[i].m_q = start[i];
                patch->m_nodes[i].m_v = btVector3(0, 0, 0);
            }
            state.ResumeTiming();
        }
        world.stepSimulation(kDt, 0, kDt);
    }
    benchmark::DoNotOptimize(patch->m_nodes[kSide * kSide - 1].m_x.y());
    state.counters["ms_per_step"] = benchmark::Counter(double(state.iterations()) * 1e-3,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    world.removeSoftBody(patch);
    delete patch;
    world.removeRigidBody(&sphere);
}
BENCHMARK(BM_BulletSoftBodyStep);
} // namespace

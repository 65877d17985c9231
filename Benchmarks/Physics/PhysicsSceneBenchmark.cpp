// 1,000 boxes (10 × 10 × 10) falling onto a ground box, 500 steps of 0.02 s: the kit stepped the way
// the engine steps it (simulate, wait with the completion task on the job system, fetch the results
// with contact reports for every pair), beside a raw Bullet loop over the same scene (same world parts,
// same solver iteration count, the manifolds walked for their points as a report would).
//
// Two pairs: with sleeping off in both (every box simulated every step: the same work on both sides)
// and with each side's own sleeping rules (the kit's energy under 0.005 for 0.4 s, Bullet's speeds
// under 0.8 and 1 for 2 s: Bullet's looser rule puts most of this never quite settling pile to sleep,
// the kit's does not, so that pair compares rules, not overheads). The time per step is the
// ms_per_step counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Physics/ErrorStream.h"
#include "Runtime/Physics/NovodexAllocator.h"
#include "Runtime/Physics/PhysxJobDispatcher.h"

namespace
{
constexpr int kSide = 10;
constexpr int kSteps = 500;
constexpr float kDt = 0.02f;
constexpr int kSolverIterations = 4;

btVector3 BoxPosition(int x, int y, int z)
{
    return btVector3(1.5f * (x - kSide / 2), 0.5f + 1.2f * y + 0.1f * ((x + z) % 3), 1.5f * (z - kSide / 2));
}

// The kit is started once for the process, before any Bullet object exists (it routes Bullet's
// allocations, the raw loop's included, through the engine's allocator).
struct Kit
{
    Kit()
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), GetErrorStream());
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
    }
    PxFoundation* foundation;
    PxPhysics* physics;
    PxMaterial* material;
};

Kit& GetKit()
{
    static Kit kit;
    return kit;
}

PxFilterFlags ReportEverything(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                               PxPairFlags& flags, const void*, PxU32)
{
    flags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eNOTIFY_TOUCH_FOUND |
            PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eNOTIFY_CONTACT_POINTS;
    return PxFilterFlag::eDEFAULT;
}

struct CountingEvents : PxSimulationEventCallback
{
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onTrigger(PxTriggerPair*, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            PxContactPairPoint buffer[16];
            points += pairs[i].extractContacts(buffer, 16);
            benchmark::DoNotOptimize(buffer);
        }
    }
    int64_t points = 0;
};

// workers: the job system's worker count, -1 for the engine's default (processors - 1). With 0 the
// waiting main thread runs the step task itself; with workers a worker takes it while the main
// thread waits, which adds two thread hand-overs per step.
void KitBoxes(benchmark::State& state, bool sleeping, int workers)
{
    Kit& kit = GetKit();
    if (workers < 0)
        CreateJobQueue();
    else
        CreateJobQueue(workers);
    int64_t points = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        CountingEvents events;
        PxSceneDesc desc(kit.physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.filterShader = ReportEverything;
        desc.cpuDispatcher = &GetPhysxJobDispatcher();
        desc.simulationEventCallback = &events;
        PxScene* scene = kit.physics->createScene(desc);
        PxRigidStatic* ground = kit.physics->createRigidStatic(PxTransform(PxVec3(0, -1, 0)));
        ground->createShape(PxBoxGeometry(50, 1, 50), *kit.material)->setContactOffset(0.01f);
        scene->addActor(*ground);
        for (int x = 0; x < kSide; ++x)
            for (int y = 0; y < kSide; ++y)
                for (int z = 0; z < kSide; ++z)
                {
                    btVector3 p = BoxPosition(x, y, z);
                    PxRigidDynamic* box = kit.physics->createRigidDynamic(PxTransform(PxVec3(p.x(), p.y(), p.z())));
                    box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *kit.material)->setContactOffset(0.01f);
                    PxRigidBodyExt::setMassAndUpdateInertia(*box, 1.0f);
                    box->setAngularDamping(0);
                    if (!sleeping)
                        box->setSleepThreshold(0);
                    scene->addActor(*box);
                }
        auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < kSteps; ++step)
            SimulateAndWait(*scene, kDt, GetPhysicsSceneCompletionTask());
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        seconds += std::chrono::duration<double>(end - start).count();
        points += events.points;
        scene->release();
    }
    DestroyJobQueue();
    state.counters["ms_per_step"] = seconds * 1000.0 / (double(state.iterations()) * kSteps);
    state.counters["points_per_step"] = double(points) / (double(state.iterations()) * kSteps);
}

void RawBulletBoxes(benchmark::State& state, bool sleeping)
{
    GetKit();
    int64_t points = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = kSolverIterations;
        btBoxShape groundShape(btVector3(50, 1, 50));
        btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape));
        ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
        world.addRigidBody(&ground);
        btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        std::vector<btRigidBody*> boxes;
        for (int x = 0; x < kSide; ++x)
            for (int y = 0; y < kSide; ++y)
                for (int z = 0; z < kSide; ++z)
                {
                    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
                    info.m_friction = 0.7745967f;
                    btRigidBody* box = new btRigidBody(info);
                    box->setWorldTransform(btTransform(btQuaternion::getIdentity(), BoxPosition(x, y, z)));
                    if (!sleeping)
                        box->setActivationState(DISABLE_DEACTIVATION);
                    world.addRigidBody(box);
                    boxes.push_back(box);
                }
        auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < kSteps; ++step)
        {
            world.stepSimulation(kDt, 0, kDt);
            for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
            {
                btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
                for (int p = 0; p < manifold->getNumContacts(); ++p)
                {
                    const btManifoldPoint& point = manifold->getContactPoint(p);
                    benchmark::DoNotOptimize(point.getAppliedImpulse());
                    ++points;
                }
            }
        }
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        seconds += std::chrono::duration<double>(end - start).count();
        for (btRigidBody* box : boxes)
        {
            world.removeRigidBody(box);
            delete box;
        }
        world.removeRigidBody(&ground);
    }
    state.counters["ms_per_step"] = seconds * 1000.0 / (double(state.iterations()) * kSteps);
    state.counters["points_per_step"] = double(points) / (double(state.iterations()) * kSteps);
}

BENCHMARK_CAPTURE(KitBoxes, NoSleep/MainThread, false, 0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(RawBulletBoxes, NoSleep, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(KitBoxes, NoSleep/DefaultWorkers, false, -1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(KitBoxes, OwnSleepRules/MainThread, true, 0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(RawBulletBoxes, OwnSleepRules, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

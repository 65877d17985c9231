// The character controller and the ray-cast native, each beside its peer in the same run:
//   - one kit controller (on a scene of its own) walking a circle among 1,000 static boxes on a ground box (each move:
//   up by
//     the step, sideways 0.1 m with sliding, down by the step and a little gravity), beside raw Bullet
//     running the three capsule sweeps a move issues (up, side, down) from the same positions over the
//     same boxes (a collision world with a Dbvt broadphase, convexSweepTest); items are moves;
//   - the physics native INTERNAL_CALL_Internal_Raycast beside a direct RaycastClosest, with the same
//     1,000 rays over 1,000 box colliders on the object model (no scripting runtime is started, so the
//     hit's collider wrapper is the null the bridge answers without one).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsInternalCalls.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModuleClasses.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Player/PlayerModuleClasses.h"

namespace
{
constexpr int kBoxes = 1000;
constexpr int kMovesPerLap = 1000;
constexpr float kRadius = 0.3f;
constexpr float kCylinder = 1.4f;
constexpr float kSkin = 0.08f;
constexpr float kStep = 0.3f;

// The engine's kit is one per process: both worlds use it.
void StartEngine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    CreateJobQueue(0);
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterPhysicsModuleClasses});
    CreateManagerFromCode(kTimeManagerSlot);
    CreateManagerFromCode(kPhysicsManagerSlot);
}

class RunInline : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};

PxVec3 BoxCentre(int index)
{
    // A 40 × 25 grid, 2 m apart, every third one raised into a step.
    int x = index % 40, z = index / 40;
    return PxVec3(-40.0f + 2.0f * x, (index % 3 == 0) ? -0.25f : 0.5f, -25.0f + 2.0f * z);
}

// The moves of one lap: along a circle of radius 15 round the origin, 0.1 m each, with a little fall.
PxVec3 LapMove(int i)
{
    float a = 6.2831853f * float(i) / kMovesPerLap;
    return PxVec3(-std::sin(a) * 0.1f, -0.02f, std::cos(a) * 0.1f);
}

struct ControllerWorld
{
    RunInline dispatcher;
    PxPhysics* physics = nullptr;
    PxScene* scene = nullptr;
    PxControllerManager* manager = nullptr;
    PxController* controller = nullptr;
    std::vector<PxVec3> lapStarts; // where each move of a lap begins

    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* bulletDispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    btCollisionWorld* bullet = nullptr;
    btCapsuleShape* capsule = nullptr;
};

ControllerWorld& GetControllerWorld()
{
    static ControllerWorld* world = nullptr;
    if (world != nullptr)
        return *world;
    world = new ControllerWorld;
    StartEngine();
    world->physics = GetPhysicsSDK();
    PxMaterial* material = world->physics->createMaterial(0.6f, 0.6f, 0);
    PxSceneDesc desc(world->physics->getTolerancesScale());
    desc.cpuDispatcher = &world->dispatcher;
    desc.filterShader = PxDefaultSimulationFilterShader;
    world->scene = world->physics->createScene(desc);

    world->configuration = new btDefaultCollisionConfiguration();
    world->bulletDispatcher = new btCollisionDispatcher(world->configuration);
    world->broadphase = new btDbvtBroadphase();
    world->bullet = new btCollisionWorld(world->bulletDispatcher, world->broadphase, world->configuration);
    auto addBox = [&](const PxVec3& centre, const PxVec3& half)
    {
        PxRigidStatic* actor = world->physics->createRigidStatic(PxTransform(centre));
        actor->createShape(PxBoxGeometry(half), *material);
        world->scene->addActor(*actor);
        btCollisionObject* object = new btCollisionObject();
        object->setCollisionShape(new btBoxShape(btVector3(half.x, half.y, half.z)));
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z)));
        world->bullet->addCollisionObject(object);
    };
    addBox(PxVec3(0, -1, 0), PxVec3(100, 1, 100));
    for (int i = 0; i < kBoxes; ++i)
        addBox(BoxCentre(i), PxVec3(0.5f, 0.5f, 0.5f));
    world->bullet->updateAabbs();
    world->capsule = new btCapsuleShape(kRadius, kCylinder);

    world->manager = PxCreateControllerManager(*world->scene);
    PxCapsuleControllerDesc cd;
    cd.position = PxExtendedVec3(15, kCylinder * 0.5 + kRadius + kSkin, 0);
    cd.radius = kRadius;
    cd.height = kCylinder;
    cd.contactOffset = kSkin;
    cd.stepOffset = kStep;
    cd.slopeLimit = 0.7071f;
    cd.material = material;
    world->controller = world->manager->createController(cd);
    PxControllerFilters filters;
    for (int i = 0; i < kMovesPerLap; ++i)
    {
        const PxExtendedVec3& p = world->controller->getPosition();
        world->lapStarts.push_back(PxVec3(float(p.x), float(p.y), float(p.z)));
        world->controller->move(LapMove(i), 0.001f, 0.02f, filters);
    }
    return *world;
}

void ControllerMoves(benchmark::State& state)
{
    ControllerWorld& world = GetControllerWorld();
    PxControllerFilters filters;
    int i = 0;
    int grounded = 0;
    for (auto _ : state)
    {
        PxControllerCollisionFlags flags = world.controller->move(LapMove(i), 0.001f, 0.02f, filters);
        grounded += (flags & PxControllerCollisionFlag::eCOLLISION_DOWN) != 0;
        i = (i + 1) % kMovesPerLap;
        benchmark::DoNotOptimize(flags);
    }
    state.counters["grounded"] = float(grounded) / float(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ControllerMoves);

// The sweeps a move issues, from the same starts: up by the step, the side motion, down by the step
// and the fall (each as far as the move's own probe reaches).
void BulletSweepsOfTheMoves(benchmark::State& state)
{
    ControllerWorld& world = GetControllerWorld();
    int i = 0;
    int hits = 0;
    for (auto _ : state)
    {
        PxVec3 start = world.lapStarts[size_t(i)], move = LapMove(i);
        btVector3 from(start.x, start.y, start.z);
        btVector3 raised = from + btVector3(0, kStep, 0);
        btVector3 side(move.x, 0, move.z);
        btVector3 moved = raised + side;
        const btVector3 passes[3][2] = {
            {from, raised + btVector3(0, 2 * kSkin, 0)},
            {raised, moved + side.normalized() * (2 * kSkin)},
            {moved, moved - btVector3(0, kStep - move.y + 2 * kSkin, 0)},
        };
        for (const auto& pass : passes)
        {
            btCollisionWorld::ClosestConvexResultCallback callback(pass[0], pass[1]);
            world.bullet->convexSweepTest(world.capsule, btTransform(btQuaternion::getIdentity(), pass[0]),
                                          btTransform(btQuaternion::getIdentity(), pass[1]), callback);
            hits += callback.hasHit() ? 1 : 0;
        }
        i = (i + 1) % kMovesPerLap;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits_per_move"] = float(hits) / float(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BulletSweepsOfTheMoves);

// ---------------------------------------------------------------------------------------------------
// The ray-cast native beside RaycastClosest

struct RayWorld
{
    std::vector<Ray> rays;
};

RayWorld& GetRayWorld()
{
    static RayWorld* world = nullptr;
    if (world != nullptr)
        return *world;
    world = new RayWorld;
    StartEngine();
    for (int i = 0; i < kBoxes; ++i)
    {
        PxVec3 c = BoxCentre(i);
        GameObject& box = CreateGameObject("Box", "Transform", nullptr);
        box.GetTransform().SetPosition(Vector3f(c.x, c.y, c.z));
        AddComponentsByNames(box, "BoxCollider", nullptr);
    }
    uint32_t seed = 12345;
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 1000; ++i)
    {
        Vector3f from(-45 + 90 * next(), 10, -30 + 60 * next());
        Vector3f to(-45 + 90 * next(), 0, -30 + 60 * next());
        Vector3f d = to - from;
        world->rays.push_back(Ray{from, d / Magnitude(d)});
    }
    return *world;
}

void NativeRaycast(benchmark::State& state)
{
    RayWorld& world = GetRayWorld();
    for (auto _ : state)
    {
        int hits = 0;
        for (const Ray& ray : world.rays)
        {
            ScriptingRaycastHit hit;
            hits += Physics_INTERNAL_CALL_Internal_Raycast(ray.origin, ray.direction, hit, 100.0f, -1, 1);
            benchmark::DoNotOptimize(hit);
        }
        benchmark::DoNotOptimize(hits);
        state.counters["hit_rate"] = float(hits) / float(world.rays.size());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.rays.size()));
}
BENCHMARK(NativeRaycast);

void DirectRaycastClosest(benchmark::State& state)
{
    RayWorld& world = GetRayWorld();
    for (auto _ : state)
    {
        int hits = 0;
        for (const Ray& ray : world.rays)
        {
            RaycastHit hit;
            hits += RaycastClosest(ray, hit, -1, 1, 100.0f) ? 1 : 0;
            benchmark::DoNotOptimize(hit);
        }
        benchmark::DoNotOptimize(hits);
        state.counters["hit_rate"] = float(hits) / float(world.rays.size());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.rays.size()));
}
BENCHMARK(DirectRaycastClosest);
} // namespace

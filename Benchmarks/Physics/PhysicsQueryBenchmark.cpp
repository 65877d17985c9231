// Scene queries through the engine (RaycastClosest, RaycastAllHits, CapsuleCast, IRaycast::Intersect)
// against 1,000 static box colliders laid out like the 10 × 10 × 10 pile, beside raw Bullet answering
// the same queries over the same boxes (a collision world with a Dbvt broadphase: rayTest with the
// closest and all-hits callbacks, convexSweepTest with a capsule; layers as broadphase filter groups).
// Each iteration casts the same 1,000 rays (or sweeps); items per second are queries per second.
//
// The batched pair: Intersect of 1,000 segments beside 1,000 IRaycast::Raycast calls over the same
// segments (the segments span a part of the pile, as a particle system's would).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>

#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModuleClasses.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Times the engine's scene queries and raw Bullet's over one shared scene, which GetWorld builds
// on first use and keeps for the rest of the process. The set-up fills a Bullet collision world
// and the engine's object model with boxes at the same positions, then draws the query lists from
// a fixed seed. Each benchmark fetches the world before its timing loop, so building is not timed,
// and then walks one stored list per iteration. The hit counters depend only on those lists, so
// comparing them within a pair shows whether both sides are answering alike.
constexpr int kSide = 10;
constexpr int kQueries = 1000;
constexpr int kLayerMask = 0x5; // layers 0 and 2 of the boxes' 0-3
constexpr int kIgnoreTriggers = 1;

// Columns stand 1.5 apart and layers 1.2 apart, and (x + z) % 3 lifts a column by 0, 0.1 or 0.2 so
// that tops do not line up. Index (0, 0, 0) gives (-7.5, 0.5, -7.5) and x = 9 gives 6, so the pile
// sits slightly off the origin. The boxes and the through rays both use this function, which keeps
// the rays on the rows.
Vector3f BoxPosition(int x, int y, int z)
{
    return Vector3f(1.5f * (x - kSide / 2), 0.5f + 1.2f * y + 0.1f * ((x + z) % 3), 1.5f * (z - kSide / 2));
}

// A small deterministic generator: both sides cast the same rays.
struct Random
{
    uint32_t state = 12345;
    // A linear congruential step that relies on unsigned wrap-around. Dropping the low 8 bits
    // leaves 24, which a float holds exactly, so the result lies in [0, 1) and never rounds up to
    // 1. The first call gives state 87628868, then 342300 / 16777216, about 0.0204.
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24);
    }
};

struct World
{
    std::vector<Ray> rays;        // from outside towards the pile
    std::vector<Ray> throughRays; // along X through the rows
    std::vector<IntersectSegment> segments;
    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    btCollisionWorld* bullet = nullptr;
    btBoxShape* boxShape = nullptr;
};

// The benchmark library may call a benchmark function several times while it settles the iteration
// count, so the set-up must run just once. The check is not synchronised and relies on the
// benchmarks running on one thread, as they are registered below.
World& GetWorld()
{
    static World* world = nullptr;
    if (world != nullptr)
        return *world;
    world = new World;
    CreateJobQueue(0);
    // Classes are registered before anything is created, because the managers are then made by
    // slot and the components by class name.
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterPhysicsModuleClasses});
    CreateManagerFromCode(kTimeManagerSlot);
    CreateManagerFromCode(kPhysicsManagerSlot);

    world->configuration = new btDefaultCollisionConfiguration();
    world->dispatcher = new btCollisionDispatcher(world->configuration);
    world->broadphase = new btDbvtBroadphase();
    // The collision world keeps pointers to these three objects without owning them, so they are
    // created first and must outlive it.
    world->bullet = new btCollisionWorld(world->dispatcher, world->broadphase, world->configuration);
    // Half extents, so the box is 1 × 1 × 1. All the Bullet objects share this one shape.
    world->boxShape = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
    // A btBoxShape keeps its margin inside the half extents, so the outer faces stay at 0.5.
    world->boxShape->setMargin(0.04f);
    int index = 0;
    for (int x = 0; x < kSide; ++x)
        for (int y = 0; y < kSide; ++y)
            for (int z = 0; z < kSide; ++z, ++index)
            {
                Vector3f p = BoxPosition(x, y, z);
                // The index equals 100x + 10y + z, so box (1, 2, 3) has index 123 and layer 3.
                // Each layer gets 250 boxes, and kLayerMask therefore leaves 500 candidates.
                int layer = index % 4;
                GameObject& box = CreateGameObject("Box", "Transform", nullptr);
                box.GetTransform().SetPosition(p);
                box.SetLayer(layer);
                AddComponentsByNames(box, "BoxCollider", nullptr);
                btCollisionObject* object = new btCollisionObject();
                object->setCollisionShape(world->boxShape);
                object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
                // The group is the layer's bit, so a ray's mask selects layers as in the engine:
                // layer 2 gives 4, and 4 & 5 passes, while layer 3 gives 8, and 8 & 5 is 0. The -1
                // lets the box accept whatever group the query itself has.
                world->bullet->addCollisionObject(object, 1 << layer, -1);
            }
    world->bullet->updateAabbs();

    Random random;
    for (int i = 0; i < kQueries; ++i)
    {
        // From a sphere of radius 40 around the pile's middle towards a point inside it.
        float theta = 6.2831853f * random.Next(), phi = std::acos(2.0f * random.Next() - 1.0f);
        Vector3f centre(0, 6, 0);
        // Taking phi as acos(2u - 1) spreads the start points evenly over the sphere; a uniform
        // phi would crowd them at the poles.
        Vector3f from =
            centre + Vector3f(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)) * 40.0f;
        // The target is at most about 11.6 from the centre and the start is 40 away, so d is never
        // zero. A chord of that sphere is at most 80 long, so a cast length of 100 crosses the
        // whole pile.
        Vector3f target(-7 + 14 * random.Next(), 12 * random.Next(), -7 + 14 * random.Next());
        Vector3f d = target - from;
        world->rays.push_back(Ray{from, d / Magnitude(d)});
        // Ray 237 gives row 37, which is y = 3 and z = 7; each of the 100 rows is cast along ten
        // times.
        int row = i % (kSide * kSide);
        Vector3f start = BoxPosition(0, row / kSide, row % kSide);
        // The height is taken from the box at x = 0. Others in the row differ by at most 0.2, less
        // than the half height of 0.5, so the ray passes through all ten Bullet boxes and misses
        // the neighbouring rows.
        world->throughRays.push_back(Ray{Vector3f(-40, start.y, start.z), Vector3f(1, 0, 0)});
        // Short segments inside one corner of the pile.
        Vector3f a(-7 + 4 * random.Next(), 4 * random.Next(), -7 + 4 * random.Next());
        // Each coordinate moves by less than or up to 1, so a segment is at most about 1.73 long.
        Vector3f b = a + Vector3f(random.Next() - 0.5f, random.Next() - 0.5f, random.Next() - 0.5f) * 2.0f;
        world->segments.push_back({uint32_t(i), a, b});
    }
    return *world;
}

btVector3 ToBt(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}

void EngineClosest(benchmark::State& state, int mask)
{
    World& world = GetWorld();
    for (auto _ : state)
    {
        int hits = 0;
        for (const Ray& ray : world.rays)
        {
            RaycastHit hit;
            hits += RaycastClosest(ray, hit, mask, kIgnoreTriggers, 100.0f) ? 1 : 0;
            benchmark::DoNotOptimize(hit);
        }
        benchmark::DoNotOptimize(hits);
        // Set again in each iteration rather than summed; the rays are the same each time, so the
        // value is the share for a single pass.
        state.counters["hit_rate"] = float(hits) / kQueries;
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BulletClosest(benchmark::State& state, int mask)
{
    World& world = GetWorld();
    for (auto _ : state)
    {
        int hits = 0;
        for (const Ray& ray : world.rays)
        {
            // Bullet takes end points instead of a direction and a distance, so the engine's limit
            // of 100 becomes the length of this segment.
            btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + ray.direction * 100.0f);
            // The callback must be new for each ray, because its closest fraction shrinks with
            // every nearer hit and would cut the next ray short.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            callback.m_collisionFilterMask = mask;
            world.bullet->rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
            benchmark::DoNotOptimize(callback.m_hitPointWorld);
        }
        benchmark::DoNotOptimize(hits);
        state.counters["hit_rate"] = float(hits) / kQueries;
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_EngineClosestRay(benchmark::State& state)
{
    EngineClosest(state, -1);
}
void BM_BulletClosestRay(benchmark::State& state)
{
    BulletClosest(state, -1);
}
void BM_EngineClosestRayLayerFiltered(benchmark::State& state)
{
    EngineClosest(state, kLayerMask);
}
void BM_BulletClosestRayLayerFiltered(benchmark::State& state)
{
    BulletClosest(state, kLayerMask);
}

void BM_EngineAllHits(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
    {
        size_t hits = 0;
        for (const Ray& ray : world.throughRays)
            hits += RaycastAllHits(GetPhysicsManager(), ray, -1, kIgnoreTriggers, 100.0f).size();
        benchmark::DoNotOptimize(hits);
        state.counters["hits_per_ray"] = float(hits) / kQueries;
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_BulletAllHits(benchmark::State& state)
{
    World& world = GetWorld();
    btCollisionWorld::AllHitsRayResultCallback callback(btVector3(0, 0, 0), btVector3(0, 0, 0));
    for (auto _ : state)
    {
        size_t hits = 0;
        for (const Ray& ray : world.throughRays)
        {
            btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + ray.direction * 100.0f);
            // Reused like the engine's hit array: only growth allocates.
            callback.m_collisionObjects.resize(0);
            callback.m_hitFractions.resize(0);
            callback.m_hitNormalWorld.resize(0);
            callback.m_hitPointWorld.resize(0);
            // This callback leaves the fraction as it is when it records a hit, so at 1 the whole
            // ray is searched instead of stopping at the nearest box.
            callback.m_closestHitFraction = 1.0f;
            callback.m_collisionObject = nullptr;
            // Hit points are interpolated between these two members, not the arguments of rayTest,
            // so they have to follow each ray; the constructor only gave them zeros.
            callback.m_rayFromWorld = from;
            callback.m_rayToWorld = to;
            world.bullet->rayTest(from, to, callback);
            hits += size_t(callback.m_collisionObjects.size());
        }
        benchmark::DoNotOptimize(hits);
        state.counters["hits_per_ray"] = float(hits) / kQueries;
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_EngineCapsuleSweep(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
    {
        int hits = 0;
        for (const Ray& ray : world.rays)
        {
            RaycastHit hit;
            // The capsule is given by its sphere centres, with the ray's origin as the lower one.
            Vector3f p2 = ray.origin + Vector3f(0, 1, 0);
            hits += CapsuleCast(ray.origin, p2, ray.direction, hit, 0.3f, 100.0f, -1, kIgnoreTriggers) ? 1 : 0;
            benchmark::DoNotOptimize(hit);
        }
        benchmark::DoNotOptimize(hits);
        state.counters["hit_rate"] = float(hits) / kQueries;
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_BulletCapsuleSweep(benchmark::State& state)
{
    World& world = GetWorld();
    // The same capsule: end spheres 1 apart along Y, radius 0.3.
    btCapsuleShape capsule(0.3f, 1.0f);
    for (auto _ : state)
    {
        int hits = 0;
        for (const Ray& ray : world.rays)
        {
            // Bullet places a capsule by its middle, so the start is raised by half the distance
            // between the spheres. For an origin at y = 6 the centres lie at 6 and 7, and the
            // middle at 6.5.
            btVector3 start = ToBt(ray.origin) + btVector3(0, 0.5f, 0);
            btTransform from(btQuaternion::getIdentity(), start),
                to(btQuaternion::getIdentity(), start + ToBt(ray.direction) * 100.0f);
            btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
            world.bullet->convexSweepTest(&capsule, from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
            benchmark::DoNotOptimize(callback.m_hitPointWorld);
        }
        benchmark::DoNotOptimize(hits);
        state.counters["hit_rate"] = float(hits) / kQueries;
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_IntersectBatch(benchmark::State& state)
{
    World& world = GetWorld();
    // Sized once, outside the timing, with room for one hit per segment; each iteration overwrites
    // it.
    std::vector<IntersectHit> hits(world.segments.size());
    for (auto _ : state)
    {
        int count = GetRaycastInterface()->Intersect(world.segments.data(), int(world.segments.size()), hits.data(), -1,
                                                     false, kIgnoreTriggers);
        benchmark::DoNotOptimize(count);
        // Makes the compiler treat the hits written to memory as used.
        benchmark::ClobberMemory();
        state.counters["hit_rate"] = float(count) / kQueries;
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_IntersectAsRaycasts(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
    {
        int count = 0;
        for (const IntersectSegment& segment : world.segments)
        {
            Vector3f d = segment.end - segment.start;
            // The length serves both to normalise the direction and to limit the cast, so the ray
            // ends where the segment does. The two ends must differ for the division to hold. This
            // conversion is part of the measured time.
            float length = Magnitude(d);
            RaycastHit hit;
            count += GetRaycastInterface()->Raycast(Ray{segment.start, d / length}, -1, kIgnoreTriggers, hit, length)
                         ? 1
                         : 0;
            benchmark::DoNotOptimize(hit);
        }
        benchmark::DoNotOptimize(count);
        state.counters["hit_rate"] = float(count) / kQueries;
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
} // namespace

// Registered in pairs, so the two sides of a comparison follow each other in the report.
BENCHMARK(BM_EngineClosestRay);
BENCHMARK(BM_BulletClosestRay);
BENCHMARK(BM_EngineClosestRayLayerFiltered);
BENCHMARK(BM_BulletClosestRayLayerFiltered);
BENCHMARK(BM_EngineAllHits);
BENCHMARK(BM_BulletAllHits);
BENCHMARK(BM_EngineCapsuleSweep);
BENCHMARK(BM_BulletCapsuleSweep);
BENCHMARK(BM_IntersectBatch);
BENCHMARK(BM_IntersectAsRaycasts);

// RaycastAll2D through 1,000 box colliders (each its own game object, fixtures on the ground body, a
// 40 × 25 grid) beside raw b2World::RayCast over the very same fixtures: the raw callback collects every
// hit (point, normal, fraction, fixture) into a reused array and sorts it by fraction, as ours does, but
// filters nothing and reads no transform. Each iteration casts the same 256 rays; items per second are
// rays per second.
//
// The step pair: one fixed step of the world that holds only the ground body, through the manager
// (behaviours, lists, write-back, report) beside b2World::Step on an empty world; the counter
// "allocations" is the engine's allocation count per step (the goal is 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <box2d/box2d.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModuleClasses.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
constexpr int kBenchBoxCollider2D = 58;
constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr int kRays = 256;
// The managed API's default depth range.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A unit box on the ground body at its game object's position.
class BenchBoxCollider2D : public Collider2D
{
public:
    BenchBoxCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}
    int GetClassIDVirtual() const override { return kBenchBoxCollider2D; }
    void CreateShapes(Body2D* disregarded) override
    {
        Matrix4x4f relative;
        b2Body* body = ComputeRelativeTransform(disregarded, relative);
        const Vector3f centre = relative.MultiplyPoint3(Vector3f(0, 0, 0));
        b2PolygonShape shape;
        shape.SetAsBox(0.4f, 0.4f, b2Vec2(centre.x, centre.y), 0.0f);
        b2FixtureDef def;
        def.shape = &shape;
        AddShape(*body, def);
        StoreShapeTransform(relative, *body);
    }
};

void RegisterBenchCollider()
{
    AddClassToRegistry(kBenchBoxCollider2D, kClassCollider2D, "BenchBoxCollider2D", int(sizeof(BenchBoxCollider2D)),
                       &ProduceClassInstance<BenchBoxCollider2D>, false, false);
}
void RegisterBenchClasses()
{
    RegisterClassCallbacks(kBenchBoxCollider2D, &RegisterBenchCollider, nullptr, nullptr, nullptr);
}

struct Random
{
    uint32_t state = 12345;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24);
    }
};

struct Scene
{
    std::vector<Vector2f> origins;
    std::vector<Vector2f> directions;
};

Scene& GetScene()
{
    static Scene* scene = nullptr;
    if (scene != nullptr)
        return *scene;
    scene = new Scene;
    CreateJobQueue(0);
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterPhysics2DModuleClasses,
                      &RegisterBenchClasses});
    CreateManagerFromCode(kTimeManagerSlot);
    CreateManagerFromCode(kPhysics2DSettingsSlot);
    for (int x = 0; x < kColumns; ++x)
        for (int y = 0; y < kRows; ++y)
        {
            GameObject& box = CreateGameObject("Box", "Transform", nullptr);
            box.GetTransform().SetPosition(Vector3f(float(x), float(y), 0.0f));
            AddComponentsByNames(box, "BenchBoxCollider2D", nullptr);
        }
    Random random;
    for (int i = 0; i < kRays; ++i)
    {
        // From a circle of radius 60 around the grid's middle towards a point inside it.
        const float angle = 6.2831853f * random.Next();
        const Vector2f centre(kColumns * 0.5f, kRows * 0.5f);
        const Vector2f from(centre.x + 60.0f * std::cos(angle), centre.y + 60.0f * std::sin(angle));
        const Vector2f target(kColumns * random.Next(), kRows * random.Next());
        const float dx = target.x - from.x;
        const float dy = target.y - from.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        scene->origins.push_back(from);
        scene->directions.push_back(Vector2f(dx / length, dy / length));
    }
    return *scene;
}

void BM_EngineRaycastAll2D(benchmark::State& state)
{
    Scene& scene = GetScene();
    dynamic_array<RaycastHit2DRecord> hits(kMemTempAlloc);
    hits.Reserve(1024);
    size_t total = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRays; ++i)
        {
            hits.clear();
            total += size_t(RaycastAll2D(scene.origins[i], scene.directions[i], -1, false, hits, 120.0f, -kInfinity, kInfinity));
            benchmark::DoNotOptimize(hits.begin());
        }
        benchmark::ClobberMemory();
    }
    state.counters["hits_per_ray"] = double(total) / double(state.iterations() * kRays);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}
BENCHMARK(BM_EngineRaycastAll2D);

struct RawHit
{
    b2Vec2 point;
    b2Vec2 normal;
    float fraction;
    b2Fixture* fixture;
};

class RawAllHits : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        hits.push_back(RawHit{point, normal, fraction, fixture});
        return 1.0f;
    }
    std::vector<RawHit> hits;
};

void BM_Box2DRayCastAll(benchmark::State& state)
{
    Scene& scene = GetScene();
    b2World& world = *GetBox2DWorld();
    RawAllHits callback;
    callback.hits.reserve(1024);
    size_t total = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRays; ++i)
        {
            callback.hits.clear();
            const b2Vec2 from(scene.origins[i].x, scene.origins[i].y);
            const b2Vec2 to(from.x + 120.0f * scene.directions[i].x, from.y + 120.0f * scene.directions[i].y);
            world.RayCast(&callback, from, to);
            std::stable_sort(callback.hits.begin(), callback.hits.end(),
                             [](const RawHit& a, const RawHit& b) { return a.fraction < b.fraction; });
            total += callback.hits.size();
            benchmark::DoNotOptimize(callback.hits.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["hits_per_ray"] = double(total) / double(state.iterations() * kRays);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}
BENCHMARK(BM_Box2DRayCastAll);

void BM_EngineGroundBodyStep(benchmark::State& state)
{
    GetScene();
    // A world of its own: only the ground body.
    Physics2DWorldState& worldState = *GetPhysics2DWorldState();
    b2World* populated = worldState.world;
    b2Body* populatedGround = worldState.groundBody;
    CreateBox2DWorld(worldState, 0.0f, -9.81f);
    Physics2DManager& manager = *GetPhysics2DManager();
    manager.Step();
    const uint64_t before = GetTotalAllocationCount();
    for (auto _ : state)
        manager.Step();
    state.counters["allocations"] =
        benchmark::Counter(double(GetTotalAllocationCount() - before), benchmark::Counter::kAvgIterations);
    DestroyBox2DWorld(worldState);
    worldState.world = populated;
    worldState.groundBody = populatedGround;
}
BENCHMARK(BM_EngineGroundBodyStep);

void BM_Box2DEmptyStep(benchmark::State& state)
{
    b2World world(b2Vec2(0.0f, -9.81f));
    b2BodyDef ground;
    world.CreateBody(&ground);
    for (auto _ : state)
    {
        world.Step(0.02f, 8, 3);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Box2DEmptyStep);
} // namespace

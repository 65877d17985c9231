// Capsule sweeps against terrain, each beside raw Bullet sweeping the same capsules over the same
// surface in the same run:
//   - 1,000 sweeps (radius 0.4, half height 0.6, 6 m, slanting down) at a bumpy 100 × 100 m grid of
//     20,000 triangles, through PxScene::sweep on a static triangle-mesh shape, beside
//     btCollisionWorld::convexSweepTest on a btBvhTriangleMeshShape of the same triangles;
//   - the same sweeps at a height field of the same 101 × 101 heights (1 cm steps) beside a
//     btHeightfieldTerrainShape of the same heights;
//   - one character controller walking a circle on the mesh terrain beside the raw Bullet sweeps its
//     moves issue (up by the step, sideways, down by the step and the fall) from the same starts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/NovodexAllocator.h"

namespace
{
// Sweeps capsules over one generated terrain and reports hit rates and mean distances next to the
// timings, so that the two libraries can be compared on results as well as speed. GetTerrainWorlds
// builds everything once, on first use: the surface data, two kit scenes, two Bullet worlds, the
// random sweep list and a character controller. It also walks the controller through one lap and
// records where each move began. The benchmarks fetch that shared state before their timed loops,
// so the setup is not measured. The Bullet move benchmark replays the recorded starts and does not
// touch the controller.
constexpr int kCells = 100;
constexpr int kSweeps = 1000;
constexpr float kCapsuleRadius = 0.4f;
constexpr float kCapsuleHalf = 0.6f;
constexpr float kSweepLength = 6.0f;
constexpr int kLapMoves = 1000;
constexpr float kStepOffset = 0.3f;
constexpr float kSkinWidth = 0.08f;

// Heights in centimetres over the grid, sample (x, z) at (x − 50, h, z − 50).
int16_t TerrainCentimetres(int x, int z)
{
    // Stays within ±30, far inside int16_t. For x = 2, z = 0 it is 30 · sin(1.4) = 29.56, rounded
    // to 30, which is 0.30 m. Rounding to whole centimetres lets the integer height-field samples
    // and the float mesh points describe the same heights.
    return int16_t(std::lround(30.0f * std::sin(float(x) * 0.7f) * std::cos(float(z) * 0.5f)));
}

class SilentErrors : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum, const char*, const char*, int) override {}
};

class StepInline : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};

struct Sweep
{
    PxVec3 from;
    // Unit length, so a distance along it is in metres and kSweepLength can be applied directly.
    PxVec3 dir;
};

// A Bullet collision world holding one static terrain shape.
struct BulletTerrain
{
    // Shape and transform are set before the object is added, because adding it computes its
    // broadphase box from both. The terrain shape is only pointed to, not copied.
    explicit BulletTerrain(btCollisionShape* terrain, const btVector3& at)
        : dispatcher(&configuration), world(&dispatcher, &broadphase, &configuration), shape(terrain)
    {
        object.setCollisionShape(shape);
        object.setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        world.addCollisionObject(&object);
        world.updateAabbs();
    }
    // Members are built in declaration order, and world is given the addresses of the three above
    // it, so they have to stay ahead of it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btCollisionWorld world;
    btCollisionShape* shape;
    btCollisionObject object;
};

struct TerrainWorlds
{
    SilentErrors errors;
    StepInline stepper;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxScene* meshScene = nullptr;
    PxScene* fieldScene = nullptr;
    PxControllerManager* manager = nullptr;
    PxController* controller = nullptr;
    std::vector<PxVec3> lapStarts;

    // Bullet reads these three vectors in place through raw pointers for as long as its shapes
    // exist, so they must not be resized or freed once the worlds are built.
    std::vector<PxVec3> points;
    std::vector<PxU16> indices;
    std::vector<float> heights;
    btTriangleIndexVertexArray* arrays = nullptr;
    BulletTerrain* bulletMesh = nullptr;
    BulletTerrain* bulletField = nullptr;
    btCapsuleShape* capsule = nullptr;
    btCapsuleShape* controllerCapsule = nullptr;
    std::vector<Sweep> sweeps;
};

// Needs worlds.physics to be set already. The scene is handed the address of worlds.stepper, so
// worlds must outlive it.
PxScene* MakeScene(TerrainWorlds& worlds)
{
    PxSceneDesc desc(worlds.physics->getTolerancesScale());
    desc.cpuDispatcher = &worlds.stepper;
    desc.filterShader = PxDefaultSimulationFilterShader;
    return worlds.physics->createScene(desc);
}

// Move i of a circular lap: 0.1 m along the tangent and 0.05 m down. The 1,000 moves cover 100 m,
// a circle of radius about 15.9 m; starting at x = 15, z = 0 it is centred near x = -0.9 and stays
// well inside the ±50 m terrain. The horizontal parts of a full lap add up to zero.
PxVec3 LapStep(int i)
{
    float a = 6.2831853f * float(i) / kLapMoves;
    return PxVec3(-std::sin(a) * 0.1f, -0.05f, std::cos(a) * 0.1f);
}

TerrainWorlds& GetTerrainWorlds()
{
    static TerrainWorlds* worlds = nullptr;
    if (worlds != nullptr)
        return *worlds;
    // Never deleted, so the pointers held by the scenes and Bullet worlds stay valid until the
    // process ends, whichever benchmark runs first.
    worlds = new TerrainWorlds;
    worlds->foundation = PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), worlds->errors);
    worlds->physics = PxCreatePhysics(PX_PHYSICS_VERSION, *worlds->foundation, PxTolerancesScale());
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *worlds->foundation, PxCookingParams(PxTolerancesScale()));
    PxMaterial* material = worlds->physics->createMaterial(0.5f, 0.5f, 0);

    // The same surface three ways: triangles for both mesh worlds, samples for the kit's field and
    // heights (X fastest) for Bullet's.
    std::vector<PxHeightFieldSample> samples(size_t((kCells + 1) * (kCells + 1)));
    worlds->heights.resize(samples.size());
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x)
        {
            int16_t h = TerrainCentimetres(x, z);
            worlds->points.push_back(PxVec3(float(x - kCells / 2), float(h) * 0.01f, float(z - kCells / 2)));
            // The two layouts are transposed: the kit's field has rows along X and columns along
            // Z, so x takes the large stride here. The point x = 1, z = 2 goes to samples[103] but
            // to heights[203].
            samples[size_t(x * (kCells + 1) + z)].height = h;
            worlds->heights[size_t(z * (kCells + 1) + x)] = float(h) * 0.01f;
        }
    for (int z = 0; z < kCells; ++z)
        for (int x = 0; x < kCells; ++x)
        {
            // The order a, c, b and b, c, d turns the triangles' normals upwards, towards the
            // sweeps that come from above.
            PxU16 a = PxU16(z * (kCells + 1) + x), b = PxU16(a + 1), c = PxU16(a + kCells + 1), d = PxU16(c + 1);
            for (PxU16 i : {a, c, b, b, c, d})
                worlds->indices.push_back(i);
        }

    PxTriangleMeshDesc meshDesc;
    meshDesc.points.data = worlds->points.data();
    meshDesc.points.stride = sizeof(PxVec3);
    meshDesc.points.count = PxU32(worlds->points.size());
    meshDesc.triangles.data = worlds->indices.data();
    meshDesc.triangles.stride = 6;
    meshDesc.triangles.count = PxU32(worlds->indices.size() / 3);
    meshDesc.flags = PxMeshFlag::e16_BIT_INDICES;
    MemoryStream stream(4096);
    cooking->cookTriangleMesh(meshDesc, stream);
    PxTriangleMesh* mesh = worlds->physics->createTriangleMesh(stream);
    worlds->meshScene = MakeScene(*worlds);
    PxRigidStatic* meshActor = worlds->physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    meshActor->createShape(PxTriangleMeshGeometry(mesh), *material);
    worlds->meshScene->addActor(*meshActor);

    PxHeightFieldDesc fieldDesc;
    fieldDesc.nbRows = kCells + 1;
    fieldDesc.nbColumns = kCells + 1;
    fieldDesc.samples.data = samples.data();
    fieldDesc.samples.stride = sizeof(PxHeightFieldSample);
    PxHeightField* field = worlds->physics->createHeightField(fieldDesc);
    worlds->fieldScene = MakeScene(*worlds);
    // The field starts at its own corner and spans 0 to 100 on both axes, so it is moved by -50 to
    // lie over the mesh, whose points are already centred.
    PxRigidStatic* fieldActor = worlds->physics->createRigidStatic(PxTransform(PxVec3(-kCells / 2, 0, -kCells / 2)));
    // The scales are height, row and column: a sample of 30 becomes 0.30 m, and neighbouring
    // samples are 1 m apart.
    fieldActor->createShape(PxHeightFieldGeometry(field, 0, 0.01f, 1.0f, 1.0f), *material);
    worlds->fieldScene->addActor(*fieldActor);

    btIndexedMesh part;
    part.m_numTriangles = int(worlds->indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(worlds->indices.data());
    part.m_triangleIndexStride = 6;
    part.m_numVertices = int(worlds->points.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(worlds->points.data());
    part.m_vertexStride = sizeof(PxVec3);
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    worlds->arrays = new btTriangleIndexVertexArray();
    worlds->arrays->addIndexedMesh(part, PHY_SHORT);
    worlds->bulletMesh = new BulletTerrain(new btBvhTriangleMeshShape(worlds->arrays, true, true), btVector3(0, 0, 0));
    // Bullet puts the local origin at the middle of this range, so the same pair is used below to
    // raise the object by half their sum. Without that the field would sit off the mesh's heights
    // whenever low and high are not exact opposites.
    float low = *std::min_element(worlds->heights.begin(), worlds->heights.end());
    float high = *std::max_element(worlds->heights.begin(), worlds->heights.end());
    // Bullet centres its field on its box.
    worlds->bulletField = new BulletTerrain(
        new btHeightfieldTerrainShape(kCells + 1, kCells + 1, worlds->heights.data(), low, high, 1, false),
        btVector3(0, 0.5f * (low + high), 0));
    // Bullet takes the full length of the cylinder part where the kit's geometry takes half of it,
    // hence the factor of 2. Both capsules are 1.2 + 2 · 0.4 = 2 m tall.
    worlds->capsule = new btCapsuleShape(kCapsuleRadius, 2 * kCapsuleHalf);
    worlds->controllerCapsule = new btCapsuleShape(0.3f, 1.4f);

    uint32_t seed = 2024;
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < kSweeps; ++i)
    {
        // The capsule's centre is at least 2.5 m up, so its lower end starts at 1.5 m or higher,
        // clear of the 0.30 m peaks.
        PxVec3 from(-45 + 90 * next(), 2.5f + next(), -45 + 90 * next());
        // At the steepest slant the vector is (±0.5, -1, ±0.5) with length 1.22, so a 6 m sweep
        // still drops about 4.9 m, enough to get from 3.5 m to below the lowest ground. Sideways
        // it moves under 2.7 m on either axis, so starts within ±45 stay over the terrain.
        PxVec3 dir(next() - 0.5f, -1.0f, next() - 0.5f);
        worlds->sweeps.push_back({from, dir * (1.0f / dir.magnitude())});
    }

    worlds->manager = PxCreateControllerManager(*worlds->meshScene);
    PxCapsuleControllerDesc cd;
    // The centre starts at 2 m and the capsule reaches 0.7 + 0.3 = 1 m below it, so the first
    // moves of the lap are still falling, at 0.05 m each.
    cd.position = PxExtendedVec3(15, 2, 0);
    cd.radius = 0.3f;
    cd.height = 1.4f;
    cd.contactOffset = kSkinWidth;
    cd.stepOffset = kStepOffset;
    // The cosine of 45 degrees.
    cd.slopeLimit = 0.7071f;
    cd.material = material;
    worlds->controller = worlds->manager->createController(cd);
    PxControllerFilters filters;
    for (int i = 0; i < kLapMoves; ++i)
    {
        const PxExtendedVec3& p = worlds->controller->getPosition();
        // Recorded before the move, so lapStarts[i] is the start that belongs to LapStep(i).
        worlds->lapStarts.push_back(PxVec3(float(p.x), float(p.y), float(p.z)));
        worlds->controller->move(LapStep(i), 0.001f, 0.02f, filters);
    }
    // Cooking was needed only to fill the stream; the mesh made from it stays in use.
    cooking->release();
    return *worlds;
}

// The kit's capsule lies along X; upright along Y.
const PxQuat kStanding(0.0f, 0.0f, 0.70710677f, 0.70710677f);

// The member pointer chooses which scene is swept, so the mesh and height-field benchmarks run
// identical code.
void KitSweeps(benchmark::State& state, PxScene* TerrainWorlds::*scene)
{
    TerrainWorlds& worlds = GetTerrainWorlds();
    PxCapsuleGeometry capsule(kCapsuleRadius, kCapsuleHalf);
    for (auto _ : state)
    {
        int hits = 0;
        double travelled = 0;
        for (const Sweep& s : worlds.sweeps)
        {
            PxSweepBuffer buffer;
            (worlds.*scene)->sweep(capsule, PxTransform(s.from, kStanding), s.dir, kSweepLength, buffer);
            hits += buffer.hasBlock ? 1 : 0;
            // A miss counts as the full 6 m, which matches the Bullet side and keeps the two means
            // comparable.
            travelled += buffer.hasBlock ? buffer.block.distance : kSweepLength;
        }
        benchmark::DoNotOptimize(travelled);
        // The counters are set, not added to, so the last pass is what gets reported; each pass
        // repeats the same sweeps.
        state.counters["hit_rate"] = float(hits) / float(kSweeps);
        state.counters["mean_distance"] = float(travelled / kSweeps);
    }
    state.SetItemsProcessed(state.iterations() * kSweeps);
}

void BulletSweeps(benchmark::State& state, BulletTerrain* TerrainWorlds::*terrain)
{
    TerrainWorlds& worlds = GetTerrainWorlds();
    for (auto _ : state)
    {
        int hits = 0;
        double travelled = 0;
        for (const Sweep& s : worlds.sweeps)
        {
            btVector3 from(s.from.x, s.from.y, s.from.z);
            btVector3 to = from + btVector3(s.dir.x, s.dir.y, s.dir.z) * kSweepLength;
            btCollisionWorld::ClosestConvexResultCallback callback(from, to);
            (worlds.*terrain)
                ->world.convexSweepTest(worlds.capsule, btTransform(btQuaternion::getIdentity(), from),
                                        btTransform(btQuaternion::getIdentity(), to), callback);
            hits += callback.hasHit() ? 1 : 0;
            // The fraction starts at 1 and only shrinks on a hit, so a miss adds the whole 6 m,
            // while a hit at 0.4 adds 2.4 m.
            travelled += callback.m_closestHitFraction * kSweepLength;
        }
        benchmark::DoNotOptimize(travelled);
        state.counters["hit_rate"] = float(hits) / float(kSweeps);
        state.counters["mean_distance"] = float(travelled / kSweeps);
    }
    state.SetItemsProcessed(state.iterations() * kSweeps);
}

void KitCapsuleSweepsOnMesh(benchmark::State& state)
{
    KitSweeps(state, &TerrainWorlds::meshScene);
}
BENCHMARK(KitCapsuleSweepsOnMesh);

void BulletCapsuleSweepsOnMesh(benchmark::State& state)
{
    BulletSweeps(state, &TerrainWorlds::bulletMesh);
}
BENCHMARK(BulletCapsuleSweepsOnMesh);

void KitCapsuleSweepsOnHeightField(benchmark::State& state)
{
    KitSweeps(state, &TerrainWorlds::fieldScene);
}
BENCHMARK(KitCapsuleSweepsOnHeightField);

void BulletCapsuleSweepsOnHeightField(benchmark::State& state)
{
    BulletSweeps(state, &TerrainWorlds::bulletField);
}
BENCHMARK(BulletCapsuleSweepsOnHeightField);

void ControllerMovesOnMesh(benchmark::State& state)
{
    TerrainWorlds& worlds = GetTerrainWorlds();
    PxControllerFilters filters;
    int i = 0, grounded = 0;
    for (auto _ : state)
    {
        PxControllerCollisionFlags flags = worlds.controller->move(LapStep(i), 0.001f, 0.02f, filters);
        // Adds 1 when the move touched ground below, so the counter becomes the share of moves
        // that ended supported.
        grounded += (flags & PxControllerCollisionFlag::eCOLLISION_DOWN) != 0;
        i = (i + 1) % kLapMoves;
        benchmark::DoNotOptimize(flags);
    }
    state.counters["grounded"] = float(grounded) / float(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ControllerMovesOnMesh);

void BulletSweepsOfTheMovesOnMesh(benchmark::State& state)
{
    TerrainWorlds& worlds = GetTerrainWorlds();
    int i = 0, hits = 0;
    for (auto _ : state)
    {
        PxVec3 start = worlds.lapStarts[size_t(i)], move = LapStep(i);
        btVector3 from(start.x, start.y, start.z);
        btVector3 raised = from + btVector3(0, kStepOffset, 0);
        btVector3 side(move.x, 0, move.z);
        btVector3 moved = raised + side;
        // The three passes reach past their targets by twice the skin width, 0.16 m: up 0.30 +
        // 0.16 = 0.46 m, sideways 0.10 + 0.16 = 0.26 m, and down 0.30 + 0.05 + 0.16 = 0.51 m,
        // where the 0.05 is the fall in move.y. Each start is computed as if the pass before it
        // had met nothing, so a hit does not shorten the next sweep. side is always 0.1 m long, so
        // normalized() has a direction to work with.
        const btVector3 passes[3][2] = {
            {from, raised + btVector3(0, 2 * kSkinWidth, 0)},
            {raised, moved + side.normalized() * (2 * kSkinWidth)},
            {moved, moved - btVector3(0, kStepOffset - move.y + 2 * kSkinWidth, 0)},
        };
        for (const auto& pass : passes)
        {
            btCollisionWorld::ClosestConvexResultCallback callback(pass[0], pass[1]);
            worlds.bulletMesh->world.convexSweepTest(worlds.controllerCapsule,
                                                     btTransform(btQuaternion::getIdentity(), pass[0]),
                                                     btTransform(btQuaternion::getIdentity(), pass[1]), callback);
            hits += callback.hasHit() ? 1 : 0;
        }
        i = (i + 1) % kLapMoves;
    }
    benchmark::DoNotOptimize(hits);
    // At most 3, one for each pass.
    state.counters["hits_per_move"] = float(hits) / float(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BulletSweepsOfTheMovesOnMesh);
} // namespace

// Collision meshes of 20,000 triangles (a bumpy 100 × 100 grid, and the same grid wrapped round a ball
// for hulls), each beside raw Bullet doing the same work:
//   - cooking and creating a triangle mesh through the kit (cook into a MemoryStream, read it back,
//     build the mesh's tree) beside Bullet building a btBvhTriangleMeshShape over the same arrays;
//   - cooking and creating a convex mesh (hull cut to 256 vertices) beside btConvexHullComputer over
//     the same points;
//   - the weld the physics module runs before cooking, on its own;
//   - 1,000 rays at a static triangle-mesh shape through PxScene::raycast beside
//     btCollisionWorld::rayTest on a btBvhTriangleMeshShape of the same triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btConvexHullComputer.h>

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Math/VertexWeld.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/NovodexAllocator.h"

namespace
{
// Times the building of collision shapes and the casting of rays, with each kit benchmark paired
// with a Bullet one that gets the same generated input. MakeGrid produces the points and 16-bit
// indices before the timed loop, and both libraries are pointed at those vectors, so a mesh has to
// stay alive and unresized while anything reads it. The build benchmarks do all their cooking or
// tree building inside the loop, while the ray benchmarks build the shape and world first and time
// the queries alone. The kit side shares one lazily created Kit. The hits counters let a reader
// check that both ray benchmarks found comparable surfaces.
constexpr int kGrid = 100;
constexpr int kRays = 1000;

struct GridMesh
{
    std::vector<PxVec3> points;
    std::vector<PxU16> indices;
};

// Lays out 101 × 101 = 10,201 points row by row, X fastest, then joins them into 20,000 triangles.
// The index pattern depends on that order and is the same for both shapes. With ball set, x = 0
// and x = kGrid land on almost the same place, so the seam column is doubled.
GridMesh MakeGrid(bool ball)
{
    GridMesh mesh;
    for (int z = 0; z <= kGrid; ++z)
    {
        for (int x = 0; x <= kGrid; ++x)
        {
            float u = float(x) / kGrid, v = float(z) / kGrid;
            if (ball)
            {
                // The 0.05 offset opens the first row into a small ring of radius sin(0.05);
                // without it all 101 points of that row would fall on the pole.
                float theta = u * 6.2831853f, phi = 0.05f + v * 3.0415926f;
                mesh.points.push_back(
                    PxVec3(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)));
            }
            else
                mesh.points.push_back(
                    PxVec3(x - kGrid / 2.0f, 0.3f * std::sin(x * 0.7f) * std::cos(z * 0.5f), z - kGrid / 2.0f));
        }
    }
    for (int z = 0; z < kGrid; ++z)
    {
        for (int x = 0; x < kGrid; ++x)
        {
            // For x = 0, z = 0 the corners are a = 0, b = 1, c = 101, d = 102. The largest index,
            // 10,200, fits PxU16, and a finer grid stops fitting once it has more than 65,536
            // points. The orders a, c, b and b, c, d make the flat grid's normals point up (+Y),
            // which the downward rays with back faces filtered rely on.
            PxU16 a = PxU16(z * (kGrid + 1) + x), b = PxU16(a + 1), c = PxU16(a + kGrid + 1), d = PxU16(c + 1);
            for (PxU16 i : {a, c, b, b, c, d})
                mesh.indices.push_back(i);
        }
    }
    return mesh;
}

class QuietErrors : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum, const char*, const char*, int) override {}
};

struct Kit
{
    // Held as a member because the foundation is given this object itself, so it has to live as
    // long as the foundation does.
    QuietErrors errors;
    PxFoundation* foundation;
    PxPhysics* physics;
    PxCooking* cooking;
    Kit()
    {
        // The foundation comes first because both calls below take it.
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), errors);
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    }
};

Kit& GetKit()
{
    static Kit kit;
    return kit;
}

// Fills a descriptor that only points into the mesh's vectors, so the mesh must outlive its use.
// Strides are in bytes: one triangle is three 16-bit indices, hence 6, and the 16-bit flag has to
// agree with it.
PxTriangleMeshDesc Describe(const GridMesh& mesh)
{
    PxTriangleMeshDesc desc;
    desc.points.data = mesh.points.data();
    desc.points.stride = sizeof(PxVec3);
    desc.points.count = PxU32(mesh.points.size());
    desc.triangles.data = mesh.indices.data();
    desc.triangles.stride = 6;
    desc.triangles.count = PxU32(mesh.indices.size() / 3);
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    return desc;
}

void KitCookTriangleMesh(benchmark::State& state)
{
    Kit& kit = GetKit();
    GridMesh mesh = MakeGrid(false);
    for (auto _ : state)
    {
        // A new stream for each iteration, because cooking writes into it and createTriangleMesh
        // then reads the same stream back. Its construction and destruction are part of the
        // measured time.
        MemoryStream stream(4096);
        kit.cooking->cookTriangleMesh(Describe(mesh), stream);
        PxTriangleMesh* created = kit.physics->createTriangleMesh(stream);
        benchmark::DoNotOptimize(created);
        // Released inside the loop so that meshes do not pile up over the iterations.
        created->release();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mesh.indices.size() / 3));
}
BENCHMARK(KitCookTriangleMesh)->Unit(benchmark::kMillisecond);

void BulletBuildTriangleMesh(benchmark::State& state)
{
    GridMesh mesh = MakeGrid(false);
    for (auto _ : state)
    {
        btIndexedMesh part;
        part.m_numTriangles = int(mesh.indices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh.indices.data());
        part.m_triangleIndexStride = 6;
        part.m_numVertices = int(mesh.points.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh.points.data());
        part.m_vertexStride = sizeof(PxVec3);
        part.m_indexType = PHY_SHORT;
        part.m_vertexType = PHY_FLOAT;
        // Bullet keeps the pointers given in part and reads the vertices and indices in place, so
        // arrays must also outlive the shape built over it.
        btTriangleIndexVertexArray arrays;
        arrays.addIndexedMesh(part, PHY_SHORT);
        // The second true asks the constructor to build the tree at once, which is the work being
        // timed; the first selects quantized boxes for it.
        btBvhTriangleMeshShape shape(&arrays, true, true);
        benchmark::DoNotOptimize(shape.getOptimizedBvh());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mesh.indices.size() / 3));
}
BENCHMARK(BulletBuildTriangleMesh)->Unit(benchmark::kMillisecond);

void KitCookConvexMesh(benchmark::State& state)
{
    Kit& kit = GetKit();
    GridMesh mesh = MakeGrid(true);
    PxConvexMeshDesc desc;
    desc.points.data = mesh.points.data();
    desc.points.stride = sizeof(PxVec3);
    desc.points.count = PxU32(mesh.points.size());
    // The descriptor carries points and no faces, so this flag is what asks the cooker to work out
    // the hull itself.
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    for (auto _ : state)
    {
        MemoryStream stream(4096);
        kit.cooking->cookConvexMesh(desc, stream);
        PxConvexMesh* created = kit.physics->createConvexMesh(stream);
        benchmark::DoNotOptimize(created);
        created->release();
    }
}
BENCHMARK(KitCookConvexMesh)->Unit(benchmark::kMillisecond);

void BulletComputeHull(benchmark::State& state)
{
    GridMesh mesh = MakeGrid(true);
    for (auto _ : state)
    {
        btConvexHullComputer hull;
        // The two zeros are the shrink amount and its clamp, so the hull is computed at full size.
        hull.compute(&mesh.points[0].x, int(sizeof(PxVec3)), int(mesh.points.size()), 0, 0);
        benchmark::DoNotOptimize(hull.vertices.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BulletComputeHull)->Unit(benchmark::kMillisecond);

void WeldBeforeCooking(benchmark::State& state)
{
    GridMesh mesh = MakeGrid(false);
    for (auto _ : state)
    {
        // The arrays are made and refilled in every iteration, so each weld starts from the
        // unwelded grid whatever the last call did to its arguments. The copying therefore counts
        // towards the time. No two grid points share both x and z, so the input holds no exact
        // duplicates.
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
        positions.resize_uninitialized(mesh.points.size());
        for (size_t i = 0; i < mesh.points.size(); ++i)
            positions[i] = Vector3f(mesh.points[i].x, mesh.points[i].y, mesh.points[i].z);
        indices.resize_uninitialized(mesh.indices.size());
        for (size_t i = 0; i < mesh.indices.size(); ++i)
            indices[i] = mesh.indices[i];
        WeldVertexPositions(positions, indices, remap);
        benchmark::DoNotOptimize(remap.data());
    }
}
BENCHMARK(WeldBeforeCooking)->Unit(benchmark::kMillisecond);

// The same rays for both sides: downwards from above the grid, spread over it.
std::vector<PxVec3> RayOrigins()
{
    std::vector<PxVec3> origins;
    uint32_t seed = 12345;
    for (int i = 0; i < kRays; ++i)
    {
        // Unsigned overflow wraps and is part of the generator. Dropping the low 8 bits leaves 24,
        // which a float holds exactly, so the quotient lies in [0, 1) and x in [-45, 45), inside
        // the grid's ±50. From seed 12345 the first x is about -43.16.
        seed = seed * 1664525u + 1013904223u;
        float x = float(seed >> 8) / float(1 << 24) * 90.0f - 45.0f;
        seed = seed * 1664525u + 1013904223u;
        float z = float(seed >> 8) / float(1 << 24) * 90.0f - 45.0f;
        origins.push_back(PxVec3(x, 5, z));
    }
    return origins;
}

class InlineDispatcher : public PxCpuDispatcher
{
public:
    // Runs the task on the calling thread before returning, and releases it only once run() is
    // done.
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};

void KitRaysAtTriangleMesh(benchmark::State& state)
{
    Kit& kit = GetKit();
    GridMesh mesh = MakeGrid(false);
    MemoryStream stream(4096);
    kit.cooking->cookTriangleMesh(Describe(mesh), stream);
    PxTriangleMesh* created = kit.physics->createTriangleMesh(stream);
    InlineDispatcher dispatcher;
    PxSceneDesc desc(kit.physics->getTolerancesScale());
    desc.cpuDispatcher = &dispatcher;
    desc.filterShader = PxDefaultSimulationFilterShader;
    PxScene* scene = kit.physics->createScene(desc);
    PxMaterial* material = kit.physics->createMaterial(0.5f, 0.5f, 0);
    PxRigidStatic* actor = kit.physics->createRigidStatic(PxTransform());
    actor->createShape(PxTriangleMeshGeometry(created), *material);
    scene->addActor(*actor);
    // The shape holds its own reference to the mesh, so this gives up only the creator's.
    created->release();
    std::vector<PxVec3> origins = RayOrigins();
    int hits = 0;
    for (auto _ : state)
    {
        for (const PxVec3& origin : origins)
        {
            PxRaycastBuffer hit;
            hits += scene->raycast(origin, PxVec3(0, -1, 0), 20.0f, hit) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
    // hits adds up over all iterations, so dividing gives hits per pass, at most kRays.
    state.counters["hits"] = double(hits) / double(state.iterations());
    // dispatcher is a local that the scene points to, so the scene has to go before the function
    // returns.
    scene->release();
    material->release();
}
BENCHMARK(KitRaysAtTriangleMesh);

void BulletRaysAtTriangleMesh(benchmark::State& state)
{
    GridMesh mesh = MakeGrid(false);
    btIndexedMesh part;
    part.m_numTriangles = int(mesh.indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh.indices.data());
    part.m_triangleIndexStride = 6;
    part.m_numVertices = int(mesh.points.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh.points.data());
    part.m_vertexStride = sizeof(PxVec3);
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    btTriangleIndexVertexArray arrays;
    arrays.addIndexedMesh(part, PHY_SHORT);
    btBvhTriangleMeshShape shape(&arrays, true, true);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btCollisionObject object;
    object.setCollisionShape(&shape);
    world.addCollisionObject(&object);
    world.updateAabbs();
    std::vector<PxVec3> origins = RayOrigins();
    int hits = 0;
    for (auto _ : state)
    {
        for (const PxVec3& origin : origins)
        {
            btVector3 from(origin.x, origin.y, origin.z), to(origin.x, origin.y - 20.0f, origin.z);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            // Counts only triangles whose winding faces the ray, so surfaces met from behind are
            // not hits.
            result.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
            world.rayTest(from, to, result);
            hits += result.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
    state.counters["hits"] = double(hits) / double(state.iterations());
    // object is declared after world and so is destroyed first; left registered, it would be a
    // dangling entry when the world's destructor walks its objects.
    world.removeCollisionObject(&object);
}
BENCHMARK(BulletRaysAtTriangleMesh);
} // namespace

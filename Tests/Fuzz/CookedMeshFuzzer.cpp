// Fuzz target: bytes handed to the physics kit as cooked collision data. Each input is read as a
// triangle mesh and as a convex mesh; a mesh that is made is put on a static shape, cast against with
// rays from a few directions and released, so the accepted counts, indices and remap table are used.
// Seeds: the data builder's cooked meshes kept in Tests/Fixtures/Fuzz/CookedMesh (zentu-data-builder
// --cooked-meshes), besides the cube below.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Physics/PhysicsKit.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
class AlignedAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* pointer) override { std::free(pointer); }
};

class QuietErrors : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum, const char*, const char*, int) override {}
};

class BytesIn : public PxInputStream
{
public:
    BytesIn(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    PxU32 read(void* destination, PxU32 count) override
    {
        size_t n = count < m_Size - m_At ? count : m_Size - m_At;
        if (n > 0)
            std::memcpy(destination, m_Data + m_At, n);
        m_At += n;
        return PxU32(n);
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

class BytesOut : public PxOutputStream
{
public:
    PxU32 write(const void* source, PxU32 count) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    std::vector<uint8_t> bytes;
};

AlignedAllocator g_Allocator;
QuietErrors g_Errors;
PxPhysics* g_Physics = nullptr;
PxMaterial* g_Material = nullptr;

void Probe(const PxGeometry& geometry)
{
    PxRigidStatic* actor = g_Physics->createRigidStatic(PxTransform());
    actor->createShape(geometry, *g_Material);
    const PxVec3 directions[] = {PxVec3(0, -1, 0), PxVec3(1, 0, 0), PxVec3(0, 0, 1)};
    for (const PxVec3& d : directions)
    {
        PxRaycastHit hit;
        PxGeometryQuery::raycast(d * -50.0f, d, geometry, PxTransform(), 100.0f, 7, 1, &hit);
    }
    PxGeometryQuery::getWorldBounds(geometry, PxTransform());
    actor->release();
}
} // namespace

// A cooked unit cube, the smallest closed mesh.
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        static const PxVec3 points[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        static const PxU16 triangles[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                            3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
        PxTriangleMeshDesc desc;
        desc.points.data = points;
        desc.points.stride = sizeof(PxVec3);
        desc.points.count = 8;
        desc.triangles.data = triangles;
        desc.triangles.stride = 6;
        desc.triangles.count = 12;
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        PxCooking* cooking =
            PxCreateCooking(PX_PHYSICS_VERSION, g_Physics->getFoundation(), PxCookingParams(PxTolerancesScale()));
        BytesOut out;
        cooking->cookTriangleMesh(desc, out);
        cooking->release();
        seed = out.bytes;
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, g_Allocator, g_Errors);
    g_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    g_Material = g_Physics->createMaterial(0.5f, 0.5f, 0.0f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BytesIn triangleStream(data, size);
    if (PxTriangleMesh* mesh = g_Physics->createTriangleMesh(triangleStream))
    {
        Probe(PxTriangleMeshGeometry(mesh, PxMeshScale(PxVec3(1, 2, 0.5f), PxQuat())));
        mesh->release();
    }
    // The same bytes as hull data: the kind word differs, and mutation crosses it.
    std::vector<uint8_t> convex(data, data + size);
    if (convex.size() >= 12)
        convex[8] = 2;
    BytesIn convexStream(convex.data(), convex.size());
    if (PxConvexMesh* mesh = g_Physics->createConvexMesh(convexStream))
    {
        Probe(PxConvexMeshGeometry(mesh));
        mesh->release();
    }
    return 0;
}

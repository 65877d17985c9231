#pragma once
// Private to the kit: storage, reports and the conversions between the kit's values and Bullet's.
#include <new>
#include <utility>

#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btTransform.h>

#include "Platform/Physics/PxFoundation.h"
#include "Platform/Physics/PxQuery.h"

// Every kit allocation: the foundation's allocator, through Bullet's allocation hooks, so the kit's
// own objects and Bullet's share one route.
inline void* KitAllocate(size_t size)
{
    return btAlignedAlloc(size, 16);
}
inline void KitFree(void* pointer)
{
    if (pointer != nullptr)
        btAlignedFree(pointer);
}

template <class T, class... Args>
T* KitNew(Args&&... args)
{
    void* memory = KitAllocate(sizeof(T));
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void KitDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    KitFree(object);
}

// Grows a kit-owned pointer array to hold at least count + 1 entries.
template <class T>
void KitReserveOneMore(T**& array, int count, int& capacity)
{
    if (count < capacity)
        return;
    int newCapacity = capacity == 0 ? 4 : capacity * 2;
    T** grown = static_cast<T**>(KitAllocate(sizeof(T*) * newCapacity));
    for (int i = 0; i < count; ++i)
        grown[i] = array[i];
    KitFree(array);
    array = grown;
    capacity = newCapacity;
}

// Sends a report to the foundation's error callback when its code is in the error level. The message
// is formatted printf-style.
void KitReport(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
#define KIT_REPORT(code, ...) KitReport((code), __FILE__, __LINE__, __VA_ARGS__)
// The common refusal of a value handed in from outside.
#define KIT_INVALID(call, what) \
    KitReport(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "%s: %s", (call), (what))

inline btVector3 ToBullet(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion ToBullet(const PxQuat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline btTransform ToBullet(const PxTransform& t)
{
    return btTransform(ToBullet(t.q), ToBullet(t.p));
}
inline PxVec3 ToKit(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}
inline PxQuat ToKit(const btQuaternion& q)
{
    return PxQuat(q.x(), q.y(), q.z(), q.w());
}
inline PxTransform ToKit(const btTransform& t)
{
    return PxTransform(ToKit(t.getOrigin()), ToKit(t.getRotation()));
}
inline PxTransform Normalized(const PxTransform& t)
{
    return PxTransform(t.p, t.q.getNormalized());
}

class btCollisionShape;
class PxGeometryHolder;
// The Bullet shape of a valid geometry, allocated through the kit. Convex shapes keep Bullet's
// collision margin inside their surface, so the solid is exactly the geometry's.
btCollisionShape* CreateBulletShape(const PxGeometryHolder& geometry);

class PxConvexMesh;
// A scaled hull's volume, centre and inertia tensor about that centre at unit density, in its frame.
void HullMass(const PxConvexMesh& mesh, const PxVec3& scale, double& volume, double centre[3], double tensor[3][3]);

class PxShape;
// Where Bullet's shape sits in the actor's frame: the kit shape's local pose, plus Bullet's centring
// offset for a height field (Bullet centres those on their box; the kit's start at a corner).
PxTransform BulletChildPose(const PxShape& shape);

class PxGeometry;
// Any geometry kind the kit has, with valid values.
bool GeometryIsValid(const PxGeometry& geometry);
// Shapes hold a reference on the mesh or height field their geometry names.
void AddGeometryReference(const PxGeometryHolder& geometry);
void RemoveGeometryReference(const PxGeometryHolder& geometry);

class PxConvexMeshGeometry;
class PxTriangleMeshGeometry;
class PxHeightFieldGeometry;
// A unit ray in the shape's frame against a mesh geometry: the nearest entry within maxDist.
bool RayConvexMesh(const PxVec3& origin, const PxVec3& dir, const PxConvexMeshGeometry& geometry, PxReal maxDist,
                   PxReal& distance, PxVec3& normal);
bool RayTriangleMesh(const PxVec3& origin, const PxVec3& dir, const PxTriangleMeshGeometry& geometry, PxReal maxDist,
                     PxReal& distance, PxVec3& normal, PxU32& faceIndex);
bool RayHeightField(const PxVec3& origin, const PxVec3& dir, const PxHeightFieldGeometry& geometry, PxReal maxDist,
                    PxReal& distance, PxVec3& normal);

// The part [enter, leave] of the ray o + d·t within a box; false when it misses.
bool ClipRayToBounds(const PxVec3& o, const PxVec3& d, const PxBounds3& box, PxReal& enter, PxReal& leave);

// The first meeting of a query geometry (sphere, capsule or box) swept against a triangle mesh or
// height field, all in the mesh shape's frame. Triangles are met from the front only; a triangle the
// geometry already touches at the start is passed by, unless reportOverlap asks for such a start to
// be answered: then the answer is distance 0, overlapping, with the push-out direction as normal.
// Cost: the triangles near the path (height field cells, or the mesh's tree), in pieces along it.
struct MeshSweepContact
{
    PxReal distance;
    PxVec3 normal;
    PxVec3 position;
    // The source triangle of a triangle mesh; 0xFFFFFFFF on height fields.
    PxU32 faceIndex;
    bool overlapping;
};
bool SweepAgainstMesh(const PxGeometry& cast, const PxTransform& pose, const PxVec3& dir, PxReal maxDist,
                      const PxGeometry& mesh, bool reportOverlap, MeshSweepContact& contact);
// Whether a query geometry at pose (mesh shape's frame) touches or cuts a triangle of the mesh, or lies
// sunk in a height field's solid.
bool OverlapsMesh(const PxGeometry& query, const PxTransform& pose, const PxGeometry& mesh);
// The deepest overlap of the geometry with one triangle: the direction (out through the triangle's
// front, or up out of a height field's solid) and the depth that frees it; false when apart.
bool MeshPenetration(const PxGeometry& query, const PxTransform& pose, const PxGeometry& mesh, PxVec3& direction,
                     PxReal& depth);
// How far and which way a query geometry at a world pose must move to leave a scene shape (any kind);
// false when they are apart or only touch.
bool ShapePenetration(const PxGeometry& geometry, const PxTransform& pose, const PxShape& shape, PxVec3& direction,
                      PxReal& depth);

class PxScene;
// The scene query shapes whose broadphase boxes meet box and that the pre-filter lets through (asked
// once each), for a run of sweeps in one region (a controller's move). Answers the count, or −1 when
// more than capacity were found (or the scene simulates): the caller then queries the scene itself.
int GatherQueryShapes(const PxScene& scene, const PxBounds3& box, const PxQueryFilterData& filterData,
                      PxQueryFilterCallback* filterCall, PxShape** shapes, int capacity);
// A sweep against gathered shapes only, as PxScene::sweep answers its closest block (the post-filter
// asked when the flags say so; a touch is not kept).
bool SweepQueryShapes(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                      PxShape* const* shapes, int count, PxHitFlags hitFlags, const PxQueryFilterData& filterData,
                      PxQueryFilterCallback* filterCall, PxSweepHit& block);

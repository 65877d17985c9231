// Rays against the kit's mesh geometries, in the shape's frame. Hulls are clipped against their face
// planes; triangle meshes walk the mesh's shared tree and height fields Bullet's grid walk, both
// single-sided.
#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxGeometry.h"
#include "Platform/Physics/PxMeshes.h"

namespace
{
PxVec3 Divide(const PxVec3& v, const PxVec3& s)
{
    return PxVec3(v.x / s.x, v.y / s.y, v.z / s.z);
}

// A normal in the unscaled frame to the scaled one (the inverse transpose of the scale).
PxVec3 ScaledNormal(const PxVec3& n, const PxVec3& s)
{
    PxVec3 m = Divide(n, s);
    PxReal length = m.magnitude();
    return length > 0 ? m * (1.0f / length) : n;
}

PxBounds3 Grown(const PxBounds3& box)
{
    PxVec3 pad = (box.maximum - box.minimum) * 1e-3f + PxVec3(1e-4f, 1e-4f, 1e-4f);
    return PxBounds3{box.minimum - pad, box.maximum + pad};
}

struct ClosestTriangle : btTriangleRaycastCallback
{
    ClosestTriangle(const btVector3& from, const btVector3& to, unsigned int flags)
        : btTriangleRaycastCallback(from, to, flags)
    {
    }
    btScalar reportHit(const btVector3& normal, btScalar fraction, int, int triangleIndex) override
    {
        if (fraction < best)
        {
            best = fraction;
            bestNormal = normal;
            bestTriangle = triangleIndex;
        }
        return fraction;
    }
    btScalar best = 2;
    btVector3 bestNormal;
    int bestTriangle = -1;
};

// Height field triangles face up; only a ray coming from above hits one.
// Bullet's ray walk names the cell (row, column) but not which of its two triangles was hit; the hit
// point's place in the cell tells (triangle 0 below the diagonal from (r + 1, c) to (r, c + 1)).
struct ClosestFromAbove : btTriangleRaycastCallback
{
    ClosestFromAbove(const btVector3& from, const btVector3& to, const PxHeightField& f)
        : btTriangleRaycastCallback(from, to, kF_KeepUnflippedNormal), direction(to - from), field(f)
    {
    }
    btScalar reportHit(const btVector3& normal, btScalar fraction, int row, int column) override
    {
        btVector3 up = normal.y() < 0 ? -normal : normal;
        if (up.dot(direction) >= 0 || fraction >= best || IsInHole(fraction, row, column))
            return m_hitFraction;
        best = fraction;
        bestNormal = up;
        return fraction;
    }
    bool IsInHole(btScalar fraction, int row, int column) const
    {
        btVector3 at = m_from + direction * fraction;
        btScalar inRow = at.x() + 0.5f * btScalar(field.getNbRows() - 1) - btScalar(row);
        btScalar inColumn = at.z() + 0.5f * btScalar(field.getNbColumns() - 1) - btScalar(column);
        return field.IsHole(PxU32(row), PxU32(column), inRow + inColumn <= 1 ? 0 : 1);
    }
    btVector3 direction;
    const PxHeightField& field;
    btScalar best = 2;
    btVector3 bestNormal;
};
} // namespace

bool ClipRayToBounds(const PxVec3& o, const PxVec3& d, const PxBounds3& box, PxReal& enter, PxReal& leave)
{
    const PxReal oc[3] = {o.x, o.y, o.z}, dc[3] = {d.x, d.y, d.z};
    const PxReal lo[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
    const PxReal hi[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
    for (int i = 0; i < 3; ++i)
    {
        if (dc[i] == 0)
        {
            if (oc[i] < lo[i] || oc[i] > hi[i])
                return false;
            continue;
        }
        PxReal t0 = (lo[i] - oc[i]) / dc[i], t1 = (hi[i] - oc[i]) / dc[i];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    return true;
}

bool RayConvexMesh(const PxVec3& o, const PxVec3& d, const PxConvexMeshGeometry& g, PxReal maxDist, PxReal& distance,
                   PxVec3& normal)
{
    const PxVec3& s = g.scale.scale;
    PxVec3 om = Divide(o, s), dm = Divide(d, s);
    const PxHullPlane* planes = g.convexMesh->GetPlanes();
    PxReal enter = 0, leave = maxDist;
    int enterPlane = -1;
    for (PxU32 i = 0; i < g.convexMesh->GetPlaneCount(); ++i)
    {
        PxReal height = planes[i].n.dot(om) + planes[i].d, speed = planes[i].n.dot(dm);
        if (speed == 0)
        {
            if (height > 0)
                return false;
            continue;
        }
        PxReal t = -height / speed;
        if (speed < 0)
        {
            if (t > enter)
            {
                enter = t;
                enterPlane = int(i);
            }
        }
        else if (t < leave)
            leave = t;
        if (enter > leave)
            return false;
    }
    if (enterPlane < 0)
    {
        // The start lies inside every plane.
        distance = 0;
        normal = -d;
        return true;
    }
    distance = enter;
    normal = ScaledNormal(planes[enterPlane].n, s);
    return true;
}

bool RayTriangleMesh(const PxVec3& o, const PxVec3& d, const PxTriangleMeshGeometry& g, PxReal maxDist,
                     PxReal& distance, PxVec3& normal, PxU32& faceIndex)
{
    const PxVec3& s = g.scale.scale;
    PxVec3 om = Divide(o, s), dm = Divide(d, s);
    // Only the part of the ray inside the mesh's box goes down the tree: a long ray's quantised box
    // would otherwise cover every node.
    PxReal t0 = 0, t1 = maxDist;
    if (!ClipRayToBounds(om, dm, Grown(g.triangleMesh->getLocalBounds()), t0, t1))
        return false;
    btVector3 from = ToBullet(om + dm * t0), to = ToBullet(om + dm * t1);
    ClosestTriangle hit(from, to, btTriangleRaycastCallback::kF_FilterBackfaces);
    g.triangleMesh->GetTree()->performRaycast(&hit, from, to);
    if (hit.bestTriangle < 0)
        return false;
    distance = t0 + PxReal(hit.best) * (t1 - t0);
    normal = ScaledNormal(ToKit(hit.bestNormal.normalized()), s);
    faceIndex = g.triangleMesh->getTrianglesRemap()[hit.bestTriangle];
    return true;
}

bool RayHeightField(const PxVec3& o, const PxVec3& d, const PxHeightFieldGeometry& g, PxReal maxDist, PxReal& distance,
                    PxVec3& normal)
{
    PxBounds3 bounds = PxGeometryQuery::getWorldBounds(g, PxTransform(), 1.0f);
    PxReal t0 = 0, t1 = maxDist;
    if (!ClipRayToBounds(o, d, Grown(bounds), t0, t1))
        return false;
    // Bullet's frame: centred on the field's box and unscaled.
    const PxHeightField& field = *g.heightField;
    PxVec3 scale(g.rowScale, g.heightScale, g.columnScale);
    PxVec3 centre(0.5f * PxReal(field.getNbRows() - 1) * g.rowScale,
                  0.5f * (field.GetMinHeight() + field.GetMaxHeight()) * g.heightScale,
                  0.5f * PxReal(field.getNbColumns() - 1) * g.columnScale);
    btVector3 from = ToBullet(Divide(o + d * t0 - centre, scale)), to = ToBullet(Divide(o + d * t1 - centre, scale));
    btHeightfieldTerrainShape terrain(int(field.getNbRows()), int(field.getNbColumns()), field.GetHeights(),
                                      field.GetMinHeight(), field.GetMaxHeight(), 1, false);
    ClosestFromAbove hit(from, to, field);
    terrain.performRaycast(&hit, from, to);
    if (hit.best > 1)
        return false;
    distance = t0 + PxReal(hit.best) * (t1 - t0);
    normal = ScaledNormal(ToKit(hit.bestNormal.normalized()), scale);
    return true;
}

// Sweeps, overlaps and push-out of the query geometries (spheres, capsules, boxes) against triangle
// meshes and height fields, in the mesh shape's frame, exact per triangle.
//
// A sphere or capsule is a core segment grown by its radius, so its first contact with a triangle is
// the earliest of: an end of the core meeting the triangle's face, edges or corners, a triangle corner
// meeting the side of the core, or a triangle edge meeting the side of the core (the distance of two
// lines changes linearly along a sweep). Boxes use the separating axes of a box and a triangle, whose
// overlap intervals along any axis move linearly with the sweep. Triangles are single-sided: only a
// geometry moving against a triangle's front meets it.
#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include "Platform/Physics/KitInternal.h"
#include "Platform/Physics/PxGeometry.h"
#include "Platform/Physics/PxMeshes.h"

namespace
{
// Below this the side of a core and a triangle edge count as parallel (their meeting is then found
// through the ends and corners).
constexpr PxReal kParallelCross = 1e-10f;
// Long sweeps gather triangles in pieces of at least this length (in the mesh shape's frame), so a
// sweep across a whole terrain reads only the cells near its path until it meets one.
constexpr PxReal kMinSweepPiece = 1.0f;

// A query geometry placed in the mesh shape's frame.
struct PlacedVolume
{
    bool isBox = false;
    // Sphere or capsule: the core segment (a == b for a sphere) and the radius.
    PxVec3 a, b;
    PxReal radius = 0;
    // Box: centre, unit axes and half extents.
    PxVec3 centre;
    PxVec3 axis[3];
    PxVec3 half;
};

PlacedVolume PlaceVolume(const PxGeometry& geometry, const PxTransform& pose)
{
    PlacedVolume volume;
    switch (geometry.getType())
    {
    case PxGeometryType::eSPHERE:
        volume.a = volume.b = pose.p;
        volume.radius = static_cast<const PxSphereGeometry&>(geometry).radius;
        break;
    case PxGeometryType::eCAPSULE:
    {
        const PxCapsuleGeometry& c = static_cast<const PxCapsuleGeometry&>(geometry);
        PxVec3 along = pose.q.rotate(PxVec3(c.halfHeight, 0, 0));
        volume.a = pose.p - along;
        volume.b = pose.p + along;
        volume.radius = c.radius;
        break;
    }
    default:
        volume.isBox = true;
        volume.centre = pose.p;
        volume.axis[0] = pose.q.rotate(PxVec3(1, 0, 0));
        volume.axis[1] = pose.q.rotate(PxVec3(0, 1, 0));
        volume.axis[2] = pose.q.rotate(PxVec3(0, 0, 1));
        volume.half = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        break;
    }
    return volume;
}

PlacedVolume Moved(PlacedVolume volume, const PxVec3& offset)
{
    volume.a = volume.a + offset;
    volume.b = volume.b + offset;
    volume.centre = volume.centre + offset;
    return volume;
}

PxVec3 Min3(const PxVec3& p, const PxVec3& q)
{
    return PxVec3(std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z));
}
PxVec3 Max3(const PxVec3& p, const PxVec3& q)
{
    return PxVec3(std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z));
}

PxBounds3 VolumeBounds(const PlacedVolume& v)
{
    if (!v.isBox)
    {
        PxVec3 r(v.radius, v.radius, v.radius);
        return PxBounds3{Min3(v.a, v.b) - r, Max3(v.a, v.b) + r};
    }
    PxVec3 e;
    for (int i = 0; i < 3; ++i)
    {
        PxVec3 arm = v.axis[i] * (i == 0 ? v.half.x : i == 1 ? v.half.y : v.half.z);
        e = e + PxVec3(std::fabs(arm.x), std::fabs(arm.y), std::fabs(arm.z));
    }
    return PxBounds3{v.centre - e, v.centre + e};
}

PxBounds3 Union(const PxBounds3& p, const PxBounds3& q)
{
    return PxBounds3{Min3(p.minimum, q.minimum), Max3(p.maximum, q.maximum)};
}

// ---------------------------------------------------------------------------------------------------
// Closest points

PxVec3 ClosestOnSegment(const PxVec3& p, const PxVec3& a, const PxVec3& b)
{
    PxVec3 ab = b - a;
    PxReal length2 = ab.magnitudeSquared();
    if (length2 <= 0)
        return a;
    return a + ab * std::clamp((p - a).dot(ab) / length2, 0.0f, 1.0f);
}

// The point of triangle (p0, p1, p2) nearest p, by its Voronoi regions.
PxVec3 ClosestOnTriangle(const PxVec3& p, const PxVec3& p0, const PxVec3& p1, const PxVec3& p2)
{
    PxVec3 ab = p1 - p0, ac = p2 - p0, ap = p - p0;
    PxReal d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return p0;
    PxVec3 bp = p - p1;
    PxReal d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return p1;
    PxReal vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return p0 + ab * (d1 / (d1 - d3));
    PxVec3 cp = p - p2;
    PxReal d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return p2;
    PxReal vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return p0 + ac * (d2 / (d2 - d6));
    PxReal va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return p1 + (p2 - p1) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    PxReal denom = 1.0f / (va + vb + vc);
    return p0 + ab * (vb * denom) + ac * (vc * denom);
}

// Closest points of segments p1-q1 and p2-q2.
void ClosestSegmentSegment(const PxVec3& p1, const PxVec3& q1, const PxVec3& p2, const PxVec3& q2, PxVec3& c1,
                           PxVec3& c2)
{
    PxVec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    PxReal a = d1.magnitudeSquared(), e = d2.magnitudeSquared(), f = d2.dot(r);
    PxReal s = 0, t = 0;
    if (a <= 1e-12f && e <= 1e-12f)
    {
        c1 = p1;
        c2 = p2;
        return;
    }
    if (a <= 1e-12f)
        t = std::clamp(f / e, 0.0f, 1.0f);
    else
    {
        PxReal c = d1.dot(r);
        if (e <= 1e-12f)
            s = std::clamp(-c / a, 0.0f, 1.0f);
        else
        {
            PxReal b = d1.dot(d2), denom = a * e - b * b;
            s = denom > 0 ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0)
            {
                t = 0;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            }
            else if (t > 1)
            {
                t = 1;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

struct MeshTriangle
{
    PxVec3 v[3];
    // Unit front normal ((v1 − v0) × (v2 − v0)).
    PxVec3 n;
};

bool MakeTriangle(const PxVec3& p0, const PxVec3& p1, const PxVec3& p2, MeshTriangle& triangle)
{
    PxVec3 n = (p1 - p0).cross(p2 - p0);
    PxReal length = n.magnitude();
    if (!(length > 0))
        return false;
    triangle = MeshTriangle{{p0, p1, p2}, n * (1.0f / length)};
    return true;
}

// The closest points of a segment and a triangle; c on the segment, q on the triangle.
void ClosestSegmentTriangle(const PxVec3& a, const PxVec3& b, const MeshTriangle& t, PxVec3& c, PxVec3& q)
{
    // The segment piercing the triangle.
    PxReal ha = (a - t.v[0]).dot(t.n), hb = (b - t.v[0]).dot(t.n);
    if ((ha <= 0 && hb >= 0) || (ha >= 0 && hb <= 0))
    {
        PxVec3 pierce = ha == hb ? a : a + (b - a) * (ha / (ha - hb));
        PxVec3 onPlane = ClosestOnTriangle(pierce, t.v[0], t.v[1], t.v[2]);
        if ((onPlane - pierce).magnitudeSquared() <= 1e-12f)
        {
            c = q = pierce;
            return;
        }
    }
    PxReal best = 3.4e38f;
    auto consider = [&](const PxVec3& onSegment, const PxVec3& onTriangle)
    {
        PxReal d = (onSegment - onTriangle).magnitudeSquared();
        if (d < best)
        {
            best = d;
            c = onSegment;
            q = onTriangle;
        }
    };
    consider(a, ClosestOnTriangle(a, t.v[0], t.v[1], t.v[2]));
    consider(b, ClosestOnTriangle(b, t.v[0], t.v[1], t.v[2]));
    for (int i = 0; i < 3; ++i)
    {
        PxVec3 onSegment, onEdge;
        ClosestSegmentSegment(a, b, t.v[i], t.v[(i + 1) % 3], onSegment, onEdge);
        consider(onSegment, onEdge);
    }
}

bool InsideTriangle(const PxVec3& p, const MeshTriangle& t)
{
    for (int i = 0; i < 3; ++i)
    {
        const PxVec3& from = t.v[i];
        const PxVec3& to = t.v[(i + 1) % 3];
        if ((to - from).cross(p - from).dot(t.n) < 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Sweeps of a sphere or capsule

struct TriangleContact
{
    PxReal t;
    PxVec3 normal;
    PxVec3 point;
};

// First entry of the ray o + d·t into the sphere (c, r) within [0, maxT]; a start inside is none.
bool EnterSphere(const PxVec3& o, const PxVec3& d, const PxVec3& c, PxReal r, PxReal maxT, PxReal& t)
{
    PxVec3 m = o - c;
    PxReal cc = m.magnitudeSquared() - r * r, b = m.dot(d);
    if (cc <= 0 || b >= 0)
        return false;
    PxReal disc = b * b - cc;
    if (disc < 0)
        return false;
    t = std::max(0.0f, -b - std::sqrt(disc));
    return t <= maxT;
}

// First entry of the unit ray into the cylinder of radius r around segment p-q, met between its ends.
bool EnterCylinder(const PxVec3& o, const PxVec3& d, const PxVec3& p, const PxVec3& q, PxReal r, PxReal maxT, PxReal& t)
{
    PxVec3 axis = q - p;
    PxReal length2 = axis.magnitudeSquared();
    if (length2 <= 1e-12f)
        return false;
    PxVec3 m = o - p;
    PxVec3 dPerp = d - axis * (d.dot(axis) / length2);
    PxVec3 mPerp = m - axis * (m.dot(axis) / length2);
    PxReal a = dPerp.magnitudeSquared(), b = mPerp.dot(dPerp), c = mPerp.magnitudeSquared() - r * r;
    if (c <= 0 || b >= 0 || a <= 1e-12f)
        return false;
    PxReal disc = b * b - a * c;
    if (disc < 0)
        return false;
    t = std::max(0.0f, (-b - std::sqrt(disc)) / a);
    if (t > maxT)
        return false;
    PxReal along = (m + d * t).dot(axis) / length2;
    return along >= 0 && along <= 1;
}

void Keep(TriangleContact& best, bool& found, PxReal t, const PxVec3& normal, const PxVec3& point)
{
    if (found && t >= best.t)
        return;
    PxReal length = normal.magnitude();
    if (!(length > 0))
        return;
    best = TriangleContact{t, normal * (1.0f / length), point};
    found = true;
}

// The sphere at p (radius r) swept along d against the triangle: face, edges, corners.
void SweepSphereTriangle(const PxVec3& p, const PxVec3& d, PxReal r, const MeshTriangle& tri, PxReal maxT,
                         TriangleContact& best, bool& found)
{
    PxReal reach = found ? best.t : maxT;
    PxReal h = (p - tri.v[0]).dot(tri.n), speed = d.dot(tri.n);
    if (h >= r && speed < 0)
    {
        PxReal t = (h - r) / -speed;
        PxVec3 touch = p + d * t - tri.n * r;
        if (t <= reach && InsideTriangle(touch, tri))
            Keep(best, found, t, tri.n, touch);
    }
    for (int i = 0; i < 3; ++i)
    {
        const PxVec3& from = tri.v[i];
        const PxVec3& to = tri.v[(i + 1) % 3];
        PxReal t;
        reach = found ? best.t : maxT;
        if (EnterCylinder(p, d, from, to, r, reach, t))
        {
            PxVec3 centre = p + d * t;
            PxVec3 onEdge = ClosestOnSegment(centre, from, to);
            Keep(best, found, t, centre - onEdge, onEdge);
        }
        reach = found ? best.t : maxT;
        if (EnterSphere(p, d, from, r, reach, t))
            Keep(best, found, t, p + d * t - from, from);
    }
}

void SweepRoundTriangle(const PlacedVolume& v, const PxVec3& d, const MeshTriangle& tri, PxReal maxT,
                        TriangleContact& best, bool& found)
{
    const PxReal r = v.radius;
    SweepSphereTriangle(v.a, d, r, tri, maxT, best, found);
    if ((v.b - v.a).magnitudeSquared() <= 1e-12f)
        return;
    SweepSphereTriangle(v.b, d, r, tri, maxT, best, found);
    PxVec3 core = v.b - v.a;
    for (int i = 0; i < 3; ++i)
    {
        // A corner of the triangle meeting the side of the core (the corner moves against the sweep).
        PxReal t;
        if (EnterCylinder(tri.v[i], -d, v.a, v.b, r, found ? best.t : maxT, t))
        {
            PxVec3 onCore = ClosestOnSegment(tri.v[i], v.a + d * t, v.b + d * t);
            Keep(best, found, t, onCore - tri.v[i], tri.v[i]);
        }
        // An edge of the triangle meeting the side of the core.
        const PxVec3& from = tri.v[i];
        PxVec3 edge = tri.v[(i + 1) % 3] - from;
        PxVec3 m = core.cross(edge);
        PxReal mLength2 = m.magnitudeSquared();
        if (mLength2 <= kParallelCross * core.magnitudeSquared() * edge.magnitudeSquared())
            continue;
        m = m * (1.0f / std::sqrt(mLength2));
        PxReal h = (v.a - from).dot(m), speed = d.dot(m);
        if (h >= r && speed < 0)
            t = (h - r) / -speed;
        else if (h <= -r && speed > 0)
            t = (-r - h) / speed;
        else
            continue;
        if (t > (found ? best.t : maxT))
            continue;
        // Only a meeting inside both segments belongs to this pair; the ends are tested above.
        PxVec3 offset = v.a + d * t - from;
        PxReal cc = core.magnitudeSquared(), ce = core.dot(edge), ee = edge.magnitudeSquared();
        PxReal oc = core.dot(offset), oe = edge.dot(offset), denom = cc * ee - ce * ce;
        PxReal onCore = (ce * oe - ee * oc) / denom, onEdge = (cc * oe - ce * oc) / denom;
        if (onCore < 0 || onCore > 1 || onEdge < 0 || onEdge > 1)
            continue;
        Keep(best, found, t, h > 0 ? m : -m, from + edge * onEdge);
    }
}

bool RoundOverlapsTriangle(const PlacedVolume& v, const MeshTriangle& tri)
{
    PxReal ha = (v.a - tri.v[0]).dot(tri.n), hb = (v.b - tri.v[0]).dot(tri.n);
    if ((ha > v.radius && hb > v.radius) || (ha < -v.radius && hb < -v.radius))
        return false;
    PxVec3 c, q;
    ClosestSegmentTriangle(v.a, v.b, tri, c, q);
    return (c - q).magnitudeSquared() <= v.radius * v.radius;
}

// ---------------------------------------------------------------------------------------------------
// Boxes: separating axes

PxReal Half(const PlacedVolume& v, int i)
{
    return i == 0 ? v.half.x : i == 1 ? v.half.y : v.half.z;
}

// The 13 candidate axes of a box and a triangle; count written, degenerate ones left out. Kinds: −1
// the triangle's normal, 0–2 a box axis, 3 + edge × 3 + box axis for an edge pair.
int BoxTriangleAxes(const PlacedVolume& v, const MeshTriangle& tri, PxVec3 axes[13], int kinds[13] = nullptr)
{
    int count = 0;
    int unused[13];
    if (kinds == nullptr)
        kinds = unused;
    kinds[count] = -1;
    axes[count++] = tri.n;
    for (int i = 0; i < 3; ++i)
    {
        kinds[count] = i;
        axes[count++] = v.axis[i];
    }
    for (int e = 0; e < 3; ++e)
    {
        PxVec3 edge = tri.v[(e + 1) % 3] - tri.v[e];
        for (int i = 0; i < 3; ++i)
        {
            PxVec3 axis = v.axis[i].cross(edge);
            PxReal length2 = axis.magnitudeSquared();
            if (length2 > kParallelCross * edge.magnitudeSquared())
            {
                kinds[count] = 3 + e * 3 + i;
                axes[count++] = axis * (1.0f / std::sqrt(length2));
            }
        }
    }
    return count;
}

void Project(const PlacedVolume& v, const MeshTriangle& tri, const PxVec3& axis, PxReal& boxLow, PxReal& boxHigh,
             PxReal& triLow, PxReal& triHigh)
{
    PxReal radius = 0;
    for (int i = 0; i < 3; ++i)
        radius += Half(v, i) * std::fabs(v.axis[i].dot(axis));
    PxReal centre = v.centre.dot(axis);
    boxLow = centre - radius;
    boxHigh = centre + radius;
    triLow = triHigh = tri.v[0].dot(axis);
    for (int i = 1; i < 3; ++i)
    {
        PxReal p = tri.v[i].dot(axis);
        triLow = std::min(triLow, p);
        triHigh = std::max(triHigh, p);
    }
}

// The average of the box corners deepest along dir, and how many there are (1 corner, 2 an edge, 4 a face).
PxVec3 BoxSupport(const PlacedVolume& v, const PxVec3& dir, PxVec3 corners[8], int& count)
{
    PxReal best = -3.4e38f;
    PxVec3 all[8];
    for (int corner = 0; corner < 8; ++corner)
    {
        all[corner] = v.centre;
        for (int i = 0; i < 3; ++i)
            all[corner] = all[corner] + v.axis[i] * ((corner >> i) & 1 ? Half(v, i) : -Half(v, i));
        best = std::max(best, all[corner].dot(dir));
    }
    PxReal tolerance = 1e-4f * (1.0f + std::fabs(best));
    PxVec3 sum;
    count = 0;
    for (const PxVec3& p : all)
        if (p.dot(dir) >= best - tolerance)
        {
            corners[count++] = p;
            sum = sum + p;
        }
    return sum * (1.0f / PxReal(count));
}

PxVec3 TriangleSupport(const MeshTriangle& tri, const PxVec3& dir)
{
    PxReal best = std::max(tri.v[0].dot(dir), std::max(tri.v[1].dot(dir), tri.v[2].dot(dir)));
    PxReal tolerance = 1e-4f * (1.0f + std::fabs(best));
    PxVec3 sum;
    int count = 0;
    for (const PxVec3& p : tri.v)
        if (p.dot(dir) >= best - tolerance)
        {
            sum = sum + p;
            ++count;
        }
    return sum * (1.0f / PxReal(count));
}

// Where a box touching a triangle along the axis (from the triangle to the box) meets it: a box
// corner on the face, a triangle corner on a box face, or the nearest points of two edges.
PxVec3 BoxContactPoint(const PlacedVolume& v, const MeshTriangle& tri, const PxVec3& axis, int axisKind)
{
    PxVec3 corners[8];
    int count;
    PxVec3 boxSide = BoxSupport(v, -axis, corners, count);
    if (axisKind < 0)
        return boxSide;
    if (axisKind < 3)
        return TriangleSupport(tri, axis);
    int edge = (axisKind - 3) / 3;
    if (count != 2)
        return boxSide;
    PxVec3 onBox, onTriangle;
    ClosestSegmentSegment(corners[0], corners[1], tri.v[edge], tri.v[(edge + 1) % 3], onBox, onTriangle);
    return (onBox + onTriangle) * 0.5f;
}

void SweepBoxTriangle(const PlacedVolume& v, const PxVec3& d, const MeshTriangle& tri, PxReal maxT,
                      TriangleContact& best, bool& found)
{
    PxVec3 axes[13];
    int kinds[13];
    int count = BoxTriangleAxes(v, tri, axes, kinds);
    PxReal enter = -3.4e38f, leave = 3.4e38f;
    PxVec3 enterAxis;
    int enterKind = -1;
    for (int i = 0; i < count; ++i)
    {
        PxReal boxLow, boxHigh, triLow, triHigh;
        Project(v, tri, axes[i], boxLow, boxHigh, triLow, triHigh);
        PxReal speed = d.dot(axes[i]);
        if (std::fabs(speed) < 1e-12f)
        {
            if (boxLow > triHigh || boxHigh < triLow)
                return;
            continue;
        }
        PxReal t0 = (triLow - boxHigh) / speed, t1 = (triHigh - boxLow) / speed;
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > enter)
        {
            enter = t0;
            enterAxis = speed > 0 ? -axes[i] : axes[i];
            enterKind = kinds[i];
        }
        leave = std::min(leave, t1);
        if (enter > leave)
            return;
    }
    // Overlapping at the start is handled by the caller.
    if (enter < -1e-6f || enter > (found ? best.t : maxT))
        return;
    enter = std::max(enter, 0.0f);
    Keep(best, found, enter, enterAxis, BoxContactPoint(Moved(v, d * enter), tri, enterAxis, enterKind));
}

bool BoxOverlapsTriangle(const PlacedVolume& v, const MeshTriangle& tri, PxVec3* pushAxis = nullptr,
                         PxReal* pushDepth = nullptr)
{
    PxVec3 axes[13];
    int count = BoxTriangleAxes(v, tri, axes);
    PxReal least = 3.4e38f;
    for (int i = 0; i < count; ++i)
    {
        PxReal boxLow, boxHigh, triLow, triHigh;
        Project(v, tri, axes[i], boxLow, boxHigh, triLow, triHigh);
        if (boxLow > triHigh || boxHigh < triLow)
            return false;
        // Out through the front only: the box leaves along +axis by triHigh − boxLow.
        PxReal sign = axes[i].dot(tri.n) < 0 ? -1.0f : 1.0f;
        PxReal depth = sign > 0 ? triHigh - boxLow : boxHigh - triLow;
        if (depth < least)
        {
            least = depth;
            if (pushAxis != nullptr)
                *pushAxis = axes[i] * sign;
        }
    }
    if (pushDepth != nullptr)
        *pushDepth = least;
    return true;
}

bool OverlapsTriangle(const PlacedVolume& v, const MeshTriangle& tri)
{
    return v.isBox ? BoxOverlapsTriangle(v, tri) : RoundOverlapsTriangle(v, tri);
}

// The shortest push that frees the volume from the triangle through its front; false when apart.
bool TrianglePush(const PlacedVolume& v, const MeshTriangle& tri, PxVec3& direction, PxReal& depth)
{
    if (v.isBox)
        return BoxOverlapsTriangle(v, tri, &direction, &depth) && depth > 0;
    if (!RoundOverlapsTriangle(v, tri))
        return false;
    PxVec3 c, q;
    ClosestSegmentTriangle(v.a, v.b, tri, c, q);
    PxVec3 apart = c - q;
    PxReal gap = apart.magnitude();
    if (gap > 1e-6f && apart.dot(tri.n) > 0)
    {
        direction = apart * (1.0f / gap);
        depth = v.radius - gap;
        return depth > 0;
    }
    // The core reaches the plane or lies behind it: lift the lower end above the face.
    PxReal low = std::min((v.a - tri.v[0]).dot(tri.n), (v.b - tri.v[0]).dot(tri.n));
    direction = tri.n;
    depth = v.radius - low;
    return depth > 0;
}

// ---------------------------------------------------------------------------------------------------
// Triangles of a mesh or height field in a box (the mesh shape's frame)

template <class Visit> struct TriangleGather : btTriangleCallback
{
    TriangleGather(const PxVec3& s, const PxU32* r, Visit& v) : scale(s), remap(r), visit(v) {}
    void processTriangle(btVector3* corners, int, int triangleIndex) override
    {
        PxVec3 p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = PxVec3(corners[i].x() * scale.x, corners[i].y() * scale.y, corners[i].z() * scale.z);
        MeshTriangle triangle;
        if (MakeTriangle(p[0], p[1], p[2], triangle))
            visit(triangle, remap[triangleIndex]);
    }
    PxVec3 scale;
    const PxU32* remap;
    Visit& visit;
};

template <class Visit> void ForEachMeshTriangle(const PxTriangleMeshGeometry& g, const PxBounds3& box, Visit& visit)
{
    const PxVec3& s = g.scale.scale;
    PxVec3 low(box.minimum.x / s.x, box.minimum.y / s.y, box.minimum.z / s.z);
    PxVec3 high(box.maximum.x / s.x, box.maximum.y / s.y, box.maximum.z / s.z);
    TriangleGather<Visit> gather(s, g.triangleMesh->getTrianglesRemap(), visit);
    g.triangleMesh->GetTree()->processAllTriangles(&gather, ToBullet(low), ToBullet(high));
}

// Cell (row, column) has two triangles: 0 with corners (r, c), (r, c+1), (r+1, c) and 1 with
// (r+1, c), (r, c+1), (r+1, c+1), the diagonal the simulation's terrain uses as well.
template <class Visit> void ForEachFieldTriangle(const PxHeightFieldGeometry& g, const PxBounds3& box, Visit& visit)
{
    const PxHeightField& field = *g.heightField;
    const int rows = int(field.getNbRows()), columns = int(field.getNbColumns());
    // Clamped before the conversion: a box may reach far past the field.
    auto cellRange = [](PxReal low, PxReal high, PxReal scale, int count, int& first, int& last)
    {
        first = int(std::clamp(std::floor(low / scale), 0.0f, PxReal(count - 1)));
        last = int(std::clamp(std::floor(high / scale), -1.0f, PxReal(count - 2)));
    };
    int firstRow, lastRow, firstColumn, lastColumn;
    if (!(box.maximum.x >= 0 && box.maximum.z >= 0))
        return;
    cellRange(box.minimum.x, box.maximum.x, g.rowScale, rows, firstRow, lastRow);
    cellRange(box.minimum.z, box.maximum.z, g.columnScale, columns, firstColumn, lastColumn);
    const PxHeightFieldSample* samples = field.GetSamples();
    auto corner = [&](int r, int c)
    {
        return PxVec3(PxReal(r) * g.rowScale, PxReal(samples[size_t(r) * columns + c].height) * g.heightScale,
                      PxReal(c) * g.columnScale);
    };
    for (int r = firstRow; r <= lastRow; ++r)
    {
        for (int c = firstColumn; c <= lastColumn; ++c)
        {
            PxVec3 p00 = corner(r, c), p01 = corner(r, c + 1), p10 = corner(r + 1, c), p11 = corner(r + 1, c + 1);
            PxReal low = std::min(std::min(p00.y, p01.y), std::min(p10.y, p11.y));
            PxReal high = std::max(std::max(p00.y, p01.y), std::max(p10.y, p11.y));
            if (low > box.maximum.y || high < box.minimum.y)
                continue;
            MeshTriangle triangle;
            if (!field.IsHole(PxU32(r), PxU32(c), 0) && MakeTriangle(p00, p01, p10, triangle))
                visit(triangle, 0xFFFFFFFFu);
            if (!field.IsHole(PxU32(r), PxU32(c), 1) && MakeTriangle(p10, p01, p11, triangle))
                visit(triangle, 0xFFFFFFFFu);
        }
    }
}

template <class Visit> void ForEachTriangle(const PxGeometry& mesh, const PxBounds3& box, Visit& visit)
{
    if (mesh.getType() == PxGeometryType::eTRIANGLEMESH)
        ForEachMeshTriangle(static_cast<const PxTriangleMeshGeometry&>(mesh), box, visit);
    else
        ForEachFieldTriangle(static_cast<const PxHeightFieldGeometry&>(mesh), box, visit);
}

PxBounds3 Padded(const PxBounds3& box, PxReal by)
{
    PxVec3 pad(by, by, by);
    return PxBounds3{box.minimum - pad, box.maximum + pad};
}

// How far below a height field's surface its solid reaches (0 for meshes: they are thin).
PxReal SolidDepth(const PxGeometry& mesh)
{
    if (mesh.getType() != PxGeometryType::eHEIGHTFIELD)
        return 0;
    PxReal thickness = static_cast<const PxHeightFieldGeometry&>(mesh).heightField->getThickness();
    return thickness < 0 ? -thickness : 0.0f;
}

// A volume sunk into a height field's solid below a triangle: its lowest core point (or box corner)
// lies behind the face, over the triangle, within the solid's depth.
bool SunkBelow(const PlacedVolume& v, const MeshTriangle& tri, PxReal solidDepth, PxReal& depth)
{
    if (solidDepth <= 0)
        return false;
    PxVec3 lowest;
    PxReal lowHeight = 3.4e38f;
    auto consider = [&](const PxVec3& p, PxReal reach)
    {
        PxReal h = (p - tri.v[0]).dot(tri.n) - reach;
        if (h < lowHeight)
        {
            lowHeight = h;
            lowest = p;
        }
    };
    if (v.isBox)
    {
        for (int corner = 0; corner < 8; ++corner)
        {
            PxVec3 p = v.centre;
            for (int i = 0; i < 3; ++i)
                p = p + v.axis[i] * ((corner >> i) & 1 ? Half(v, i) : -Half(v, i));
            consider(p, 0);
        }
    }
    else
    {
        consider(v.a, v.radius);
        consider(v.b, v.radius);
    }
    PxReal centreHeight = lowHeight + (v.isBox ? 0.0f : v.radius);
    if (lowHeight >= 0 || centreHeight < -solidDepth)
        return false;
    if (!InsideTriangle(lowest - tri.n * (lowest - tri.v[0]).dot(tri.n), tri))
        return false;
    depth = -lowHeight;
    return true;
}
} // namespace

bool SweepAgainstMesh(const PxGeometry& cast, const PxTransform& pose, const PxVec3& dir, PxReal maxDist,
                      const PxGeometry& mesh, bool reportOverlap, MeshSweepContact& contact)
{
    const PlacedVolume start = PlaceVolume(cast, pose);
    const PxBounds3 startBox = VolumeBounds(start);
    const PxReal solidDepth = SolidDepth(mesh);
    if (reportOverlap)
    {
        PxVec3 direction;
        PxReal depth;
        if (MeshPenetration(cast, pose, mesh, direction, depth))
        {
            contact = MeshSweepContact{0.0f, direction, pose.p, 0xFFFFFFFFu, true};
            return true;
        }
    }
    // Only the part of the sweep that can reach the mesh's box is walked.
    PxBounds3 meshBox = PxGeometryQuery::getWorldBounds(mesh, PxTransform(), 1.0f);
    PxVec3 extents = startBox.getExtents();
    PxBounds3 reachable{meshBox.minimum - extents, meshBox.maximum + extents};
    PxReal first = 0, last = maxDist;
    if (!ClipRayToBounds(startBox.getCenter(), dir, Padded(reachable, 1e-3f), first, last))
        return false;
    // At most a few thousand pieces, whatever the length.
    const PxReal piece = std::max({kMinSweepPiece, 2.0f * std::max(extents.x, std::max(extents.y, extents.z)),
                                   (last - first) * (1.0f / 4096.0f)});
    TriangleContact best{maxDist, PxVec3(), PxVec3()};
    bool found = false;
    PxU32 bestFace = 0xFFFFFFFFu;
    auto visit = [&](const MeshTriangle& tri, PxU32 face)
    {
        // Single-sided: only motion against the front meets a triangle.
        if (dir.dot(tri.n) >= 0)
            return;
        // Already touching: not this sweep's to report (see reportOverlap).
        if (OverlapsTriangle(start, tri))
            return;
        PxReal depth;
        if (SunkBelow(start, tri, solidDepth, depth))
            return;
        bool was = found;
        TriangleContact before = best;
        if (start.isBox)
            SweepBoxTriangle(start, dir, tri, maxDist, best, found);
        else
            SweepRoundTriangle(start, dir, tri, maxDist, best, found);
        if (found && (!was || best.t < before.t))
        {
            // Contacts must come from the front: a back-side meeting is no hit of a one-sided face.
            if (best.normal.dot(tri.n) < -1e-4f)
            {
                best = before;
                found = was;
                return;
            }
            bestFace = face;
        }
    };
    for (PxReal from = first; from <= last; from += piece)
    {
        PxReal to = std::min(last, from + piece);
        PxBounds3 box = Union(VolumeBounds(Moved(start, dir * from)), VolumeBounds(Moved(start, dir * to)));
        ForEachTriangle(mesh, Padded(box, 1e-4f), visit);
        if ((found && best.t <= to) || to >= last)
            break;
    }
    if (!found)
        return false;
    contact = MeshSweepContact{best.t, best.normal, best.point, bestFace, false};
    return true;
}

bool OverlapsMesh(const PxGeometry& query, const PxTransform& pose, const PxGeometry& mesh)
{
    PxVec3 direction;
    PxReal depth;
    return MeshPenetration(query, pose, mesh, direction, depth) || [&]
    {
        // Touching without depth still overlaps.
        const PlacedVolume volume = PlaceVolume(query, pose);
        bool touching = false;
        auto visit = [&](const MeshTriangle& tri, PxU32) { touching = touching || OverlapsTriangle(volume, tri); };
        ForEachTriangle(mesh, Padded(VolumeBounds(volume), 1e-4f), visit);
        return touching;
    }();
}

bool MeshPenetration(const PxGeometry& query, const PxTransform& pose, const PxGeometry& mesh, PxVec3& direction,
                     PxReal& depth)
{
    const PlacedVolume volume = PlaceVolume(query, pose);
    const PxReal solidDepth = SolidDepth(mesh);
    PxBounds3 box = Padded(VolumeBounds(volume), 1e-4f);
    box.maximum.y += solidDepth;
    bool found = false;
    depth = 0;
    auto visit = [&](const MeshTriangle& tri, PxU32)
    {
        PxVec3 push;
        PxReal amount;
        bool overlapping = TrianglePush(volume, tri, push, amount);
        if (!overlapping && SunkBelow(volume, tri, solidDepth, amount))
        {
            // A sunk volume rises along the face's normal.
            push = tri.n;
            overlapping = true;
        }
        if (overlapping && amount > 0 && (!found || amount > depth))
        {
            direction = push;
            depth = amount;
            found = true;
        }
    };
    ForEachTriangle(mesh, box, visit);
    return found;
}

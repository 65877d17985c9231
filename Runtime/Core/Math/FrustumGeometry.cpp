/*
 * Derives corner points from matrices, cuts polygons by planes and fits spheres around corners.
 * GetFrustumCorners sets the numbering the rest relies on: 0 to 3 lie on the near face, and i + 4
 * is the far end of the side edge starting at i. ClipPolygonByPlane is the shared cutting step,
 * run once per polygon by ClipPolygonsAndProjectBounds and once per face and box plane by
 * ClipFrustumToAABBAndExtrude. Both gather results on the stack and change the caller's bounds or
 * points only after every check has passed.
 */
#include "Runtime/Core/Math/FrustumGeometry.h"

#include <algorithm>

namespace
{
// Below this |w| a projected point is taken as at infinity and placed at the origin.
const float kMinimumW = 1e-7f;

// A polygon in a fixed buffer. Clipping a convex face by the six box planes adds at most one vertex
// per plane; the faces made of new points stay far below the limit too.
struct ClipPolygon
{
    enum
    {
        kCapacity = 64
    };
    Vector3f vertices[kCapacity];
    int count;
};

// w is the product with the matrix's bottom row; MultiplyPoint3 supplies x, y and z before the
// divide. Testing |w| first keeps a zero w from producing infinities or NaN.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= kMinimumW)
        return Vector3f::zero;
    return m.MultiplyPoint3(p) / w;
}

Vector3f Lerp3(const Vector3f& p, const Vector3f& q, float t)
{
    return q * t + p * (1.0f - t);
}
} // namespace

void GetFrustumCorners(const Matrix4x4f& inverseViewProjection, Vector3f corners[8])
{
    static const float kCube[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                      {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int i = 0; i < 8; ++i)
        corners[i] = ProjectPoint(inverseViewProjection, Vector3f(kCube[i][0], kCube[i][1], kCube[i][2]));
}

void GetSubFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f out[8])
{
    // Built in a local array because each step reads both ends of an edge: out may then be the
    // corners array itself.
    Vector3f result[8];
    for (int i = 0; i < 4; ++i)
    {
        result[i] = Lerp3(corners[i], corners[i + 4], nearFraction);
        result[i + 4] = Lerp3(corners[i], corners[i + 4], farFraction);
    }
    std::copy(result, result + 8, out);
}

void GetPyramidPoints(const Matrix4x4f& m, float z, float k, Vector3f points[5])
{
    // k is depth per unit of half size and must not be zero: z = 10 with k = 2 gives h = 5, a base
    // 10 wide.
    float h = z / k;
    points[0] = m.GetPosition();
    points[1] = m.MultiplyPoint3(Vector3f(-h, -h, z));
    points[2] = m.MultiplyPoint3(Vector3f(h, -h, z));
    points[3] = m.MultiplyPoint3(Vector3f(h, h, z));
    points[4] = m.MultiplyPoint3(Vector3f(-h, h, z));
}

bool ClipPolygonByPlane(const Vector3f* vertices, int count, const Plane& plane, Vector3f* out, int* outCount,
                        Vector3f* newPoints, int* newPointCount)
{
    *outCount = 0;
    if (count <= 2 || count > kMaxClipPolygonVertices)
        return false;

    bool behind[kMaxClipPolygonVertices];
    for (int i = 0; i < count; ++i)
        behind[i] = plane.GetDistanceToPoint(vertices[i]) < 0.0f;

    int written = 0;
    // Edge k runs to the next vertex, the last one back to vertex 0, and emits its end but never
    // its start, so no vertex is written twice. Triangle A, B, C with only B behind: AB writes a
    // crossing, BC a crossing and C, CA writes A, which makes four vertices and two new points.
    for (int k = 0; k < count; ++k)
    {
        int next = k + 1 == count ? 0 : k + 1;
        const Vector3f& from = vertices[k];
        const Vector3f& to = vertices[next];
        if (!behind[k] && !behind[next])
        {
            out[written++] = to;
        }
        else if (behind[k] != behind[next])
        {
            Vector3f crossing;
            if (IntersectSegmentPlane(from, to, plane, &crossing))
            {
                out[written++] = crossing;
                // The count is advanced, never reset, so the caller must set it beforehand;
                // ClipPolygonSet uses this to gather the crossings of several polygons in one
                // face.
                newPoints[(*newPointCount)++] = crossing;
            }
            if (!behind[next])
                out[written++] = to;
        }
    }
    *outCount = written;
    return written != 0;
}

bool ClipPolygonsAndProjectBounds(const Vector3f* points, const uint8_t* vertexCounts, int polygonCount,
                                  const Plane& plane, const Matrix4x4f& m, MinMaxAABB& bounds)
{
    enum
    {
        kMaxPolygons = 64,
        kMaxClippedVertices = 128
    };
    if (polygonCount > kMaxPolygons)
        return false;

    // Each clip may write up to twice its input, so it writes into scratch first; only what it kept
    // must fit in the shared budget.
    Vector3f clipped[kMaxClippedVertices];
    int clippedCount = 0;
    Vector3f scratch[2 * kMaxClipPolygonVertices];
    Vector3f newPoints[kMaxClipPolygonVertices];
    for (int polygon = 0; polygon < polygonCount; ++polygon)
    {
        int count = vertexCounts[polygon];
        int outCount = 0;
        int newPointCount = 0;
        ClipPolygonByPlane(points, count, plane, scratch, &outCount, newPoints, &newPointCount);
        if (clippedCount + outCount > kMaxClippedVertices)
            return false;
        std::copy(scratch, scratch + outCount, clipped + clippedCount);
        clippedCount += outCount;
        points += count;
    }

    MinMaxAABB grown = bounds;
    for (int i = 0; i < clippedCount; ++i)
        grown.Encapsulate(ProjectPoint(m, clipped[i]));
    grown.m_Min.x = std::max(grown.m_Min.x, -1.0f);
    grown.m_Min.y = std::max(grown.m_Min.y, -1.0f);
    grown.m_Max.x = std::min(grown.m_Max.x, 1.0f);
    grown.m_Max.y = std::min(grown.m_Max.y, 1.0f);
    bounds = grown;
    return true;
}

namespace
{
// Clips every polygon of in by the plane into out; with addNewFace the crossing points of the pass form
// one more polygon, in the order they were produced. False when a buffer would overflow.
template <int MaxPolygons>
bool ClipPolygonSet(const ClipPolygon* in, int inCount, const Plane& plane, bool addNewFace, ClipPolygon* out, int* outCount)
{
    ClipPolygon newFace;
    newFace.count = 0;
    int written = 0;
    for (int i = 0; i < inCount; ++i)
    {
        const ClipPolygon& polygon = in[i];
        // An edge writes at most two vertices and one crossing. This admits polygons of up to 32
        // vertices and refuses as soon as the gathered crossings plus one per edge could pass 64.
        if (2 * polygon.count > ClipPolygon::kCapacity || newFace.count + polygon.count > ClipPolygon::kCapacity)
            return false;
        Vector3f clipped[ClipPolygon::kCapacity];
        int clippedCount = 0;
        // The clip appends its crossings at newFace.vertices[newFace.count], so it takes the face's start.
        if (!ClipPolygonByPlane(polygon.vertices, polygon.count, plane, clipped, &clippedCount, newFace.vertices, &newFace.count))
            continue;
        if (clippedCount > ClipPolygon::kCapacity || written == MaxPolygons)
            return false;
        std::copy(clipped, clipped + clippedCount, out[written].vertices);
        out[written++].count = clippedCount;
    }
    // Two faces sharing a cut edge each report its crossing, so a plane through the four side
    // edges of a frustum gathers eight points, not four.
    if (addNewFace && newFace.count != 0)
    {
        if (written == MaxPolygons)
            return false;
        out[written++] = newFace;
    }
    *outCount = written;
    return true;
}

// Where the ray p - t * direction (t >= 0) leaves the box; false when it misses.
bool ExitPoint(const Vector3f& p, const Vector3f& direction, const MinMaxAABB& box, Vector3f* exit)
{
    const float kUnbounded = 1e30f;
    // Slab test: tNear is the last entry into an axis's slab, tFar the first exit from one. With a
    // box from 0 to 10 on each axis, p = (5, 5, 5) and direction (0, -1, 0), ray is (0, 1, 0), the
    // y slab gives -5 and 5, and the exit is (5, 10, 5).
    Vector3f ray = -direction;
    float tNear = -kUnbounded;
    float tFar = kUnbounded;
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(ray[i]) <= 1e-10f)
        {
            if (p[i] < box.m_Min[i] || p[i] > box.m_Max[i])
                return false;
            continue;
        }
        float t1 = (box.m_Min[i] - p[i]) / ray[i];
        float t2 = (box.m_Max[i] - p[i]) / ray[i];
        tNear = std::max(tNear, std::min(t1, t2));
        tFar = std::min(tFar, std::max(t1, t2));
    }
    // tFar still at its starting value means that direction is near zero on all three axes; a
    // negative tFar means the box lies behind p.
    if (tNear > tFar || tFar < 0.0f || tFar >= kUnbounded)
        return false;
    *exit = p + ray * tFar;
    return true;
}
} // namespace

bool ClipFrustumToAABBAndExtrude(const Vector3f frustumCorners[8], const Vector3f& direction, const MinMaxAABB& box,
                                 dynamic_array<Vector3f>& points)
{
    // Six frustum faces plus at most one new face for each of the first five planes.
    enum
    {
        kMaxPolygons = 11
    };
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 5, 6, 2}};
    // The normals point into the box: with m_Min.y = 2 the first plane puts a point at y = 5 at
    // distance 3, so it is kept.
    const Plane planes[6] = {Plane(0, 1, 0, -box.m_Min.y), Plane(0, -1, 0, box.m_Max.y), Plane(1, 0, 0, -box.m_Min.x),
                             Plane(-1, 0, 0, box.m_Max.x), Plane(0, 0, 1, -box.m_Min.z), Plane(0, 0, -1, box.m_Max.z)};

    ClipPolygon buffers[2][kMaxPolygons];
    int counts[2] = {6, 0};
    for (int face = 0; face < 6; ++face)
    {
        for (int corner = 0; corner < 4; ++corner)
            buffers[0][face].vertices[corner] = frustumCorners[kFaces[face][corner]];
        buffers[0][face].count = 4;
    }

    int current = 0;
    for (int plane = 0; plane < 6; ++plane)
    {
        int next = 1 - current;
        // The sixth plane needs no new face: no pass follows it, and its crossings already stand
        // in the clipped polygons.
        if (!ClipPolygonSet<kMaxPolygons>(buffers[current], counts[current], planes[plane], plane < 5, buffers[next], &counts[next]))
            return false;
        current = next;
        if (counts[current] == 0)
            return false;
    }

    int vertexCount = 0;
    for (int i = 0; i < counts[current]; ++i)
        vertexCount += buffers[current][i].count;
    // Two points per vertex is the most the loop below adds. A corner shared by several faces is
    // appended for each of them.
    points.Reserve(points.size() + 2 * size_t(vertexCount));
    for (int i = 0; i < counts[current]; ++i)
    {
        const ClipPolygon& polygon = buffers[current][i];
        for (int v = 0; v < polygon.count; ++v)
        {
            points.push_back(polygon.vertices[v]);
            Vector3f exit;
            if (ExitPoint(polygon.vertices[v], direction, box, &exit))
                points.push_back(exit);
        }
    }
    return true;
}

// Solves 2 cx x + 2 cy y + 2 cz z + (r^2 - |c|^2) = |p|^2 over the four points by Cramer's rule.
// For (0, 0, 0), (2, 0, 0), (0, 2, 0) and (0, 0, 2), a is -8 and dx, dy and dz are -16, so the
// centre is (1, 1, 1); the last determinant is 0, which leaves the radius sqrt(3).
bool GetCircumsphere(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p3, Sphere* sphere)
{
    const Vector3f* p[4] = {&p0, &p1, &p2, &p3};
    // Rows of four columns each, chosen per determinant.
    auto determinant = [&p](auto column) {
        Matrix4x4f m;
        for (int row = 0; row < 4; ++row)
            for (int c = 0; c < 4; ++c)
                m.Get(row, c) = column(*p[row], c);
        return m.GetDeterminant();
    };
    auto coordinate = [](const Vector3f& v, int c) { return c < 3 ? v[c] : 1.0f; };
    double a = determinant([&](const Vector3f& v, int c) { return coordinate(v, c); });
    if (a == 0.0)
        return false;
    // The squared length replaces one column.
    auto replaced = [&](int column) {
        return determinant([&](const Vector3f& v, int c) { return c == column ? SqrMagnitude(v) : coordinate(v, c); });
    };
    double dx = replaced(0);
    double dy = replaced(1);
    double dz = replaced(2);
    // Putting the squared length first instead of last moves it past three columns and flips the
    // sign, so c / a is subtracted below.
    double c = determinant([&](const Vector3f& v, int col) { return col == 0 ? SqrMagnitude(v) : v[col - 1]; });
    Vector3f center(float(dx / (2.0 * a)), float(dy / (2.0 * a)), float(dz / (2.0 * a)));
    sphere->m_Center = center;
    sphere->m_Radius = std::sqrt(SqrMagnitude(center) - float(c / a));
    return true;
}

// Tries the sphere on the far diagonal 5-7, then the one on the near edge 0-3, then the sphere
// through all four. Take half sizes 10 far and 1 near: at depth 5 corner 0 is 5.2 from the far
// centre, within the radius 14.1, and the first sphere is returned; at depth 20 it is about 20
// away and the circumsphere is used.
Sphere GetCornersBoundingSphere(const Vector3f corners[8])
{
    auto diameterSphere = [](const Vector3f& a, const Vector3f& b) {
        Sphere s;
        s.m_Center = (a + b) * 0.5f;
        s.m_Radius = Magnitude(b - a) * 0.5f;
        return s;
    };
    auto contains = [](const Sphere& s, const Vector3f& p) {
        return SqrMagnitude(p - s.m_Center) <= s.m_Radius * s.m_Radius;
    };

    Sphere sphere = diameterSphere(corners[5], corners[7]);
    // In a slice symmetric about its axis this centre lies on the axis, so corners 1 and 2 are as
    // far from it as 0 and 3, and 4 and 6 as far as 5 and 7.
    if (contains(sphere, corners[0]) && contains(sphere, corners[3]))
        return sphere;
    sphere = diameterSphere(corners[0], corners[3]);
    if (contains(sphere, corners[5]) && contains(sphere, corners[7]))
        return sphere;
    if (!GetCircumsphere(corners[0], corners[3], corners[5], corners[7], &sphere))
    {
        // Coplanar corners (a degenerate frustum) have no circumsphere: keep the far diameter sphere,
        // grown to reach the near corners.
        sphere = diameterSphere(corners[5], corners[7]);
        sphere.m_Radius = std::sqrt(std::max({sphere.m_Radius * sphere.m_Radius, SqrMagnitude(corners[0] - sphere.m_Center),
                                              SqrMagnitude(corners[3] - sphere.m_Center)}));
    }
    return sphere;
}

/*
 * Measures triangles with edge vectors taken from corner a, using cross products whose length is
 * twice an area. The ray test solves for two edge coordinates and then the distance, leaving at
 * the first value out of range. The barycentric weights are ratios of signed areas in one
 * coordinate plane.
 */
#include "Runtime/Core/Math/Triangle.h"

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return Magnitude(Cross(b - a, c - a)) * 0.5f;
}

bool IntersectRayTriangle(const Vector3f& origin, const Vector3f& direction, const Vector3f& a, const Vector3f& b,
                          const Vector3f& c, float* distance)
{
    Vector3f edge1 = b - a;
    Vector3f edge2 = c - a;
    Vector3f p = Cross(direction, edge2);
    float determinant = Dot(edge1, p);
    // The absolute value lets both facings through. On this and every other miss *distance stays
    // unwritten.
    if (std::fabs(determinant) < 1e-6f)
        return false;
    float inverse = 1.0f / determinant;
    Vector3f s = origin - a;
    float u = Dot(s, p) * inverse;
    if (u < 0.0f)
        return false;
    Vector3f q = Cross(s, edge1);
    float v = Dot(direction, q) * inverse;
    // An upper test on u alone is not needed: v >= 0 and u + v <= 1 already keep u at 1 or less.
    if (v < 0.0f || u + v > 1.0f)
        return false;
    float t = Dot(edge2, q) * inverse;
    if (t < 0.0f)
        return false;
    *distance = t;
    return true;
}

Vector3f TriangleBarycentricWeights(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& point)
{
    Vector3f ab = b - a;
    Vector3f ac = c - a;
    Vector3f n(ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x);

    // Work in the coordinate plane where the triangle's projection is largest: the best conditioned.
    float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);
    int s, t;
    float denominator;
    if (nx >= ny && nx >= nz)
    {
        s = 1;
        t = 2;
        denominator = n.x;
    }
    else if (ny >= nx && ny >= nz)
    {
        s = 0;
        t = 2;
        // In the (x, z) plane the doubled area ab.x * ac.z - ab.z * ac.x equals -n.y; without the
        // sign, the weights of inside points would come out negative.
        denominator = -n.y;
    }
    else
    {
        s = 0;
        t = 1;
        denominator = n.z;
    }
    // Doubled signed area of (p, q, r) in the (s, t) plane.
    auto area = [s, t](const Vector3f& p, const Vector3f& q, const Vector3f& r) {
        return (p[s] - q[s]) * (q[t] - r[t]) - (p[t] - q[t]) * (q[s] - r[s]);
    };
    float r = 1.0f / denominator;
    // Each weight is the area facing its corner over the whole: point = a gives area(a, b, c) /
    // denominator = 1 for u and 0 for v.
    float u = area(point, b, c) * r;
    float v = area(point, c, a) * r;
    return Vector3f(u, v, (1.0f - u) - v);
}

#pragma once
// Triangle queries: area, ray crossing and the barycentric weights of a point. Light-probe
// interpolation weights its probes with TriangleBarycentricWeights; picking and physics helpers use
// the ray test. Pure single-precision functions; any thread.
#include "Runtime/Core/Math/Vector3.h"

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Möller-Trumbore. The distance along the ray (in units of direction) when the ray hits the triangle
// from either side at a distance of 0 or more. Rays within 1e-6 of the triangle's plane miss.
bool IntersectRayTriangle(const Vector3f& origin, const Vector3f& direction, const Vector3f& a, const Vector3f& b,
                          const Vector3f& c, float* distance);

// The weights (u, v, w) of corners a, b and c that combine to point; w = 1 - u - v, so they always sum
// to 1. The point is projected onto the triangle's plane along the axis of the normal's largest
// component (ties to x, then y). Outside the triangle a weight goes negative. A degenerate triangle
// divides by zero and gives infinite or NaN weights: nothing is reported.
Vector3f TriangleBarycentricWeights(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& point);

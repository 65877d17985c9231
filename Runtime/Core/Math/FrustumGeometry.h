#pragma once
// Frustum and polygon geometry for culling and shadows: the corners of a frustum from its inverse
// view-projection matrix, sub-frustums for shadow cascades, light pyramids, Sutherland-Hodgman
// clipping, the clipping of a frustum to the scene box with extrusion towards a light, and bounding
// spheres of frustum slices. Corners follow the order drawn in AABB.h.
//
// Pure functions on the caller's data, on fixed stack buffers (no heap); any thread.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"

// Corner i is M * (+-1, +-1, +-1, 1) divided by its w; (0, 0, 0) when |w| <= 1e-7.
void GetFrustumCorners(const Matrix4x4f& inverseViewProjection, Vector3f corners[8]);
// The slice between the fractions nearFraction and farFraction of each side edge (0 near, 1 far).
void GetSubFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f out[8]);
// Apex (the matrix's translation) and the four corners of the pyramid base at depth z, half size z / k.
void GetPyramidPoints(const Matrix4x4f& m, float z, float k, Vector3f points[5]);

enum
{
    kMaxClipPolygonVertices = 255 // polygon vertex counts are bytes
};

// One Sutherland-Hodgman pass: keeps the part of the polygon in front of the plane (distance >= 0).
// out needs room for 2 * count vertices; the crossing points are also written at
// newPoints[*newPointCount] onwards, advancing the count (room for count more). False, with *outCount = 0, when nothing remains or count is not within 3..255.
bool ClipPolygonByPlane(const Vector3f* vertices, int count, const Plane& plane, Vector3f* out, int* outCount,
                        Vector3f* newPoints, int* newPointCount);

// Clips each polygon by the plane and grows bounds by the projected (x, y, z) / w of every remaining
// vertex; then clamps bounds' x and y to [-1, 1]. The caller initialises bounds. Works in stack
// buffers for 64 polygons and 128 clipped vertices: larger input is refused (false, bounds untouched).
bool ClipPolygonsAndProjectBounds(const Vector3f* points, const uint8_t* vertexCounts, int polygonCount,
                                  const Plane& plane, const Matrix4x4f& m, MinMaxAABB& bounds);

// Clips the frustum's solid to box and appends every remaining vertex, each followed by the point where
// the ray from it against direction leaves the box (when it does). Shadow set-up passes the light's
// forward direction so that the points reach towards the light up to the scene bounds. False, with
// nothing appended, when the clipped solid is empty or outgrows the stack buffers.
bool ClipFrustumToAABBAndExtrude(const Vector3f frustumCorners[8], const Vector3f& direction, const MinMaxAABB& box,
                                 dynamic_array<Vector3f>& points);

// A sphere around a frustum slice, from its corners 0, 3, 5 and 7.
Sphere GetCornersBoundingSphere(const Vector3f corners[8]);
// The sphere through four points; false for coplanar points, which have no finite one.
bool GetCircumsphere(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p3, Sphere* sphere);

#pragma once
// Merges the vertices of a collision mesh that sit at exactly the same position, before the mesh is
// cooked for physics: the position list is compacted in place and the 16-bit index list rewritten to
// the merged vertices. Any thread, on the caller's arrays; one temporary allocation per call.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"

enum
{
    // 16-bit indices address at most this many vertices.
    kMaxWeldVertices = 65536
};

// True when at least one vertex was merged; false when every position was unique (the remap table is
// then the identity and nothing else changes). Positions compare as floats: -0 equals +0 and a NaN
// never equals anything. The first occurrence of a position keeps its place in the order.
//
// remap receives, for every vertex before welding, its index after welding. Input that 16-bit indices
// cannot describe (more than 65536 vertices, or an index past the last vertex) is refused with an
// error: false, and positions, indices and remap are left unchanged.
bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);

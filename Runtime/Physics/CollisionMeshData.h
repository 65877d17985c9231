#pragma once
// Turning a Mesh into what the physics kit cooks: welded positions, 16-bit triangle indices and the
// weld remap, then cooked bytes. The physics module's collision-mesh operations (PhysicsModule) and
// mesh colliders that bake their scale use it. Main thread, or the loading thread for a mesh nobody
// else sees yet; the arrays live under the temporary label for the length of one request.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class Matrix4x4f;
class Mesh;
class PxOutputStream;

struct CollisionMeshData
{
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    dynamic_array<uint16_t> remap{kMemTempAlloc};
};

// The text appended to cooking errors: owner hierarchy, asset path and name of the mesh.
EngineString DescribeMeshForErrors(Mesh& mesh);

// Positions of every vertex and the triangles of every sub-mesh (strips expanded without their
// degenerate triangles), welded where positions are bit-identical. False, with an error naming the
// mesh, for a mesh without CPU data, a sub-mesh without indices or of another topology; false
// silently for a mesh without vertices.
bool ExtractCollisionMeshData(Mesh& mesh, CollisionMeshData& data);

// Extracts, transforms the vertices by transform unless transformType is 0, and cooks a convex or
// triangle mesh into stream (bit 4 of transformType flips a triangle mesh's winding). False when
// extraction or the kit's cooking fails.
bool CookCollisionMeshData(Mesh& mesh, bool convex, const Matrix4x4f& transform, uint32_t transformType,
                           PxOutputStream& stream);

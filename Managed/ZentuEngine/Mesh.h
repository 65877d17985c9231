#pragma once
// ZentuEngine.Mesh and MeshFilter. A mesh's vertex channels and indices live in the engine: getters
// return new arrays (empty, with the error logged, on a mesh that is not readable); array setters pass
// the array, list setters pass the list's backing array with its count, so only the first count
// elements are used and no intermediate array is made.
//
// Main thread. Members through a null or destroyed mesh raise NullReferenceException.
#include <cstdint>

#include "Managed/ZentuEngine/Component.h"
#include "Platform/ManagedRuntime/List.h"

namespace ZentuEngine
{
class Mesh : public Object
{
    ZM_CLASS(Mesh, Object)
public:
    // A new empty engine mesh bound to this object.
    void ctor();

    // Empties the mesh to one empty sub-mesh; with keepVertexLayout the channels stay, with no vertices.
    void Clear(bool keepVertexLayout);
    void Clear();
    zm::Array<Vector3>* get_vertices();
    void set_vertices(zm::Array<Vector3>* value);
    void SetVertices(System::Collections::Generic::List<Vector3>* inVertices);
    zm::Array<Vector3>* get_normals();
    void set_normals(zm::Array<Vector3>* value);
    void SetNormals(System::Collections::Generic::List<Vector3>* inNormals);
    zm::Array<Vector4>* get_tangents();
    void SetTangents(System::Collections::Generic::List<Vector4>* inTangents);
    zm::Array<Vector2>* get_uv();
    void set_uv(zm::Array<Vector2>* value);
    zm::Array<Vector2>* get_uv2();
    // Two components per coordinate in the given texture-coordinate channel.
    void SetUVs(int32_t channel, System::Collections::Generic::List<Vector2>* uvs);
    void set_colors(zm::Array<Color>* value);
    zm::Array<Color32>* get_colors32();
    void SetColors(System::Collections::Generic::List<Color32>* inColors);
    void RecalculateBounds();
    // One sub-mesh holding these triangles.
    void set_triangles(zm::Array<int32_t>* value);
    // The triangles of one sub-mesh; the sub-mesh count stays.
    void SetTriangles(System::Collections::Generic::List<int32_t>* triangles, int32_t submesh);
    zm::Array<int32_t>* GetIndices(int32_t submesh);
};

class MeshFilter : public Component
{
    ZM_CLASS(MeshFilter, Component)
public:
    void ctor() { Component::ctor(); }
    // Null clears the filter's mesh.
    void set_mesh(Mesh* value);
};
} // namespace ZentuEngine

/*
 * Forwards mesh calls from scripts to the engine through internal-call slots, keeping no vertex or
 * index data on the managed side. Data leaves as untyped arrays or as lists and comes back as
 * untyped arrays, which are given their element type here. Each member passes the object itself,
 * so the engine finds the mesh from it, and the constructor must have bound one before any other
 * member is used. The tables at the end register the members under the names scripts use.
 */
#include "Managed/ZentuEngine/Mesh.h"

#include "Managed/ZentuEngine/RenderingApiKeys.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Meshes/MeshInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// One slot for each native in the list; the names given to ZM_INTERNAL_CALL below must be among
// them.
ZENTU_MESH_INTERNAL_CALLS(ZM_DECLARE_SLOT)

// Texture coordinates set from script have two components.
constexpr int32_t kScriptUVDimension = 2;

// Natives return a plain System::Array; T has to match the element type the native fills in, as
// the caller picks it here by hand.
template <class T> zm::Array<T>* TypedArray(System::Array* array)
{
    return zm::Array<T>::FromArray(array);
}
// The opposite direction. The test for null comes first because AsArray is a member call; a null
// array reaches the native as null, which decides what it means.
template <class T> System::Array* PlainArray(zm::Array<T>* array)
{
    return array ? array->AsArray() : nullptr;
}
} // namespace

// The base constructor runs before the native call, which then attaches a new engine mesh to this
// object. Until that call returns there is no mesh for the other members to work on.
void Mesh::ctor()
{
    ZM_FRAME();
    Object::ctor();
    ZM_INTERNAL_CALL(Mesh_Internal_Create)(this);
}

void Mesh::Clear(bool keepVertexLayout)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Mesh_Clear)(this, keepVertexLayout);
}

// The short form keeps the vertex layout, so a mesh refilled each frame with the same channels
// need not set them up again.
void Mesh::Clear()
{
    Clear(true);
}

// Builds a new array on each call, so a loop should read it once and index the copy; changes to
// the copy reach the mesh only through set_vertices.
zm::Array<Vector3>* Mesh::get_vertices()
{
    ZM_FRAME();
    return TypedArray<Vector3>(ZM_INTERNAL_CALL(Mesh_get_vertices)(this));
}

void Mesh::set_vertices(zm::Array<Vector3>* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Mesh_set_vertices)(this, PlainArray(value));
}

// The list itself is handed over, not an array made from it, so a list with capacity 100 and count
// 30 supplies 30 vertices.
void Mesh::SetVertices(System::Collections::Generic::List<Vector3>* inVertices)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Mesh_SetVerticesInternal)(this, inVertices);
}

zm::Array<Vector3>* Mesh::get_normals()
{
    ZM_FRAME();
    return TypedArray<Vector3>(ZM_INTERNAL_CALL(Mesh_get_normals)(this));
}

void Mesh::set_normals(zm::Array<Vector3>* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Mesh_set_normals)(this, PlainArray(value));
}

void Mesh::SetNormals(System::Collections::Generic::List<Vector3>* inNormals)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Mesh_SetNormalsInternal)(this, inNormals);
}

zm::Array<Vector4>* Mesh::get_tangents()
{
    ZM_FRAME();
    return TypedArray<Vector4>(ZM_INTERNAL_CALL(Mesh_get_tangents)(this));
}

void Mesh::SetTangents(System::Collections::Generic::List<Vector4>* inTangents)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Mesh_SetTangentsInternal)(this, inTangents);
}

zm::Array<Vector2>* Mesh::get_uv()
{
    ZM_FRAME();
    return TypedArray<Vector2>(ZM_INTERNAL_CALL(Mesh_get_uv)(this));
}

void Mesh::set_uv(zm::Array<Vector2>* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Mesh_set_uv)(this, PlainArray(value));
}

zm::Array<Vector2>* Mesh::get_uv2()
{
    ZM_FRAME();
    return TypedArray<Vector2>(ZM_INTERNAL_CALL(Mesh_get_uv2)(this));
}

// The native takes the list before the channel, the reverse of this signature, and then the
// component count. That count must agree with the Vector2 elements of the list.
void Mesh::SetUVs(int32_t channel, System::Collections::Generic::List<Vector2>* uvs)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Mesh_SetUVInternal)(this, uvs, channel, kScriptUVDimension);
}

// Takes float colours, while get_colors32 and SetColors work with Color32; the element type must
// stay tied to the native called.
void Mesh::set_colors(zm::Array<Color>* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Mesh_set_colors)(this, PlainArray(value));
}

zm::Array<Color32>* Mesh::get_colors32()
{
    ZM_FRAME();
    return TypedArray<Color32>(ZM_INTERNAL_CALL(Mesh_get_colors32)(this));
}

void Mesh::SetColors(System::Collections::Generic::List<Color32>* inColors)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Mesh_SetColors32Internal)(this, inColors);
}

void Mesh::RecalculateBounds()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Mesh_RecalculateBounds)(this);
}

// Replaces the whole sub-mesh division with one. For a mesh with several sub-meshes use
// SetTriangles, which changes just the one named.
void Mesh::set_triangles(zm::Array<int32_t>* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Mesh_set_triangles)(this, PlainArray(value));
}

void Mesh::SetTriangles(System::Collections::Generic::List<int32_t>* triangles, int32_t submesh)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Mesh_SetTrianglesInternal)(this, triangles, submesh);
}

// Returns the indices of the given sub-mesh alone, as a new array.
zm::Array<int32_t>* Mesh::GetIndices(int32_t submesh)
{
    ZM_FRAME();
    return TypedArray<int32_t>(ZM_INTERNAL_CALL(Mesh_GetIndices)(this, submesh));
}

namespace
{
// MeshFilter's slots come from a separate list and are declared next to their single user.
ZENTU_MESH_FILTER_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

void MeshFilter::set_mesh(Mesh* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(MeshFilter_set_mesh)(this, value);
}

using ClearWithLayout = void(bool);
using ClearKeepingLayout = void();

// Clear is registered twice, so each entry names a signature to pick its overload; the bare name
// would be ambiguous. Colours and triangles are registered as single setter methods, since the
// class has no getters that pair with them.
ZM_BEGIN_CLASS(Mesh, ZentuEngineImage, "ZentuEngine", "Mesh")
    ZM_CTOR(ctor)
    ZM_METHOD_OVERLOAD(Clear, ClearWithLayout, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Clear, ClearKeepingLayout, zm::MethodAttr::Public)
    ZM_PROPERTY(vertices, zm::MethodAttr::Public)
    ZM_METHOD(SetVertices, zm::MethodAttr::Public)
    ZM_PROPERTY(normals, zm::MethodAttr::Public)
    ZM_METHOD(SetNormals, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(tangents, zm::MethodAttr::Public)
    ZM_METHOD(SetTangents, zm::MethodAttr::Public)
    ZM_PROPERTY(uv, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(uv2, zm::MethodAttr::Public)
    ZM_METHOD(SetUVs, zm::MethodAttr::Public)
    ZM_METHOD(set_colors, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(colors32, zm::MethodAttr::Public)
    ZM_METHOD(SetColors, zm::MethodAttr::Public)
    ZM_METHOD(RecalculateBounds, zm::MethodAttr::Public)
    ZM_METHOD(set_triangles, zm::MethodAttr::Public)
    ZM_METHOD(SetTriangles, zm::MethodAttr::Public)
    ZM_METHOD(GetIndices, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(MeshFilter, ZentuEngineImage, "ZentuEngine", "MeshFilter")
    ZM_CTOR(ctor)
    ZM_METHOD(set_mesh, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

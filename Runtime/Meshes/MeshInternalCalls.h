#pragma once
// The natives of the managed Mesh and MeshFilter: creating a mesh from script, reading and writing
// its vertex channels and indices. Keys in ZENTU_MESH_INTERNAL_CALLS (the bridge's list form);
// RegisterMeshesModule registers them.
//
// Main thread (scripts). A managed exception unwinds through them, so they hold nothing that needs
// releasing across a raise. A mesh that is not readable refuses every read and write with an error
// naming it and gives empty arrays; readers copy straight from the vertex streams into the new
// managed array (one memcpy when the channel has its stream to itself).
#include <cstdint>

namespace System
{
class Array;
class Object;
} // namespace System

void Mesh_Internal_Create(System::Object* managed);
void Mesh_Clear(System::Object* self, bool keepVertexLayout);
System::Array* Mesh_get_vertices(System::Object* self);
System::Array* Mesh_get_normals(System::Object* self);
System::Array* Mesh_get_tangents(System::Object* self);
System::Array* Mesh_get_uv(System::Object* self);
System::Array* Mesh_get_uv2(System::Object* self);
System::Array* Mesh_get_colors32(System::Object* self);
void Mesh_set_vertices(System::Object* self, System::Array* values);
void Mesh_SetVerticesInternal(System::Object* self, System::Object* list);
void Mesh_set_normals(System::Object* self, System::Array* values);
void Mesh_SetNormalsInternal(System::Object* self, System::Object* list);
void Mesh_SetTangentsInternal(System::Object* self, System::Object* list);
void Mesh_set_uv(System::Object* self, System::Array* values);
void Mesh_SetUVInternal(System::Object* self, System::Object* list, int32_t channel, int32_t dimension);
void Mesh_set_colors(System::Object* self, System::Array* values);
void Mesh_SetColors32Internal(System::Object* self, System::Object* list);
void Mesh_RecalculateBounds(System::Object* self);
void Mesh_set_triangles(System::Object* self, System::Array* indices);
void Mesh_SetTrianglesInternal(System::Object* self, System::Object* list, int32_t subMesh);
System::Array* Mesh_GetIndices(System::Object* self, int32_t subMesh);

// clang-format off
#define ZENTU_MESH_INTERNAL_CALLS(X) \
    X(Mesh_Internal_Create, "ZentuEngine.Mesh::Internal_Create", void, (System::Object * managed)) \
    X(Mesh_Clear, "ZentuEngine.Mesh::Clear", void, (System::Object * self, bool keepVertexLayout)) \
    X(Mesh_get_vertices, "ZentuEngine.Mesh::get_vertices", System::Array*, (System::Object * self)) \
    X(Mesh_get_normals, "ZentuEngine.Mesh::get_normals", System::Array*, (System::Object * self)) \
    X(Mesh_get_tangents, "ZentuEngine.Mesh::get_tangents", System::Array*, (System::Object * self)) \
    X(Mesh_get_uv, "ZentuEngine.Mesh::get_uv", System::Array*, (System::Object * self)) \
    X(Mesh_get_uv2, "ZentuEngine.Mesh::get_uv2", System::Array*, (System::Object * self)) \
    X(Mesh_get_colors32, "ZentuEngine.Mesh::get_colors32", System::Array*, (System::Object * self)) \
    X(Mesh_set_vertices, "ZentuEngine.Mesh::set_vertices", void, (System::Object * self, System::Array * values)) \
    X(Mesh_SetVerticesInternal, "ZentuEngine.Mesh::SetVerticesInternal", void, (System::Object * self, System::Object * list)) \
    X(Mesh_set_normals, "ZentuEngine.Mesh::set_normals", void, (System::Object * self, System::Array * values)) \
    X(Mesh_SetNormalsInternal, "ZentuEngine.Mesh::SetNormalsInternal", void, (System::Object * self, System::Object * list)) \
    X(Mesh_SetTangentsInternal, "ZentuEngine.Mesh::SetTangentsInternal", void, (System::Object * self, System::Object * list)) \
    X(Mesh_set_uv, "ZentuEngine.Mesh::set_uv", void, (System::Object * self, System::Array * values)) \
    X(Mesh_SetUVInternal, "ZentuEngine.Mesh::SetUVInternal", void, \
      (System::Object * self, System::Object * list, int32_t channel, int32_t dimension)) \
    X(Mesh_set_colors, "ZentuEngine.Mesh::set_colors", void, (System::Object * self, System::Array * values)) \
    X(Mesh_SetColors32Internal, "ZentuEngine.Mesh::SetColors32Internal", void, (System::Object * self, System::Object * list)) \
    X(Mesh_RecalculateBounds, "ZentuEngine.Mesh::RecalculateBounds", void, (System::Object * self)) \
    X(Mesh_set_triangles, "ZentuEngine.Mesh::set_triangles", void, (System::Object * self, System::Array * indices)) \
    X(Mesh_SetTrianglesInternal, "ZentuEngine.Mesh::SetTrianglesInternal", void, \
      (System::Object * self, System::Object * list, int32_t subMesh)) \
    X(Mesh_GetIndices, "ZentuEngine.Mesh::GetIndices", System::Array*, (System::Object * self, int32_t subMesh))
// clang-format on

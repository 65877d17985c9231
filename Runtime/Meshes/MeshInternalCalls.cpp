/*
 * Implements the script-facing mesh calls: creation, channel getters and setters, triangles and
 * bounds. Apart from creation and Clear, a call resolves the managed object to its Mesh and asks
 * CheckMeshReadable before touching data; a refusal is logged, getters then return an empty array
 * and setters leave the mesh as it was. Getters copy into a new managed array. Setters pass the
 * mesh a pointer into the managed array or list together with an element count, going through
 * MeshArrayData or ReadMeshList and MeshListData.
 */
#include "Runtime/Meshes/MeshInternalCalls.h"

#include <cstring>

#include "Platform/ManagedRuntime/Registration.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
// A managed List`1 as the bridge reads it: the items array and the size behind the object header.
struct MeshScriptingList
{
    System::Array* items;
    int32_t size;
};

// Reads the list's fields straight from memory, so it depends on the items reference coming first
// after the header and the size directly behind it. With 8-byte pointers the size is read 8 bytes
// past the header. A null list yields no items and size 0, which most list setters pass on as an
// empty set.
MeshScriptingList ReadMeshList(System::Object* list)
{
    if (list == nullptr)
        return MeshScriptingList{nullptr, 0};
    const char* fields = reinterpret_cast<const char*>(list) + zm::kObjectHeaderSize;
    MeshScriptingList result;
    std::memcpy(&result.items, fields, sizeof(result.items));
    std::memcpy(&result.size, fields + sizeof(result.items), sizeof(result.size));
    return result;
}

// T is not checked against the array's real element class, so each caller must name a type with
// the same layout.
template <class T> const T* MeshArrayData(System::Array* array)
{
    return array ? static_cast<const T*>(ScriptingArrayElementAddress(array, 0, sizeof(T))) : nullptr;
}

// The items array can be longer than the list: 5 entries may sit in an array of 8. Callers
// therefore take the count from list.size and never from the array length. An empty list gives
// null without looking at items.
template <class T> const T* MeshListData(const MeshScriptingList& list)
{
    return list.size > 0 ? MeshArrayData<T>(list.items) : nullptr;
}

// The element classes of the accessors' arrays; a missing one is a broken engine image.
enum MeshElementKind
{
    kMeshElementVector2,
    kMeshElementVector3,
    kMeshElementVector4,
    kMeshElementColor32,
};

// A missing manager ends in the same TypeLoadException as a missing class.
zm::ClassRecord* MeshElementClass(MeshElementKind kind)
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    zm::ClassRecord* klass = nullptr;
    const char* name = "";
    if (manager != nullptr)
    {
        const CommonScriptingClasses& common = manager->GetCommonClasses();
        switch (kind)
        {
            case kMeshElementVector2: klass = common.vector2; name = "Vector2"; break;
            case kMeshElementVector3: klass = common.vector3; name = "Vector3"; break;
            case kMeshElementVector4: klass = common.vector4; name = "Vector4"; break;
            case kMeshElementColor32: klass = common.color32; name = "Color32"; break;
        }
    }
    if (klass == nullptr)
        RaiseManagedException("System", "TypeLoadException", "Unable to find type [ZentuEngine.dll]ZentuEngine.%s",
                              name);
    return klass;
}

// Logs the refusal of an unreadable mesh; true when the mesh may be touched.
bool CheckMeshReadable(const Mesh& mesh, const char* message)
{
    if (mesh.IsReadable())
        return true;
    ErrorString(FormatString(message, mesh.GetName()).c_str());
    return false;
}

// One float channel of every vertex, elementSize bytes each, straight from its stream. A channel in
// another format (half or byte normals of an imported mesh) goes through the converting copy.
System::Array* ReadFloatChannel(System::Object* self, int channel, uint8_t dimension, MeshElementKind kind,
                                const char* message)
{
    zm::ClassRecord* klass = MeshElementClass(kind);
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    if (!CheckMeshReadable(mesh, message))
        return CreateScriptingArray(klass, 0);
    const VertexData& data = mesh.GetVertexData();
    // A mesh lacking the channel or its CPU-side data is not an error; the script gets an empty
    // array and nothing is logged.
    if (!data.HasChannel(channel) || data.GetDataPtr() == nullptr)
        return CreateScriptingArray(klass, 0);
    const uint32_t count = data.GetVertexCount();
    System::Array* array = CreateScriptingArray(klass, int(count));
    if (count == 0)
        return array;
    // Bytes per managed element: 12 for a Vector3 (dimension 3), 16 for a Vector4 (dimension 4).
    const size_t elementSize = sizeof(float) * dimension;
    uint8_t* out = static_cast<uint8_t*>(ScriptingArrayElementAddress(array, 0, elementSize));
    const ChannelInfo& info = data.GetChannel(channel);
    // The raw copies below need floats and at least the requested number of components. Fewer
    // would make them read into whatever follows the channel in the stream.
    if (info.format != kChannelFormatFloat || info.dimension < dimension)
    {
        // Zeroed first, so bytes the conversion does not write hold 0.
        std::memset(out, 0, elementSize * count);
        // The mask selects this one channel, for example 1u << 2 = 4 for channel 2. The
        // destination is described as a plain float array of the requested dimension.
        CopyVertexChannelsConverting(count, 1u << channel, data.GetStreamsLayout(), data.GetDataPtr(),
                                     DescribeExternalArray(count, channel, kChannelFormatFloat, dimension), out);
        return array;
    }
    const uint8_t* in = data.GetChannelPointer(channel);
    const uint32_t stride = data.GetChannelStride(channel);
    // Equal sizes mean the stream holds nothing but this channel, tightly packed, so one copy
    // covers all vertices.
    if (stride == elementSize)
    {
        std::memcpy(out, in, elementSize * count);
        return array;
    }
    // Interleaved vertices: with a 24-byte stride and a Vector3, each pass copies 12 bytes, then
    // moves the source by 24 and the destination by 12. A float channel with more components than
    // requested also comes here and gives only its leading ones.
    for (uint32_t v = 0; v < count; ++v, in += stride, out += elementSize)
        std::memcpy(out, in, elementSize);
    return array;
}

// The UV counterpart of ReadFloatChannel. It leaves the format and stride handling to Mesh::GetUV
// and asks for two floats per vertex, matching Vector2.
System::Array* ReadUV(System::Object* self, int uvSet, const char* message)
{
    zm::ClassRecord* klass = MeshElementClass(kMeshElementVector2);
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    if (!CheckMeshReadable(mesh, message))
        return CreateScriptingArray(klass, 0);
    const uint32_t count = mesh.GetVertexCount();
    // UV sets occupy consecutive channels from kShaderChannelTexCoord0, so set 1 is the channel
    // right after set 0.
    if (!mesh.GetVertexData().HasChannel(kShaderChannelTexCoord0 + uvSet) || !mesh.HasCPUVertices())
        return CreateScriptingArray(klass, 0);
    System::Array* array = CreateScriptingArray(klass, int(count));
    if (count > 0)
        mesh.GetUV(uvSet, static_cast<float*>(ScriptingArrayElementAddress(array, 0, sizeof(float) * 2)), 2, count);
    return array;
}

// These texts are shared by the getter and the setters of a channel, so reading and writing report
// a refusal in the same words.
const char* const kVerticesRefused = "Not allowed to access vertices on mesh '%s'";
const char* const kNormalsRefused = "Not allowed to access normals on mesh '%s'";
const char* const kTangentsRefused = "Not allowed to access tangents on mesh '%s'";
const char* const kUVRefused = "Not allowed to access uv on mesh '%s'";
const char* const kColorsRefused = "Not allowed to access colors on mesh '%s'";
} // namespace

void Mesh_Internal_Create(System::Object* managed)
{
    // The factory frees the block itself when construction fails; nothing is bound then.
    Object* object = ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return;
    // The order matters: Reset comes first, then the wrapper is bound, so the managed object
    // already refers to a reset mesh when Awake runs.
    object->Reset();
    BindScriptingWrapper(managed, *object);
    object->Awake(kAwakeAddedFromCode);
}

void Mesh_Clear(System::Object* self, bool keepVertexLayout)
{
    ScriptingObjectToNative<Mesh>(self).Clear(keepVertexLayout);
}

System::Array* Mesh_get_vertices(System::Object* self)
{
    return ReadFloatChannel(self, kShaderChannelVertex, 3, kMeshElementVector3, kVerticesRefused);
}

System::Array* Mesh_get_normals(System::Object* self)
{
    return ReadFloatChannel(self, kShaderChannelNormal, 3, kMeshElementVector3, kNormalsRefused);
}

System::Array* Mesh_get_tangents(System::Object* self)
{
    // Tangents carry four components, unlike the three of vertices and normals, hence dimension 4
    // with the Vector4 class.
    return ReadFloatChannel(self, kShaderChannelTangent, 4, kMeshElementVector4, kTangentsRefused);
}

System::Array* Mesh_get_uv(System::Object* self)
{
    return ReadUV(self, 0, kUVRefused);
}

System::Array* Mesh_get_uv2(System::Object* self)
{
    // The script name uv2 means set 1, as uv is set 0.
    return ReadUV(self, 1, "Not allowed to access uv2 on mesh '%s'");
}

System::Array* Mesh_get_colors32(System::Object* self)
{
    zm::ClassRecord* klass = MeshElementClass(kMeshElementColor32);
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    if (!CheckMeshReadable(mesh, kColorsRefused))
        return CreateScriptingArray(klass, 0);
    const uint32_t count = mesh.GetVertexCount();
    if (!mesh.GetVertexData().HasChannel(kShaderChannelColor) || !mesh.HasCPUVertices())
        return CreateScriptingArray(klass, 0);
    System::Array* array = CreateScriptingArray(klass, int(count));
    // A mesh without vertices has an empty array, so the address of element 0 is not requested.
    if (count > 0)
        mesh.GetColors32(static_cast<PackedColorRGBA*>(ScriptingArrayElementAddress(array, 0, sizeof(PackedColorRGBA))),
                         count);
    return array;
}

void Mesh_set_vertices(System::Object* self, System::Array* values)
{
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    // The mesh receives a pointer into the managed array itself; no intermediate copy is made
    // here.
    if (CheckMeshReadable(mesh, kVerticesRefused))
        mesh.SetVertices(MeshArrayData<Vector3f>(values), uint32_t(GetScriptingArrayLength(values)));
}

void Mesh_SetVerticesInternal(System::Object* self, System::Object* list)
{
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    // Only the list's two fields are read at this point; its elements are not passed on until the
    // mesh has proved readable.
    MeshScriptingList items = ReadMeshList(list);
    if (CheckMeshReadable(mesh, kVerticesRefused))
        mesh.SetVertices(MeshListData<Vector3f>(items), uint32_t(items.size));
}

void Mesh_set_normals(System::Object* self, System::Array* values)
{
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    if (CheckMeshReadable(mesh, kNormalsRefused))
        mesh.SetNormals(MeshArrayData<Vector3f>(values), uint32_t(GetScriptingArrayLength(values)));
}

void Mesh_SetNormalsInternal(System::Object* self, System::Object* list)
{
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    MeshScriptingList items = ReadMeshList(list);
    if (CheckMeshReadable(mesh, kNormalsRefused))
        mesh.SetNormals(MeshListData<Vector3f>(items), uint32_t(items.size));
}

void Mesh_SetTangentsInternal(System::Object* self, System::Object* list)
{
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    MeshScriptingList items = ReadMeshList(list);
    if (CheckMeshReadable(mesh, kTangentsRefused))
        mesh.SetTangents(MeshListData<Vector4f>(items), uint32_t(items.size));
}

void Mesh_set_uv(System::Object* self, System::Array* values)
{
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    // The data is typed as float, but the count is the array's length in managed elements, not in
    // floats.
    if (CheckMeshReadable(mesh, kUVRefused))
        mesh.SetUV(0, MeshArrayData<float>(values), uint32_t(GetScriptingArrayLength(values)));
}

void Mesh_SetUVInternal(System::Object* self, System::Object* list, int32_t channel, int32_t dimension)
{
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    if (!CheckMeshReadable(mesh, "Not allowed to access uvs on mesh '%s'"))
        return;
    // A null list passes no data and a zero count to the channel, and the dimension argument is
    // ignored.
    if (list == nullptr)
    {
        mesh.SetUV(channel, nullptr, 0);
        return;
    }
    MeshScriptingList items = ReadMeshList(list);
    // The count is in list elements and dimension gives the floats in each, so 10 elements at
    // dimension 3 span 30 floats.
    mesh.SetUVWithDimension(channel, MeshListData<float>(items), dimension, uint32_t(items.size));
}

void Mesh_set_colors(System::Object* self, System::Array* values)
{
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    // This path takes ColorRGBA elements, whereas Mesh_SetColors32Internal takes PackedColorRGBA;
    // swapping the types would misread the managed memory.
    if (CheckMeshReadable(mesh, kColorsRefused))
        mesh.SetColors(MeshArrayData<ColorRGBA>(values), uint32_t(GetScriptingArrayLength(values)));
}

void Mesh_SetColors32Internal(System::Object* self, System::Object* list)
{
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    MeshScriptingList items = ReadMeshList(list);
    if (CheckMeshReadable(mesh, kColorsRefused))
        mesh.SetColors32(MeshListData<PackedColorRGBA>(items), uint32_t(items.size));
}

void Mesh_RecalculateBounds(System::Object* self)
{
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    if (CheckMeshReadable(mesh, "Not allowed to call RecalculateBounds() on mesh '%s'"))
        mesh.RecalculateBounds();
}

void Mesh_set_triangles(System::Object* self, System::Array* indices)
{
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    if (!CheckMeshReadable(mesh, "Not allowed to access triangles on mesh '%s'"))
        return;
    // Assigning all triangles leaves a single sub-mesh, so the count is set to 1 before sub-mesh 0
    // is filled. This stays behind the readability check, as a refused call must not drop the
    // other sub-meshes.
    mesh.SetSubMeshCount(1, false);
    mesh.SetTrianglesChecked(MeshArrayData<uint32_t>(indices), uint32_t(GetScriptingArrayLength(indices)), 0,
                             kPrimitiveTriangles);
}

// Fills one sub-mesh and, unlike Mesh_set_triangles, does not change the sub-mesh count itself.
// The index is cast to unsigned, so -1 reaches SetTrianglesChecked as 4294967295.
void Mesh_SetTrianglesInternal(System::Object* self, System::Object* list, int32_t subMesh)
{
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    MeshScriptingList items = ReadMeshList(list);
    if (CheckMeshReadable(mesh, "Not allowed to call SetTriangles() on mesh '%s'"))
        mesh.SetTrianglesChecked(MeshListData<uint32_t>(items), uint32_t(items.size), uint32_t(subMesh),
                                 kPrimitiveTriangles);
}

System::Array* Mesh_GetIndices(System::Object* self, int32_t subMesh)
{
    Mesh& mesh = ScriptingObjectToNative<Mesh>(self);
    // The mesh delivers unsigned 32-bit indices while scripts receive an int array. Both elements
    // are 4 bytes, so the values can be copied bit for bit.
    zm::ClassRecord* intClass = zm::ClassOf<int32_t>();
    if (!CheckMeshReadable(mesh, "Not allowed to call GetIndices() on mesh '%s'"))
        return CreateScriptingArray(intClass, 0);
    System::Array* array;
    {
        // The temporary indices are released before the array is made: a raise unwinds through here.
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh.GetIndices(uint32_t(subMesh), indices);
        array = CreateScriptingArray(intClass, int(indices.size()));
        // A sub-mesh without indices returns the empty array as created, with no element address
        // taken.
        if (!indices.empty())
            std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(uint32_t)), indices.data(),
                        indices.size() * sizeof(uint32_t));
    }
    return array;
}

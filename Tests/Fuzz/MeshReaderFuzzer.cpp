// Fuzz target: a mesh's stored form over untrusted bytes. The first byte chooses the reader: the
// plain streamed read, the byte-swapped read, the type-tree-driven read (against the tree the code
// generates, plain and byte-swapped), the compressed-mesh unpacker on a stored CompressedMesh, and
// the rotation-curve decompressor on a stored CompressedAnimationCurve. Every read ends with the
// mesh's own checks; a read mesh is then walked as the upload and bounds code walk it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Fuzz/FuzzInputCacher.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Sends each input down one of six paths picked by its first byte. Four of them fill a new mesh
// and pass it to Walk, which touches its indices, skin and bounds; the other two read a compressed
// record and expand it only if that read succeeded. The tree is the only state the read paths
// share: Start generates it once, so Start must run before the tree-driven paths use it. Each path
// deletes the mesh it created.
TypeTree g_MeshTree;

void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterMeshesModuleClasses});
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    // The mesh serves only as a model for generating the tree, so it can be deleted straight
    // afterwards.
    GenerateObjectTypeTree(*mesh, g_MeshTree, kNoTransferFlags);
    DeleteObject(mesh);
}

// What the upload and the bounds code read of a mesh that passed its checks.
void Walk(Mesh& mesh)
{
    // Adding to a volatile variable forces the reads to happen; without it the compiler could drop
    // the loops.
    volatile uint32_t sink = 0;
    const SharedMeshData& shared = mesh.GetSharedMeshData();
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const uint16_t* indices = mesh.GetSubMeshIndexPointer(s);
        // A null index pointer ends the loop before its first pass, so a submesh without indices
        // is skipped.
        for (uint32_t i = 0; indices != nullptr && i < mesh.GetSubMesh(s).indexCount; ++i)
            sink = sink + indices[i];
    }
    for (const BoneInfluence& influence : shared.m_Skin)
        sink = sink + uint32_t(influence.boneIndex[0]);
    // Comes after the read-only loops, as it is the step here that asks the mesh to update itself.
    mesh.RecalculateBounds();
}

template <class Reader>
void ReadStreamed(const uint8_t* data, size_t size, TransferFlags flags)
{
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    ReadStreamedFromFuzzInput<Reader>(*mesh, data, size, flags);
    Walk(*mesh);
    DeleteObject(mesh);
}

void ReadThroughTree(const uint8_t* data, size_t size, TransferFlags flags)
{
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    // Both byte orders use the same tree; only the flags tell the reader that the data is swapped.
    ReadThroughTreeFromFuzzInput(*mesh, data, size, g_MeshTree, flags);
    Walk(*mesh);
    DeleteObject(mesh);
}

// Returns false when the read failed. The record may then be partly filled, so callers must not go
// on to use it.
template <class Record>
bool ReadRecord(Record& record, const uint8_t* data, size_t size)
{
    FuzzInputCacher cacher(data, size);
    StreamedReader reader(kNoTransferFlags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, size);
    reader.Transfer(record, "Base");
    // The failure state is taken before EndRead closes the read.
    const bool failed = reader.GetCachedReader().HasFailed();
    reader.GetCachedReader().EndRead();
    return !failed;
}

void Unpack(const uint8_t* data, size_t size)
{
    CompressedMesh compressed;
    // Leaves before a mesh is created, so a failed read has nothing to delete.
    if (!ReadRecord(compressed, data, size))
        return;
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    compressed.UnpackMesh(*mesh);
    volatile float sink = 0;
    const VertexData& vertices = mesh->GetVertexData();
    // Reads the first float of each vertex position. The pointer test stops the loop when there is
    // a vertex count but no vertex storage.
    for (uint32_t v = 0; v < vertices.GetVertexCount() && vertices.GetDataPtr() != nullptr; ++v)
        sink = sink + *reinterpret_cast<const float*>(vertices.GetChannelPointer(kShaderChannelVertex, v));
    DeleteObject(mesh);
}

void Decompress(const uint8_t* data, size_t size)
{
    CompressedAnimationCurve compressed;
    if (!ReadRecord(compressed, data, size))
        return;
    QuaternionCurve curve;
    compressed.DecompressCurve(curve);
    volatile float sink = 0;
    // Takes one value each from the time, value and slope of every key, so the decompressed keys
    // are really read.
    for (const KeyframeQuaternion& key : curve.curve.GetKeys())
        sink = sink + key.time + key.value.w + key.outSlope.x;
}

std::vector<uint8_t> WriteSeedMesh()
{
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    // Two triangles, 0-1-2 and 2-1-3, share the edge between vertices 1 and 2 and form a unit
    // square.
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    // The weights of each vertex add up to 1, for example 0.4 + 0.3 + 0.2 + 0.1 for the last. The
    // four cover one, two and four weights in use, on bones 0 and 1.
    const BoneInfluence skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}},
                                   {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
                                   {{1, 0, 0, 0}, {1, 0, 0, 0}},
                                   {{0.4f, 0.3f, 0.2f, 0.1f}, {0, 1, 0, 1}}};
    // Positions go in first because the later arrays describe these same four vertices and the
    // indices refer to them.
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUV(0, uv, 4);
    mesh->SetTrianglesChecked(indices, 6, 0, kPrimitiveTriangles);
    mesh->SetBoneWeights(skin, 4);
    // Has to be set before the mesh is written below, or the seed would not carry the compressed
    // form.
    mesh->SetMeshCompression(1);
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { mesh->TransferStreamedWrite(w); });
    DeleteObject(mesh);
    return bytes;
}
} // namespace

// A small compressed, skinned mesh as the streamed writer writes it, behind the selector byte 0.
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        Start();
        // The selector must be the first byte, since the input function strips it before passing
        // the rest to a reader.
        seed.push_back(0);
        std::vector<uint8_t> mesh = WriteSeedMesh();
        seed.insert(seed.end(), mesh.begin(), mesh.end());
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size < 1)
        return 0;
    // Every byte value maps to a path: 9 gives 3, the byte-swapped tree read, and 11 gives 5, the
    // curve decompressor in the default case.
    const uint8_t selector = data[0] % 6;
    data += 1;
    size -= 1;
    switch (selector)
    {
        case 0:
            ReadStreamed<StreamedReader>(data, size, kNoTransferFlags);
            break;
        case 1:
            ReadStreamed<SwappedReader>(data, size, kTransferByteSwapped);
            break;
        case 2:
            ReadThroughTree(data, size, kNoTransferFlags);
            break;
        case 3:
            ReadThroughTree(data, size, kTransferByteSwapped);
            break;
        case 4:
            Unpack(data, size);
            break;
        default:
            Decompress(data, size);
            break;
    }
    return 0;
}

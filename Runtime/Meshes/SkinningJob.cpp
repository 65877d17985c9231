/*
 * Turns a mesh's skin stream into deformed vertices, applying blend shapes first and bones second.
 * Allocate lays out a record, the caller fills it, and Execute or Run passes it to
 * ApplyBlendShapesAndSkin. That function waits for the bone matrices, writes the blended vertices
 * to a temporary buffer when there are blend shapes, and sends the result through
 * SkinVerticesNEON, or through SkinVerticesGeneric when the first refuses the channel layout.
 * Execute frees its record at the end, while Run leaves that to its caller.
 */
#include "Runtime/Meshes/SkinningJob.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Meshes/BlendShapeDeltas.h"
#include "Runtime/Meshes/SharedMeshData.h"

namespace
{
constexpr size_t kRecordAlignment = 64;
// Rounds the header up to a multiple of 16, so 200 bytes would become 208; inside the 64-byte
// aligned block the matrices then start on a 16-byte boundary.
constexpr size_t kHeaderBytes = (sizeof(SkinningJob) + 15) & ~size_t(15);

// Row of the kernel tables for a bone count: 4 gives 2, and an unsupported count such as 3 gives
// -1, which must not be used as an index.
int BoneSlot(int bones)
{
    return bones == 1 ? 0 : bones == 2 ? 1 : bones == 4 ? 2 : -1;
}

size_t InfluenceBytes(int bones)
{
    return bones == 1 ? sizeof(BoneInfluence1) : bones == 2 ? sizeof(BoneInfluence2) : sizeof(BoneInfluence4);
}

// Bone-less record with an orientation matrix: positions rotated and scaled, nothing else moved.
void OrientPositions(const SkinningJob& record)
{
    const Matrix4x4f& m = *record.matrices;
    for (int v = 0; v < record.vertexCount; ++v)
    {
        // Copying through a local keeps the read valid whatever the alignment of the byte stream;
        // the position is the first 12 bytes of a vertex.
        Vector3f position;
        std::memcpy(&position, record.source + size_t(v) * size_t(record.sourceStride), sizeof(position));
        const Vector3f rotated = m.MultiplyVector3(position);
        std::memcpy(record.destination + size_t(v) * size_t(record.destinationStride), &rotated, sizeof(rotated));
    }
}
} // namespace

SkinningJob* SkinningJob::Allocate(int boneCount, int blendShapeCount)
{
    // Two bones and three blend shapes need 2 * 64 + 3 * 4 = 140 bytes after the header. Three
    // blend shapes alone need 12, and a record with neither still gets one 64-byte matrix slot.
    const int matrixSlots = boneCount == 0 && blendShapeCount == 0 ? 1 : boneCount;
    const size_t size = kHeaderBytes + size_t(matrixSlots) * sizeof(Matrix4x4f) + size_t(blendShapeCount) * sizeof(float);
    uint8_t* block = static_cast<uint8_t*>(ZENTU_MALLOC_ALIGNED(kMemSkinning, size, kRecordAlignment));
    // Only the header is initialised. The matrix and weight slots are undefined until the caller
    // fills them, including the orientation slot, which is applied whenever matrices is not null.
    SkinningJob* record = new (block) SkinningJob{};
    if (matrixSlots != 0)
        record->matrices = reinterpret_cast<Matrix4x4f*>(block + kHeaderBytes);
    if (blendShapeCount != 0)
        record->weights = reinterpret_cast<float*>(block + kHeaderBytes + size_t(matrixSlots) * sizeof(Matrix4x4f));
    record->boneCount = boneCount;
    record->blendShapeCount = blendShapeCount;
    return record;
}

void SkinningJob::Free(SkinningJob* record)
{
    if (record == nullptr)
        return;
    // The job behind the fence may still be writing matrices into this block, so it has to finish
    // before the memory goes away.
    SyncFence(record->inputFence);
    if (record->sharedData != nullptr)
        record->sharedData->Release(kMemVertexData);
    ZENTU_FREE(kMemSkinning, record);
}

void SkinningJob::Execute(GeometryJobData* job)
{
    SkinningJob* record = static_cast<SkinningJob*>(job->jobData);
    record->mappedVertices = job->output.vertices;
    record->mappedIndices = job->output.indices;
    record->mappedVertexSize = job->output.vertexBytes;
    record->mappedIndexSize = job->output.indexBytes;
    // A buffer that could not be mapped leaves nothing to write into.
    record->destination = static_cast<uint8_t*>(record->mappedVertices);
    ApplyBlendShapesAndSkin(*record);
    // Reached even when nothing was skinned, so the mesh reference is always given back;
    // job->jobData dangles from here on.
    Free(record);
}

void SkinningJob::Run(void* record)
{
    ApplyBlendShapesAndSkin(*static_cast<SkinningJob*>(record));
}

void ApplyBlendShapesAndSkin(SkinningJob& record)
{
    // The matrices may be read only after this wait.
    SyncFence(record.inputFence);
    if (record.destination == nullptr || record.source == nullptr || record.vertexCount <= 0)
        return;
    // 100 vertices of 40 bytes make 4000. The paths without bones copy this many bytes in one
    // block, so they need a destination with the source's stride.
    const size_t bytes = size_t(record.vertexCount) * size_t(record.sourceStride);
    const bool bones = record.boneCount != 0;
    if (record.blendShapeCount == 0 && !bones)
    {
        // Whole vertices go over first and OrientPositions then rewrites just the positions, so
        // normals and tangents keep their source values.
        std::memcpy(record.destination, record.source, bytes);
        if (record.matrices != nullptr)
            OrientPositions(record);
        return;
    }
    uint8_t* blended = nullptr;
    if (record.blendShapeCount != 0)
    {
        // Scratch memory, because the mesh's own stream must stay unchanged and the bones read the
        // blended vertices next.
        blended = static_cast<uint8_t*>(ZENTU_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
        ApplyBlendShapeDeltas(record, blended);
        if (!bones)
            std::memcpy(record.destination, blended, bytes);
    }
    if (bones)
    {
        // A shallow copy lets the bones read the blended vertices while the caller's record keeps
        // its source. It shares every pointer with that record, so it must not be passed to Free.
        SkinningJob blendedRecord = record;
        if (blended != nullptr)
            blendedRecord.source = blended;
        if (!SkinVerticesNEON(blendedRecord))
            SkinVerticesGeneric(blendedRecord);
    }
    if (blended != nullptr)
        ZENTU_FREE(kMemTempJobAlloc, blended);
}

bool SkinVerticesNEON(const SkinningJob& record)
{
    // Returning false hands the record to SkinVerticesGeneric, which skins the position and copies
    // the tangent.
    if (record.hasTangents && !record.hasNormals)
        return false;
    SkinVerticesKernel kernel = GetSkinVerticesKernel(record.bonesPerVertex, record.hasNormals, record.hasTangents);
    // The kernel takes the address one past the last source vertex instead of a count.
    if (kernel != nullptr && record.vertexCount > 0)
        kernel(record.matrices, record.source, record.source + size_t(record.sourceStride) * size_t(record.vertexCount),
               record.influences, record.destination);
    return true;
}

void SkinVerticesGeneric(const SkinningJob& record)
{
    // Rows follow BoneSlot and columns follow the kKernel constants, so a change to either order
    // must be made here too.
    static constexpr PortableSkinKernel kKernels[3][3] = {
        {SkinVertices1BonePos, SkinVertices1BonePosNormal, SkinVertices1BonePosNormalTangent},
        {SkinVertices2BonesPos, SkinVertices2BonesPosNormal, SkinVertices2BonesPosNormalTangent},
        {SkinVertices4BonesPos, SkinVertices4BonesPosNormal, SkinVertices4BonesPosNormalTangent}};
    const int slot = BoneSlot(record.bonesPerVertex);
    if (slot < 0 || record.vertexCount <= 0)
        return;
    const int group = !record.hasNormals ? kKernelPosition
                      : record.hasTangents ? kKernelPositionNormalTangent
                                           : kKernelPositionNormal;
    kKernels[slot][group](record.source, record.vertexCount, record.normalOffset, record.tangentOffset,
                          record.sourceStride, record.destination, record.destinationStride, record.matrices,
                          record.influences);
}

// The scalar reference kernels of the core compute exactly what the portable kernels must; they read
// and write the packed channel widths, and never past the last vertex. Any stream wider than the
// kernel's channels (a tangent behind a position, without normals) is skinned vertex by vertex over a
// copy of the source vertex, so the words the kernel does not compute keep their source values.
template <int Bones, int Group>
void SkinVerticesPortable(const uint8_t* source, int count, int, int, int sourceStride, uint8_t* destination,
                          int destinationStride, const Matrix4x4f* matrices, const void* influences)
{
    // Bytes of the channels computed: three floats of position, three more of normal, four more of
    // tangent.
    constexpr int kPackedStride = Group == kKernelPosition ? 12 : Group == kKernelPositionNormal ? 24 : 40;
    const SkinVerticesKernel kernel = GetScalarReferenceKernels().skinVertices[BoneSlot(Bones)][Group];
    if (count <= 0)
        return;
    if (sourceStride == kPackedStride && destinationStride == kPackedStride)
    {
        kernel(matrices, source, source + size_t(count) * kPackedStride, influences, destination);
        return;
    }
    const uint8_t* influence = static_cast<const uint8_t*>(influences);
    // A 28-byte vertex of position and tangent has all 28 bytes copied and its first 12 then
    // overwritten by the position kernel. Taking the smaller stride keeps the copy inside both
    // vertices.
    const size_t copied = size_t(std::min(sourceStride, destinationStride));
    for (int v = 0; v < count; ++v)
    {
        // The copy has to precede the kernel, or it would undo the skinned channels.
        std::memcpy(destination, source, copied);
        kernel(matrices, source, source + kPackedStride, influence, destination);
        source += sourceStride;
        destination += destinationStride;
        influence += InfluenceBytes(Bones);
    }
}

// The header takes the addresses of these nine instances while the template body lives here, so
// dropping one breaks the link.
template void SkinVerticesPortable<1, 0>(const uint8_t*, int, int, int, int, uint8_t*, int, const Matrix4x4f*, const void*);
template void SkinVerticesPortable<2, 0>(const uint8_t*, int, int, int, int, uint8_t*, int, const Matrix4x4f*, const void*);
template void SkinVerticesPortable<4, 0>(const uint8_t*, int, int, int, int, uint8_t*, int, const Matrix4x4f*, const void*);
template void SkinVerticesPortable<1, 1>(const uint8_t*, int, int, int, int, uint8_t*, int, const Matrix4x4f*, const void*);
template void SkinVerticesPortable<2, 1>(const uint8_t*, int, int, int, int, uint8_t*, int, const Matrix4x4f*, const void*);
template void SkinVerticesPortable<4, 1>(const uint8_t*, int, int, int, int, uint8_t*, int, const Matrix4x4f*, const void*);
template void SkinVerticesPortable<1, 2>(const uint8_t*, int, int, int, int, uint8_t*, int, const Matrix4x4f*, const void*);
template void SkinVerticesPortable<2, 2>(const uint8_t*, int, int, int, int, uint8_t*, int, const Matrix4x4f*, const void*);
template void SkinVerticesPortable<4, 2>(const uint8_t*, int, int, int, int, uint8_t*, int, const Matrix4x4f*, const void*);

/*
 * Turns mesh and procedural draw requests into calls on a GfxDevice.
 * DrawRenderNodesWithDynamicBatching walks a run from front to back and at each node chooses
 * between a static batch, a dynamic batch and a lone draw. Lone draws and the single-mesh entry
 * points meet in DrawPreparedSubMesh, which takes buffers already made ready by PrepareBuffers for
 * the same channels. World matrix and property block are device state, so they are set ahead of
 * the draw that uses them. The one piece of state kept here is the camera view provider, which
 * DrawMeshNow asks.
 */
#include "Runtime/GfxDevice/MeshDrawing.h"

#include <bit>
#include <cstring>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Null until a provider is installed; DrawMeshNow then keeps the view matrix the device already
// has.
CurrentCameraViewProvider s_CameraView;

enum
{
    // Both mesh limits are inclusive and hold together: with 3 channels a mesh may use all 300
    // vertices (300 * 3 = 900), with 4 channels at most 225 (225 * 4 = 900).
    kMaxBatchVertices = 300,
    kMaxBatchAttributes = 900,
    kMaxBatchNodeIndices = 31999,
    kStackRangeBytes = 1999,
};

// Tessellation programs take patches as input, so sub-mesh ranges are requested as patches while
// one is active. The answer depends on the programs bound at that moment, so ask right before
// drawing.
bool UsesPatches(GfxDevice& device)
{
    return device.IsShaderActive(kGpuProgramHull) || device.IsShaderActive(kGpuProgramDomain);
}

bool IsStatic(const BatchRenderNode& node)
{
    return node.staticBatchID != 0;
}

// The node can join a dynamic batch of the run.
bool CanBatch(const BatchRenderNode& node, uint32_t channels, const DrawBuffersRange& range)
{
    // The vertex limit counts the whole mesh, even if the node draws one small sub-mesh. Triangle
    // strips can be joined through repeated indices that give zero-area triangles; a line strip
    // has no such join, so it stays out.
    return !IsStatic(node) && !node.excludedFromBatching && IsMeshBatchable(node.mesh->GetVertexCount(), channels) &&
           range.topology != kPrimitiveLineStrip && range.indexCount <= kMaxBatchNodeIndices;
}

void DrawSingleNode(GfxDevice& device, const BatchRenderNode& node, const VertexChannelBindings& channels)
{
    if (node.propertyBlock != nullptr)
        device.SetShaderPropertyBlock(node.propertyBlock);
    device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    MeshBuffers buffers;
    if (node.mesh->PrepareBuffers(device, channels.sourceMask, buffers))
        DrawPreparedSubMesh(device, buffers, *node.mesh, channels, node.subMesh);
}

// Gives back the vertex data the batching copies were made from.
void ReleaseBatchingData(GfxDevice& device, const dynamic_array<MeshBatchingData>& data)
{
    // Call this once per collected array, after the copies are made: the vertex pointers in the
    // entries may not be used afterwards.
    for (const MeshBatchingData& mesh : data)
        if (mesh.sharedData != nullptr)
            device.ReleaseSharedVertexData(mesh.sharedData);
}

// Merges the nodes from first on, one per entry of data, into one dynamic batch.
void DrawDynamicBatch(GfxDevice& device, const RenderNodeRun& run, int first,
                      const dynamic_array<MeshBatchingData>& data, const VertexChannelBindings& channels,
                      uint32_t batchMask)
{
    // The totals are summed first because BeginDynamicBatching takes them before any mesh is
    // copied.
    uint32_t vertices = 0, indices = 0;
    for (const MeshBatchingData& mesh : data)
    {
        vertices += mesh.vertexCount;
        indices += mesh.indexCount;
    }
    // The first node's topology stands for all, since the collecting loop admits only nodes with
    // the same one.
    const DrawBuffersRange range = run.nodes[first].mesh->GetSubMeshRange(run.nodes[first].subMesh, false);
    // Strips take two joining indices and a pad per node.
    if (range.topology == kPrimitiveTriangleStrip)
        indices += uint32_t(data.size()) * 3;
    // Stride and layout of entry 0 hold for every entry for the same reason. Four strips of 10
    // indices each ask for 40 + 4 * 3 = 52 indices.
    device.BeginDynamicBatching(channels, batchMask, data[0].stride, device.GetVertexDeclaration(data[0].layout),
                                vertices, indices, GfxPrimitiveType(range.topology));
    for (size_t i = 0; i < data.size(); ++i)
    {
        const MeshBatchingData& mesh = data[i];
        device.DynamicBatchMesh(run.nodes[first + int(i)].worldMatrix, mesh.vertices, mesh.firstVertex,
                                mesh.vertexCount, mesh.indices, mesh.indexCount);
    }
    device.EndDynamicBatching(run.transformType);
}
} // namespace

// One draw call takes one index buffer, one set of streams and one declaration, so static
// neighbours can merge only if this holds. Streams past streamCount are not read and may be left
// unset.
bool MeshBuffers::SameBuffers(const MeshBuffers& other) const
{
    if (indexBuffer != other.indexBuffer || streamCount != other.streamCount || declaration != other.declaration)
        return false;
    for (int i = 0; i < streamCount; ++i)
        if (streams[i].buffer != other.streams[i].buffer || streams[i].stride != other.streams[i].stride)
            return false;
    return true;
}

bool IsMeshBatchable(uint32_t vertexCount, uint32_t channels)
{
    // The vertex count is tested first, which keeps the product small: at most 300 * 32 = 9,600.
    return vertexCount > 0 && vertexCount <= kMaxBatchVertices &&
           vertexCount * uint32_t(std::popcount(channels)) <= kMaxBatchAttributes;
}

// For channels 0x2B (bits 0, 1, 3 and 5) above is 0x28, low is 3 and high is 5. Bits 3 to 5 are
// added, so bit 4 is included although the pass does not read it.
uint32_t GetBatchingChannelMask(uint32_t channels)
{
    uint32_t mask = channels & kShaderChannelNormalMask;
    uint32_t above = channels & ~0x3u;
    if (above == 0)
        return mask;
    int low = std::countr_zero(above);
    int high = 31 - std::countl_zero(channels);
    for (int bit = low; bit <= high; ++bit)
        mask |= 1u << bit;
    return mask;
}

void DrawPreparedSubMesh(GfxDevice& device, const MeshBuffers& buffers, DrawableMesh& mesh,
                         const VertexChannelBindings& channels, int subMesh)
{
    int count = mesh.GetSubMeshCount();
    if (count <= 0)
        return;
    // Out-of-range indices are clamped: with 3 sub-meshes, 7 draws sub-mesh 2 and -1 draws
    // sub-mesh 0. A caller that means "all" by -1 has to loop itself, as DrawMeshNow does.
    if (subMesh >= count)
        subMesh = count - 1;
    if (subMesh < 0)
        subMesh = 0;
    DrawBuffersRange range = mesh.GetSubMeshRange(subMesh, UsesPatches(device));
    if (range.indexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration,
                       channels);
}

void DrawMeshSubset(GfxDevice& device, const VertexChannelBindings& channels, DrawableMesh& mesh, int subMesh)
{
    MeshBuffers buffers;
    if (mesh.PrepareBuffers(device, channels.sourceMask, buffers))
        DrawPreparedSubMesh(device, buffers, mesh, channels, subMesh);
}

void DrawMeshDirect(GfxDevice& device, const VertexChannelBindings& channels, DrawableMesh& mesh)
{
    DrawMeshSubset(device, channels, mesh, 0);
}

void DrawMeshNow(GfxDevice& device, const VertexChannelBindings& channels, DrawableMesh& mesh, const Matrix4x4f& matrix,
                 uint32_t transformType, int subMesh)
{
    // Saved as copies, because the setters below overwrite the device's matrices.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f view;
    // The view goes in before the world matrix: setting the view can reset the world matrix to
    // identity, as the Metal device does.
    if (s_CameraView != nullptr && s_CameraView(view))
        device.SetViewMatrix(view);
    device.SetWorldMatrixAndType(matrix, transformType);
    if (subMesh >= 0)
    {
        DrawMeshSubset(device, channels, mesh, subMesh);
    }
    else
    {
        // The buffers are prepared once and serve all sub-meshes, as the channels do not change
        // between them.
        MeshBuffers buffers;
        if (mesh.PrepareBuffers(device, channels.sourceMask, buffers))
            for (int i = 0; i < mesh.GetSubMeshCount(); ++i)
                DrawPreparedSubMesh(device, buffers, mesh, channels, i);
    }
    // The same order again: restoring the world matrix first would lose it to the view change.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void DrawMeshNow(GfxDevice& device, const VertexChannelBindings& channels, DrawableMesh& mesh, Transform& transform,
                 int subMesh)
{
    Matrix4x4f matrix;
    const uint32_t transformType = uint32_t(transform.GetLocalToWorldMatrix(matrix));
    DrawMeshNow(device, channels, mesh, matrix, transformType, subMesh);
}

void DrawStaticBatchRanges(GfxDevice& device, DrawableMesh& mesh, const MeshBuffers& buffers,
                           const BatchRenderNode* nodes, int count, const VertexChannelBindings& channels)
{
    if (count <= 0)
        return;
    // One call cannot carry a matrix per node, so the batch is drawn with identity and the nodes'
    // worldMatrix values are not used.
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::IdentityTag{}), nodes[0].transformType);
    const bool patches = UsesPatches(device);
    const size_t bytes = sizeof(DrawBuffersRange) * size_t(count);
    DrawBuffersRange stackRanges[kStackRangeBytes / sizeof(DrawBuffersRange)];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* ranges = stackRanges;
    // This matches the size of stackRanges: a list that fits in kStackRangeBytes has no more
    // entries than the array.
    if (bytes > kStackRangeBytes)
    {
        heapRanges.resize_uninitialized(size_t(count));
        ranges = heapRanges.begin();
    }
    uint32_t primitives = 0, vertices = 0;
    for (int i = 0; i < count; ++i)
    {
        int subMesh = nodes[i].subMesh;
        int last = nodes[i].mesh->GetSubMeshCount() - 1;
        ranges[i] = nodes[i].mesh->GetSubMeshRange(subMesh > last ? last : subMesh, patches);
        primitives += GetPrimitiveCount(ranges[i].indexCount, ranges[i].topology, false);
        vertices += ranges[i].vertexCount;
    }
    (void)mesh;
    // All ranges are drawn from the one set of buffers passed in, so the caller must have checked
    // that the nodes share them.
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, ranges, count, buffers.declaration,
                       channels);
    device.AddStaticBatchStats(int(primitives), int(vertices), count);
}

void DrawRenderNodesWithDynamicBatching(GfxDevice& device, const RenderNodeRun& run,
                                        const VertexChannelBindings& channels)
{
    if (run.count <= 0)
        return;
    if (run.nodes[0].propertyBlock != nullptr)
        device.SetShaderPropertyBlock(run.nodes[0].propertyBlock);
    const uint32_t batchMask = GetBatchingChannelMask(channels.sourceMask);
    int i = 0;
    // Every turn consumes at least one node, and a node that ends a group is looked at again as
    // the start of the next.
    while (i < run.count)
    {
        const BatchRenderNode& node = run.nodes[i];
        // Taken without patches, for comparing and counting only; the draw functions fetch their
        // own ranges.
        const DrawBuffersRange range = node.mesh->GetSubMeshRange(node.subMesh, false);
        if (IsStatic(node))
        {
            MeshBuffers buffers;
            bool hasBuffers = node.mesh->PrepareBuffers(device, channels.sourceMask, buffers);
            uint32_t indices = range.indexCount;
            int end = i + 1;
            while (end < run.count && run.nodes[end].staticBatchID == node.staticBatchID)
            {
                const BatchRenderNode& next = run.nodes[end];
                const DrawBuffersRange nextRange = next.mesh->GetSubMeshRange(next.subMesh, false);
                MeshBuffers nextBuffers;
                // The first node is accepted whatever its size; later ones must keep the total
                // within the limit. After 40,000 indices a node with 9,152 still fits, one with
                // 9,153 starts a new draw.
                if (!hasBuffers || !next.mesh->PrepareBuffers(device, channels.sourceMask, nextBuffers) ||
                    !nextBuffers.SameBuffers(buffers) || nextRange.topology != range.topology ||
                    next.mesh->GetChannelFlags() != node.mesh->GetChannelFlags() ||
                    indices + nextRange.indexCount > GetMaxStaticBatchIndices())
                    break;
                indices += nextRange.indexCount;
                ++end;
            }
            if (hasBuffers)
                DrawStaticBatchRanges(device, *node.mesh, buffers, run.nodes + i, end - i, channels);
            else
                for (int k = i; k < end; ++k)
                    DrawSingleNode(device, run.nodes[k], channels);
            i = end;
            continue;
        }
        if (run.dynamicBatching && CanBatch(node, channels.sourceMask, range))
        {
            // Collect the following nodes that can join, with the same topology and vertex layout.
            dynamic_array<MeshBatchingData> data(kMemTempAlloc);
            MeshBatchingData batching;
            int end = i;
            while (end < run.count)
            {
                const BatchRenderNode& next = run.nodes[end];
                const DrawBuffersRange nextRange = next.mesh->GetSubMeshRange(next.subMesh, false);
                // Node i already passed CanBatch, so only its followers are tested.
                if (end > i &&
                    (!CanBatch(next, channels.sourceMask, nextRange) || nextRange.topology != range.topology))
                    break;
                // If this fails for node i itself, data stays empty and the node is drawn alone
                // below.
                if (!next.mesh->GetBatchingData(next.subMesh, channels.sourceMask, batching))
                    break;
                if (!data.empty() && (batching.stride != data[0].stride ||
                                      std::memcmp(&batching.layout, &data[0].layout, sizeof(batching.layout)) != 0))
                {
                    // The refused entry is not in data, so ReleaseBatchingData would not reach it.
                    if (batching.sharedData != nullptr)
                        device.ReleaseSharedVertexData(batching.sharedData);
                    break;
                }
                data.push_back(batching);
                ++end;
            }
            if (data.size() > 1)
                DrawDynamicBatch(device, run, i, data, channels, batchMask);
            // Released on both paths, after any batch has copied the vertices; from here on only
            // the size of data is read.
            ReleaseBatchingData(device, data);
            if (data.size() > 1)
            {
                i = end;
                continue;
            }
            DrawSingleNode(device, node, channels);
            ++i;
            continue;
        }
        DrawSingleNode(device, node, channels);
        ++i;
    }
}

void DrawProcedural(GfxDevice& device, GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // Only more than one instance needs instancing support; a count of 1 passes on any device.
    if (instanceCount > 1 && !GetGraphicsCaps().hasInstancing)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    device.DrawProcedural(topology, vertexCount, instanceCount);
    device.GetFrameStats().AddProceduralDraw(uint32_t(vertexCount), uint32_t(instanceCount));
}

void DrawProceduralIndirect(GfxDevice& device, GfxPrimitiveType topology, ComputeBufferID buffer,
                            uint32_t argumentOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasInstancing || !caps.hasComputeShaders)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (buffer == 0)
    {
        ErrorString("Graphics.DrawProcedural with invalid buffer");
        return;
    }
    device.DrawProceduralIndirect(topology, buffer, argumentOffset);
    // The real counts lie in the GPU buffer, so the statistics record one vertex and one instance.
    device.GetFrameStats().AddProceduralDraw(1, 1);
}

VertexStreamSource GetConstantChannelBuffer(GfxDevice& device, int kind, uint32_t vertexCount)
{
    return device.GetDefaultVertexBuffer(kind, vertexCount);
}

void SetCurrentCameraViewProvider(CurrentCameraViewProvider provider)
{
    s_CameraView = provider;
}

// The mesh's device mirror: when and how its vertex and index buffers are built, the triangle-list
// copies of strip and quad sub-meshes, what a draw asks of the mesh and when the CPU copy goes.
#include <cstring>

#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"

namespace
{
GfxBufferUsage UsageOfMeshState(uint8_t stateBits)
{
    return (stateBits & Mesh::kDynamic) != 0 ? kGfxBufferDynamic : kGfxBufferStatic;
}

// A strip's triangle k is (ik, ik+1, ik+2), its winding swapped on odd k; triangles that repeat an
// index only join strip pieces and are dropped.
void AppendStripAsTriangles(const uint16_t* strip, uint32_t count, dynamic_array<uint16_t>& out)
{
    for (uint32_t k = 0; k + 2 < count; ++k)
    {
        const uint16_t a = strip[k], b = strip[k + 1], c = strip[k + 2];
        if (a == b || b == c || a == c)
            continue;
        if ((k & 1u) == 0)
        {
            out.push_back(a);
            out.push_back(b);
        }
        else
        {
            out.push_back(b);
            out.push_back(a);
        }
        out.push_back(c);
    }
}

// Whole quads only: a trailing partial quad is ignored.
void AppendQuadsAsTriangles(const uint16_t* quads, uint32_t count, dynamic_array<uint16_t>& out)
{
    for (uint32_t q = 0; q + 3 < count; q += 4)
    {
        const uint16_t a = quads[q], b = quads[q + 1], c = quads[q + 2], d = quads[q + 3];
        const uint16_t six[6] = {a, b, c, a, c, d};
        for (uint16_t index : six)
            out.push_back(index);
    }
}

// Appends the mesh's stream slots, in order up to the first empty one, while the list has room.
int AppendMeshStreams(const Mesh& mesh, MeshBuffers& out)
{
    int added = 0;
    for (int s = 0; s < kMaxVertexStreams && out.streamCount < kMaxVertexStreams; ++s)
    {
        const VertexStreamSource& stream = mesh.GetDeviceStream(s);
        if (stream.buffer == nullptr)
            break;
        out.streams[out.streamCount++] = stream;
        ++added;
    }
    return added;
}
} // namespace

bool Mesh::NeedsTriangleListCopies() const
{
    for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
        if (subMesh.topology == kPrimitiveQuads || subMesh.topology == kPrimitiveTriangleStrip)
            return true;
    return false;
}

void Mesh::AppendTriangleListsForStripsAndQuads(dynamic_array<uint16_t>& indices)
{
    const uint16_t* source = m_SharedData->GetIndices();
    const uint32_t total = m_SharedData->GetIndexCount();
    for (SubMesh& subMesh : m_SharedData->m_SubMeshes)
    {
        if (subMesh.topology != kPrimitiveQuads && subMesh.topology != kPrimitiveTriangleStrip)
            continue;
        const uint32_t before = uint32_t(indices.size());
        const uint32_t first = subMesh.firstByte / 2;
        // A range that runs past the index buffer (a corrupt file) converts only what exists.
        const uint32_t count = first < total ? std::min(subMesh.indexCount, total - first) : 0;
        if (subMesh.topology == kPrimitiveTriangleStrip && count > 2)
            AppendStripAsTriangles(source + first, count, indices);
        else if (subMesh.topology == kPrimitiveQuads && count > 3)
            AppendQuadsAsTriangles(source + first, count, indices);
        subMesh.triangleListFirstByte = 2 * before;
        subMesh.triangleListIndexCount = uint32_t(indices.size()) - before;
    }
}

void Mesh::UploadToDevice()
{
    GfxDevice* device = PeekGfxDevice();
    if (device == nullptr)
        return;
    // The device gives this reference back once it has consumed the data.
    SharedMeshData* shared = AcquireSharedMeshData();
    const GfxBufferUsage usage = UsageOfMeshState(m_StateBits);
    if ((m_StateBits & kVerticesDirty) != 0)
    {
        const VertexData& data = shared->m_VertexData;
        const uint32_t vertexCount = data.GetVertexCount();
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& info = data.GetStream(s);
            VertexStreamSource& slot = m_VertexStreams[s];
            if (info.channelMask != 0 && vertexCount >= 1 && data.GetDataPtr() != nullptr)
            {
                if (slot.buffer == nullptr)
                    slot.buffer = device->CreateVertexBuffer();
                const VertexBufferData upload{data.GetDataPtr() + info.offset, size_t(info.stride) * vertexCount,
                                              vertexCount, info.stride, usage};
                device->UpdateVertexBuffer(slot.buffer, upload);
                device->SetVertexBufferDebugLabel(slot.buffer, GetName());
                slot.stride = info.stride;
            }
            else if (info.channelMask == 0 || vertexCount == 0)
            {
                if (slot.buffer != nullptr)
                    device->DeleteVertexBuffer(slot.buffer);
                slot = VertexStreamSource{};
            }
            // A stream whose CPU block was released keeps the buffer uploaded at load.
        }
        m_VertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(data.GetChannelLayout());
    }
    if ((m_StateBits & kIndicesDirty) != 0)
    {
        const uint32_t indexCount = shared->GetIndexCount();
        if (indexCount == 0)
        {
            // An unreadable mesh whose CPU indices were freed keeps what was uploaded at load.
            if (m_IndexBuffer != nullptr && (m_IsReadable || m_KeepIndices))
            {
                device->DeleteIndexBuffer(m_IndexBuffer);
                m_IndexBuffer = nullptr;
            }
        }
        else
        {
            if (m_IndexBuffer == nullptr)
                m_IndexBuffer = device->CreateIndexBuffer();
            if (NeedsTriangleListCopies())
            {
                // The triangle-list ranges are derived from the indices alone; a reader holding the
                // shared data sees the same values written again.
                dynamic_array<uint16_t> indices(kMemTempAlloc);
                indices.Reserve(indexCount * 2);
                indices.resize_uninitialized(indexCount);
                std::memcpy(indices.data(), shared->GetIndices(), size_t(indexCount) * 2);
                AppendTriangleListsForStripsAndQuads(indices);
                const IndexBufferData upload{indices.data(), indices.size() * 2, uint32_t(indices.size()), usage};
                device->UpdateIndexBuffer(m_IndexBuffer, upload);
            }
            else
            {
                const IndexBufferData upload{shared->GetIndices(), size_t(indexCount) * 2, indexCount, usage};
                device->UpdateIndexBuffer(m_IndexBuffer, upload);
            }
            device->SetIndexBufferDebugLabel(m_IndexBuffer, GetName());
        }
    }
    device->ReleaseSharedVertexData(shared);
    m_StateBits &= uint8_t(~(kVerticesDirty | kIndicesDirty));
    // Only the device copies go: the derived weight arrays live in the shared data that skinning jobs
    // may be reading, and they depend on the bone weights alone.
    DeleteSkinBuffers();
}

bool Mesh::PrepareVertexStreams(MeshBuffers& out, uint32_t shaderChannels, Mesh* additionalStreams, uint32_t options)
{
    if ((m_IsReadable || m_KeepVertices) && (m_StateBits & (kVerticesDirty | kIndicesDirty)) != 0)
        UploadToDevice();
    if (m_VertexFormat == nullptr || GetVertexCount() == 0)
    {
        out.indexBuffer = nullptr;
        out.streamCount = 0;
        for (VertexStreamSource& stream : out.streams)
            stream = VertexStreamSource{};
        out.declaration = nullptr;
        return false;
    }
    if (options == 0)
    {
        out.indexBuffer = m_IndexBuffer;
        out.streamCount = 0;
        out.declaration = nullptr;
    }
    AppendMeshStreams(*this, out);
    uint32_t available = GetAvailableChannels();
    const MeshVertexFormat* additionalFormat = nullptr;
    if (additionalStreams != nullptr && AppendMeshStreams(*additionalStreams, out) > 0)
    {
        available |= additionalStreams->GetAvailableChannels();
        additionalFormat = additionalStreams->GetVertexFormat();
    }
    if ((options & 1u) == 0)
    {
        AddDefaultChannelStreamsForMissingChannels(out, GetVertexCount(), shaderChannels, available);
        out.declaration = m_VertexFormat->GetVertexDeclaration(shaderChannels, additionalFormat);
    }
    return out.indexBuffer != nullptr || out.streamCount > 0;
}

DrawBuffersRange Mesh::GetSubMeshForDraw(uint32_t subMesh, bool replaceStrips) const
{
    const SubMesh& source = m_SharedData->m_SubMeshes[subMesh];
    DrawBuffersRange range{source.topology,    source.firstByte,   source.indexCount,   uint32_t(source.baseVertex),
                           source.firstVertex, source.vertexCount, source.instanceCount};
    const bool convert =
        replaceStrips ? source.topology == kPrimitiveTriangleStrip : source.topology == kPrimitiveQuads;
    if (convert)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = source.triangleListFirstByte;
        range.indexCount = source.triangleListIndexCount;
    }
    return range;
}

void Mesh::AdaptVertexFormatsToDevice()
{
    const VertexData& data = GetVertexData();
    // Both device backends read signed bytes; half floats depend on the device.
    const bool halfFloats = GetGraphicsCaps().hasHalfFloatVertices;
    uint32_t convert = 0;
    ChannelFormats formats = GetDefaultChannelFormats();
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = data.GetChannel(c);
        if (!info.IsValid() || info.format != kChannelFormatFloat16 || halfFloats)
            continue;
        convert |= 1u << c;
        formats.channels[c] =
            ChannelFormatDim{kChannelFormatFloat, uint8_t(c == kShaderChannelNormal ? 3 : info.dimension)};
    }
    if (convert != 0 && HasCPUVertices())
        ResizeVertexData(GetVertexCount(), data.GetChannelMask(), convert, formats);
    ConvertColorsToDeviceOrder();
}

void Mesh::PrepareAfterLoad()
{
    ClearSkinCaches();
    // Without a device there is nothing to adapt to or upload to, and nothing holds a copy: the data
    // stays as it was loaded.
    if (PeekGfxDevice() == nullptr)
        return;
    AdaptVertexFormatsToDevice();
    if ((m_StateBits & (kVerticesDirty | kIndicesDirty)) != 0)
        UploadToDevice();
    // Skinning and blend shapes read the CPU vertices every frame, so such meshes keep them.
    if (m_IsReadable || !m_SharedData->m_Skin.empty() || m_Shapes.shapes.size() != 0)
        return;
    UnshareMeshData();
    if (!m_KeepVertices)
        m_SharedData->m_VertexData.FreeData();
    if (!m_KeepIndices)
        m_SharedData->m_IndexBuffer.clear();
}

// ---- MeshDrawableAccess -----------------------------------------------------------------------------

int MeshDrawableAccess::GetSubMeshCount() const
{
    return int(m_Mesh.GetSubMeshCount());
}

uint32_t MeshDrawableAccess::GetVertexCount() const
{
    return m_Mesh.GetVertexCount();
}

DrawBuffersRange MeshDrawableAccess::GetSubMeshRange(int subMesh, bool) const
{
    if (subMesh < 0 || uint32_t(subMesh) >= m_Mesh.GetSubMeshCount())
        return DrawBuffersRange{};
    return m_Mesh.GetSubMeshForDraw(uint32_t(subMesh), false);
}

bool MeshDrawableAccess::PrepareBuffers(GfxDevice&, uint32_t channels, MeshBuffers& out)
{
    return m_Mesh.PrepareVertexStreams(out, channels);
}

uint32_t MeshDrawableAccess::GetChannelFlags() const
{
    return m_Mesh.GetStateBits() & Mesh::kColorsInDeviceOrder;
}

bool MeshDrawableAccess::GetBatchingData(int subMesh, uint32_t, MeshBatchingData& out)
{
    // Batching copies the CPU vertices and indices: a mesh that released either draws on its own.
    if (subMesh < 0 || uint32_t(subMesh) >= m_Mesh.GetSubMeshCount() || !m_Mesh.HasCPUVertices())
        return false;
    const SharedMeshData& shared = m_Mesh.GetSharedMeshData();
    const SubMesh& range = shared.m_SubMeshes[size_t(subMesh)];
    if (range.topology == kPrimitiveQuads || range.indexCount == 0 ||
        range.firstByte / 2 + range.indexCount > shared.GetIndexCount())
        return false;
    // The batch copies one interleaved stream: position (3 floats) first, the normal (3 floats) right
    // after it and the tangent (4 floats) last, as the batching transforms them.
    const VertexData& data = shared.m_VertexData;
    const StreamInfo& stream = data.GetStream(0);
    if (stream.channelMask != data.GetChannelMask())
        return false;
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    const ChannelInfo& normal = data.GetChannel(kShaderChannelNormal);
    const ChannelInfo& tangent = data.GetChannel(kShaderChannelTangent);
    if (!position.IsValid() || position.offset != 0 || position.format != kChannelFormatFloat ||
        position.dimension != 3)
        return false;
    if (normal.IsValid() && (normal.offset != 12 || normal.format != kChannelFormatFloat || normal.dimension != 3))
        return false;
    if (tangent.IsValid() &&
        (tangent.offset + 16u != stream.stride || tangent.format != kChannelFormatFloat || tangent.dimension != 4))
        return false;
    out.vertices = data.GetDataPtr() + stream.offset;
    out.stride = stream.stride;
    out.firstVertex = range.firstVertex;
    out.vertexCount = range.vertexCount;
    out.indices = shared.GetIndices() + range.firstByte / 2;
    out.indexCount = range.indexCount;
    out.layout = data.GetChannelLayout();
    out.sharedData = m_Mesh.AcquireSharedMeshData();
    return true;
}

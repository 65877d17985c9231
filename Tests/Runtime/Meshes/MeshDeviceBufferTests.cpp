/*
 * Checks how a mesh's CPU data reaches the device's vertex and index buffers, and what is left on
 * either side after an edit, a context loss or the release of the CPU copy. The fixture puts a
 * recording device in place and gives each of its tests a mesh of five positions. Tests upload by
 * calling UploadToDevice or Awake, or by drawing with DrawMeshSubset, and then compare the bytes,
 * update counts and draws that the recording device kept. The last test uses no mesh: it asks two
 * vertex formats for joint declarations and looks at the layouts the device was given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"

namespace
{
// The recording device is a member, so it exists before SetUp makes the mesh and outlives the
// deletion in TearDown. Creating the mesh buffers and releasing them therefore both happen on that
// device.
class MeshDeviceBufferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Mesh = NewMesh();
        // Five vertices allow the indices 0 to 4 that the tests use, and give a full position
        // stream of 60 bytes.
        const Vector3f positions[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}};
        ASSERT_TRUE(m_Mesh->SetVertices(positions, 5));
    }
    void TearDown() override { DeleteObject(m_Mesh); }
    // The 16-bit indices the device's index buffer holds.
    std::vector<uint16_t> DeviceIndices() const
    {
        // The whole buffer is returned, the submitted indices as well as the triangle-list copies
        // behind them. The buffer must exist, so the tests upload or draw first.
        const RecordingDevice::Buffer& buffer = RecordingDevice::Of(m_Mesh->GetDeviceIndexBuffer());
        std::vector<uint16_t> indices(buffer.bytes.size() / 2);
        std::memcpy(indices.data(), buffer.bytes.data(), indices.size() * 2);
        return indices;
    }
    // Strips give their copy when strips are replaced, quads when they are not.
    std::vector<uint16_t> TriangleListOf(uint32_t subMesh) const
    {
        // The flag has to match the topology to get the copy: true for a strip, false for quads.
        // The opposite value would return the range of the original indices.
        const bool strip = m_Mesh->GetSubMesh(subMesh).topology == kPrimitiveTriangleStrip;
        const DrawBuffersRange range = m_Mesh->GetSubMeshForDraw(subMesh, strip);
        const std::vector<uint16_t> all = DeviceIndices();
        // The range starts at a byte offset while the vector counts 16-bit indices, hence the
        // halving: byte 34 is index 17.
        return std::vector<uint16_t>(all.begin() + range.firstIndexByte / 2,
                                     all.begin() + range.firstIndexByte / 2 + range.indexCount);
    }

    ScopedRecordingDevice m_Device;
    Mesh* m_Mesh = nullptr;
};

TEST_F(MeshDeviceBufferTest, StripsAndQuadsGetTriangleListCopiesAfterTheIndices)
{
    struct Case
    {
        uint32_t topology;
        std::vector<uint16_t> indices;
        std::vector<uint16_t> triangles;
    };
    // In the strip 0 1 2 3 the second triangle is 1 2 3, written as 2 1 3 so that it keeps the
    // winding of the first. The strip 0 1 2 2 3 yields 0 1 2, then 1 2 2 and 2 2 3, which repeat
    // an index and are dropped. A quad splits along its 0-2 diagonal, and two strip indices make
    // no triangle, so that copy is empty.
    const std::vector<Case> cases = {
        {kPrimitiveTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        // Triangles that repeat an index only join strip pieces.
        {kPrimitiveTriangleStrip, {0, 1, 2, 2, 3}, {0, 1, 2}},
        // The trailing partial quad is ignored.
        {kPrimitiveQuads, {0, 1, 2, 3, 4, 0}, {0, 1, 2, 0, 2, 3}},
        {kPrimitiveTriangleStrip, {0, 1}, {}},
    };
    m_Mesh->SetSubMeshCount(uint32_t(cases.size()), false);
    // Adds up to 4 + 5 + 6 + 2 = 17 submitted indices, the position before which no copy may
    // start.
    uint32_t total = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        ASSERT_TRUE(m_Mesh->SetTriangles16Bit(cases[i].indices.data(), uint32_t(cases[i].indices.size()), uint32_t(i),
                                              cases[i].topology));
        total += uint32_t(cases[i].indices.size());
    }
    m_Mesh->UploadToDevice();
    ASSERT_NE(nullptr, m_Mesh->GetDeviceIndexBuffer());
    const std::vector<uint16_t> uploaded = DeviceIndices();
    ASSERT_GE(uploaded.size(), total);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ(cases[i].triangles, TriangleListOf(uint32_t(i))) << "sub-mesh " << i;
        // Asks for the same form as TriangleListOf, so this range is the one whose contents were
        // just compared. The empty copy of the two-index strip is held to the same topology and
        // position.
        const DrawBuffersRange range =
            m_Mesh->GetSubMeshForDraw(uint32_t(i), cases[i].topology == kPrimitiveTriangleStrip);
        EXPECT_EQ(uint32_t(kPrimitiveTriangles), range.topology);
        EXPECT_GE(range.firstIndexByte / 2, total) << "copies follow the untouched indices";
    }
    // Without the flag strips stay strips and quads become their copy; with it quads stay quads.
    EXPECT_EQ(uint32_t(kPrimitiveTriangleStrip), m_Mesh->GetSubMeshForDraw(0, false).topology);
    EXPECT_EQ(uint32_t(kPrimitiveTriangles), m_Mesh->GetSubMeshForDraw(2, false).topology);
    // Six is the size of the copy, two triangles from one whole quad. It equals the six submitted
    // indices by coincidence, as two of those belong to the partial quad.
    EXPECT_EQ(6u, m_Mesh->GetSubMeshForDraw(2, false).indexCount);
    EXPECT_EQ(uint32_t(kPrimitiveQuads), m_Mesh->GetSubMeshForDraw(2, true).topology);
}

TEST_F(MeshDeviceBufferTest, AMeshWithoutIndicesHasNoIndexBufferAndDrawsNothing)
{
    m_Mesh->UploadToDevice();
    EXPECT_EQ(nullptr, m_Mesh->GetDeviceIndexBuffer());
    EXPECT_NE(nullptr, m_Mesh->GetDeviceStream(0).buffer);
    VertexChannelBindings channels;
    channels.Bind(kShaderChannelVertex, 0);
    MeshBuffers buffers;
    // Missing indices are no failure here: the call succeeds with one stream and a null index
    // buffer. The draw below must therefore cope with the empty sub-mesh itself, and it records
    // nothing.
    EXPECT_TRUE(m_Mesh->PrepareVertexStreams(buffers, channels.sourceMask));
    EXPECT_EQ(nullptr, buffers.indexBuffer);
    EXPECT_EQ(1, buffers.streamCount);
    DrawMeshSubset(m_Device.Get(), channels, m_Mesh->GetDrawable(), 0);
    EXPECT_TRUE(m_Device.Get().draws.empty());
}

TEST_F(MeshDeviceBufferTest, AReadableMeshReuploadsAtItsNextDrawAfterAnEdit)
{
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(m_Mesh->SetTriangles16Bit(triangle, 3, 0, kPrimitiveTriangles));
    VertexChannelBindings channels;
    channels.Bind(kShaderChannelVertex, 0);
    DrawMeshSubset(m_Device.Get(), channels, m_Mesh->GetDrawable(), 0);
    ASSERT_EQ(1u, m_Device.Get().draws.size());
    // The reference is held across the second draw, so the test relies on the new upload going
    // into the same buffer object. That is also what makes the two update counts comparable.
    const RecordingDevice::Buffer& vertices = RecordingDevice::Of(m_Mesh->GetDeviceStream(0).buffer);
    const int updates = vertices.updates;
    // Five positions of three four-byte floats, with no other channel in the stream.
    EXPECT_EQ(5u * 12u, vertices.bytes.size());

    const Vector3f moved[5] = {{9, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}};
    // The vertex count stays at five and just the first x differs, so the first four bytes of the
    // buffer tell the old upload from the new one.
    ASSERT_TRUE(m_Mesh->SetVertices(moved, 5));
    DrawMeshSubset(m_Device.Get(), channels, m_Mesh->GetDrawable(), 0);
    EXPECT_EQ(updates + 1, vertices.updates);
    float x = 0;
    std::memcpy(&x, vertices.bytes.data(), 4);
    EXPECT_EQ(9.0f, x);
    EXPECT_EQ(0, m_Mesh->GetStateBits() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty));
}

// A lost context took the buffers' contents with it: a mesh that has its data draws from new buffers,
// one that gave its indices up cannot rebuild them and keeps what it has.
TEST_F(MeshDeviceBufferTest, AfterAContextLossAMeshWithItsDataUploadsAgainAtItsNextDraw)
{
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(m_Mesh->SetTriangles16Bit(triangle, 3, 0, kPrimitiveTriangles));
    Mesh* unreadable = NewMesh();
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(unreadable->SetVertices(positions, 3));
    ASSERT_TRUE(unreadable->SetTriangles16Bit(triangle, 3, 0, kPrimitiveTriangles));
    // Both flags must be set before Awake, because that is where the CPU copy is given up. This
    // mesh keeps its vertices but loses its indices, and half of the data is not enough to rebuild
    // from.
    unreadable->SetIsReadable(false);
    unreadable->SetKeepVertices(true);
    unreadable->Awake(kAwakeDefault);
    VertexChannelBindings channels;
    channels.Bind(kShaderChannelVertex, 0);
    DrawMeshSubset(m_Device.Get(), channels, m_Mesh->GetDrawable(), 0);
    // Awake has already uploaded this mesh, so it owns a buffer without having been drawn. The
    // pointer is remembered to show that invalidation leaves the same buffer in place.
    const VertexBuffer* unreadableBuffer = unreadable->GetDeviceStream(0).buffer;
    ASSERT_NE(nullptr, unreadableBuffer);

    m_Mesh->InvalidateCachedGraphicsData();
    unreadable->InvalidateCachedGraphicsData();
    EXPECT_EQ(nullptr, m_Mesh->GetDeviceStream(0).buffer);
    EXPECT_EQ(nullptr, m_Mesh->GetDeviceIndexBuffer());
    EXPECT_EQ(unreadableBuffer, unreadable->GetDeviceStream(0).buffer);

    DrawMeshSubset(m_Device.Get(), channels, m_Mesh->GetDrawable(), 0);
    // The count includes the draw made before the loss, so two means that the draw after it went
    // through as well.
    ASSERT_EQ(2u, m_Device.Get().draws.size());
    ASSERT_NE(nullptr, m_Mesh->GetDeviceStream(0).buffer);
    EXPECT_EQ(5u * 12u, RecordingDevice::Of(m_Mesh->GetDeviceStream(0).buffer).bytes.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), DeviceIndices());
    DeleteObject(unreadable);
}

TEST_F(MeshDeviceBufferTest, UnreadableMeshesReleaseTheirCPUCopyAtAwakeUnlessKeptOrAnimated)
{
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(m_Mesh->SetTriangles16Bit(triangle, 3, 0, kPrimitiveTriangles));
    Mesh* kept = NewMesh();
    Mesh* shaped = NewMesh();
    for (Mesh* mesh : {kept, shaped})
    {
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        ASSERT_TRUE(mesh->SetVertices(positions, 3));
        ASSERT_TRUE(mesh->SetTriangles16Bit(triangle, 3, 0, kPrimitiveTriangles));
        mesh->SetIsReadable(false);
    }
    kept->SetKeepVertices(true);
    // One entry in the list is enough for the mesh to count as having blend shapes; no shape data
    // is added.
    shaped->GetBlendShapeData().shapes.push_back(MeshBlendShape{0, 0, false, false});
    m_Mesh->SetIsReadable(false);
    for (Mesh* mesh : {m_Mesh, kept, shaped})
        mesh->Awake(kAwakeDefault);

    EXPECT_FALSE(m_Mesh->HasCPUVertices());
    EXPECT_EQ(5u, m_Mesh->GetVertexCount()) << "the vertex count stays";
    EXPECT_EQ(0u, m_Mesh->GetSharedMeshData().GetIndexCount());
    EXPECT_NE(nullptr, m_Mesh->GetDeviceIndexBuffer()) << "uploaded before the copy went";
    EXPECT_TRUE(kept->HasCPUVertices());
    EXPECT_EQ(0u, kept->GetSharedMeshData().GetIndexCount()) << "only the vertices were to be kept";
    EXPECT_TRUE(shaped->HasCPUVertices()) << "blend shapes read the vertices every frame";

    // Dynamic batching copies CPU vertices and indices: without them the mesh draws on its own.
    MeshBatchingData data;
    // The two refusals differ in cause: m_Mesh has lost vertices and indices, while the kept mesh
    // lacks its indices alone.
    EXPECT_FALSE(m_Mesh->GetDrawable().GetBatchingData(0, kShaderChannelVertexMask, data));
    EXPECT_FALSE(kept->GetDrawable().GetBatchingData(0, kShaderChannelVertexMask, data));
    ASSERT_TRUE(shaped->GetDrawable().GetBatchingData(0, kShaderChannelVertexMask, data));
    EXPECT_EQ(3u, data.indexCount);
    // The mask asks for positions and the mesh has no other channel, so a vertex takes three
    // floats, 12 bytes.
    EXPECT_EQ(12u, data.stride);
    // A successful request leaves shared vertex data with the caller, who hands it back to the
    // device before the mesh is deleted.
    m_Device.Get().ReleaseSharedVertexData(data.sharedData);
    DeleteObject(kept);
    DeleteObject(shaped);
}

TEST_F(MeshDeviceBufferTest, HalfFloatChannelsBecomeFloatsOnADeviceWithoutThem)
{
    // Texture coordinates stored as half floats, as a file may hold them.
    const float uvs[10] = {0.5f, 0.25f, 1, 0, 0, 1, 0.75f, 0.125f, 2, 4};
    // The same ten values as half floats. 0x3800 has the exponent field 14, and 14 - 15 = -1 gives
    // 0.5; 0x4400 has 17, which gives 4. Each value fits a half exactly, so the comparison at the
    // end needs no tolerance.
    const uint16_t halfBits[10] = {0x3800, 0x3400, 0x3C00, 0, 0, 0x3C00, 0x3A00, 0x3000, 0x4000, 0x4400};
    VertexData& data = const_cast<VertexData&>(m_Mesh->GetVertexData());
    ChannelFormats halves = GetDefaultChannelFormats();
    halves.channels[kShaderChannelTexCoord0] = ChannelFormatDim{kChannelFormatFloat16, 2};
    const uint32_t uvMask = 1u << kShaderChannelTexCoord0;
    // Stream 0 takes the existing channels plus the texture coordinates, and the other three
    // streams stay empty.
    uint32_t streams[kMaxVertexStreams] = {data.GetChannelMask() | uvMask, 0, 0, 0};
    data.Resize(5, uvMask, 0, streams, halves);
    ASSERT_EQ(kChannelFormatFloat16, m_Mesh->GetVertexData().GetChannel(kShaderChannelTexCoord0).format);
    // A vertex holds two halves, four bytes. Vertex 3 takes elements 6 and 7, which are 0.75 and
    // 0.125.
    for (uint32_t v = 0; v < 5; ++v)
        std::memcpy(data.GetChannelPointer(kShaderChannelTexCoord0, v), halfBits + 2 * v, 4);

    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are shared by the whole process, so the old value is put back right after the last
    // call that needs the change. The ASSERT further down could otherwise leave the test early
    // with the setting altered.
    const bool saved = caps.hasHalfFloatVertices;
    caps.hasHalfFloatVertices = true;
    m_Mesh->AdaptVertexFormatsToDevice();
    EXPECT_EQ(kChannelFormatFloat16, m_Mesh->GetVertexData().GetChannel(kShaderChannelTexCoord0).format);
    caps.hasHalfFloatVertices = false;
    m_Mesh->AdaptVertexFormatsToDevice();
    caps.hasHalfFloatVertices = saved;
    const ChannelInfo uv = m_Mesh->GetVertexData().GetChannel(kShaderChannelTexCoord0);
    EXPECT_EQ(kChannelFormatFloat, uv.format);
    // Adapting changes the component type and not the count, so a coordinate pair grows from four
    // bytes to eight.
    EXPECT_EQ(2, uv.dimension);
    float back[10] = {};
    ASSERT_TRUE(m_Mesh->GetUV(0, back, 2, 5));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(uvs[i], back[i]) << i;
    EXPECT_NE(0, m_Mesh->GetStateBits() & Mesh::kVerticesDirty) << "the new layout is uploaded next";
}

// The mesh's own format fills streams 0 to 3. The additional format numbers its streams from 0
// again, and they are placed behind the first four, so its channel would land in stream 4.
TEST(MeshVertexFormatStreams, ChannelsPastTheFourStreamsADrawBindsStayAbsentAndAreReportedOnce)
{
    ScopedRecordingDevice device;
    VertexChannelLayout own = {};
    own.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    own.channels[kShaderChannelNormal] = {1, 0, kChannelFormatFloat, 3};
    own.channels[kShaderChannelColor] = {2, 0, kChannelFormatColor, 4};
    own.channels[kShaderChannelTexCoord0] = {3, 0, kChannelFormatFloat, 2};
    VertexChannelLayout extra = {};
    extra.channels[kShaderChannelTexCoord1] = {0, 0, kChannelFormatFloat, 2};
    MeshVertexFormat format(1, own, false);
    MeshVertexFormat additional(2, extra, false);
    LogCapture log;
    format.GetVertexDeclaration(0x1F, &additional);
    // This mask lacks bit 2 of the first, so it needs a declaration of its own and the device
    // builds a second layout. The missing stream comes up twice that way, yet one message at most
    // may be logged.
    format.GetVertexDeclaration(0x1B, &additional);
    ASSERT_EQ(2u, device.Get().layouts.size());
    for (const VertexChannelLayout& built : device.Get().layouts)
    {
        EXPECT_TRUE(built.channels[kShaderChannelTexCoord0].IsValid());
        EXPECT_FALSE(built.channels[kShaderChannelTexCoord1].IsValid()) << "it would read stream 4";
    }
    EXPECT_LE(log.Messages().size(), 1u);
}
} // namespace

/*
 * Checks how meshes turn into draw calls on a recording device: render nodes merged into static or
 * dynamic batches, meshes drawn directly, procedural draws, vertex buffers filled with a constant,
 * and the cache of vertex declarations. A fake mesh supplies index ranges and positions, and nodes
 * that refer to it go through DrawRenderNodesWithDynamicBatching, which decides between merging
 * and drawing alone. Merged dynamic geometry is read back from the device's chunks, while static
 * batches and single meshes are read from its draws list. Tests that change the global
 * capabilities or the camera provider put them back themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Tests/Support/RecordingDevice.h"

namespace
{
// A bare "texcoord" means unit 0, which is channel 3, so "texcoord2" gives 3 + 2 = 5. The position
// channel answers to "vertex" and not to "position". Unit 4, an empty name and an overlong one all
// give -1.
TEST(ShaderChannelFromName, NamesMatchWithoutCase)
{
    struct Case
    {
        const char* name;
        int channel;
    } cases[] = {{"texcoord2", 5},  {"Tangent", 7}, {"POSITION", -1},
                 {"VERTEX", 0},     {"color", 2},   {"TEXCOORD", 3},
                 {"TEXCOORD4", -1}, {"", -1},       {"a-much-longer-name-than-any", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.channel, ShaderChannelFromName(c.name)) << c.name;
}

// A source bound to target -1 is still marked as a source, but sets no bit in the target mask.
TEST(VertexChannelBindings, BindMarksSourcesAndTargets)
{
    VertexChannelBindings bindings;
    bindings.Bind(kShaderChannelNormal, -1);
    EXPECT_EQ(uint32_t(kShaderChannelNormalMask), bindings.sourceMask);
    EXPECT_EQ(0u, bindings.targetMask);
    EXPECT_EQ(-1, bindings.targets[kShaderChannelNormal]);
    bindings.Bind(kShaderChannelColor, 5);
    EXPECT_EQ(1u << 5, bindings.targetMask);
    EXPECT_EQ(5, bindings.targets[kShaderChannelColor]);
    bindings.Clear();
    EXPECT_EQ(0u, bindings.sourceMask);
    EXPECT_EQ(-1, bindings.targets[kShaderChannelColor]);
}

// Two limits work together: at most 300 vertices, and a ceiling on vertices times channels that
// admits 800 and refuses 1,000. A mesh without vertices is refused as well.
TEST(DynamicBatchingEligibility, VertexAndAttributeLimits)
{
    const uint32_t four =
        kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelColorMask | (1u << kShaderChannelTexCoord0);
    const uint32_t five = four | kShaderChannelTangentMask;
    EXPECT_TRUE(IsMeshBatchable(200, four));  // 800 attributes
    EXPECT_FALSE(IsMeshBatchable(200, five)); // 1,000
    EXPECT_TRUE(IsMeshBatchable(300, 1));
    EXPECT_FALSE(IsMeshBatchable(301, 1));
    EXPECT_FALSE(IsMeshBatchable(0, 1));
}

// Bit 0 is dropped and the normal, bit 1, is kept only if given. Above it, the gap between the
// lowest and highest channels present is filled: 0x25 has bits 0, 2 and 5, so bits 2 to 5 are set,
// giving 0x3C. In 0x23 only bit 5 lies above the normal, so there is nothing to fill.
TEST(DynamicBatchingEligibility, ChannelMaskFillsFromTheLowestChannelAboveTheNormal)
{
    EXPECT_EQ(0x02u, GetBatchingChannelMask(0x03));
    EXPECT_EQ(0x22u, GetBatchingChannelMask(0x23)); // normal and texture unit 2
    EXPECT_EQ(0x3Cu, GetBatchingChannelMask(0x25)); // colour and every channel up to texture unit 2
    EXPECT_EQ(0xF0u, GetBatchingChannelMask(0x91)); // texture unit 1 up to the tangent
    EXPECT_EQ(0x00u, GetBatchingChannelMask(0x01));
}

// A mesh of one stream of positions with one sub-mesh per range given.
class FakeMesh : public DrawableMesh
{
public:
    // Every position component is 1, so a moved vertex shows its translation plus 1. The indices
    // simply count up from 0. The buffer is borrowed, and passing null makes PrepareBuffers fail.
    FakeMesh(VertexBuffer* buffer, uint32_t vertexCount, std::vector<DrawBuffersRange> ranges)
        : m_Buffer(buffer), m_Ranges(std::move(ranges)), m_Positions(vertexCount * 3, 1.0f)
    {
        for (uint32_t i = 0; i < vertexCount; ++i)
            m_Indices.push_back(uint16_t(i));
    }
    int GetSubMeshCount() const override { return int(m_Ranges.size()); }
    uint32_t GetVertexCount() const override { return uint32_t(m_Positions.size() / 3); }
    DrawBuffersRange GetSubMeshRange(int subMesh, bool asPatches) const override
    {
        DrawBuffersRange range = m_Ranges[size_t(subMesh)];
        // A marker that tests look for, to see that the range was requested as patches.
        if (asPatches)
            range.topology = 99;
        return range;
    }
    bool PrepareBuffers(GfxDevice&, uint32_t, MeshBuffers& out) override
    {
        if (m_Buffer == nullptr)
            return false;
        out = MeshBuffers{};
        // One buffer is handed out for both roles through a cast. The positions and indices held
        // by this class are reachable only through GetBatchingData.
        out.indexBuffer = reinterpret_cast<IndexBuffer*>(m_Buffer);
        out.streams[0] = VertexStreamSource{m_Buffer, 12};
        out.streamCount = 1;
        return true;
    }
    uint32_t GetChannelFlags() const override { return 0; }
    bool GetBatchingData(int subMesh, uint32_t, MeshBatchingData& out) override
    {
        out = MeshBatchingData{};
        out.vertices = m_Positions.data();
        out.stride = 12;
        out.vertexCount = GetVertexCount();
        out.indices = m_Indices.data();
        // The count comes from the range, but the indices are given from the start of the mesh.
        // Meshes meant for dynamic batching therefore use ranges that begin at 0 and hold no more
        // indices than there are vertices.
        out.indexCount = m_Ranges[size_t(subMesh)].indexCount;
        out.layout.channels[0] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        // Only an opaque handle: this class is not a ThreadSharedObject, so nothing may
        // dereference it as one.
        out.sharedData = reinterpret_cast<ThreadSharedObject*>(this);
        return true;
    }

private:
    VertexBuffer* m_Buffer;
    std::vector<DrawBuffersRange> m_Ranges;
    std::vector<float> m_Positions;
    std::vector<uint16_t> m_Indices;
};

// The range stores its start in bytes, and indices are 16 bits wide, so Range(6, 3) begins at byte
// 12.
DrawBuffersRange Range(uint32_t first, uint32_t count, GfxPrimitiveType topology = kPrimitiveTriangles)
{
    DrawBuffersRange range{};
    range.topology = topology;
    range.firstIndexByte = first * 2;
    range.indexCount = count;
    range.vertexCount = count;
    range.instanceCount = 1;
    return range;
}

// Tests pass 0 for nodes that are to merge dynamically and a shared non-zero id for nodes that are
// to merge statically.
BatchRenderNode Node(DrawableMesh* mesh, int subMesh, uint32_t staticBatch)
{
    BatchRenderNode node{};
    node.mesh = mesh;
    node.worldMatrix = Matrix4x4f(Matrix4x4f::IdentityTag{});
    node.subMesh = subMesh;
    node.staticBatchID = staticBatch;
    return node;
}

// Two ranges of 24,576 indices add up to 49,152 and still fit in one draw. The second round adds a
// single index, and the nodes are drawn separately.
TEST(StaticBatching, NodesMergeUpToTheIndexLimit)
{
    RecordingDevice device;
    VertexBuffer* buffer = device.CreateVertexBuffer();
    for (uint32_t extra : {0u, 1u})
    {
        device.draws.clear();
        FakeMesh mesh(buffer, 3, {Range(0, 24576), Range(24576, 24576 + extra)});
        const BatchRenderNode nodes[2] = {Node(&mesh, 0, 7), Node(&mesh, 1, 7)};
        VertexChannelBindings channels;
        channels.Bind(kShaderChannelVertex, 0);
        DrawRenderNodesWithDynamicBatching(device, RenderNodeRun{nodes, 2, true, 0}, channels);
        if (extra == 0)
        {
            ASSERT_EQ(1u, device.draws.size());
            EXPECT_EQ(2u, device.draws[0].ranges.size());
        }
        else
        {
            EXPECT_EQ(2u, device.draws.size());
        }
    }
    // The counters run over both rounds: 1 + 2 = 3 batches and 2 + 2 = 4 objects.
    const GfxDeviceStats::BatchCounters& stats = device.GetFrameStats().GetCounters().staticBatching;
    EXPECT_EQ(3u, stats.batches);
    EXPECT_EQ(4u, stats.objects);
}

TEST(StaticBatching, RangesBecomePatchesWithAHullProgram)
{
    RecordingDevice device;
    // An active hull program needs patches as input, so the ranges must be requested from the mesh
    // in that form.
    device.hullActive = true;
    FakeMesh mesh(device.CreateVertexBuffer(), 3, {Range(0, 3), Range(3, 3)});
    const BatchRenderNode nodes[2] = {Node(&mesh, 0, 1), Node(&mesh, 1, 1)};
    VertexChannelBindings channels;
    DrawStaticBatchRanges(device, mesh, MeshBuffers{}, nodes, 2, channels);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(99u, device.draws[0].ranges[1].topology);
}

// The three small nodes merge into one draw of 3 x 3 = 9 indices. The large mesh has 301 vertices,
// one over the limit, and is drawn by itself.
TEST(DynamicBatchingRun, SmallMeshesMergeAndOthersDrawAlone)
{
    RecordingDevice device;
    VertexBuffer* buffer = device.CreateVertexBuffer();
    FakeMesh small(buffer, 3, {Range(0, 3)});
    FakeMesh large(buffer, 301, {Range(0, 300)});
    BatchRenderNode nodes[4] = {Node(&small, 0, 0), Node(&small, 0, 0), Node(&small, 0, 0), Node(&large, 0, 0)};
    // Only the second node is moved, by 5 along x, so its vertices must come out at 1 + 5 = 6.
    nodes[1].worldMatrix.Get(0, 3) = 5.0f;
    VertexChannelBindings channels;
    channels.Bind(kShaderChannelVertex, 0);
    DrawRenderNodesWithDynamicBatching(device, RenderNodeRun{nodes, 4, true, 0}, channels);
    ASSERT_EQ(1u, device.Chunks().draws.size());
    EXPECT_EQ(9u, device.Chunks().draws[0].indices.size());
    float x;
    // Merged positions are packed at 12 bytes each, so this skips the three vertices of the first
    // node.
    std::memcpy(&x, device.Chunks().draws[0].vertices.data() + 3 * 12, 4);
    EXPECT_EQ(6.0f, x);
    ASSERT_EQ(1u, device.draws.size()); // the large mesh
    EXPECT_EQ(300u, device.draws[0].ranges[0].indexCount);
    EXPECT_EQ(3u, device.GetFrameStats().GetCounters().dynamicBatching.objects);
    EXPECT_EQ(3, device.releasedShared); // every copy given back once

    // Batching off, or a node excluded: every node draws alone.
    device.draws.clear();
    // Excluding the middle node also leaves its neighbours with nothing to merge with, so all
    // three are drawn alone. The second run has batching turned off, which brings the total to 3 +
    // 3 = 6.
    nodes[1].excludedFromBatching = true;
    DrawRenderNodesWithDynamicBatching(device, RenderNodeRun{nodes, 3, true, 0}, channels);
    DrawRenderNodesWithDynamicBatching(device, RenderNodeRun{nodes, 3, false, 0}, channels);
    EXPECT_EQ(6u, device.draws.size());
}

// Sub-mesh -1 draws them all. The device starts with its own view and world matrices, and both
// must be back in place afterwards even though the draw uses others.
TEST(DrawMeshNow, EverySubMeshAndTheMatricesRestored)
{
    RecordingDevice device;
    FakeMesh mesh(device.CreateVertexBuffer(), 3, {Range(0, 3), Range(3, 3), Range(6, 3)});
    Matrix4x4f view(Matrix4x4f::IdentityTag{});
    view.Get(0, 3) = 2;
    device.SetViewMatrix(view);
    Matrix4x4f world(Matrix4x4f::IdentityTag{});
    world.Get(1, 3) = 3;
    device.SetWorldMatrix(world);
    Matrix4x4f matrix(Matrix4x4f::IdentityTag{});
    matrix.Get(2, 3) = 4;
    VertexChannelBindings channels;
    // Gives a view with 9 where the device's has 2, so a view left behind by the draw would show
    // up in the check.
    SetCurrentCameraViewProvider(
        [](Matrix4x4f& out)
        {
            out = Matrix4x4f(Matrix4x4f::IdentityTag{});
            out.Get(0, 3) = 9;
            return true;
        });
    DrawMeshNow(device, channels, mesh, matrix, 0, -1);
    // The provider is global, so it is removed before another draw or test can pick it up.
    SetCurrentCameraViewProvider(nullptr);
    EXPECT_EQ(3u, device.draws.size());
    EXPECT_EQ(2.0f, device.GetViewMatrix().Get(0, 3));
    EXPECT_EQ(3.0f, device.GetWorldMatrix().Get(1, 3));
    // A sub-mesh past the last is clamped to it.
    device.draws.clear();
    // Index 7 becomes 2, whose range starts at index 6, or byte 12.
    DrawMeshNow(device, channels, mesh, matrix, 0, 7);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(12u, device.draws[0].ranges[0].firstIndexByte);
}

TEST(DrawMeshNow, MeshWithoutBuffersIsNotDrawn)
{
    RecordingDevice device;
    FakeMesh mesh(nullptr, 3, {Range(0, 3)});
    VertexChannelBindings channels;
    DrawMeshSubset(device, channels, mesh, 0);
    EXPECT_TRUE(device.draws.empty());
}

// With default capabilities the instanced and the indirect draw are both refused, each with one
// message and without a call to the device. Once the capabilities are on, the same two calls go
// through and log nothing new.
TEST(DrawProcedural, RefusalsNameWhatIsMissing)
{
    RecordingDevice device;
    GetGraphicsCaps() = GraphicsCaps{};
    {
        LogCapture log;
        DrawProcedural(device, kPrimitiveTriangles, 3, 2);
        DrawProceduralIndirect(device, kPrimitiveTriangles, 5, 0);
        EXPECT_EQ((std::vector<std::string>{"Can't do instanced Graphics.DrawProcedural",
                                            "Can't do indirect Graphics.DrawProcedural"}),
                  log.Messages());
        EXPECT_EQ(0, device.proceduralDraws);
    }
    GetGraphicsCaps().hasInstancing = true;
    GetGraphicsCaps().hasComputeShaders = true;
    {
        LogCapture log;
        // Buffer id 0 is refused even when the capabilities allow the draw.
        DrawProceduralIndirect(device, kPrimitiveTriangles, 0, 0);
        EXPECT_EQ(std::vector<std::string>{"Graphics.DrawProcedural with invalid buffer"}, log.Messages());
        DrawProcedural(device, kPrimitiveTriangles, 3, 2);
        DrawProceduralIndirect(device, kPrimitiveTriangles, 5, 0);
        EXPECT_EQ(2, device.proceduralDraws);
        EXPECT_EQ(1u, log.Messages().size());
    }
    GetGraphicsCaps() = GraphicsCaps{};
    // One instance needs no instancing.
    DrawProcedural(device, kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(3, device.proceduralDraws);
}

// Requests are rounded up to a power of two: 5 elements become 8, which at 8 bytes each is 64
// bytes. A later request for 8 reuses the contents, while 9 refills the buffer with 16 elements,
// or 128 bytes.
TEST(ConstantChannelBuffers, PowerOfTwoElementsRefilledWhenTooSmall)
{
    RecordingDevice device;
    VertexStreamSource zero = GetConstantChannelBuffer(device, 0, 5);
    ASSERT_NE(nullptr, zero.buffer);
    EXPECT_EQ(8u, zero.stride);
    // Held by reference, so the later checks see updates made to this same buffer.
    const RecordingDevice::Buffer& bytes = RecordingDevice::Of(zero.buffer);
    ASSERT_EQ(64u, bytes.bytes.size()); // 8 elements
    uint32_t element[2];
    // Byte 56 is where the last of the eight elements starts, so this shows that the fill reached
    // the end.
    std::memcpy(element, bytes.bytes.data() + 56, 8);
    EXPECT_EQ(0xFFFFFFFFu, element[0]);
    EXPECT_EQ(0u, element[1]);
    EXPECT_EQ(zero.buffer, GetConstantChannelBuffer(device, 0, 8).buffer);
    EXPECT_EQ(1, bytes.updates);
    GetConstantChannelBuffer(device, 0, 9);
    EXPECT_EQ(2, bytes.updates);
    EXPECT_EQ(128u, bytes.bytes.size());

    // A request for no elements still gives a buffer with one.
    VertexStreamSource one = GetConstantChannelBuffer(device, 1, 0);
    const RecordingDevice::Buffer& oneBytes = RecordingDevice::Of(one.buffer);
    ASSERT_EQ(8u, oneBytes.bytes.size()); // at least one element
    std::memcpy(element, oneBytes.bytes.data(), 8);
    EXPECT_EQ(0x00FF0000u, element[0]);
    EXPECT_EQ(0x000000FFu, element[1]);
    EXPECT_EQ(nullptr, GetConstantChannelBuffer(device, 2, 4).buffer);
}
} // namespace

namespace
{
// Counts calls and hands out the numbers 1, 2 and so on as handles. They can be compared but never
// dereferenced. Incrementing before the cast keeps the first handle from being null, which is the
// sign of failure.
class CountingDeclarationCache : public VertexDeclarationCache
{
public:
    // Clear has to run here: in the base destructor a virtual call no longer reaches this class,
    // so DestroyVertexDeclaration could not be used for the remaining entries.
    ~CountingDeclarationCache() override { Clear(); }
    int created = 0;
    int destroyed = 0;
    bool fail = false;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout&) override
    {
        if (fail)
            return nullptr;
        return reinterpret_cast<VertexDeclaration*>(uintptr_t(++created));
    }
    void DestroyVertexDeclaration(VertexDeclaration*) override { ++destroyed; }
};

// Equal layouts share one declaration, and a layout that differs in a single channel gets its own.
TEST(VertexDeclarationCache, OneDeclarationPerLayoutUntilCleared)
{
    CountingDeclarationCache cache;
    VertexChannelLayout a{}, b{};
    b.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
    VertexDeclaration* first = cache.GetVertexDeclaration(a);
    EXPECT_EQ(first, cache.GetVertexDeclaration(a));
    EXPECT_NE(first, cache.GetVertexDeclaration(b));
    EXPECT_EQ(2, cache.created);
    // A failed creation must not be stored. The count stays at 2, so Clear destroys just the two
    // declarations that were really made.
    cache.fail = true;
    VertexChannelLayout c{};
    c.channels[kShaderChannelColor] = ChannelInfo{0, 24, kChannelFormatColor, 4};
    EXPECT_EQ(nullptr, cache.GetVertexDeclaration(c));
    EXPECT_EQ(2u, cache.GetCount());
    cache.Clear();
    EXPECT_EQ(2, cache.destroyed);
    EXPECT_EQ(0u, cache.GetCount());
}
} // namespace

/*
 * Drives GenericDynamicVBO against a RecordingDevice, which keeps buffer contents and draws so
 * that both can be read back. The tests follow one call order: GetChunk reserves space and fills a
 * handle, the caller writes through the handle's pointers, ReleaseChunk says how much was written,
 * DrawChunk issues the draw and RecycleFrameBuffers ends the frame. In shared mode chunks are
 * packed one behind another in large buffers; in per-chunk mode the n-th chunk of a frame uses the
 * n-th buffer. Expected positions are worked out from strides and counts, and the failure cases
 * check that a chunk without space draws nothing.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Support/RecordingDevice.h"

namespace
{
constexpr uint32_t kMiB = 1024u * 1024u;

// The chunk's bytes as the device holds them, read at the drawn range.
std::vector<uint16_t> DrawnIndices(const RecordedDraw& draw)
{
    const DrawBuffersRange& range = draw.ranges[0];
    // firstIndexByte is a byte offset while data() points at 16-bit elements, so it is halved:
    // byte 12 is index 6.
    const uint16_t* first = draw.indices.data() + range.firstIndexByte / 2;
    return std::vector<uint16_t>(first, first + range.indexCount);
}

struct DynamicVBOFixture : ::testing::Test
{
    // As a fixture member the device outlives the GenericDynamicVBO objects, which are locals of
    // the test bodies.
    RecordingDevice device;
    VertexChannelBindings bindings{};
    // The caps are one process-wide object, so they go back to their defaults before another test
    // can see them.
    void TearDown() override { GetGraphicsCaps() = GraphicsCaps{}; }
};

TEST_F(DynamicVBOFixture, SharedBuffersGrowInPowersOfTwoAndMoveOnWhenFull)
{
    GenericDynamicVBO vbo(device, kDynamicVBOSharedBuffers);
    DynamicVBOChunkHandle a, b, c, d;
    // 3 MiB into a fresh 4 MiB buffer, then 1 MiB exactly fills the rest: it goes to a new buffer.
    ASSERT_TRUE(vbo.GetChunk(4, 3 * kMiB / 4, 0, kPrimitiveTriangles, a));
    // Releasing as many vertices as were acquired gives nothing back, so the buffer stays filled
    // to 3 MiB. Counts are in vertices: 786432 vertices of 4 bytes are 3 MiB.
    vbo.ReleaseChunk(a, 3 * kMiB / 4, 0);
    EXPECT_EQ(1u, vbo.GetVertexBufferCount());
    EXPECT_EQ(4 * kMiB, vbo.GetVertexBufferSize(0));
    ASSERT_TRUE(vbo.GetChunk(4, kMiB / 4, 0, kPrimitiveTriangles, b));
    vbo.ReleaseChunk(b, kMiB / 4, 0);
    EXPECT_EQ(2u, vbo.GetVertexBufferCount());
    // 5 MiB does not fit the rest of the second 4 MiB buffer: the third is made 8 MiB.
    ASSERT_TRUE(vbo.GetChunk(4, 5 * kMiB / 4, 0, kPrimitiveTriangles, c));
    vbo.ReleaseChunk(c, 5 * kMiB / 4, 0);
    ASSERT_EQ(3u, vbo.GetVertexBufferCount());
    EXPECT_EQ(8 * kMiB, vbo.GetVertexBufferSize(2));
    // A small chunk lands behind the previous one, aligned to its own stride.
    ASSERT_TRUE(vbo.GetChunk(12, 2, 0, kPrimitiveTriangles, d));
    vbo.ReleaseChunk(d, 2, 0);
    // Only d is drawn. The earlier chunks are there to bring the buffers to a known fill level.
    vbo.DrawChunk(d, bindings, nullptr);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(3u, vbo.GetVertexBufferCount());
    // The chunk before ends at byte 5242880, which is no multiple of 12. Rounding up gives vertex
    // 436907, byte 5242884, because a draw can address the buffer only in whole strides.
    EXPECT_EQ((5 * kMiB + 11) / 12, device.draws[0].ranges[0].firstVertex);
    EXPECT_EQ(2u, device.draws[0].ranges[0].vertexCount);
    EXPECT_EQ(12u, device.draws[0].streams[0].stride);
}

TEST_F(DynamicVBOFixture, SharedBuffersKeepIndexSpaceOfAtLeast64KiB)
{
    GenericDynamicVBO vbo(device, kDynamicVBOSharedBuffers);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(16, 3, 3, kPrimitiveTriangles, chunk));
    // Written between GetChunk and ReleaseChunk, the span in which the pointers may be used. The
    // other two indices can stay unset because nothing is drawn.
    static_cast<uint16_t*>(chunk.indices)[0] = 7;
    vbo.ReleaseChunk(chunk, 3, 3);
    // Three 16-bit indices need only 6 bytes, so the size seen here is the minimum and not the
    // request.
    EXPECT_EQ(64u * 1024u, vbo.GetIndexBufferSize(0));
}

// Geometry jobs hold several chunks at once: a chunk acquired while another is still being written
// gets space of its own, and the one released last gives back only its own unwritten tail.
TEST_F(DynamicVBOFixture, SharedBufferChunksHeldTogetherDoNotOverlap)
{
    GenericDynamicVBO vbo(device, kDynamicVBOSharedBuffers);
    DynamicVBOChunkHandle a, b, c;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 6, kPrimitiveTriangles, a));
    ASSERT_TRUE(vbo.GetChunk(16, 4, 6, kPrimitiveTriangles, b));
    // Each chunk gets its own fill byte, so an overlap shows up as a foreign value when the
    // buffers are read back.
    std::memset(a.vertices, 0xA1, 4 * 16);
    std::memset(b.vertices, 0xB2, 4 * 16);
    for (uint16_t i = 0; i < 6; ++i)
    {
        static_cast<uint16_t*>(a.indices)[i] = uint16_t(10 + i);
        static_cast<uint16_t*>(b.indices)[i] = uint16_t(20 + i);
    }
    vbo.ReleaseChunk(b, 2, 3); // released first, with less than it asked for
    vbo.ReleaseChunk(a, 4, 6);
    ASSERT_TRUE(vbo.GetChunk(16, 1, 0, kPrimitiveTriangles, c));
    // This lands in the space b gave back. Had b returned too much, the fill would overwrite b's
    // two written vertices and the byte check below would fail.
    std::memset(c.vertices, 0xC3, 16);
    vbo.ReleaseChunk(c, 1, 0);
    for (const DynamicVBOChunkHandle* chunk : {&a, &b, &c})
        vbo.DrawChunk(*chunk, bindings, nullptr);
    ASSERT_EQ(3u, device.draws.size());
    const uint8_t fills[3] = {0xA1, 0xB2, 0xC3};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const RecordedDraw& draw = device.draws[i];
        const DrawBuffersRange& range = draw.ranges[0];
        // Indexed draws carry their position in baseVertex, non-indexed ones in firstVertex. Only
        // c, the third chunk, was acquired without indices.
        const uint32_t first = i == 2 ? range.firstVertex : range.baseVertex;
        // The bytes are read after all three chunks have been written, so a late write into an
        // earlier chunk is caught too.
        const std::vector<uint8_t>& bytes = RecordingDevice::Of(draw.streams[0].buffer).bytes;
        for (uint32_t v = 0; v < range.vertexCount * 16; ++v)
            ASSERT_EQ(fills[i], bytes[first * 16 + v]) << "vertex byte " << v;
    }
    // Indices arrive exactly as written. The chunk's place in the shared buffer is applied through
    // baseVertex and not by rewriting them.
    EXPECT_EQ((std::vector<uint16_t>{10, 11, 12, 13, 14, 15}), DrawnIndices(device.draws[0]));
    EXPECT_EQ((std::vector<uint16_t>{20, 21, 22}), DrawnIndices(device.draws[1]));
    // b, the latest reservation, gave back its unwritten half; c follows b's written vertices.
    EXPECT_EQ(device.draws[0].ranges[0].baseVertex + 4, device.draws[1].ranges[0].baseVertex);
    EXPECT_EQ(device.draws[1].ranges[0].baseVertex + 2, device.draws[2].ranges[0].firstVertex);
}

// A buffer is chosen by the chunk's position in the frame: the first chunk always asks for 4 * 16
// = 64 bytes and the second for 128, so six chunks over three frames need two buffers.
TEST_F(DynamicVBOFixture, PerChunkBuffersFollowTheChunkPositionAcrossFrames)
{
    GenericDynamicVBO vbo(device, kDynamicVBOBufferPerChunk);
    for (int frame = 0; frame < 3; ++frame)
    {
        for (uint32_t vertices : {4u, 8u})
        {
            DynamicVBOChunkHandle chunk;
            ASSERT_TRUE(vbo.GetChunk(16, vertices, 0, kPrimitiveTriangleStrip, chunk));
            std::memset(chunk.vertices, int(vertices), vertices * 16);
            vbo.ReleaseChunk(chunk, vertices, 0);
            vbo.DrawChunk(chunk, bindings, nullptr);
        }
        // Starts the chunk positions over, so that the next frame's first chunk meets the 64-byte
        // buffer again.
        vbo.RecycleFrameBuffers();
    }
    ASSERT_EQ(2u, vbo.GetVertexBufferCount());
    EXPECT_EQ(64u, vbo.GetVertexBufferSize(0));
    EXPECT_EQ(128u, vbo.GetVertexBufferSize(1));
    // Sized once, in the first frame, and rewritten in place afterwards.
    EXPECT_EQ(1, RecordingDevice::Of(device.draws.back().streams[0].buffer).updates);
    for (const RecordedDraw& draw : device.draws)
    {
        // A chunk with a buffer of its own starts at vertex 0, unlike one in shared mode.
        EXPECT_EQ(0u, draw.ranges[0].firstVertex);
        EXPECT_EQ(nullptr, draw.indexBuffer);
        EXPECT_EQ(uint32_t(kPrimitiveTriangleStrip), draw.ranges[0].topology);
    }
}

// Each quad 0 1 2 3 becomes the triangles 0 1 2 and 0 2 3, so 8 vertices give 12 indices. An
// incomplete quad at the end is dropped: 6 vertices draw one quad, and of five supplied indices
// the fifth, 9, is left out. Supplied indices are rearranged by the same pattern, turning 3 2 1 0
// into 3 2 1 and 3 1 0.
TEST_F(DynamicVBOFixture, QuadsBecomeTrianglesWithoutDeviceQuads)
{
    struct Case
    {
        DynamicVBOBufferMode mode;
        uint32_t vertices;
        std::vector<uint16_t> quadIndices; // empty: not indexed
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {kDynamicVBOBufferPerChunk, 8, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {kDynamicVBOSharedBuffers, 8, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {kDynamicVBOBufferPerChunk, 6, {}, {0, 1, 2, 0, 2, 3}},
        {kDynamicVBOSharedBuffers, 4, {3, 2, 1, 0, 9}, {3, 2, 1, 3, 1, 0}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.vertices);
        // A new device for each case, so that draws[0] belongs to that case.
        RecordingDevice local;
        GenericDynamicVBO vbo(local, test.mode);
        DynamicVBOChunkHandle chunk;
        // Zero asks for a chunk without indices; the triangle indices are then generated from the
        // vertex count.
        const uint32_t indexCount = uint32_t(test.quadIndices.size());
        ASSERT_TRUE(vbo.GetChunk(12, test.vertices, indexCount, kPrimitiveQuads, chunk));
        if (indexCount != 0)
            std::memcpy(chunk.indices, test.quadIndices.data(), indexCount * 2);
        vbo.ReleaseChunk(chunk, test.vertices, indexCount);
        vbo.DrawChunk(chunk, bindings, nullptr);
        ASSERT_EQ(1u, local.draws.size());
        EXPECT_EQ(uint32_t(kPrimitiveTriangles), local.draws[0].ranges[0].topology);
        EXPECT_EQ(test.expected, DrawnIndices(local.draws[0]));
    }
}

TEST_F(DynamicVBOFixture, FailedReservationLeavesNoPointersAndDrawsNothing)
{
    GenericDynamicVBO vbo(device, kDynamicVBOSharedBuffers);
    DynamicVBOChunkHandle good, bad;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 6, kPrimitiveTriangles, good));
    // A chunk counts as in use from GetChunk until its release.
    EXPECT_TRUE(vbo.IsInUse());
    vbo.ReleaseChunk(good, 4, 6);
    device.failMapping = true;
    EXPECT_FALSE(vbo.GetChunk(16, 4, 6, kPrimitiveTriangles, bad));
    // Both pointers are null after a failure, so a caller can test either one before writing.
    EXPECT_EQ(nullptr, bad.vertices);
    EXPECT_EQ(nullptr, bad.indices);
    // A failed reservation does not count as in use, so no release is owed for it.
    EXPECT_FALSE(vbo.IsInUse());
    // Releasing and drawing the failed handle is allowed and has no effect, so a caller may run
    // its usual sequence to the end.
    vbo.ReleaseChunk(bad, 4, 6);
    vbo.DrawChunk(bad, bindings, nullptr);
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(DynamicVBOFixture, EmptyChunkSucceedsAndDrawsNothing)
{
    GenericDynamicVBO vbo(device, kDynamicVBOBufferPerChunk);
    DynamicVBOChunkHandle chunk;
    // Zero vertices count as success, and no buffer is created for them.
    ASSERT_TRUE(vbo.GetChunk(16, 0, 0, kPrimitiveTriangles, chunk));
    vbo.ReleaseChunk(chunk, 0, 0);
    vbo.DrawChunk(chunk, bindings, nullptr);
    EXPECT_EQ(0u, vbo.GetVertexBufferCount());
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(DynamicVBOFixture, FailedQuadIndexSpaceReleasesWithNothingToDraw)
{
    GenericDynamicVBO vbo(device, kDynamicVBOBufferPerChunk);
    DynamicVBOChunkHandle chunk;
    // Succeeds because only vertex space is needed at this point.
    ASSERT_TRUE(vbo.GetChunk(12, 8, 0, kPrimitiveQuads, chunk));
    device.failMapping = true; // the triangle indices are reserved at release
    vbo.ReleaseChunk(chunk, 8, 0);
    // Without the triangle indices the whole draw is dropped; the vertices are not sent out under
    // another topology.
    vbo.DrawChunk(chunk, bindings, nullptr);
    EXPECT_TRUE(device.draws.empty());
}

#ifdef NDEBUG
// Compiled only where NDEBUG, which also turns the standard assert off, is defined.
TEST_F(DynamicVBOFixture, ReleaseCountsAreClampedToTheAcquiredOnes)
{
    GenericDynamicVBO vbo(device, kDynamicVBOSharedBuffers);
    DynamicVBOChunkHandle first, second;
    ASSERT_TRUE(vbo.GetChunk(8, 4, 6, kPrimitiveTriangles, first));
    // Claims 400 vertices and 600 indices where 4 and 6 were acquired. Taken literally, this would
    // push the next chunk far behind its place and make the draw read beyond the chunk.
    vbo.ReleaseChunk(first, 400, 600);
    vbo.DrawChunk(first, bindings, nullptr);
    ASSERT_TRUE(vbo.GetChunk(8, 4, 0, kPrimitiveTriangles, second));
    vbo.ReleaseChunk(second, 4, 0);
    vbo.DrawChunk(second, bindings, nullptr);
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(6u, device.draws[0].ranges[0].indexCount);
    EXPECT_EQ(4u, device.draws[0].ranges[0].vertexCount);
    EXPECT_EQ(4u, device.draws[1].ranges[0].firstVertex); // right behind the four acquired vertices
}
#endif

TEST_F(DynamicVBOFixture, RecycledHandleDrawsNothingAndSteadyFramesAllocateNothing)
{
    GenericDynamicVBO vbo(device, kDynamicVBOSharedBuffers);
    DynamicVBOChunkHandle old;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, old));
    vbo.ReleaseChunk(old, 4, 0);
    // The frame number is static and shared by all instances, so only its change is checked, not
    // its value.
    const int32_t frame = GenericDynamicVBO::GetFrameNumber();
    vbo.RecycleFrameBuffers();
    EXPECT_EQ(frame + 1, GenericDynamicVBO::GetFrameNumber());
    // A handle is good only for the frame it was acquired in, since its space may be handed out
    // again after recycling.
    vbo.DrawChunk(old, bindings, nullptr);
    EXPECT_TRUE(device.draws.empty());

    auto frameOfChunks = [&] {
        for (int i = 0; i < 300; ++i) // more than one pool block
        {
            DynamicVBOChunkHandle chunk;
            ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, chunk));
            vbo.ReleaseChunk(chunk, 4, 0);
        }
        vbo.RecycleFrameBuffers();
    };
    // The first frame may allocate while the pools grow to 300 chunks. From then on the count must
    // stand still, as recycling makes the same chunk records available again.
    frameOfChunks();
    const uint64_t before = GetLabelAllocationCount(kMemGfxDevice);
    frameOfChunks();
    EXPECT_EQ(before, GetLabelAllocationCount(kMemGfxDevice));
}
} // namespace

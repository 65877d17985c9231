/*
 * Runs dynamic batching and geometry jobs on a recording device and inspects the vertices, indices
 * and counters it captured. A batch is opened with its limits and topology, each mesh added is
 * transformed and has its indices rebased, and ending the batch issues the draw. The job tests map
 * buffer ranges or parts of one shared chunk, let FillJob stamp each with the value of its job,
 * and read the result after the fence has ended. In those tests the job queue is created before
 * the device and destroyed after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Tests/Support/RecordingDevice.h"

namespace
{
// The smallest vertex a batch takes: 12 bytes of position, used with a channel mask of 0 and its
// size as the stride.
struct PositionVertex
{
    float x, y, z;
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m(Matrix4x4f::IdentityTag{});
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

// Valid just for draws batched with the PositionVertex stride. Other layouts would be cut into
// wrong triples.
std::vector<PositionVertex> Positions(const RecordedDraw& draw)
{
    std::vector<PositionVertex> out(draw.vertices.size() / sizeof(PositionVertex));
    std::memcpy(out.data(), draw.vertices.data(), out.size() * sizeof(PositionVertex));
    return out;
}

TEST(DynamicBatching, QuadMeshesExpandAndOffsetTheirIndices)
{
    RecordingDevice device;
    const PositionVertex quad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const uint16_t indices[4] = {0, 1, 2, 3};
    VertexChannelBindings bindings;
    bindings.Bind(kShaderChannelVertex, 0);
    // The two limits count what the meshes bring in: 8 vertices and 8 quad indices. The 12
    // triangle indices that come out of them do not have to fit in the second one.
    device.BeginDynamicBatching(bindings, 0, sizeof(PositionVertex), nullptr, 8, 8, kPrimitiveQuads);
    device.DynamicBatchMesh(Translation(10, 0, 0), quad, 0, 4, indices, 4);
    device.DynamicBatchMesh(Translation(0, 20, 0), quad, 0, 4, indices, 4);
    // A matrix that is not the identity is set on purpose, so the next check proves that ending
    // the batch replaced it. The vertices are already transformed and would otherwise be moved
    // twice.
    device.SetWorldMatrix(Translation(1, 1, 1));
    device.EndDynamicBatching(0);
    EXPECT_EQ(0.0f, device.GetWorldMatrix().Get(0, 3)); // the batch is drawn in world space

    ASSERT_EQ(1u, device.Chunks().draws.size());
    EXPECT_EQ(kPrimitiveTriangles, device.Chunks().topology); // quads ask for triangles
    const RecordedDraw& draw = device.Chunks().draws[0];
    // A quad a, b, c, d becomes the triangles a, b, c and a, c, d. The second quad is raised by 4,
    // the number of vertices the first one wrote.
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(expected, draw.indices);
    std::vector<PositionVertex> positions = Positions(draw);
    ASSERT_EQ(8u, positions.size());
    // Vertex 1 is (1, 0, 0) moved by 10 in x. Vertex 6 is corner (1, 1, 0) of the second quad,
    // moved by 20 in y.
    EXPECT_EQ(11.0f, positions[1].x);
    EXPECT_EQ(21.0f, positions[6].y);
    const GfxDeviceStats::BatchCounters& stats = device.GetFrameStats().GetCounters().dynamicBatching;
    EXPECT_EQ(1u, stats.batches);
    EXPECT_EQ(2u, stats.objects);
    // The counters describe the expanded result: two quads count as four triangles.
    EXPECT_EQ(4u, stats.triangles);
    EXPECT_EQ(8u, stats.vertices);
}

TEST(DynamicBatching, StripsAreJoinedWithDegenerateIndices)
{
    RecordingDevice device;
    const PositionVertex mesh[5] = {};
    const uint16_t strip[3] = {2, 3, 4}; // odd length, vertices from 2 on
    VertexChannelBindings bindings;
    device.BeginDynamicBatching(bindings, 0, sizeof(PositionVertex), nullptr, 6, 20, kPrimitiveTriangleStrip);
    device.DynamicBatchMesh(Translation(0, 0, 0), mesh, 2, 3, strip, 3);
    device.DynamicBatchMesh(Translation(0, 0, 0), mesh, 2, 3, strip, 3);
    device.EndDynamicBatching(0);
    // Indices 2, 3, 4 are rebased to 0, 1, 2, and the odd strip is padded with its last index to
    // 0, 1, 2, 2. The join repeats that last index and the first of the next strip, adding 2, 3,
    // and then 3, 4, 5, 5 follows. The second strip thus starts at the even place 6, which keeps
    // the winding of its triangles.
    const std::vector<uint16_t> expected = {0, 1, 2, 2, 2, 3, 3, 4, 5, 5};
    EXPECT_EQ(expected, device.Chunks().draws[0].indices);
}

TEST(DynamicBatching, NormalsAndTangentsFollowTheChannelMask)
{
    RecordingDevice device;
    // position, normal, one colour word, tangent: 44 bytes.
    struct Vertex
    {
        float position[3];
        float normal[3];
        uint32_t color;
        float tangent[4];
    } vertex = {{1, 2, 3}, {0, 0, 1}, 0xAABBCCDD, {1, 0, 0, -1}};
    // The struct is copied as raw bytes, so padding between its members would shift the normal,
    // colour and tangent away from where the batch puts them.
    static_assert(sizeof(Vertex) == 44);
    // A rotation of 90 degrees about y (x -> -z, z -> x) and a translation.
    Matrix4x4f m(Matrix4x4f::IdentityTag{});
    m.Get(0, 0) = 0;
    m.Get(0, 2) = 1;
    m.Get(2, 0) = -1;
    m.Get(2, 2) = 0;
    m.Get(1, 3) = 5;
    const uint16_t index = 0;
    VertexChannelBindings bindings;
    for (uint32_t mask : {uint32_t(kShaderChannelNormalMask | kShaderChannelColorMask | kShaderChannelTangentMask),
                          uint32_t(kShaderChannelColorMask)})
    {
        // Draws of the previous mask are dropped, so that index 0 below is the draw of this pass.
        device.Chunks().draws.clear();
        device.BeginDynamicBatching(bindings, mask, sizeof(Vertex), nullptr, 1, 1, kPrimitivePoints);
        device.DynamicBatchMesh(m, &vertex, 0, 1, &index, 1);
        device.EndDynamicBatching(0);
        ASSERT_EQ(1u, device.Chunks().draws.size());
        Vertex out;
        std::memcpy(&out, device.Chunks().draws[0].vertices.data(), sizeof(out));
        // The matrix maps (x, y, z) to (z, y + 5, -x), so (1, 2, 3) becomes (3, 7, -1) with either
        // mask.
        EXPECT_FLOAT_EQ(3.0f, out.position[0]);
        EXPECT_FLOAT_EQ(7.0f, out.position[1]);
        EXPECT_FLOAT_EQ(-1.0f, out.position[2]);
        EXPECT_EQ(0xAABBCCDDu, out.color);
        if (mask & kShaderChannelNormalMask)
        {
            // Directions are rotated but not translated: the normal (0, 0, 1) turns to (1, 0, 0)
            // and the tangent (1, 0, 0) to (0, 0, -1). The fourth tangent component keeps its
            // sign, since it is not part of the direction.
            EXPECT_FLOAT_EQ(1.0f, out.normal[0]);
            EXPECT_FLOAT_EQ(-1.0f, out.tangent[2]);
            EXPECT_FLOAT_EQ(-1.0f, out.tangent[3]);
        }
    }
}

TEST(DynamicBatching, InactiveWithoutAChunkAndMeshesThatDoNotFitAreLeftOut)
{
    RecordingDevice device;
    const PositionVertex mesh[4] = {};
    const uint16_t indices[3] = {0, 1, 2};
    VertexChannelBindings bindings;
    // Without a chunk the batch never becomes active. Adding a mesh and ending the batch must
    // still be allowed, and must leave neither a draw nor a counted batch.
    device.Chunks().fail = true;
    device.BeginDynamicBatching(bindings, 0, sizeof(PositionVertex), nullptr, 4, 3, kPrimitiveTriangles);
    device.DynamicBatchMesh(Translation(0, 0, 0), mesh, 0, 3, indices, 3);
    device.EndDynamicBatching(0);
    EXPECT_TRUE(device.Chunks().draws.empty());
    EXPECT_EQ(0u, device.GetFrameStats().GetCounters().dynamicBatching.batches);

    device.Chunks().fail = false;
    // The limits are 4 vertices and 3 indices. The first mesh uses 3 of each, so the second would
    // need 6 and 6.
    device.BeginDynamicBatching(bindings, 0, sizeof(PositionVertex), nullptr, 4, 3, kPrimitiveTriangles);
    device.DynamicBatchMesh(Translation(0, 0, 0), mesh, 0, 3, indices, 3);
    device.DynamicBatchMesh(Translation(0, 0, 0), mesh, 0, 3, indices, 3); // past both limits
    device.EndDynamicBatching(0);
    ASSERT_EQ(1u, device.Chunks().draws.size());
    // A mesh that does not fit is left out whole, never in part, and what was added before it is
    // still drawn.
    EXPECT_EQ(3u, device.Chunks().draws[0].indices.size());
    EXPECT_EQ(1u, device.GetFrameStats().GetCounters().dynamicBatching.objects);
}

TEST(DynamicBatching, FastPathCopiesIndicesAfterTheVerticesWritten)
{
    RecordingDevice device;
    const PositionVertex tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    VertexChannelBindings bindings;
    device.BeginDynamicBatching(bindings, 0, sizeof(PositionVertex), nullptr, 6, 6, kPrimitiveTriangles);
    device.DynamicBatchMeshFast(Translation(0, 0, 1), tri, 3, indices, 3, 0);
    device.DynamicBatchMeshFast(Translation(0, 0, 2), tri, 3, indices, 3, 0);
    device.EndDynamicBatching(0);
    // The second triangle is raised by the 3 vertices already written, even though its own indices
    // start at 0 again.
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(expected, device.Chunks().draws[0].indices);
    // Vertex 5 is the last one of the second triangle, so its z shows that each mesh was
    // transformed by its own matrix.
    EXPECT_EQ(2.0f, Positions(device.Chunks().draws[0])[5].z);
}

TEST(DynamicBatching, LongIndexRunsAreOffsetWholeIncludingTheirTail)
{
    // 19 indices a mesh: two runs of eight and a tail of three. Meshes that start at vertex 20 of their
    // vertices move their indices down by 20 minus what was written before them.
    RecordingDevice device;
    std::vector<PositionVertex> vertices(40, PositionVertex{0, 0, 0});
    std::vector<uint16_t> low, high;
    for (uint16_t i = 0; i < 19; ++i)
    {
        low.push_back(i);
        high.push_back(uint16_t(20 + i));
    }
    VertexChannelBindings bindings;
    // The limits are exactly three meshes of 20 vertices and 19 indices, so a limit check that is
    // off by one would drop the last mesh.
    device.BeginDynamicBatching(bindings, 0, sizeof(PositionVertex), nullptr, 60, 57, kPrimitiveTriangles);
    device.DynamicBatchMesh(Translation(0, 0, 0), vertices.data(), 20, 20, high.data(), 19); // offset -20
    device.DynamicBatchMesh(Translation(0, 0, 0), vertices.data(), 0, 20, low.data(), 19);   // offset 20
    device.DynamicBatchMesh(Translation(0, 0, 0), vertices.data(), 20, 20, high.data(), 19); // offset 20
    device.EndDynamicBatching(0);
    ASSERT_EQ(1u, device.Chunks().draws.size());
    const std::vector<uint16_t>& written = device.Chunks().draws[0].indices;
    ASSERT_EQ(57u, written.size());
    for (uint32_t i = 0; i < 19; ++i)
    {
        // Each mesh owns the 20 vertices it wrote, whatever its source range was. In the third
        // mesh the last source index 38 becomes 38 - 20 + 40 = 58, which is 40 + 18 here.
        EXPECT_EQ(i, written[i]) << i;
        EXPECT_EQ(20 + i, written[19 + i]) << i;
        EXPECT_EQ(40 + i, written[38 + i]) << i;
    }
}

// ---- Geometry jobs -----------------------------------------------------------------------------------------

void FillJob(GeometryJobData* job)
{
    // The job pointer carries a small number, not an address. Its low byte is the fill value, so
    // the bytes in a buffer tell which job wrote them.
    uint8_t value = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(job->jobData));
    // A job without an index buffer, or one whose mapping failed, has null outputs, and memset
    // must not be given a null pointer.
    if (job->output.vertices != nullptr)
        std::memset(job->output.vertices, value, job->output.vertexBytes);
    if (job->output.indices != nullptr)
        std::memset(job->output.indices, value, job->output.indexBytes);
}

TEST(GeometryJobs, JobsFillMappedBuffersUntilTheirFenceEnds)
{
    CreateJobQueue(2);
    {
        RecordingDevice device;
        VertexBuffer* vb = device.CreateVertexBuffer();
        IndexBuffer* ib = device.CreateIndexBuffer();
        // Storage first, so that mapping one range never moves another.
        device.UpdateVertexBuffer(vb, VertexBufferData{nullptr, 64, 8, 8, kGfxBufferDynamic});
        device.UpdateIndexBuffer(ib, IndexBufferData{nullptr, 8, 4, kGfxBufferDynamic});
        GeometryJobFence fence = device.CreateGeometryJobFence();
        GeometryJobData jobs[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            // Both jobs share one fence, so a single EndGeometryJob finishes them together.
            jobs[i].fence = fence;
            jobs[i].jobData = reinterpret_cast<void*>(uintptr_t(0x10 + i));
            jobs[i].vertexBuffer = vb;
            // Job 0 gets bytes 0 to 31 and job 1 bytes 32 to 63. The ranges must not overlap,
            // because the jobs may run at the same time.
            jobs[i].vertexOffset = uint32_t(i) * 32;
            jobs[i].vertexSize = 32;
        }
        jobs[1].indexBuffer = ib;
        jobs[1].indexSize = 8;
        EXPECT_EQ(fence, device.ScheduleGeometryJobs(FillJob, jobs, 2, 0));
        // The outputs are set by the time scheduling returns, while the memory behind them may
        // still be being written.
        EXPECT_EQ(32u, jobs[0].output.vertexBytes);
        EXPECT_EQ(nullptr, jobs[0].output.indices);
        // The buffer contents may be read only after this call, which waits for the jobs and
        // unmaps the ranges.
        device.EndGeometryJob(fence);
        const RecordingDevice::Buffer& vertices = RecordingDevice::Of(vb);
        EXPECT_FALSE(vertices.mapped);
        EXPECT_EQ(0x10, vertices.bytes[0]);
        EXPECT_EQ(0x11, vertices.bytes[63]);
        EXPECT_EQ(0x11, RecordingDevice::Of(ib).bytes[7]);
        device.EndGeometryJob(fence); // already ended: nothing happens
    }
    DestroyJobQueue();
}

TEST(GeometryJobs, FailedMappingsLeaveNullOutputs)
{
    CreateJobQueue(1);
    {
        RecordingDevice device;
        device.failMapping = true;
        GeometryJobData job = {};
        job.fence = device.CreateGeometryJobFence();
        job.vertexBuffer = device.CreateVertexBuffer();
        job.vertexSize = 16;
        device.ScheduleGeometryJobs(FillJob, &job, 1, 0);
        EXPECT_EQ(nullptr, job.output.vertices);
        // The size is cleared along with the pointer, so a job that goes by the size alone has
        // nothing to write.
        EXPECT_EQ(0u, job.output.vertexBytes);
        device.EndGeometryJob(job.fence);

        // From here on it is the shared chunk that cannot be had, instead of a mapped buffer
        // range.
        device.Chunks().fail = true;
        DynamicVBOChunkHandle chunk;
        job.fence = device.CreateGeometryJobFence();
        job.vertexStride = 4;
        job.vertexSize = 4;
        device.ScheduleDynamicVBOGeometryJobs(FillJob, &job, 1, kPrimitiveTriangles, chunk);
        EXPECT_EQ(nullptr, job.output.vertices);
        device.EndGeometryJob(job.fence);
        // No chunk was obtained, so ending the fence must not release one.
        EXPECT_EQ(0u, device.Chunks().releasedVertices);
    }
    DestroyJobQueue();
}

TEST(GeometryJobs, DynamicVBOJobsShareOneChunkLargestFirst)
{
    CreateJobQueue(2);
    {
        RecordingDevice device;
        GeometryJobFence fence = device.CreateGeometryJobFence();
        GeometryJobData jobs[3] = {};
        // The sizes are out of order on purpose, so that placing the largest job first differs
        // from the order of the array.
        const uint32_t counts[3] = {2, 5, 3};
        for (int i = 0; i < 3; ++i)
        {
            jobs[i].fence = fence;
            jobs[i].jobData = reinterpret_cast<void*>(uintptr_t(1 + i));
            jobs[i].vertexStride = 8;
            // On this path the sizes are counts, not bytes as in the buffer jobs: with a stride of
            // 8, job 1 asks for 5 * 8 = 40 bytes.
            jobs[i].vertexSize = counts[i];
            jobs[i].indexSize = counts[i];
        }
        DynamicVBOChunkHandle chunk;
        device.ScheduleDynamicVBOGeometryJobs(FillJob, jobs, 3, kPrimitiveTriangles, chunk);
        // The chunk stays open while jobs may still write into it, and is released when their
        // fence ends.
        EXPECT_TRUE(device.Chunks().chunkOpen);
        device.EndAllGeometryJobs();
        MemoryDynamicVBO& chunks = device.Chunks();
        EXPECT_FALSE(chunks.chunkOpen);
        EXPECT_EQ(10u, chunks.releasedVertices);
        EXPECT_EQ(10u, chunks.releasedIndices);
        // Job 1 (5 vertices) first, then job 2 (3), then job 0 (2).
        EXPECT_EQ(2, chunks.vertexMemory[0]);
        // The fill value is the job number plus one. Job 1 covers vertices 0 to 4, job 2 starts at
        // vertex 5 (byte 40) and job 0 at vertex 8 (byte 64).
        EXPECT_EQ(3, chunks.vertexMemory[5 * 8]);
        EXPECT_EQ(1, chunks.vertexMemory[8 * 8]);
        // Placing by size does not reorder the array of the caller: jobs[2] still holds the output
        // of the job with three vertices.
        EXPECT_EQ(static_cast<uint8_t*>(chunks.vertexMemory.data()) + 40, jobs[2].output.vertices);
    }
    DestroyJobQueue();
}
} // namespace

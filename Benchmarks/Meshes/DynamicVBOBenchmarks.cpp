// 200 chunks of 4 vertices a frame through the OpenGL ES device's dynamic vertex buffer (GetChunk,
// write, ReleaseChunk, DrawChunk; one buffer per chunk position) on Mesa (llvmpipe), beside raw GL
// doing the same write-then-draw per chunk into one buffer per chunk position, and raw GL writing all
// 200 quads into one buffer first and then drawing them. Every frame ends with glFinish, so the
// rasteriser's work is inside all sides; the quads are a few pixels each. Skips without EGL.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Benchmarks/Meshes/FlatColorGLESStage.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

namespace
{
constexpr int kChunks = 200;
constexpr int kChunkVertices = 4;
constexpr int kVertexStride = 12;
constexpr int kFramebufferSize = 256;

// The 4 strip vertices of chunk i: a small square on a 20 x 10 grid.
void WriteChunkQuad(float* out, int i)
{
    const float x = -0.95f + float(i % 20) * 0.095f, y = -0.95f + float(i / 20) * 0.19f;
    const float corners[12] = {x, y, 0, x + 0.02f, y, 0, x, y + 0.02f, 0, x + 0.02f, y + 0.02f, 0};
    std::memcpy(out, corners, sizeof(corners));
}

struct ChunkWorld : FlatColorGLESStage
{
    VertexDeclaration* positions = nullptr;

    bool Start()
    {
        if (!FlatColorGLESStage::Start(kFramebufferSize))
            return false;
        VertexChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        positions = device->GetVertexDeclaration(layout);
        return true;
    }
};

ChunkWorld* SharedChunkWorld()
{
    static ChunkWorld* world = []
    {
        ChunkWorld* made = new ChunkWorld;
        return made->Start() ? made : nullptr;
    }();
    return world;
}

void BM_DynamicVBOChunks(benchmark::State& state)
{
    ChunkWorld* world = SharedChunkWorld();
    if (world == nullptr)
        return state.SkipWithError("no EGL context");
    GfxDeviceGLES& device = *world->device;
    world->BindProgram();
    DynamicVBO* vbo = device.GetDynamicVBO();
    const uint32_t before = device.GetFrameStats().GetCounters().draws.calls;
    for (auto _ : state)
    {
        for (int i = 0; i < kChunks; ++i)
        {
            DynamicVBOChunkHandle chunk;
            if (!vbo->GetChunk(kVertexStride, kChunkVertices, 0, kPrimitiveTriangleStrip, chunk))
                return state.SkipWithError("no chunk");
            WriteChunkQuad(static_cast<float*>(chunk.vertices), i);
            vbo->ReleaseChunk(chunk, kChunkVertices, 0);
            vbo->DrawChunk(chunk, *world->output.channels, world->positions);
        }
        device.FinishRendering();
        device.EndFrame();
        device.EndDynamicVBOFrame();
        device.BeginFrame();
    }
    state.counters["draws"] =
        double(device.GetFrameStats().GetCounters().draws.calls - before) / double(state.iterations());
    state.counters["us_per_chunk"] = benchmark::Counter(double(state.iterations()) * kChunks,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DynamicVBOChunks)->Unit(benchmark::kMicrosecond);

// The raw GL peers, on the same context and program (bound once through the device).
struct RawChunkGL
{
    GLApi& api;
    GLuint program;
    GLint position;
    explicit RawChunkGL(ChunkWorld& world)
        : api(world.device->Api()), program(world.program->GetProgram()),
          position(GL_CALL_ON(api, glGetAttribLocation)(program, "_glesVertex"))
    {
        GL_CALL_ON(api, glBindVertexArray)(0);
        GL_CALL_ON(api, glUseProgram)(program);
        const Matrix4x4f identity(Matrix4x4f::IdentityTag{});
        GL_CALL_ON(api, glUniformMatrix4fv)(GL_CALL_ON(api, glGetUniformLocation)(program, "glstate_matrix_mvp"), 1,
                                            GL_FALSE, identity.GetPtr());
        GL_CALL_ON(api, glEnableVertexAttribArray)(GLuint(position));
    }
};

void RawChunkFrames(benchmark::State& state, bool interleaved)
{
    ChunkWorld* world = SharedChunkWorld();
    if (world == nullptr)
        return state.SkipWithError("no EGL context");
    RawChunkGL gl(*world);
    auto bindBuffer = GL_CALL_ON(gl.api, glBindBuffer);
    auto bufferData = GL_CALL_ON(gl.api, glBufferData);
    auto attribPointer = GL_CALL_ON(gl.api, glVertexAttribPointer);
    auto drawArrays = GL_CALL_ON(gl.api, glDrawArrays);
    std::vector<GLuint> buffers(interleaved ? kChunks : 1);
    GL_CALL_ON(gl.api, glGenBuffers)(GLsizei(buffers.size()), buffers.data());
    std::vector<float> frame(size_t(kChunks) * kChunkVertices * 3);
    for (auto _ : state)
    {
        if (interleaved)
        {
            for (int i = 0; i < kChunks; ++i)
            {
                float quad[12];
                WriteChunkQuad(quad, i);
                bindBuffer(GL_ARRAY_BUFFER, buffers[size_t(i)]);
                bufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_DYNAMIC_DRAW);
                attribPointer(GLuint(gl.position), 3, GL_FLOAT, GL_FALSE, kVertexStride, nullptr);
                drawArrays(GL_TRIANGLE_STRIP, 0, kChunkVertices);
            }
        }
        else
        {
            for (int i = 0; i < kChunks; ++i)
                WriteChunkQuad(frame.data() + size_t(i) * kChunkVertices * 3, i);
            bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
            bufferData(GL_ARRAY_BUFFER, GLsizeiptr(frame.size() * sizeof(float)), frame.data(), GL_DYNAMIC_DRAW);
            attribPointer(GLuint(gl.position), 3, GL_FLOAT, GL_FALSE, kVertexStride, nullptr);
            for (int i = 0; i < kChunks; ++i)
                drawArrays(GL_TRIANGLE_STRIP, i * kChunkVertices, kChunkVertices);
        }
        GL_CALL_ON(gl.api, glFinish)();
    }
    benchmark::DoNotOptimize(frame.data());
    GL_CALL_ON(gl.api, glDeleteBuffers)(GLsizei(buffers.size()), buffers.data());
    state.counters["us_per_chunk"] = benchmark::Counter(double(state.iterations()) * kChunks,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Leave the device's GL cache true for whatever runs next.
    world->device->InvalidateState();
}

void BM_RawGLChunksInterleaved(benchmark::State& state)
{
    RawChunkFrames(state, true);
}
BENCHMARK(BM_RawGLChunksInterleaved)->Unit(benchmark::kMicrosecond);

void BM_RawGLChunksWrittenFirst(benchmark::State& state)
{
    RawChunkFrames(state, false);
}
BENCHMARK(BM_RawGLChunksWrittenFirst)->Unit(benchmark::kMicrosecond);
} // namespace

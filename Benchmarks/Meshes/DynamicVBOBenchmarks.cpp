// 200 chunks of 4 vertices a frame through the OpenGL ES device's dynamic vertex buffer (GetChunk,
// write, ReleaseChunk, DrawChunk; one buffer per chunk position) on Mesa (llvmpipe), beside raw GL
// doing the same write-then-draw per chunk into one buffer per chunk position, and raw GL writing all
// 200 quads into one buffer first and then drawing them. Every frame ends with glFinish, so the
// rasteriser's work is inside all sides; the quads are a few pixels each. Skips without EGL.
#include <benchmark/benchmark.h>

#include <malloc.h>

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
// A pixel inside chunk 0's square (x and y from -0.95 to -0.93).
constexpr int kFirstQuadPixel = 7;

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
        // llvmpipe frees a block at the top of the heap every draw; with glibc's default trim threshold
        // the pages go back to the system and fault in again on the next draw (about 0.3 ms a draw)
        // unless an earlier large free raised the threshold, so a side's figure depended on what ran
        // before it. A fixed threshold keeps every side in the same heap state.
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        if (!FlatColorGLESStage::Start(kFramebufferSize))
            return false;
        VertexChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        positions = device->GetVertexDeclaration(layout);
        return true;
    }
};

// Clears the display with raw GL, then has the device set the stage's depth and raster states again
// (its state cache forgot them).
void ClearDisplay(ChunkWorld& world)
{
    GLApi& api = world.device->Api();
    GL_CALL_ON(api, glBindFramebuffer)(GL_FRAMEBUFFER, world.display.framebuffer);
    GL_CALL_ON(api, glClearColor)(0, 0, 0, 0);
    GL_CALL_ON(api, glClear)(GL_COLOR_BUFFER_BIT);
    GfxDeviceGLES& device = *world.device;
    device.InvalidateState();
    device.SetDepthState(device.CreateDepthState(GfxDepthState(false, kFuncDisabled)));
    device.SetRasterState(device.CreateRasterState(GfxRasterState(kCullOff, 0, 0.0f)));
}

// True when chunk 0's quad reached the display: a side that draws nothing measures nothing.
bool FirstQuadDrawn(ChunkWorld& world)
{
    GLApi& api = world.device->Api();
    uint8_t pixel[4] = {};
    GL_CALL_ON(api, glBindFramebuffer)(GL_FRAMEBUFFER, world.display.framebuffer);
    GL_CALL_ON(api, glReadPixels)(kFirstQuadPixel, kFirstQuadPixel, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    world.device->InvalidateState();
    return pixel[3] == 255;
}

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
    ClearDisplay(*world);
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
    if (!FirstQuadDrawn(*world))
        return state.SkipWithError("nothing drawn");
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
        // Run on its own the device has bound no framebuffer yet: the draws would all be refused.
        GL_CALL_ON(api, glBindFramebuffer)(GL_FRAMEBUFFER, world.display.framebuffer);
        GL_CALL_ON(api, glViewport)(0, 0, kFramebufferSize, kFramebufferSize);
        GL_CALL_ON(api, glDisable)(GL_CULL_FACE);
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
    ClearDisplay(*world);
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
    if (!FirstQuadDrawn(*world))
        state.SkipWithError("nothing drawn");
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

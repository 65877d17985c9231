// The OpenGL ES device on Mesa (llvmpipe), each beside the raw GL peer that does the same work in the
// same run:
//   - 1,000 draws a frame through the device (set the program with one changed uniform, draw) beside
//     raw GL sending the same calls (program, colour uniform, matrix uniform, draw);
//   - 100 meshes of 200 vertices dynamically batched into one draw beside 100 separate draws, both
//     through the device, once drawn whole and once with the rasteriser discarding (argument 1). On
//     llvmpipe the "GPU" is the same CPU: both sides pay the same vertex shading of 20,000 vertices
//     and setup of 19,800 triangles, which swamps the per-draw cost batching saves. Discarding takes
//     triangle setup and fragments away but not the vertex shading, so even then the two sides stay
//     close; the batching goal can only show where a GPU does that work;
//   - building (compile and link) a program from source, and the uniform cache's skip rate.
// Every frame ends with glFinish, so the GPU (llvmpipe's rasteriser) work is inside both sides; the
// triangles are a few pixels each so that the per-draw CPU cost dominates. Skips without EGL.
#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

namespace
{
const int kDraws = 1000;
const int kSize = 64;

// The colour that changes every draw is a vertex-stage uniform handed on as a varying: llvmpipe pays
// about 130 us for every change of a fragment-stage constant (it rebuilds its fragment setup), which
// would hide everything else on both sides.
const char kProgram[] = "#ifdef VERTEX\n"
                        "attribute highp vec4 _glesVertex;\n"
                        "uniform highp mat4 glstate_matrix_mvp;\n"
                        "uniform highp vec4 _Color;\n"
                        "varying lowp vec4 color;\n"
                        "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; color = _Color; }\n"
                        "#endif\n"
                        "#ifdef FRAGMENT\n"
                        "varying lowp vec4 color;\n"
                        "uniform lowp vec4 _Tint;\n"
                        "void main() { gl_FragColor = color * _Tint; }\n"
                        "#endif\n";

int32_t ResolveName(const char* name)
{
    static std::map<std::string, int32_t> names;
    return names.emplace(name, int32_t(names.size() + 1)).first->second;
}

// "_Color" follows the draw index; every other vector is 1.
class DrawValues : public GpuProgramValueSource
{
public:
    int GetVector(int32_t nameID, float out[4]) const override
    {
        const float value = nameID == m_Color ? float(draw % 255) / 255.0f : 1.0f;
        out[0] = out[1] = out[2] = value;
        out[3] = 1.0f;
        return 0;
    }
    int GetMatrix(int32_t, float out[16]) const override
    {
        std::memset(out, 0, 64);
        return 0;
    }
    int GetTexture(int32_t, int32_t, TextureID&, int32_t&) const override { return -1; }
    int GetBuffer(int32_t, int32_t&) const override { return 0; }
    int draw = 0;

private:
    const int32_t m_Color = ResolveName("_Color");
};

struct DeviceDeleter
{
    void operator()(GfxDevice* device) const { ZentuDelete(device, kMemGfxDevice); }
};

// One device on a surfaceless context for the whole run.
struct Fixture
{
    GLDisplayFramebuffer display;
    std::unique_ptr<GfxDeviceGLES, DeviceDeleter> device;
    GpuProgramCreateOutput output;
    std::unique_ptr<GlslGpuProgramGLES> program;
    VertexBuffer* triangle = nullptr;
    VertexDeclaration* positions = nullptr;

    bool Start()
    {
        // llvmpipe allocates and frees a block at the top of the heap for every draw. With glibc's
        // default trim threshold each free hands those pages back and the next draw faults them in
        // again (about 0.3 ms a draw), unless some earlier large free happened to raise the threshold:
        // results depended on which benchmarks ran before. A fixed threshold keeps every benchmark in
        // the same heap state.
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
            return false;
        CreateTextureIdMap();
        if (!CreateGLDisplayFramebuffer(kSize, kSize, display))
            return false;
        SetMainDisplayFramebuffer(display.framebuffer, kSize, kSize);
        GpuProgramParameterTable::SetNameResolver(&ResolveName);
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
        device.reset(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(4)));
        if (!device)
            return false;
        program = std::make_unique<GlslGpuProgramGLES>(kProgram, output);
        const float xy[6] = {0.0f, 0.0f, 0.05f, 0.0f, 0.0f, 0.05f};
        triangle = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(triangle, VertexBufferData{xy, sizeof(xy), 3, 8, kGfxBufferStatic});
        VertexChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 2};
        positions = device->GetVertexDeclaration(layout);
        device->BeginFrame();
        device->SetDepthState(device->CreateDepthState(GfxDepthState(false, kFuncDisabled)));
        device->SetRasterState(device->CreateRasterState(GfxRasterState(kCullOff, 0, 0.0f)));
        device->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
        device->SetViewMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
        return program->IsSupported();
    }
};

Fixture* Shared()
{
    static Fixture* fixture = []
    {
        Fixture* made = new Fixture;
        return made->Start() ? made : nullptr;
    }();
    return fixture;
}

void BM_DeviceDraws(benchmark::State& state)
{
    Fixture* f = Shared();
    if (f == nullptr)
    {
        state.SkipWithError("no EGL display");
        return;
    }
    GfxDeviceGLES& device = *f->device;
    GpuProgramParameterTable& table = *f->output.params;
    std::vector<uint8_t> values(table.GetValueSize() + 16);
    DrawValues source;
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
    VertexStreamSource stream{f->triangle, 8};
    GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
    UniformValueCacheGLES& cache = f->program->UniformCache();
    cache.skipped = cache.sent = 0;
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
        {
            source.draw = draw;
            table.CollectValues(source, values.data(), nullptr, nullptr);
            stages[kGpuProgramVertex] = GpuProgramStageBinding{f->program.get(), &table, values.data()};
            device.SetShadersThreadable(stages);
            device.DrawBuffers(nullptr, &stream, 1, &range, 1, f->positions, *f->output.channels);
        }
        device.FinishRendering();
    }
    state.counters["us_per_draw"] = benchmark::Counter(double(state.iterations()) * kDraws,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["uniform_skip_rate"] = double(cache.skipped) / double(cache.skipped + cache.sent);
}
BENCHMARK(BM_DeviceDraws)->Unit(benchmark::kMicrosecond);

// The peer: the same GL calls a frame, sent directly (program, the changed colour, the constant tint,
// the matrix, the draw), on the same context and program with the attributes bound once.
void BM_RawGLDraws(benchmark::State& state)
{
    Fixture* f = Shared();
    if (f == nullptr)
    {
        state.SkipWithError("no EGL display");
        return;
    }
    GLApi& api = f->device->Api();
    const GLuint program = f->program->GetProgram();
    auto useProgram = GL_CALL_ON(api, glUseProgram);
    auto uniform4 = GL_CALL_ON(api, glUniform4fv);
    auto matrix4 = GL_CALL_ON(api, glUniformMatrix4fv);
    auto drawArrays = GL_CALL_ON(api, glDrawArrays);
    const GLint color = GL_CALL_ON(api, glGetUniformLocation)(program, "_Color");
    const GLint tint = GL_CALL_ON(api, glGetUniformLocation)(program, "_Tint");
    const GLint mvp = GL_CALL_ON(api, glGetUniformLocation)(program, "glstate_matrix_mvp");
    // The device's binding of the triangle stays valid: draw once through it to set the attributes.
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
    VertexStreamSource stream{f->triangle, 8};
    f->device->DrawBuffers(nullptr, &stream, 1, &range, 1, f->positions, *f->output.channels);
    const Matrix4x4f identity(Matrix4x4f::IdentityTag{});
    const float ones[4] = {1, 1, 1, 1};
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
        {
            const float value = float(draw % 255) / 255.0f;
            const float rgba[4] = {value, value, value, 1.0f};
            useProgram(program);
            uniform4(color, 1, rgba);
            if (draw == 0)
                uniform4(tint, 1, ones);
            matrix4(mvp, 1, GL_FALSE, identity.GetPtr());
            drawArrays(GL_TRIANGLES, 0, 3);
        }
        GL_CALL_ON(api, glFinish)();
    }
    state.counters["us_per_draw"] = benchmark::Counter(double(state.iterations()) * kDraws,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Leave the GL cache true for the device benchmarks that follow.
    f->device->InvalidateState();
}
BENCHMARK(BM_RawGLDraws)->Unit(benchmark::kMicrosecond);

// ---- Dynamic batching on the device ---------------------------------------------------------------------

const int kMeshes = 100;
const int kVertices = 200;
const int kStride = 32;

struct MeshScene
{
    std::vector<uint8_t> vertices = std::vector<uint8_t>(size_t(kVertices) * kStride);
    std::vector<uint16_t> indices;
    std::vector<Matrix4x4f> matrices;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;

    explicit MeshScene(GfxDeviceGLES& device)
    {
        // A strip of small triangles a few pixels across, position, normal and texture coordinate.
        for (int v = 0; v < kVertices; ++v)
        {
            const float values[8] = {float(v % 2) * 0.01f, float(v / 2) * 0.0005f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.25f};
            std::memcpy(vertices.data() + size_t(v) * kStride, values, sizeof(values));
        }
        for (int t = 0; t + 2 < kVertices; ++t)
            for (int k = 0; k < 3; ++k)
                indices.push_back(uint16_t(t + k));
        for (int m = 0; m < kMeshes; ++m)
        {
            Matrix4x4f matrix(Matrix4x4f::IdentityTag{});
            matrix.Get(0, 3) = -0.9f + float(m % 10) * 0.18f;
            matrix.Get(1, 3) = -0.9f + float(m / 10) * 0.18f;
            matrices.push_back(matrix);
        }
        vertexBuffer = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(
            vertexBuffer, VertexBufferData{vertices.data(), vertices.size(), kVertices, kStride, kGfxBufferStatic});
        indexBuffer = device.CreateIndexBuffer();
        device.UpdateIndexBuffer(indexBuffer, IndexBufferData{indices.data(), indices.size() * 2,
                                                              uint32_t(indices.size()), kGfxBufferStatic});
        VertexChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 24, kChannelFormatFloat, 2};
        declaration = device.GetVertexDeclaration(layout);
    }
};

// The frame boundary of the player loop: the buffer pool and the dynamic chunks move on.
void NextFrame(GfxDeviceGLES& device)
{
    device.EndFrame();
    device.EndDynamicVBOFrame();
    device.BeginFrame();
}

void UseProgram(Fixture& f, std::vector<uint8_t>& values)
{
    DrawValues source;
    GpuProgramParameterTable& table = *f.output.params;
    values.resize(table.GetValueSize() + 16);
    table.CollectValues(source, values.data(), nullptr, nullptr);
    GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
    stages[kGpuProgramVertex] = GpuProgramStageBinding{f.program.get(), &table, values.data()};
    f.device->SetShadersThreadable(stages);
}

void SetRasterizerDiscard(GfxDeviceGLES& device, bool discard)
{
    if (discard)
        GL_CALL_ON(device.Api(), glEnable)(GL_RASTERIZER_DISCARD);
    else
        GL_CALL_ON(device.Api(), glDisable)(GL_RASTERIZER_DISCARD);
}

void BM_DeviceDynamicBatch100Meshes(benchmark::State& state)
{
    Fixture* f = Shared();
    if (f == nullptr)
    {
        state.SkipWithError("no EGL display");
        return;
    }
    GfxDeviceGLES& device = *f->device;
    MeshScene scene(device);
    std::vector<uint8_t> values;
    UseProgram(*f, values);
    SetRasterizerDiscard(device, state.range(0) != 0);
    const uint32_t before = device.GetFrameStats().GetCounters().draws.calls;
    for (auto _ : state)
    {
        device.BeginDynamicBatching(*f->output.channels, kShaderChannelVertexMask | kShaderChannelNormalMask | 0x08,
                                    kStride, scene.declaration, kMeshes * kVertices, kMeshes * scene.indices.size(),
                                    kPrimitiveTriangles);
        for (const Matrix4x4f& matrix : scene.matrices)
            device.DynamicBatchMesh(matrix, scene.vertices.data(), 0, kVertices, scene.indices.data(),
                                    uint32_t(scene.indices.size()));
        device.EndDynamicBatching(0);
        device.FinishRendering();
        NextFrame(device);
    }
    state.counters["draws"] =
        double(device.GetFrameStats().GetCounters().draws.calls - before) / double(state.iterations());
    SetRasterizerDiscard(device, false);
    device.DeleteVertexBuffer(scene.vertexBuffer);
    device.DeleteIndexBuffer(scene.indexBuffer);
}
BENCHMARK(BM_DeviceDynamicBatch100Meshes)->ArgName("discard")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The peer: the same meshes drawn one by one from their static buffers.
void BM_DeviceSeparateDraws100Meshes(benchmark::State& state)
{
    Fixture* f = Shared();
    if (f == nullptr)
    {
        state.SkipWithError("no EGL display");
        return;
    }
    GfxDeviceGLES& device = *f->device;
    MeshScene scene(device);
    std::vector<uint8_t> values;
    UseProgram(*f, values);
    SetRasterizerDiscard(device, state.range(0) != 0);
    VertexStreamSource stream{scene.vertexBuffer, kStride};
    const DrawBuffersRange range{kPrimitiveTriangles, 0, uint32_t(scene.indices.size()), 0, 0, kVertices, 1};
    const uint32_t before = device.GetFrameStats().GetCounters().draws.calls;
    for (auto _ : state)
    {
        for (const Matrix4x4f& matrix : scene.matrices)
        {
            device.SetWorldMatrixAndType(matrix, 0);
            device.DrawBuffers(scene.indexBuffer, &stream, 1, &range, 1, scene.declaration, *f->output.channels);
        }
        device.FinishRendering();
        NextFrame(device);
    }
    state.counters["draws"] =
        double(device.GetFrameStats().GetCounters().draws.calls - before) / double(state.iterations());
    SetRasterizerDiscard(device, false);
    device.DeleteVertexBuffer(scene.vertexBuffer);
    device.DeleteIndexBuffer(scene.indexBuffer);
}
BENCHMARK(BM_DeviceSeparateDraws100Meshes)->ArgName("discard")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- Program build ----------------------------------------------------------------------------------------

// Compile, link and reflect one program of two stages (Mesa's shader cache may shorten repeats).
void BM_BuildProgram(benchmark::State& state)
{
    Fixture* f = Shared();
    if (f == nullptr)
    {
        state.SkipWithError("no EGL display");
        return;
    }
    for (auto _ : state)
    {
        GpuProgramCreateOutput output;
        GlslGpuProgramGLES program(kProgram, output);
        benchmark::DoNotOptimize(program.GetProgram());
    }
    f->device->InvalidateState();
}
BENCHMARK(BM_BuildProgram)->Unit(benchmark::kMicrosecond);
} // namespace

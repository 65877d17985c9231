// The GL state cache over a recorded frame, beside a renderer that sends every state request to GL
// (the peer: the same requests, the same entry points, no shadow to compare with).
//
// The frame is what a forward render loop asks of the GL layer: 240 opaque draws sorted by material
// and then mesh (8 programs with 2 textures each; 10 meshes per material, each drawn 3 times in a
// row: rocks, plants, a school of one kind of fish), then 60 transparent draws back to front, two
// materials taking turns in runs of 5 (bubble and particle systems); 30 meshes in all. Each draw asks
// for its program, two textures, depth test and blending, back-face culling, its index buffer and
// three vertex attributes (buffer, enable and pointer each).
//
// Counters (from a counting driver, exact), per draw for the cache and the peer: bind_enable_calls
// (program, texture units and bindings, enables and disables, cull face, buffer bindings, attribute
// enables) and pointer_calls (attribute pointers, which change with every mesh). filtered_bind_enable
// is the share of the peer's bind and enable calls the cache kept from the driver (goal: at least
// 80%); filtered_all counts the pointer set-ups too. The steady state (one draw asked for again and
// again) reports GL calls per draw (goal: at most the raw draw's 1 + 1). The argument 1 runs the
// harder frame where no two consecutive draws share a mesh (opaque meshes round robin, transparent
// ones scattered).
// Times: the same frame on the counting driver (the cache's own CPU cost) and on Mesa's llvmpipe
// through a surfaceless context (skipped without an EGL display).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/GLSymbolResolver.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace
{
// ---- The recorded frame -------------------------------------------------------------------------
struct Draw
{
    GLuint program;
    GLuint textures[2];
    bool blend;
    GLuint indexBuffer;
    GLuint vertexBuffer;
};

struct FrameObjects
{
    GLuint programs[8];
    GLuint textures[16];
    GLuint indexBuffers[30];
    GLuint vertexBuffers[30];
};

std::vector<Draw> RecordFrame(const FrameObjects& objects, bool scatteredMeshes = false)
{
    std::vector<Draw> frame;
    for (int material = 0; material < 8; ++material)
        for (int i = 0; i < 30; ++i)
        {
            int mesh = scatteredMeshes ? (material * 7 + i) % 30 : (material * 10 + i / 3) % 30;
            frame.push_back({objects.programs[material],
                             {objects.textures[material * 2], objects.textures[material * 2 + 1]},
                             false,
                             objects.indexBuffers[mesh],
                             objects.vertexBuffers[mesh]});
        }
    for (int i = 0; i < 60; ++i)
    {
        int material = 6 + (i / 5) % 2;
        int mesh = scatteredMeshes ? (i * 11) % 30 : 20 + (i / 5) % 2;
        frame.push_back({objects.programs[material],
                         {objects.textures[material * 2], objects.textures[material * 2 + 1]},
                         true,
                         objects.indexBuffers[mesh],
                         objects.vertexBuffers[mesh]});
    }
    return frame;
}

const int kStateRequestsPerDraw = 9; // program, 2 textures, depth, blend, cull, index buffer, 3 attributes

void PlayCached(GLApi& api, const std::vector<Draw>& frame)
{
    for (const Draw& draw : frame)
    {
        api.UseProgram(draw.program, false);
        api.BindTextureForDraw(0, draw.textures[0], 2);
        api.BindTextureForDraw(1, draw.textures[1], 2);
        api.Enable(kGLCapDepthTest);
        if (draw.blend)
            api.Enable(kGLCapBlend);
        else
            api.Disable(kGLCapBlend);
        api.SetCullMode(2);
        api.BindElementArrayBuffer(draw.indexBuffer);
        api.SetVertexAttribute(0, draw.vertexBuffer, kGLAttributeFloat, 3, 0, 32, 0);
        api.SetVertexAttribute(1, draw.vertexBuffer, kGLAttributeFloat, 3, 0, 32, 12);
        api.SetVertexAttribute(2, draw.vertexBuffer, kGLAttributeFloat, 2, 0, 32, 24);
        api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    }
}

// The peer: the same requests sent straight to the entry points.
void PlayRaw(GLApi& api, const std::vector<Draw>& frame)
{
    for (const Draw& draw : frame)
    {
        GL_CALL_ON(api, glUseProgram)(draw.program);
        for (GLuint unit = 0; unit < 2; ++unit)
        {
            GL_CALL_ON(api, glActiveTexture)(GL_TEXTURE0 + unit);
            GL_CALL_ON(api, glBindTexture)(GL_TEXTURE_2D, draw.textures[unit]);
        }
        GL_CALL_ON(api, glEnable)(GL_DEPTH_TEST);
        if (draw.blend)
            GL_CALL_ON(api, glEnable)(GL_BLEND);
        else
            GL_CALL_ON(api, glDisable)(GL_BLEND);
        GL_CALL_ON(api, glCullFace)(GL_BACK);
        GL_CALL_ON(api, glEnable)(GL_CULL_FACE);
        GL_CALL_ON(api, glBindBuffer)(GL_ELEMENT_ARRAY_BUFFER, draw.indexBuffer);
        GL_CALL_ON(api, glBindBuffer)(GL_ARRAY_BUFFER, draw.vertexBuffer);
        const GLint sizes[3] = {3, 3, 2};
        const uintptr_t offsets[3] = {0, 12, 24};
        for (GLuint attribute = 0; attribute < 3; ++attribute)
        {
            GL_CALL_ON(api, glEnableVertexAttribArray)(attribute);
            GL_CALL_ON(api, glVertexAttribPointer)(attribute, sizes[attribute], GL_FLOAT, GL_FALSE, 32,
                                                   reinterpret_cast<const void*>(offsets[attribute]));
        }
        GL_CALL_ON(api, glDrawElements)(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    }
}

// ---- A counting driver -----------------------------------------------------------------------------
uint64_t s_StateCalls = 0; // bind and enable calls
uint64_t s_PointerCalls = 0;
uint64_t s_DrawCalls = 0;

template <class F>
struct Counter;
template <class R, class... A>
struct Counter<R (*)(A...)>
{
    static R Call(A...)
    {
        ++s_StateCalls;
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};
void CountPointer(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)
{
    ++s_PointerCalls;
}
void CountDraw(GLenum, GLsizei, GLenum, const void*)
{
    ++s_DrawCalls;
}

#define COUNTER(name) {#name, reinterpret_cast<void*>(&Counter<decltype(&::name)>::Call)}
struct NamedEntry
{
    const char* name;
    void* entry;
};
const NamedEntry kCountingDriver[] = {
    COUNTER(glUseProgram), COUNTER(glActiveTexture), COUNTER(glBindTexture), COUNTER(glEnable),
    COUNTER(glDisable), COUNTER(glCullFace), COUNTER(glBindBuffer), COUNTER(glEnableVertexAttribArray),
    {"glVertexAttribPointer", reinterpret_cast<void*>(&CountPointer)}, COUNTER(glDisableVertexAttribArray), COUNTER(glGetIntegerv),
    COUNTER(glDepthFunc), COUNTER(glDepthMask), COUNTER(glColorMask), COUNTER(glBlendFuncSeparate),
    COUNTER(glBlendEquationSeparate), COUNTER(glStencilFuncSeparate), COUNTER(glStencilOpSeparate),
    COUNTER(glStencilMask), COUNTER(glFrontFace), COUNTER(glBindSampler), COUNTER(glBindBufferBase),
    COUNTER(glPixelStorei), COUNTER(glBindVertexArray),
    {"glDrawElements", reinterpret_cast<void*>(&CountDraw)},
};

void* CountingLookup(const char* name, void*)
{
    for (const NamedEntry& entry : kCountingDriver)
        if (std::strcmp(entry.name, name) == 0)
            return entry.entry;
    return nullptr;
}

GraphicsCapsGLES MesaLevel2Caps()
{
    GraphicsCapsGLES caps;
    caps.level = kGLLevelES3;
    caps.maxTextureUnits = 16;
    caps.maxVertexAttribs = 16;
    caps.hasMultisampleResolve = true;
    caps.hasPackedDepthStencil = true;
    caps.hasInstancing = true;
    caps.hasClearDepthf = true;
    caps.hasSamplerObjects = true;
    return caps;
}

struct CountingSetup
{
    GraphicsCapsGLES caps = MesaLevel2Caps();
    GLApi api{caps};
    std::vector<Draw> frame;

    explicit CountingSetup(bool scatteredMeshes = false)
    {
        GLSymbolResolver resolver;
        resolver.lookup = &CountingLookup;
        SetGLSymbolResolver(resolver);
        api.FillGLEntryPointTable(kGLLevelES3);
        api.BuildTranslationTables(kGLLevelES3);
        SetGLSymbolResolver(GLSymbolResolver());
        api.ResetStateCache(0);
        FrameObjects objects;
        GLuint name = 1;
        for (GLuint& program : objects.programs)
            program = name++;
        for (GLuint& texture : objects.textures)
            texture = name++;
        for (int i = 0; i < 30; ++i)
        {
            objects.indexBuffers[i] = name++;
            objects.vertexBuffers[i] = name++;
        }
        frame = RecordFrame(objects, scatteredMeshes);
    }
};

void ReportCounts(benchmark::State& state, uint64_t frames)
{
    state.counters["bind_enable_calls_per_draw"] = double(s_StateCalls) / double(s_DrawCalls);
    state.counters["pointer_calls_per_draw"] = double(s_PointerCalls) / double(s_DrawCalls);
    state.counters["requests_per_draw"] = kStateRequestsPerDraw;
    state.counters["draws"] = double(s_DrawCalls) / double(frames);
}

void BM_FrameThroughCache(benchmark::State& state)
{
    CountingSetup setup(state.range(0) != 0);
    PlayCached(setup.api, setup.frame); // the steady frame-to-frame state
    s_StateCalls = s_PointerCalls = s_DrawCalls = 0;
    uint64_t frames = 0;
    for (auto _ : state)
    {
        PlayCached(setup.api, setup.frame);
        benchmark::ClobberMemory();
        ++frames;
    }
    ReportCounts(state, frames);
    // The peer's calls for the same frame (every request reaches the driver).
    double cachedBind = double(s_StateCalls) / double(frames), cachedPointer = double(s_PointerCalls) / double(frames);
    s_StateCalls = s_PointerCalls = 0;
    PlayRaw(setup.api, setup.frame);
    state.counters["filtered_bind_enable"] = 1.0 - cachedBind / double(s_StateCalls);
    state.counters["filtered_all"] =
        1.0 - (cachedBind + cachedPointer) / double(s_StateCalls + s_PointerCalls);
    state.SetItemsProcessed(int64_t(frames * setup.frame.size()));
}
BENCHMARK(BM_FrameThroughCache)->Arg(0)->Arg(1);

void BM_FrameRawPeer(benchmark::State& state)
{
    CountingSetup setup(state.range(0) != 0);
    s_StateCalls = s_PointerCalls = s_DrawCalls = 0;
    uint64_t frames = 0;
    for (auto _ : state)
    {
        PlayRaw(setup.api, setup.frame);
        benchmark::ClobberMemory();
        ++frames;
    }
    ReportCounts(state, frames);
    state.SetItemsProcessed(int64_t(frames * setup.frame.size()));
}
BENCHMARK(BM_FrameRawPeer)->Arg(0)->Arg(1);

// One draw asked for again and again: only the draw reaches the driver.
void BM_SteadyStateDraw(benchmark::State& state)
{
    CountingSetup setup;
    std::vector<Draw> one(1, setup.frame[0]);
    PlayCached(setup.api, one);
    s_StateCalls = s_PointerCalls = s_DrawCalls = 0;
    for (auto _ : state)
    {
        PlayCached(setup.api, one);
        benchmark::ClobberMemory();
    }
    state.counters["gl_calls_per_draw"] = double(s_StateCalls + s_PointerCalls + s_DrawCalls) / double(s_DrawCalls);
    state.counters["raw_gl_calls_per_draw"] = 1;
    state.SetItemsProcessed(int64_t(s_DrawCalls));
}
BENCHMARK(BM_SteadyStateDraw);

// ---- The same frame on Mesa ---------------------------------------------------------------------------
struct MesaSetup
{
    bool ok = false;
    GraphicsCapsGLES caps = MesaLevel2Caps();
    std::unique_ptr<GLApi> api;
    GLDisplayFramebuffer display;
    FrameObjects objects = {};
    std::vector<Draw> frame;

    MesaSetup()
    {
        if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
            return;
        api = std::make_unique<GLApi>(caps);
        api->Init(kGLLevelES3);
        api->ResetStateCache(0);
        if (!CreateGLDisplayFramebuffer(64, 64, display))
            return;
        api->BindFramebuffer(0, display.framebuffer);
        GL_CALL_ON(*api, glViewport)(0, 0, 64, 64);
        const char* vertex = "attribute vec3 a; attribute vec3 b; attribute vec2 c; varying vec2 uv;\n"
                             "void main() { uv = c + b.xy; gl_Position = vec4(a, 1.0); }\n";
        const char* fragment = "precision mediump float; varying vec2 uv; uniform sampler2D t0; uniform sampler2D t1;\n"
                               "void main() { gl_FragColor = texture2D(t0, uv) * texture2D(t1, uv); }\n";
        for (GLuint& program : objects.programs)
        {
            GLuint vs = api->CompileShader(kGLStageVertex, vertex);
            GLuint fs = api->CompileShader(kGLStageFragment, fragment);
            program = api->CreateProgram(vs, 0, 0, 0, fs);
            GL_CALL_ON(*api, glBindAttribLocation)(program, 0, "a");
            GL_CALL_ON(*api, glBindAttribLocation)(program, 1, "b");
            GL_CALL_ON(*api, glBindAttribLocation)(program, 2, "c");
            api->LinkProgram(program);
            api->DeleteShader(vs);
            api->DeleteShader(fs);
        }
        for (GLuint& texture : objects.textures)
            texture = api->CreateTexture(2, 1, 4, false, 1, 4, 4, 1, false);
        const float vertices[3 * 8] = {-1, -1, 0, 0, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0, 1, 0, -1, 1, 0, 0, 0, 0, 0, 1};
        const uint16_t indices[3] = {0, 1, 2};
        for (int i = 0; i < 30; ++i)
        {
            objects.vertexBuffers[i] = api->CreateBuffer(kGLBufferArray, sizeof(vertices), vertices, GL_STATIC_DRAW);
            objects.indexBuffers[i] = api->CreateBuffer(kGLBufferElementArray, sizeof(indices), indices, GL_STATIC_DRAW);
        }
        frame = RecordFrame(objects);
        ok = true;
    }
    ~MesaSetup()
    {
        if (api)
        {
            for (GLuint& program : objects.programs)
                api->DeleteProgram(program);
            for (GLuint& texture : objects.textures)
                api->DeleteTexture(texture);
            for (int i = 0; i < 30; ++i)
            {
                api->DeleteBuffer(objects.vertexBuffers[i]);
                api->DeleteBuffer(objects.indexBuffers[i]);
            }
            DestroyGLDisplayFramebuffer(display);
            api.reset();
        }
        DestroyMainGLContext();
    }
};

template <bool kCached>
void BM_MesaFrame(benchmark::State& state)
{
    MesaSetup setup;
    if (!setup.ok)
    {
        state.SkipWithError("no EGL display");
        return;
    }
    // The first frames compile the driver's program variants: not what a frame costs.
    for (int warm = 0; warm < 3; ++warm)
    {
        PlayCached(*setup.api, setup.frame);
        PlayRaw(*setup.api, setup.frame);
        GL_CALL_ON(*setup.api, glFinish)();
    }
    for (auto _ : state)
    {
        if (kCached)
            PlayCached(*setup.api, setup.frame);
        else
            PlayRaw(*setup.api, setup.frame);
        GL_CALL_ON(*setup.api, glFinish)();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * int64_t(setup.frame.size())));
}
BENCHMARK_TEMPLATE(BM_MesaFrame, true)->Name("BM_MesaFrameThroughCache")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_MesaFrame, false)->Name("BM_MesaFrameRawPeer")->Unit(benchmark::kMicrosecond);
} // namespace

// The GL buffer pool and the draw buffers over it.
//
// Acquire and release: the pool's steady state (a buffer of the same size class taken and given back,
// out of flight) beside the peer every owner would otherwise pay, a fresh record for each request and
// a GL buffer made and deleted (on Mesa: glGenBuffers, glBufferData, glDeleteBuffers).
//
// Dynamic updates: 1,000 dynamic vertex buffers of 4 KB rewritten every frame, each drawn from (marked
// used) and the pool advanced once per frame, as a particle-heavy frame does. Ours maps each buffer
// with whole-buffer invalidation and renames buffers still in flight (the pool hands back buffers
// four frames old, so after warm-up no storage is made); the peer writes the same bytes into the same
// buffer in place with glBufferSubData, which a driver must order after the draws that still read it.
// Counters: renames and GL buffers made per frame.
//
// Mesa's llvmpipe through a surfaceless context (skipped without an EGL display).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GLES/CapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/DrawBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
int QuietConsole(int, const char*, va_list)
{
    return 0;
}

struct MesaSetup
{
    GraphicsCaps caps;
    GraphicsCapsGLES gles;
    std::unique_ptr<GLApi> api;
    bool ok = false;

    MesaSetup()
    {
        if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
            return;
        gles.level = kGLLevelES3;
        api = std::make_unique<GLApi>(gles);
        api->Init(kGLLevelES3);
        SetConsolePrintHook(&QuietConsole);
        DetectGLESCapabilities(*api, caps, gles, kGLLevelES3);
        SetConsolePrintHook(nullptr);
        api->BuildTranslationTables(kGLLevelES3);
        api->ResetStateCache(0);
        ok = true;
    }
    ~MesaSetup()
    {
        api.reset();
        DestroyMainGLContext();
    }
};

// ---- Acquire and release ----------------------------------------------------------------------------

void BM_PoolAcquireRelease(benchmark::State& state)
{
    MesaSetup setup;
    if (!setup.ok)
        return state.SkipWithError("no EGL display");
    BufferManagerGLES pool(*setup.api);
    const uint8_t data[256] = {};
    DataBufferGLES* warm = pool.Acquire(256, kDataBufferUniform);
    warm->Upload(0, 256, data);
    for (int i = 0; i < 4; ++i)
        pool.AdvanceFrame();
    warm->Release();
    for (auto _ : state)
    {
        DataBufferGLES* buffer = pool.Acquire(256, kDataBufferUniform);
        buffer->Upload(0, 256, data); // storage exists: a sub-data write
        benchmark::DoNotOptimize(buffer->GetName());
        buffer->Release();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GenDeletePeer(benchmark::State& state)
{
    MesaSetup setup;
    if (!setup.ok)
        return state.SkipWithError("no EGL display");
    GLApi& api = *setup.api;
    BufferManagerGLES owner(api); // only names the records' manager; never pools anything here
    const uint8_t data[256] = {};
    for (auto _ : state)
    {
        // What an owner without the pool does: a record and a GL buffer per request.
        DataBufferGLES* record = ZentuNew<DataBufferGLES>(kMemGfxDevice, owner, 256, kDataBufferUniform);
        GLuint name = api.CreateBuffer(kGLBufferCopyWrite, 256, data, GL_DYNAMIC_DRAW);
        benchmark::DoNotOptimize(name);
        api.DeleteBuffer(name);
        ZentuDelete(record, kMemGfxDevice);
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- 1,000 dynamic updates a frame ------------------------------------------------------------------

constexpr int kDynamicBuffers = 1000;
constexpr int kDynamicBytes = 4096;

void BM_DynamicUpdatesRenamed(benchmark::State& state)
{
    MesaSetup setup;
    if (!setup.ok)
        return state.SkipWithError("no EGL display");
    BufferManagerGLES pool(*setup.api);
    std::vector<std::unique_ptr<VertexBufferGLES>> buffers;
    for (int i = 0; i < kDynamicBuffers; ++i)
    {
        buffers.push_back(std::make_unique<VertexBufferGLES>(pool));
        buffers.back()->Update(1, 0, kDynamicBytes, nullptr);
    }
    uint8_t value = 0;
    size_t renames = 0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        for (auto& buffer : buffers)
        {
            DataBufferGLES* before = buffer->GetDataBuffer();
            void* bytes = buffer->BeginWrite(0, 0);
            std::memset(bytes, value, kDynamicBytes);
            buffer->EndWrite(kDynamicBytes);
            buffer->GetDataBuffer()->MarkUsed(); // the frame's draw
            renames += buffer->GetDataBuffer() != before;
        }
        pool.AdvanceFrame();
        ++value;
        ++frames;
    }
    state.counters["renames_per_frame"] = double(renames) / double(frames);
    state.counters["pooled_buffers"] = double(pool.GetFreeCount() + pool.GetPendingCount());
    state.SetItemsProcessed(state.iterations() * kDynamicBuffers);
}

void BM_DynamicUpdatesInPlacePeer(benchmark::State& state)
{
    MesaSetup setup;
    if (!setup.ok)
        return state.SkipWithError("no EGL display");
    GLApi& api = *setup.api;
    std::vector<GLuint> names(kDynamicBuffers);
    for (GLuint& name : names)
        name = api.CreateBuffer(kGLBufferArray, kDynamicBytes, nullptr, GL_DYNAMIC_DRAW);
    std::vector<uint8_t> staging(kDynamicBytes);
    uint8_t value = 0;
    for (auto _ : state)
    {
        for (GLuint name : names)
        {
            std::memset(staging.data(), value, kDynamicBytes);
            api.BufferSubData(name, kGLBufferArray, 0, kDynamicBytes, staging.data());
        }
        benchmark::ClobberMemory();
        ++value;
    }
    for (GLuint& name : names)
        api.DeleteBuffer(name);
    state.SetItemsProcessed(state.iterations() * kDynamicBuffers);
}
} // namespace

BENCHMARK(BM_PoolAcquireRelease);
BENCHMARK(BM_GenDeletePeer);
BENCHMARK(BM_DynamicUpdatesRenamed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DynamicUpdatesInPlacePeer)->Unit(benchmark::kMicrosecond);

// The threaded graphics path, each beside the peer that does the same work in the same run:
//   - small commands (a viewport, a stencil state) encoded into the ring by the client and decoded
//     and executed by the render thread, beside the same calls made on the device directly on the
//     calling thread; a batch ends with a waiting command, so all of it has run on both sides;
//   - a frame of 1,000 draws on Mesa (llvmpipe) through the client and its render thread, beside the
//     OpenGL ES device driven directly; every frame ends with FinishRendering (glFinish) on both sides.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

namespace
{
// Must stay even, because the loop sends two commands per step of two. An odd count such as
// 100,001 would run 50,001 steps and send 100,002 commands, one more than the benchmarks report as
// processed.
const int kCommands = 100000;

// Executes what it is given with the shared device's own bookkeeping and nothing else.
class PlainThreadableDevice : public GfxThreadableDevice
{
public:
    PlainThreadableDevice() { m_Renderer = kGfxRendererOpenGLES3; }
    ~PlainThreadableDevice() override { CommonCleanup(); }
};

// Takes the base class so that both benchmarks run this same loop through the same virtual calls;
// only what stands behind the reference differs.
void SendSmallCommands(GfxDevice& device, const DeviceStencilState* stencil)
{
    for (int i = 0; i < kCommands; i += 2)
    {
        // The left edge and the stencil reference both follow i (0, 2, 4, ...), so consecutive
        // calls carry different values and cannot be dropped as repeats of the current state.
        device.SetViewport(RectInt{i, 0, 64, 64});
        device.SetStencilState(stencil, i);
    }
    // Without this wait the client's batch could be timed as finished while commands were still
    // queued for the render thread.
    device.FinishRendering();
}

void BM_SmallCommandsThroughRenderThread(benchmark::State& state)
{
    GfxDeviceClient* client = ZentuNew<GfxDeviceClient>(kMemGfxDevice, true);
    client->AdoptRealDevice(ZentuNew<PlainThreadableDevice>(kMemGfxDevice));
    // Created once through the client, outside the timed loop, so the loop measures setting a
    // state and not building one.
    const DeviceStencilState* stencil = client->CreateStencilState(GfxStencilState());
    for (auto _ : state)
        SendSmallCommands(*client, stencil);
    // Reading the real device from this thread relies on the wait at the end of the last batch: by
    // then the render thread has executed the final viewport.
    benchmark::DoNotOptimize(client->GetRealDevice()->GetViewport());
    state.SetItemsProcessed(state.iterations() * kCommands);
    ZentuDelete(client, kMemGfxDevice);
}
// Wall-clock time is needed here, since the calling thread's CPU time would leave out what the
// render thread does.
BENCHMARK(BM_SmallCommandsThroughRenderThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmallCommandsDirectPeer(benchmark::State& state)
{
    // The same device class that the client drives in the threaded case, so the gap between the
    // two results is the cost of encoding, handing over and decoding.
    PlainThreadableDevice* device = ZentuNew<PlainThreadableDevice>(kMemGfxDevice);
    const DeviceStencilState* stencil = device->CreateStencilState(GfxStencilState());
    for (auto _ : state)
    {
        SendSmallCommands(*device, stencil);
        // Makes the compiler treat the device's state as read after each batch, so writes that the
        // next batch overwrites are not removed.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(device->GetViewport());
    state.SetItemsProcessed(state.iterations() * kCommands);
    ZentuDelete(device, kMemGfxDevice);
}
BENCHMARK(BM_SmallCommandsDirectPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- A frame on Mesa ------------------------------------------------------------------------------------

const int kDraws = 1000;
const int kFrameSize = 64;

// Both stages share one string, and each is compiled only where its macro, VERTEX or FRAGMENT, is
// defined. The colour uniform is read in the vertex stage and passed on as a varying, which is why
// a frame binds values for the vertex stage alone.
const char kDrawProgram[] = "!!GLES\n"
                            "#ifdef VERTEX\n"
                            "attribute highp vec4 _glesVertex;\n"
                            "uniform highp mat4 glstate_matrix_mvp;\n"
                            "uniform highp vec4 _Color;\n"
                            "varying lowp vec4 color;\n"
                            "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; color = _Color; }\n"
                            "#endif\n"
                            "#ifdef FRAGMENT\n"
                            "varying lowp vec4 color;\n"
                            "void main() { gl_FragColor = color; }\n"
                            "#endif\n";

// Gives each new name the next number, starting from 1: the first name gets 1, the second 2. For a
// known name emplace leaves the map unchanged and returns the stored entry, so the same name keeps
// its id for the whole process.
int32_t ResolveBenchmarkName(const char* name)
{
    static std::map<std::string, int32_t> names;
    return names.emplace(name, int32_t(names.size() + 1)).first->second;
}

// Every vector follows the draw index, so each draw changes its uniform.
class DrawIndexValues : public GpuProgramValueSource
{
public:
    int GetVector(int32_t, float out[4]) const override
    {
        // Wraps after 255 draws: draw 254 gives 254/255 and draw 255 gives 0 again. Neighbouring
        // draws therefore always differ.
        out[0] = out[1] = out[2] = float(draw % 255) / 255.0f;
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
};

// The device (alone or behind a client) on a surfaceless context, with one program and one triangle.
struct MesaFrame
{
    GLDisplayFramebuffer display;
    GfxDevice* device = nullptr;
    bool alone = true;
    GpuProgramCreateOutput output;
    GpuProgram* program = nullptr;
    VertexBuffer* triangle = nullptr;
    VertexDeclaration* positions = nullptr;
    std::vector<uint8_t> values;

    // Returns false at the first step that fails and leaves what was already set up in place, so
    // the caller has to run Stop in either case. The context comes first because the framebuffer,
    // the device and the program all need it.
    bool Start(bool threaded)
    {
        if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
            return false;
        CreateTextureIdMap();
        if (!CreateGLDisplayFramebuffer(kFrameSize, kFrameSize, display))
            return false;
        // A surfaceless context has no window framebuffer to draw to, so this one is registered as
        // the main display in its place.
        SetMainDisplayFramebuffer(display.framebuffer, kFrameSize, kFrameSize);
        // Has to be set before the program is created below, so that the shader's parameter names
        // can be turned into ids.
        GpuProgramParameterTable::SetNameResolver(&ResolveBenchmarkName);
        RegisterGfxDeviceGLES();
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
        // Stop reads this to know whether the global real device was set here and has to be
        // cleared.
        alone = !threaded;
        if (alone)
        {
            device = CreateGfxDeviceGLES(4);
            SetRealGfxDevice(device);
        }
        else
        {
            // A client whose real device cannot be created is deleted at once and device stays
            // null, so both paths share the check below.
            GfxDeviceClient* client = ZentuNew<GfxDeviceClient>(kMemGfxDevice, true);
            if (client->CreateRealDevice(kGfxRendererOpenGLES3))
                device = client;
            else
                ZentuDelete(client, kMemGfxDevice);
        }
        if (device == nullptr)
            return false;
        program = device->CreateGpuProgram(GpuProgramSource{kDrawProgram}, output);
        if (program == nullptr)
            return false;
        // Sized once so that draws reuse the storage. The 16 extra bytes also keep data() pointing
        // at real storage should the program have no values.
        values.resize(output.params->GetValueSize() + 16);
        // Under identity matrices the legs of 0.05 cover 1.6 pixels, as 64 pixels span two units.
        // Filling stays tiny, and the frame's cost lies in the calls.
        const float xy[6] = {0.0f, 0.0f, 0.05f, 0.0f, 0.0f, 0.05f};
        triangle = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(triangle, VertexBufferData{xy, sizeof(xy), 3, 8, kGfxBufferStatic});
        VertexChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        // Two floats per vertex, matching the stride of 8 bytes. The shader reads a vec4, and
        // OpenGL ES fills the missing z and w with 0 and 1.
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 2};
        positions = device->GetVertexDeclaration(layout);
        device->SetDepthState(device->CreateDepthState(GfxDepthState(false, kFuncDisabled)));
        device->SetRasterState(device->CreateRasterState(GfxRasterState(kCullOff, 0, 0.0f)));
        device->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
        device->SetViewMatrix(Matrix4x4f(Matrix4x4f::IdentityTag{}));
        return true;
    }

    // What a render loop does on the main thread: collect the values, bind, draw.
    void Frame()
    {
        device->BeginFrame();
        device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
        DrawIndexValues source;
        const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
        const VertexStreamSource stream{triangle, 8};
        for (int i = 0; i < kDraws; ++i)
        {
            source.draw = i;
            // Every draw overwrites the same values buffer, so the device must be done with the
            // previous draw's contents by the time its calls return, even when the render thread
            // executes them later.
            output.params->CollectValues(source, values.data(), nullptr, nullptr);
            GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
            stages[kGpuProgramVertex] = GpuProgramStageBinding{program, output.params, values.data()};
            // The cast is unchecked: whatever Start puts in device must derive from
            // GfxThreadableDevice.
            static_cast<GfxThreadableDevice*>(device)->SetShadersThreadable(stages);
            device->DrawBuffers(nullptr, &stream, 1, &range, 1, positions, *output.channels);
        }
        device->EndFrame();
        device->FinishRendering();
    }

    // Takes things down in the reverse of their dependence: the objects made through the device,
    // then the device, then the framebuffer, and the context last.
    void Stop()
    {
        if (device != nullptr)
        {
            device->DeleteVertexBuffer(triangle);
            device->DestroyGpuProgram(program);
            // Cleared before the delete so that the global pointer does not outlive the device.
            if (alone)
                SetRealGfxDevice(nullptr);
            ZentuDelete(device, kMemGfxDevice);
        }
        // GL calls act on the context current on the calling thread, so this thread takes it back
        // before deleting the framebuffer; the render thread may have been using it.
        AcquireMainGLContext();
        DestroyGLDisplayFramebuffer(display);
        SetMainDisplayFramebuffer(0, 0, 0);
        GpuProgramParameterTable::SetNameResolver(nullptr);
        DestroyTextureIdMap();
        DestroyMainGLContext();
    }
};

void RunFrames(benchmark::State& state, bool threaded)
{
    MesaFrame frame;
    if (!frame.Start(threaded))
    {
        // A failed Start returns early without undoing its steps, so they are undone here before
        // the benchmark is skipped.
        frame.Stop();
        state.SkipWithError("no EGL display or no program");
        return;
    }
    for (auto _ : state)
        frame.Frame();
    state.SetItemsProcessed(state.iterations() * kDraws);
    frame.Stop();
}

void BM_MesaFrameThreaded(benchmark::State& state)
{
    RunFrames(state, true);
}
BENCHMARK(BM_MesaFrameThreaded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MesaFrameDirectPeer(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(BM_MesaFrameDirectPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

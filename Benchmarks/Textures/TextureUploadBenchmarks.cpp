// Texture uploads through the OpenGL ES device on Mesa (llvmpipe), beside the raw GL peer in the same
// run:
//   - UploadTexture (forced creation) of a mip-mapped 1024 x 1024 RGBA32 texture beside a new
//     texture made with glTexStorage2D and its 11 levels sent with glTexSubImage2D;
//   - 1,000 small textures queued as the loading thread queues them and uploaded by the main thread's
//     batch; the 1 ms sleep each queued texture costs the loading thread is measured on its own.
// Every iteration ends with glFinish, so the driver's copy is inside both sides. Skips without EGL.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <thread>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
constexpr int kSide = 1024;
constexpr int kSmallTextures = 1000;

bool Start()
{
    static const bool started = []
    {
        if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
            return false;
        CreateTextureIdMap();
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
        GfxDevice* device = CreateGfxDeviceGLES(4);
        if (device == nullptr)
            return false;
        SetGfxDevice(device);
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses});
        return true;
    }();
    return started;
}

Texture2D* NewTexture(int side, bool mipMaps)
{
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(side, side, kTexFormatRGBA32, mipMaps ? uint32_t(Texture2D::kMipMaps) : 0u, 1, -1, nullptr);
    SharedTextureData* data = texture->GetSharedTextureData();
    for (size_t i = 0; i < data->GetDataSize(); ++i)
        data->GetData()[i] = uint8_t(i * 31);
    return texture;
}

void BM_UploadTexture_Device(benchmark::State& state)
{
    if (!Start())
        return state.SkipWithError("no EGL context");
    Texture2D* texture = NewTexture(kSide, true);
    for (auto _ : state)
    {
        texture->UploadTexture(true);
        glFinish();
    }
    DeleteObject(texture);
}
BENCHMARK(BM_UploadTexture_Device)->Unit(benchmark::kMillisecond);

void BM_UploadTexture_RawGLPeer(benchmark::State& state)
{
    if (!Start())
        return state.SkipWithError("no EGL context");
    std::vector<uint8_t> pixels(ComputeFullMipChainSize(kSide, kSide, kTexFormatRGBA32));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 31);
    const int levels = CalculateMipMapCount(kSide, kSide, 1);
    for (auto _ : state)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, kSide, kSide);
        const uint8_t* level = pixels.data();
        for (int mip = 0; mip < levels; ++mip)
        {
            const int side = std::max(1, kSide >> mip);
            glTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, level);
            level += size_t(side) * side * 4;
        }
        glFinish();
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &name);
    }
}
BENCHMARK(BM_UploadTexture_RawGLPeer)->Unit(benchmark::kMillisecond);

// A loading thread queues 1,000 16 x 16 textures while the main thread drains the queue.
void BM_LoadThroughPendingQueue(benchmark::State& state)
{
    if (!Start())
        return state.SkipWithError("no EGL context");
    std::vector<Texture2D*> textures;
    for (int i = 0; i < kSmallTextures; ++i)
        textures.push_back(NewTexture(16, true));
    for (auto _ : state)
    {
        bool done = false;
        std::thread loader(
            [&]
            {
                for (Texture2D* texture : textures)
                    texture->AwakeOnLoadingThread();
                __atomic_store_n(&done, true, __ATOMIC_RELEASE);
            });
        while (!__atomic_load_n(&done, __ATOMIC_ACQUIRE))
            Texture2D::UploadPendingTextures();
        loader.join();
        Texture2D::UploadPendingTextures();
        glFinish();
    }
    for (Texture2D* texture : textures)
        DeleteObject(texture);
}
BENCHMARK(BM_LoadThroughPendingQueue)->Unit(benchmark::kMillisecond)->Iterations(3);

// The part of the above that is the loading thread's 1 ms pause per texture.
void BM_LoadingThreadSleeps(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < kSmallTextures; ++i)
            SleepSeconds(0.001);
}
BENCHMARK(BM_LoadingThreadSleeps)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

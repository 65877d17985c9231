/*
 * Turns a selected rendering interface number into a renderer, creation flags and finally a
 * device, then derives capability data that also depends on machine memory. Device and client
 * makers, reload hooks and the threaded request live in file-level variables, so they must be
 * stored before InitializeGfxDevice or ReloadGfxResources reads them. The flag and memory-sum
 * helpers work from their arguments alone, and InitializeGfxDevice joins them with the stored
 * state. Reload and invalidation are separate entry points that creation does not call.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
int s_SelectedRenderingAPI;
// 0 automatic, 1 force threaded, 2 force unthreaded. Start-up resets it, so only the automatic
// rule applies.
int s_ThreadingOverride;
// Static storage starts zeroed, so a null entry means that nothing has registered for it; creation
// tests for null before calling.
RealGfxDeviceCreator s_RealCreators[kRealGfxDeviceFamilyCount];
GfxDeviceClientCreator s_ClientCreator;
GfxReloadHooks s_ReloadHooks;
bool s_ThreadedRequested;

// The renderers that may run behind a render thread; none of this engine's is among them.
bool RendererMayRunThreaded(GfxRenderer renderer)
{
    switch (int(renderer))
    {
    case 0: case 1: case 2: case 6: case 12: case 13: case 14: case 18: case 20:
        return true;
    default:
        return false;
    }
}
} // namespace

void SetSelectedRenderingAPI(int api)
{
    s_SelectedRenderingAPI = api;
}

int GetSelectedRenderingAPI()
{
    return s_SelectedRenderingAPI;
}

void RegisterRealGfxDeviceCreator(RealGfxDeviceFamily family, RealGfxDeviceCreator creator)
{
    s_RealCreators[family] = creator;
}

void RegisterGfxDeviceClientCreator(GfxDeviceClientCreator creator)
{
    s_ClientCreator = creator;
}

GfxRenderer GetRendererForRenderingAPI(int api)
{
    switch (api)
    {
    case kRenderingAPIOpenGLES2:
        return kGfxRendererOpenGLES2;
    case kRenderingAPIOpenGLES3:
        return kGfxRendererOpenGLES3;
    case kRenderingAPIMetal:
        return kGfxRendererMetal;
    default:
        return kGfxRendererNone;
    }
}

bool ComputeGfxThreadingWish(int threadingOverride, int processorCount, bool interactive)
{
    // An override of 1 wins even on one processor or without interaction. With 0, four processors
    // and an interactive player give true; with 2 the same machine gives false.
    if (threadingOverride == 1)
        return true;
    return processorCount > 1 && interactive && threadingOverride != 2;
}

uint32_t ChooseGfxCreationFlags(GfxRenderer renderer, bool threadingWish, int threadingOverride)
{
    const uint32_t wish = threadingWish ? uint32_t(kGfxCreateThreaded) : 0u;
    // The wish bit stays beside the direct bit, but CreateDeviceWithClient tests direct first.
    // Renderer 11 with a wish gives 1 | 4 = 5, which still makes the real device alone.
    if (!RendererMayRunThreaded(renderer))
        return wish | kGfxCreateDirect;
    return threadingOverride == 0 ? (wish | kGfxCreateDirect) : wish;
}

GfxDevice* CreateRealGfxDevice(GfxRenderer renderer, uint32_t)
{
    const int kGLESDeviceLevel = 4;
    RealGfxDeviceCreator creator = nullptr;
    switch (renderer)
    {
    case kGfxRendererOpenGLES2:
    case kGfxRendererOpenGLES3:
    case kGfxRendererOpenGLCore:
        creator = s_RealCreators[kRealGfxDeviceOpenGLES];
        break;
    case kGfxRendererMetal:
        creator = s_RealCreators[kRealGfxDeviceMetal];
        break;
    default:
        return nullptr;
    }
    return creator != nullptr ? creator(renderer, kGLESDeviceLevel) : nullptr;
}

GfxDevice* CreateDeviceWithClient(GfxRenderer renderer, uint32_t flags)
{
    if (flags & kGfxCreateDirect)
        return CreateRealGfxDevice(renderer, flags & kGfxCreatePassThrough);

    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    PrintToConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    // The mode is set before the client is made, so code run by the creator already finds it in
    // place; a null result puts it back to none below.
    SetGfxThreadingMode(threaded ? kGfxThreadingThreaded : kGfxThreadingClientOnly);
    GfxDevice* client = nullptr;
    if (s_ClientCreator != nullptr)
        client = s_ClientCreator(renderer, flags);
    else
        ErrorString("GfxDevice: no device client is available");
    if (client == nullptr)
        SetGfxThreadingMode(kGfxThreadingNone);
    return client;
}

void UpdateDeferredRenderingCaps(GraphicsCaps& caps, int physicalMemoryMB)
{
    // Zero means unknown and passes, so a failed memory query does not switch deferred rendering
    // off; 449 fails and 450 passes.
    const bool enoughMemory = physicalMemoryMB >= 450 || physicalMemoryMB == 0;
    caps.supportsLegacyDeferred = caps.shaderLevel >= 30 && caps.hasRenderTextures &&
                                  caps.renderTextureFormatSupported[1] && caps.hasDepthStencilFormatTextures &&
                                  caps.hasPackedDepthStencilRenderbuffer && enoughMemory;
    // Four G-buffer targets at once, read back as textures: OpenGL ES 2.0 has neither.
    caps.supportsDeferredShading = caps.supportsLegacyDeferred && !caps.levelIsES2 && caps.maxMRTs >= 4;
}

int PhysicalMemoryMBFromPageCounts(const char* meminfo)
{
    static const char* const kCounted[] = {"MemFree:", "Active:", "Inactive:", "Unevictable:"};
    unsigned long long kilobytes = 0;
    for (const char* line = meminfo; line != nullptr && *line != '\0';)
    {
        for (const char* name : kCounted)
        {
            const size_t length = std::strlen(name);
            // The match is made at the line start and includes the colon, so "Active:" takes
            // neither "Inactive:" nor "Active(anon):" lines, which would otherwise be counted
            // twice.
            if (std::strncmp(line, name, length) == 0)
                kilobytes += std::strtoull(line + length, nullptr, 10);
        }
        line = std::strchr(line, '\n');
        if (line != nullptr)
            ++line;
    }
    // The counts are in kB: 204800 free plus 102400 active is 307200, which gives 300 MB; a sum
    // under 1024 rounds down to 0.
    return int(kilobytes / 1024ull);
}

namespace
{
int ReadPhysicalMemoryMB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // Widening before the multiplication keeps it from overflowing a 32-bit long: 1048576 pages of
    // 4096 bytes are 4 GiB, giving 4096.
    if (pages > 0 && pageSize > 0)
        return int((unsigned long long)pages * (unsigned long long)pageSize / (1024ull * 1024ull));
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr)
        return 0;
    char text[8192];
    // One byte is held back for the terminator that the parser's string functions need; text past
    // 8191 bytes is not read.
    const size_t length = std::fread(text, 1, sizeof(text) - 1, file);
    std::fclose(file);
    text[length] = '\0';
    return PhysicalMemoryMBFromPageCounts(text);
}
} // namespace

int GetPhysicalMemoryMB()
{
    // Kept once known; a query that failed is asked again next time.
    static std::atomic<int> s_MemoryMB{0};
    // Two threads may both find 0 and query; relaxed order is enough because no other data is
    // published with the value.
    int memoryMB = s_MemoryMB.load(std::memory_order_relaxed);
    if (memoryMB == 0)
    {
        memoryMB = ReadPhysicalMemoryMB();
        s_MemoryMB.store(memoryMB, std::memory_order_relaxed);
    }
    return memoryMB;
}

bool InitializeGfxDevice()
{
    GetGlobalCallbacks().beforeGfxDeviceInitialized.Invoke();

    s_ThreadingOverride = 0;
    const bool threadingWish = ComputeGfxThreadingWish(s_ThreadingOverride, GetProcessorCount(), IsInteractiveMode());
    const GfxRenderer renderer = GetRendererForRenderingAPI(GetSelectedRenderingAPI());
    uint32_t flags = ChooseGfxCreationFlags(renderer, threadingWish, s_ThreadingOverride);
    // Replacing the flags, not adding to them, drops the direct bit, which would otherwise win
    // over the client.
    if (s_ThreadedRequested && s_ClientCreator != nullptr && renderer != kGfxRendererNone)
        flags = kGfxCreateThreaded;

    GfxDevice* device = CreateDeviceWithClient(renderer, flags);
    SetGfxDevice(device);

    // These steps also run when no device was made; the stored null and the false result report
    // that.
    UpdateDeferredRenderingCaps(GetGraphicsCaps(), GetPhysicalMemoryMB());
    CreateTextureIdMap();
    return device != nullptr;
}

void RequestThreadedGfxDevice(bool threaded)
{
    s_ThreadedRequested = threaded;
}

GfxReloadHooks& GetGfxReloadHooks()
{
    return s_ReloadHooks;
}

void ReloadGfxResources(uint32_t flags)
{
    if ((flags & kGfxReloadTextures) && s_ReloadHooks.reuploadAllTextures != nullptr)
        s_ReloadHooks.reuploadAllTextures();
    if ((flags & kGfxReloadShaders) && s_ReloadHooks.reloadAllShaders != nullptr)
        s_ReloadHooks.reloadAllShaders();
    if ((flags & kGfxReloadReleaseRenderTextures) && s_ReloadHooks.releaseAllRenderTextures != nullptr)
        s_ReloadHooks.releaseAllRenderTextures();
}

void InvalidateAllCachedGraphicsData()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    // The objects are gathered into a temporary array first, so the loop walks that array and not
    // the registry.
    CollectObjectsOfClass(kClassObject, objects, false);
    for (Object* object : objects)
        object->InvalidateCachedGraphicsData();
}

#pragma once
// Device creation at start-up and the resource reload after a device loss.
//
// InitializeGfxDevice is called once, on the main thread, by the application shell's graphics
// initialisation after it selected the rendering interface and before the player's graphics
// initialisation. It makes exactly one device, directly: none of the renderers this engine drives
// may run behind a render thread, so the recording client is never put in front of it. The backends
// register how they are made (RegisterRealGfxDeviceCreator) from their start-up code; the device
// layer cannot see them otherwise.
//
// Main thread, before any other thread uses the device.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
struct GraphicsCaps;

// The rendering interface the shell selected (2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal); the shell
// stores it before InitializeGfxDevice. 0 until then.
enum RenderingAPI
{
    kRenderingAPIOpenGLES2 = 2,
    kRenderingAPIOpenGLES3 = 3,
    kRenderingAPIMetal = 4,
};
void SetSelectedRenderingAPI(int api);
int GetSelectedRenderingAPI();

// Creation flags of CreateDeviceWithClient.
enum GfxCreationFlags : uint32_t
{
    kGfxCreateThreaded = 1,      // the client records, a render thread executes
    kGfxCreatePassThrough = 2,   // handed to the real device's creation, read by none
    kGfxCreateDirect = 4,        // the real device alone, no client
    kGfxCreateClientOnly = 8,    // a client without any real device
    kGfxCreateNoRenderThread = 16, // with threaded: made through the worker, no render thread started
};

// Makes a real device of one family: OpenGL ES for renderers 8, 11 and 17 (called with level 4), or
// Metal for 16. Null when the backend cannot start.
typedef GfxDevice* (*RealGfxDeviceCreator)(GfxRenderer renderer, int level);
enum RealGfxDeviceFamily
{
    kRealGfxDeviceOpenGLES,
    kRealGfxDeviceMetal,
    kRealGfxDeviceFamilyCount
};
void RegisterRealGfxDeviceCreator(RealGfxDeviceFamily family, RealGfxDeviceCreator creator);

// Puts a recording client in front of a real device (or none with kGfxCreateClientOnly): allocates
// and constructs it, has its worker make the real device and attaches it. Null on failure, having
// destroyed what it made. Registered by the threaded client; not registered, no client is made.
typedef GfxDevice* (*GfxDeviceClientCreator)(GfxRenderer renderer, uint32_t flags);
void RegisterGfxDeviceClientCreator(GfxDeviceClientCreator creator);

// Runs the callbacks registered for the moment before device creation, creates the device for the
// selected interface, stores it as the main-thread device (null when none was made), recomputes the
// deferred-rendering summary of GraphicsCaps and creates the texture-id map. True when a device was
// created.
bool InitializeGfxDevice();
// The player's choice of the threaded path: when set and a client is registered, InitializeGfxDevice
// puts the recording client with its render thread in front of the real device instead of making the
// real device alone. Off by default.
void RequestThreadedGfxDevice(bool threaded);
// 2 -> 8, 3 -> 11, 4 -> 16, anything else -> 4 (no device).
GfxRenderer GetRendererForRenderingAPI(int api);
// The threading wish: forced by the override (1 threaded, 2 unthreaded), else more than one
// processor and an interactive player.
bool ComputeGfxThreadingWish(int threadingOverride, int processorCount, bool interactive);
// The creation flags for a renderer: only the renderers that may run behind a render thread (none of
// 8, 11, 16 and 4) drop the direct bit.
uint32_t ChooseGfxCreationFlags(GfxRenderer renderer, bool threadingWish, int threadingOverride);
// The main-thread device for the flags: the real device alone with kGfxCreateDirect, else a client.
GfxDevice* CreateDeviceWithClient(GfxRenderer renderer, uint32_t flags);
// A new real device for the renderer, or null (unknown renderer or failed backend).
GfxDevice* CreateRealGfxDevice(GfxRenderer renderer, uint32_t flags);
// The legacy-deferred summary: shader level >= 30, render textures, render-texture format 1, depth-
// stencil textures and packed depth-stencil buffers, and at least 450 MB of memory (0 = unknown).
// Deferred shading also needs four render targets and a level above OpenGL ES 2.0.
void UpdateDeferredRenderingCaps(GraphicsCaps& caps, int physicalMemoryMB);
// The machine's memory in MB, kept once known; 0 when unknown. When the system cannot tell its total,
// the free, active, inactive and unevictable pages of /proc/meminfo stand in for it.
int GetPhysicalMemoryMB();
// Those pages of a /proc/meminfo text, in MB.
int PhysicalMemoryMBFromPageCounts(const char* meminfo);

// What ReloadGfxResources does, in this order, by flag bit.
enum GfxReloadFlags : uint32_t
{
    kGfxReloadTextures = 16,             // re-upload every texture
    kGfxReloadShaders = 4,               // reload the GPU programs of every shader
    kGfxReloadReleaseRenderTextures = 2, // back buffer active, every render texture released
    kGfxReloadAll = kGfxReloadTextures | kGfxReloadShaders | kGfxReloadReleaseRenderTextures,
};
// The texture, shader and render-texture modules fill these at start-up; an empty one is skipped.
struct GfxReloadHooks
{
    void (*reuploadAllTextures)();
    void (*reloadAllShaders)();
    void (*releaseAllRenderTextures)();
};
GfxReloadHooks& GetGfxReloadHooks();
void ReloadGfxResources(uint32_t flags);
// After a context loss: every loaded object drops the device resources it caches
// (Object::InvalidateCachedGraphicsData) and makes them again when next needed. Main thread.
void InvalidateAllCachedGraphicsData();

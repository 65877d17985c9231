#pragma once
// The display surface records: what one display (the main screen or an external one) renders through.
// The API-independent head holds the engine's render-surface records and the sizes and flags; the
// GLES and Metal records add the platform objects. A display connection (DisplayManager.h) allocates
// one zero-filled, fills its layer and context or device, and drives it through the per-API functions
// of DisplaySurfaceFunctions (GlesHelper.h, MetalHelper.h); they build, rebuild, present and free
// everything the record references.
//
// A display renders straight into its screen buffer, or into an off-screen target when the rendering
// size differs from the screen, when anti-aliasing is on, or when the target must be readable as a
// pixel buffer; at present the target is resolved and copied to the screen.
//
// Main thread only.
#include <cstddef>
#include <cstdint>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace host
{
struct HostView;
}
struct VideoTextureCache;
struct VideoTexture;
struct VideoPixelBuffer;

enum DisplayRenderingAPI : int32_t
{
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};

// What recreateSurface is asked for (six 32-bit integers in this order; render plug-ins receive it).
struct RenderingSurfaceParams
{
    int32_t sampleCount;       // 0 or 1: no anti-aliasing
    int32_t width;             // 0 or less: the screen's own width
    int32_t height;            // 0 or less: the screen's own height
    int32_t sRGB;              // sRGB colour targets (Metal only)
    int32_t noDepthAndStencil; // no depth and stencil buffer (GLES only)
    int32_t cvBackedTarget;    // the off-screen target is backed by a pixel buffer
};
static_assert(sizeof(RenderingSurfaceParams) == 24, "six 32-bit integers");

struct ZentuDisplaySurfaceBase
{
    RenderSurfaceBase* renderColorBuffer; // what the engine renders into
    RenderSurfaceBase* renderDepthBuffer;
    RenderSurfaceBase* systemColorBuffer; // the screen's colour, only while an off-screen target exists
    RenderSurfaceBase* systemDepthBuffer; // paired with it, no storage
    VideoTextureCache* cvTextureCache;    // while the off-screen target is backed by a pixel buffer
    VideoTexture* cvTextureCacheTexture;
    VideoPixelBuffer* cvImageBuffer;
    uint32_t targetWidth, targetHeight;
    uint32_t screenWidth, screenHeight;
    int32_t sampleCount; // below 2: none
    int32_t cvBackedTarget;
    int32_t sRGB;
    int32_t noDepthAndStencil;
    int32_t screenshotSource; // a pending screenshot may be taken from this display
    int32_t api;              // DisplayRenderingAPI
};

// The GLES layer of a display's view: the view whose pixel size the screen renderbuffer takes, and
// what was last presented on it.
struct GLESDisplayLayer
{
    host::HostView* view;
    bool opaque;
    bool retainedBacking;
    uint32_t colorFormat; // GL_RGBA8_OES
    uint64_t presentCount;
};

struct ZentuDisplaySurfaceGLES : ZentuDisplaySurfaceBase
{
    GLESDisplayLayer* layer;
    void* context; // the display's GL context
    uint32_t screenFramebuffer;
    uint32_t screenRenderbuffer; // its storage is the layer
    uint32_t targetFramebuffer;  // 0 when no off-screen target
    uint32_t targetColorRT;
    uint32_t msaaFramebuffer; // 0 when no anti-aliasing
    uint32_t msaaRenderbuffer;
    RenderSurfaceBase* resolveTargetBuffer; // targetColorRT, only when both msaa and target exist
    uint32_t depthRenderbuffer;             // 0 when none
    uint32_t colorInternalFormat;
    uint32_t depthInternalFormat;
};

struct ZentuDisplaySurfaceMTL : ZentuDisplaySurfaceBase
{
    mtl::Layer* layer; // the records hold plain references: the functions retain and release them
    mtl::Device* device;
    mtl::CommandQueue* commandQueue;
    mtl::Drawable* drawable; // from frame start to frame end
    mtl::Texture* drawableTexture;
    mtl::Texture* targetColorRT;
    mtl::Texture* targetAAColorRT;
    mtl::Texture* depthTexture;
    mtl::Texture* stencilTexture;
    uint32_t pixelFormat; // BGRA8Unorm (80) or BGRA8Unorm_sRGB (81)
    uint32_t spare;
};

// The per-API functions over a record (each takes the record by its head).
struct DisplaySurfaceFunctions
{
    void (*buildScreenBuffer)(ZentuDisplaySurfaceBase*);
    void (*releaseScreenBuffer)(ZentuDisplaySurfaceBase*);
    void (*buildTargetBuffers)(ZentuDisplaySurfaceBase*);
    void (*releaseTargetBuffers)(ZentuDisplaySurfaceBase*);
    void (*buildDepthBuffer)(ZentuDisplaySurfaceBase*);
    void (*releaseDepthBuffer)(ZentuDisplaySurfaceBase*);
    void (*wrapEngineBuffers)(ZentuDisplaySurfaceBase*);
    void (*releaseEngineBuffers)(ZentuDisplaySurfaceBase*);
    void (*beginDisplayFrame)(ZentuDisplaySurfaceBase*);
    void (*endDisplayFrame)(ZentuDisplaySurfaceBase*);
    void (*preparePresent)(ZentuDisplaySurfaceBase*);
    void (*presentScreen)(ZentuDisplaySurfaceBase*);
    // The screen part exists (GLES: a screen framebuffer; Metal: a drawable texture held).
    bool (*hasScreenBuffer)(const ZentuDisplaySurfaceBase*);
    // The record is set up for rendering (GLES: a screen framebuffer; Metal: a layer).
    bool (*isSetUp)(const ZentuDisplaySurfaceBase*);
};

// The functions of an API; the GLES ones for both GLES versions.
const DisplaySurfaceFunctions& GetDisplaySurfaceFunctions(int32_t api);
// Tests replace an API's functions to watch what a connection rebuilds; null restores the real ones.
void OverrideDisplaySurfaceFunctions(int32_t api, const DisplaySurfaceFunctions* functions);

// An off-screen target is needed: another size than the screen, or a pixel-buffer-backed target.
inline bool NeedsOffscreenTarget(const ZentuDisplaySurfaceBase& s)
{
    return s.targetWidth != s.screenWidth || s.targetHeight != s.screenHeight || s.cvBackedTarget != 0;
}

// Process-wide capabilities of the display surfaces, set once when graphics are initialised.
struct DisplaySurfaceCapabilities
{
    bool discardSupported;
    bool msaaSupported;
    bool packedDepthStencilSupported;
};
DisplaySurfaceCapabilities& GetDisplaySurfaceCapabilities();

// The record handed to the application's present callback once per frame: the player's frame timing
// and the GLES device's frame statistics, in this layout (the receiver does not read it).
struct ZentuFrameStats
{
    uint64_t timing[9];
    int32_t counts0[2];
    uint64_t value0;
    int32_t counts1[3];
    uint64_t value1;
    int32_t counts2[8];
};
static_assert(offsetof(ZentuFrameStats, counts0) == 72, "nine 64-bit values first");
static_assert(offsetof(ZentuFrameStats, value0) == 80, "then two 32-bit values");
static_assert(offsetof(ZentuFrameStats, counts1) == 88, "then one 64-bit value");
static_assert(offsetof(ZentuFrameStats, value1) == 104, "then three 32-bit values, padded");
static_assert(offsetof(ZentuFrameStats, counts2) == 112, "then one 64-bit value");
static_assert(sizeof(ZentuFrameStats) == 144, "eight 32-bit values last");

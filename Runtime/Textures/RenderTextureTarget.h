#pragma once
// What code that renders into textures (cameras first) needs of a render texture: its size and
// anti-aliasing, its device surfaces, creation on demand, release, and making it (or a set of surfaces)
// the active render target. RenderTexture (ID 84) derives from RenderTextureTarget, installs its resolver
// when its class is attached and calls NotifyRenderSurfaceReleasing for each surface it destroys; tests
// may install targets of their own.
//
// Main thread (the thread that drives the device).
#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/PPtr.h"

class RenderTexture;
// Gives PPtr<RenderTexture> its class ID and stored type name without the whole class.
ZENTU_OBJECT_CLASS_TRAITS(RenderTexture)

class RenderTextureTarget
{
public:
    virtual ~RenderTextureTarget() = default;
    virtual int GetTargetInstanceID() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Samples per pixel, 1 without multisampling.
    virtual int GetAntiAliasing() const = 0;
    // 2 two-dimensional, 3 volume (never bound), 4 cube.
    virtual int GetTargetDimension() const { return 2; }
    // Levels of the colour surface's mip chain (1 without one).
    virtual int GetTargetMipCount() const { return 1; }
    // Resolves multisampled colour into what is sampled; nothing when there is nothing to resolve.
    virtual void ResolveAntiAliasedSurface() {}
    // Null until created.
    virtual RenderSurfaceBase* GetColorSurface() const = 0;
    virtual RenderSurfaceBase* GetDepthSurface() const = 0;
    // Creates the device surfaces when they do not exist; false when they cannot be made.
    virtual bool CreateIfNeeded() = 0;
    // Destroys the device surfaces (each announced through NotifyRenderSurfaceReleasing first).
    virtual void Release() = 0;
};

// The target with the instance ID, or null (always null until a resolver is installed).
typedef RenderTextureTarget* (*RenderTextureTargetResolver)(int instanceID);
void SetRenderTextureTargetResolver(RenderTextureTargetResolver resolver);
RenderTextureTarget* ResolveRenderTextureTarget(int instanceID);

// Render textures are usable on this device (GraphicsCaps::hasRenderTextures).
bool RenderTexturesSupported();

// Binding flags (bit values) of SetActiveRenderTexture and SetRenderTargets.
enum RenderTargetFlags : uint32_t
{
    kRenderTargetKeepViewport = 1,
    kRenderTargetPassThrough2 = 2, // device setup flag 8
    kRenderTargetDontLoadColor = 4,
    kRenderTargetDontLoadDepth = 8, // also resolves an anti-aliased target bound again
    kRenderTargetPassThrough16 = 16,
};

// Render textures may be created and bound now (installed by the render texture class; without it,
// whether the device supports them).
typedef bool (*RenderTexturesUsableQuery)();
void SetRenderTexturesUsableQuery(RenderTexturesUsableQuery query);

// Makes the texture's surfaces the device's render targets (creating them if needed); null, or a
// texture that cannot be made, selects the back buffer. mipLevel and face (-1: no face) are passed on.
// False when nothing was bound.
bool SetActiveRenderTexture(RenderTextureTarget* target, int mipLevel = 0, int face = -1, uint32_t flags = 0);
// Makes the given surfaces the render targets; `owner` is the texture they belong to, null for the back
// buffer's or foreign surfaces. Null surfaces mean the back buffer's. count is clamped to 1..8.
bool SetActiveRenderSurfaces(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                             RenderTextureTarget* owner, int mipLevel = 0, int face = -1, uint32_t flags = 0);
// The general form: one owner per colour slot (null entries allowed). Resolves anti-aliased targets
// that are switched away from, applies the load actions of the flags, sets the viewport (unless flag
// 1) and the projection flip, and records the owners. False, binding nothing, for a volume texture.
bool SetRenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                      RenderTextureTarget* const* owners, int mipLevel, int face, uint32_t flags);
// The texture in the first active slot, null for the back buffer or surfaces without an owner.
RenderTextureTarget* GetActiveRenderTexture();
// The texture recorded for a colour slot (0..7), null for the back buffer or an unused slot.
RenderTextureTarget* GetActiveRenderTexture(int slot);
// The cube face (or array slice) of the last binding, negative for none.
int GetActiveRenderTargetFace();
// Clears every active slot (a released texture must not stay recorded as active).
void ClearActiveRenderTextures();

// The current camera's pixel rectangle rounded to whole pixels: the back buffer's viewport and the size
// of temporary buffers asked for "camera size". The camera module installs it; false without a camera.
typedef bool (*CurrentCameraRectQuery)(RectInt& rect, bool requireRendering);
void SetCurrentCameraRectQuery(CurrentCameraRectQuery query);
bool GetCurrentCameraRect(RectInt& rect, bool requireRendering);

// Called by a render texture just before it destroys one of its device surfaces, so that whoever still
// renders into the surface can let go of it (the camera module installs its listener at start-up).
typedef void (*RenderSurfaceReleasingListener)(RenderSurfaceBase* surface);
void SetRenderSurfaceReleasingListener(RenderSurfaceReleasingListener listener);
void NotifyRenderSurfaceReleasing(RenderSurfaceBase* surface);

#pragma once
// What code that renders into textures (cameras first) needs of a render texture, before the render
// texture class exists: its size and anti-aliasing, its device surfaces, creation on demand, release,
// and making it (or a set of surfaces) the active render target. The render texture class (ID 84)
// will derive from RenderTextureTarget, install its resolver and call NotifyRenderSurfaceReleasing for
// each surface it destroys; until then no instance ID resolves, and tests install their own targets.
//
// Main thread (the thread that drives the device).
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/PPtr.h"

class RenderTexture;
// Gives PPtr<RenderTexture> its class ID and stored type name; the class itself comes later.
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

// Makes the texture's surfaces the device's render targets (creating them if needed); null selects the
// back buffer. mipLevel and face (-1: all faces) are passed to the device.
void SetActiveRenderTexture(RenderTextureTarget* target, int mipLevel = 0, int face = -1);
// Makes the given surfaces the render targets; `owner` is the texture they belong to, null for the back
// buffer's or foreign surfaces. count is clamped to 0..kMaxColorRenderTargets.
void SetActiveRenderSurfaces(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                             RenderTextureTarget* owner, int mipLevel = 0, int face = -1);
// The texture made active last, null for the back buffer or surfaces without an owner.
RenderTextureTarget* GetActiveRenderTexture();

// Called by a render texture just before it destroys one of its device surfaces, so that whoever still
// renders into the surface can let go of it (the camera module installs its listener at start-up).
typedef void (*RenderSurfaceReleasingListener)(RenderSurfaceBase* surface);
void SetRenderSurfaceReleasingListener(RenderSurfaceReleasingListener listener);
void NotifyRenderSurfaceReleasing(RenderSurfaceBase* surface);

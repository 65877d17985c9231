/*
 * Lets tests see what render textures ask of the graphics device. The device notes each call in a
 * vector, in call order; surface creation and bindings also go on to GfxDevice, while resolves,
 * discards and grabs end at the record. The scope object installs the device and widens the global
 * capabilities, then undoes both. NewRenderTexture makes the objects that tests use inside such a
 * scope.
 */
#include "Tests/Runtime/Textures/RenderTextureTestSupport.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"

RenderSurfaceBase* RenderTargetRecordingDevice::CreateRenderColorSurface(TextureID texture, int width, int height,
                                                                         int samples, int depth, int dimension,
                                                                         int colorFormat, uint32_t flags)
{
    surfaces.push_back({true, texture, width, height, samples, dimension, colorFormat, flags});
    return GfxDevice::CreateRenderColorSurface(texture, width, height, samples, depth, dimension, colorFormat, flags);
}

RenderSurfaceBase* RenderTargetRecordingDevice::CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                                         int samples, int dimension, int depthFormat,
                                                                         uint32_t flags)
{
    // The attempt is recorded before the failure switch is looked at, so a refused depth surface
    // still shows up in surfaces.
    surfaces.push_back({false, texture, width, height, samples, dimension, depthFormat, flags});
    if (failDepthSurfaces)
        return nullptr;
    return GfxDevice::CreateRenderDepthSurface(texture, width, height, samples, dimension, depthFormat, flags);
}

void RenderTargetRecordingDevice::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase*)
{
    resolved.push_back(source);
}

void RenderTargetRecordingDevice::DiscardContents(RenderSurfaceBase* surface)
{
    discarded.push_back(surface);
}

void RenderTargetRecordingDevice::GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int x, int y, int width,
                                                        int height)
{
    grabs.push_back({x, y, width, height});
}

void RenderTargetRecordingDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    bindings.push_back(setup);
    GfxDevice::SetRenderTargets(setup);
}

ScopedRenderTargetDevice::ScopedRenderTargetDevice()
    : m_Device(ZentuNew<RenderTargetRecordingDevice>(kMemGfxDevice)), m_SavedCaps(GetGraphicsCaps())
{
    // m_SavedCaps was copied in the initialiser list, before the changes below, so the destructor
    // can put back the values found at entry.
    SetGfxDevice(m_Device);
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderTextures = true;
    // Size tests lean on this limit: 8192 has to be halved to fit, and 5000 is too large.
    caps.maxRenderTextureSize = 4096;
    for (bool& supported : caps.renderTextureFormatSupported)
        supported = true;
    caps.npotRenderTextureLevel = 2;
    caps.hasRenderTextureMipMaps = true;
    caps.hasDepthTextures = true;
    caps.hasNativeShadowMaps = true;
    caps.hasRenderToCubemap = true;
    caps.has3DTextures = true;
    caps.hasVolumeRenderTextures = true;
    // A request for 8 samples is therefore cut to 4.
    caps.maxRenderTextureSamples = 4;
    RenderTexture::SetTemporarilyEnabled(true);
}

ScopedRenderTargetDevice::~ScopedRenderTargetDevice()
{
    RenderTexture::SetTemporarilyEnabled(false);
    GetGraphicsCaps() = m_SavedCaps;
    SetGfxDevice(nullptr);
}

RenderTexture* NewRenderTexture(int width, int height, bool awake)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(ProduceObject(kClassRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    // Reset comes before the setters because it would otherwise overwrite the size given by the
    // caller.
    texture->Reset();
    texture->SetWidth(width);
    texture->SetHeight(height);
    // With awake false the caller can set more fields first and then call Awake itself, or see
    // values that Awake would repair.
    if (awake)
        texture->Awake(kAwakeAddedFromCode);
    return texture;
}

#include "Runtime/Textures/RenderTextureTarget.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
RenderTextureTargetResolver s_TargetResolver = nullptr;
RenderSurfaceReleasingListener s_ReleasingListener = nullptr;
RenderTextureTarget* s_ActiveRenderTexture = nullptr;
} // namespace

void SetRenderTextureTargetResolver(RenderTextureTargetResolver resolver)
{
    s_TargetResolver = resolver;
    s_ActiveRenderTexture = nullptr;
}

RenderTextureTarget* ResolveRenderTextureTarget(int instanceID)
{
    if (instanceID == 0 || s_TargetResolver == nullptr)
        return nullptr;
    return s_TargetResolver(instanceID);
}

bool RenderTexturesSupported()
{
    return GetGraphicsCaps().hasRenderTextures;
}

void SetActiveRenderTexture(RenderTextureTarget* target, int mipLevel, int face)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (target != nullptr && target->CreateIfNeeded())
    {
        RenderSurfaceBase* color = target->GetColorSurface();
        SetActiveRenderSurfaces(1, &color, target->GetDepthSurface(), target, mipLevel, face);
        return;
    }
    // A texture whose surfaces cannot be made draws nowhere rather than into a stale target: the
    // back buffer takes its place.
    RenderSurfaceBase* backBuffer = device->GetBackBufferColorSurface();
    SetActiveRenderSurfaces(1, &backBuffer, device->GetBackBufferDepthSurface(), nullptr, mipLevel, face);
}

void SetActiveRenderSurfaces(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                             RenderTextureTarget* owner, int mipLevel, int face)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderTargetSetup setup = {};
    setup.colorCount = count < 0 ? 0 : (count > kMaxColorRenderTargets ? kMaxColorRenderTargets : count);
    for (int i = 0; i < setup.colorCount; ++i)
        setup.color[i] = colors[i];
    setup.depth = depth;
    setup.mipLevel = mipLevel;
    setup.cubeFace = face;
    device->SetRenderTargets(setup);
    s_ActiveRenderTexture = owner;
}

RenderTextureTarget* GetActiveRenderTexture()
{
    return s_ActiveRenderTexture;
}

void SetRenderSurfaceReleasingListener(RenderSurfaceReleasingListener listener)
{
    s_ReleasingListener = listener;
}

void NotifyRenderSurfaceReleasing(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (s_ActiveRenderTexture != nullptr &&
        (s_ActiveRenderTexture->GetColorSurface() == surface || s_ActiveRenderTexture->GetDepthSurface() == surface))
        s_ActiveRenderTexture = nullptr;
    if (s_ReleasingListener != nullptr)
        s_ReleasingListener(surface);
}

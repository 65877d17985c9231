/*
 * Binds colour and depth surfaces as the device's render targets and remembers which texture owns
 * each colour slot. The SetActive functions reduce to SetRenderTargets, which builds the setup,
 * resolves anti-aliased textures being left, calls the device and then records owners and face.
 * The next binding reads those owners to decide what to resolve, so an owner must be dropped
 * before its surface dies; NotifyRenderSurfaceReleasing does that. Other modules install function
 * pointers for lookup, usability, the camera rectangle and release notices, and each has a
 * fallback while it is null.
 */
#include "Runtime/Textures/RenderTextureTarget.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
RenderTextureTargetResolver s_TargetResolver = nullptr;
RenderSurfaceReleasingListener s_ReleasingListener = nullptr;
RenderTexturesUsableQuery s_UsableQuery = nullptr;
CurrentCameraRectQuery s_CameraRectQuery = nullptr;
RenderTextureTarget* s_ActiveTargets[kMaxColorRenderTargets] = {};
int s_ActiveFace = -1;

// Device setup flags for the caller's binding flags.
uint32_t DeviceSetupFlags(uint32_t flags)
{
    uint32_t result = 0;
    if (flags & kRenderTargetDontLoadColor)
        result |= 1;
    if (flags & kRenderTargetDontLoadDepth)
        result |= 2;
    if (flags & kRenderTargetPassThrough2)
        result |= 8;
    if (flags & kRenderTargetPassThrough16)
        result |= 16;
    return result;
}

int MipCountOfSurface(const RenderSurfaceBase& surface)
{
    // Counts the halvings of the larger side down to 1: a 256 by 64 surface gives 9 levels, and a
    // size of 0 or 1 still gives 1.
    int count = 1;
    for (int size = std::max(surface.width, surface.height); size > 1; size >>= 1)
        ++count;
    return count;
}

// The texture recorded for a bound surface, if it is still one of the active ones.
void ResolveTargetsSwitchedAway(GfxDevice& device, const RenderTargetSetup& next, uint32_t flags)
{
    for (int slot = 0; slot < kMaxColorRenderTargets; ++slot)
    {
        RenderTextureTarget* previous = s_ActiveTargets[slot];
        RenderSurfaceBase* bound = device.GetActiveRenderColorSurface(slot);
        // A slot with no recorded owner, no bound surface or a single-sample owner has nothing to
        // resolve.
        if (previous == nullptr || bound == nullptr || previous->GetAntiAliasing() <= 1)
            continue;
        bool boundAgain = false;
        for (int i = 0; i < next.colorCount; ++i)
            boundAgain = boundAgain || next.color[i] == bound;
        // The search covers the whole next setup, so a surface that merely moves to another slot
        // counts as still in use and its resolve waits until it is really left.
        if (!boundAgain || (flags & kRenderTargetDontLoadDepth) != 0)
            previous->ResolveAntiAliasedSurface();
    }
}
} // namespace

void SetRenderTextureTargetResolver(RenderTextureTargetResolver resolver)
{
    s_TargetResolver = resolver;
    // Owners recorded so far are forgotten along with the old resolver, so the active texture
    // reads as null until the next binding.
    ClearActiveRenderTextures();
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

void SetRenderTexturesUsableQuery(RenderTexturesUsableQuery query)
{
    s_UsableQuery = query;
}

static bool RenderTexturesUsable()
{
    return s_UsableQuery != nullptr ? s_UsableQuery() : RenderTexturesSupported();
}

bool SetActiveRenderTexture(RenderTextureTarget* target, int mipLevel, int face, uint32_t flags)
{
    // The order of the tests matters: surfaces are created only once render textures are known to
    // be usable.
    if (target != nullptr && RenderTexturesUsable() && target->CreateIfNeeded())
    {
        RenderSurfaceBase* color = target->GetColorSurface();
        const int mip = target->GetTargetMipCount() > 1 ? mipLevel : 0;
        return SetRenderTargets(1, &color, target->GetDepthSurface(), &target, mip, face, flags);
    }
    // A texture whose surfaces cannot be made draws nowhere rather than into a stale target: the
    // back buffer takes its place.
    RenderSurfaceBase* backBuffer = nullptr;
    RenderTextureTarget* none = nullptr;
    return SetRenderTargets(1, &backBuffer, nullptr, &none, 0, face, flags);
}

bool SetActiveRenderSurfaces(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                             RenderTextureTarget* owner, int mipLevel, int face, uint32_t flags)
{
    // The owner is recorded for slot 0 alone and the other entries stay null. With several colour
    // surfaces, only the first one is therefore resolved on leaving or reported as belonging to
    // the texture.
    RenderTextureTarget* owners[kMaxColorRenderTargets] = {owner};
    RenderSurfaceBase* none[kMaxColorRenderTargets] = {};
    return SetRenderTargets(count, colors != nullptr ? colors : none, depth, owners, mipLevel, face, flags);
}

bool SetRenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                      RenderTextureTarget* const* owners, int mipLevel, int face, uint32_t flags)
{
    GfxDevice* device = GfxDeviceExists() ? GetGfxDevice() : nullptr;
    if (device == nullptr)
        return false;
    const bool usable = RenderTexturesUsable();
    // A count of 0 still reads the first entry, so colors must hold at least one element, and
    // owners too unless it is null. When render textures are unusable, a single slot remains and
    // it gets the back buffer.
    count = usable ? std::clamp(count, 1, int(kMaxColorRenderTargets)) : 1;

    RenderTargetSetup setup = {};
    setup.colorCount = count;
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = usable && colors[i] != nullptr ? colors[i] : device->GetBackBufferColorSurface();
        setup.color[i] = surface;
        if (surface == nullptr)
            continue;
        // Load and store hints last for one binding: they are copied into the setup and then
        // zeroed, so a later binding does not inherit them. The don't-load flag overrides the load
        // hint but leaves the store hint in effect.
        setup.colorLoad[i] =
            (flags & kRenderTargetDontLoadColor) ? uint8_t(RenderSurfaceBase::kLoadDontCare) : surface->loadHint;
        setup.colorStore[i] = surface->storeHint;
        surface->loadHint = surface->storeHint = 0;
    }
    setup.depth = usable && depth != nullptr ? depth : device->GetBackBufferDepthSurface();
    if (setup.depth != nullptr)
    {
        setup.depthLoad =
            (flags & kRenderTargetDontLoadDepth) ? uint8_t(RenderSurfaceBase::kLoadDontCare) : setup.depth->loadHint;
        setup.depthStore = setup.depth->storeHint;
        setup.depth->loadHint = setup.depth->storeHint = 0;
    }
    const bool backBuffer = setup.color[0] == nullptr || setup.color[0]->isBackBuffer != 0;
    // The first colour surface decides the valid range for the level. For a 256 by 256 surface
    // with 9 levels, a request for level 20 becomes 8 and a negative one becomes 0.
    setup.mipLevel = backBuffer ? 0 : std::clamp(mipLevel, 0, MipCountOfSurface(*setup.color[0]) - 1);
    setup.cubeFace = face;
    setup.flags = DeviceSetupFlags(flags);

    // Only the owner of slot 0 is tested for being a volume. Returning here, ahead of the device
    // call, leaves the current binding and the recorded owners as they were.
    RenderTextureTarget* first = usable && owners != nullptr ? owners[0] : nullptr;
    if (first != nullptr && first->GetTargetDimension() == 3)
        return false;

    // This has to come before the device call, because it compares the surfaces still bound with
    // those of the next setup; after the switch the old ones could no longer be found.
    ResolveTargetsSwitchedAway(*device, setup, flags);
    device->SetRenderTargets(setup);
    // The loop covers all slots rather than just count, so owners from an earlier, wider binding
    // do not linger.
    for (int slot = 0; slot < kMaxColorRenderTargets; ++slot)
        s_ActiveTargets[slot] = usable && owners != nullptr && slot < count ? owners[slot] : nullptr;
    s_ActiveFace = face;

    // The projection is flipped only for texture targets on devices without OpenGL conventions. It
    // is set on each successful binding, so going back to the back buffer also undoes the flip.
    const bool flip = !backBuffer && !GetGraphicsCaps().usesOpenGLConventions;
    if ((flags & kRenderTargetKeepViewport) == 0)
    {
        RectInt viewport = {0, 0, 0, 0};
        // The viewport shrinks with the mip level: level 2 of a 256 by 128 surface gives 64 by 32.
        if (!backBuffer)
            viewport = {0, 0, setup.color[0]->width >> setup.mipLevel, setup.color[0]->height >> setup.mipLevel};
        else if (!GetCurrentCameraRect(viewport, true))
        {
            // Without a camera rectangle the viewport is the whole screen, or empty when there is
            // no screen manager.
            const ScreenManager* screen = GetScreenManagerPtr();
            viewport = {0, 0, screen ? screen->GetWidth() : 0, screen ? screen->GetHeight() : 0};
        }
        device->SetViewport(viewport);
    }
    device->SetInvertProjectionMatrix(flip);
    return true;
}

RenderTextureTarget* GetActiveRenderTexture()
{
    return s_ActiveTargets[0];
}

RenderTextureTarget* GetActiveRenderTexture(int slot)
{
    return slot >= 0 && slot < kMaxColorRenderTargets ? s_ActiveTargets[slot] : nullptr;
}

int GetActiveRenderTargetFace()
{
    return s_ActiveFace;
}

void ClearActiveRenderTextures()
{
    // Only the owners are cleared; the device keeps its binding and the recorded face stays.
    std::fill(std::begin(s_ActiveTargets), std::end(s_ActiveTargets), nullptr);
}

void SetCurrentCameraRectQuery(CurrentCameraRectQuery query)
{
    s_CameraRectQuery = query;
}

bool GetCurrentCameraRect(RectInt& rect, bool requireRendering)
{
    return s_CameraRectQuery != nullptr && s_CameraRectQuery(rect, requireRendering);
}

void SetRenderSurfaceReleasingListener(RenderSurfaceReleasingListener listener)
{
    s_ReleasingListener = listener;
}

void NotifyRenderSurfaceReleasing(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // Owners are matched through their surface getters, so a texture must call this while it still
    // returns the surface. Slots are cleared before the listener runs, so a listener asking for
    // the active texture does not get the one losing its surface.
    for (RenderTextureTarget*& active : s_ActiveTargets)
        if (active != nullptr && (active->GetColorSurface() == surface || active->GetDepthSurface() == surface))
            active = nullptr;
    if (s_ReleasingListener != nullptr)
        s_ReleasingListener(surface);
}

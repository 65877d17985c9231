/*
 * Runs a camera's image filters in two stages, opaque and final, passing the picture from texture
 * to texture. Prepare takes a pair of temporaries from the pool, and Apply picks source and
 * destination for a stage and lets RunFilters call the filters in component order. The final stage
 * gives the pair back, so Prepare has to come before the stages and the opaque stage before the
 * final one. The file-wide chain state tells ResolveDestinationSurfaces and the depth helpers
 * which source and final destination are current; Apply sets it for its stage and then restores
 * it.
 */
#include "Runtime/Camera/ImageFilters.h"

#include <algorithm>

#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
ImageFilterChainState s_ChainState;
bool s_ReportedUnsupported = false;

// Gives -1 without an owner or game object, which sorts such a filter to the front.
int ComponentIndexOf(const Component* owner)
{
    GameObject* gameObject = owner != nullptr ? owner->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetComponentIndex(owner) : -1;
}

void InsertInComponentOrder(std::vector<ImageFilter>& filters, const ImageFilter& filter)
{
    const int index = ComponentIndexOf(filter.owner);
    auto position = filters.begin();
    // Ends up behind the last filter whose index is not greater. With indices 0, 2 and 5 in the
    // list, a new 3 goes between 2 and 5, and a second 2 goes after the first, so equal indices
    // keep the order of adding.
    for (auto it = filters.begin(); it != filters.end(); ++it)
        if (ComponentIndexOf(it->owner) <= index)
            position = it + 1;
    filters.insert(position, filter);
}

// Camera size, the device's default (or HDR) colour format; rendered into, so sampled upside down.
RenderTexture* GetChainTexture(bool withDepth, bool hdr, int antiAliasing)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->GetTempBuffer(
        -1, -1, withDepth ? 2 : 0, hdr ? RenderTexture::kColorFormatDefaultHDR : RenderTexture::kColorFormatDefault, 0,
        TempRenderTexturePool::kReadWriteDefault, antiAliasing);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("ImageEffects Temp");
    Texture::CorrectVerticalTexelSize(texture, false);
    return texture;
}

void ReleaseToPool(RenderTexture* texture)
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(texture);
}

bool IsBackBufferSurface(GfxDevice& device, const RenderSurfaceBase* surface)
{
    return surface == device.GetBackBufferColorSurface() || surface == device.GetBackBufferDepthSurface();
}

// What the filter is about to write replaces everything; only the scene depth it shares with the chain
// source, and the screen, keep their contents.
void DiscardBeforeFilter(GfxDevice& device, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color != nullptr && !IsBackBufferSurface(device, color))
        device.DiscardContents(color);
    // The depth passed in may be the chain source's own, substituted by
    // ResolveDestinationSurfaces; discarding it would lose the scene depth that later drawing
    // tests against.
    RenderTexture* source = s_ChainState.source;
    const RenderSurfaceBase* sourceDepth = source != nullptr ? source->GetDepthSurface() : nullptr;
    if (depth != nullptr && depth != sourceDepth && !IsBackBufferSurface(device, depth))
        device.DiscardContents(depth);
}

// Later drawing into the target keeps testing against the scene depth of the chain source.
void RebindSceneDepth(GfxDevice& device)
{
    RenderTexture* source = s_ChainState.source;
    RenderSurfaceBase* sceneDepth = source != nullptr ? source->GetDepthSurface() : nullptr;
    if (sceneDepth == nullptr || s_ChainState.finalDestination == nullptr)
        return;
    RenderSurfaceBase* active = device.GetActiveRenderDepthSurface();
    // Colour and depth bound together must agree in size and sample count, so the scene depth
    // replaces the active one only if both match. If it is bound already there is nothing to do.
    if (active == nullptr || active == sceneDepth || active->samples != sceneDepth->samples ||
        active->width != sceneDepth->width || active->height != sceneDepth->height)
        return;
    RenderSurfaceBase* color = device.GetActiveRenderColorSurface(0);
    RenderTextureTarget* owner = GetActiveRenderTexture();
    SetActiveRenderSurfaces(1, &color, sceneDepth, owner);
}

void CallScriptImageFilter(Component* owner, RenderTexture* source, RenderTexture* destination)
{
    // The cast holds because LinkScriptImageFilter pairs this callback only with a MonoBehaviour
    // as owner.
    static_cast<MonoBehaviour*>(owner)->CallOnRenderImage(source, destination);
}
} // namespace

void LinkScriptImageFilter(MonoBehaviour& behaviour, bool add, bool transformsToLDR, bool opaque)
{
    GameObject* gameObject = behaviour.GetGameObjectPtr();
    // The filter goes to the camera on the same game object; without one the call does nothing.
    Component* component = gameObject != nullptr ? gameObject->FindComponentByClassID(kClassCamera) : nullptr;
    Camera* camera = static_cast<Camera*>(component);
    if (camera == nullptr)
        return;
    if (add)
        camera->AddImageFilter(
            ImageFilter{&behaviour, &CallScriptImageFilter, uint8_t(transformsToLDR), uint8_t(opaque)});
    else
        camera->RemoveImageFilter(&behaviour, &CallScriptImageFilter);
}

ImageFilterChainState& GetImageFilterChainState()
{
    return s_ChainState;
}

bool ImageFiltersSupported()
{
    return RenderTexture::IsEnabled() && GetGraphicsCaps().npotRenderTextureLevel > 0;
}

// A null destination means the back buffer. False means the texture could not be created, and
// color and depth are then left as they were.
bool ResolveDestinationSurfaces(RenderTexture* destination, RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
{
    if (destination == nullptr)
    {
        GfxDevice& device = *GetGfxDevice();
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        return true;
    }
    if (RenderTexture::CreateIfNeeded(destination) == nullptr)
        return false;
    color = destination->GetColorSurface();
    depth = destination->GetDepthSurface();
    RenderTexture* source = s_ChainState.source;
    // While a filter writes into the final destination, a target as large as the source gets the
    // source's depth in place of its own: 1920 x 1080 for both shares it, a 960 x 540 target does
    // not. This depends on RunFilters setting insideCallback before it asks for the surfaces.
    if (destination == s_ChainState.finalDestination && s_ChainState.insideCallback && source != nullptr &&
        destination->GetWidth() == source->GetWidth() && destination->GetHeight() == source->GetHeight())
        depth = source->GetDepthSurface();
    return true;
}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    InsertInComponentOrder(filter.opaque ? m_OpaqueFilters : m_FinalFilters, filter);
}

void ImageFilters::RemoveImageFilter(Component* owner, ImageFilterCallback callback)
{
    auto matches = [&](const ImageFilter& f) { return f.owner == owner && f.callback == callback; };
    // The caller does not say which stage the filter was in, so both lists are searched.
    std::erase_if(m_OpaqueFilters, matches);
    std::erase_if(m_FinalFilters, matches);
}

void ImageFilters::Prepare(bool force, bool hdr, int antiAliasing)
{
    // With force the pair is made even if there is no filter to run.
    if (m_OpaqueFilters.empty() && m_FinalFilters.empty() && !force)
        return;
    if (!ImageFiltersSupported())
    {
        if (!s_ReportedUnsupported)
            ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        s_ReportedUnsupported = true;
        return;
    }
    // A render that never reached its final stage still holds the last pair.
    ReleaseOwned();
    // The opaque stage can end in the second texture, so one opaque filter that leaves HDR is
    // enough to make that texture LDR. Only the first texture gets a depth buffer.
    const bool opaqueToLDR = std::any_of(m_OpaqueFilters.begin(), m_OpaqueFilters.end(),
                                         [](const ImageFilter& f) { return f.transformsToLDR != 0; });
    m_FirstTemporary = GetChainTexture(true, hdr, antiAliasing);
    m_SecondTemporary = GetChainTexture(false, hdr && !opaqueToLDR, antiAliasing);
}

// Names the texture the final stage reads. The second is the answer under just the condition by
// which Apply sends the opaque stage there, given that there are opaque filters: an intermediate
// is used, or final filters exist and nothing was grabbed. Both places must change together, or
// the final stage reads a texture that was not written.
RenderTexture* ImageFilters::GetStageSource(bool usesIntermediate, bool grabbed) const
{
    if (m_OpaqueFilters.empty() || (m_FinalFilters.empty() && !usesIntermediate) || (!usesIntermediate && grabbed))
        return m_FirstTemporary;
    return m_SecondTemporary;
}

void ImageFilters::Apply(RenderTexture* target, bool usesIntermediate, bool opaque, bool grabbed, bool hdr)
{
    if (!ImageFiltersSupported())
        return;
    // Stays the output if the stage neither runs a filter nor copies.
    m_OutputTexture = RenderTexture::GetActive();
    const ImageFilterChainState saved = s_ChainState;

    RenderTexture* source;
    RenderTexture* destination = target;
    if (opaque)
    {
        source = m_FirstTemporary;
        if (usesIntermediate || (!m_FinalFilters.empty() && !grabbed))
            destination = m_SecondTemporary;
    }
    else
        source = GetStageSource(usesIntermediate, grabbed);

    // Set before the filters run, since surface resolving and discarding read it. The saved copy
    // lets a callback run another chain without disturbing this one.
    s_ChainState = ImageFilterChainState{false, source, destination};
    // Callbacks may add or remove filters while the stage runs.
    const std::vector<ImageFilter> filters = opaque ? m_OpaqueFilters : m_FinalFilters;
    RunFilters(filters, source, destination, hdr);
    // With an intermediate but no final filter nothing has moved the picture on, so it is copied
    // to the destination here.
    const bool copied = !opaque && usesIntermediate && filters.empty();
    if (copied)
        Blit(source, destination);
    // Reads the chain state, so it must come before the state is restored.
    RebindSceneDepth(*GetGfxDevice());
    if (!filters.empty() || copied)
        m_OutputTexture = destination;
    // After the opaque stage the pair is kept, because the final stage still takes its source from
    // it.
    if (!opaque)
        ReleaseOwned();
    s_ChainState = saved;
}

// Alternates between two textures: what one filter read becomes the target of the next. Three LDR
// filters starting from the first temporary F run F to A, A to F and F to the final destination,
// where A is a texture taken from the pool on the way. A goes back before the last call; F is left
// for ReleaseOwned because a member still holds it.
void ImageFilters::RunFilters(const std::vector<ImageFilter>& filters, RenderTexture* source,
                              RenderTexture* finalDestination, bool hdr)
{
    GfxDevice& device = *GetGfxDevice();
    RenderTexture* spare = nullptr;
    bool hdrOn = hdr;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        const ImageFilter& filter = filters[i];
        RenderTexture* destination = finalDestination;
        if (i + 1 == filters.size())
        {
            // The last filter writes into the final destination: a spare still held would be lost.
            ReleaseUnowned(spare);
            spare = nullptr;
        }
        else
        {
            // The first filter to leave HDR needs an LDR target, so the HDR spare is exchanged for
            // one. If the spare was one of the pair, the member takes over the new texture and
            // ReleaseOwned returns it later. The last filter does not come here, as its target is
            // already fixed.
            if (filter.transformsToLDR && hdrOn)
            {
                RenderTexture* ldr = GetChainTexture(false, false, 1);
                if (spare == m_FirstTemporary)
                    m_FirstTemporary = ldr;
                else if (spare == m_SecondTemporary)
                    m_SecondTemporary = ldr;
                ReleaseToPool(spare);
                spare = ldr;
                hdrOn = false;
            }
            else if (spare == nullptr)
                spare = GetChainTexture(false, hdrOn, 1);
            destination = spare;
        }

        s_ChainState.insideCallback = true;
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depth = nullptr;
        if (ResolveDestinationSurfaces(destination, color, depth))
        {
            DiscardBeforeFilter(device, color, depth);
            filter.callback(filter.owner, source, destination);
        }
        s_ChainState.insideCallback = false;

        // The HDR source is of no more use once the chain went LDR: back to the pool at once.
        if (hdr && filter.transformsToLDR && !hdrOn && source != nullptr)
        {
            // The member is cleared before the release, or ReleaseOwned would give the same
            // texture back twice. The null source then becomes the spare, which makes the next
            // filter but the last take a fresh LDR texture.
            if (source == m_FirstTemporary)
                m_FirstTemporary = nullptr;
            else if (source == m_SecondTemporary)
                m_SecondTemporary = nullptr;
            ReleaseToPool(source);
            source = nullptr;
        }
        Texture::CorrectVerticalTexelSize(source, false);
        // The roles swap: the texture just read is free to be written, and the one just written is
        // read next.
        spare = source;
        source = destination;
    }
    // The final destination belongs to the camera; only the chain's own in-between textures go back.
    if (spare != finalDestination)
        ReleaseUnowned(spare);
}

// Leaves the pair alone, since the members still hold it and ReleaseOwned returns it.
void ImageFilters::ReleaseUnowned(RenderTexture* texture)
{
    if (texture != nullptr && texture != m_FirstTemporary && texture != m_SecondTemporary)
        ReleaseToPool(texture);
}

void ImageFilters::ReleaseOwned()
{
    // The second texture is about to return to the pool, where it can be handed to another user,
    // so it must not remain the output.
    if (m_OutputTexture == m_SecondTemporary)
        m_OutputTexture = nullptr;
    ReleaseToPool(m_FirstTemporary);
    ReleaseToPool(m_SecondTemporary);
    // Cleared so that a later call, such as the one in Prepare, does not release the same textures
    // again.
    m_FirstTemporary = m_SecondTemporary = nullptr;
}

/*
 * Builds and frees the Metal textures of a display surface and wraps them in the render surface
 * records the engine draws to. Each build function first releases what it built before, so it can
 * be called again after a size or format change. WrapEngineBuffersMTL reads the colour and depth
 * textures, so it has to run after the target and depth builds, and again whenever they are
 * rebuilt. Each frame then points one colour record at the new drawable. Which record that is
 * depends on whether targetColorRT and targetAAColorRT exist.
 */
#include "Classes/Zentu/MetalHelper.h"

#include <vector>

#include "Classes/Zentu/CVTextureCache.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/HostRecords.h"
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/GfxDevice/Metal/MetalFrameFunctions.h"
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"

namespace
{
// The cast is unchecked: every surface passed to the functions below must really be a
// ZentuDisplaySurfaceMTL.
ZentuDisplaySurfaceMTL& AsMTL(ZentuDisplaySurfaceBase* surface)
{
    return *static_cast<ZentuDisplaySurfaceMTL*>(surface);
}

// Stores a counted object into a plain field: retains the new one, releases the old one.
template <class T> void Assign(T*& field, T* object)
{
    // The new object is retained before the old one is released. When both are the same object
    // holding its last reference, the opposite order would destroy it before it is stored again.
    if (object != nullptr)
        object->Retain();
    if (field != nullptr)
        field->Release();
    field = object;
}

// Leaves the field null, so dropping it a second time does nothing.
template <class T> void Drop(T*& field)
{
    Assign(field, static_cast<T*>(nullptr));
}

// Returns a texture carrying one reference that the caller owns. Callers store it with a plain
// assignment instead of Assign, which would retain it twice, so the field must already be empty;
// the release call at the top of each build function sees to that.
mtl::Texture* NewDisplayTexture(mtl::Device& device, mtl::PixelFormat format, uint32_t width, uint32_t height,
                                int32_t samples, const char* label)
{
    mtl::TextureDescriptor descriptor;
    descriptor.textureType = samples > 1 ? mtl::TextureType2DMultisample : mtl::TextureType2D;
    descriptor.pixelFormat = format;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.sampleCount = samples > 1 ? uint32_t(samples) : 1;
    mtl::Ref<mtl::Texture> texture = device.NewTexture(descriptor);
    if (label != nullptr)
        texture->SetLabel(label);
    mtl::Texture* raw = texture.Get();
    // The local Ref gives up its own reference on return, so without this extra one the caller
    // would receive a destroyed texture.
    raw->Retain(); // the record's reference
    return raw;
}

// The layer and the textures made by NewDisplayTexture both take their colour format from here, so
// a target and the drawable it resolves or is copied to agree on sRGB.
mtl::PixelFormat ColorFormat(const ZentuDisplaySurfaceBase& s)
{
    return s.sRGB ? mtl::PixelFormatBGRA8Unorm_sRGB : mtl::PixelFormatBGRA8Unorm;
}

// Refills the existing record, or starts from null, and returns the record to use; callers must
// store the result back in the same field. The resolve texture is null when there is nothing to
// resolve into. A sample count below 1 is recorded as 1.
RenderSurfaceMetal* WrapMetalColorSurface(RenderSurfaceBase* existing, mtl::Texture* texture, mtl::Texture* resolve,
                                          uint32_t width, uint32_t height, int32_t samples)
{
    auto* record = static_cast<RenderSurfaceMetal*>(existing);
    const MetalSurfaceSize size = {int32_t(width), int32_t(height), samples < 1 ? 1 : samples, true};
    record = InitRenderSurfaceMetal(record, true, 2, 0, size, 0);
    record->texture = texture;
    record->secondTexture = resolve;
    return record;
}

// Works like the colour version, but the second texture slot carries the stencil texture instead
// of a resolve target.
RenderSurfaceMetal* WrapMetalDepthSurface(RenderSurfaceBase* existing, mtl::Texture* depth, mtl::Texture* stencil,
                                          uint32_t width, uint32_t height, int32_t samples)
{
    auto* record = static_cast<RenderSurfaceMetal*>(existing);
    const MetalSurfaceSize size = {int32_t(width), int32_t(height), samples < 1 ? 1 : samples, true};
    record = InitRenderSurfaceMetal(record, false, 2, 0, size, 0);
    record->texture = depth;
    record->secondTexture = stencil;
    return record;
}

void DestroyMetalRecord(RenderSurfaceBase*& record)
{
    if (record == nullptr)
        return;
    FreeRenderSurfaceMetal(static_cast<RenderSurfaceMetal*>(record));
    record = nullptr;
}

// The target scaled onto the drawable (nearest sample): the screen shows the whole rendering.
void CopyTargetToScreen(mtl::Texture& source, mtl::Texture& target)
{
    const uint32_t sw = source.Width(), sh = source.Height();
    const uint32_t tw = target.Width(), th = target.Height();
    // Both copies are tightly packed at 4 bytes per pixel, which matches the BGRA8 formats
    // ColorFormat returns.
    std::vector<uint8_t> from(size_t(sw) * sh * 4);
    source.GetBytes(from.data(), size_t(sw) * 4, mtl::MakeRegion(0, 0, sw, sh), 0);
    std::vector<uint8_t> to(size_t(tw) * th * 4);
    for (uint32_t y = 0; y < th; ++y)
    {
        // Scales with a rounded-down integer ratio, so the index stays below the source size: with
        // 100 source rows and 200 target rows, row 199 reads 199 * 100 / 200 = 99. The product is
        // taken in 64 bits so that large sizes can't overflow.
        const uint32_t fy = uint32_t(uint64_t(y) * sh / th);
        for (uint32_t x = 0; x < tw; ++x)
        {
            const uint32_t fx = uint32_t(uint64_t(x) * sw / tw);
            for (int c = 0; c < 4; ++c)
                to[(size_t(y) * tw + x) * 4 + size_t(c)] = from[(size_t(fy) * sw + fx) * 4 + size_t(c)];
        }
    }
    target.ReplaceRegion(mtl::MakeRegion(0, 0, tw, th), 0, to.data(), size_t(tw) * 4);
}
} // namespace

void InitMetalRendering()
{
    GetDisplaySurfaceCapabilities().msaaSupported = true;
}

void InitDisplaySurfaceObjectsMTL(ZentuDisplaySurfaceMTL* s, mtl::Device* device, const host::HostView* view)
{
    if (device == nullptr)
        return;
    Assign(s->device, device);
    mtl::Ref<mtl::CommandQueue> queue = device->NewCommandQueue();
    Assign(s->commandQueue, queue.Get());
    // Without a view, or with a size that isn't positive, the layer starts at 1 by 1 pixel;
    // BuildScreenBufferMTL sets the real drawable size later.
    const uint32_t width = view != nullptr && view->widthPixels > 0 ? uint32_t(view->widthPixels) : 1;
    const uint32_t height = view != nullptr && view->heightPixels > 0 ? uint32_t(view->heightPixels) : 1;
    mtl::Ref<mtl::Layer> layer = mtl::MakeRef<mtl::Layer>(*device, mtl::PixelFormatBGRA8Unorm, width, height);
    Assign(s->layer, layer.Get());
}

void ReleaseDisplaySurfaceObjectsMTL(ZentuDisplaySurfaceMTL* s)
{
    Drop(s->drawableTexture);
    Drop(s->drawable);
    Drop(s->commandQueue);
    Drop(s->device);
    Drop(s->layer);
}

void BuildScreenBufferMTL(ZentuDisplaySurfaceBase* base)
{
    ZentuDisplaySurfaceMTL& s = AsMTL(base);
    ReleaseScreenBufferMTL(base);
    if (s.layer == nullptr)
        return;
    const mtl::PixelFormat format = ColorFormat(s);
    // The layer is created as plain BGRA8Unorm, so an sRGB surface gets a new layer here. A change
    // of size alone keeps the layer and only resizes its drawables.
    if (s.layer->GetPixelFormat() != format)
    {
        mtl::Ref<mtl::Layer> layer = mtl::MakeRef<mtl::Layer>(*s.device, format, s.screenWidth, s.screenHeight);
        Assign(s.layer, layer.Get());
    }
    s.layer->SetDrawableSize(s.screenWidth, s.screenHeight);
    s.pixelFormat = uint32_t(format);
}

void ReleaseScreenBufferMTL(ZentuDisplaySurfaceBase* base)
{
    Drop(AsMTL(base).drawableTexture);
}

void BuildTargetBuffersMTL(ZentuDisplaySurfaceBase* base)
{
    ZentuDisplaySurfaceMTL& s = AsMTL(base);
    ReleaseTargetBuffersMTL(base);
    if (s.device == nullptr)
        return;
    if (NeedsOffscreenTarget(s))
    {
        if (s.cvBackedTarget)
        {
            s.cvTextureCache = NewCVTextureCache();
            s.cvTextureCacheTexture =
                NewCVBackedTexture(s.cvTextureCache, s.targetWidth, s.targetHeight, &s.cvImageBuffer);
            // The texture is obtained from the cache texture, so Assign takes a reference of the
            // surface's own, which ReleaseTargetBuffersMTL later drops. If no cache texture was
            // made, targetColorRT stays null and the surface is treated as having no off-screen
            // target.
            Assign(s.targetColorRT, s.cvTextureCacheTexture != nullptr
                                        ? GetMetalTextureFromCVTextureCache(s.cvTextureCacheTexture)
                                        : nullptr);
        }
        else
            s.targetColorRT =
                NewDisplayTexture(*s.device, ColorFormat(s), s.targetWidth, s.targetHeight, 1, "targetColorRT");
    }
    // Independent of the off-screen target. With a sample count of 4 and no targetColorRT, this
    // texture resolves straight into the drawable.
    if (s.sampleCount > 1)
        s.targetAAColorRT = NewDisplayTexture(*s.device, ColorFormat(s), s.targetWidth, s.targetHeight, s.sampleCount,
                                              "targetAAColorRT");
}

void ReleaseTargetBuffersMTL(ZentuDisplaySurfaceBase* base)
{
    ZentuDisplaySurfaceMTL& s = AsMTL(base);
    // The surface's texture reference goes before the cache texture, image buffer and cache that
    // may stand behind it.
    Drop(s.targetColorRT);
    Drop(s.targetAAColorRT);
    ReleaseCVTexture(s.cvTextureCacheTexture);
    ReleaseCVPixelBuffer(s.cvImageBuffer);
    ReleaseCVTextureCache(s.cvTextureCache);
    s.cvTextureCacheTexture = nullptr;
    s.cvImageBuffer = nullptr;
    s.cvTextureCache = nullptr;
}

void BuildDepthBufferMTL(ZentuDisplaySurfaceBase* base)
{
    ZentuDisplaySurfaceMTL& s = AsMTL(base);
    ReleaseDepthBufferMTL(base);
    if (s.device == nullptr)
        return;
    // Size and sample count match the colour target, since both are used together in one
    // rendering. With sampleCount 4, colour, depth and stencil are all multisampled.
    s.depthTexture = NewDisplayTexture(*s.device, mtl::PixelFormatDepth32Float, s.targetWidth, s.targetHeight,
                                       s.sampleCount, nullptr);
    s.stencilTexture =
        NewDisplayTexture(*s.device, mtl::PixelFormatStencil8, s.targetWidth, s.targetHeight, s.sampleCount, nullptr);
}

void ReleaseDepthBufferMTL(ZentuDisplaySurfaceBase* base)
{
    Drop(AsMTL(base).depthTexture);
    Drop(AsMTL(base).stencilTexture);
}

void WrapEngineBuffersMTL(ZentuDisplaySurfaceBase* base)
{
    ZentuDisplaySurfaceMTL& s = AsMTL(base);
    // With multisampling but no off-screen target, the resolve texture is still null here;
    // BeginDisplayFrameMTL fills in the drawable's texture each frame.
    if (s.targetAAColorRT != nullptr)
        s.renderColorBuffer = WrapMetalColorSurface(s.renderColorBuffer, s.targetAAColorRT, s.targetColorRT,
                                                    s.targetWidth, s.targetHeight, s.sampleCount);
    else if (s.targetColorRT != nullptr)
        s.renderColorBuffer =
            WrapMetalColorSurface(s.renderColorBuffer, s.targetColorRT, nullptr, s.targetWidth, s.targetHeight, 1);
    else
    {
        // Rendering goes directly to the drawable, which doesn't exist yet, so a placeholder
        // stands in until BeginDisplayFrameMTL. The old record is freed first because the
        // placeholder's pointer overwrites the field.
        DestroyMetalRecord(s.renderColorBuffer);
        s.renderColorBuffer = CreatePlaceholderSurfaceMetal(
            true, MetalSurfaceSize{int32_t(s.screenWidth), int32_t(s.screenHeight), 1, true});
    }
    s.renderDepthBuffer = WrapMetalDepthSurface(s.renderDepthBuffer, s.depthTexture, s.stencilTexture, s.targetWidth,
                                                s.targetHeight, s.sampleCount);
    // System records exist only beside an off-screen target, when the screen is a separate surface
    // from the one rendered to. PreparePresentMTL relies on this pairing.
    DestroyMetalRecord(s.systemColorBuffer);
    DestroyMetalRecord(s.systemDepthBuffer);
    if (s.targetColorRT != nullptr)
    {
        const MetalSurfaceSize screen = {int32_t(s.screenWidth), int32_t(s.screenHeight), 1, true};
        s.systemColorBuffer = CreatePlaceholderSurfaceMetal(true, screen);
        s.systemDepthBuffer = CreatePlaceholderSurfaceMetal(false, screen);
    }
}

void ReleaseEngineBuffersMTL(ZentuDisplaySurfaceBase* base)
{
    DestroyMetalRecord(base->renderColorBuffer);
    DestroyMetalRecord(base->systemColorBuffer);
    DestroyMetalRecord(base->renderDepthBuffer);
    DestroyMetalRecord(base->systemDepthBuffer);
}

void BeginDisplayFrameMTL(ZentuDisplaySurfaceBase* base)
{
    ZentuDisplaySurfaceMTL& s = AsMTL(base);
    // The previous drawable is given back before the next one is requested. If no drawable or
    // texture is obtained, the function returns early and the records keep their earlier contents.
    Drop(s.drawable);
    if (s.layer == nullptr)
        return;
    mtl::Ref<mtl::Drawable> drawable = s.layer->NextDrawable();
    Assign(s.drawable, drawable.Get());
    if (s.drawable == nullptr)
        return;
    Assign(s.drawableTexture, s.drawable->GetTexture());
    if (s.drawableTexture == nullptr)
        return;
    // Follows the same cases as WrapEngineBuffersMTL: the drawable is the system colour buffer,
    // the resolve target of the multisampled texture, or the render target itself.
    if (s.targetColorRT != nullptr)
        s.systemColorBuffer =
            WrapMetalColorSurface(s.systemColorBuffer, s.drawableTexture, nullptr, s.screenWidth, s.screenHeight, 1);
    else if (s.targetAAColorRT != nullptr)
        s.renderColorBuffer = WrapMetalColorSurface(s.renderColorBuffer, s.targetAAColorRT, s.drawableTexture,
                                                    s.targetWidth, s.targetHeight, s.sampleCount);
    else
        s.renderColorBuffer =
            WrapMetalColorSurface(s.renderColorBuffer, s.drawableTexture, nullptr, s.targetWidth, s.targetHeight, 1);
}

void EndDisplayFrameMTL(ZentuDisplaySurfaceBase* base)
{
    // Must come after PreparePresentMTL and PresentScreenMTL, which both do nothing with the
    // screen once these fields are null.
    Drop(AsMTL(base).drawableTexture);
    Drop(AsMTL(base).drawable);
}

void PreparePresentMTL(ZentuDisplaySurfaceBase* base)
{
    ZentuDisplaySurfaceMTL& s = AsMTL(base);
    // Without an off-screen target the picture was rendered or resolved into the drawable already,
    // so there is nothing to copy.
    if (s.targetColorRT == nullptr)
        return;
    if (s.systemColorBuffer == nullptr || s.systemDepthBuffer == nullptr)
        throw ShellAssertionFailure("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
    if (s.drawableTexture != nullptr)
        CopyTargetToScreen(*s.targetColorRT, *s.drawableTexture);
}

void PresentScreenMTL(ZentuDisplaySurfaceBase* base)
{
    ZentuDisplaySurfaceMTL& s = AsMTL(base);
    // A frame that got no drawable is skipped without an error.
    if (s.drawable == nullptr)
        return;
    if (mtl::CommandBuffer* buffer = GetMetalCommandBuffer())
        buffer->PresentDrawable(s.drawable);
    else
        s.drawable->Present();
}

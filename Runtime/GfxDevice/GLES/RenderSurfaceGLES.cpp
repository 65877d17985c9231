/*
 * Creates and frees render surfaces and the GL storage behind them. CreateColorSurface and
 * CreateDepthSurface turn an engine format index into a GL format and hand over to CreateSurface,
 * which either finds or makes the texture record of an id and gives it storage, or makes a
 * renderbuffer when no texture is wanted. The surface keeps only the texture id; the GL name lives
 * in the record held by the texture-id map, so each use looks it up again. DestroyTextureRecord
 * ends the life of both the name and the record.
 */
#include "Runtime/GfxDevice/GLES/RenderSurfaceGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GLES/CapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/TextureFormatsGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"

RenderSurfaceGLES* AllocRenderSurface(bool isColor)
{
    RenderSurfaceGLES* surface = ZentuNew<RenderSurfaceGLES>(kMemGfxDevice);
    // Zero means "none" for the texture id, renderbuffer, format and flags, so a surface that is
    // filled only in part can still be queried and destroyed.
    std::memset(surface, 0, sizeof(*surface));
    surface->isColor = isColor ? 1 : 0;
    return surface;
}

void DeallocRenderSurface(RenderSurfaceGLES* surface)
{
    ZentuDelete(surface, kMemGfxDevice);
}

void CopyRenderSurfaceDesc(RenderSurfaceGLES& destination, const RenderSurfaceGLES& source)
{
    const int32_t dimension = destination.dimension;
    destination = source;
    destination.dimension = dimension;
}

TextureRecordGLES* GetOrCreateTextureRecord(TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    // Ids start at 1; zero and negative ids get no record, so callers must test the result.
    if (map == nullptr || id <= 0)
        return nullptr;
    auto* record = static_cast<TextureRecordGLES*>(map->Find(id));
    if (record == nullptr)
    {
        record = ZentuNew<TextureRecordGLES>(kMemGfxDevice);
        map->Set(id, record);
    }
    return record;
}

GLuint GetSurfaceTexture(const RenderSurfaceGLES& surface)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr || surface.textureID <= 0)
        return 0;
    const auto* record = static_cast<const TextureRecordGLES*>(map->Find(surface.textureID));
    // Both 0 and kGLInvalidName come back as 0, so callers need a single test for "no texture".
    return record != nullptr && record->name != kGLInvalidName ? record->name : 0;
}

void DestroyTextureRecord(GLApi& api, TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr || id <= 0)
        return;
    auto* record = static_cast<TextureRecordGLES*>(map->Find(id));
    if (record == nullptr)
        return;
    // The map entry goes before the record is freed, so the map never holds a dangling pointer.
    api.DeleteTexture(record->name);
    map->Erase(id);
    ZentuDelete(record, kMemGfxDevice);
}

void ForgetTextureNamesAfterContextLoss()
{
    if (TextureIdMap* map = GetTextureIdMap())
        map->ForEach([](int32_t, void* record) { static_cast<TextureRecordGLES*>(record)->name = 0; });
}

bool IsPackedDepthStencilFormat(uint32_t format)
{
    return format == GL_DEPTH_STENCIL || format == GL_UNSIGNED_INT_24_8 || format == GL_DEPTH24_STENCIL8 ||
           format == GL_DEPTH32F_STENCIL8;
}

void AllocateRenderSurfaceStorage(GLApi& api, int dimension, uint32_t format, int width, int height, int depth,
                                  bool mipmapped, int samples)
{
    const GraphicsCapsGLES& gles = api.Caps();
    const int levels = mipmapped ? CalculateMipMapCount(width, height, dimension == 3 ? depth : 1) : 1;
    // Alpha-only formats take the immutable path only where hasES2TextureStorage is set; elsewhere
    // they fall through to glTexImage2D below.
    const bool immutable =
        gles.hasTextureStorage && !((format == GL_ALPHA || format == GL_ALPHA8_EXT) && !gles.hasES2TextureStorage);
    const GLenum target = api.Tables().TextureTarget(dimension);
    // Multisampled 2D textures are kept out of this branch because they need
    // glTexStorage2DMultisample, called further down.
    if (immutable && !(dimension == 2 && samples > 1 && gles.hasMultisampleTextures))
    {
        AllocateTextureStorageLevels(api, dimension, format, width, height, depth, levels);
        return;
    }
    GLenum type = GetRenderTexturePixelType(gles, format);
    GLenum pixelFormat = GetRenderTexturePixelFormat(format);
    GLenum internal = GetRenderTextureInternalFormat(gles, format);
    // With BGRA available only through an extension, the pixel format must be BGRA, while the
    // internal format depends on the context: RGBA8 on desktop, the sized BGRA8 with texture
    // storage, otherwise the unsized BGRA.
    if (format == GL_BGRA8_EXT && gles.bgraSupportLevel == 1)
    {
        pixelFormat = GL_BGRA_EXT;
        internal = IsGLLevelDesktop(gles.level) ? GL_RGBA8 : (gles.hasTextureStorage ? GL_BGRA8_EXT : GL_BGRA_EXT);
    }
    if (dimension == 4)
    {
        for (int face = 0; face < 6; ++face)
            GL_CALL_ON(api, glTexImage2D)(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, static_cast<GLint>(internal), width,
                                          height, 0, pixelFormat, type, nullptr);
    }
    else if (dimension == 3)
        GL_CALL_ON(api, glTexImage3D)(target, 0, static_cast<GLint>(internal), width, height, depth, 0, pixelFormat,
                                      type, nullptr);
    else if (samples > 1 && gles.hasMultisampleTextures)
        GL_CALL_ON(api, glTexStorage2DMultisample)(GL_TEXTURE_2D_MULTISAMPLE, samples, format, width, height, GL_TRUE);
    else
        GL_CALL_ON(api, glTexImage2D)(target, 0, static_cast<GLint>(internal), width, height, 0, pixelFormat, type,
                                      nullptr);
    // The glTexImage calls above define level 0 only; this call makes the smaller levels, so that
    // the chain is complete for sampling.
    if (mipmapped)
        GL_CALL_ON(api, glGenerateMipmap)(target);
}

namespace
{
RenderSurfaceGLES* CreateSurface(GLApi& api, bool isColor, uint32_t format, TextureID texture, int dimension,
                                 uint32_t flags, const RenderSurfaceSizeGLES& size)
{
    RenderSurfaceGLES* surface = AllocRenderSurface(isColor);
    surface->width = size.width;
    surface->height = size.height;
    surface->isBackBuffer = size.isBackBuffer ? 1 : 0;
    // A placeholder keeps its size and back-buffer mark but loses all its other flags, and returns
    // before any GL call.
    if (flags & RenderSurfaceBase::kSurfacePlaceholder)
    {
        surface->flags = RenderSurfaceBase::kSurfacePlaceholder;
        return surface;
    }
    const GraphicsCapsGLES& gles = api.Caps();
    surface->depth = size.depth;
    surface->dimension = dimension;
    surface->flags = flags;
    // A request for 8 samples where maxSamples is 4 gives 4, and the storage below is made with
    // this clamped count.
    surface->samples = std::min(size.samples, gles.maxSamples);
    surface->textureID = texture;
    surface->format = format;

    TextureRecordGLES* record = texture != 0 ? GetOrCreateTextureRecord(texture) : nullptr;
    // A record can exist without a usable GL name, for instance after
    // ForgetTextureNamesAfterContextLoss. A name that is still valid is kept and only its storage
    // is defined anew.
    if (record != nullptr && (record->name == 0 || record->name == kGLInvalidName))
    {
        record->name = api.GenTexture(dimension);
        record->dimension = dimension;
    }
    if (record != nullptr)
    {
        // The storage, sampler and compare calls below act on whatever is bound, so the texture
        // must be on unit 0 first.
        api.BindTextureOnUnit(0, record->name, dimension);
        AllocateRenderSurfaceStorage(api, dimension, format, size.width, size.height, size.depth,
                                     (flags & RenderSurfaceBase::kSurfaceMipMaps) != 0, surface->samples);
        if (dimension == 2)
            api.SetSamplerParams(2, 1, 1, 0, (flags & RenderSurfaceBase::kSurfaceMipMaps) != 0, 0.0f);
        // With the compare mode set, a shadow sampler returns the result of "reference <= stored
        // depth" instead of the depth itself.
        if (!isColor && (flags & RenderSurfaceBase::kSurfaceShadowCompare) &&
            (surface->samples < 2 || gles.hasMultisampleTextures))
        {
            const GLenum target = api.Tables().TextureTarget(dimension);
            GL_CALL_ON(api, glTexParameteri)(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            GL_CALL_ON(api, glTexParameteri)(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    else if (format != 0) // a depth surface of depth format "none" has nothing to store
        surface->renderbuffer = api.CreateRenderbuffer(surface->samples, format, size.width, size.height);
    return surface;
}
} // namespace

RenderSurfaceGLES* CreateColorSurface(GLApi& api, int renderTextureFormat, TextureID texture, int dimension,
                                      uint32_t flags, const RenderSurfaceSizeGLES& size)
{
    // An index outside the table becomes format 0; without a texture, CreateSurface then makes no
    // renderbuffer either.
    uint32_t format = renderTextureFormat >= 0 && renderTextureFormat < kGLRenderTextureFormatCount
                          ? api.Tables().renderTextureFormat[renderTextureFormat]
                          : 0;
    // The sRGB flag overrides the requested format: every sRGB colour surface gets the one format
    // chosen in the capability record.
    if (flags & RenderSurfaceBase::kSurfaceSRGB)
        format = api.Caps().srgbAlphaFormat;
    RenderSurfaceGLES* surface = CreateSurface(api, true, format, texture, dimension, flags, size);
    // Binding the texture as a compute image later needs the format it was made with.
    if (TextureRecordGLES* record = texture != 0 ? GetOrCreateTextureRecord(texture) : nullptr)
        record->renderTextureFormat = renderTextureFormat;
    return surface;
}

RenderSurfaceGLES* CreateDepthSurface(GLApi& api, int depthFormat, TextureID texture, int dimension, uint32_t flags,
                                      const RenderSurfaceSizeGLES& size)
{
    // Index 0 stands for no depth, and an index outside 0 to 2 is treated as format 0 too.
    const uint32_t format = depthFormat >= 0 && depthFormat < 3 ? api.Tables().depthFormat[depthFormat] : 0;
    return CreateSurface(api, false, format, texture, dimension, flags, size);
}

RenderSurfaceGLES* CreateDisplaySurface(bool isColor, const RenderSurfaceSizeGLES& size)
{
    // Built directly instead of through CreateSurface, since no GLApi is at hand and none is
    // needed.
    RenderSurfaceGLES* surface = AllocRenderSurface(isColor);
    surface->width = size.width;
    surface->height = size.height;
    surface->isBackBuffer = size.isBackBuffer ? 1 : 0;
    surface->flags = RenderSurfaceBase::kSurfacePlaceholder;
    return surface;
}

/*
 * Copies the BGRA rows of a pixel buffer into a new GL or Metal texture and tracks that texture
 * until it is freed. A new texture sits in its cache's live list, moves to the kept list when its
 * user releases it, and is deleted by the next flush. If the cache goes first, the texture loses
 * its back pointer and its own release deletes it. Uploads follow the interface stored when the
 * cache was made, while the handle getters ask for the current selection again.
 */
#include "Classes/Zentu/CVTextureCache.h"

#include <cstring>

#include "Classes/Zentu/DisplayManager.h"
#include "Classes/Zentu/GlesEntryPoints.h"
#include "Classes/Zentu/GlesHelper.h"
#include "Classes/Zentu/ShellRendering.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/Metal/MetalShell.h"

// The platform's status for a missing or unusable argument, printed with the creation errors.
constexpr int kVideoInvalidArgument = -6661;
// Largest side accepted, inclusive. At 4 bytes a pixel the largest buffer is 16384 * 16384 * 4
// bytes, which is 1 GiB.
constexpr uint32_t kVideoMaxSide = 16384;

// One uploaded image. Either glName or metal is filled, depending on api. No pixel buffer is
// referenced, so the image may be released as soon as the texture exists.
struct VideoTexture
{
    // Null once the cache has been released; ReleaseCVTexture then frees the texture at once
    // instead of queueing it.
    VideoTextureCache* cache;
    int32_t api;
    uint32_t width;
    uint32_t height;
    uint32_t glName;
    mtl::Ref<mtl::Texture> metal;
};

// A texture is in live or in kept, not in both, and a flush deletes only what is in kept.
struct VideoTextureCache
{
    int32_t api;
    mtl::Ref<mtl::Device> device;
    // Textures released by their users, freed by the next flush.
    std::vector<VideoTexture*> kept;
    // Textures handed out and not yet released; they outlive the cache's release.
    std::vector<VideoTexture*> live;
};

namespace
{
void FreeVideoTexture(VideoTexture* texture)
{
    // The name is 0 for a Metal texture, whose reference goes with the record. Without a main GL
    // context no GL call is made and only the record is freed.
    if (texture->glName != 0 && GetMainGLContext() != nullptr)
    {
        GL().DeleteTextures(1, &texture->glName);
        CHECK_GL();
    }
    delete texture;
}

// The BGRA rows as RGBA, top row first (the texture's first row is the image's top).
void UploadGL(VideoTexture& texture, const VideoPixelBuffer& image)
{
    std::vector<uint8_t> rgba(size_t(image.width) * image.height * 4);
    for (uint32_t y = 0; y < image.height; ++y)
    {
        // Source rows step by bytesPerRow because they may be padded, while target rows are
        // packed: 3 pixels in a 16-byte row become 12 bytes.
        const uint8_t* source = image.bytes.data() + y * image.bytesPerRow;
        uint8_t* target = rgba.data() + size_t(y) * image.width * 4;
        for (uint32_t x = 0; x < image.width; ++x, source += 4, target += 4)
        {
            // Swaps bytes 0 and 2: BGRA 10, 20, 30, 255 becomes RGBA 30, 20, 10, 255.
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            target[3] = source[3];
        }
    }
    DisplayGL& gl = GL();
    GLint previous = 0;
    // The current binding is remembered and put back below, so an upload between other GL work
    // does not change which texture that work uses.
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    gl.GenTextures(1, &texture.glName);
    gl.BindTexture(GL_TEXTURE_2D, texture.glName);
    // Packed rows are a multiple of 4 bytes long, so this alignment adds no padding that the copy
    // above lacks.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(image.width), GLsizei(image.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  rgba.data());
    CHECK_GL();
    gl.BindTexture(GL_TEXTURE_2D, GLuint(previous));
    CHECK_GL();
}

void UploadMetal(VideoTextureCache& cache, VideoTexture& texture, const VideoPixelBuffer& image)
{
    mtl::TextureDescriptor descriptor;
    descriptor.pixelFormat = mtl::PixelFormatBGRA8Unorm;
    descriptor.width = image.width;
    descriptor.height = image.height;
    texture.metal = cache.device->NewTexture(descriptor);
    // No swizzle is needed in this format, and passing bytesPerRow lets padded rows be read in
    // place.
    texture.metal->ReplaceRegion(mtl::MakeRegion(0, 0, image.width, image.height), 0, image.bytes.data(),
                                 image.bytesPerRow);
}
} // namespace

VideoPixelBuffer* NewCVPixelBuffer(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || width > kVideoMaxSide || height > kVideoMaxSide)
        return nullptr;
    // The buffer starts with one reference, which belongs to the caller.
    auto* buffer = new VideoPixelBuffer{width, height, size_t(width) * 4, {}, 1};
    buffer->bytes.assign(buffer->bytesPerRow * height, 0);
    return buffer;
}

VideoPixelBuffer* RetainCVPixelBuffer(VideoPixelBuffer* buffer)
{
    if (buffer != nullptr)
        ++buffer->references;
    return buffer;
}

void ReleaseCVPixelBuffer(VideoPixelBuffer* buffer)
{
    if (buffer != nullptr && --buffer->references == 0)
        delete buffer;
}

VideoTextureCache* NewCVTextureCache()
{
    const int32_t api = ZentuSelectedRenderingAPI();
    if (api == apiMetal)
    {
        MetalShell* shell = GetMetalShell();
        mtl::Device* device = shell != nullptr ? shell->GetMetalDevice() : nullptr;
        if (device == nullptr)
        {
            PrintToConsole("Error at CVOpenGLESTextureCacheCreate: %d\n", kVideoInvalidArgument);
            return nullptr;
        }
        return new VideoTextureCache{api, mtl::Ref<mtl::Device>(device), {}, {}};
    }
    // Either context will do: the main display answers null until it has a GL surface.
    if (AppGetMainDisplayContext() == nullptr && GetMainGLContext() == nullptr)
    {
        PrintToConsole("Error at CVOpenGLESTextureCacheCreate: %d\n", kVideoInvalidArgument);
        return nullptr;
    }
    return new VideoTextureCache{api, {}, {}, {}};
}

void FlushCVCache(VideoTextureCache* cache)
{
    if (cache == nullptr)
        return;
    for (VideoTexture* texture : cache->kept)
        FreeVideoTexture(texture);
    cache->kept.clear();
}

void ReleaseCVTextureCache(VideoTextureCache* cache)
{
    if (cache == nullptr)
        return;
    FlushCVCache(cache);
    // Textures still in use outlive the cache: their release frees them.
    for (VideoTexture* texture : cache->live)
        texture->cache = nullptr;
    delete cache;
}

VideoTexture* NewTextureFromCVImage(VideoTextureCache* cache, VideoPixelBuffer* image, uint32_t width, uint32_t height)
{
    // The null tests come first because the later ones read the image. The last two keep the
    // uploads inside the bytes: a 640-pixel row needs a stride of at least 2560.
    if (cache == nullptr || image == nullptr || image->width != width || image->height != height ||
        image->bytes.size() < image->bytesPerRow * height || image->bytesPerRow < size_t(width) * 4)
    {
        PrintToConsole("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", kVideoInvalidArgument);
        return nullptr;
    }
    auto* texture = new VideoTexture{cache, cache->api, width, height, 0, {}};
    if (cache->api == apiMetal)
        UploadMetal(*cache, *texture, *image);
    else
        UploadGL(*texture, *image);
    cache->live.push_back(texture);
    return texture;
}

void ReleaseCVTexture(VideoTexture* texture)
{
    if (texture == nullptr)
        return;
    VideoTextureCache* cache = texture->cache;
    if (cache == nullptr)
    {
        FreeVideoTexture(texture);
        return;
    }
    for (size_t i = 0; i < cache->live.size(); ++i)
        if (cache->live[i] == texture)
        {
            cache->live.erase(cache->live.begin() + long(i));
            break;
        }
    // Deletion waits for the flush, so the GL name or Metal texture still exists after this call
    // returns.
    cache->kept.push_back(texture);
}

VideoTexture* NewCVBackedTexture(VideoTextureCache* cache, uint32_t width, uint32_t height, VideoPixelBuffer** buffer)
{
    *buffer = NewCVPixelBuffer(width, height);
    // The buffer is stored before the texture is tried, so a null result can still leave the
    // caller a buffer to release.
    return NewTextureFromCVImage(cache, *buffer, width, height);
}

uint32_t GetGLTextureFromCVTextureCache(const VideoTexture* texture)
{
    if (ZentuSelectedRenderingAPI() == apiMetal)
        throw ShellAssertionFailure("ZentuSelectedRenderingAPI() != apiMetal");
    return texture != nullptr ? texture->glName : 0;
}

mtl::Texture* GetMetalTextureFromCVTextureCache(const VideoTexture* texture)
{
    if (ZentuSelectedRenderingAPI() != apiMetal)
        throw ShellAssertionFailure("ZentuSelectedRenderingAPI() == apiMetal");
    return texture != nullptr ? texture->metal.Get() : nullptr;
}

void* NativeTextureFromCVTexture(const VideoTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    if (ZentuSelectedRenderingAPI() == apiMetal)
        return GetMetalTextureFromCVTextureCache(texture);
    // The name travels as the pointer's value, so name 7 becomes address 7 and must not be
    // dereferenced; name 0 becomes null.
    return reinterpret_cast<void*>(uintptr_t(GetGLTextureFromCVTextureCache(texture)));
}

size_t CVTextureCacheKeptCount(const VideoTextureCache* cache)
{
    return cache != nullptr ? cache->kept.size() : 0;
}

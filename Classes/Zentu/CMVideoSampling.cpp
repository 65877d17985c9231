/*
 * Turns video sample buffers into textures the engine can draw, through a texture cache held in
 * the sampling struct. CMVideoSamplingInit must come first. Each sample taken replaces the image
 * and texture kept from the one before, and CMVideoSamplingRelease drops both along with the
 * cache.
 */
#include "Classes/Zentu/CMVideoSampling.h"

#include "Classes/Zentu/DisplaySurface.h"
#include "Classes/Zentu/GlesEntryPoints.h"
#include "Classes/Zentu/GlesHelper.h"
#include "Classes/Zentu/ShellRendering.h"

// Overwrites the struct without releasing its contents, so one still in use must go through
// CMVideoSamplingRelease first.
void CMVideoSamplingInit(CMVideoSampling* sampling)
{
    *sampling = CMVideoSampling{};
    sampling->cvTextureCache = NewCVTextureCache();
}

void CMVideoSamplingRelease(CMVideoSampling* sampling)
{
    ReleaseCVPixelBuffer(sampling->cvImageBuffer);
    sampling->cvImageBuffer = nullptr;
    ReleaseCVTexture(sampling->cvTextureCacheTexture);
    sampling->cvTextureCacheTexture = nullptr;
    ReleaseCVTextureCache(sampling->cvTextureCache);
    sampling->cvTextureCache = nullptr;
}

void* CMVideoSamplingTakeSample(CMVideoSampling* sampling, const VideoSampleBuffer& sample, int* width, int* height)
{
    ReleaseCVPixelBuffer(sampling->cvImageBuffer);
    // Retained so that the image behind the texture stays alive after the caller lets go of the
    // sample.
    sampling->cvImageBuffer = RetainCVPixelBuffer(sample.imageBuffer);
    VideoPixelBuffer* image = sampling->cvImageBuffer;
    *width = image != nullptr ? int(image->width) : 0;
    *height = image != nullptr ? int(image->height) : 0;
    if (sampling->cvTextureCacheTexture != nullptr)
    {
        // The old texture is let go before the flush, so that the cache can reclaim it.
        ReleaseCVTexture(sampling->cvTextureCacheTexture);
        sampling->cvTextureCacheTexture = nullptr;
        FlushCVCache(sampling->cvTextureCache);
    }
    sampling->cvTextureCacheTexture =
        NewTextureFromCVImage(sampling->cvTextureCache, image, uint32_t(*width), uint32_t(*height));
    VideoTexture* texture = sampling->cvTextureCacheTexture;
    // On failure the caller gets null, though width and height have already been written.
    if (texture == nullptr)
        return nullptr;
    if (ZentuSelectedRenderingAPI() != apiMetal)
    {
        DisplayGL& gl = GL();
        gl.BindTexture(GL_TEXTURE_2D, GetGLTextureFromCVTextureCache(texture));
        CHECK_GL();
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        CHECK_GL();
        // OpenGL's default minifying filter expects mipmaps, which are not set up here; without
        // this the texture could sample as incomplete.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        CHECK_GL();
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        CHECK_GL();
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        CHECK_GL();
        gl.BindTexture(GL_TEXTURE_2D, 0);
        CHECK_GL();
    }
    // The struct keeps ownership of the texture, so use the handle no longer than until the next
    // sample or the release.
    return NativeTextureFromCVTexture(texture);
}

void* CMVideoSamplingCurrentTexture(const CMVideoSampling* sampling)
{
    return NativeTextureFromCVTexture(sampling->cvTextureCacheTexture);
}

#pragma once
// Video texture caches: turn decoded video frames (pixel buffers) into textures of the active
// rendering interface. Users: display surfaces whose off-screen target must be a pixel buffer, video
// played into a texture, and camera frames. Every function picks the interface from
// ZentuSelectedRenderingAPI when it is called.
//
// The pixels are copied into a new texture (this platform has no zero-copy path): under OpenGL ES a GL
// texture (RGBA8, the BGRA rows swizzled on the way), under Metal a BGRA8Unorm texture. A released
// texture stays with its cache until the next flush frees it. A target rendered into a pixel-buffer-
// backed texture does not write the pixel buffer back.
//
// Main thread only (the video player, the camera's main-queue delivery, the display surfaces).
#include <cstdint>
#include <vector>

#include "Platform/Metal/MetalResources.h"

// A decoded frame: 32-bit BGRA rows, top row first, reference-counted (the decoder and every sample
// that took it hold one reference).
struct VideoPixelBuffer
{
    uint32_t width;
    uint32_t height;
    size_t bytesPerRow;
    std::vector<uint8_t> bytes;
    int32_t references;
};
// The pixel format of every pixel buffer: 'BGRA'.
constexpr uint32_t kVideoPixelFormatBGRA = 1111970369u;

struct VideoTextureCache;
struct VideoTexture;

// A zeroed pixel buffer of the size (one reference); null for a zero or oversized (above 16384) size.
VideoPixelBuffer* NewCVPixelBuffer(uint32_t width, uint32_t height);
VideoPixelBuffer* RetainCVPixelBuffer(VideoPixelBuffer* buffer);
// Drops one reference (null is ignored); the last frees the buffer.
void ReleaseCVPixelBuffer(VideoPixelBuffer* buffer);

// A new cache over the main display's GL context (OpenGL ES) or the launch's Metal device; without
// one prints "Error at CVOpenGLESTextureCacheCreate: %d" (under both interfaces) and answers null.
VideoTextureCache* NewCVTextureCache();
// Frees the released textures.
void FlushCVCache(VideoTextureCache* cache);
// Frees the cache and every texture it kept; textures still held by users stay valid until released.
void ReleaseCVTextureCache(VideoTextureCache* cache);
// A texture with the image's pixels; prints "Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d"
// and answers null without a cache or image, or when the size does not match the image.
VideoTexture* NewTextureFromCVImage(VideoTextureCache* cache, VideoPixelBuffer* image, uint32_t width, uint32_t height);
// Gives the texture back to its cache, which frees it at the next flush; null is ignored.
void ReleaseCVTexture(VideoTexture* texture);
// A pixel buffer of the size (into *buffer) and a texture over it.
VideoTexture* NewCVBackedTexture(VideoTextureCache* cache, uint32_t width, uint32_t height, VideoPixelBuffer** buffer);

// The GL texture name; a ShellAssertionFailure "ZentuSelectedRenderingAPI() != apiMetal" under Metal.
uint32_t GetGLTextureFromCVTextureCache(const VideoTexture* texture);
// The Metal texture; a ShellAssertionFailure "ZentuSelectedRenderingAPI() == apiMetal" under GLES.
mtl::Texture* GetMetalTextureFromCVTextureCache(const VideoTexture* texture);
// What the engine receives: the GL name (as a pointer-sized value) or the Metal texture; null for
// a null texture.
void* NativeTextureFromCVTexture(const VideoTexture* texture);
// Released textures waiting for the next flush (tests).
size_t CVTextureCacheKeptCount(const VideoTextureCache* cache);

#pragma once
// RenderSurfaceGLES: a render texture's attachment on the OpenGL ES device, its storage a GL texture
// (found through the texture-id map) or, without a texture, a renderbuffer. Created by the device's
// CreateRenderColorSurface and CreateRenderDepthSurface slots; bound in groups by
// RenderTargetManagerGLES. GL context thread only.
#include <cstdint>

#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/TextureRecordGLES.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct RenderSurfaceGLES : RenderSurfaceBase
{
    GLuint renderbuffer; // when the surface has no texture
    uint32_t format; // GL sized internal format
    int32_t dimension; // 2 (2D), 3 (3D), 4 (cube)
};

// The size part of a surface request.
struct RenderSurfaceSizeGLES
{
    int width, height, depth, samples;
    bool isBackBuffer;
};

// A zero-filled record with isColor set; freed with DeallocRenderSurface.
RenderSurfaceGLES* AllocRenderSurface(bool isColor);
void DeallocRenderSurface(RenderSurfaceGLES* surface);
// Every field but dimension.
void CopyRenderSurfaceDesc(RenderSurfaceGLES& destination, const RenderSurfaceGLES& source);

// A surface of the render-texture format (colour) or depth format (0 none, 1 16-bit, 2 24-bit) over
// the texture id (0: a renderbuffer), with its storage made. flags: RenderSurfaceBase::Flags; a
// placeholder gets no GL object. Samples are clamped to the record's maxSamples.
RenderSurfaceGLES* CreateColorSurface(GLApi& api, int renderTextureFormat, TextureID texture, int dimension,
                                      uint32_t flags, const RenderSurfaceSizeGLES& size);
RenderSurfaceGLES* CreateDepthSurface(GLApi& api, int depthFormat, TextureID texture, int dimension, uint32_t flags,
                                      const RenderSurfaceSizeGLES& size);

// A placeholder for one of the display's surfaces (no GL object: the application shell owns them).
RenderSurfaceGLES* CreateDisplaySurface(bool isColor, const RenderSurfaceSizeGLES& size);

// Storage for the texture bound on unit 0.
void AllocateRenderSurfaceStorage(GLApi& api, int dimension, uint32_t format, int width, int height, int depth,
                                  bool mipmapped, int samples);

// The texture-id map's record of id, made (name 0, dimension 2) when absent. Null without a map.
TextureRecordGLES* GetOrCreateTextureRecord(TextureID id);
// The GL texture of a surface, 0 when it has none.
GLuint GetSurfaceTexture(const RenderSurfaceGLES& surface);
// Deletes the texture of id and forgets its record.
void DestroyTextureRecord(GLApi& api, TextureID id);
// After a context loss: every record's GL texture died with the old context, so its name is forgotten
// (never deleted: the new context may already use it) and the next upload makes a new one.
void ForgetTextureNamesAfterContextLoss();

// Packed depth-stencil formats: their stencil is attached and cleared with the depth.
bool IsPackedDepthStencilFormat(uint32_t format);

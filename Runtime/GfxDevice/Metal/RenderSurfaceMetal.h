#pragma once
// RenderSurfaceMetal: a render surface of the Metal device (a render texture's colour or depth
// surface, or one of the display's), with the textures it renders into.
//
//   texture        what the encoder renders into (the multisampled texture when samples > 1)
//   secondTexture  colour: the single-sample texture a multisampled one resolves into;
//                  depth: the separate stencil texture (depth format 2)
//
// Records are made by the device (AllocRenderSurface, CreateRender*Surface) and by the shell for the
// display (InitRenderSurfaceMetal); main thread.
#include "Platform/Metal/MetalResources.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct RenderSurfaceMetal : RenderSurfaceBase
{
    mtl::Ref<mtl::Texture> texture;
    mtl::Ref<mtl::Texture> secondTexture;

    RenderSurfaceMetal() : RenderSurfaceBase{} {}
    bool IsPlaceholder() const { return (flags & kSurfacePlaceholder) != 0; }
};

// The size part of a display surface's description.
struct MetalSurfaceSize
{
    int32_t width;
    int32_t height;
    int32_t samples;
    bool isBackBuffer;
};

// Fills record (or a new one when null) as a surface of the device: a placeholder (flags bit 6) gets
// no texture id and no storage; any other record is reset with samples clamped to 1..4.
RenderSurfaceMetal* InitRenderSurfaceMetal(RenderSurfaceMetal* record, bool isColor, int dimension, TextureID texture,
                                           const MetalSurfaceSize& size, uint32_t flags);
RenderSurfaceMetal* CreatePlaceholderSurfaceMetal(bool isColor, const MetalSurfaceSize& size);
void FreeRenderSurfaceMetal(RenderSurfaceMetal* record);
// The record's texture id, or a new one (registered for texture) when it has none and a texture is
// given.
TextureID AssignTextureIdMetal(RenderSurfaceMetal* record, mtl::Texture* texture);
// Creates the surface's texture (and the resolve or stencil texture) for a pixel format.
void CreateSurfaceTextureMetal(RenderSurfaceMetal& surface, int dimension, mtl::PixelFormat format,
                               bool separateStencil);

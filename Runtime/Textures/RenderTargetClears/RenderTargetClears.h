#pragma once
// Small routines the render loops, cameras, shadows, probes, render textures and blits use around
// render targets: clearing the active target (the device's clear when the viewport covers the whole
// target or the device honours viewports, else a quad drawn with the built-in clear shader over the
// viewport only), drawing the full-target textured quad of a blit pass, and binding colour and depth
// surfaces directly with their pending load/store actions.
//
// Main thread (the thread that drives the device). A clear through the quad costs one four-vertex
// immediate-mode draw; the clear shader is looked up once and kept.
#include <cstdint>

#include "Runtime/Camera/Blit.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
struct VertexChannelBindings;
struct ShaderGlobalState;
namespace Fragscape
{
class RuntimeShader;
}

// clearFlags: bit 0 colour, bit 1 depth, bit 2 stencil.
void ClearRenderTarget(uint32_t clearFlags, const ColorRGBA& color, float depth, int stencil,
                       ShaderGlobalState& passContext);
// Draws pass (clearFlags & 7) of the clear shader over the viewport, on the far plane. Does nothing
// when the clear shader is missing or its active subshader does not have exactly 8 passes.
void ClearWithQuad(uint32_t clearFlags, const ColorRGBA& color, ShaderGlobalState& passContext);
// The same with a given clear shader's runtime form (null or not 8 passes: nothing).
void ClearWithQuadOfShader(Fragscape::RuntimeShader* clearShader, uint32_t clearFlags, const ColorRGBA& color,
                           ShaderGlobalState& passContext);
// DrawTexturedQuadForBlit, the unit-square quad of a blit, lives with the blits (Runtime/Camera/Blit.h).
// Binds up to 8 colour surfaces and a depth surface, taking over (and clearing) their pending
// load/store actions.
void SetRenderTargetsOnDevice(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces,
                              RenderSurfaceBase* depthSurface, int mipLevel, int cubeFace, uint32_t flags);

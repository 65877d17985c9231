/*
 * Derives from GraphicsCaps, on each call, what render textures can do on the current device. Both
 * mask functions return 0 for a format they refuse and otherwise share one mask, so colour and
 * depth surfaces get the same sample counts.
 */
#include "Runtime/Textures/RenderTextureCaps.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
uint32_t PowerOfTwoSampleMask()
{
    // Bit 1 is set before the loop, so a single sample stays allowed even when the maximum is 0 or
    // 1. A maximum of 4 adds bits 2 and 4, which gives 0x16.
    uint32_t mask = 1u << 1;
    for (int samples = 2; samples <= 8 && samples <= GetGraphicsCaps().maxRenderTextureSamples; samples *= 2)
        mask |= 1u << samples;
    return mask;
}
} // namespace

RenderTextureCaps GetRenderTextureCaps()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool metal = GfxDeviceExists() && GetGfxDevice()->GetRenderer() == kGfxRendererMetal;
    RenderTextureCaps result = {};
    result.depthSamplable = caps.hasDepthTextures;
    result.forbidDepthSampling = false;
    result.antiAliasing = caps.maxRenderTextureSamples > 1;
    result.antiAliasedColorIsTexture = false;
    result.linearFilterHalf = true;
    result.linearFilterFloat = !metal;
    result.refuseCubeMips = false;
    result.refuseVolumeMips = true;
    return result;
}

uint32_t GetColorFormatSampleMask(int format, bool)
{
    if (format < 0 || format >= kRenderTextureFormatCount || !GetGraphicsCaps().renderTextureFormatSupported[format])
        return 0;
    return PowerOfTwoSampleMask();
}

uint32_t GetDepthFormatSampleMask(int depthFormat)
{
    return depthFormat >= 0 && depthFormat <= 2 ? PowerOfTwoSampleMask() : 0;
}

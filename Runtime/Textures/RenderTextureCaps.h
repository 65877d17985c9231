#pragma once
// What render textures need to know of the device beyond GraphicsCaps, derived from it on each call
// (a handful of loads and compares). The rules, per renderer (OpenGL ES level 1 / level 2 / Metal):
// - depth buffers of render textures can be sampled where depth textures exist (1/1/1); nothing forbids it;
// - anti-aliased render textures exist when more than one sample is possible (0/1/1);
// - anti-aliased colour is never sampled directly: it is resolved into a single-sample surface;
// - sample masks (bit n set: n samples allowed): bit 1 plus every power of two up to the maximum sample
//   count, for every colour format the device renders and for every depth format, one rule for linear
//   and sRGB (0x2/0x16/0x16);
// - half floats filter linearly everywhere, floats everywhere but Metal (1/1/0);
// - cube render textures may have mips, volume ones may not.
//
// Main thread (reads GraphicsCaps).
#include <cstdint>

struct RenderTextureCaps
{
    bool depthSamplable;
    bool forbidDepthSampling;
    bool antiAliasing;
    bool antiAliasedColorIsTexture;
    bool linearFilterHalf;
    bool linearFilterFloat;
    bool refuseCubeMips;
    bool refuseVolumeMips;
};

RenderTextureCaps GetRenderTextureCaps();
// Sample mask of a colour format (0..21; sRGB or linear table) or of a depth format (0..2).
uint32_t GetColorFormatSampleMask(int format, bool sRGB);
uint32_t GetDepthFormatSampleMask(int depthFormat);

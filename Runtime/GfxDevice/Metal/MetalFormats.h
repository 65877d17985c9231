#pragma once
// The Metal device's translation tables: engine texture and render-texture formats to pixel formats,
// read-back formats, vertex formats, and the compare, stencil, blend and cull codes. Pure functions.
#include <cstdint>

#include "Platform/Metal/MetalTypes.h"

struct MetalTextureFormat
{
    int32_t uploadFormat; // the engine format the data is converted to before upload
    mtl::PixelFormat linear;
    mtl::PixelFormat sRGB; // equals linear where the format has no sRGB form
};
// Engine texture format -> pixel format and upload format; any other format keeps its number and
// maps to the invalid pixel format.
MetalTextureFormat GetMetalTextureFormat(int32_t engineFormat);
mtl::PixelFormat GetMetalPixelFormat(int32_t engineFormat, int colorSpace);
// Render-texture format -> colour pixel format (sRGB variant when srgb is set).
mtl::PixelFormat GetMetalRenderTextureFormat(int32_t renderTextureFormat, bool srgb);
// The engine format a read-back of a pixel format comes out in (RGBA32 for 70 and 71, RGBAHalf for
// 115, RGBAFloat for 125, BGRA32 otherwise).
int32_t GetReadbackTextureFormat(mtl::PixelFormat format);
// Vertex channel (format, dimension) -> vertex format; the invalid format for other combinations.
mtl::VertexFormat GetMetalVertexFormat(uint32_t channelFormat, uint32_t dimension);

mtl::CompareFunction TranslateCompareFunction(uint8_t engineFunction);
mtl::StencilOperation TranslateStencilOperation(uint8_t engineOperation);
mtl::BlendFactor TranslateBlendFactor(uint8_t engineFactor);
mtl::BlendOperation TranslateBlendOperation(uint8_t engineOperation);

#pragma once
// Pixel work of the CPU Metal stand-in's command execution: writing a clear value in a texture's
// format, averaging samples (resolve) and texels (mip generation). Private to Platform/Metal.
#include <cstddef>
#include <cstdint>

#include "Platform/Metal/MetalTypes.h"

namespace mtl
{
// The bytes of one pixel of the format holding the colour (or depth, or stencil); false when the
// format has no per-pixel encoding (block formats).
bool EncodeClearValue(PixelFormat format, const ClearColor& color, double depth, uint32_t stencil, uint8_t* pixel,
                      size_t pixelCapacity);
// destination[i] = average of the sources' pixel i over count pixels; false for formats it cannot
// average (the first source is copied then).
bool AveragePixels(PixelFormat format, const uint8_t* const* sources, int sourceCount, uint8_t* destination,
                   size_t pixelCount);
} // namespace mtl

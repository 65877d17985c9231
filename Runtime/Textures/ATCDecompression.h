#pragma once
// Block decoders for ATC: ATC_RGB4 (8-byte colour block) and ATC_RGBA8 (an 8-byte interpolated alpha
// block, laid out as DXT5's, followed by the colour block), into 8-bit RGBA. Pixel (x, y) of the
// 4 x 4 block goes to out + y x rowBytes + x x 4.
//
// Pure functions, any thread; every bit pattern decodes to defined colours.
#include <cstddef>
#include <cstdint>

// Writes R, G, B and an opaque A for the 16 pixels.
void DecodeATCColourBlock(const uint8_t* block, uint8_t* out, size_t rowBytes);
// Writes only the A byte of each pixel.
void DecodeInterpolatedAlphaBlock(const uint8_t* block, uint8_t* out, size_t rowBytes);

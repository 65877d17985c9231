#pragma once
// Block decoders for ETC2 (RGB, RGB with punch-through alpha, RGBA with EAC alpha) and the EAC
// one- and two-channel formats, into 8-bit RGBA. Each call decodes one 4 x 4 block: pixel (x, y) of
// the block goes to out + y x rowBytes + x x 4 (rows of the block in storage order).
//
// Single-channel results follow what sampling gives: R11 reads (r, 0, 0, 255), RG11 (r, g, 0, 255).
// An 11-bit value v becomes round(v / 2047 x 255) through its 16-bit widening; signed values below
// zero become 0 (an 8-bit unsigned colour cannot hold them, as a render target cannot).
//
// Pure functions, any thread; every block is 8 bytes (the ETC2 RGBA8 block is EAC alpha + ETC2 RGB,
// 16 bytes) and every bit pattern decodes to defined colours.
#include <cstddef>
#include <cstdint>

// ETC2_RGB (punchThrough false) and ETC2_RGBA1 (true): writes R, G, B, A of all 16 pixels.
void DecodeETC2ColourBlock(const uint8_t* block, bool punchThrough, uint8_t* out, size_t rowBytes);
// The 8-bit EAC alpha block of ETC2_RGBA8: writes only the A byte of each pixel.
void DecodeEACAlphaBlock(const uint8_t* block, uint8_t* out, size_t rowBytes);
// An 11-bit EAC channel block: writes the byte at channel (0 R, 1 G) of each pixel.
void DecodeEACChannelBlock(const uint8_t* block, bool isSigned, int channel, uint8_t* out, size_t rowBytes);

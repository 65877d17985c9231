#pragma once
// The texture formats of the engine and the one table of their properties: bytes per pixel, block
// footprint, minimum dimension, alpha, validity, whether CPU image views accept them, and the software
// blitter's pixel format that stands for each. On top of it: the byte size of one image level and of
// a mip chain, and the number of mip levels.
//
// Who calls it: textures (storage, uploads, mip offsets), the image views and the blitter, decoders,
// atlas packing, the graphics device. Pure functions of their arguments, any thread, a few integer
// operations each.
//
// Sizes are 64-bit: a 16384 x 16384 RGBAFloat level is 4 GiB and must not wrap to 0. Callers that
// store sizes in 32 bits check them against INT32_MAX themselves.
#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/BlitterFormat.h"

static_assert(sizeof(size_t) == 8, "image sizes are 64-bit");

// A signed 32-bit identifier; the named ones below are the formats in use. Ids without a name
// (21, 22, 41-44, 60, 61, 1000) are formats of the device layer that only carry a number.
typedef int32_t TextureFormat;
inline constexpr TextureFormat kTexFormatNone = 0;
inline constexpr TextureFormat kTexFormatAlpha8 = 1;
inline constexpr TextureFormat kTexFormatARGB4444 = 2;
inline constexpr TextureFormat kTexFormatRGB24 = 3;
inline constexpr TextureFormat kTexFormatRGBA32 = 4;
inline constexpr TextureFormat kTexFormatARGB32 = 5;
inline constexpr TextureFormat kTexFormatARGBFloat = 6;
inline constexpr TextureFormat kTexFormatRGB565 = 7;
inline constexpr TextureFormat kTexFormatBGR24 = 8;
inline constexpr TextureFormat kTexFormatAlpha16 = 9;
inline constexpr TextureFormat kTexFormatDXT1 = 10;
inline constexpr TextureFormat kTexFormatDXT3 = 11;
inline constexpr TextureFormat kTexFormatDXT5 = 12;
inline constexpr TextureFormat kTexFormatRGBA4444 = 13;
inline constexpr TextureFormat kTexFormatBGRA32 = 14;
inline constexpr TextureFormat kTexFormatRHalf = 15;
inline constexpr TextureFormat kTexFormatRGHalf = 16;
inline constexpr TextureFormat kTexFormatRGBAHalf = 17;
inline constexpr TextureFormat kTexFormatRFloat = 18;
inline constexpr TextureFormat kTexFormatRGFloat = 19;
inline constexpr TextureFormat kTexFormatRGBAFloat = 20;
inline constexpr TextureFormat kTexFormat21 = 21;
inline constexpr TextureFormat kTexFormat22 = 22;
inline constexpr TextureFormat kTexFormatRGBFloat = 23;
inline constexpr TextureFormat kTexFormatPVRTC_RGB2 = 30;
inline constexpr TextureFormat kTexFormatPVRTC_RGBA2 = 31;
inline constexpr TextureFormat kTexFormatPVRTC_RGB4 = 32;
inline constexpr TextureFormat kTexFormatPVRTC_RGBA4 = 33;
inline constexpr TextureFormat kTexFormatETC_RGB4 = 34;
inline constexpr TextureFormat kTexFormatATC_RGB4 = 35;
inline constexpr TextureFormat kTexFormatATC_RGBA8 = 36;
inline constexpr TextureFormat kTexFormat41 = 41;
inline constexpr TextureFormat kTexFormat42 = 42;
inline constexpr TextureFormat kTexFormat43 = 43;
inline constexpr TextureFormat kTexFormat44 = 44;
inline constexpr TextureFormat kTexFormatETC2_RGB = 45;
inline constexpr TextureFormat kTexFormatETC2_RGBA1 = 46;
inline constexpr TextureFormat kTexFormatETC2_RGBA8 = 47;
inline constexpr TextureFormat kTexFormatASTC_RGB_4x4 = 48;
inline constexpr TextureFormat kTexFormatASTC_RGB_5x5 = 49;
inline constexpr TextureFormat kTexFormatASTC_RGB_6x6 = 50;
inline constexpr TextureFormat kTexFormatASTC_RGB_8x8 = 51;
inline constexpr TextureFormat kTexFormatASTC_RGB_10x10 = 52;
inline constexpr TextureFormat kTexFormatASTC_RGB_12x12 = 53;
inline constexpr TextureFormat kTexFormatASTC_RGBA_4x4 = 54;
inline constexpr TextureFormat kTexFormatASTC_RGBA_5x5 = 55;
inline constexpr TextureFormat kTexFormatASTC_RGBA_6x6 = 56;
inline constexpr TextureFormat kTexFormatASTC_RGBA_8x8 = 57;
inline constexpr TextureFormat kTexFormatASTC_RGBA_10x10 = 58;
inline constexpr TextureFormat kTexFormatASTC_RGBA_12x12 = 59;
inline constexpr TextureFormat kTexFormat60 = 60;
inline constexpr TextureFormat kTexFormat61 = 61;
inline constexpr TextureFormat kTexFormat1000 = 1000;

// The bytes-per-pixel column: 0 for every compressed format and every id outside 0..59. Formats 60,
// 61 and 1000 have no storage size, so textures of them hold no pixels (level size 0).
int GetBytesPerPixel(TextureFormat format);
// Bytes per pixel as a CPU image view lays the format out: the column above, and 4 for format 1000,
// which only exists in views (read-backs in A, B, G, R byte order). 0 for non-view formats.
int GetImageViewBytesPerPixel(TextureFormat format);
// width x bytes per pixel, in 64 bits.
size_t ComputeRowBytes(int width, TextureFormat format);

// 1-22, 30-36 and 41-61: what texture creation accepts.
bool IsValidTextureFormat(TextureFormat format);
// 4 for the 4 x 4 block formats 10-12, 34-36 and 41-47; 1 for every other format (PVRTC and ASTC too).
int GetTextureFormatBlockSize(TextureFormat format);
// 16 for 30 and 31, 8 for 32 and 33, 4 for 10-12, 34-36 and 41-47, 1 otherwise.
int GetMinTextureDimension(TextureFormat format);
bool TextureFormatHasAlpha(TextureFormat format);
// The 32-bit float formats 6, 18, 19, 20 and 23 (not the half formats).
bool IsFloatTextureFormat(TextureFormat format);
// 1-8, 13-21, 23 and 1000: the formats that can be read and written pixel by pixel on the CPU.
bool IsImageViewFormat(TextureFormat format);
BlitterFormat TextureFormatToBlitFormat(TextureFormat format);
// Bytes of one 4 x 4 block: 8 for 10, 34, 35, 41, 42, 45, 46; 16 for 11, 12, 36, 43, 44, 47; 0 otherwise.
int GetCompressedBlockBytes(TextureFormat format);

// Bytes of one image level. Block formats count whole 4 x 4 blocks; PVRTC and the ETC/EAC families
// count bits per pixel over the size raised to their minimum footprint (a 6 x 6 ETC_RGB4 level is 18
// bytes, not 32); ASTC counts whole N x N blocks of 16 bytes. 0 for negative sizes. This is the size
// that storage, uploads and mip offsets use throughout the engine.
size_t ComputeTextureImageSize(int width, int height, TextureFormat format);
// Bytes of levels 0..mipCount-1 back to back (level i is max(w >> i, 1) x max(h >> i, 1)); 0 when
// width or height is not positive or mipCount <= 0.
size_t ComputeMipChainSize(int width, int height, TextureFormat format, int mipCount);
size_t ComputeFullMipChainSize(int width, int height, TextureFormat format);
// floor(log2(max(w, h, d))) + 1; 0 when none is positive.
int CalculateMipMapCount(int width, int height, int depth);

#pragma once
// Reading colours out of raw texture pixels of any format, for scripts (GetPixel, GetPixels,
// GetPixelBilinear) and engine code: one pixel as a float colour, a bilinear sample, rectangles as
// float or 8-bit colours. Compressed data is decoded (TextureDecompression.h) for the block-aligned
// region that covers the request; PVRTC, whose pixels blend neighbouring blocks, decodes whole.
//
// `data` is one image level of width x height pixels: tightly packed rows (ComputeRowBytes) for
// uncompressed formats, ComputeTextureImageSize bytes for compressed ones; decoders read no further.
// Texture2D owns the checks on readability and on the mip and image index.
//
// No locks, no state; any thread. Compressed reads allocate one temporary region per call.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/TextureFormat.h"

// Logged by every reader given a format it cannot read.
extern const char* const kUnsupportedPixelFormatMessage;

// One pixel of an uncompressed format. False (logged, out untouched) for a format without a CPU layout.
bool ReadPixelFloat(const uint8_t* pixel, TextureFormat format, ColorRGBA& out);
bool ReadPixelRGBA32(const uint8_t* pixel, TextureFormat format, PackedColorRGBA& out);

// With clamp a coordinate is clamped into [0, size - 1]; without it repeats (-1 is size - 1). 0 for
// an empty side.
int WrapPixelCoordinate(int coordinate, int size, bool clamp);

// The pixel at (x, y) after wrapping. A format that cannot be read gives (0, 0, 0, 0), logged.
ColorRGBA GetImagePixel(const uint8_t* data, int width, int height, TextureFormat format, bool clamp, int x, int y);
// Bilinear sample at normalised (u, v); pixel i covers [i, i + 1), so there is no half-pixel shift.
ColorRGBA GetImagePixelBilinear(const uint8_t* data, int width, int height, TextureFormat format, bool clamp,
                                float u, float v);

// The rectangle (x, y, blockWidth, blockHeight), row by row from row y, into out (blockWidth x
// blockHeight colours). False, logged and nothing written, for an empty or out-of-bounds rectangle
// (the last failing bounds check is the one reported) or a format that cannot be read.
bool GetImagePixels(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBA* out);
bool GetImagePixels32(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                      int blockWidth, int blockHeight, PackedColorRGBA* out);

// 8-bit RGBA pixels decoded from compressed data: the block-aligned region around a request (the whole
// image for PVRTC). Frees its buffer when it goes out of scope.
class DecodedImageRegion
{
public:
    DecodedImageRegion() = default;
    ~DecodedImageRegion();
    DecodedImageRegion(const DecodedImageRegion&) = delete;
    DecodedImageRegion& operator=(const DecodedImageRegion&) = delete;

    // The decoded pixel at image coordinates (x, y), which must lie in the region.
    const uint8_t* PixelAt(int x, int y) const
    {
        return pixels + (size_t(y - originY) * width + size_t(x - originX)) * 4;
    }

    uint8_t* pixels = nullptr;
    int originX = 0, originY = 0;
    int width = 0, height = 0; // rows are width x 4 bytes apart
};

// Decodes the region of a compressed image that covers (x, y, regionWidth, regionHeight), which must
// lie inside the image. False (logged) for an uncompressed format or data a decoder refuses.
bool DecompressImageRegion(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                           int regionWidth, int regionHeight, DecodedImageRegion& region);

#pragma once
// BlitterTempImage: a scratch image of the software blitter, in one of the blitter's own pixel formats
// (BlitterFormat.h). Rows are packed (pitch = bytes per pixel x width); the buffer holds one pixel more
// than the image so that row routines may read one pixel past the last.
//
// Plain data; any thread, one owner.
#include <cstddef>
#include <cstdint>

struct BlitterTempImage
{
    int32_t width;
    int32_t height;
    int32_t pitch; // bytes per row
    int32_t format; // index into the blitter's pixel-format table
    uint8_t* pixels; // owned; null when construction failed

    // Clears the record, then sizes and allocates it. False (and no buffer) for a negative size or one
    // whose byte count does not fit.
    static bool Construct(BlitterTempImage& image, int width, int height, int format);
    // Frees the buffer when there is one.
    static void Destroy(BlitterTempImage& image);
    // Bytes of the buffer: bytes per pixel x (width x height + 1).
    size_t GetBufferSize() const;
};

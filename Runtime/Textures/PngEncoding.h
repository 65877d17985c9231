#pragma once
// Encoding CPU images as PNG files through libpng: what screenshots and tools save. Images with alpha
// are written as 8-bit RGBA (colour type 6), the others as 8-bit RGB (colour type 2), converted first
// when their format is neither; the image's last row becomes the file's top row (images keep the
// bottom row first). The files carry no gamma chunk, so they decode back to the same bytes.
//
// Any thread; state is per call. Costs one conversion pass when the format differs and one deflate
// pass at level 1 (the fastest), into a buffer that starts at 4 KiB and grows by half.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Textures/TextureFormat.h"

class ImageView;

// Replaces out with the PNG of image; false (out empty) when nothing could be encoded.
bool EncodeImageToPNG(const ImageView& image, dynamic_array<uint8_t>& out);
// Encodes and writes the file at path; false when encoding or writing fails.
bool EncodeImageToPNGFile(const ImageView& image, const char* path);

// Receives the encoded bytes in order: (output, position, first, last).
typedef void (*PngAppendFunction)(void* output, size_t& position, const uint8_t* first, const uint8_t* last);
// The libpng writer behind both: 8-bit RGB for RGB24, RGBA for every other format (the pixels must be
// in that layout), rows from the last to the first. False on a libpng error.
bool WritePNGWithLibpng(const uint8_t* pixels, int width, int height, int rowBytes, TextureFormat format, void* output,
                        PngAppendFunction append);
// Writes [first, last) at position of a dynamic_array<uint8_t> (output) and advances position; the
// capacity grows to the larger of the needed size and 1.5 times the old one.
void AppendBytesToBuffer(void* buffer, size_t& position, const uint8_t* first, const uint8_t* last);

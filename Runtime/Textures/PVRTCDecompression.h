#pragma once
// CPU decoder for PVRTC (version 1) images, 4 and 2 bits per pixel: formats PVRTC_RGB2, PVRTC_RGBA2,
// PVRTC_RGB4 and PVRTC_RGBA4. Turns a whole image into 8-bit RGBA pixels (bytes R, G, B, A).
//
// Who calls it: the pixel readers (which decode the whole image, since every PVRTC pixel blends
// four neighbouring blocks), texture conversion, and the GLES device for a GPU that cannot sample
// PVRTC. Never used for GPU sampling on hardware that has it.
//
// Pure function of its inputs; any thread. One pass over the image after unpacking every block
// once; all arithmetic is integer. Scratch memory: about 16 bytes per block plus one byte per pixel.
//
// The source is outside data: its size is checked against the image's before anything is read.
#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

// Decodes the width x height image whose blocks (twiddled order, 8 bytes each) start at source into
// output, row y at output + y x outputWidth x 4. Returns false and writes nothing for a format other
// than 30-33, a side that is not a positive power of two, an outputWidth below width, or a source
// shorter than ComputeTextureImageSize (width, height, format) (logged).
bool DecompressPVRTC(TextureFormat format, int width, int height, const uint8_t* source, size_t sourceSize,
                     int outputWidth, uint8_t* output);

bool IsPVRTCFormat(TextureFormat format);

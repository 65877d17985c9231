#pragma once
// Decoding PNG and JPEG files held in memory into an existing Texture2D: what scripts' LoadImage and
// the platform's image-to-texture conversion call. The texture is resized and reformatted to the
// picture: a JPEG becomes RGB24, a PNG ARGB32 (DXT5 when compression is asked for and the device
// samples DXT). Bytes that are neither, or that do not decode, leave the texture as the 8 x 8 RGB24
// error image (a red question mark on white) and still count as loaded.
//
// Main thread. Decoding writes straight into the texture's storage (rows flipped by pointer, no
// second pass); only the compressed path goes through a scratch RGBA32 chain. Library errors never
// escape: libpng and libjpeg report them by long jumps that end in the failed state.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Textures/TextureFormat.h"

class Texture2D;
class ImageView;

// The error image: 8 x 8 RGB24, bottom row first.
extern const uint8_t kErrorImagePixels[8 * 8 * 3];

// Decodes into texture without uploading. compressRequest 0 keeps the decoded format; any other
// value asks for DXT5 where the device samples DXT. With markNonReadable the texture drops its CPU
// copy after its next upload. False only when the texture cannot take the error image either.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t byteCount, int compressRequest,
                          bool markNonReadable);
// LoadImageIntoTexture, then the upload that rebuilds the mip maps first.
bool LoadImage(Texture2D& texture, const uint8_t* data, size_t byteCount, int compressRequest, bool markNonReadable);

// The single decoders behind LoadImageIntoTexture: size the texture (or the scratch chain when
// compressing) to the file, then decode into it in format. False when the file does not decode; the
// scratch buffer is emptied then.
bool DecodeJpegIntoTexture(Texture2D& texture, const uint8_t* data, size_t byteCount, bool compress,
                           TextureFormat format, dynamic_array<uint8_t>& scratch);
bool DecodePngIntoTexture(Texture2D& texture, const uint8_t* data, size_t byteCount, bool compress,
                          TextureFormat format, dynamic_array<uint8_t>& scratch);
// Prepares the destination of a decode: the texture's level 0 (reinitialised when its size or
// format differ) or, when compressing, an RGBA32 view of scratch sized for the whole mip chain.
bool DecodeImageIntoTexture(Texture2D& texture, TextureFormat format, int width, int height, bool compress,
                            ImageView& view, dynamic_array<uint8_t>& scratch);

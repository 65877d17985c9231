#pragma once
// One entry point that turns compressed texture data of any format into 8-bit RGBA pixels (bytes
// R, G, B, A): DXT1/3/5 through libsquish, ETC1 through libETC1, ASTC through libastcenc (LDR), and
// our own decoders for PVRTC, ETC2, EAC and ATC.
//
// Who calls it: the pixel readers (scripts reading compressed textures), texture conversion, and the
// GLES device for formats the GPU cannot sample (PVRTC and ATC always, ETC2 and EAC on ES 2).
//
// Any thread. The ASTC decoder keeps one decompress-only context per block size, made on first use;
// calls for the same block size are serialised on that context's lock.
//
// Sources are outside data: every call is given the size of what it may read. Bytes past it read as
// zero (ETC and EAC levels whose sides are not multiples of 4 are stored shorter than their blocks),
// so every block decodes to defined colours.
#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

// The compressed formats: 10-12, 30-36 and 41-59.
bool IsCompressedTextureFormat(TextureFormat format);
// True for every compressed format: each has a decoder.
bool HasTextureDecoder(TextureFormat format);

// The block a decoder works on: 4 x 4 for DXT, ETC, ETC2, EAC and ATC, N x N for ASTC. PVRTC has no
// independent blocks (each pixel blends four) and answers false, as do uncompressed formats.
struct DecodedBlockSize
{
    int width;
    int height;
    int bytes;
};
bool GetDecodedBlockSize(TextureFormat format, DecodedBlockSize& size);

// Decodes count consecutive blocks of one block row (not PVRTC). Block i's pixels land at columns
// i x block width of output's rows, block height rows outputRowBytes apart. Only sourceSize bytes of
// source are read. False for a format without independent blocks.
bool DecompressBlockRow(TextureFormat format, const uint8_t* source, size_t sourceSize, int count,
                        uint8_t* output, size_t outputRowBytes);

// Decodes a whole width x height image level into output rows of outputWidth pixels (outputWidth >=
// width). Block rows follow each other (blocks across rounded up); PVRTC goes through
// DecompressPVRTC. False, with nothing written, for uncompressed formats and bad sizes.
bool DecompressTextureImage(TextureFormat format, int width, int height, const uint8_t* source, size_t sourceSize,
                            int outputWidth, uint8_t* output);

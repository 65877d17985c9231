#pragma once
// Reshaping raw 4 x 4 block-compressed images, for texture atlas packing and the shared pixel
// storage. Block bytes: 8 for formats 10, 34, 35, 41, 42, 45, 46 and 16 for the others. Any thread.
#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

// Copies the block rows of a w x h image to the start of the block rows of a larger dw x dh image;
// with clearPadding the rest of each destination block row and the block rows below the source's are
// zero-filled. Nothing when the destination is smaller than the source.
void PadCompressedImage(TextureFormat format, const uint8_t* source, int width, int height, uint8_t* destination,
                        int destinationWidth, int destinationHeight, bool clearPadding);

// Turns each 8-byte DXT1 block into a 16-byte DXT5 block: an opaque alpha block (eight 0xFF bytes)
// followed by the DXT1 block. Destination block rows are ((dw + 3) / 4) x 16 bytes apart.
void ExpandDXT1ToDXT5(const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth);

/*
 * Copies images of 4 x 4 compressed blocks into a larger block grid, either unchanged with
 * optional zero padding or with 8-byte blocks widened to 16. Both routines count in whole blocks
 * and write nothing when a source block row is wider than a destination one.
 */
#include "Runtime/Textures/CompressedBlocks.h"

#include <cstring>

namespace
{
size_t Blocks(int pixels)
{
    // Rounds up so that a partly covered block counts whole: 5 pixels give (5 + 3) / 4 = 2 blocks.
    return pixels > 0 ? (size_t(pixels) + 3) / 4 : 0;
}
} // namespace

void PadCompressedImage(TextureFormat format, const uint8_t* source, int width, int height, uint8_t* destination,
                        int destinationWidth, int destinationHeight, bool clearPadding)
{
    const size_t blockBytes = GetCompressedBlockBytes(format) == 8 ? 8 : 16;
    const size_t sourceColumns = Blocks(width), sourceRows = Blocks(height);
    const size_t destinationColumns = Blocks(destinationWidth), destinationRows = Blocks(destinationHeight);
    // A smaller destination would be written past its end.
    if (destinationColumns < sourceColumns || destinationRows < sourceRows)
        return;
    const size_t sourceRowBytes = sourceColumns * blockBytes, destinationRowBytes = destinationColumns * blockBytes;
    for (size_t row = 0; row < sourceRows; ++row)
    {
        uint8_t* out = destination + row * destinationRowBytes;
        std::memcpy(out, source + row * sourceRowBytes, sourceRowBytes);
        if (clearPadding)
            std::memset(out + sourceRowBytes, 0, destinationRowBytes - sourceRowBytes);
    }
    // With 8-byte blocks, 12 x 12 into 16 x 16 copies three rows of 24 bytes, clears 8 bytes after
    // each, and here clears the last 32-byte row.
    if (clearPadding)
        std::memset(destination + sourceRows * destinationRowBytes, 0, (destinationRows - sourceRows) * destinationRowBytes);
}

void ExpandDXT1ToDXT5(const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth)
{
    const size_t columns = Blocks(width), rows = Blocks(height);
    const size_t destinationRowBytes = Blocks(destinationWidth) * 16;
    if (Blocks(destinationWidth) < columns)
        return;
    for (size_t row = 0; row < rows; ++row)
    {
        uint8_t* out = destination + row * destinationRowBytes;
        for (size_t column = 0; column < columns; ++column)
        {
            // Both alpha endpoints become 255 and every index 7, which decodes to 255 when the
            // first endpoint is not the larger.
            std::memset(out + column * 16, 0xFF, 8);
            std::memcpy(out + column * 16 + 8, source + (row * columns + column) * 8, 8);
        }
    }
}

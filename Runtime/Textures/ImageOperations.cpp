/*
 * Adapts ImageView to the software blitter for copying and clearing, and extends an image's valid
 * corner over the rest of its area. The two copies treat an empty view as nothing to do.
 */
#include "Runtime/Textures/ImageOperations.h"

#include <algorithm>
#include <cstring>

bool BlitImage(const ImageView& destination, const ImageView& source, BlitMode mode)
{
    if (destination.IsEmpty() || source.IsEmpty())
        return true;
    return SoftwareBlit(destination.ToBlitterImage(), source.ToBlitterImage(), mode);
}

void BlitImageToPosition(const ImageView& destination, int x, int y, const ImageView& source)
{
    if (destination.IsEmpty() || source.IsEmpty())
        return;
    BlitAtPosition(destination.ToBlitterImage(), x, y, source.ToBlitterImage());
}

void ClearImage(const ImageView& image, const uint8_t colour[4], int clearFlags)
{
    ClearBlitterImage(image.ToBlitterImage(), colour, clearFlags);
}

// Fills the right side first, then copies the last valid row downwards, so the corner is covered
// too. In a 4 x 4 image with 3 x 2 valid, column 3 of rows 0 and 1 repeats column 2, then rows 2
// and 3 repeat row 1.
void PadImageEdges(const ImageView& image, int validWidth, int validHeight)
{
    if (image.IsEmpty() || validWidth <= 0 || validHeight <= 0)
        return;
    validWidth = std::min(validWidth, image.GetWidth());
    validHeight = std::min(validHeight, image.GetHeight());
    const size_t pixelBytes = size_t(GetImageViewBytesPerPixel(image.GetFormat()));
    const size_t width = size_t(image.GetWidth());
    for (int y = 0; y < validHeight; ++y)
    {
        uint8_t* row = image.GetRow(y);
        const uint8_t* lastValid = row + size_t(validWidth - 1) * pixelBytes;
        for (size_t x = size_t(validWidth); x < width; ++x)
            std::memcpy(row + x * pixelBytes, lastValid, pixelBytes);
    }
    // Row validHeight - 1 now ends with its last valid pixel repeated: copy it whole.
    const uint8_t* lastValidRow = image.GetRow(validHeight - 1);
    for (int y = validHeight; y < image.GetHeight(); ++y)
        std::memcpy(image.GetRow(y), lastValidRow, width * pixelBytes);
}

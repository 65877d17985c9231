#pragma once
// MediaFrame: one decoded picture as the renderer uploads it: 32-bit BGRA rows, top row first, with
// the time it is to be shown at. Readers and cameras fill the same frame again and again so that a
// stream reuses one allocation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Media/MediaTime.h"

struct MediaFrame
{
    uint32_t width = 0;
    uint32_t height = 0;
    size_t bytesPerRow = 0;
    std::vector<uint8_t> bgra;
    MediaTime presentationTime;

    void Resize(uint32_t newWidth, uint32_t newHeight)
    {
        width = newWidth;
        height = newHeight;
        bytesPerRow = size_t(newWidth) * 4;
        bgra.resize(bytesPerRow * newHeight);
    }
};

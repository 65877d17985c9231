#include "Platform/ProceduralTextures/SubstanceEncoding.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <etc1.h>
#include <squish.h>

#include "Platform/ProceduralTextures/SubstanceKit.h"

namespace
{
// PVRTC 4-bit: the smallest image has 2 x 2 blocks of 4 x 4 pixels.
int PVRTCBlocks(int side)
{
    return std::max(side / 4, 2);
}

uint32_t SpreadBits(uint32_t value)
{
    uint32_t result = 0;
    for (int bit = 0; value >> bit; ++bit)
        result |= ((value >> bit) & 1u) << (2 * bit);
    return result;
}

// Block order: Morton over the square part, the longer side's remaining bits above it.
uint32_t PVRTCBlockIndex(int bx, int by, int blocksX, int blocksY)
{
    int m = 0;
    while ((2 << m) <= std::min(blocksX, blocksY))
        ++m;
    const uint32_t low = (1u << m) - 1;
    const uint32_t x = (SpreadBits(uint32_t(bx) & low) << 1) | (blocksX > blocksY ? uint32_t(bx >> m) << (2 * m) : 0);
    const uint32_t y = SpreadBits(uint32_t(by) & low) | (blocksY >= blocksX ? uint32_t(by >> m) << (2 * m) : 0);
    return x | y;
}

// One colour word half: opaque RGB 5:5:5 (bit 15 set) or translucent ARGB 3:4:4:4.
uint32_t PVRTCColour(const int rgba[4], bool isColourA)
{
    if (rgba[3] >= 255)
    {
        const uint32_t r = uint32_t(rgba[0]) >> 3, g = uint32_t(rgba[1]) >> 3, b = uint32_t(rgba[2]) >> 3;
        return 0x8000 | (r << 10) | (g << 5) | (isColourA ? (b & 0x1E) : b);
    }
    const uint32_t a = uint32_t(rgba[3]) >> 5, r = uint32_t(rgba[0]) >> 4, g = uint32_t(rgba[1]) >> 4;
    const uint32_t b = isColourA ? ((uint32_t(rgba[2]) >> 5) << 1) : (uint32_t(rgba[2]) >> 4);
    return (a << 12) | (r << 8) | (g << 4) | b;
}

// Each block carries its average colour twice with zero modulation: the decoder's bilinear blend of
// neighbouring blocks then reproduces a smooth version of the image.
void EncodePVRTC4(const uint8_t* rgba, int width, int height, uint8_t* out)
{
    const int blocksX = PVRTCBlocks(width), blocksY = PVRTCBlocks(height);
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            int sum[4] = {};
            for (int py = 0; py < 4; ++py)
                for (int px = 0; px < 4; ++px)
                {
                    const uint8_t* p = rgba + (size_t((by * 4 + py) % height) * width + (bx * 4 + px) % width) * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
                }
            int average[4];
            for (int c = 0; c < 4; ++c)
                average[c] = (sum[c] + 8) / 16;
            const uint32_t colours = (PVRTCColour(average, false) << 16) | PVRTCColour(average, true);
            uint8_t* block = out + size_t(PVRTCBlockIndex(bx, by, blocksX, blocksY)) * 8;
            std::memset(block, 0, 4);
            for (int i = 0; i < 4; ++i)
                block[4 + i] = uint8_t(colours >> (8 * i));
        }
}

// Partial blocks are filled by repeating the last row and column, so that the pixels the image has
// decide the block's colours.
void EncodeETC1(const uint8_t* rgba, int width, int height, uint8_t* out)
{
    const int paddedWidth = (width + 3) & ~3, paddedHeight = (height + 3) & ~3;
    std::vector<uint8_t> rgb(size_t(paddedWidth) * paddedHeight * 3);
    for (int y = 0; y < paddedHeight; ++y)
        for (int x = 0; x < paddedWidth; ++x)
            std::memcpy(&rgb[(size_t(y) * paddedWidth + x) * 3],
                        rgba + (size_t(std::min(y, height - 1)) * width + std::min(x, width - 1)) * 4, 3);
    etc1_encode_image(rgb.data(), uint32_t(paddedWidth), uint32_t(paddedHeight), 3, uint32_t(paddedWidth) * 3, out);
}
} // namespace

size_t SubstanceLevelSize(uint32_t formatCode, int width, int height)
{
    const size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
    switch (formatCode)
    {
        case kSubstanceFormatDXT1:
        case kSubstanceFormatETC1: return blocks * 8;
        case kSubstanceFormatDXT5: return blocks * 16;
        case kSubstanceFormatPVRTC4: return size_t(PVRTCBlocks(width)) * PVRTCBlocks(height) * 8;
        default: return size_t(width) * height * 4;
    }
}

void SubstanceEncodeLevel(uint32_t formatCode, const uint8_t* rgba, int width, int height, uint8_t* out)
{
    switch (formatCode)
    {
        case kSubstanceFormatDXT1: squish::CompressImage(rgba, width, height, out, squish::kDxt1); break;
        case kSubstanceFormatDXT5: squish::CompressImage(rgba, width, height, out, squish::kDxt5); break;
        case kSubstanceFormatPVRTC4: EncodePVRTC4(rgba, width, height, out); break;
        case kSubstanceFormatETC1: EncodeETC1(rgba, width, height, out); break;
        default: std::memcpy(out, rgba, size_t(width) * height * 4); break;
    }
}

#include "Runtime/Textures/PVRTCDecompression.h"

#include <cstring>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

// A block is 64 bits, two little-endian words:
//
//   word 0 (modulation)   2 bits per pixel (4 bpp), or 1 bit per pixel / 16 stored two-bit values (2 bpp)
//   word 1 (colours)      31                      16 15                       1  0
//                         [ colour B              ][ colour A               ][mode]
//
// A 16-bit colour with bit 15 set is opaque RGB 5:5:5 (colour A's blue keeps only 4 bits); with bit
// 15 clear it is translucent ARGB 3:4:4:4 (colour A's blue keeps 3 bits).
//
// Decoding runs in two passes: every block's colours are unpacked once, and every pixel of the block
// grid gets its modulation weight (0..8, bit 7 = punch-through) once; then each output pixel blends
// the four blocks around it. Unpacking the four blocks of each window again for every pixel, the
// plain way, costs several times as much.

namespace
{
constexpr uint8_t kPunchThrough = 0x80;

// Channels in lanes: colour A's R, G, B, A then colour B's R, G, B, A; R, G, B 5-bit, alpha 4-bit.
struct BlockColours
{
    int16_t lanes[8];
};

bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

int Log2(int value)
{
    int result = 0;
    while ((1 << (result + 1)) <= value)
        ++result;
    return result;
}

uint32_t ReadPVRTCWord(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Spreads the low bits of value to the even bit positions.
uint32_t SpreadBits(uint32_t value)
{
    uint32_t result = 0;
    for (int bit = 0; value >> bit; ++bit)
        result |= ((value >> bit) & 1u) << (2 * bit);
    return result;
}

void UnpackColour(uint32_t c, bool isColourA, int16_t* out)
{
    if (c & 0x8000)
    {
        out[0] = int16_t((c >> 10) & 31);
        out[1] = int16_t((c >> 5) & 31);
        if (isColourA)
        {
            const uint32_t b = c & 0x1E;
            out[2] = int16_t(b | (b >> 4));
        }
        else
            out[2] = int16_t(c & 31);
        out[3] = 15;
    }
    else
    {
        const uint32_t r = (c >> 8) & 15, g = (c >> 4) & 15;
        out[0] = int16_t((r << 1) | (r >> 3));
        out[1] = int16_t((g << 1) | (g >> 3));
        if (isColourA)
        {
            const uint32_t b = (c >> 1) & 7;
            out[2] = int16_t((b << 2) | (b >> 1));
        }
        else
        {
            const uint32_t b = c & 15;
            out[2] = int16_t((b << 1) | (b >> 3));
        }
        out[3] = int16_t(((c >> 12) & 7) << 1);
    }
}

struct PVRTCLayout
{
    int blockWidth; // 4 or 8
    int blocksX, blocksY;
    int gridWidth, gridHeight; // the block grid in pixels
    dynamic_array<uint32_t> twiddleX, twiddleY;

    PVRTCLayout(bool twoBitsPerPixel, int width, int height)
        : blockWidth(twoBitsPerPixel ? 8 : 4), twiddleX(kMemTempAlloc), twiddleY(kMemTempAlloc)
    {
        blocksX = width / blockWidth > 2 ? width / blockWidth : 2;
        blocksY = height / 4 > 2 ? height / 4 : 2;
        gridWidth = blocksX * blockWidth;
        gridHeight = blocksY * 4;
        // Morton order over the square part; the larger dimension's remaining bits go above it.
        const int m = Log2(blocksX < blocksY ? blocksX : blocksY);
        const uint32_t low = (1u << m) - 1;
        twiddleX.resize_uninitialized(blocksX);
        twiddleY.resize_uninitialized(blocksY);
        for (int bx = 0; bx < blocksX; ++bx)
            twiddleX[bx] = (SpreadBits(bx & low) << 1) | (blocksX > blocksY ? uint32_t(bx >> m) << (2 * m) : 0);
        for (int by = 0; by < blocksY; ++by)
            twiddleY[by] = SpreadBits(by & low) | (blocksY >= blocksX ? uint32_t(by >> m) << (2 * m) : 0);
    }

    const uint8_t* Block(const uint8_t* source, int bx, int by) const
    {
        return source + size_t(twiddleX[bx] | twiddleY[by]) * 8;
    }
};

void UnpackWeights4(uint32_t modulation, bool mode1, uint8_t* grid, int gridWidth)
{
    static const uint8_t kMode0[4] = {0, 3, 5, 8};
    // Mode 1: the value 2 is the midpoint with alpha 0.
    static const uint8_t kMode1[4] = {0, 4, 4 | kPunchThrough, 8};
    for (int py = 0; py < 4; ++py)
    {
        uint8_t* row = grid + size_t(py) * gridWidth;
        for (int px = 0; px < 4; ++px)
        {
            const uint32_t value = (modulation >> (2 * (py * 4 + px))) & 3;
            row[px] = mode1 ? kMode1[value] : kMode0[value];
        }
    }
}

// 2 bpp: per pixel of the grid the two-bit modulation value (0..3) of every pixel that has one, and
// per block its interpolation mode (0 none, 1 both directions, 2 horizontal, 3 vertical).
void UnpackValues2(uint32_t modulation, bool mode1, uint8_t* values, int gridWidth, uint8_t& blockMode)
{
    if (!mode1)
    {
        blockMode = 0;
        for (int py = 0; py < 4; ++py)
            for (int px = 0; px < 8; ++px)
                values[size_t(py) * gridWidth + px] = ((modulation >> (py * 8 + px)) & 1) ? 3 : 0;
        return;
    }
    if ((modulation & 1) == 0)
        blockMode = 1;
    else
    {
        blockMode = (modulation & (1u << 20)) ? 3 : 2;
        modulation = (modulation & ~(1u << 20)) | ((modulation >> 1) & (1u << 20));
    }
    modulation = (modulation & ~1u) | ((modulation >> 1) & 1u);
    int k = 0;
    for (int py = 0; py < 4; ++py)
        for (int px = py & 1; px < 8; px += 2, ++k)
            values[size_t(py) * gridWidth + px] = uint8_t((modulation >> (2 * k)) & 3);
}

// Turns the value grid of a 2 bpp image into weights, interpolating the unstored pixels of mode-1
// blocks from their neighbours (wrapping around the grid, as the windows of the blocks do).
void WeightsFromValues2(const PVRTCLayout& layout, const dynamic_array<uint8_t>& values,
                        const dynamic_array<uint8_t>& blockModes, uint8_t* weights)
{
    static const uint8_t kT[4] = {0, 3, 5, 8};
    const int gw = layout.gridWidth, gh = layout.gridHeight;
    for (int gy = 0; gy < gh; ++gy)
    {
        const uint8_t* row = values.data() + size_t(gy) * gw;
        const uint8_t* up = values.data() + size_t((gy + gh - 1) & (gh - 1)) * gw;
        const uint8_t* down = values.data() + size_t((gy + 1) & (gh - 1)) * gw;
        const uint8_t* modes = blockModes.data() + size_t(gy / 4) * layout.blocksX;
        uint8_t* out = weights + size_t(gy) * gw;
        for (int gx = 0; gx < gw; ++gx)
        {
            const uint8_t mode = modes[gx / 8];
            if (mode == 0 || ((gx + gy) & 1) == 0)
            {
                out[gx] = kT[row[gx]];
                continue;
            }
            const int left = kT[row[(gx + gw - 1) & (gw - 1)]], right = kT[row[(gx + 1) & (gw - 1)]];
            const int vertical0 = kT[up[gx]], vertical1 = kT[down[gx]];
            if (mode == 1)
                out[gx] = uint8_t((vertical0 + vertical1 + left + right + 2) / 4);
            else if (mode == 2)
                out[gx] = uint8_t((left + right + 1) / 2);
            else
                out[gx] = uint8_t((vertical0 + vertical1 + 1) / 2);
        }
    }
}

template <bool kTwoBitsPerPixel>
void DecodePixels(const PVRTCLayout& layout, const BlockColours* colours, const uint8_t* weights, int width,
                  int height, int outputWidth, uint8_t* output)
{
    constexpr int kBw = kTwoBitsPerPixel ? 8 : 4;
    constexpr int kScale = kTwoBitsPerPixel ? 8 : 4;
    constexpr int kColourShift = kTwoBitsPerPixel ? 2 : 1;
    constexpr int kAlphaShift = kTwoBitsPerPixel ? 1 : 0;
    const int gw = layout.gridWidth;
    for (int y = 0; y < height; ++y)
    {
        const int by0 = ((y - 2) & (height - 1)) / 4;
        const int by1 = (by0 + 1) & (layout.blocksY - 1);
        const int v = (y + 2) & 3;
        // The pixel sits in row 2 + v of its window: the top block row for v < 2, else the bottom one.
        const int weightRow = (v < 2 ? by0 * 4 + 2 + v : by1 * 4 + v - 2);
        const uint8_t* weightLine = weights + size_t(weightRow) * gw;
        const BlockColours* top = colours + size_t(by0) * layout.blocksX;
        const BlockColours* bottom = colours + size_t(by1) * layout.blocksX;
        uint8_t* out = output + size_t(y) * outputWidth * 4;
        for (int x = 0; x < width; ++x)
        {
            const int bx0 = ((x - kBw / 2) & (width - 1)) / kBw;
            const int bx1 = (bx0 + 1) & (layout.blocksX - 1);
            const int u = (x + kBw / 2) & (kBw - 1);
            const int16_t* p = top[bx0].lanes;
            const int16_t* q = top[bx1].lanes;
            const int16_t* m = bottom[bx0].lanes;
            const int16_t* n = bottom[bx1].lanes;
            int c[8];
            for (int i = 0; i < 8; ++i)
            {
                const int t = kScale * p[i] + u * (q[i] - p[i]);
                const int b = kScale * m[i] + u * (n[i] - m[i]);
                c[i] = 4 * t + v * (b - t);
            }
            for (int i = 0; i < 8; ++i)
            {
                if ((i & 3) == 3)
                {
                    const int a = c[i] >> kAlphaShift;
                    c[i] = a + (a >> 4);
                }
                else
                {
                    const int a = c[i] >> kColourShift;
                    c[i] = a + (a >> 5);
                }
            }
            const int gx = u + kBw / 2 < kBw ? bx0 * kBw + kBw / 2 + u : bx1 * kBw + u - kBw / 2;
            const uint8_t weight = weightLine[gx];
            const int w = weight & 15;
            uint8_t* pixel = out + size_t(x) * 4;
            for (int i = 0; i < 4; ++i)
                pixel[i] = uint8_t((c[i] * 8 + (c[i + 4] - c[i]) * w) >> 3);
            if (weight & kPunchThrough)
                pixel[3] = 0;
        }
    }
}
} // namespace

bool IsPVRTCFormat(TextureFormat format)
{
    return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4;
}

bool DecompressPVRTC(TextureFormat format, int width, int height, const uint8_t* source, size_t sourceSize,
                     int outputWidth, uint8_t* output)
{
    if (!IsPVRTCFormat(format))
        return false;
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || outputWidth < width)
    {
        ErrorString(FormatString("PVRTC image of %d x %d (row of %d pixels) cannot be decoded: sides must be "
                                 "powers of two",
                                 width, height, outputWidth)
                        .c_str());
        return false;
    }
    const size_t needed = ComputeTextureImageSize(width, height, format);
    if (source == nullptr || sourceSize < needed)
    {
        ErrorString(FormatString("PVRTC data of %zu bytes is shorter than the %zu bytes of a %d x %d image",
                                 source == nullptr ? size_t(0) : sourceSize, needed, width, height)
                        .c_str());
        return false;
    }

    const bool twoBitsPerPixel = format <= kTexFormatPVRTC_RGBA2;
    const PVRTCLayout layout(twoBitsPerPixel, width, height);
    const size_t blockCount = size_t(layout.blocksX) * layout.blocksY;
    dynamic_array<BlockColours> colours(blockCount, kMemTempAlloc);
    dynamic_array<uint8_t> weights(size_t(layout.gridWidth) * layout.gridHeight, kMemTempAlloc);
    dynamic_array<uint8_t> values(kMemTempAlloc);
    dynamic_array<uint8_t> blockModes(kMemTempAlloc);
    if (twoBitsPerPixel)
    {
        values.resize_uninitialized(weights.size());
        blockModes.resize_uninitialized(blockCount);
    }

    for (int by = 0; by < layout.blocksY; ++by)
    {
        for (int bx = 0; bx < layout.blocksX; ++bx)
        {
            const uint8_t* block = layout.Block(source, bx, by);
            const uint32_t modulation = ReadPVRTCWord(block);
            const uint32_t colourWord = ReadPVRTCWord(block + 4);
            const size_t index = size_t(by) * layout.blocksX + bx;
            UnpackColour(colourWord & 0xFFFE, true, colours[index].lanes);
            UnpackColour(colourWord >> 16, false, colours[index].lanes + 4);
            const size_t gridOffset = size_t(by) * 4 * layout.gridWidth + size_t(bx) * layout.blockWidth;
            if (twoBitsPerPixel)
                UnpackValues2(modulation, colourWord & 1, values.data() + gridOffset, layout.gridWidth,
                              blockModes[index]);
            else
                UnpackWeights4(modulation, colourWord & 1, weights.data() + gridOffset, layout.gridWidth);
        }
    }

    if (twoBitsPerPixel)
    {
        WeightsFromValues2(layout, values, blockModes, weights.data());
        DecodePixels<true>(layout, colours.data(), weights.data(), width, height, outputWidth, output);
    }
    else
        DecodePixels<false>(layout, colours.data(), weights.data(), width, height, outputWidth, output);
    return true;
}

// Fuzz target: compressed texture data of every format. The first bytes pick the format, the size and
// a rectangle; the rest is the data. The whole-image decoder gets the data as it is (often shorter than
// the level), the pixel readers a level of exactly the stored size. Every output byte must be written:
// the image is decoded twice over different fillings and the results must agree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
const TextureFormat kFormats[] = {10, 11, 12, 30, 31, 32, 33, 34, 35, 36, 41, 42, 43, 44, 45, 46, 47,
                                  48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59};
constexpr size_t kHeaderBytes = 7;

void DecodeTwice(TextureFormat format, int width, int height, const uint8_t* data, size_t size)
{
    const size_t bytes = size_t(width) * height * 4;
    std::vector<uint8_t> first(bytes, 0x00), second(bytes, 0xFF);
    const bool decoded = DecompressTextureImage(format, width, height, data, size, width, first.data());
    if (DecompressTextureImage(format, width, height, data, size, width, second.data()) != decoded)
        std::abort();
    if (decoded && first != second)
        std::abort();
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        seed = {3, 16, 16, 1, 2, 9, 7};
        for (int i = 0; i < 256; ++i)
            seed.push_back(uint8_t(i * 37 + 11));
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    const TextureFormat format = kFormats[data[0] % (sizeof(kFormats) / sizeof(kFormats[0]))];
    // Sides up to 64, powers of two half of the time (PVRTC refuses the others).
    int width = 1 + data[1] % 64, height = 1 + data[2] % 64;
    if (data[3] & 1)
    {
        width = 1 << (data[1] % 7);
        height = 1 << (data[2] % 7);
    }
    const uint8_t* blocks = data + kHeaderBytes;
    const size_t blockBytes = size - kHeaderBytes;
    DecodeTwice(format, width, height, blocks, blockBytes);

    // The readers take one level of exactly the stored size.
    std::vector<uint8_t> level(ComputeTextureImageSize(width, height, format), 0);
    std::memcpy(level.data(), blocks, level.size() < blockBytes ? level.size() : blockBytes);
    const int x = data[4] % width, y = data[5] % height;
    const int w = 1 + data[6] % (width - x), h = 1 + (data[6] >> 4) % (height - y);
    std::vector<PackedColorRGBA> pixels(size_t(w) * h);
    GetImagePixels32(level.data(), width, height, format, x, y, w, h, pixels.data());
    std::vector<ColorRGBA> colours(size_t(w) * h);
    GetImagePixels(level.data(), width, height, format, x, y, w, h, colours.data());
    GetImagePixel(level.data(), width, height, format, data[3] & 2, x - 3, y + 5);
    GetImagePixelBilinear(level.data(), width, height, format, data[3] & 4, data[4] / 97.0f, data[5] / 113.0f);
    return 0;
}

/*
 * Checks the software decoders that turn block-compressed images into 4-byte RGBA pixels.
 * Hand-made blocks pin the interpolation rules of ATC and EAC, while generated blocks cover short
 * sources, cropped sides and decoding from several threads at once. Most tests go through Decode,
 * which sizes the output and checks that the decoder accepted the image. When
 * ZENTU_TEST_MESA_SAMPLER is set, a final test compares the results with Mesa's for the same
 * blocks, each format with its own tolerance.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <astcenc.h>

#include "Runtime/Textures/TextureDecompression.h"
#if ZENTU_TEST_MESA_SAMPLER
#include "Tests/Runtime/Textures/MesaCompressedSampler.h"
#endif

namespace
{
std::vector<uint8_t> Decode(TextureFormat format, int width, int height, const std::vector<uint8_t>& data)
{
    // The fill value makes pixels that the decoder fails to write stand out in later comparisons.
    // The width is also passed as the row pitch, which counts pixels, not bytes.
    std::vector<uint8_t> out(size_t(width) * height * 4, 0xCD);
    EXPECT_TRUE(DecompressTextureImage(format, width, height, data.data(), data.size(), width, out.data()));
    return out;
}

std::vector<uint8_t> DecodedPixel(const std::vector<uint8_t>& image, int width, int x, int y)
{
    const uint8_t* p = &image[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    // The C++ standard fixes the output of mt19937 for a given seed, so a failure can be repeated
    // on any platform.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

// ETC1 streams never hold a differential colour that overflows (ETC2 gave those patterns new modes):
// such blocks are turned into individual-mode blocks.
std::vector<uint8_t> RandomETC1Blocks(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes = RandomBytes(count * 8, seed);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* block = &bytes[i * 8];
        // Bit 1 of byte 3 marks a differential block. Individual blocks hold two separate 4-bit
        // colours and cannot overflow.
        if ((block[3] & 2) == 0)
            continue;
        for (int channel = 0; channel < 3; ++channel)
        {
            // The top five bits are the base and the low three a signed step from -4 to 3. The
            // byte 0x07 is base 0 and step 7 - 8 = -1, a sum of -1, so its block loses the
            // differential flag.
            const int base = block[channel] >> 3, delta = block[channel] & 7;
            const int sum = base + (delta >= 4 ? delta - 8 : delta);
            if (sum < 0 || sum > 31)
                block[3] &= uint8_t(~2);
        }
    }
    return bytes;
}

// Valid ASTC blocks from smooth gradients with noise: random bytes would be mostly error blocks.
std::vector<uint8_t> EncodeASTC(int edge, int width, int height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            // The noise can carry the sum past 255, where the cast wraps it: at width 32, x = 31
            // gives 247 and may reach 270, stored as 14. Such jumps only make the image harder to
            // compress.
            p[0] = uint8_t(x * 255 / width + random() % 24);
            p[1] = uint8_t(y * 255 / height);
            p[2] = uint8_t((x + y) * 4 + random() % 64);
            p[3] = uint8_t(255 - x * 3 - random() % 16);
        }
    astcenc_config config;
    astcenc_config_init(ASTCENC_PRF_LDR, unsigned(edge), unsigned(edge), 1, ASTCENC_PRE_FAST, 0, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    // The library takes a list of depth slices; a flat image has one.
    void* slices[1] = {pixels.data()};
    astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // Partly covered blocks count as whole ones, 16 bytes each whatever their footprint: 36 x 36
    // with 12 x 12 blocks takes 3 x 3 x 16 = 144 bytes.
    std::vector<uint8_t> blocks(size_t((width + edge - 1) / edge) * ((height + edge - 1) / edge) * 16);
    const astcenc_error error = astcenc_compress_image(context, &image, &swizzle, blocks.data(), blocks.size(), 0);
    astcenc_context_free(context);
    // The context is freed first, and a failed expectation does not return early, so the blocks
    // reach the caller either way.
    EXPECT_EQ(error, ASTCENC_SUCCESS);
    return blocks;
}
} // namespace

TEST(TextureDecompression, EveryCompressedFormatHasADecoder)
{
    for (TextureFormat format = 0; format <= 61; ++format)
    {
        // The loop goes by format number, so a compressed format added without a decoder, or the
        // reverse, shows up here and the ranges must be kept up to date.
        const bool compressed = (format >= 10 && format <= 12) || (format >= 30 && format <= 36) ||
                                (format >= 41 && format <= 59);
        EXPECT_EQ(HasTextureDecoder(format), compressed) << format;
        DecodedBlockSize block;
        // Formats 30 to 33 have a decoder but report no block size, so callers cannot rely on
        // GetDecodedBlockSize for everything that HasTextureDecoder accepts.
        EXPECT_EQ(GetDecodedBlockSize(format, block), compressed && (format < 30 || format > 33)) << format;
    }
    // The three calls are refused for an uncompressed format, a pitch of 3 below the width of 4,
    // and a width of 0. The 7s prove that a refused call writes nothing.
    std::vector<uint8_t> out(64, 7);
    const uint8_t pixels[64] = {};
    EXPECT_FALSE(DecompressTextureImage(kTexFormatRGBA32, 2, 2, pixels, sizeof(pixels), 2, out.data()));
    EXPECT_FALSE(DecompressTextureImage(kTexFormatDXT1, 4, 4, pixels, sizeof(pixels), 3, out.data()));
    EXPECT_FALSE(DecompressTextureImage(kTexFormatDXT1, 0, 4, pixels, sizeof(pixels), 4, out.data()));
    EXPECT_EQ(out, std::vector<uint8_t>(64, 7));
}

TEST(TextureDecompression, ATCColourBlocksInterpolateOrExtrapolate)
{
    // Method 0: red (5:5:5) to blue (5:6:5) at 3/8 steps; pixels 0-3 of row 0 take indices 0-3.
    const std::vector<uint8_t> interpolated = {0x00, 0x7C, 0x1F, 0x00, 0xE4, 0, 0, 0};
    std::vector<uint8_t> out = Decode(kTexFormatATC_RGB4, 4, 4, interpolated);
    EXPECT_EQ(DecodedPixel(out, 4, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Index 1 is five eighths of the first colour and three eighths of the second: 255 x 5 / 8 =
    // 159 and 255 x 3 / 8 = 95, rounded down. Index 2 swaps the shares.
    EXPECT_EQ(DecodedPixel(out, 4, 1, 0), (std::vector<uint8_t>{159, 0, 95, 255}));
    EXPECT_EQ(DecodedPixel(out, 4, 2, 0), (std::vector<uint8_t>{95, 0, 159, 255}));
    EXPECT_EQ(DecodedPixel(out, 4, 3, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(DecodedPixel(out, 4, 3, 3), (std::vector<uint8_t>{255, 0, 0, 255}));

    // Method 1 (bit 15): black, C0 - C1 / 4, C0, C1.
    const uint16_t c0 = 0x8000 | (16 << 10) | (16 << 5) | 16, c1 = (8 << 11) | (16 << 5) | 8;
    // Colours are stored low byte first. 0xE4 is 11 10 01 00 in binary, which gives pixels 0 to 3
    // the indices 0 to 3.
    const std::vector<uint8_t> extrapolated = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0xE4, 0, 0, 0};
    out = Decode(kTexFormatATC_RGB4, 4, 4, extrapolated);
    EXPECT_EQ(DecodedPixel(out, 4, 0, 0), (std::vector<uint8_t>{0, 0, 0, 255}));
    // The five-bit 16 widens to 132 and C1's channels to 66, 65 and 66. A quarter of either is 16,
    // so each channel is 132 - 16 = 116.
    EXPECT_EQ(DecodedPixel(out, 4, 1, 0), (std::vector<uint8_t>{116, 116, 116, 255}));
    EXPECT_EQ(DecodedPixel(out, 4, 2, 0), (std::vector<uint8_t>{132, 132, 132, 255}));
    // Green differs by one because it has six bits: 16 widens to 64 + 1 = 65, while the five-bit 8
    // widens to 64 + 2 = 66.
    EXPECT_EQ(DecodedPixel(out, 4, 3, 0), (std::vector<uint8_t>{66, 65, 66, 255}));
}

TEST(TextureDecompression, ATCAlphaBlocksUseEightOrSixInterpolatedValues)
{
    // Pixels 0-3 take alpha indices 0, 1, 2 and 7 (three bits each from byte 2 on).
    std::vector<uint8_t> block = {255, 0, 0x88, 0x0E, 0, 0, 0, 0, 0x00, 0x7C, 0x00, 0x7C, 0, 0, 0, 0};
    std::vector<uint8_t> out = Decode(kTexFormatATC_RGBA8, 4, 4, block);
    EXPECT_EQ(DecodedPixel(out, 4, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(DecodedPixel(out, 4, 1, 0)[3], 0);
    // With the first end point the larger, six values lie between them: index 2 is 255 x 6 / 7 =
    // 218 and index 7 is 255 / 7 = 36.
    EXPECT_EQ(DecodedPixel(out, 4, 2, 0)[3], 218);
    EXPECT_EQ(DecodedPixel(out, 4, 3, 0)[3], 36);
    block[0] = 0; // a0 <= a1: four interpolated values, then 0 and 255
    block[1] = 255;
    block[2] = 0x90; // pixel 0 index 0, pixel 1 index 2, pixel 2 index 6, pixel 3 index 7
    block[3] = 0x0F;
    out = Decode(kTexFormatATC_RGBA8, 4, 4, block);
    EXPECT_EQ(DecodedPixel(out, 4, 0, 0)[3], 0);
    // In this mode the steps are fifths, so index 2 is 255 / 5 = 51.
    EXPECT_EQ(DecodedPixel(out, 4, 1, 0)[3], 51);
    EXPECT_EQ(DecodedPixel(out, 4, 2, 0)[3], 0);
    EXPECT_EQ(DecodedPixel(out, 4, 3, 0)[3], 255);
}

TEST(TextureDecompression, EACChannelsReadAsRedAndGreen)
{
    // Base 128, multiplier 0 (single steps), table 13 (modifiers -1 -2 -3 -10 0 1 2 9), all indices 7.
    std::vector<uint8_t> red = {128, 0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> out = Decode(kTexFormat41, 4, 4, red);
    // 128 x 8 + 4 + 9 = 1037 of 2047.
    EXPECT_EQ(DecodedPixel(out, 4, 2, 1), (std::vector<uint8_t>{129, 0, 0, 255}));
    // Signed: base -128 reads as -127, far below zero: clamps to 0.
    out = Decode(kTexFormat42, 4, 4, red);
    EXPECT_EQ(DecodedPixel(out, 4, 2, 1), (std::vector<uint8_t>{0, 0, 0, 255}));
    std::vector<uint8_t> redGreen = red;
    // The second block supplies green: base 255 with multiplier 15 gives 255 x 8 + 4 + 9 x 15 x 8
    // = 3124, which clamps to 2047 and reads as 255.
    redGreen.insert(redGreen.end(), {255, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    out = Decode(kTexFormat43, 4, 4, redGreen);
    EXPECT_EQ(DecodedPixel(out, 4, 0, 3), (std::vector<uint8_t>{129, 255, 0, 255}));
}

TEST(TextureDecompression, ShortSourcesDecodeMissingBytesAsZero)
{
    const struct
    {
        TextureFormat format;
        int width, height;
    } cases[] = {{kTexFormatDXT5, 16, 8}, {kTexFormatETC2_RGBA8, 8, 8}, {kTexFormatASTC_RGBA_6x6, 12, 12}, {kTexFormat41, 8, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> full = RandomBytes(ComputeTextureImageSize(c.width, c.height, c.format), 7);
        // The extra 3 bytes put the cut inside a block: the DXT5 case keeps 67 of 128 bytes, 3
        // into its fifth block. A block that is partly there must use the bytes it has.
        const size_t kept = full.size() / 2 + 3;
        // The short copy has exactly the kept size, so a read past its end leaves the allocation
        // instead of finding the old bytes.
        std::vector<uint8_t> shortSource(full.begin(), full.begin() + kept);
        std::fill(full.begin() + kept, full.end(), 0);
        std::vector<uint8_t> out(size_t(c.width) * c.height * 4, 0xCD);
        ASSERT_TRUE(DecompressTextureImage(c.format, c.width, c.height, shortSource.data(), shortSource.size(), c.width,
                                           out.data()));
        EXPECT_EQ(out, Decode(c.format, c.width, c.height, full));
    }
}

TEST(TextureDecompression, SidesThatAreNotWholeBlocksAreCropped)
{
    // A 6 x 6 ETC level is stored in 18 bytes; its output is exactly 6 x 6 pixels (ASan checks the end).
    const std::vector<uint8_t> etc = RandomBytes(ComputeTextureImageSize(6, 6, kTexFormatETC_RGB4), 3);
    std::vector<uint8_t> out(6 * 6 * 4);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC_RGB4, 6, 6, etc.data(), etc.size(), 6, out.data()));
    std::vector<uint8_t> wide(8 * 8 * 4);
    std::vector<uint8_t> padded = etc;
    // Four whole blocks need 32 bytes. The 18 real ones end 2 bytes into the third block, and the
    // zeros added here match what the 6 x 6 decode assumes for the missing rest.
    padded.resize(32, 0);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC_RGB4, 8, 8, padded.data(), padded.size(), 8, wide.data()));
    // Rows are 6 x 4 = 24 bytes in the cropped image and 32 in the full one, so they are compared
    // row by row.
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(std::memcmp(&out[size_t(y) * 24], &wide[size_t(y) * 32], 24), 0) << y;
}

// The ASTC contexts are shared per block size: threads decoding at once must each get their own image.
TEST(TextureDecompression, ThreadsDecodeASTCAtOnce)
{
    const std::vector<uint8_t> first = EncodeASTC(4, 32, 32, 1), second = EncodeASTC(4, 32, 32, 2);
    // The expected images are decoded before any thread starts, so they come from calls that ran
    // alone.
    const std::vector<uint8_t> expectedFirst = Decode(kTexFormatASTC_RGBA_4x4, 32, 32, first);
    const std::vector<uint8_t> expectedSecond = Decode(kTexFormatASTC_RGBA_4x4, 32, 32, second);
    // Each thread counts in its own element, which needs no lock, and the comparison is left to
    // the main thread.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Odd and even threads decode different images, so a result handed to the wrong thread
            // shows up as a mismatch.
            const std::vector<uint8_t>& blocks = t & 1 ? second : first;
            const std::vector<uint8_t>& expected = t & 1 ? expectedSecond : expectedFirst;
            std::vector<uint8_t> out(32 * 32 * 4);
            for (int i = 0; i < 50; ++i)
            {
                DecompressTextureImage(kTexFormatASTC_RGBA_4x4, 32, 32, blocks.data(), blocks.size(), 32, out.data());
                mismatches[t] += out != expected;
            }
        });
    // The threads hold references to local variables, so they must be joined before the counts are
    // read and before this function returns.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

#if ZENTU_TEST_MESA_SAMPLER
namespace
{
struct MesaCase
{
    TextureFormat format;
    unsigned glFormat;
    const char* extension; // null for the core ES 3 formats
    int width, height;
    // The largest difference allowed in any channel of any pixel; 0 demands an exact match.
    int tolerance;
};

std::vector<uint8_t> MakeBlocks(const MesaCase& c, uint32_t seed)
{
    DecodedBlockSize block;
    GetDecodedBlockSize(c.format, block);
    // The sides in the table are multiples of the block size, so these divisions leave no
    // remainder.
    const size_t count = size_t(c.width / block.width) * (c.height / block.height);
    if (c.format == kTexFormatETC_RGB4)
        return RandomETC1Blocks(count, seed);
    // This relies on the ASTC formats having higher values than the others in the table. A single
    // edge is passed, so the table must keep to square blocks.
    if (c.format >= kTexFormatASTC_RGB_4x4)
        return EncodeASTC(block.width, c.width, c.height, seed);
    return RandomBytes(count * block.bytes, seed);
}
} // namespace

// Our decoders against Mesa decoding the same random blocks: exact for ETC1, ETC2 and EAC; within 1
// for DXT1, DXT3 and ASTC, whose interpolations round differently in the libraries; within 2 for
// DXT5, whose alpha ramp llvmpipe approximates where libsquish divides exactly.
TEST(TextureDecompression, DecodedColoursMatchMesaSamplingTheSameBlocks)
{
    MesaCompressedSampler mesa;
    // A sampler that could not start skips the test, whereas a missing extension further down
    // counts as a failure and the loop goes on with the next format.
    if (!mesa.Error().empty())
        GTEST_SKIP() << mesa.Error();
    const MesaCase cases[] = {
        {kTexFormatDXT1, 0x83F0, "GL_EXT_texture_compression_s3tc", 64, 64, 1},
        {kTexFormatDXT3, 0x83F2, "GL_EXT_texture_compression_s3tc", 64, 64, 1},
        {kTexFormatDXT5, 0x83F3, "GL_EXT_texture_compression_s3tc", 64, 64, 2},
        {kTexFormatETC_RGB4, 0x8D64, "GL_OES_compressed_ETC1_RGB8_texture", 64, 64, 0},
        {kTexFormat41, 0x9270, nullptr, 64, 64, 0},
        {kTexFormat42, 0x9271, nullptr, 64, 64, 0},
        {kTexFormat43, 0x9272, nullptr, 64, 64, 0},
        {kTexFormat44, 0x9273, nullptr, 64, 64, 0},
        {kTexFormatETC2_RGB, 0x9274, nullptr, 128, 128, 0},
        {kTexFormatETC2_RGBA1, 0x9276, nullptr, 128, 128, 0},
        {kTexFormatETC2_RGBA8, 0x9278, nullptr, 128, 128, 0},
        {kTexFormatASTC_RGBA_4x4, 0x93B0, "GL_KHR_texture_compression_astc_ldr", 32, 32, 1},
        {kTexFormatASTC_RGB_5x5, 0x93B2, "GL_KHR_texture_compression_astc_ldr", 40, 40, 1},
        {kTexFormatASTC_RGBA_6x6, 0x93B4, "GL_KHR_texture_compression_astc_ldr", 36, 36, 1},
        {kTexFormatASTC_RGBA_8x8, 0x93B7, "GL_KHR_texture_compression_astc_ldr", 32, 32, 1},
        {kTexFormatASTC_RGB_10x10, 0x93BB, "GL_KHR_texture_compression_astc_ldr", 40, 40, 1},
        {kTexFormatASTC_RGBA_12x12, 0x93BD, "GL_KHR_texture_compression_astc_ldr", 36, 36, 1},
    };
    for (const MesaCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << c.format);
        if (c.extension && !mesa.HasExtension(c.extension))
        {
            ADD_FAILURE() << "Mesa lacks " << c.extension;
            continue;
        }
        // The seed comes from the format, so each row gets its own blocks and gets the same ones
        // on every run.
        const std::vector<uint8_t> blocks = MakeBlocks(c, uint32_t(c.format) * 977);
        std::vector<uint8_t> expected;
        ASSERT_TRUE(mesa.Sample(c.glFormat, c.width, c.height, blocks.data(), blocks.size(), expected));
        const std::vector<uint8_t> ours = Decode(c.format, c.width, c.height, blocks);
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < ours.size(); ++i)
        {
            // Widening to int before subtracting keeps the sign; the worst position is remembered
            // so that one message can describe it.
            const int difference = std::abs(int(ours[i]) - int(expected[i]));
            if (difference > worst)
            {
                worst = difference;
                worstAt = i;
            }
        }
        const size_t pixel = worstAt / 4;
        DecodedBlockSize block;
        GetDecodedBlockSize(c.format, block);
        // Finds the block that holds the worst pixel. With a width of 64 and 4 x 4 blocks, pixel
        // 330 is at (10, 5), so the block is 1 x 16 + 2 = 18.
        const size_t blockIndex = (pixel / c.width / block.height) * (c.width / block.width) + (pixel % c.width) / block.width;
        std::string bytes;
        // The block's bytes go into the message so that a mismatch can be rebuilt as a hand-made
        // case.
        for (int i = 0; i < block.bytes; ++i)
            bytes += std::to_string(blocks[blockIndex * block.bytes + i]) + " ";
        EXPECT_LE(worst, c.tolerance) << "block " << bytes << "pixel (" << pixel % c.width << ", " << pixel / c.width << ") channel "
                                      << worstAt % 4 << ": ours " << int(ours[worstAt]) << ", Mesa "
                                      << int(expected[worstAt]);
    }
}
#endif

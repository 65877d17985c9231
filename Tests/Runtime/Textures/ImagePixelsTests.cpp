/*
 * Checks how single pixels, bilinear samples and rectangles are read from raw image bytes.
 * Uncompressed formats, coordinate wrapping and rectangle errors are held against tables of values
 * worked out by hand. Compressed formats are held against a copy decoded by DecompressTextureImage
 * and read as RGBA32, so those results mean something only while the uncompressed readers are
 * right. Refused reads must leave the output as it was and write a message to the console.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes)
{
    return std::vector<uint8_t>(bytes);
}

// Copies the values in the machine's own byte order, so 16-bit pixels and floats can be written as
// numbers in the tables.
template <typename T>
std::vector<uint8_t> BytesOf(std::initializer_list<T> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

::testing::AssertionResult SameColour(const ColorRGBA& a, const ColorRGBA& b, float tolerance = 1e-6f)
{
    // The equality test comes first for infinities: infinity minus infinity is NaN, which fails
    // the comparison with the tolerance.
    auto same = [tolerance](float x, float y) { return x == y || std::fabs(x - y) <= tolerance; };
    if (same(a.r, b.r) && same(a.g, b.g) && same(a.b, b.b) && same(a.a, b.a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ", " << a.a << ") vs (" << b.r
                                         << ", " << b.g << ", " << b.b << ", " << b.a << ")";
}
} // namespace

TEST(ImagePixels, ReadPixelRGBA32ReordersAndWidens)
{
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> pixel;
        PackedColorRGBA expected;
    };
    // Short channels widen by repeating their top bits. In RGB565 red 20 gives 160 + 5 = 165,
    // green 40 gives 160 + 2 = 162 and blue 3 gives 24, where rounding 3 * 255 / 31 would give 25.
    // Four-bit channels are multiplied by 17, so 0x1234 read as ARGB has alpha 17 and red 34. The
    // half 0x3800 is 0.5, which makes 127.5 and rounds to 128.
    const Case cases[] = {
        {kTexFormatAlpha8, Bytes({0x40}), {255, 255, 255, 0x40}},
        {kTexFormatRGB565, Bytes({0, 0}), {0, 0, 0, 255}},
        {kTexFormatRGB565, BytesOf<uint16_t>({uint16_t((20 << 11) | (40 << 5) | 3)}), {165, 162, 24, 255}},
        {kTexFormatARGB4444, BytesOf<uint16_t>({0x1234}), {34, 51, 68, 17}},
        {kTexFormatRGBA4444, BytesOf<uint16_t>({0x1234}), {17, 34, 51, 68}},
        {kTexFormatRGB24, Bytes({1, 2, 3}), {1, 2, 3, 255}},
        {kTexFormatBGR24, Bytes({1, 2, 3}), {3, 2, 1, 255}},
        {kTexFormatRGBA32, Bytes({1, 2, 3, 4}), {1, 2, 3, 4}},
        {kTexFormatARGB32, Bytes({1, 2, 3, 4}), {2, 3, 4, 1}},
        {kTexFormatBGRA32, Bytes({1, 2, 3, 4}), {3, 2, 1, 4}},
        // Floats clamp, round half up, and NaN reads as 0.
        {kTexFormatRGBAFloat, BytesOf<float>({2.0f, -1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN()}), {255, 0, 128, 0}},
        {kTexFormatRHalf, BytesOf<uint16_t>({0x3800}), {128, 255, 255, 255}},
    };
    for (const Case& c : cases)
    {
        // Starts from a value that no case expects, so a channel left unwritten shows up.
        PackedColorRGBA out(9, 9, 9, 9);
        ASSERT_TRUE(ReadPixelRGBA32(c.pixel.data(), c.format, out)) << c.format;
        EXPECT_EQ(out, c.expected) << "format " << c.format;
    }
}

TEST(ImagePixels, ReadPixelFloatConvertsEachLayout)
{
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> pixel;
        ColorRGBA expected;
    };
    // As half floats 0x3C00 is 1, 0xC000 is -2 and 0x7C00 is infinity; nothing is clamped here,
    // unlike in the 32-bit reader. Channels the format lacks read as 1. Alpha8's 51 is 51/255 =
    // 0.2, and the first float of ARGBFloat is alpha.
    const Case cases[] = {
        {kTexFormatRHalf, BytesOf<uint16_t>({0x3C00}), {1, 1, 1, 1}},
        {kTexFormatRHalf, BytesOf<uint16_t>({0x0001}), {std::ldexp(1.0f, -24), 1, 1, 1}},
        {kTexFormatRGHalf, BytesOf<uint16_t>({0xC000, 0x7C00}), {-2.0f, std::numeric_limits<float>::infinity(), 1, 1}},
        {kTexFormatARGBFloat, BytesOf<float>({0.25f, 1.0f, 2.0f, 3.0f}), {1.0f, 2.0f, 3.0f, 0.25f}},
        {kTexFormatRGFloat, BytesOf<float>({-5.0f, 6.0f}), {-5.0f, 6.0f, 1, 1}},
        {kTexFormatRGB565, BytesOf<uint16_t>({0xFFFF}), {1, 1, 1, 1}},
        {kTexFormatRGBA4444, BytesOf<uint16_t>({0xF00F}), {1, 0, 0, 1}},
        {kTexFormatAlpha8, Bytes({51}), {1, 1, 1, 0.2f}},
    };
    for (const Case& c : cases)
    {
        ColorRGBA out(9, 9, 9, 9);
        ASSERT_TRUE(ReadPixelFloat(c.pixel.data(), c.format, out)) << c.format;
        EXPECT_TRUE(SameColour(out, c.expected)) << "format " << c.format;
    }
}

TEST(ImagePixels, FormatsWithoutALayoutLogAndLeaveTheColour)
{
    const uint8_t pixel[16] = {};
    for (TextureFormat format : {kTexFormatDXT1, kTexFormatAlpha16, kTexFormat21, kTexFormatNone, kTexFormat1000})
    {
        // A new capture for each format keeps the message of one from satisfying the check of the
        // next.
        ConsoleCapture console;
        ColorRGBA out(9, 9, 9, 9);
        PackedColorRGBA out32(9, 9, 9, 9);
        EXPECT_FALSE(ReadPixelFloat(pixel, format, out));
        EXPECT_FALSE(ReadPixelRGBA32(pixel, format, out32));
        // The colours must still hold the 9s they started with, so a caller's default survives a
        // refused read.
        EXPECT_EQ(out, ColorRGBA(9, 9, 9, 9));
        EXPECT_EQ(out32, PackedColorRGBA(9, 9, 9, 9));
        EXPECT_NE(console.Text().find(kUnsupportedPixelFormatMessage), std::string::npos) << format;
    }
}

TEST(ImagePixels, CoordinatesRepeatOrClamp)
{
    struct Case
    {
        int coordinate, size;
        bool clamp;
        int expected;
    };
    // Repeat has to correct the sign of the C++ remainder: -9 % 4 is -1, which becomes 3. A size
    // of 0 gives 0 in both modes, since a remainder by zero is undefined.
    const Case cases[] = {{-1, 4, false, 3}, {-1, 4, true, 0}, {5, 4, false, 1}, {5, 4, true, 3},
                          {-9, 4, false, 3}, {7, 0, false, 0}, {7, 0, true, 0},  {2, 4, true, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(WrapPixelCoordinate(c.coordinate, c.size, c.clamp), c.expected)
            << c.coordinate << " in " << c.size << " clamp " << c.clamp;

    // The reds are 0, 85, 170 and 255. Column -1 is therefore 1.0 when it repeats to column 3 and
    // 0.0 when it clamps to column 0.
    const std::vector<uint8_t> row = Bytes({0, 0, 0, 255, 85, 0, 0, 255, 170, 0, 0, 255, 255, 0, 0, 255});
    EXPECT_FLOAT_EQ(GetImagePixel(row.data(), 4, 1, kTexFormatRGBA32, false, -1, 0).r, 1.0f);
    EXPECT_FLOAT_EQ(GetImagePixel(row.data(), 4, 1, kTexFormatRGBA32, true, -1, 0).r, 0.0f);
}

TEST(ImagePixels, BilinearHasNoHalfPixelShift)
{
    // The pixels are red, green, blue and white. The 2 x 1 reads below use only the first two.
    const std::vector<uint8_t> image = Bytes({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    EXPECT_TRUE(SameColour(GetImagePixelBilinear(image.data(), 2, 2, kTexFormatRGBA32, true, 0.0f, 0.0f),
                           ColorRGBA(1, 0, 0, 1)));
    // u = 0.25 on a two-pixel row lands half-way between pixels 0 and 1.
    EXPECT_TRUE(SameColour(GetImagePixelBilinear(image.data(), 2, 1, kTexFormatRGBA32, true, 0.25f, 0.0f),
                           ColorRGBA(0.5f, 0.5f, 0, 1)));
    // Repeat wraps the right neighbour of the last column to column 0; clamp keeps it.
    EXPECT_TRUE(SameColour(GetImagePixelBilinear(image.data(), 2, 1, kTexFormatRGBA32, false, 0.75f, 0.0f),
                           ColorRGBA(0.5f, 0.5f, 0, 1)));
    // 0.75 * 2 = 1.5 lies half-way between columns 1 and 2. Clamping turns column 2 back into 1,
    // so green is mixed with itself.
    EXPECT_TRUE(SameColour(GetImagePixelBilinear(image.data(), 2, 1, kTexFormatRGBA32, true, 0.75f, 0.0f),
                           ColorRGBA(0, 1, 0, 1)));
}

TEST(ImagePixels, RectangleErrorsReportTheLastFailingCheck)
{
    const std::vector<uint8_t> image(4 * 4 * 4, 1);
    struct Case
    {
        int x, y, w, h;
        const char* message;
    };
    // When several checks fail, the later one is reported. In the third case x is negative and 0 +
    // 9 exceeds 4, and only the height is named; in the fourth, y's message wins over x's.
    const Case cases[] = {
        {0, 0, 0, 1, "Width and height must be positive"},
        {0, 0, 2, -1, "Width and height must be positive"},
        {-1, 0, 2, 9, "Texture rectangle is out of bounds (0 + 9 > 4)"},
        {-1, -2, 2, 2, "Texture rectangle is out of bounds (-2 < 0)"},
        {3, 0, 2, 1, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {-3, 0, 2, 1, "Texture rectangle is out of bounds (-3 < 0)"},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        std::vector<PackedColorRGBA> out(64, PackedColorRGBA(7, 7, 7, 7));
        std::vector<ColorRGBA> outFloat(64, ColorRGBA(7, 7, 7, 7));
        EXPECT_FALSE(GetImagePixels32(image.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out.data()));
        // The format differs from the one above on purpose: a bad rectangle must be refused in the
        // same way for compressed data.
        EXPECT_FALSE(GetImagePixels(image.data(), 4, 4, kTexFormatDXT1, c.x, c.y, c.w, c.h, outFloat.data()));
        EXPECT_NE(console.Text().find(c.message), std::string::npos) << console.Text();
        // The capture holds the output of both calls, so one message per call means at most two
        // matches.
        size_t messages = 0;
        for (size_t at = console.Text().find("Texture rectangle"); at != std::string::npos;
             at = console.Text().find("Texture rectangle", at + 1))
            ++messages;
        EXPECT_LE(messages, 2u) << "one message per call: " << console.Text();
        EXPECT_EQ(out[0], PackedColorRGBA(7, 7, 7, 7));
        EXPECT_EQ(outFloat[0], ColorRGBA(7, 7, 7, 7));
    }
}

TEST(ImagePixels, RectanglesOfUncompressedFormats)
{
    const std::vector<uint8_t> image = Bytes({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160});
    std::vector<PackedColorRGBA> out(2);
    // A column of one pixel by two rows starts at byte 4 and goes on at byte 12, one 8-byte row
    // later. The bytes 50, 60, 70, 80 are alpha first, so they read as 60, 70, 80, 50.
    ASSERT_TRUE(GetImagePixels32(image.data(), 2, 2, kTexFormatARGB32, 1, 0, 1, 2, out.data()));
    EXPECT_EQ(out[0], PackedColorRGBA(60, 70, 80, 50));
    EXPECT_EQ(out[1], PackedColorRGBA(140, 150, 160, 130));

    const std::vector<uint8_t> floats = BytesOf<float>({-1.0f, 0.5f, 2.0f, 0.25f});
    ColorRGBA colour;
    ASSERT_TRUE(GetImagePixels(floats.data(), 1, 1, kTexFormatRGBAFloat, 0, 0, 1, 1, &colour));
    EXPECT_EQ(colour, ColorRGBA(-1.0f, 0.5f, 2.0f, 0.25f)) << "float rectangles are copied unclamped";

    // The rectangle readers take a smaller set of formats than the single-pixel readers.
    ConsoleCapture console;
    // The single-pixel reader accepts ARGB4444 in the test further up, but the rectangle reader
    // has to refuse it.
    EXPECT_FALSE(GetImagePixels32(image.data(), 2, 2, kTexFormatARGB4444, 0, 0, 1, 1, out.data()));
    EXPECT_NE(console.Text().find(kUnsupportedPixelFormatMessage), std::string::npos);
}

namespace
{
struct CompressedCase
{
    TextureFormat format;
    int width, height;
};

// The generator's output is fixed by the C++ standard, so a given seed makes the same bytes on
// every run and a failure can be repeated.
std::vector<uint8_t> RandomLevel(TextureFormat format, int width, int height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> data(ComputeTextureImageSize(width, height, format));
    for (uint8_t& byte : data)
        byte = uint8_t(random());
    return data;
}
} // namespace

// Every reader of compressed data must agree with reading a fully decoded copy: this checks the
// region arithmetic (block alignment, source offsets, ASTC's larger blocks, PVRTC's whole image).
TEST(ImagePixels, CompressedReadsMatchTheDecodedImage)
{
    // Several sizes are not multiples of the block size, such as 6 x 6 with ETC's 4 x 4 blocks or
    // 12 x 11 with ASTC's 5 x 5, so the blocks at the edge are only partly used.
    const CompressedCase cases[] = {
        {kTexFormatDXT1, 12, 8},           {kTexFormatDXT5, 16, 12},          {kTexFormatETC_RGB4, 8, 8},
        {kTexFormatETC_RGB4, 6, 6},        {kTexFormatATC_RGBA8, 8, 4},       {kTexFormat43, 8, 8},
        {kTexFormatETC2_RGBA8, 12, 4},     {kTexFormatPVRTC_RGBA4, 16, 8},    {kTexFormatPVRTC_RGB2, 16, 16},
        {kTexFormatASTC_RGBA_5x5, 12, 11}, {kTexFormatASTC_RGB_12x12, 13, 7},
    };
    for (const CompressedCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " " << c.width << "x" << c.height);
        const std::vector<uint8_t> data = RandomLevel(c.format, c.width, c.height, uint32_t(c.format));
        std::vector<uint8_t> decoded(size_t(c.width) * c.height * 4);
        ASSERT_TRUE(DecompressTextureImage(c.format, c.width, c.height, data.data(), data.size(), c.width, decoded.data()));

        // Begins inside the first block and stops one column and one row short of the far edges,
        // so the region is not aligned to blocks. The smallest height in the table, 4, still
        // leaves one row.
        const int x = 1, y = 2, w = c.width - 2, h = c.height - 3;
        std::vector<PackedColorRGBA> out(size_t(w) * h);
        ASSERT_TRUE(GetImagePixels32(data.data(), c.width, c.height, c.format, x, y, w, h, out.data()));
        // The output is packed at w pixels per row while the decoded copy keeps the full width.
        // For the 12 x 8 case, row 0 is compared from pixel 2 * 12 + 1 = 25, which is byte 100.
        for (int row = 0; row < h; ++row)
            ASSERT_EQ(std::memcmp(&out[size_t(row) * w], &decoded[(size_t(y + row) * c.width + x) * 4], size_t(w) * 4), 0)
                << "row " << row;

        // The full rectangle is read as well, starting on a block boundary and taking in the
        // partly used edge blocks.
        std::vector<PackedColorRGBA> whole(size_t(c.width) * c.height);
        ASSERT_TRUE(GetImagePixels32(data.data(), c.width, c.height, c.format, 0, 0, c.width, c.height, whole.data()));
        EXPECT_EQ(std::memcmp(whole.data(), decoded.data(), decoded.size()), 0);

        // Two opposite corners, then two points outside the image: x = -1 wraps to the last column
        // and width + 2 to column 2.
        for (const auto& [px, py] : {std::pair{0, 0}, {c.width - 1, c.height - 1}, {-1, 3}, {c.width + 2, -4}})
        {
            // The expected pixel is wrapped here, while the compressed read below gets the raw
            // coordinates and has to wrap them itself.
            const int wx = WrapPixelCoordinate(px, c.width, false), wy = WrapPixelCoordinate(py, c.height, false);
            const ColorRGBA expected =
                GetImagePixel(decoded.data(), c.width, c.height, kTexFormatRGBA32, false, wx, wy);
            EXPECT_TRUE(SameColour(GetImagePixel(data.data(), c.width, c.height, c.format, false, px, py), expected))
                << px << "," << py;
        }
        // At a width of 12, u = 0.99 gives 11.88, which blends column 11 with column 0. Such a
        // sample needs pixels from blocks at opposite edges. The last pair lies outside 0 to 1 and
        // must repeat.
        for (const auto& [u, v] : {std::pair{0.3f, 0.4f}, {0.99f, 0.1f}, {-0.2f, 1.5f}})
        {
            const ColorRGBA expected = GetImagePixelBilinear(decoded.data(), c.width, c.height, kTexFormatRGBA32, false, u, v);
            EXPECT_TRUE(SameColour(GetImagePixelBilinear(data.data(), c.width, c.height, c.format, false, u, v), expected,
                                   1e-5f))
                << u << "," << v;
        }
    }
}

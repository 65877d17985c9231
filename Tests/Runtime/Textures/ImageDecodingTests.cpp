// Decoding PNG and JPEG bytes into textures: formats, sizes and row order, the PNG colour types the
// decoder expands, gamma, the error image for everything that does not decode, truncated JPEG
// streams, the compressed path and the non-readable flag.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Tests/Runtime/Textures/ImageFileFixtures.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
// Each test takes its textures from Make and leaves deleting them to TearDown. The device stands
// in for the graphics side and records uploads, which some tests read back.
class ImageDecoding : public testing::Test
{
protected:
    // gtest calls TearDown before it destroys the fixture's members, so the textures are deleted
    // while m_Device still exists.
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DeleteObject(texture);
    }
    // The returned reference is to the texture itself, not to the vector's slot, so it stays valid
    // when a later Make grows m_Textures. Tests rely on this when they hold two textures at once.
    Texture2D& Make()
    {
        m_Textures.push_back(NewTexture2D());
        return *m_Textures.back();
    }
    // Points at the start of the texture's data, which is the bottom row of the picture.
    static const uint8_t* Pixels(Texture2D& texture) { return texture.GetSharedTextureData()->GetData(); }
    static TextureFormat Format(Texture2D& texture) { return texture.GetSharedTextureData()->GetFormat(); }

    ScopedTextureDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

// Two columns, three rows, every pixel different; rows top first as the file holds them.
PngFixture ThreeRowRGB()
{
    PngFixture png;
    png.width = 2;
    png.height = 3;
    // Each row takes 2 pixels x 3 bytes = 6 bytes, so the file's top row is 10 to 60 and its last
    // is 130 to 180.
    png.rows = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180};
    return png;
}

TEST_F(ImageDecoding, AnRgbPngBecomesArgb32WithOpaqueAlphaAndItsTopRowLast)
{
    Texture2D& texture = Make();
    const std::vector<uint8_t> file = MakePngFile(ThreeRowRGB());
    ASSERT_TRUE(LoadImage(texture, file.data(), file.size(), 0, false));
    ASSERT_EQ(kTexFormatARGB32, Format(texture));
    EXPECT_EQ(2, texture.GetDataWidth());
    EXPECT_EQ(3, texture.GetDataHeight());
    // Every RGB triple gains a leading 255, so a row grows from 6 to 8 bytes. The file's top row
    // 10 to 60 moves to bytes 16 to 23 as 255, 10, 20, 30, 255, 40, 50, 60.
    const std::vector<uint8_t> expected = {255, 130, 140, 150, 255, 160, 170, 180, // row 0: the file's last
                                           255, 70,  80,  90,  255, 100, 110, 120,
                                           255, 10,  20,  30,  255, 40,  50,  60}; // row 2: the file's first
    EXPECT_EQ(expected, std::vector<uint8_t>(Pixels(texture), Pixels(texture) + expected.size()));
    // This has to be an ASSERT, because calling back() on an empty list is undefined.
    ASSERT_FALSE(m_Device.Get().uploads.empty()) << "LoadImage uploads";
    EXPECT_EQ(kTexFormatARGB32, m_Device.Get().uploads.back().format);
}

TEST_F(ImageDecoding, AnInterlacedPngDecodesToTheSamePixels)
{
    PngFixture png = ThreeRowRGB();
    // Adam7 works in 8 x 8 cells. A width of 9 reaches into a second cell and a height of 7 leaves
    // the first one incomplete, so the passes have uneven row lengths; the first pass holds just
    // columns 0 and 8 of row 0.
    png.width = 9;
    png.height = 7;
    png.rows.resize(9 * 7 * 3);
    // 11 is odd, so the sequence repeats only after 256 steps and the 189 bytes here all differ. A
    // pixel put in the wrong place cannot go unnoticed.
    for (size_t i = 0; i < png.rows.size(); ++i)
        png.rows[i] = uint8_t(i * 11 + 5);
    Texture2D& plain = Make();
    Texture2D& interlaced = Make();
    const std::vector<uint8_t> plainFile = MakePngFile(png);
    png.interlaced = true;
    const std::vector<uint8_t> interlacedFile = MakePngFile(png);
    ASSERT_TRUE(LoadImageIntoTexture(plain, plainFile.data(), plainFile.size(), 0, false));
    ASSERT_TRUE(LoadImageIntoTexture(interlaced, interlacedFile.data(), interlacedFile.size(), 0, false));
    // Two loads that both ended in the error image would compare equal, so the width is checked
    // first. It also keeps the 252-byte comparison within the data, as an 8 x 8 RGB24 image holds
    // only 192 bytes.
    ASSERT_EQ(9, interlaced.GetDataWidth());
    EXPECT_EQ(0, std::memcmp(Pixels(plain), Pixels(interlaced), 9 * 7 * 4));
}

// The fixtures used with this keep the default height of 1, so the texture's row 0 is the whole
// picture and row order plays no part.
struct ColourTypeCase
{
    const char* name;
    PngFixture png;
    std::vector<uint8_t> bottomRowARGB; // the texture's row 0
};

TEST_F(ImageDecoding, PaletteSixteenBitAndOneBitGreyPngsExpandToArgb)
{
    PngFixture palette;
    palette.width = 3;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    palette.transparency = {0, 128}; // the third entry has none: opaque
    // At 8 bits each index takes one byte. Index 1 is green with alpha 128, which gives 128, 0,
    // 255, 0 in the texture.
    palette.rows = {0, 1, 2};
    PngFixture deep;
    deep.width = 2;
    deep.bitDepth = 16;
    // PNG stores 16-bit samples high byte first, so the first pixel is 0x1234, 0x5678, 0x9ABC. The
    // second tells cutting from rounding: 0xFF01 and 0x00FF must give 255 and 0, where scaling to
    // the nearest value would give 254 and 1.
    deep.rows = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0x01, 0x00, 0xFF, 0x80, 0x80};
    PngFixture bits;
    // Ten one-bit pixels need two bytes, with the last six bits as padding. A decoder that took
    // whole bytes would produce 16 pixels.
    bits.width = 10;
    bits.colorType = PNG_COLOR_TYPE_GRAY;
    bits.bitDepth = 1;
    bits.rows = {0xA0, 0x40}; // 1 0 1 0 0 0 0 0 | 0 1
    std::vector<uint8_t> grey;
    // A single bit is stretched to the full range, so 1 becomes 255 and not 1. Each pixel is
    // written as opaque alpha followed by three equal channels.
    for (int bit : {1, 0, 1, 0, 0, 0, 0, 0, 0, 1})
        for (uint8_t value : {uint8_t(255), uint8_t(bit * 255), uint8_t(bit * 255), uint8_t(bit * 255)})
            grey.push_back(value);
    PngFixture greyAlpha;
    greyAlpha.width = 1;
    greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.rows = {77, 33};
    PngFixture rgba;
    rgba.width = 1;
    rgba.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.rows = {1, 2, 3, 4};
    const ColourTypeCase cases[] = {
        {"palette with tRNS", palette, {0, 255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255}},
        {"16-bit RGB keeps the high bytes", deep, {255, 0x12, 0x56, 0x9A, 255, 0xFF, 0x00, 0x80}},
        {"1-bit grey", bits, grey},
        {"grey with alpha", greyAlpha, {33, 77, 77, 77}},
        {"RGBA moves alpha first", rgba, {4, 1, 2, 3}},
    };
    for (const ColourTypeCase& c : cases)
    {
        Texture2D& texture = Make();
        const std::vector<uint8_t> file = MakePngFile(c.png);
        // MakePngFile returns nothing when libpng rejects the fixture, so this separates a bad
        // fixture from a decoder failure.
        ASSERT_FALSE(file.empty()) << c.name;
        ASSERT_TRUE(LoadImageIntoTexture(texture, file.data(), file.size(), 0, false)) << c.name;
        ASSERT_EQ(kTexFormatARGB32, Format(texture)) << c.name;
        EXPECT_EQ(c.bottomRowARGB, std::vector<uint8_t>(Pixels(texture), Pixels(texture) + c.bottomRowARGB.size()))
            << c.name;
    }
}

TEST_F(ImageDecoding, AGammaChunkIsCorrectedForAScreenGammaOfTwo)
{
    PngFixture png;
    png.rows = {128, 128, 128};
    Texture2D& plain = Make();
    const std::vector<uint8_t> plainFile = MakePngFile(png);
    ASSERT_TRUE(LoadImageIntoTexture(plain, plainFile.data(), plainFile.size(), 0, false));
    // Byte 0 is alpha in ARGB32, so byte 1 is the red channel.
    EXPECT_EQ(128, Pixels(plain)[1]) << "without gAMA the bytes stay";
    png.gamma = 1.0 / 2.2;
    Texture2D& corrected = Make();
    // 128/255 is 0.502, and raised to the power 1.1 it is about 0.4685, or 119.5 of 255. The
    // tolerance of 1 below lets either rounding pass.
    const std::vector<uint8_t> gammaFile = MakePngFile(png);
    ASSERT_TRUE(LoadImageIntoTexture(corrected, gammaFile.data(), gammaFile.size(), 0, false));
    // 128/255 raised to 1 / (0.4545 x 2.0) = 1.1.
    EXPECT_NEAR(119, Pixels(corrected)[1], 1);
}

std::vector<uint8_t> ColourBlocks(int width, int height)
{
    // Flat 8 x 8 blocks, so that a high-quality JPEG keeps the colours closely.
    std::vector<uint8_t> pixels(size_t(width * height * 3));
    // Rows are made top first, as MakeJpegFile takes them. Red depends only on the block column
    // and green only on the block row, so a pixel's colour tells which block it came from.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &pixels[size_t((y * width + x) * 3)];
            // At 24 x 16 the values stay in range: red is 20, 80, 140 and green is 30, 120. At 64
            // x 64 the cast wraps, for instance 4 * 60 + 20 = 260 becomes 4, but each block is
            // still flat.
            p[0] = uint8_t((x / 8) * 60 + 20);
            p[1] = uint8_t((y / 8) * 90 + 30);
            p[2] = 200;
        }
    return pixels;
}

TEST_F(ImageDecoding, AJpegBecomesRgb24OfItsSizeWithItsTopRowLast)
{
    Texture2D& texture = Make();
    // Starts with another size and format, so the checks below show that the load replaced both.
    ASSERT_TRUE(texture.InitTexture(4, 4, kTexFormatARGB32, 0, 1, -1, nullptr));
    const std::vector<uint8_t> file = MakeJpegFile(24, 16, 3, ColourBlocks(24, 16), 100);
    ASSERT_TRUE(LoadImage(texture, file.data(), file.size(), 0, false));
    ASSERT_EQ(kTexFormatRGB24, Format(texture));
    ASSERT_EQ(24, texture.GetDataWidth());
    ASSERT_EQ(16, texture.GetDataHeight());
    // Row 15 lies in block row 1 and column 0 in block column 0, so red is 0 * 60 + 20 = 20 and
    // green is 1 * 90 + 30 = 120. The tolerance of 3 covers JPEG's losses.
    const uint8_t* bottomLeft = Pixels(texture); // the file's row 15: block row 1
    EXPECT_NEAR(20, bottomLeft[0], 3);
    EXPECT_NEAR(120, bottomLeft[1], 3);
    // Rows are packed at 24 * 3 bytes, so this is the last pixel. Column 23 lies in block column
    // 2, which gives red 140.
    const uint8_t* topRight = Pixels(texture) + (15 * 24 + 23) * 3; // the file's row 0
    EXPECT_NEAR(140, topRight[0], 3);
    EXPECT_NEAR(30, topRight[1], 3);
    EXPECT_NEAR(200, topRight[2], 3);
}

TEST_F(ImageDecoding, AGreyJpegHasEqualChannels)
{
    // 16 x 16 pixels hold each grey value from 0 to 255 once.
    std::vector<uint8_t> grey(16 * 16);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i);
    Texture2D& texture = Make();
    const std::vector<uint8_t> file = MakeJpegFile(16, 16, 1, grey, 90);
    ASSERT_TRUE(LoadImageIntoTexture(texture, file.data(), file.size(), 0, false));
    ASSERT_EQ(kTexFormatRGB24, Format(texture));
    // Only the equality of the channels is checked, neither the grey values nor the row order.
    for (int i = 0; i < 16 * 16; ++i)
    {
        const uint8_t* p = Pixels(texture) + i * 3;
        ASSERT_EQ(p[0], p[1]);
        ASSERT_EQ(p[0], p[2]);
    }
}

TEST_F(ImageDecoding, ATruncatedJpegStillFillsItsWholeSize)
{
    std::vector<uint8_t> file = MakeJpegFile(64, 64, 3, ColourBlocks(64, 64), 95);
    // Cutting off the last third takes the file's own end-of-image marker with it. Multiplying
    // before dividing keeps the integer arithmetic from losing more than a byte.
    file.resize(file.size() * 2 / 3);
    Texture2D& texture = Make();
    ASSERT_TRUE(LoadImageIntoTexture(texture, file.data(), file.size(), 0, false));
    EXPECT_EQ(kTexFormatRGB24, Format(texture));
    // The error image is RGB24 too, so the width, 64 and not 8, is what shows that the JPEG itself
    // was decoded.
    EXPECT_EQ(64, texture.GetDataWidth()) << "the end-of-image marker lets libjpeg finish";
}

TEST_F(ImageDecoding, AJpegWhoseLastReadIsOneShortOfAChunkDecodes)
{
    // Comment markers after the start marker pad the file to 65536 + 65535 bytes: the second read
    // delivers 65535 bytes and the end-of-image marker follows them in the same buffer.
    std::vector<uint8_t> file = MakeJpegFile(16, 16, 3, ColourBlocks(16, 16), 90);
    const size_t target = 65536 + 65535;
    std::vector<uint8_t> padding;
    size_t missing = target - file.size();
    while (missing > 0)
    {
        // A marker costs 4 bytes besides its payload. Its 16-bit length field counts its own two
        // bytes, so a payload can be at most 65535 - 2 = 65533 bytes. A 700-byte file lacks 130371
        // bytes: the first marker takes 65537 and the second the other 64834.
        const size_t payload = std::min<size_t>(missing - 4, 65533);
        const size_t length = payload + 2;
        // 0xFF 0xFE starts a JPEG comment, and the length follows with its high byte first.
        padding.insert(padding.end(), {0xFF, 0xFE, uint8_t(length >> 8), uint8_t(length)});
        padding.insert(padding.end(), payload, uint8_t('z'));
        missing -= payload + 4;
        // A remainder this small stops the test. Below 4 bytes the unsigned missing - 4 above
        // would wrap to a huge number.
        if (missing > 0 && missing < 4 + 1)
            FAIL() << "padding plan leaves " << missing;
    }
    // The first two bytes are the start marker, which has to stay in front.
    file.insert(file.begin() + 2, padding.begin(), padding.end());
    ASSERT_EQ(target, file.size());
    Texture2D& texture = Make();
    ASSERT_TRUE(LoadImageIntoTexture(texture, file.data(), file.size(), 0, false));
    EXPECT_EQ(kTexFormatRGB24, Format(texture));
    EXPECT_EQ(16, texture.GetDataWidth());
}

// The question mark, top row first, as anyone would draw it.
std::vector<uint8_t> DrawnQuestionMark()
{
    const char* const art[8] = {"..RRRR..", ".RR..RR.", ".RR..RR.", "....RR..",
                                "...RR...", "........", "...RR...", "...RR..."};
    std::vector<uint8_t> pixels;
    for (int row = 7; row >= 0; --row) // the texture keeps the bottom row first
        for (int x = 0; x < 8; ++x)
        {
            const bool red = art[row][x] == 'R';
            // Red is 255 in both cases: R gives pure red and a dot gives white. The 64 pixels make
            // 192 bytes of RGB24.
            pixels.insert(pixels.end(), {255, uint8_t(red ? 0 : 255), uint8_t(red ? 0 : 255)});
        }
    return pixels;
}

TEST_F(ImageDecoding, WhatDoesNotDecodeBecomesTheQuestionMarkAndStillLoads)
{
    const std::vector<uint8_t> png = MakePngFile(ThreeRowRGB());
    const std::vector<uint8_t> jpeg = MakeJpegFile(16, 16, 3, ColourBlocks(16, 16), 90);
    PngFixture wide;
    // The file is a valid PNG, one pixel over the limit, so it is the size that keeps it out and
    // not the data.
    wide.width = Texture2D::kMaxTextureSide + 1;
    wide.rows.assign(size_t(wide.width) * 3, 7);
    const std::vector<uint8_t> tooWide = MakePngFile(wide);
    const std::string gif = "GIF89a\x01\x00\x01\x00\x80\x00\x00";
    // Twenty bytes of a PNG end inside its header chunk, just after the width. Dropping the last
    // twenty removes the 12-byte end chunk, the 4-byte checksum of the data chunk and the last 4
    // bytes of the compressed data.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no bytes", {}},
        {"a GIF", std::vector<uint8_t>(gif.begin(), gif.end())},
        {"a PNG cut in its header", std::vector<uint8_t>(png.begin(), png.begin() + 20)},
        {"a PNG cut in its data", std::vector<uint8_t>(png.begin(), png.end() - 20)},
        {"a JPEG cut after its start", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 2)},
        {"a PNG wider than textures may be", tooWide},
        {"0x89 and nothing of a PNG", {0x89, 1, 2, 3}},
    };
    const std::vector<uint8_t> questionMark = DrawnQuestionMark();
    // Compares the engine's table with the drawing first, so that a wrong table is reported apart
    // from a wrong load.
    EXPECT_EQ(questionMark, std::vector<uint8_t>(kErrorImagePixels, kErrorImagePixels + sizeof(kErrorImagePixels)));
    for (const auto& c : cases)
    {
        TextureLogCapture log;
        Texture2D& texture = Make();
        // The error image has another size, another format and no mip maps, so a load that left
        // the texture alone would fail each check below.
        ASSERT_TRUE(texture.InitTexture(32, 32, kTexFormatARGB32, Texture2D::kMipMaps, 1, -1, nullptr));
        // The empty case passes null explicitly, since data() of an empty vector may or may not be
        // null. True is expected even though nothing decodes.
        ASSERT_TRUE(LoadImage(texture, c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), 0, false)) << c.name;
        ASSERT_EQ(kTexFormatRGB24, Format(texture)) << c.name;
        ASSERT_EQ(8, texture.GetDataWidth()) << c.name;
        EXPECT_FALSE(texture.HasMipMap()) << c.name;
        EXPECT_EQ(questionMark, std::vector<uint8_t>(Pixels(texture), Pixels(texture) + questionMark.size())) << c.name;
    }
}

TEST_F(ImageDecoding, CompressionWhereTheDeviceTakesDxtFillsDxt5Levels)
{
    // The capabilities are shared by the whole process, so the value is kept here and put back by
    // the last line.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.hasS3TC;
    caps.hasS3TC = true;
    PngFixture png;
    png.width = 16;
    png.height = 8;
    png.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    // One opaque colour fills the picture, so averaging leaves it unchanged and each mip level can
    // be held to the same values.
    png.rows.assign(16 * 8 * 4, 0);
    for (size_t i = 0; i < png.rows.size(); i += 4)
    {
        png.rows[i] = 200;
        png.rows[i + 1] = 40;
        png.rows[i + 2] = 90;
        png.rows[i + 3] = 255;
    }
    const std::vector<uint8_t> file = MakePngFile(png);
    for (const bool mipMaps : {false, true})
    {
        Texture2D& texture = Make();
        // The texture's own mip map setting has to survive the load, while its format goes from
        // DXT1 to DXT5.
        ASSERT_TRUE(texture.InitTexture(4, 4, kTexFormatDXT1, mipMaps ? Texture2D::kMipMaps : 0u, 1, -1, nullptr));
        // Forgets earlier uploads, so that the check below sees only those of this load.
        m_Device.Get().uploads.clear();
        ASSERT_TRUE(LoadImage(texture, file.data(), file.size(), 2, false)) << "mip maps " << mipMaps;
        ASSERT_EQ(kTexFormatDXT5, Format(texture));
        EXPECT_EQ(16, texture.GetDataWidth());
        EXPECT_EQ(mipMaps, texture.HasMipMap());
        EXPECT_FALSE(m_Device.Get().uploads.empty());
        const SharedTextureData& data = *texture.GetSharedTextureData();
        for (int mip = 0; mip < data.GetStoredMipCount(); ++mip)
        {
            // The levels are 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1 when mip maps are on. Without
            // the max the height of the last would be 8 >> 4 = 0.
            const int w = std::max(1, 16 >> mip), h = std::max(1, 8 >> mip);
            std::vector<uint8_t> rgba(size_t(w * h * 4));
            ASSERT_TRUE(DecompressTextureImage(kTexFormatDXT5, w, h, data.GetLevelData(0, mip),
                                               ComputeTextureImageSize(w, h, kTexFormatDXT5), w, rgba.data()));
            // DXT keeps its end colours in 5, 6 and 5 bits, so a red of 200 comes back as about
            // 197 or 206, hence the tolerance. DXT5 keeps alpha end points in 8 bits, so 255 must
            // be exact.
            EXPECT_NEAR(200, rgba[0], 8) << "level " << mip;
            EXPECT_NEAR(40, rgba[1], 8) << "level " << mip;
            EXPECT_EQ(255, rgba[3]) << "level " << mip;
        }
    }
    // The same file and the same request now have to fall back to the uncompressed format.
    caps.hasS3TC = false;
    Texture2D& texture = Make();
    ASSERT_TRUE(texture.InitTexture(4, 4, kTexFormatDXT1, 0, 1, -1, nullptr));
    ASSERT_TRUE(LoadImage(texture, file.data(), file.size(), 2, false));
    EXPECT_EQ(kTexFormatARGB32, Format(texture)) << "without DXT on the device the request is ignored";
    caps.hasS3TC = saved;
}

TEST_F(ImageDecoding, MarkingNonReadableClearsReadableAndKeepsItOnTheDevice)
{
    const std::vector<uint8_t> file = MakePngFile(ThreeRowRGB());
    Texture2D& texture = Make();
    // The last argument is what marks the texture non-readable; the other tests here pass false
    // because they read the pixels back.
    ASSERT_TRUE(LoadImageIntoTexture(texture, file.data(), file.size(), 0, true));
    EXPECT_FALSE(texture.IsReadable());
    EXPECT_TRUE(texture.GetKeepOnDevice());
}
} // namespace

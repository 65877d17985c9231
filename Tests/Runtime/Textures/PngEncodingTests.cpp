// Encoding images as PNG: colour types and channel order, the conversion of other formats, the row
// order (the image's last row on top), the buffer growth, files, and the round trip through LoadImage.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/PngEncoding.h"
#include "Tests/Runtime/Core/Files/FileTestSupport.h"
#include "Tests/Runtime/Textures/ImageFileFixtures.h"
#include "Tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
// Byte 25 of a PNG is its colour type (signature, chunk length, "IHDR", width, height, bit depth).
int PngColourType(const dynamic_array<uint8_t>& file)
{
    // A file of 25 bytes or fewer has no such byte; -1 equals no real colour type, so the
    // comparison fails instead of reading past the end.
    return file.size() > 25 ? file[25] : -1;
}

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(PngEncoding, ColourTypesChannelOrderAndRowOrderFollowTheImage)
{
    // Two rows of two pixels; the image's row 1 must be the file's top row.
    uint8_t rgb[] = {1, 2, 3, 4, 5, 6, /* row 1 */ 7, 8, 9, 10, 11, 12};
    // Alpha comes first in each pixel here but last in a PNG: 102, 7, 8, 9 has to come back as 7,
    // 8, 9, 102.
    uint8_t argb[] = {100, 1, 2, 3, 101, 4, 5, 6, /* row 1 */ 102, 7, 8, 9, 103, 10, 11, 12};
    // Pure red, green, blue and white. Each channel is either empty or full, so widening to 8 bits
    // is exact: red 31 of 31 becomes 255.
    uint16_t rgb565[] = {0xF800, 0x07E0, /* row 1 */ 0x001F, 0xFFFF};
    // Colour type 2 is RGB and 6 is RGB with alpha. The expected pixels start at the file's top
    // row, so image row 1 comes before row 0, and alpha is 255 where the format has none.
    const struct
    {
        const char* name;
        ImageView image;
        int colourType;
        std::vector<uint8_t> rgbaTopFirst;
    } cases[] = {
        {"RGB24",
         ImageView(2, 2, 6, kTexFormatRGB24, rgb),
         2,
         {7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}},
        {"ARGB32",
         ImageView(2, 2, 8, kTexFormatARGB32, argb),
         6,
         {7, 8, 9, 102, 10, 11, 12, 103, 1, 2, 3, 100, 4, 5, 6, 101}},
        {"RGB565",
         ImageView(2, 2, 4, kTexFormatRGB565, rgb565),
         2,
         {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}},
    };
    for (const auto& c : cases)
    {
        dynamic_array<uint8_t> file(kMemTempAlloc);
        ASSERT_TRUE(EncodeImageToPNG(c.image, file)) << c.name;
        EXPECT_EQ(c.colourType, PngColourType(file)) << c.name;
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(ReadPngAsRGBA(ToVector(file), width, height, rgba)) << c.name;
        EXPECT_EQ(2, width);
        EXPECT_EQ(2, height);
        EXPECT_EQ(c.rgbaTopFirst, rgba) << c.name;
    }
}

TEST(PngEncoding, AOnePixelImageAndAnEmptyOne)
{
    uint8_t pixel[] = {9, 8, 7};
    dynamic_array<uint8_t> file(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(ImageView(1, 1, 3, kTexFormatRGB24, pixel), file));
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPngAsRGBA(ToVector(file), width, height, rgba));
    EXPECT_EQ((std::vector<uint8_t>{9, 8, 7, 255}), rgba);
    // The buffer still holds the PNG from above. A refused image has to empty it, or a caller
    // could take the old bytes for the new result.
    EXPECT_FALSE(EncodeImageToPNG(ImageView(), file));
    EXPECT_TRUE(file.empty());
}

TEST(PngEncoding, TheBufferGrowsByHalfOrToWhatIsNeeded)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // Fixes the starting capacity, which the growth steps below are worked out from.
    buffer.Reserve(100);
    size_t position = 0;
    std::vector<uint8_t> bytes(250, 3);
    AppendBytesToBuffer(&buffer, position, bytes.data(), bytes.data() + 120);
    EXPECT_EQ(120u, position);
    EXPECT_EQ(150u, buffer.capacity()) << "1.5 times 100 holds 120";
    // The position is now 120, so 250 more bytes need 370. Growing 150 by half would give only
    // 225, so the buffer takes the exact need.
    AppendBytesToBuffer(&buffer, position, bytes.data(), bytes.data() + 250);
    EXPECT_EQ(370u, buffer.capacity()) << "more than 1.5 times is needed";
    EXPECT_EQ(370u, buffer.size());
}

class PngRoundTrip : public testing::Test
{
protected:
    ScopedTextureDevice m_Device;
};

TEST_F(PngRoundTrip, AnEncodedImageLoadsBackToTheSameBytes)
{
    // The sides are odd and differ, so swapped dimensions or wrong row lengths would show.
    std::vector<uint8_t> argb(13 * 7 * 4);
    // The step of 29 is odd, so values repeat only after 256 bytes, and a shifted row or swapped
    // channel cannot match by chance. Alpha varies too, which would expose colours multiplied by
    // it.
    for (size_t i = 0; i < argb.size(); ++i)
        argb[i] = uint8_t(i * 29 + 3);
    dynamic_array<uint8_t> file(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(ImageView(13, 7, 13 * 4, kTexFormatARGB32, argb.data()), file));
    Texture2D* texture = NewTexture2D();
    ASSERT_TRUE(LoadImage(*texture, file.data(), file.size(), 0, false));
    // Checked before the pixels are read: the comparison copies 13 * 7 * 4 = 364 bytes, which is
    // right only for four bytes a pixel.
    ASSERT_EQ(kTexFormatARGB32, texture->GetSharedTextureData()->GetFormat());
    const uint8_t* pixels = texture->GetSharedTextureData()->GetData();
    // Encoding puts the last row on top and loading has to turn the rows back, so the two flips
    // cancel out.
    EXPECT_EQ(argb, std::vector<uint8_t>(pixels, pixels + argb.size()));
    DeleteObject(texture);
}

// Files go through the engine's file system, as screenshots do.
class PngFiles : public FileSystemTest
{
};

TEST_F(PngFiles, AreWrittenAndABadPathFails)
{
    uint8_t pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const ImageView image(2, 2, 6, kTexFormatRGB24, pixels);
    const std::string path = Path("shot.png");
    ASSERT_TRUE(EncodeImageToPNGFile(image, path.c_str()));
    dynamic_array<uint8_t> expected(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(image, expected));
    // The file must be as long as the encoding made in memory from the same image.
    EXPECT_EQ(std::filesystem::file_size(path), expected.size());
    // The folder does not exist, so the file cannot be created, and that has to come back as
    // false.
    EXPECT_FALSE(EncodeImageToPNGFile(image, "/nonexistent-folder/shot.png"));
}
} // namespace

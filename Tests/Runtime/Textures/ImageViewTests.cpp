/*
 * These tests hold image views, owned images and the image operations to bytes worked out by hand.
 * A view only points at memory the test supplies, so an operation done through a view shows up in
 * the test's own array, which is then compared. Owned images are checked the other way round: the
 * test keeps an old data pointer and looks at whether a reformat or copy kept that buffer or
 * replaced it. Several cases pass an image as its own source, where the order of reading,
 * allocating and freeing matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/ImageView.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
TEST(ImageView, KeepsDataOnlyForViewFormatsAndPositiveSizes)
{
    uint8_t pixels[64] = {};
    EXPECT_EQ(ImageView(2, 2, 8, kTexFormatRGBA32, pixels).GetData(), pixels);
    EXPECT_EQ(ImageView(2, 2, 8, kTexFormat1000, pixels).GetData(), pixels);
    // Size, row length and pointer are all good here, so the format alone must make the view
    // empty.
    for (TextureFormat format : {kTexFormatDXT1, kTexFormatETC_RGB4, kTexFormatPVRTC_RGB4, kTexFormatAlpha16, kTexFormat22,
                                 kTexFormatNone, TextureFormat(-4), kTexFormat60})
    {
        const ImageView view(2, 2, 8, format, pixels);
        EXPECT_TRUE(view.IsEmpty()) << format;
        // The numbers are stored unchanged even so.
        EXPECT_EQ(view.GetWidth(), 2);
        EXPECT_EQ(view.GetRowBytes(), 8);
        EXPECT_EQ(view.GetFormat(), format);
    }
    // Each of these three breaks a single condition: a zero width, a negative height, a null
    // pointer.
    EXPECT_TRUE(ImageView(0, 2, 8, kTexFormatRGBA32, pixels).IsEmpty());
    EXPECT_TRUE(ImageView(2, -1, 8, kTexFormatRGBA32, pixels).IsEmpty());
    EXPECT_TRUE(ImageView(2, 2, 8, kTexFormatRGBA32, nullptr).IsEmpty());
}

TEST(ImageView, SubImageClampsIntoTheView)
{
    std::vector<uint8_t> pixels(20 * 20 * 4);
    const ImageView view(20, 20, 80, kTexFormatRGBA32, pixels.data());

    // The height of 100 is cut to the 20 - 2 = 18 rows left below y 2.
    const ImageView sub = view.GetSubImage(-5, 2, 10, 100);
    EXPECT_EQ(sub.GetWidth(), 10); // the negative x is clamped, not taken off the width
    EXPECT_EQ(sub.GetHeight(), 18);
    EXPECT_EQ(sub.GetData(), pixels.data() + 2 * 80); // x 0, y 2
    EXPECT_EQ(sub.GetRowBytes(), 80);
    EXPECT_EQ(sub.GetFormat(), kTexFormatRGBA32);

    const ImageView inner = view.GetSubImage(3, 4, 5, 6);
    // Four rows of 80 bytes and three pixels of 4 bytes put the first pixel at byte 332.
    EXPECT_EQ(inner.GetData(), pixels.data() + 4 * 80 + 3 * 4);
    EXPECT_EQ(inner.GetWidth(), 5);
    EXPECT_EQ(inner.GetHeight(), 6);

    // x 25 lies past the right edge of 20, so no columns are left and the result is empty rather
    // than moved back inside.
    const ImageView outside = view.GetSubImage(25, 0, 5, 5);
    EXPECT_EQ(outside.GetWidth(), 0);
    EXPECT_TRUE(outside.IsEmpty());

    // "To the end" with INT_MAX must not wrap.
    const ImageView rest = view.GetSubImage(15, 15, INT_MAX, INT_MAX);
    // 20 - 15 = 5 pixels are left each way. A limit worked out as 15 + INT_MAX would overflow a
    // signed int.
    EXPECT_EQ(rest.GetWidth(), 5);
    EXPECT_EQ(rest.GetHeight(), 5);

    // The 2 x 2 area lies inside the 4 x 4 size, but a DXT1 view has no data to step through. The
    // sub-image falls to 0 x 0 and still carries the format.
    const ImageView none = ImageView(4, 4, 16, kTexFormatDXT1, pixels.data()).GetSubImage(0, 0, 2, 2);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetFormat(), kTexFormatDXT1);
    EXPECT_EQ(none.GetWidth(), 0);
    EXPECT_EQ(none.GetHeight(), 0);
}

TEST(ImageView, SubImageOfFormat1000StepsFourBytesPerPixel)
{
    uint8_t pixels[4 * 4 * 4] = {};
    const ImageView view(4, 4, 16, kTexFormat1000, pixels);
    // One row of 16 bytes plus one pixel of 4 gives byte 20.
    EXPECT_EQ(view.GetSubImage(1, 1, 2, 2).GetData(), pixels + 16 + 4);
}

TEST(ImageView, FlipVerticallyReversesRows)
{
    // Two RGB565 pixels fill a 4-byte row. With three rows the middle one must stay put, and the
    // bytes inside each row keep their order.
    uint8_t pixels[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    ImageView(2, 3, 4, kTexFormatRGB565, pixels).FlipVertically();
    const uint8_t expected[3][4] = {{9, 10, 11, 12}, {5, 6, 7, 8}, {1, 2, 3, 4}};
    EXPECT_EQ(std::memcmp(pixels, expected, sizeof(pixels)), 0);
}

TEST(OwnedImage, AllocatesPackedAlignedRows)
{
    OwnedImage image(5, 3, kTexFormatRGB24);
    ASSERT_FALSE(image.IsEmpty());
    // 5 pixels x 3 bytes = 15: rows are not padded. The 16-byte alignment holds for the start of
    // the buffer, not for each row.
    EXPECT_EQ(image.GetRowBytes(), 15);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetData()) % 16, 0u);
    // This writes 45 bytes of pixels and 16 more, so the allocation must have that much room past
    // the last row.
    std::memset(image.GetData(), 0xAB, 15 * 3 + 16); // the whole buffer is ours

    EXPECT_EQ(OwnedImage(3, 3, kTexFormat1000).GetRowBytes(), 12);
    EXPECT_TRUE(OwnedImage(4, 4, kTexFormatDXT5).IsEmpty());
    EXPECT_TRUE(OwnedImage(0, 4, kTexFormatRGBA32).IsEmpty());
}

TEST(OwnedImage, RowsTooLongToAddressAreRefused)
{
    // The capture has to begin before the image is built, because the message comes from the
    // constructor.
    ConsoleCapture console;
    // 268435455 pixels x 16 bytes = 4294967280, more than an int row length can hold.
    OwnedImage image(INT_MAX / 8, 1, kTexFormatRGBAFloat);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_NE(console.Text().find("rows too long"), std::string::npos);
}

TEST(OwnedImage, ReformatKeepsTheBufferByItsMeasure)
{
    OwnedImage image(8, 8, kTexFormatRGBA32);
    uint8_t* buffer = image.GetData();

    // The measure falls from 32 x 8 + 4 = 260 to 16 x 4 + 4 = 68.
    image.Reformat(4, 4, kTexFormatRGBA32, false); // smaller, not exact: kept
    EXPECT_EQ(image.GetData(), buffer);
    EXPECT_EQ(image.GetRowBytes(), 16);
    EXPECT_EQ(image.GetWidth(), 4);

    // The comparison is with the image's present 68, not the 260 it was first allocated for, so
    // even an exact request keeps the buffer.
    image.Reformat(8, 2, kTexFormatARGB32, true); // 32 x 2 + 4 = 16 x 4 + 4: equal measures are kept
    EXPECT_EQ(image.GetData(), buffer);
    EXPECT_EQ(image.GetRowBytes(), 32);

    // 8 x 2 + 4 = 20 is below 68. The new address is not compared with the old one, since an
    // allocator may hand the same address out again.
    image.Reformat(2, 2, kTexFormatRGBA32, true); // smaller and exact: replaced
    EXPECT_NE(image.GetData(), nullptr);
    EXPECT_EQ(image.GetRowBytes(), 8);

    uint8_t* small = image.GetData();
    image.Reformat(16, 16, kTexFormatRGBA32, false); // larger: always replaced
    EXPECT_NE(image.GetData(), nullptr);
    EXPECT_EQ(image.GetRowBytes(), 64);
    // Filling all 1024 bytes shows that the storage really grew, not just the recorded size.
    std::memset(image.GetData(), 0, 64 * 16);
    (void)small;
}

TEST(OwnedImage, ReformatKeepsTheViewInvariant)
{
    // Measures agree (10 x 2 x 10 + 2 both times), yet an Alpha16 image has no buffer to keep.
    OwnedImage image(10, 10, kTexFormatAlpha16);
    EXPECT_TRUE(image.IsEmpty());
    // Both measures are 202, so a test of the measure alone would keep the null pointer and leave
    // a valid format without pixels.
    image.Reformat(10, 10, kTexFormatARGB4444, false);
    ASSERT_FALSE(image.IsEmpty());
    std::memset(image.GetData(), 0, 200);

    // And a format without a CPU layout never keeps one.
    image.Reformat(4, 4, kTexFormatDXT1, false);
    EXPECT_TRUE(image.IsEmpty());
}

TEST(OwnedImage, CopyFromTakesSizeFormatAndPixels)
{
    uint8_t pixels[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    OwnedImage image(1, 1, kTexFormatAlpha8);
    image.CopyFrom(ImageView(2, 2, 6, kTexFormatRGB24, pixels), false);
    // Asserted rather than expected, because the comparisons below read 6 bytes from each row.
    ASSERT_EQ(image.GetFormat(), kTexFormatRGB24);
    ASSERT_EQ(image.GetRowBytes(), 6);
    EXPECT_EQ(std::memcmp(image.GetRow(0), pixels[0], 6), 0);
    EXPECT_EQ(std::memcmp(image.GetRow(1), pixels[1], 6), 0);

    uint8_t* buffer = image.GetData();
    // Copying an image onto itself must leave the buffer alone, even when an exact size is asked
    // for.
    image.CopyFrom(image, true);
    EXPECT_EQ(image.GetData(), buffer);

    // A view into its own buffer is read before the buffer goes.
    image.CopyFrom(image.GetSubImage(1, 1, 1, 1), true);
    EXPECT_EQ(image.GetWidth(), 1);
    // Pixel (1, 1) starts at byte 3 of the second row, which holds 10, 11, 12.
    EXPECT_EQ(image.GetRow(0)[0], 10);
    EXPECT_EQ(image.GetRow(0)[2], 12);
}

TEST(OwnedImage, ReformatAndConvertReadsItselfBeforeFreeing)
{
    OwnedImage image(2, 1, kTexFormatRGBA32);
    const uint8_t pixels[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::memcpy(image.GetData(), pixels, 8);
    // Source and destination are the same object: two 4-byte pixels become two 3-byte ones, and
    // the alphas 40 and 80 are dropped.
    image.ReformatIfDifferent(2, 1, kTexFormatRGB24, kBlitCopy);
    ASSERT_EQ(image.GetFormat(), kTexFormatRGB24);
    const uint8_t expected[6] = {10, 20, 30, 50, 60, 70};
    EXPECT_EQ(std::memcmp(image.GetData(), expected, 6), 0);

    uint8_t* buffer = image.GetData();
    // Size and format already match, so nothing is converted and the blit mode makes no
    // difference.
    image.ReformatIfDifferent(2, 1, kTexFormatRGB24, kBlitBilinear);
    EXPECT_EQ(image.GetData(), buffer);

    image.ReformatAndConvert(image, 3, 1, kTexFormatRGB24, kBlitBilinear);
    EXPECT_EQ(image.GetRow(0)[3], 30); // the middle of 10 and 50
    EXPECT_EQ(image.GetRow(0)[6], 50);
}

TEST(ImageOperations, BlitImageToPositionClipsToTheDestination)
{
    uint8_t destination[4] = {0, 0, 0, 0};
    const uint8_t source[4] = {1, 2, 3, 4};
    // The two source pixels left of the edge are skipped, so 3 and 4 land in columns 0 and 1. The
    // const_cast is there because a view takes a mutable pointer.
    BlitImageToPosition(ImageView(4, 1, 4, kTexFormatAlpha8, destination), -2, 0, ImageView(4, 1, 4, kTexFormatAlpha8, const_cast<uint8_t*>(source)));
    const uint8_t expected[4] = {3, 4, 0, 0};
    EXPECT_EQ(std::memcmp(destination, expected, 4), 0);

    uint8_t grid[3][3] = {};
    const uint8_t block[2][2] = {{1, 2}, {3, 4}};
    // Only the block's top left pixel, 1, fits at the grid's last corner.
    BlitImageToPosition(ImageView(3, 3, 3, kTexFormatAlpha8, grid), 2, 2, ImageView(2, 2, 2, kTexFormatAlpha8, const_cast<uint8_t*>(&block[0][0])));
    EXPECT_EQ(grid[2][2], 1);
    EXPECT_EQ(grid[1][1], 0);
    // At x 3 the block starts just past the last column, and at (-2, -2) it ends just before the
    // first. Neither may write anything.
    BlitImageToPosition(ImageView(3, 3, 3, kTexFormatAlpha8, grid), 3, 0, ImageView(2, 2, 2, kTexFormatAlpha8, const_cast<uint8_t*>(&block[0][0])));
    BlitImageToPosition(ImageView(3, 3, 3, kTexFormatAlpha8, grid), -2, -2, ImageView(2, 2, 2, kTexFormatAlpha8, const_cast<uint8_t*>(&block[0][0])));
    const uint8_t after[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    EXPECT_EQ(std::memcmp(grid, after, 9), 0);
}

TEST(ImageOperations, BlitImageConvertsBetweenViews)
{
    uint8_t rgba[4] = {0x43, 0x65, 0x87, 0xFF};
    uint16_t rgb565 = 0;
    EXPECT_TRUE(BlitImage(ImageView(1, 1, 2, kTexFormatRGB565, &rgb565), ImageView(1, 1, 4, kTexFormatRGBA32, rgba), kBlitCopy));
    // 0x43 >> 3 = 0x08, 0x65 >> 2 = 0x19 and 0x87 >> 3 = 0x10, with red in the top five bits.
    EXPECT_EQ(rgb565, 0x08 << 11 | 0x19 << 5 | 0x10);
    // Format 1000 is A, B, G, R.
    uint8_t abgr[4] = {};
    BlitImage(ImageView(1, 1, 4, kTexFormat1000, abgr), ImageView(1, 1, 4, kTexFormatRGBA32, rgba), kBlitCopy);
    const uint8_t expected[4] = {0xFF, 0x87, 0x65, 0x43};
    EXPECT_EQ(std::memcmp(abgr, expected, 4), 0);
}

TEST(ImageOperations, ClearImageWritesTheMaskedChannels)
{
    uint16_t pixels[3] = {0x1234, 0x1234, 0x1234};
    const uint8_t colour[4] = {255, 128, 0, 255};
    ClearImage(ImageView(3, 1, 6, kTexFormatRGB565, pixels), colour, kClearColor | kClearAlpha);
    // Red 255 becomes 31 and green 128 becomes 32: 31 << 11 | 32 << 5 = 0xFC00. RGB565 has no
    // alpha bits, so the alpha flag adds nothing.
    EXPECT_EQ(pixels[0], 0xFC00);
    EXPECT_EQ(pixels[2], 0xFC00);
}

TEST(ImageOperations, PadImageEdgesRepeatsTheLastValidColumnAndRow)
{
    uint8_t pixels[3][4] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 0, 0}};
    // The third row repeats the second after its columns are filled, so the corner holds 4 and not
    // 0.
    PadImageEdges(ImageView(4, 3, 4, kTexFormatAlpha8, pixels), 2, 2);
    const uint8_t expected[3][4] = {{1, 2, 2, 2}, {3, 4, 4, 4}, {3, 4, 4, 4}};
    EXPECT_EQ(std::memcmp(pixels, expected, sizeof(pixels)), 0);

    uint8_t untouched[2][2] = {{9, 9}, {9, 9}};
    // With a valid width of 0 there is no column to repeat, so the pixels must stay as they are.
    PadImageEdges(ImageView(2, 2, 2, kTexFormatAlpha8, untouched), 0, 2);
    EXPECT_EQ(untouched[1][1], 9);
}
} // namespace

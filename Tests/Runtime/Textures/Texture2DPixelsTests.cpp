// Texture2D pixel access: readability, sampling, block and level reads, level writes, read-back from
// the active target, resizing and applying.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Textures/TextureDecompression.h"
#include "Tests/Runtime/Textures/TextureKindsTestSupport.h"

namespace
{
// Members are destroyed in reverse order, so the textures in m_Objects go before the device that
// holds their uploads. Keep the two declarations in this order.
class Texture2DPixelsTest : public testing::Test
{
protected:
    TextureKindsDevice& Device() { return m_Device.Get(); }
    // The texture is handed to m_Objects, which cleans it up, so tests never delete what they get
    // here.
    Texture2D* Pattern(int width, int height, TextureFormat format, bool mipMaps)
    {
        return m_Objects.Keep(NewPatternTexture(width, height, format, mipMaps));
    }
    Texture2D* Empty() { return m_Objects.Keep(NewTexture2D()); }

    ScopedTextureKindsDevice m_Device;
    ScopedTextureObjects m_Objects;
};

// Returns a copy of one mip level of image 0. Being a copy, it can be taken before an operation
// and compared afterwards, even if the texture has replaced its data by then.
std::vector<uint8_t> LevelBytes(Texture2D& texture, int mip)
{
    const SharedTextureData& data = *texture.GetSharedTextureData();
    const uint8_t* level = data.GetLevelData(0, mip);
    // Each level halves the sides but never goes below 1: at level 4 an 8-pixel side would shift
    // to 0 and is raised to 1. The format then decides how many bytes that takes.
    const size_t size = ComputeTextureImageSize(std::max(1, data.GetWidth() >> mip),
                                                std::max(1, data.GetHeight() >> mip), data.GetFormat());
    return std::vector<uint8_t>(level, level + size);
}

std::vector<uint8_t> AsBytes(const std::vector<PackedColorRGBA>& colours)
{
    std::vector<uint8_t> bytes(colours.size() * 4);
    // Relies on a packed colour being four bytes in r, g, b, a order, which makes the result
    // comparable with an RGBA32 level.
    std::memcpy(bytes.data(), colours.data(), bytes.size());
    return bytes;
}

TEST_F(Texture2DPixelsTest, ReadabilityNoticesAreLoggedOncePerText)
{
    Texture2D* noData = Empty();
    noData->SetName("plain");
    Texture2D* locked = Empty();
    locked->SetName("locked");
    locked->SetIsReadable(false);
    Texture2D* degenerate = Empty();
    degenerate->SetName("flat");
    // A width of 0 is accepted here; it is the later read that reports the texture as degenerate.
    ASSERT_TRUE(degenerate->InitTexture(0, 4, kTexFormatRGBA32, 0, 1, -1, nullptr));

    TextureLogCapture log;
    // The texture without data comes round twice, so four reads give only three messages: a text
    // that was already logged is not repeated.
    for (Texture2D* texture : {noData, locked, degenerate, noData})
    {
        const ColorRGBA white = texture->GetPixelBilinear(0, 0.5f, 0.5f);
        // White has all four channels at 1, so the sum is 4. Each refused read returns it in place
        // of a pixel.
        EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f);
    }
    ASSERT_EQ(log.Messages().size(), 3u);
    EXPECT_EQ(log.Messages()[0], "Texture 'plain' has no data");
    EXPECT_EQ(log.Messages()[1], "Texture 'locked' is not readable, the texture memory can not be accessed from "
                                 "scripts. You can make the texture readable in the Texture Import Settings.");
    EXPECT_EQ(log.Messages()[2], "Texture 'flat' is degenerate (dimensions 0x4)");
}

TEST_F(Texture2DPixelsTest, BilinearSamplingChecksTheImageIndex)
{
    Texture2D* texture = Pattern(4, 4, kTexFormatRGBA32, false);
    TextureLogCapture log;
    // The texture has a single image, so index 1 is the first invalid one. The read logs the valid
    // range and returns white.
    const ColorRGBA white = texture->GetPixelBilinear(1, 0.1f, 0.1f);
    EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "GetPixelBilinear called on an undefined image (valid values are 0 - 0");
    // Pixel 0 covers [0, 1/4): its colour comes back unblended at its own corner.
    const ColorRGBA corner = texture->GetPixelBilinear(0, 0.0f, 0.0f);
    // The pattern stores 3 in red and 10 in green at pixel 0. Any blending with a neighbour would
    // move the result away from these exact fractions.
    EXPECT_NEAR(corner.r, 3 / 255.0f, 1e-6f);
    EXPECT_NEAR(corner.g, 10 / 255.0f, 1e-6f);
}

TEST_F(Texture2DPixelsTest, BlockReadsCheckMipAndImageAfterTheEmptyBlock)
{
    Texture2D* locked = Empty();
    locked->SetIsReadable(false);
    Texture2D* texture = Pattern(8, 8, kTexFormatRGBA32, true);
    TextureLogCapture log;
    PackedColorRGBA out[16];
    // The block has width 0, so the call succeeds before it looks at readability. That is why the
    // locked texture causes no message.
    EXPECT_TRUE(locked->GetPixels(0, 0, 0, 4, 0, out, 0));
    EXPECT_TRUE(log.Messages().empty());

    // An 8 x 8 texture has levels 0 to 3 with sides 8, 4, 2 and 1, so level 4 is the first one too
    // many.
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 4, out, 0));
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, -1, out, 0));
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 0, out, 3));
    ASSERT_EQ(log.Messages().size(), 3u);
    EXPECT_EQ(log.Messages()[0], "Invalid mip level");
    EXPECT_EQ(log.Messages()[2], "GetPixels called on an undefined image (valid values are 0 - 0");

    // The 2 x 2 block at (1, 1) of level 1 (4 x 4 pixels).
    ASSERT_TRUE(texture->GetPixels(1, 1, 2, 2, 1, out, 0));
    const std::vector<uint8_t> level = LevelBytes(*texture, 1);
    // Level 1 is 4 pixels wide, so (1, 1) is pixel 5 at byte 20 and the next row's (1, 2) is pixel
    // 9 at byte 36. Each comparison covers 8 bytes, one row of two pixels.
    EXPECT_EQ(std::memcmp(&out[0], &level[(1 * 4 + 1) * 4], 8), 0);
    EXPECT_EQ(std::memcmp(&out[2], &level[(2 * 4 + 1) * 4], 8), 0);
}

TEST_F(Texture2DPixelsTest, LevelReadNeedsTheWholeLevelInTheBuffer)
{
    Texture2D* texture = Pattern(64, 64, kTexFormatRGBA32, true);
    TextureLogCapture log;
    // Level 2 of a 64-pixel side is 64 >> 2 = 16, so the level needs 16 x 16 = 256 colours. The
    // count of 255 below is one short and must be refused.
    std::vector<PackedColorRGBA> out(256);
    EXPECT_FALSE(texture->GetPixels32(2, out.data(), 255));
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "GetPixels32 failed: insufficent pixel buffer size (255), must be at least 16 x 16");
    ASSERT_TRUE(texture->GetPixels32(2, out.data(), 256));
    EXPECT_EQ(AsBytes(out), LevelBytes(*texture, 2));

    Texture2D* degenerate = Empty();
    ASSERT_TRUE(degenerate->InitTexture(8, 0, kTexFormatRGBA32, 0, 1, -1, nullptr));
    // The buffer is large enough here, so the refusal comes from the zero height alone.
    EXPECT_FALSE(degenerate->GetPixels32(0, out.data(), 256));
    EXPECT_EQ(log.Messages().back(), "GetPixels32 called on a degenerate image (dimensions 8x0)");
}

TEST_F(Texture2DPixelsTest, LevelReadConvertsOtherFormats)
{
    Texture2D* texture = Pattern(2, 1, kTexFormatARGB32, false);
    PackedColorRGBA out[2];
    ASSERT_TRUE(texture->GetPixels32(0, out, 2));
    const uint8_t* argb = texture->GetSharedTextureData()->GetData();
    // Pixel 1 starts at byte 4 with alpha first, so alpha is byte 4 and red, green and blue are
    // bytes 5 to 7. The read has to reorder them to RGBA.
    EXPECT_EQ(out[1].r, argb[5]);
    EXPECT_EQ(out[1].g, argb[6]);
    EXPECT_EQ(out[1].b, argb[7]);
    EXPECT_EQ(out[1].a, argb[4]);
}

// Compressed levels come back at their stored footprint, decoded the same way as every other reader.
TEST_F(Texture2DPixelsTest, CompressedLevelsAreDecodedAtTheirFootprint)
{
    struct Case
    {
        int size;
        TextureFormat format;
        int mip;
        int side; // the level's side raised to the minimum dimension
    } cases[] = {
        {32, kTexFormatPVRTC_RGB4, 5, 8}, // a 1 x 1 level is decoded as 8 x 8
        {64, kTexFormatDXT5, 1, 32},       {64, kTexFormatDXT1, 5, 4},
        {6, kTexFormatDXT1, 0, 6}, // not a block multiple: decoded through a block-aligned image
        {16, kTexFormatETC2_RGBA8, 0, 16},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = Pattern(c.size, c.size, c.format, c.mip > 0);
        const SharedTextureData& data = *texture->GetSharedTextureData();
        // The true side of the level, which can be smaller than c.side: 32 >> 5 gives 1 while the
        // decoded side is 8.
        const int levelSide = std::max(1, c.size >> c.mip);
        // Rounds up to whole 4-pixel blocks: 6 becomes (6 + 3) / 4 * 4 = 8, while 4, 8, 16 and 32
        // stay as they are.
        const int aligned = (c.side + 3) / 4 * 4;
        std::vector<uint8_t> expected(size_t(aligned) * aligned * 4);
        // The source size comes from the true level side, since that is what is stored, while the
        // decoding runs at the raised side. Rows in the expected image are aligned pixels apart.
        ASSERT_TRUE(DecompressTextureImage(c.format, c.side, c.side, data.GetLevelData(0, c.mip),
                                           ComputeTextureImageSize(levelSide, levelSide, c.format), aligned,
                                           expected.data()));
        TextureLogCapture log;
        std::vector<PackedColorRGBA> out(size_t(c.side) * c.side);
        // One colour fewer than the decoded footprint must fail, and the message has to name the
        // raised side, not the level's nominal one.
        EXPECT_FALSE(texture->GetPixels32(c.mip, out.data(), c.side * c.side - 1)) << c.format;
        EXPECT_EQ(log.Messages().back(), "GetPixels32 failed: insufficent pixel buffer size (" +
                                             std::to_string(c.side * c.side - 1) + "), must be at least " +
                                             std::to_string(c.side) + " x " + std::to_string(c.side));
        ASSERT_TRUE(texture->GetPixels32(c.mip, out.data(), c.side * c.side)) << c.format;
        // Compared row by row because the strides can differ: with side 6 the output rows are 6
        // pixels apart and the expected rows 8.
        for (int y = 0; y < c.side; ++y)
            EXPECT_EQ(std::memcmp(&out[size_t(y) * c.side], &expected[size_t(y) * aligned * 4], size_t(c.side) * 4), 0)
                << c.format << " row " << y;
    }
}

TEST_F(Texture2DPixelsTest, LevelWriteNeedsTheExactCountAndLeavesSharersAlone)
{
    Texture2D* texture = Pattern(4, 4, kTexFormatRGBA32, true);
    SharedTextureData* before = texture->GetSharedTextureData();
    // This extra reference makes the pixel data shared, so a write through the texture has to move
    // to its own copy first.
    before->AddRef();
    const std::vector<uint8_t> original = LevelBytes(*texture, 0);
    std::vector<PackedColorRGBA> colours(16, PackedColorRGBA(1, 2, 3, 4));

    TextureLogCapture log;
    // One colour too few and one too many are both ignored without a message; only the exact count
    // of 16 writes.
    texture->SetPixels32(0, colours.data(), 15);
    EXPECT_EQ(LevelBytes(*texture, 0), original);
    texture->SetPixels32(0, colours.data(), 17);
    EXPECT_EQ(LevelBytes(*texture, 0), original);
    EXPECT_TRUE(log.Messages().empty());

    texture->SetPixels32(0, colours.data(), 16);
    // A new data object shows that the texture split off from the shared one before writing.
    ASSERT_NE(texture->GetSharedTextureData(), before);
    EXPECT_EQ(LevelBytes(*texture, 0), AsBytes(colours));
    // The other holder still sees the old level 0: 4 x 4 pixels of 4 bytes are 64 bytes.
    EXPECT_EQ(std::vector<uint8_t>(before->GetData(), before->GetData() + 64), original);
    // Balances the AddRef above. The old data is held by this test alone once the texture has
    // moved on.
    before->Release(kMemTexture);

    // Level 1 of a 4 x 4 texture is 2 x 2, so the exact count is 4.
    std::vector<PackedColorRGBA> level1(4, PackedColorRGBA(9, 9, 9, 9));
    texture->SetPixels32(1, level1.data(), 4);
    EXPECT_EQ(LevelBytes(*texture, 1), AsBytes(level1));
}

TEST_F(Texture2DPixelsTest, ReadPixelsClipsANegativeSourceToTheTexture)
{
    Texture2D* texture = Pattern(128, 16, kTexFormatARGB32, false);
    TextureLogCapture log;
    // Reading outside a frame logs a notice, so the frame is opened first to keep the log empty
    // for this part.
    Device().BeginFrame();
    // The source starts at x = -10, so 10 of the 100 columns lie outside it. The read begins at 0
    // with 90 columns, and the destination x stays at 5.
    texture->ReadPixels(0, -10, 2, 100, 4, 5, 3, false, false);
    Device().EndFrame();
    EXPECT_TRUE(log.Messages().empty());
    ASSERT_EQ(Device().readbacks.size(), 1u);
    const RecordedReadback& read = Device().readbacks[0];
    EXPECT_EQ(read.left, 0);
    EXPECT_EQ(read.width, 90);
    EXPECT_EQ(read.height, 4);
    EXPECT_EQ(read.destX, 5);
    PackedColorRGBA pixel;
    // Destination (5, 3) receives source pixel (0, 2). The test device's frame holds x in red and
    // y in green, which gives 0 and 2.
    ASSERT_TRUE(texture->GetPixels(5, 3, 1, 1, 0, &pixel, 0));
    EXPECT_EQ(pixel.r, 0);
    EXPECT_EQ(pixel.g, 2);
    EXPECT_EQ(pixel.b, 7);
    EXPECT_EQ(pixel.a, 255);

    // Wider than what is left of the texture from dx: cut at its right edge; flipped rows.
    texture->ReadPixels(0, 0, 0, 200, 2, 100, 0, true, false);
    // From x = 100 a 128-pixel wide texture has 28 columns left, so the requested 200 are cut to
    // that.
    EXPECT_EQ(Device().readbacks.back().width, 28);
    ASSERT_TRUE(texture->GetPixels(100, 0, 1, 1, 0, &pixel, 0));
    // With two rows flipped, destination row 0 comes from source row 1, hence green 1.
    EXPECT_EQ(pixel.g, 1);
    // The frame ended before this second read. That is reported, but the pixels are read all the
    // same.
    EXPECT_TRUE(log.Contains("ReadPixels was called to read pixels from system frame buffer, while not inside "
                             "drawing frame."));
}

TEST_F(Texture2DPixelsTest, ReadPixelsRefusalsReadNothing)
{
    Texture2D* argb = Pattern(8, 8, kTexFormatARGB32, false);
    Texture2D* rgba = Pattern(8, 8, kTexFormatRGBA32, false);
    Texture2D* alpha = Pattern(8, 8, kTexFormatAlpha8, false);
    struct Case
    {
        Texture2D* texture;
        // A dx of 8 is just past the last column, 7, of an 8-pixel texture, and a dy of -1 is just
        // before the first row. Negative source positions are clipped instead, but a negative
        // destination is refused.
        int image, sx, sy, width, height, dx, dy;
        const char* message;
    } cases[] = {
        {argb, 0, 0, 0, 4, 4, 8, 0, "Trying to read pixels out of bounds"},
        {argb, 0, 0, 0, 4, 4, 0, -1, "Trying to read pixels out of bounds"},
        {argb, 0, 0, 0, -4, 4, 0, 0, "Negative read pixels rectangle width|height"},
        {argb, 1, 0, 0, 4, 4, 0, 0, "ReadPixels called on undefined image 1 (valid values are 0 - 0"},
        {rgba, 0, 0, 0, 4, 4, 0, 0,
         "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf"},
        // Alpha8 is read back only by the mobile renderers; this device is none of them.
        {alpha, 0, 0, 0, 4, 4, 0, 0,
         "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf"},
    };
    // The refusals are tested inside a frame, so the notice about reading outside one cannot add
    // to the message count.
    Device().BeginFrame();
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> before = LevelBytes(*c.texture, 0);
        // A fresh capture for each case, so the count of one message applies to that case alone.
        TextureLogCapture log;
        c.texture->ReadPixels(c.image, c.sx, c.sy, c.width, c.height, c.dx, c.dy, false, false);
        ASSERT_EQ(log.Messages().size(), 1u) << c.message;
        EXPECT_EQ(log.Messages()[0], c.message);
        EXPECT_EQ(LevelBytes(*c.texture, 0), before);
    }
    Device().EndFrame();
    // Every case was turned down before anything was requested from the device.
    EXPECT_TRUE(Device().readbacks.empty());
}

TEST_F(Texture2DPixelsTest, ReadPixelsRebuildsMipMapsWhenAsked)
{
    Texture2D* texture = Pattern(8, 8, kTexFormatARGB32, true);
    const std::vector<uint8_t> level1 = LevelBytes(*texture, 1);
    Device().BeginFrame();
    // The last argument is false, so level 0 changes while level 1 keeps its old bytes. The same
    // read with true then rebuilds it.
    texture->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, false);
    EXPECT_EQ(LevelBytes(*texture, 1), level1);
    texture->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, true);
    Device().EndFrame();
    // Level 1 pixel (1, 1) averages frame pixels 2..3: red 2.5 truncated, alpha stays opaque.
    const std::vector<uint8_t> rebuilt = LevelBytes(*texture, 1);
    // ARGB32 stores alpha first, so offset 0 of the pixel is alpha and offset 1 is red, where (2 +
    // 3) / 2 gives 2.
    EXPECT_EQ(rebuilt[(1 * 4 + 1) * 4 + 0], 255);
    EXPECT_EQ(rebuilt[(1 * 4 + 1) * 4 + 1], 2);
}

TEST_F(Texture2DPixelsTest, ResizeRefusesCompressedTargetsAndUnreadableTextures)
{
    Texture2D* texture = Pattern(8, 8, kTexFormatRGBA32, false);
    TextureLogCapture log;
    // The refusal must come before the old data is dropped, so the width is still 8 afterwards.
    EXPECT_FALSE(texture->Resize(16, 16, kTexFormatETC_RGB4, 0));
    EXPECT_EQ(log.Messages().back(), "Can't resize to a compressed texture format");
    EXPECT_EQ(texture->GetDataWidth(), 8);

    ASSERT_TRUE(texture->Resize(16, 16, kTexFormatRGBA32, 0));
    // Taken only after the successful resize, because a reference from before it could refer to
    // replaced data.
    const SharedTextureData& data = *texture->GetSharedTextureData();
    EXPECT_EQ(data.GetWidth(), 16);
    EXPECT_EQ(data.GetImageCount(), 1);
    // Resizing does not carry pixels over: each byte of the new storage holds the fill value 205
    // until someone writes to it.
    for (size_t i = 0; i < data.GetDataSize(); ++i)
        ASSERT_EQ(data.GetData()[i], 205) << i;

    // Locked only now, after the allowed resize, so the next refusal can be put down to
    // readability and must leave the 16-pixel size alone.
    texture->SetIsReadable(false);
    EXPECT_FALSE(texture->Resize(4, 4, kTexFormatRGBA32, 0));
    EXPECT_EQ(log.Messages().back(), "Texture is not readable.");
    EXPECT_EQ(texture->GetDataWidth(), 16);
}

TEST_F(Texture2DPixelsTest, ApplyRebuildsMipMapsOnlyForUncompressedFormats)
{
    for (TextureFormat format : {kTexFormatDXT1, kTexFormatASTC_RGBA_6x6, kTexFormatPVRTC_RGBA4})
    {
        Texture2D* texture = Pattern(16, 16, format, true);
        const std::vector<uint8_t> level1 = LevelBytes(*texture, 1);
        TextureLogCapture log;
        // Drops anything recorded while the texture was being made, so the count below belongs to
        // Apply alone.
        Device().uploads.clear();
        // Asks for a mip rebuild that compressed formats cannot have. The request is passed over
        // silently, level 1 keeps its bytes, and the texture is still uploaded once.
        texture->Apply(true, false);
        EXPECT_TRUE(log.Messages().empty()) << format;
        EXPECT_EQ(Device().uploads.size(), 1u) << format;
        EXPECT_EQ(LevelBytes(*texture, 1), level1) << format;
    }
    Texture2D* texture = Pattern(16, 16, kTexFormatRGBA32, true);
    const std::vector<uint8_t> level1 = LevelBytes(*texture, 1);
    // Shows first that Apply leaves level 1 alone when no rebuild is asked for, so the later
    // change can only come from the rebuild.
    texture->Apply(false, false);
    EXPECT_EQ(LevelBytes(*texture, 1), level1);
    texture->Apply(true, false);
    EXPECT_NE(LevelBytes(*texture, 1), level1);
}

TEST_F(Texture2DPixelsTest, ApplyThatDropsReadabilityKeepsTheDeviceTexture)
{
    Texture2D* texture = Pattern(8, 8, kTexFormatRGBA32, false);
    Device().uploads.clear();
    // The second argument gives up readability: the pixels are uploaded once and the copy in main
    // memory is then dropped.
    texture->Apply(false, true);
    EXPECT_EQ(Device().uploads.size(), 1u);
    EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
    EXPECT_FALSE(texture->IsReadable());
    // There is no pixel data left to send, so this must not reach the device and the upload count
    // stays at 1.
    texture->UploadToGfxDevice();
    EXPECT_EQ(Device().uploads.size(), 1u);
    // The device now holds the only copy of the pixels. Destroying it would lose them for good, so
    // the unload is ignored and the texture still counts as uploaded.
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(Device().destroyed.empty());
    EXPECT_TRUE(texture->IsUploaded());
}
} // namespace

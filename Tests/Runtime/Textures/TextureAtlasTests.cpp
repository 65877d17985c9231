// Texture atlas packing: atlas sizes, shared and null inputs, reduction, block-compressed atlases,
// giving up, and the pixels that land in the atlas.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/TextureAtlas.h"
#include "Tests/Runtime/Textures/TextureKindsTestSupport.h"

namespace
{
// Supplies an empty atlas texture, patterned sources and a device that records uploads. m_Objects
// is declared after m_Device and is therefore destroyed first.
class TextureAtlasTest : public testing::Test
{
protected:
    Texture2D* Atlas() { return m_Objects.Keep(NewTexture2D()); }
    Texture2D* Source(int width, int height, TextureFormat format = kTexFormatRGBA32, bool mipMaps = false)
    {
        return m_Objects.Keep(NewPatternTexture(width, height, format, mipMaps));
    }
    TextureKindsDevice& Device() { return m_Device.Get(); }

    ScopedTextureKindsDevice m_Device;
    ScopedTextureObjects m_Objects;
};

// Rectangles are fractions of the atlas, not pixels: a source that fills the whole atlas gives 0,
// 0, 1, 1.
void ExpectRect(const Rectf& rect, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(rect.x, x);
    EXPECT_FLOAT_EQ(rect.y, y);
    EXPECT_FLOAT_EQ(rect.width, width);
    EXPECT_FLOAT_EQ(rect.height, height);
}

TEST_F(TextureAtlasTest, OneTextureFillsItsOwnAtlas)
{
    Texture2D* atlas = Atlas();
    Texture2D* source = Source(64, 64);
    Rectf rect;
    ASSERT_TRUE(PackTexturesIntoAtlas(*atlas, 2048, 1, &source, &rect, 0, false, false));
    ExpectRect(rect, 0, 0, 1, 1);
    EXPECT_EQ(atlas->GetDataWidth(), 64);
    EXPECT_EQ(atlas->GetDataHeight(), 64);
    const SharedTextureData& data = *atlas->GetSharedTextureData();
    ASSERT_EQ(data.GetFormat(), kTexFormatARGB32);
    // RGBA source pixels become ARGB atlas pixels.
    const uint8_t* from = source->GetSharedTextureData()->GetData();
    EXPECT_EQ(data.GetData()[1], from[0]);
    EXPECT_EQ(data.GetData()[0], from[3]);
}

TEST_F(TextureAtlasTest, TwoTexturesSideBySideAndSharedInputs)
{
    Texture2D* atlas = Atlas();
    Texture2D* first = Source(64, 64);
    Texture2D* second = Source(64, 64, kTexFormatARGB32);
    // The list names the same texture three times and has a null entry, yet the atlas is only 128
    // x 64: repeated inputs are placed once and share a rectangle, and null takes no room.
    Texture2D* inputs[] = {first, nullptr, second, first, first};
    Rectf rects[5];
    ASSERT_TRUE(PackTexturesIntoAtlas(*atlas, 2048, 5, inputs, rects, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 128);
    EXPECT_EQ(atlas->GetDataHeight(), 64);
    // A null input still gets its output entry, set to zero, so rects stays in step with inputs.
    ExpectRect(rects[1], 0, 0, 0, 0);
    EXPECT_EQ(rects[3], rects[0]);
    EXPECT_EQ(rects[4], rects[0]);
    EXPECT_FLOAT_EQ(rects[0].width, 0.5f);
    EXPECT_FLOAT_EQ(rects[2].width, 0.5f);
    // The packer may put either texture on the left, so the test checks the distance between them
    // and not the positions.
    EXPECT_FLOAT_EQ(std::abs(rects[0].x - rects[2].x), 0.5f);
    // The ARGB32 source is copied byte for byte where it landed.
    const SharedTextureData& data = *atlas->GetSharedTextureData();
    const int column = int(rects[2].x * 128);
    // Row 5 is 5 x 128 texels into the atlas but 5 x 64 into the source. Comparing a row other
    // than the first catches a copy made with the wrong row length.
    const uint8_t* row5 = data.GetData() + (5 * 128 + column) * 4;
    EXPECT_EQ(std::memcmp(row5, second->GetSharedTextureData()->GetData() + 5 * 64 * 4, 64 * 4), 0);
}

TEST_F(TextureAtlasTest, PaddingKeepsRectanglesApart)
{
    Texture2D* atlas = Atlas();
    Texture2D* inputs[] = {Source(30, 30), Source(30, 30), Source(30, 30), Source(30, 30)};
    Rectf rects[4];
    ASSERT_TRUE(PackTexturesIntoAtlas(*atlas, 2048, 4, inputs, rects, 2, false, false));
    // The atlas size is the packer's choice, so the fractions are turned back into pixels before
    // they are compared.
    const float w = float(atlas->GetDataWidth()), h = float(atlas->GetDataHeight());
    for (int a = 0; a < 4; ++a)
    {
        // The rectangle covers the 30 source pixels alone; the padding lies outside it.
        EXPECT_FLOAT_EQ(rects[a].width * w, 30.0f);
        EXPECT_LE(rects[a].x * w + 30, w);
        EXPECT_LE(rects[a].y * h + 30, h);
        for (int b = a + 1; b < 4; ++b)
        {
            // Two sources of 30 pixels with 2 of padding need origins at least 32 apart. One axis
            // is enough, since neighbours in a row share the same y.
            const bool apartX = std::abs(rects[a].x - rects[b].x) * w >= 32;
            const bool apartY = std::abs(rects[a].y - rects[b].y) * h >= 32;
            EXPECT_TRUE(apartX || apartY) << a << " " << b;
        }
    }
}

TEST_F(TextureAtlasTest, LargeCompressedSourcesAreReducedIntoAnUncompressedAtlas)
{
    Texture2D* atlas = Atlas();
    Texture2D* source = Source(2048, 2048, kTexFormatDXT1);
    Rectf rect;
    // A side of 2048 must shrink to a quarter to meet the limit of 512. Whole blocks cannot be
    // copied once the pixels are resampled, so the atlas is ARGB32 although its one source is
    // DXT1.
    ASSERT_TRUE(PackTexturesIntoAtlas(*atlas, 512, 1, &source, &rect, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 512);
    EXPECT_EQ(atlas->GetSharedTextureData()->GetFormat(), kTexFormatARGB32);
    ExpectRect(rect, 0, 0, 1, 1);
}

TEST_F(TextureAtlasTest, DXT1SourcesStayDXT1OnBlockBoundaries)
{
    Texture2D* atlas = Atlas();
    // The sizes differ, but each side is a multiple of 4, so the sources can be moved as whole
    // blocks without decoding.
    Texture2D* inputs[] = {Source(16, 16, kTexFormatDXT1), Source(8, 8, kTexFormatDXT1), Source(12, 4, kTexFormatDXT1)};
    Rectf rects[3];
    ASSERT_TRUE(PackTexturesIntoAtlas(*atlas, 2048, 3, inputs, rects, 0, false, false));
    const SharedTextureData& data = *atlas->GetSharedTextureData();
    ASSERT_EQ(data.GetFormat(), kTexFormatDXT1);
    // DXT1 stores rows of 4 x 4 blocks, 8 bytes each, so offsets are counted in blocks. In an
    // atlas 32 pixels wide, a source at (16, 8) would start at block 2 x 8 + 4 = 20, byte 160.
    const int atlasColumns = (data.GetWidth() + 3) / 4;
    for (int i = 0; i < 3; ++i)
    {
        const int x = int(rects[i].x * data.GetWidth()), y = int(rects[i].y * data.GetHeight());
        EXPECT_EQ(x % 4, 0);
        EXPECT_EQ(y % 4, 0);
        // The source's first block row lies unchanged at the atlas block (x / 4, y / 4).
        const int columns = inputs[i]->GetDataWidth() / 4;
        EXPECT_EQ(std::memcmp(data.GetData() + (size_t(y / 4) * atlasColumns + x / 4) * 8,
                              inputs[i]->GetSharedTextureData()->GetData(), size_t(columns) * 8),
                  0)
            << i;
    }
}

TEST_F(TextureAtlasTest, DXT1BlocksAreExpandedBesideDXT5)
{
    Texture2D* atlas = Atlas();
    Texture2D* dxt1 = Source(8, 8, kTexFormatDXT1);
    Texture2D* inputs[] = {Source(8, 8, kTexFormatDXT5), dxt1};
    Rectf rects[2];
    ASSERT_TRUE(PackTexturesIntoAtlas(*atlas, 2048, 2, inputs, rects, 0, false, false));
    const SharedTextureData& data = *atlas->GetSharedTextureData();
    ASSERT_EQ(data.GetFormat(), kTexFormatDXT5);
    const int x = int(rects[1].x * data.GetWidth()), y = int(rects[1].y * data.GetHeight());
    // DXT5 blocks take 16 bytes, alpha first and colour after it. The + 1 picks the second block
    // of the source's first row, which is why the DXT1 side is read from byte 8.
    const uint8_t* block = data.GetData() + (size_t(y / 4) * ((data.GetWidth() + 3) / 4) + x / 4 + 1) * 16;
    // With both alpha end points at 255 and each 3-bit index at 7, all sixteen pixels decode to
    // alpha 255.
    const uint8_t opaque[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(std::memcmp(block, opaque, 8), 0);
    EXPECT_EQ(std::memcmp(block + 8, dxt1->GetSharedTextureData()->GetData() + 8, 8), 0);
}

TEST_F(TextureAtlasTest, MixedMipMapsGiveAnUncompressedAtlasWithMipMaps)
{
    Texture2D* atlas = Atlas();
    // The two sources differ only in having mip maps, and that alone rules out copying blocks.
    Texture2D* inputs[] = {Source(16, 16, kTexFormatDXT1, true), Source(16, 16, kTexFormatDXT1, false)};
    Rectf rects[2];
    ASSERT_TRUE(PackTexturesIntoAtlas(*atlas, 2048, 2, inputs, rects, 0, true, false));
    EXPECT_EQ(atlas->GetSharedTextureData()->GetFormat(), kTexFormatARGB32);
    EXPECT_TRUE(atlas->HasMipMap());
    // Rebuilt and uploaded.
    ASSERT_EQ(Device().uploads.size(), 1u);
    EXPECT_EQ(Device().uploads[0].mipCount, atlas->CountMipmaps());
}

TEST_F(TextureAtlasTest, SourcesThatNeverFitGiveUpQuietly)
{
    Texture2D* atlas = Atlas();
    // The atlas gets a known 2 x 2 size first, so the checks after the failure can tell that it
    // was left as it was.
    ASSERT_TRUE(atlas->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1, nullptr));
    // Five 4 x 4 sources never fit the 8 x 8 limit and are too small to shrink.
    Texture2D* inputs[5];
    // Each entry needs a texture of its own; one repeated pointer would be placed once and fit.
    for (Texture2D*& input : inputs)
        input = Source(4, 4);
    Rectf rects[5];
    // The marker value 9 shows whether a failed pack writes to the output rectangles.
    for (Rectf& rect : rects)
        rect = {9, 9, 9, 9};
    TextureLogCapture log;
    EXPECT_FALSE(PackTexturesIntoAtlas(*atlas, 8, 5, inputs, rects, 0, false, false));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(atlas->GetDataWidth(), 2);
    EXPECT_EQ(rects[0].x, 9.0f);

    // Five 8 x 8 sources under a limit of 16 shrink twice (to 6, then 4) until they fit.
    for (Texture2D*& input : inputs)
        input = Source(8, 8);
    // Four 8 x 8 squares fill 16 x 16, and at 6 pixels there is still room for just two a side. At
    // 4 pixels four fit in a row, and 4 / 16 gives the width of 0.25.
    ASSERT_TRUE(PackTexturesIntoAtlas(*atlas, 16, 5, inputs, rects, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 16);
    for (const Rectf& rect : rects)
        EXPECT_FLOAT_EQ(rect.width, 0.25f);
}

TEST_F(TextureAtlasTest, AnAtlasThatCannotTakeTheSizeFailsWithAMessage)
{
    // The target is a cubemap so that placement succeeds and it is the initialisation of the atlas
    // texture that refuses.
    Cubemap* cube = m_Objects.Keep(NewTextureObject<Cubemap>());
    Texture2D* inputs[] = {Source(64, 64), Source(64, 64)};
    Rectf rects[2];
    TextureLogCapture log;
    // A 128 x 64 atlas: cube faces must be square.
    EXPECT_FALSE(PackTexturesIntoAtlas(*cube, 2048, 2, inputs, rects, 0, false, false));
    // Only the last message is compared, which leaves room for others logged before it.
    EXPECT_EQ(log.Messages().back(), "Unable to init atlas texture");
}

TEST_F(TextureAtlasTest, CompressedSourceWithoutPixelsIsReportedAndSkipped)
{
    Texture2D* atlas = Atlas();
    Texture2D* unreadable = Source(8, 8, kTexFormatDXT1);
    unreadable->SetName("gone");
    // The texture has to be marked unreadable before the upload, because the upload is what then
    // drops the pixels.
    unreadable->SetIsReadable(false);
    unreadable->UploadTexture(false); // drops the pixels
    ASSERT_EQ(unreadable->GetSharedTextureData(), nullptr);
    // Two readable DXT1 sources would keep the atlas in DXT1, so the ARGB32 result comes from the
    // missing pixels. Packing still succeeds for the rest.
    Texture2D* inputs[] = {Source(8, 8, kTexFormatDXT1), unreadable};
    Rectf rects[2];
    TextureLogCapture log;
    // Without pixels it counts as ARGB32: the atlas is uncompressed and the texture extracts nothing.
    ASSERT_TRUE(PackTexturesIntoAtlas(*atlas, 2048, 2, inputs, rects, 0, false, false));
    EXPECT_EQ(atlas->GetSharedTextureData()->GetFormat(), kTexFormatARGB32);
    EXPECT_TRUE(log.Contains("Texture is not accessible."));
}

TEST_F(TextureAtlasTest, PlacementGrowsTheShorterSide)
{
    dynamic_array<AtlasPlacement> rectangles(kMemTempAlloc);
    for (int i = 0; i < 3; ++i)
        rectangles.push_back({64, 64, 0, 0, 0, 0});
    // Both are outputs: the call chooses the atlas size and also writes each rectangle's position.
    int width = 0, height = 0;
    // Area 12288: 128 x 64 first, which takes two; then the height doubles.
    ASSERT_TRUE(PlaceAtlasRectangles(rectangles, 2048, 0, false, width, height));
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 128);
    // The first two squares fill the row at y = 0, so the third lands in the half added by the
    // doubling.
    EXPECT_EQ(rectangles[2].y, 64.0f);
}
} // namespace

/*
 * Exercises the texture that a dynamic font packs its glyphs into: placement, pixels, records,
 * rebuilds and failure. Most tests make a font, request characters and then compare the font's own
 * bookkeeping (m_UsedRects, m_FreeCorners, m_CharacterRects) with the image held by the device.
 * Expected pixels come straight from the font engine, so packing is checked apart from
 * rasterizing. NextFrame matters in the rebuild tests, because glyphs used in the current frame
 * have to be kept. The last tests cover the text mesh cache, which has to be dropped when glyphs
 * move.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Runtime/Text/FontTextureDevice.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class DynamicFontTextureTest : public DynamicFontFixture
{
protected:
    // The glyph as the font engine draws it, tight rows.
    static std::vector<uint8_t> Bitmap(Font& font, uint32_t code, int size, RenderedCharacter& out)
    {
        // This call fills in width, rows and pitch, so it has to come before the buffer is sized.
        // The source rows are pitch bytes apart, which can differ from width, and copying them one
        // by one lets the tests index a pixel as j * width + i.
        const uint8_t* pixels = RenderCharacterBitmap(font, code, size, 0, out);
        std::vector<uint8_t> tight(size_t(out.width) * size_t(out.rows));
        for (int j = 0; j < out.rows; ++j)
            for (int i = 0; i < out.width; ++i)
                tight[size_t(j) * size_t(out.width) + size_t(i)] = pixels[j * out.pitch + i];
        return tight;
    }
    static CharacterInfo RecordOf(const Font& font, uint32_t code)
    {
        // The search goes by code alone and ignores size and style, so the first match wins. It
        // suits tests that request a character in one size. A miss records a failure but still
        // returns an empty record, so the test runs on.
        for (const CharacterInfo& info : font.m_CharacterRects)
            if (info.index == code)
                return info;
        ADD_FAILURE() << "no record for " << code;
        return CharacterInfo();
    }
};

TEST_F(DynamicFontTextureTest, ResetMakesAClearedAlpha8TextureWithCellsForTheFontSize)
{
    Font& font = NewFont(16);
    const DeviceImage& image = ImageOf(font);
    EXPECT_EQ(256, image.width);
    EXPECT_EQ(256, image.height);
    EXPECT_EQ(std::vector<uint8_t>(256 * 256, 0), image.bytes);
    EXPECT_EQ(128u, font.m_CellSize); // nextPow2(8 x 16)
    EXPECT_EQ(kTexFormatAlpha8, static_cast<Texture2D*>(font.m_Texture.Dereference())->GetTextureFormat());
    EXPECT_TRUE(font.m_CharacterRects.empty());
}

TEST_F(DynamicFontTextureTest, PaddedGlyphTakesItsSlotAndIsWrittenInsideThePadding)
{
    // The arguments after the size are a padding of 1 and a spacing of 1, which the slot and uv
    // sizes below tell apart.
    Font& font = NewFont(16, 1, 1);
    RenderedCharacter rendered;
    const std::vector<uint8_t> bitmap = Bitmap(font, 'H', 16, rendered);
    // A glyph wider than it is tall would be stored transposed, and the pixel comparison below
    // would not apply.
    ASSERT_GT(rendered.rows, rendered.width); // stored as drawn
    ASSERT_TRUE(Request(font, u"H"));

    ASSERT_EQ(1u, font.m_UsedRects.size());
    const RectInt slot = font.m_UsedRects[0];
    EXPECT_EQ(0, slot.x);
    EXPECT_EQ(0, slot.y);
    // The 3 is one pixel of padding on both sides plus one of spacing.
    EXPECT_EQ(rendered.width + 3, slot.width);
    EXPECT_EQ(rendered.rows + 3, slot.height);
    const DeviceImage& image = ImageOf(font);
    for (int j = 0; j < rendered.rows; ++j)
        for (int i = 0; i < rendered.width; ++i)
            ASSERT_EQ(bitmap[size_t(j * rendered.width + i)], image.At(i + 1, j + 1)) << i << "," << j;
    // The slot's first row belongs to the padding and has to stay empty, or filtering would pick
    // up stray coverage at the glyph's edge.
    for (int i = 0; i < slot.width; ++i)
        EXPECT_EQ(0, image.At(i, 0));

    const CharacterInfo info = RecordOf(font, 'H');
    EXPECT_FALSE(info.flipped);
    EXPECT_FLOAT_EQ(0.0f, info.uv.x);
    // The uv rectangle starts at the far row and has a negative height. With 12 rows, y is 14/256
    // and the height -14/256, which leads back to 0.
    EXPECT_FLOAT_EQ(float(rendered.rows + 2) / 256.0f, info.uv.y);
    EXPECT_FLOAT_EQ(float(rendered.width + 2) / 256.0f, info.uv.width); // the padding, not the spacing
    EXPECT_FLOAT_EQ(-float(rendered.rows + 2) / 256.0f, info.uv.height);
    // The height of vert is negative, so padding moves y up by one and makes the height two less.
    // A y of 12 with height -12 becomes 13 with -14.
    EXPECT_EQ(Rectf(rendered.vert.x - 1, rendered.vert.y + 1, rendered.vert.width + 2, rendered.vert.height - 2),
              info.vert);
    EXPECT_FLOAT_EQ(float(rendered.advance), info.width);
}

TEST_F(DynamicFontTextureTest, WideGlyphIsStoredTransposedAlongTheAntiDiagonal)
{
    Font& font = NewFont(16, 0, 1);
    RenderedCharacter rendered;
    const std::vector<uint8_t> bitmap = Bitmap(font, '=', 16, rendered);
    // Being wider than tall is what triggers the transposed storage.
    ASSERT_GT(rendered.width, rendered.rows);
    ASSERT_TRUE(Request(font, u"="));

    const CharacterInfo info = RecordOf(font, '=');
    EXPECT_TRUE(info.flipped);
    // Width and height trade places in the slot, and the 1 is the spacing, as this font has no
    // padding.
    EXPECT_EQ(rendered.rows + 1, font.m_UsedRects[0].width);
    EXPECT_EQ(rendered.width + 1, font.m_UsedRects[0].height);
    EXPECT_FLOAT_EQ(float(rendered.rows) / 256.0f, info.uv.width);
    EXPECT_FLOAT_EQ(-float(rendered.width) / 256.0f, info.uv.height);
    const DeviceImage& image = ImageOf(font);
    // A source pixel (i, j) goes to (R - 1 - j, W - 1 - i). With W = 10 and R = 4, pixel (0, 0)
    // lands on (3, 9) and pixel (9, 3) on (0, 0).
    const int W = rendered.width, R = rendered.rows;
    for (int j = 0; j < R; ++j)
        for (int i = 0; i < W; ++i)
            ASSERT_EQ(bitmap[size_t(j * W + i)], image.At(R - 1 - j, W - 1 - i)) << i << "," << j;
}

TEST_F(DynamicFontTextureTest, SpaceTakesASlotAndControlCodesNothing)
{
    Font& font = NewFont(16, 1, 1);
    // Control codes below the space are skipped, yet the request still counts as fulfilled.
    ASSERT_TRUE(Request(font, u"\t\n\x01\x1f"));
    EXPECT_TRUE(font.m_CharacterRects.empty());
    ASSERT_TRUE(Request(font, u" "));
    ASSERT_EQ(1u, font.m_UsedRects.size());
    // A space has no pixels, so its slot is just the padding on both sides and the spacing: 0 + 2
    // + 1 = 3. The record is still needed for the advance.
    EXPECT_EQ(3, font.m_UsedRects[0].width);
    EXPECT_EQ(3, font.m_UsedRects[0].height);
    EXPECT_GT(RecordOf(font, ' ').width, 0.0f);
}

TEST_F(DynamicFontTextureTest, SecondGlyphTakesTheFirstFreeCornerInDiagonalOrder)
{
    Font& font = NewFont(16, 0, 1);
    ASSERT_TRUE(Request(font, u"HI"));
    ASSERT_EQ(2u, font.m_UsedRects.size());
    const RectInt first = font.m_UsedRects[0];
    const RectInt second = font.m_UsedRects[1];
    // Corners (w, 0) and (0, h): H is taller than wide, so (w, 0) comes first.
    EXPECT_EQ(first.width, second.x);
    EXPECT_EQ(0, second.y);
    // The second glyph uses up one of the two corners and brings two of its own: 2 - 1 + 2 = 3.
    EXPECT_EQ(3u, font.m_FreeCorners.size());
}

TEST_F(DynamicFontTextureTest, PresentCharactersOnlyRecordTheirUse)
{
    Font& font = NewFont(16);
    ASSERT_TRUE(Request(font, u"abc"));
    // Taken after the first request, so any glyph drawn again for the second one would raise the
    // count.
    const int subUploads = m_Device->subUploads;
    NextFrame();
    ASSERT_TRUE(Request(font, u"cab"));
    EXPECT_EQ(subUploads, m_Device->subUploads);
    EXPECT_EQ(3u, font.m_CharacterRects.size());
}

TEST_F(DynamicFontTextureTest, SizesAboveTheLimitShareTheLimitsGlyph)
{
    Font& font = NewFont(16);
    // A size of 600 is cut to 500, so the next request finds the glyph already present and adds no
    // second record.
    ASSERT_TRUE(Request(font, u"A", 600));
    ASSERT_TRUE(Request(font, u"A", 500));
    ASSERT_EQ(1u, font.m_CharacterRects.size());
    EXPECT_EQ(500, font.m_CharacterRects[0].size);
}

TEST_F(DynamicFontTextureTest, RebuildKeepsTheSizeWhenFewGlyphsStayThenGrowsTheSecondTime)
{
    Font& font = NewFont(64); // one 256 x 256 cell
    ASSERT_EQ(256u, font.m_CellSize);
    ASSERT_TRUE(Request(font, u"ABCDEFGHIJKLMNOP"));
    const size_t oldCount = font.m_CharacterRects.size();
    // Forgets the clears made so far, so that the entries checked below come from the rebuild
    // alone.
    m_Device->clears.clear();
    // In a new frame the old letters no longer count as in use, so the rebuild may drop them.
    NextFrame();
    // Few characters (not more than 80 % of the old count), but too large for one 256 x 256 texture.
    ASSERT_TRUE(Request(font, u"WMQOGD", 160));
    // With sixteen old records the limit is 0.8 x 16 = 12.8, and six characters stay below it. The
    // first attempt therefore keeps 256x256, and the second grows after the glyphs did not fit.
    ASSERT_LE(6.0, 0.8 * double(oldCount));
    ASSERT_GE(m_Device->clears.size(), 2u);
    EXPECT_EQ("256x256", m_Device->clears[0]);
    EXPECT_EQ("256x512", m_Device->clears[1]);
    // Just the six new letters are left, so the sixteen old ones were dropped.
    EXPECT_EQ(6u, font.m_CharacterRects.size());
    EXPECT_GE(font.m_TextureHeight, 512u);
}

TEST_F(DynamicFontTextureTest, GlyphsOfThisFrameSurviveARebuild)
{
    Font& font = NewFont(96); // nine glyphs to a 256 x 256 texture
    // No NextFrame separates the two requests, so A to D are still in use when the second one
    // forces a rebuild.
    ASSERT_TRUE(Request(font, u"ABCD"));
    ASSERT_TRUE(Request(font, u"EFGHIJKLMNOPQRSTUVWXYZ"));
    // Everything was used this frame: more than 80 % stays, so the texture grew and kept them all.
    EXPECT_GT(font.m_TextureWidth * font.m_TextureHeight, 256u * 256u);
    for (char16_t c : std::u16string(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        EXPECT_TRUE(font.HasCharacterForSizeStyle(c, 0, 0)) << char(c);
}

TEST_F(DynamicFontTextureTest, TextNoTextureCanHoldIsReportedWithTheLargestSize)
{
    Font& font = NewFont(16);
    // Caps the growth, so that the rebuild runs out of sizes to try.
    GetGraphicsCaps().maxTextureSize = 2048;
    std::u16string ascii;
    // Codes 33 to 126 make 94 characters. A 2048 x 2048 texture has room for about sixteen squares
    // of 500 pixels, far too few for them.
    for (char16_t c = 33; c < 127; ++c)
        ascii.push_back(c);
    ConsoleCapture console;
    EXPECT_FALSE(Request(font, ascii, 500));
    EXPECT_NE(std::string::npos,
              console.Text().find("Failed to update dynamic font () texture; all the needed characters do not fit onto "
                                  "a single texture (max size 2048). Try using less text or a smaller font size."));
    // The failed request leaves the texture at the largest size it tried.
    EXPECT_EQ(2048u, font.m_TextureWidth);
    EXPECT_EQ(2048u, font.m_TextureHeight);
}

TEST_F(DynamicFontTextureTest, CPUPixelsAndSubImageUploadsLeaveTheSameTexture)
{
    std::vector<uint8_t> results[2];
    for (int cpu = 0; cpu < 2; ++cpu)
    {
        // Set before the font is made, because the CPU path also needs a texture that is readable,
        // as checked below.
        GetGraphicsCaps().updateFontTexturesOnCPU = cpu == 1;
        Font& font = NewFont(24, 1, 1);
        ASSERT_TRUE(Request(font, u"The quick brown fox = jumps over the lazy dog"));
        // A second request in another size and style adds to a texture that already holds glyphs,
        // so both paths are also compared on a later update.
        ASSERT_TRUE(Request(font, u"QUICK", 40, kFontStyleBold));
        results[cpu] = ImageOf(font).bytes;
        if (cpu == 1)
        {
            EXPECT_TRUE(static_cast<Texture2D*>(font.m_Texture.Dereference())->IsReadable());
        }
    }
    EXPECT_EQ(results[0], results[1]);
}

// A loaded font texture is uploaded again from its CPU pixels after the font has written glyphs to
// the device (its own awake, the loader's pending uploads, a new device): the glyphs must survive.
TEST_F(DynamicFontTextureTest, UploadFromTheCPUPixelsAfterSubImageGlyphsKeepsTheGlyphs)
{
    GetGraphicsCaps().updateFontTexturesOnCPU = false;
    Font& font = NewFont(24, 1, 1);
    ASSERT_TRUE(Request(font, u"The quick brown fox"));
    const std::vector<uint8_t> written = ImageOf(font).bytes;
    // An empty image would make the final comparison pass without proving anything.
    ASSERT_NE(std::vector<uint8_t>(written.size(), 0), written);
    static_cast<Texture2D*>(font.m_Texture.Dereference())->UploadTexture(true);
    EXPECT_EQ(written, ImageOf(font).bytes);
}

TEST_F(DynamicFontTextureTest, CharacterNoFaceDrawsIsRenderedAgainOnEachRequest)
{
    Font& font = NewFont(16);
    // No face has a glyph for this code. Unlike the control codes below the space it does leave a
    // record, but the next request does not accept that record as present and adds another.
    ASSERT_TRUE(Request(font, u"\u0081"));
    ASSERT_TRUE(Request(font, u"\u0081"));
    EXPECT_EQ(2u, font.m_CharacterRects.size());
    EXPECT_EQ(0.0f, font.GetCharacterAdvance(0x81, 0, 0));
}

TEST_F(DynamicFontTextureTest, CharacterIndexAtWidthCountsAdvances)
{
    Font& font = NewFont(16);
    const std::u16string text = u"iiii";
    ASSERT_TRUE(Request(font, text));
    const float advance = font.GetCharacterAdvance('i', 0, 0);
    const uint16_t* units = reinterpret_cast<const uint16_t*>(text.data());
    // Two and a half advances hold two whole characters, and the partly covered third is not
    // counted.
    EXPECT_EQ(2, font.GetCharacterIndexAtWidth(units, 4, 0, 0, advance * 2.5f));
    // A width beyond the end of the text gives the text's length.
    EXPECT_EQ(4, font.GetCharacterIndexAtWidth(units, 4, 0, 0, advance * 10));
}
TEST_F(DynamicFontTextureTest, RebuildingAllFontsEmptiesEveryTextureAndTheTextMeshes)
{
    Font& first = NewFont(16);
    Font& second = NewFont(20);
    ASSERT_TRUE(Request(first, u"abc"));
    ASSERT_TRUE(Request(second, u"xyz"));
    const std::u16string label = u"abc";
    TextMeshGenerator::Get(reinterpret_cast<const uint16_t*>(label.data()), 3, &first, 0, 0, true, true,
                           PackedColorRGBA(255, 255, 255, 255), 0, 0, 0.0f, 4.0f, 1.0f, 1.0f);
    // Makes sure there is a cached mesh to lose, since a cache that was empty all along would pass
    // the check at the end.
    ASSERT_EQ(1u, TextMeshGenerator::GetCacheSize());
    RebuildAllDynamicFontTextures();
    EXPECT_TRUE(first.m_CharacterRects.empty());
    EXPECT_TRUE(second.m_CharacterRects.empty());
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
    EXPECT_EQ(std::vector<uint8_t>(256 * 256, 0), ImageOf(second).bytes);
}
TEST_F(DynamicFontTextureTest, AwakeningAFontInPlaceDropsTheTextMeshesButLoadingKeepsThem)
{
    Font& font = NewFont(16);
    const std::u16string label = u"abc";
    const auto build = [&] {
        TextMeshGenerator::Get(reinterpret_cast<const uint16_t*>(label.data()), 3, &font, 0, 0, true, true,
                               PackedColorRGBA(255, 255, 255, 255), 0, 0, 0.0f, 4.0f, 1.0f, 1.0f);
    };
    build();
    ASSERT_EQ(1u, TextMeshGenerator::GetCacheSize());
    // Awakening from a load keeps the cached mesh, while the default mode below drops it.
    font.Awake(kAwakeFromLoad);
    EXPECT_EQ(1u, TextMeshGenerator::GetCacheSize());
    font.Awake(kAwakeDefault);
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
}

TEST_F(DynamicFontTextureTest, GlyphsSlideTowardsTheCellOriginButStopAtOne)
{
    Font& font = NewFont(16);
    for (const Font::PackingCorner corner : {Font::PackingCorner{7, 0}, Font::PackingCorner{0, 9}})
    {
        // Clears the packing so that the glyph placed in the first round cannot block the second.
        font.ResetPacking();
        font.m_FreeCorners = {corner};
        // Assigning m_FreeCorners invalidates iterators into it, so the search position has to be
        // set again.
        font.m_SearchPosition = font.m_FreeCorners.begin();
        // Each round asks for a different letter, because a character that is already present
        // would not be placed again.
        ASSERT_TRUE(Request(font, corner.x != 0 ? u"H" : u"I"));
        const RectInt placed = font.m_UsedRects.back();
        // From corner (7, 0) the glyph slides to x = 1, not 0, while the axis that began at 0
        // stays there. Corner (0, 9) does the same for y.
        EXPECT_EQ(corner.x != 0 ? 1 : 0, placed.x);
        EXPECT_EQ(corner.y != 0 ? 1 : 0, placed.y);
    }
}

TEST_F(DynamicFontTextureTest, FreeRectanglesLieInsideTheCellAndOverlapNoGlyph)
{
    Font& font = NewFont(16); // 128 x 128 cells
    font.m_UsedRects = {RectInt{10, 10, 5, 5}};
    // The used rectangle covers pixels 10 to 14 on both axes. One starting at x = 15 merely
    // touches it and is free, while one starting at (14, 14) shares a pixel and is not. At the
    // border, 120 + 8 = 128 still fits the cell and 121 + 8 = 129 does not.
    const struct
    {
        RectInt rect;
        bool free;
    } cases[] = {{{0, 0, 10, 10}, true},   {{15, 10, 3, 3}, true},   {{14, 14, 3, 3}, false},
                 {{-1, 0, 2, 2}, false},   {{120, 0, 8, 8}, true},   {{121, 0, 8, 8}, false},
                 {{0, 121, 8, 8}, false},  {{9, 9, 2, 2}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.free, font.IsRectFree(c.rect)) << c.rect.x << "," << c.rect.y << " " << c.rect.width;
}
} // namespace

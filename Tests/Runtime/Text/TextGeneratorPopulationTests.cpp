/*
 * Runs the real text generator population on a dynamic font and checks the record it fills:
 * best-fit size, anchoring, vertices, characters and lines. Each test takes the common settings
 * from Settings, changes what it is about and populates m_Record, which every later call in the
 * same test overwrites. The font's own character list also shows which sizes a best-fit search
 * tried.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Runtime/Text/TextGeneratorPopulation.h"
#include "Tests/Runtime/Text/FontTextureDevice.h"

namespace
{
class TextGeneratorPopulationTest : public DynamicFontFixture
{
protected:
    TextGenerationSettings Settings(Font& font, const char* text)
    {
        // Value-initialized, so whatever is not set below is zero: anchor 0 and no best fit.
        TextGenerationSettings s{};
        s.text = text;
        s.font = &font;
        s.color = PackedColorRGBA(255, 255, 255, 255);
        s.fontSize = 14;
        s.richText = true;
        s.lineSpacing = 1.0f;
        s.scaleFactor = 1.0f;
        s.minSize = 10;
        s.maxSize = 40;
        s.horizontalOverflow = 1;
        s.extents = Vector2f(400, 400);
        s.pivot = Vector2f(0.5f, 0.5f);
        return s;
    }
    static std::set<int> SizesOf(const Font& font, uint32_t code)
    {
        std::set<int> sizes;
        // An entry of size 0 stands for the font's own size, so it is turned into that number
        // before it is collected.
        for (const CharacterInfo& info : font.m_CharacterRects)
            if (info.index == code)
                sizes.insert(info.size == 0 ? font.m_FontSize : info.size);
        return sizes;
    }
    TextGeneratorRecord m_Record;
};

TEST_F(TextGeneratorPopulationTest, BestFitSearchesForTheLargestSizeThatFits)
{
    Font& font = NewFont(16);
    const auto lineHeight = [&](int size) { return std::floor(float(size) * font.m_LineSpacing / 16.0f + 0.5f); };
    // If both sizes rounded to the same line height, 24 would fit as well and 23 would not be the
    // largest.
    ASSERT_LT(lineHeight(23), lineHeight(24));
    TextGenerationSettings s = Settings(font, "x");
    s.resizeTextForBestFit = true;
    s.extents = Vector2f(400, lineHeight(23));
    GetTextGeneratorPopulation().Populate(m_Record, s);
    EXPECT_TRUE(m_Record.valid);
    EXPECT_EQ(23, m_Record.fontSizeUsedForBestFit);
    // Every size tried leaves its glyph in the font. 14, 21 and 23 fit, while 24, 25 and 28 are
    // too tall, so the search closes in on 23 without trying each size between.
    EXPECT_EQ((std::set<int>{14, 21, 23, 24, 25, 28}), SizesOf(font, 'x'));
}

TEST_F(TextGeneratorPopulationTest, BestFitWithNoSizeThatFitsUsesTheStartingSize)
{
    Font& font = NewFont(16);
    TextGenerationSettings s = Settings(font, "x");
    s.resizeTextForBestFit = true;
    // A height of 2 is meant to be too small for any size in the range; the result is then the
    // requested 14, not the minimum of 10.
    s.extents = Vector2f(400, 2);
    GetTextGeneratorPopulation().Populate(m_Record, s);
    EXPECT_EQ(14, m_Record.fontSizeUsedForBestFit);
}

TEST_F(TextGeneratorPopulationTest, LowerAnchorOfATextTallerThanItsExtentsActsAsUpper)
{
    Font& font = NewFont(16);
    TextGenerationSettings s = Settings(font, "Hi");
    s.extents = Vector2f(200, 5);
    s.anchor = 8;
    GetTextGeneratorPopulation().Populate(m_Record, s);
    // Copied out, because the next population writes into the same record.
    const std::vector<UIVertex> lowerRight(m_Record.vertices.begin(), m_Record.vertices.end());
    s.anchor = 2;
    GetTextGeneratorPopulation().Populate(m_Record, s);
    ASSERT_EQ(lowerRight.size(), m_Record.vertices.size());
    for (size_t k = 0; k < lowerRight.size(); ++k)
        EXPECT_EQ(lowerRight[k].position, m_Record.vertices[k].position) << k;

    s.extents = Vector2f(200, 100); // fits: the lower row moves the text down
    GetTextGeneratorPopulation().Populate(m_Record, s);
    const float upperY = m_Record.vertices[0].position.y;
    s.anchor = 8;
    GetTextGeneratorPopulation().Populate(m_Record, s);
    // The y axis points up in this space, so text moved down has the smaller y.
    EXPECT_LT(m_Record.vertices[0].position.y, upperY);
}

TEST_F(TextGeneratorPopulationTest, VerticesCharactersAndLinesComeBackInScriptSpace)
{
    Font& font = NewFont(16);
    TextGenerationSettings s = Settings(font, "ab\ncd");
    s.anchor = 0;
    s.pivot = Vector2f(0, 1);
    GetTextGeneratorPopulation().Populate(m_Record, s);
    ASSERT_TRUE(m_Record.valid);
    // Five characters, newline included, plus one closing entry make 6, and each has a quad: 6 * 4
    // = 24. The second line starts at index 3, the "c" after "ab" and the newline.
    EXPECT_EQ(24, m_Record.vertexCount);
    EXPECT_EQ(24u, m_Record.vertices.size());
    ASSERT_EQ(6u, m_Record.characters.size());
    ASSERT_EQ(2u, m_Record.lines.size());
    EXPECT_EQ(3, m_Record.lines[1].startCharIdx);
    // Upper left with the pivot at the upper left: the first cursor is the origin, lines go down (y < 0).
    EXPECT_FLOAT_EQ(0.0f, m_Record.characters[0].cursorPos.x);
    EXPECT_FLOAT_EQ(0.0f, m_Record.characters[0].cursorPos.y);
    EXPECT_LT(m_Record.characters[3].cursorPos.y, 0.0f);
    EXPECT_GT(m_Record.characters[0].charWidth, 0.0f);
    EXPECT_EQ(Vector3f(0, 0, -1), m_Record.vertices[0].normal);
}

TEST_F(TextGeneratorPopulationTest, IllFormedUTF8LaysOutAsEmptyText)
{
    Font& font = NewFont(16);
    // 0xC3 needs a continuation byte and "(" is not one, while 0xFF never occurs in UTF-8. The
    // whole text is dropped, not just the bad bytes: the 4 vertices are the closing quad alone,
    // where a kept "(" would add 4 more.
    TextGenerationSettings s = Settings(font, "\xC3(\xFF");
    GetTextGeneratorPopulation().Populate(m_Record, s);
    EXPECT_TRUE(m_Record.valid);
    EXPECT_EQ(4, m_Record.vertexCount);
}
} // namespace

/*
 * Checks how text meshes are cached, built and queried, using fonts made by the dynamic font
 * fixture. Each test asks the fixture's helper for a generator and then reads its mesh, bounds,
 * cursor positions or offsets. The generator cache is shared static state that ages by frame, so
 * the cache test moves frames on by hand before it evicts. Expected positions are mostly worked
 * out from the measured bounds and cursors, so the tests don't depend on exact glyph widths.
 */
#include <gtest/gtest.h>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Runtime/Text/FontTextureDevice.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class TextMeshGeneratorTest : public DynamicFontFixture
{
protected:
    // The length is passed in UTF-16 code units, and the cast works because char16_t and uint16_t
    // have the same width. Only font, text, anchor, alignment and size vary, so two calls differ
    // in their settings only where a test makes them differ.
    TextMeshGenerator* Get(Font* font, const std::u16string& text, int anchor = 0, int alignment = 0, int size = 0)
    {
        return TextMeshGenerator::Get(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), font, anchor,
                                      alignment, true, true, PackedColorRGBA(255, 255, 255, 255), size, 0, 0.0f, 4.0f,
                                      1.0f, 1.0f);
    }
};

TEST_F(TextMeshGeneratorTest, SameSettingsReuseTheGeneratorUntilItIsUnusedForMoreThanFiveFrames)
{
    Font& font = NewFont(16);
    TextMeshGenerator* first = Get(&font, u"Score 10");
    NextFrame();
    EXPECT_EQ(first, Get(&font, u"Score 10"));
    EXPECT_NE(first, Get(&font, u"Score 11"));
    EXPECT_NE(first, Get(&font, u"Score 10", 0, 0, 20));
    EXPECT_EQ(3u, TextMeshGenerator::GetCacheSize());
    // All three generators were last requested in the current frame, the first one through its
    // reuse. After five steps they are five frames old and stay; the sixth step below takes them
    // past the limit.
    for (int frame = 0; frame < 5; ++frame)
    {
        NextFrame();
        TextMeshGenerator::EvictUnused();
        EXPECT_EQ(3u, TextMeshGenerator::GetCacheSize()) << frame;
    }
    NextFrame();
    TextMeshGenerator::EvictUnused();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
}

TEST_F(TextMeshGeneratorTest, MeshHoldsTheQuadsAndTheBoundsOfTheText)
{
    Font& font = NewFont(16);
    TextMeshGenerator* generator = Get(&font, u"ab\ncd", 0, 1);
    ASSERT_NE(nullptr, generator->GetMesh());
    const Mesh& mesh = *generator->GetMesh();
    // Both counts are six for each of the four letters, 4 * 6 = 24, which leaves nothing for the
    // line break.
    EXPECT_EQ(24u, mesh.GetVertexCount());
    EXPECT_EQ(1u, mesh.GetSubMeshCount());
    EXPECT_EQ(24u, mesh.GetSubMesh(0).indexCount);
    const Rectf bounds = generator->GetTextBounds();
    EXPECT_GT(bounds.width, 0.0f);
    // The left edge is minus half the width, rounded to a whole pixel: a width of 17 gives -9, so
    // the box centre lies at -0.5 and not at 0.
    EXPECT_FLOAT_EQ(-std::floor(bounds.width / 2 + 0.5f), bounds.x);
    EXPECT_FLOAT_EQ(bounds.x + bounds.width / 2, mesh.GetLocalAABB().m_Center.x);
}

TEST_F(TextMeshGeneratorTest, AlignmentThreeTakesTheAnchorsColumn)
{
    Font& font = NewFont(16);
    // Anchors run three to a row, so anchor 5 is column 5 % 3 = 2, the right one.
    TextMeshGenerator* generator = Get(&font, u"nn\nn", 5, 3);
    // Right aligned: every line ends at x 0.
    EXPECT_FLOAT_EQ(-generator->GetTextBounds().width, generator->GetTextBounds().x);
    // Cursor 2 stands at the line break after "nn" and cursor 4 after the last character, so these
    // are the two line ends.
    EXPECT_EQ(generator->GetCursorPositions()[2].x, generator->GetCursorPositions()[4].x);
}

TEST_F(TextMeshGeneratorTest, TextOffsetPlacesTheBlockByAnchor)
{
    Font& font = NewFont(16);
    const Rectf rect{10, 20, 100, 50};
    const struct
    {
        int anchor;
        float x, y;
    } cases[] = {{0, 10, 20}, {4, 60, -1}, {8, 110, -2}, {9, 0, 0}};
    for (const auto& c : cases)
    {
        TextMeshGenerator* generator = Get(&font, u"x", c.anchor);
        const float h = generator->GetTextBounds().height;
        // In the table -1 asks for the vertical centre and -2 for the bottom, since both need the
        // measured height. With h = 19 the centre is floor(35.5 + 0.5) = 36. Anchor 9 is outside
        // the grid and is expected at the corner of the rect, whatever its table row holds.
        const float y = c.y == -1 ? std::floor((2 * 20 + 50 - h) / 2 + 0.5f) : c.y == -2 ? 20 + 50 - h : c.y;
        const Vector2f offset = generator->GetTextOffset(rect);
        EXPECT_FLOAT_EQ(c.anchor == 9 ? 10 : c.x, offset.x) << c.anchor;
        EXPECT_FLOAT_EQ(c.anchor == 9 ? 20 : y, offset.y) << c.anchor;
    }
}

TEST_F(TextMeshGeneratorTest, CursorIndexAtAPointFindsTheNearestCharacter)
{
    Font& font = NewFont(16);
    TextMeshGenerator* generator = Get(&font, u"nnnn\nnn");
    const Rectf rect{0, 0, 200, 100};
    const std::vector<Vector2f>& cursors = generator->GetCursorPositions();
    const float n = cursors[1].x;
    EXPECT_EQ(2, generator->GetCursorIndexAtPosition(rect, Vector2f(2 * n + 1, 2)));
    EXPECT_EQ(3, generator->GetCursorIndexAtPosition(rect, Vector2f(2.6f * n, 2)));
    // The first line takes indices 0 to 3 and its break index 4, so the second line starts at 5
    // and one character further is 6.
    EXPECT_EQ(6, generator->GetCursorIndexAtPosition(rect, Vector2f(n + 1, cursors[5].y + 2)));
    EXPECT_EQ(0, generator->GetCursorIndexAtPosition(rect, Vector2f(-50, -50)));
    EXPECT_EQ(Vector2f(cursors[5].x, cursors[5].y), generator->GetCursorPosition(rect, 5));
    // An index past the end is clamped to the last cursor, 7 for these seven characters.
    EXPECT_EQ(Vector2f(cursors[7].x, cursors[7].y), generator->GetCursorPosition(rect, 70000));
}

TEST_F(TextMeshGeneratorTest, StaticFontIgnoresSizeAndStyleWithAWarning)
{
    Font* font = MakeFont(false, 16);
    font->m_LineSpacing = 18;
    // The capture has to exist before the request below, which is what logs the warning.
    ConsoleCapture console;
    EXPECT_NE(nullptr, Get(font, u"a", 0, 0, 30));
    EXPECT_NE(std::string::npos,
              console.Text().find("Font size and style overrides are only supported for dynamic fonts."));
}
} // namespace

/*
 * Exercises the text layout directly: markup, wrapping, tabs, alignment, kerning, material indices
 * and the length limit. Layout builds a TextLayout over a vertex buffer it sizes itself, prepares
 * it, then runs it, and returns both together. The tests compare cursor positions, which are
 * indexed by character in the source text, tags included, with advances read from the same font.
 * Here y grows downward.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Runtime/Text/TextLayout.h"
#include "Tests/Runtime/Text/FontTextureDevice.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class TextLayoutTest : public DynamicFontFixture
{
protected:
    struct Result
    {
        // The layout writes through a pointer into this vector. Moving a Result keeps the vector's
        // storage, so the pointer stays good when Layout returns; resizing it afterwards could
        // break that.
        std::vector<UIVertex> vertices;
        std::unique_ptr<TextLayout> layout;
        bool prepared = false, fits = false;
        // A drawn glyph is two triangles, so six indices. Tag characters that are not drawn add
        // none.
        size_t Glyphs() const { return layout->GetIndices(0).size() / 6; }
    };
    Result Layout(Font& font, const std::u16string& text, TextLayoutSettings settings = TextLayoutSettings())
    {
        Result result;
        // Four vertices for each character and four for the closing quad, so 7 characters need 32.
        result.vertices.resize(text.size() * 4 + 4);
        result.layout = std::make_unique<TextLayout>(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()),
                                                     font, settings, result.vertices.data(),
                                                     int(result.vertices.size()));
        // Preparation has to come before the run.
        result.prepared = result.layout->Prepare();
        result.fits = result.layout->Run();
        return result;
    }
    // The pen moves by whole pixels, hence the rounding. Tests that measure before laying anything
    // out first request the characters, so that the font holds them.
    float Advance(Font& font, char16_t c) { return std::floor(font.GetCharacterAdvance(c, 0, 0) + 0.5f); }
};

TEST_F(TextLayoutTest, EmptyTextIsOneDegenerateQuadAndOneLine)
{
    Font& font = NewFont(16);
    const Result r = Layout(font, u"");
    EXPECT_TRUE(r.fits);
    EXPECT_EQ(4, r.layout->GetVertexCount());
    EXPECT_EQ(1u, r.layout->GetLineStarts().size());
    EXPECT_EQ(0u, r.Glyphs());
    // Corners 0 and 3 coincide, so the closing quad has no area.
    EXPECT_EQ(r.vertices[0].position, r.vertices[3].position);
}

TEST_F(TextLayoutTest, BoldMarkupDrawsTwoGlyphsAndPlainTextDrawsTheMarkup)
{
    Font& font = NewFont(16);
    // The tag takes indices 1 to 3, so the bold "b" is character 4 and its cursor shows that the
    // tag took up no width.
    const Result rich = Layout(font, u"a<b>b</b>");
    EXPECT_EQ(2u, rich.Glyphs());
    EXPECT_TRUE(font.HasCharacterForSizeStyle('b', 0, kFontStyleBold));
    // The bold b's quad is the one after its tag; the pen moved past "a" only.
    EXPECT_FLOAT_EQ(Advance(font, 'a'), rich.layout->GetCursorPositions()[4].x);

    TextLayoutSettings plain;
    plain.richText = false;
    // With markup off, all nine characters of the string are drawn.
    EXPECT_EQ(9u, Layout(font, u"a<b>b</b>", plain).Glyphs());
}

TEST_F(TextLayoutTest, MarkupThatDoesNotNestIsDrawnAsText)
{
    Font& font = NewFont(16);
    const struct
    {
        std::u16string text;
        size_t glyphs;
    } cases[] = {{u"<b>x", 4}, {u"<b><i>x</b></i>", 15}, {u"<x>y", 4}, {u"<b>x</b><width>", 15}};
    // Each expected count is the full length of its text, so one bad tag turns all the others into
    // text too: in the last case "<b>x</b>" is well formed, yet its 8 characters are drawn along
    // with the 7 of "<width>".
    for (const auto& c : cases)
        EXPECT_EQ(c.glyphs, Layout(font, c.text).Glyphs()) << std::string(c.text.begin(), c.text.end());
}

TEST_F(TextLayoutTest, QuadTagDrawsAnImageAsWideAsItsAspectAndAdvancesThePen)
{
    Font& font = NewFont(16);
    const Result r = Layout(font, u"<quad width=2 height=1 x=0.5>z");
    const float ascent = font.m_Ascent;
    // The tag is 29 characters long, so the image uses the quad of its last character, 28, and "z"
    // has index 29.
    const int quadEnd = int(std::u16string(u"<quad width=2 height=1 x=0.5>").size());
    const UIVertex* quad = &r.vertices[size_t(4 * (quadEnd - 1))];
    EXPECT_FLOAT_EQ(2 * ascent, quad[1].position.x - quad[0].position.x);
    EXPECT_FLOAT_EQ(0.5f, quad[0].uv0.x);
    // The left edge at 0.5 plus the width of 2.
    EXPECT_FLOAT_EQ(2.5f, quad[1].uv0.x);
    EXPECT_FLOAT_EQ(std::floor(2 * ascent + 0.5f), r.layout->GetCursorPositions()[size_t(quadEnd)].x);
    EXPECT_EQ(2u, r.Glyphs()); // the image and the z
    EXPECT_GE(r.layout->GetLineHeights()[0], 2 * ascent);
}

TEST_F(TextLayoutTest, LongWordBreaksBeforeTheCharacterThatCrossesTheWrapWidth)
{
    Font& font = NewFont(16);
    Request(font, u"n");
    const float n = Advance(font, 'n');
    TextLayoutSettings settings;
    // Three advances fit in 3.5 and a fourth does not, so the seven characters split 3, 3, 1 and
    // the lines start at 0, 3 and 6.
    settings.wrapWidth = n * 3.5f;
    const Result r = Layout(font, u"nnnnnnn", settings);
    ASSERT_EQ(3u, r.layout->GetLineStarts().size());
    EXPECT_EQ(3, r.layout->GetLineStarts()[1]);
    EXPECT_EQ(6, r.layout->GetLineStarts()[2]);
    EXPECT_FLOAT_EQ(0.0f, r.layout->GetCursorPositions()[3].x);
    EXPECT_GT(r.layout->GetCursorPositions()[3].y, 0.0f);
}

TEST_F(TextLayoutTest, WordsWrapAtTheSpaceBeforeThem)
{
    Font& font = NewFont(16);
    Request(font, u"n ");
    TextLayoutSettings settings;
    settings.wrapWidth = Advance(font, 'n') * 5;
    const Result r = Layout(font, u"nnn nnn", settings);
    ASSERT_EQ(2u, r.layout->GetLineStarts().size());
    // Six letters can't fit in the width of five. The break falls after the space at index 3,
    // which stays on the first line, and the second word starts at 4.
    EXPECT_EQ(4, r.layout->GetLineStarts()[1]);
    EXPECT_FLOAT_EQ(0.0f, r.layout->GetCursorPositions()[4].x);
}

TEST_F(TextLayoutTest, TabMovesToTheNextStopOrToANewLinePastTheWrapWidth)
{
    Font& font = NewFont(16);
    Request(font, u" n");
    // A stop is four spaces wide at size 16, cut to whole pixels.
    const float tab = std::trunc(font.GetCharacterAdvance(' ', 16, 0) * 4);
    const Result r = Layout(font, u"n\tn");
    EXPECT_FLOAT_EQ(tab, r.layout->GetCursorPositions()[2].x);

    TextLayoutSettings settings;
    // One pixel short of the first stop, so the tab can't be placed on this line and the character
    // after it, index 2, opens the next.
    settings.wrapWidth = tab - 1;
    const Result wrapped = Layout(font, u"n\tn", settings);
    ASSERT_EQ(2u, wrapped.layout->GetLineStarts().size());
    EXPECT_EQ(2, wrapped.layout->GetLineStarts()[1]);
    EXPECT_FLOAT_EQ(0.0f, wrapped.layout->GetCursorPositions()[2].x);
}

TEST_F(TextLayoutTest, CentredAndRightAlignedLinesMoveLeftOfZero)
{
    Font& font = NewFont(16);
    Request(font, u"nn");
    const float width = 2 * Advance(font, 'n');
    for (int alignment = 0; alignment < 3; ++alignment)
    {
        TextLayoutSettings settings;
        settings.alignment = alignment;
        const Result r = Layout(font, u"nn", settings);
        // Lines are placed around x = 0: for a width of 18, centring starts at -9 and right
        // alignment at -18. The text bounds start at the same x.
        const float expected = alignment == 0 ? 0.0f : alignment == 1 ? -std::floor(width / 2 + 0.5f) : -width;
        EXPECT_FLOAT_EQ(expected, r.layout->GetCursorPositions()[0].x) << alignment;
        EXPECT_FLOAT_EQ(expected, r.layout->GetTextBounds().x) << alignment;
        EXPECT_FLOAT_EQ(width, r.layout->GetTextBounds().width);
    }
}

TEST_F(TextLayoutTest, TooLongTextIsCutWithAnError)
{
    Font& font = NewFont(16);
    ConsoleCapture console;
    const Result r = Layout(font, std::u16string(kMaxTextLayoutCharacters + 10, u'a'));
    EXPECT_NE(std::string::npos, console.Text().find("String too long for TextMeshGenerator. Cutting off characters."));
    EXPECT_EQ(kMaxTextLayoutCharacters, r.layout->GetCharacterCount());
    // The buffer was sized for ten more characters, so this count shows the cut and not the
    // buffer's size.
    EXPECT_EQ(kMaxTextLayoutCharacters * 4 + 4, r.layout->GetVertexCount());
    EXPECT_EQ(size_t(kMaxTextLayoutCharacters) * 6, r.layout->GetIndices(0).size());
}

TEST_F(TextLayoutTest, MaterialIndexOfEightOrMoreFallsBackToZeroWithAWarning)
{
    Font& font = NewFont(16);
    ConsoleCapture console;
    const Result r = Layout(font, u"<material=9>x</material><material=2>y</material>");
    EXPECT_NE(std::string::npos, console.Text().find("Only 8 materials are allowed per TextMesh."));
    // The count reaches up to the highest index used, 2, although index 1 has no glyphs. The "x"
    // asked for 9 and landed in 0, with one glyph's six indices.
    EXPECT_EQ(3, r.layout->GetMaterialCount());
    EXPECT_EQ(6u, r.layout->GetIndices(0).size());
    EXPECT_EQ(6u, r.layout->GetIndices(2).size());
}

TEST_F(TextLayoutTest, KerningPairsAreFoundInTheSignedLowByteOrder)
{
    Font& font = NewFont(16);
    // Sorted as signed low bytes: 0xE9 (-23) before 'A' (65); an unsigned order would put it last.
    font.m_KerningValues.entries = {{{0xE9, 'a'}, -3.0f}, {{'A', 'V'}, -2.0f}, {{'T', 'o'}, -1.0f}};
    Request(font, u"AV\u00e9a");
    const Result r = Layout(font, u"AV");
    // Index 2 is the pen position after both letters, so it includes the pair's adjustment of -2.
    EXPECT_FLOAT_EQ(Advance(font, 'A') + Advance(font, 'V') - 2.0f, r.layout->GetCursorPositions()[2].x);
    const Result accented = Layout(font, u"\u00e9a");
    EXPECT_FLOAT_EQ(Advance(font, 0xE9) + Advance(font, 'a') - 3.0f, accented.layout->GetCursorPositions()[2].x);
}

TEST_F(TextLayoutTest, NewlineStartsALineOneLineHeightDown)
{
    Font& font = NewFont(16);
    const Result r = Layout(font, u"a\nb");
    ASSERT_EQ(2u, r.layout->GetLineStarts().size());
    const float lineHeight = std::floor(font.m_LineSpacing + 0.5f);
    // Index 2 is the "b" after the newline, one rounded line height down.
    EXPECT_FLOAT_EQ(lineHeight, r.layout->GetCursorPositions()[2].y);
    EXPECT_FLOAT_EQ(2 * lineHeight, r.layout->GetTextBounds().height);
}
} // namespace

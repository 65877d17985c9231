// Styles: which state draws (a state counts only with a background), the placement of image and text,
// the measurements with a DejaVu Sans font (size, minimum and maximum width, line height, the text
// cursor at the right edge), the missing-font message and the GUI clip texture.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIResources.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Runtime/Text/FontTextureDevice.h"
#include "Tests/Support/RecordingDevice.h"

namespace
{
// Checks how a GUIStyle picks the state to draw, places image and text, measures content and finds
// its font, and what the GUI clip texture contains. The fixture supplies textures and
// font-carrying styles on top of the dynamic font fixture, and the tests compare the style's
// answers with hand-worked rectangles, with the text generator's bounds or with a second style.
// The default font, the GUI state and the clip texture are shared beyond a single test, so
// TearDown resets or releases them before the base class tears down.
class GUIStyleTest : public DynamicFontFixture
{
protected:
    void TearDown() override
    {
        // The default is set from a pointer to a font made with NewFont, so it is cleared before
        // the base class tears down.
        GUIStyle::SetDefaultFont(nullptr);
        // Some tests switch the GUI off in the shared state. Restoring it here also covers a test
        // that ends before its own reset.
        GetGUIState().m_Enabled = true;
        for (int id : m_Textures)
            DeleteObject(FindObjectInMap(id));
        ReleaseGUIClipTexture();
        DynamicFontFixture::TearDown();
    }

    // Returns the instance ID because that is what a state's background stores. The ID is also
    // kept so that TearDown can delete the texture.
    int32_t NewTexture(int width = 8, int height = 8)
    {
        Texture2D* texture =
            static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        // EXPECT is used because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(texture->InitTexture(width, height, TextureFormat(1), 0, 1, 1, nullptr));
        m_Textures.push_back(texture->GetInstanceID());
        return texture->GetInstanceID();
    }

    // The padding applies to all four sides, so it counts twice in each direction: FontStyle(4)
    // adds 8 to the width and 8 to the height.
    GUIStyle FontStyle(int padding = 0)
    {
        GUIStyle style;
        style.m_Font = NewFont(16).GetInstanceID();
        style.m_Offsets[GUIStyle::kPadding] = RectOffset{padding, padding, padding, padding};
        return style;
    }

    static GUIContent Text(const std::u16string& text)
    {
        GUIContent content;
        content.text = text;
        return content;
    }
};

struct StateCase
{
    bool hover, active, on, focus, enabled;
    // Indices 0 to 3 are normal, hover, active and focused; 4 to 7 are the same four for a control
    // that is on.
    int expected; // index into the style's states
};

// Each case gives the flags and the index that must win. Active counts only together with hover,
// and it beats focus: hover, active and focus give 2. A disabled style ignores them all but on,
// giving 0 or 4. Where the wanted state has no background, the choice falls back: hover alone
// gives 0 instead of 1, and on with focus gives 4 instead of 7.
TEST_F(GUIStyleTest, OnlyStatesWithABackgroundAreDrawn)
{
    GUIStyle style;
    for (int i : {0, 2, 3, 4, 6})
        style.m_States[i].background = NewTexture();
    // Hover (1) and on hover (5) have no background; on focused (7) neither.
    const StateCase cases[] = {
        {false, false, false, false, true, 0}, {true, false, false, false, true, 0},
        {true, true, false, false, true, 2},   {false, true, false, false, true, 0},
        {false, false, false, true, true, 3},  {true, true, false, true, true, 2},
        {true, true, false, false, false, 0},  {false, false, true, false, true, 4},
        {true, true, true, false, true, 6},    {false, false, true, true, true, 4},
        {true, true, true, false, false, 4},
    };
    GUIState& state = GetGUIState();
    for (const StateCase& c : cases)
    {
        state.m_Enabled = c.enabled;
        // Addresses are compared because GetStyleState returns a reference to one of the style's
        // own states, and two states could hold equal values.
        EXPECT_EQ(&style.m_States[c.expected], &style.GetStyleState(state, c.hover, c.active, c.on, c.focus))
            << c.hover << c.active << c.on << c.focus << c.enabled;
    }
}

TEST_F(GUIStyleTest, OnWithoutAnOnNormalBackgroundFallsBackToNormal)
{
    GUIStyle style;
    style.m_States[0].background = NewTexture();
    // The control is on, but state 4 has no background either, so the fallback goes one step
    // further, to state 0.
    EXPECT_EQ(&style.m_States[0], &style.GetStyleState(GetGUIState(), false, false, true, false));
}

TEST_F(GUIStyleTest, ADisabledOnToggleDrawsItsOnNormalStateHalfTransparent)
{
    GUIStyle toggle;
    toggle.m_States[4].background = NewTexture();
    toggle.m_States[4].textColor = ColorRGBA(1, 0.5f, 0, 1);
    // The on hover state gets a background as well, so the result below shows that hover is
    // ignored because the GUI is disabled, not because the state is empty.
    toggle.m_States[5].background = NewTexture();
    GUIState& state = GetGUIState();
    state.m_Enabled = false;
    const GUIStyleState& drawn = toggle.GetStyleState(state, true, false, true, false);
    EXPECT_EQ(&toggle.m_States[4], &drawn);
    ColorRGBA image, text;
    // Disabling halves the alpha and leaves the colour alone: the text goes from alpha 1 to 0.5,
    // and the image is white at 0.5.
    GUIStyle::GetContentColors(state, drawn, image, text);
    EXPECT_EQ(ColorRGBA(1, 1, 1, 0.5f), image);
    EXPECT_EQ(ColorRGBA(1, 0.5f, 0, 0.5f), text);
    state.m_Enabled = true;
    GUIStyle::GetContentColors(state, drawn, image, text);
    EXPECT_EQ(ColorRGBA(1, 0.5f, 0, 1), text);
}

// The text and image vectors are sizes, and the rectangles are x, y, width and height in the same
// space as the control's rectangle.
struct PlacementCase
{
    int32_t imagePosition;
    int32_t alignment;
    Vector2f text;
    Vector2f image;
    Rectf expectedImage;
    Rectf expectedText;
};

TEST_F(GUIStyleTest, ContentIsPlacedByImagePositionAndAlignment)
{
    const Rectf rect{10, 20, 100, 40};
    // In the first case the 80 by 80 image is halved to fit the height of 40, the text starts at
    // 10 + 40 + 1 = 51 and is centred vertically at 20 + (40 - 10) / 2 = 35. In the second, image
    // and text are 30 high together, which leaves 10 to share, so the image starts at 25 and the
    // text at 45. In the third, the lower right corner gives x = 110 - 20 = 90 and y = 60 - 10 =
    // 50.
    const PlacementCase cases[] = {
        // Image left, scaled down to the height, text beside it one pixel apart.
        {kImageLeft, 0, {30, 10}, {80, 80}, {10, 20, 40, 40}, {51, 35, 30, 10}},
        // Image above, centred in the middle row.
        {kImageAbove, 4, {30, 10}, {20, 20}, {50, 25, 20, 20}, {45, 45, 30, 10}},
        // Image only, lower right, never scaled up.
        {kImageOnly, 8, {30, 10}, {20, 10}, {90, 50, 20, 10}, {90, 50, 30, 10}},
        // Text only, upper centre.
        {kTextOnly, 1, {30, 10}, {0, 0}, {45, 20, 0, 0}, {45, 20, 30, 10}},
    };
    for (const PlacementCase& c : cases)
    {
        GUIStyle style;
        style.m_ImagePosition = c.imagePosition;
        style.m_Alignment = c.alignment;
        const GUIContentLayout layout = style.CalcContentRects(rect, c.text, c.image);
        EXPECT_EQ(c.expectedImage, layout.imageRect) << c.imagePosition;
        EXPECT_EQ(c.expectedText, layout.textRect) << c.imagePosition;
    }
}

TEST_F(GUIStyleTest, SizeIsTheTextPlusPaddingAndEmptyContentIsOneLineHigh)
{
    GUIStyle style = FontStyle(4);
    const GUIContent label = Text(u"Score");
    const Vector2f size = style.CalcSize(GetGUIState(), label);
    // Called with an empty rectangle, so the bounds are those of the unwrapped text and can be
    // compared with CalcSize, which takes no rectangle.
    TextMeshGenerator* generator = style.GetTextMeshGenerator(GetGUIState(), Rectf{}, label, ColorRGBA(0, 0, 0, 1));
    ASSERT_NE(nullptr, generator);
    EXPECT_FLOAT_EQ(generator->GetTextBounds().width + 8, size.x);
    EXPECT_FLOAT_EQ(generator->GetTextBounds().height + 8, size.y);
    EXPECT_FLOAT_EQ(style.GetLineHeight() + 8, style.CalcSize(GetGUIState(), GUIContent()).y);
    // Fixed sizes replace the measured ones outright. The padding is not added, or the result
    // would be 58 by 20.
    style.m_FixedWidth = 50;
    style.m_FixedHeight = 12;
    EXPECT_EQ(Vector2f(50, 12), style.CalcSize(GetGUIState(), label));
}

TEST_F(GUIStyleTest, AWrappedStyleCanShrinkTo32PixelsPlusPadding)
{
    GUIStyle style = FontStyle(3);
    const GUIContent text = Text(u"A long line of text that wraps");
    float minWidth = 0, maxWidth = 0;
    style.CalcMinMaxWidth(GetGUIState(), text, minWidth, maxWidth);
    // Without wrapping the text cannot get narrower, so both widths are the same.
    EXPECT_EQ(minWidth, maxWidth);
    EXPECT_GT(maxWidth, 100.0f);
    style.m_WordWrap = true;
    float wrappedMin = 0, wrappedMax = 0;
    style.CalcMinMaxWidth(GetGUIState(), text, wrappedMin, wrappedMax);
    // The padding of 3 counts on both sides: 32 + 3 + 3 = 38. Wrapping lowers only the minimum;
    // the maximum stays the width of the unbroken line.
    EXPECT_FLOAT_EQ(32 + 6, wrappedMin);
    EXPECT_FLOAT_EQ(maxWidth, wrappedMax);
}

TEST_F(GUIStyleTest, TheLineHeightFollowsTheStylesFontSize)
{
    GUIStyle style = FontStyle();
    const Font& font = *PPtr<Font>(style.m_Font).Dereference();
    EXPECT_FLOAT_EQ(font.m_LineSpacing, style.GetLineHeight());
    // The font was made with size 16, so asking for 32 scales its line spacing by 32 / 16 = 2.
    style.m_FontSize = 32;
    EXPECT_FLOAT_EQ(2 * font.m_LineSpacing, style.GetLineHeight());
}

TEST_F(GUIStyleTest, TheCursorAfterTheLastCharacterAtTheRightEdgeMovesOnePixelLeft)
{
    GUIStyle style = FontStyle();
    const GUIContent text = Text(u"abc");
    GUIState& state = GetGUIState();
    // Index 3 is the position after the last of three characters. The control starts at x = 0, so
    // end.x is also the width the text needs.
    const Vector2f end = style.GetCursorPixelPosition(state, Rectf{0, 0, 200, 30}, text, 3);
    ASSERT_GT(end.x, 0.0f);
    // A control exactly as wide as the text: the end position lies on its right edge.
    const Rectf tight{0, 0, end.x, 30};
    EXPECT_FLOAT_EQ(end.x - 1, style.GetTextCursorRect(state, tight, text, 3).x);
    EXPECT_FLOAT_EQ(style.GetLineHeight(), style.GetTextCursorRect(state, tight, text, 3).height);
    // With 200 pixels of room the same index is not moved, so the shift depends on the control's
    // edge and not on the end of the text.
    EXPECT_FLOAT_EQ(end.x, style.GetTextCursorRect(state, Rectf{0, 0, 200, 30}, text, 3).x);
    // Index 2 lies before the last character, away from the edge, so the cursor rectangle must
    // agree with the plain position even in the tight control.
    const float second = style.GetCursorPixelPosition(state, tight, text, 2).x;
    EXPECT_FLOAT_EQ(second, style.GetTextCursorRect(state, tight, text, 2).x);
}

TEST_F(GUIStyleTest, AStyleWithoutAnyFontReportsItAndMeasuresNothing)
{
    GUIStyle style;
    // Must exist before the first measurement. The whole list of messages is compared, so a second
    // message would fail the test as well.
    LogCapture logs;
    EXPECT_EQ(0.0f, style.GetLineHeight());
    EXPECT_EQ((std::vector<std::string>{"Couldn't load default font or font material!"}), logs.Messages());
    GUIStyle::SetDefaultFont(&NewFont(16));
    // The same style object now measures, so the earlier failure to find a font was not
    // remembered.
    EXPECT_GT(style.GetLineHeight(), 0.0f);
}

// The skin's styles carry no font of their own: the skin hands its font over as the default style
// font, and such a style lays out, draws and measures in it exactly as a style holding that font.
TEST_F(GUIStyleTest, AStyleWithoutAFontDrawsAndMeasuresWithTheDefaultStyleFont)
{
    Font& skinFont = NewFont(30);
    GUIStyle own;
    own.m_Font = skinFont.GetInstanceID();
    // Both styles wrap, because CalcHeight at a width of 60 depends on it and the two would
    // otherwise not be comparable.
    own.m_WordWrap = true;
    GUIStyle fontless;
    fontless.m_WordWrap = true;
    GUIStyle::SetDefaultFont(&skinFont);
    GUIState& state = GetGUIState();
    const GUIContent text = Text(u"Shop closed");

    EXPECT_EQ(&skinFont, fontless.GetCurrentFont());
    TextMeshGenerator* drawn = fontless.GetTextMeshGenerator(state, Rectf{0, 0, 300, 40}, text, ColorRGBA(1, 1, 1, 1));
    ASSERT_NE(nullptr, drawn);
    // Checks the font of the generated text itself, since equal measurements alone would not prove
    // which font is drawn.
    EXPECT_EQ(skinFont.GetInstanceID(), drawn->GetFontInstanceID());
    EXPECT_EQ(own.CalcSize(state, text), fontless.CalcSize(state, text));
    EXPECT_FLOAT_EQ(own.CalcHeight(state, text, 60), fontless.CalcHeight(state, text, 60));
    EXPECT_FLOAT_EQ(skinFont.m_LineSpacing, fontless.GetLineHeight());
    float ownMin = 0, ownMax = 0, min = 0, max = 0;
    own.CalcMinMaxWidth(state, text, ownMin, ownMax);
    fontless.CalcMinMaxWidth(state, text, min, max);
    EXPECT_FLOAT_EQ(ownMax, max);
    EXPECT_FLOAT_EQ(ownMin, min);

    // A smaller default font measures smaller: the measurement follows the default, not a fixed font.
    GUIStyle::SetDefaultFont(&NewFont(12));
    // own refers to the size 30 font by ID and is not affected by the new default, so only the
    // fontless style shrinks.
    EXPECT_LT(fontless.CalcSize(state, text).x, own.CalcSize(state, text).x);
}

TEST_F(GUIStyleTest, TheClipTextureIsOpaqueInsideAndClearOnItsBorder)
{
    Texture2D* texture = GetOrCreateGUIClipTexture();
    ASSERT_NE(nullptr, texture);
    // A second request returns the same texture instead of making another.
    EXPECT_EQ(texture, GetOrCreateGUIClipTexture());
    EXPECT_STREQ("ZentuGUIClip", texture->GetName());
    EXPECT_EQ(16, texture->GetDataWidth());
    EXPECT_EQ(16, texture->GetDataHeight());
    EXPECT_EQ(0, texture->GetSettings().m_FilterMode);
    EXPECT_EQ(1, texture->GetSettings().m_WrapMode);
    // Looks at the image the recording device holds under this texture's ID, so the pixels checked
    // are those that reached the device.
    const DeviceImage& image = m_Device->images.at(texture->GetTextureID());
    // The texture is 16 pixels wide, so 0 and 15 are the border and 1 to 14 the inside. The
    // samples lie on both sides of that line.
    EXPECT_EQ(0, image.At(0, 5));
    EXPECT_EQ(0, image.At(15, 15));
    EXPECT_EQ(255, image.At(1, 1));
    EXPECT_EQ(255, image.At(14, 8));
}
} // namespace

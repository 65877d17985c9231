#pragma once
// The native records of an immediate-mode GUI style: one state of a style (GUIStyleState), the four
// edge offsets (RectOffset) and the style itself (GUIStyle) with its eight states and four offsets
// embedded. The managed GUIStyle, GUIStyleState and RectOffset objects hold their addresses; the
// field order is the records' layout. References to assets are instance IDs (0 for none).
//
// A style draws its background, text and image into a rectangle through the GUI clip, and measures
// content (size, height for a width, minimum and maximum width, cursor positions). Text goes
// through the cached text meshes, so nothing is laid out twice for the same text, font and colour.
//
// Main thread, inside GUI passes.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Objects/Transform/Vector2.h"

class Font;
class TextMeshGenerator;
struct GUIContent;
struct GUIState;

struct GUIStyleState
{
    int32_t background = 0; // Texture2D instance ID
    ColorRGBA textColor = ColorRGBA(0, 0, 0, 1);
};

struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    int32_t GetHorizontal() const { return left + right; }
    int32_t GetVertical() const { return top + bottom; }
    // The rectangle shrunk by the offsets, in float arithmetic after converting each offset.
    Rectf Remove(const Rectf& rect) const;
    Rectf Add(const Rectf& rect) const;
};

// Where a style puts the content's image and text.
enum GUIImagePosition : int32_t
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3,
};

// The placement of content inside a content rectangle.
struct GUIContentLayout
{
    Rectf imageRect;
    Rectf textRect;
    Vector2f contentSize;
};

struct GUIStyle
{
    enum
    {
        kStateCount = 8,      // normal, hover, active, focused, on normal, on hover, on active, on focused
        kRectOffsetCount = 4, // border, margin, padding, overflow
    };
    enum
    {
        kBorder = 0,
        kMargin = 1,
        kPadding = 2,
        kOverflow = 3,
    };

    // The font of styles without their own; null for none.
    static void SetDefaultFont(Font* font);
    // The style's font, else the default style font, else the built-in one; null (logged) without any.
    Font* GetCurrentFont() const;
    float GetLineHeight() const;
    // The state drawn for the flags: a state without a background texture never counts.
    const GUIStyleState& GetStyleState(const GUIState& state, bool isHover, bool isActive, bool on,
                                       bool hasKeyboardFocus) const;
    // The cached text mesh of the content's text for a content rectangle; null without a font.
    TextMeshGenerator* GetTextMeshGenerator(const GUIState& state, const Rectf& contentRect, const GUIContent& content,
                                            const ColorRGBA& color) const;
    GUIContentLayout CalcContentRects(const Rectf& contentRect, const Vector2f& textSize,
                                      const Vector2f& imageSize) const;

    // The colours content draws with in a state: the image's (the GUI and content colours) and the
    // text's (the state's text colour under them); both half transparent while the GUI is disabled.
    static void GetContentColors(const GUIState& state, const GUIStyleState& styleState, ColorRGBA& imageColor,
                                 ColorRGBA& textColor);

    void Draw(GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on,
              bool hasKeyboardFocus) const;
    // Draw with hover, active and focus taken from the mouse and the hot and keyboard controls.
    void DrawWithControlID(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t controlID,
                           bool on) const;
    void DrawCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index,
                    const ColorRGBA& color) const;
    void DrawWithTextSelection(GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover,
                               bool isActive, bool on, bool hasKeyboardFocus, bool drawSelectionAsComposition,
                               int32_t firstPos, int32_t lastPos, const ColorRGBA& cursorColor,
                               const ColorRGBA& selectionColor) const;
    // The text cursor before character index drawn into drawRect: one pixel wide, a line high, kept
    // inside the right edge after the last character.
    Rectf GetTextCursorRect(const GUIState& state, const Rectf& drawRect, const GUIContent& content,
                            int32_t index) const;

    Vector2f GetCursorPixelPosition(const GUIState& state, const Rectf& rect, const GUIContent& content,
                                    int32_t index) const;
    int32_t GetCursorStringIndex(const GUIState& state, const Rectf& rect, const GUIContent& content,
                                 const Vector2f& point) const;
    Vector2f CalcSize(const GUIState& state, const GUIContent& content) const;
    float CalcHeight(const GUIState& state, const GUIContent& content, float width) const;
    void CalcMinMaxWidth(const GUIState& state, const GUIContent& content, float& minWidth, float& maxWidth) const;

    EngineString m_Name;
    GUIStyleState m_States[kStateCount];
    RectOffset m_Offsets[kRectOffsetCount];
    int32_t m_Font = 0; // Font instance ID
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0, 0);
    Vector2f m_ClipOffset = Vector2f(0, 0);
    float m_FixedWidth = 0;
    float m_FixedHeight = 0;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

private:
    // The colour measurements lay text out in: the normal state's text colour under the GUI colours.
    ColorRGBA GetMeasuringColor(const GUIState& state) const;
    void DrawBackground(GUIState& state, const Rectf& drawRect, const GUIStyleState& styleState) const;
    void DrawContent(GUIState& state, const Rectf& drawRect, const GUIContent& content,
                     const GUIStyleState& styleState) const;
    void DrawText(GUIState& state, TextMeshGenerator& generator, const Rectf& textRect, const ColorRGBA& color) const;
    void DrawSelection(GUIState& state, const Rectf& contentRect, const GUIContent& content, int32_t first,
                       int32_t last, const ColorRGBA& color) const;
    void DrawCompositionUnderline(GUIState& state, const Rectf& contentRect, const GUIContent& content, int32_t first,
                                  int32_t last, const ColorRGBA& color) const;
};

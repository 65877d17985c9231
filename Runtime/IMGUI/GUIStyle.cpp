/*
 * Turns a style record and a piece of content into GUI draw calls, and answers layout questions
 * about that content without drawing it. A draw picks one of the style's eight states, puts that
 * state's background down first, then sets a clip and draws text and image where CalcContentRects
 * places them. Measuring and cursor queries ask for text meshes through the same helper as
 * drawing, so both see the same line breaks when given the same content rectangle. Colours,
 * enabled flag, clip, current event and pixel scale come from the GUIState passed in, and each
 * drawing step sets the clip rectangle it needs before it draws.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/GUIElementList.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/GUITextureGeometry.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIResources.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Held as an instance ID and resolved at each use, so a default font that no longer resolves is
// passed over instead of leaving a dangling pointer.
int32_t s_DefaultFontID;

// Caps the style's font size in GetLineHeight only; the text mesh is still asked for with the
// uncapped size.
constexpr int kMaxLineHeightFontSize = 500;
// Text wraps and aligns within its anchor's column; tabs are 16 pixels wide.
constexpr int kTextAlignmentOfAnchor = 3;
constexpr float kTabSize = 16.0f;
// A word-wrapped style can shrink down to this width.
constexpr float kMinWrappedWidth = 32.0f;

// Indices into m_States. The on states repeat the same order four places later, so on active is
// kOnOffset + kActive = 6; the order has to match the record's layout.
enum StateIndex
{
    kNormal = 0,
    kHover = 1,
    kActive = 2,
    kFocused = 3,
    kOnOffset = 4,
};

// Multiplies alpha along with the colour channels, so stacked GUI tints also multiply their
// transparency.
ColorRGBA operator*(const ColorRGBA& a, const ColorRGBA& b)
{
    return ColorRGBA(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. std::round would give -3 for the
// latter.
float Round(float v)
{
    return std::floor(v + 0.5f);
}

// Rectangles that don't overlap give a width or height of 0, never a negative one, so callers can
// test for an empty result with <= 0.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    return Rectf{x, y, std::max(right - x, 0.0f), std::max(bottom - y, 0.0f)};
}

// No image counts as 0 by 0, which the placement and measuring code reads as leaving no room for
// one.
Vector2f ImageSize(const Texture* image)
{
    return image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight())) : Vector2f(0, 0);
}

FastPropertyName PropertyName(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property;
}

bool PrepareClippedDraw(const GUIState& state)
{
    return state.m_Clip.PrepareClippedDraw();
}

// Draws nothing when the texture, material or device is missing or the clip refuses the draw. The
// clip is prepared last, once a draw is otherwise certain, and uses the clip rectangle set by the
// caller beforehand.
void DrawGUITexture(const GUIState& state, const Rectf& rect, Texture* texture, const RectOffset& border,
                    const ColorRGBA& color)
{
    Material* material = GetGUIBlendMaterial();
    if (texture == nullptr || material == nullptr || GetGfxDevice() == nullptr || !PrepareClippedDraw(state))
        return;
    DrawTextureWholeSourceWithBorders(rect, texture, border.left, border.right, border.top, border.bottom,
                                      PackGUIColor(color), material);
}

// A solid rectangle is the white texture tinted with the colour and drawn with zero borders.
void DrawGUIRect(const GUIState& state, const Rectf& rect, const ColorRGBA& color)
{
    DrawGUITexture(state, rect, GetBuiltinWhiteTexture(), RectOffset(), color);
}

// The image's scale for the image-left and image-above positions, which leave room for the text.
float ImageScale(float room, float imageExtent, float across, float imageAcross)
{
    // The smaller ratio keeps the aspect. The clamp stops an image from growing past its own size,
    // and turns negative room, left when the text is wider than the rectangle, into 0. With room
    // 50 for an extent of 100 and 20 across for 20, the scale is min(0.5, 1) = 0.5. Both image
    // extents must be above 0.
    return std::clamp(std::min(room / imageExtent, across / imageAcross), 0.0f, 1.0f);
}
} // namespace

// The result isn't clamped: offsets of 6 and 6 on a width of 10 leave a width of -2.
Rectf RectOffset::Remove(const Rectf& rect) const
{
    const float l = float(left), r = float(right), t = float(top), b = float(bottom);
    return Rectf{rect.x + l, rect.y + t, rect.width - l - r, rect.height - t - b};
}

Rectf RectOffset::Add(const Rectf& rect) const
{
    const float l = float(left), r = float(right), t = float(top), b = float(bottom);
    return Rectf{rect.x - l, rect.y - t, rect.width + l + r, rect.height + t + b};
}

// ---- Fonts and states ------------------------------------------------------------------------------

void GUIStyle::SetDefaultFont(Font* font)
{
    s_DefaultFontID = font != nullptr ? font->GetInstanceID() : 0;
}

// Tries each candidate by resolving its ID, so a style whose own font is gone still draws with the
// next one. The error is logged on every call that finds no font.
Font* GUIStyle::GetCurrentFont() const
{
    if (Font* own = PPtr<Font>(m_Font).Dereference())
        return own;
    if (Font* fallback = PPtr<Font>(s_DefaultFontID).Dereference())
        return fallback;
    Font* builtin = GetBuiltinTextFont();
    if (builtin == nullptr)
        ErrorString("Couldn't load default font or font material!");
    return builtin;
}

float GUIStyle::GetLineHeight() const
{
    const Font* font = GetCurrentFont();
    if (font == nullptr)
        return 0.0f;
    // Scales the font's line spacing from the font's size to the style's: size 20 on a font of
    // size 10 with spacing 12 gives 20 * 12 / 10 = 24. If either size is 0 there is no ratio to
    // apply and the spacing is used as it is.
    if (m_FontSize != 0 && font->m_FontSize != 0)
        return float(std::min(m_FontSize, kMaxLineHeightFontSize)) * font->m_LineSpacing / float(font->m_FontSize);
    return font->m_LineSpacing;
}

// The returned reference points into m_States, so it is valid only as long as the style. Later
// checks override earlier ones: focus beats hover, and active beats both.
const GUIStyleState& GUIStyle::GetStyleState(const GUIState& state, bool isHover, bool isActive, bool on,
                                             bool hasKeyboardFocus) const
{
    const int base = on ? kOnOffset : 0;
    // Looks only at the half of the table chosen by on, so an on control never borrows a plain
    // hover, active or focused state. The ID must also resolve to a texture, not just be nonzero.
    auto counts = [this, base](int index)
    {
        return m_States[base + index].background != 0 &&
               PPtr<Texture>(m_States[base + index].background).Dereference() != nullptr;
    };
    int chosen = -1;
    if (isHover && counts(kHover))
        chosen = kHover;
    // A focused control whose style has no focused background takes the hover look, even when the
    // mouse is elsewhere.
    if (hasKeyboardFocus)
    {
        if (counts(kFocused))
            chosen = kFocused;
        else if (counts(kHover))
            chosen = kHover;
    }
    // Active needs hover as well, so a pressed control drops its pressed look once the mouse
    // leaves it.
    if (isHover && isActive && counts(kActive))
        chosen = kActive;
    // While the GUI is disabled the chosen state is ignored and one of the normal states is used.
    if (chosen >= 0 && state.m_Enabled)
        return m_States[base + chosen];
    // On falls back to on-normal when that has a background, else to the plain normal state.
    if (on && counts(kNormal))
        return m_States[kOnOffset + kNormal];
    return m_States[kNormal];
}

// The same product, with the same halving, as GetContentColors gives for the normal state's text.
// Because text meshes are cached by colour too, measuring and then drawing in that state can share
// a mesh.
ColorRGBA GUIStyle::GetMeasuringColor(const GUIState& state) const
{
    ColorRGBA color = state.m_Color * state.m_ContentColor * m_States[kNormal].textColor;
    if (!state.m_Enabled)
        color.a *= 0.5f;
    return color;
}

// ---- Text meshes and content placement -------------------------------------------------------------

TextMeshGenerator* GUIStyle::GetTextMeshGenerator(const GUIState& state, const Rectf& contentRect,
                                                  const GUIContent& content, const ColorRGBA& color) const
{
    // A word-wrapped style that shows only its image has no text to lay out, so callers must
    // handle null here even when a font exists.
    if (m_WordWrap && m_ImagePosition == kImageOnly)
        return nullptr;
    // A wrap width of 0 means no wrapping.
    float wrapWidth = 0.0f;
    if (m_WordWrap)
    {
        wrapWidth = contentRect.width;
        const Vector2f image = ImageSize(content.GetImage());
        if (m_ImagePosition == kImageLeft && image.x > 0 && image.y > 0)
        {
            // The image takes its share of the line before the text wraps. In a 200 by 20
            // rectangle a 40 by 40 image scales by min(5, 0.5) = 0.5, so the text wraps at 200 -
            // 20 = 180.
            const float scale =
                std::clamp(std::min(contentRect.width / image.x, contentRect.height / image.y), 0.0f, 1.0f);
            wrapWidth -= Round(image.x * scale);
        }
    }
    return TextMeshGenerator::Get(reinterpret_cast<const uint16_t*>(content.text.data()), int(content.text.size()),
                                  GetCurrentFont(), m_Alignment, kTextAlignmentOfAnchor, m_RichText, true,
                                  PackGUIColor(color), m_FontSize, m_FontStyle, wrapWidth, kTabSize, 1.0f,
                                  state.m_PixelsPerPoint);
}

// Example with a 100 by 20 rectangle at the origin, no content offset, alignment 4, image left,
// text 30 by 12 and a 40 by 40 image: the scale is min(70 / 40, 20 / 40) = 0.5, the image becomes
// 20 by 20 and the content 50 by 20. The content starts at x = 25, y = 0, and the text lands at x
// = 25 + 20 + 1 = 46, y = (20 - 12) / 2 = 4.
GUIContentLayout GUIStyle::CalcContentRects(const Rectf& rect, const Vector2f& textSize,
                                            const Vector2f& imageSize) const
{
    // Stays 0 for text-only styles and for missing images, which gives the image rectangle no
    // size.
    float scale = 0.0f;
    if (imageSize.x > 0 && imageSize.y > 0)
    {
        if (m_ImagePosition == kImageLeft)
            scale = ImageScale(rect.width - textSize.x, imageSize.x, rect.height, imageSize.y);
        else if (m_ImagePosition == kImageAbove)
            scale = ImageScale(rect.height - textSize.y, imageSize.y, rect.width, imageSize.x);
        else if (m_ImagePosition == kImageOnly)
            scale = std::min({rect.width / imageSize.x, rect.height / imageSize.y, 1.0f});
    }
    const float iw = Round(imageSize.x * scale), ih = Round(imageSize.y * scale);
    const float tw = textSize.x, th = textSize.y;

    Vector2f size(tw, th);
    if (m_ImagePosition == kImageLeft)
        size = Vector2f(iw + tw, std::max(th, ih));
    else if (m_ImagePosition == kImageAbove)
        size = Vector2f(std::max(tw, iw), ih + th);
    else if (m_ImagePosition == kImageOnly)
        size = Vector2f(iw, ih);

    // Alignment counts across and then down a 3 by 3 grid: 5 is column 2, row 1, so fx = 1 and fy
    // = 0.5. Values outside 0 to 8 place the content at the top left.
    const bool aligned = m_Alignment >= 0 && m_Alignment <= 8;
    const float fx = aligned ? float(m_Alignment % 3) * 0.5f : 0.0f;
    const float fy = aligned ? float(m_Alignment / 3) * 0.5f : 0.0f;
    // The origin is rounded to whole units after the alignment and the content offset are applied,
    // so centring can't leave it on a fraction.
    const float x0 = Round(m_ContentOffset.x + rect.x + fx * (rect.width - size.x));
    const float y0 = Round(m_ContentOffset.y + rect.y + fy * (rect.height - size.y));

    GUIContentLayout layout{Rectf{x0, y0, iw, ih}, Rectf{x0, y0, tw, th}, size};
    if (m_ImagePosition == kImageLeft)
    {
        layout.imageRect.y = y0 + (size.y - ih) / 2;
        // The one-unit gap between image and text isn't part of contentSize. Without an image
        // there is no gap.
        layout.textRect.x = iw > 0 ? x0 + iw + 1 : x0;
        layout.textRect.y = y0 + (size.y - th) / 2;
    }
    else if (m_ImagePosition == kImageAbove)
    {
        layout.imageRect.x = Round(x0 + (size.x - iw) / 2);
        layout.textRect.x = Round(x0 + (size.x - tw) / 2);
        layout.textRect.y = y0 + ih;
    }
    return layout;
}

// ---- Drawing ---------------------------------------------------------------------------------------

void GUIStyle::Draw(GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on,
                    bool hasKeyboardFocus) const
{
    const float w = m_FixedWidth != 0 ? m_FixedWidth : rect.width;
    const float h = m_FixedHeight != 0 ? m_FixedHeight : rect.height;
    // Rounds both edges and takes the size from them, so controls that share an edge still meet
    // after rounding. For x = 10.4 and width 20.3 the edges are 10 and 31, giving a width of 21.
    Rectf drawRect{Round(rect.x), Round(rect.y), 0, 0};
    drawRect.width = Round(rect.x + w) - drawRect.x;
    drawRect.height = Round(rect.y + h) - drawRect.y;
    const Rectf& visible = state.m_Clip.GetVisibleRect();
    // Skips the whole control when it lies above or below the visible rectangle, before any state
    // is chosen or text is laid out. There is no such test sideways.
    if (drawRect.y > visible.y + visible.height || drawRect.y + drawRect.height < visible.y)
        return;
    const GUIStyleState& styleState = GetStyleState(state, isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(state, drawRect, styleState);
    DrawContent(state, drawRect, content, styleState);
}

void GUIStyle::DrawBackground(GUIState& state, const Rectf& drawRect, const GUIStyleState& styleState) const
{
    // Set before the background is looked up, so the clip is back at the full visible rectangle
    // even for a state that draws no background.
    state.m_Clip.SetClipRect(state.m_Clip.GetVisibleRect());
    Texture* background = PPtr<Texture>(styleState.background).Dereference();
    if (background == nullptr)
        return;
    ColorRGBA color = state.m_Color * state.m_BackgroundColor;
    if (!state.m_Enabled)
        color.a *= 0.5f;
    // Overflow enlarges only the background, which may therefore reach outside the control's
    // rectangle; the content is placed from the rectangle without it.
    DrawGUITexture(state, m_Offsets[kOverflow].Add(drawRect), background, m_Offsets[kBorder], color);
}

void GUIStyle::GetContentColors(const GUIState& state, const GUIStyleState& styleState, ColorRGBA& imageColor,
                                ColorRGBA& textColor)
{
    imageColor = state.m_Color * state.m_ContentColor;
    // Must come before the disabled halving below. Multiplying by an already halved image colour
    // would leave the text at a quarter of its alpha.
    textColor = styleState.textColor * imageColor;
    if (!state.m_Enabled)
    {
        imageColor.a *= 0.5f;
        textColor.a *= 0.5f;
    }
}

void GUIStyle::DrawContent(GUIState& state, const Rectf& drawRect, const GUIContent& content,
                           const GUIStyleState& styleState) const
{
    ColorRGBA imageColor, textColor;
    GetContentColors(state, styleState, imageColor, textColor);
    // Padding comes off the rounded control rectangle, and everything below is placed inside what
    // remains.
    const Rectf contentRect = m_Offsets[kPadding].Remove(drawRect);
    TextMeshGenerator* generator = m_ImagePosition != kImageOnly && !content.text.empty()
                                       ? GetTextMeshGenerator(state, contentRect, content, textColor)
                                       : nullptr;
    // Without text the size is zero, so the image gets the whole content rectangle to scale into.
    const Vector2f textSize = generator != nullptr
                                  ? Vector2f(generator->GetTextBounds().width, generator->GetTextBounds().height)
                                  : Vector2f(0, 0);
    Texture* image = m_ImagePosition != kTextOnly ? content.GetImage() : nullptr;
    const GUIContentLayout layout = CalcContentRects(contentRect, textSize, ImageSize(image));

    // The clip is narrowed only when clipping is on and the content is too big for its rectangle.
    // Content that fits keeps the wider clip, so a content offset can move it past the padding
    // without cutting it.
    const Rectf visible = state.m_Clip.GetVisibleRect();
    const bool narrowed =
        m_TextClipping == 1 && (layout.contentSize.x > contentRect.width || layout.contentSize.y > contentRect.height);
    if (narrowed)
    {
        // The clip window moves along with the content offset and the clip offset, then is cut to
        // the visible rectangle so it can't uncover anything outside the enclosing clip.
        const Vector2f shift = m_ContentOffset + m_ClipOffset;
        const Rectf clip = Intersect(
            Rectf{contentRect.x + shift.x, contentRect.y + shift.y, contentRect.width, contentRect.height}, visible);
        if (clip.width <= 0 || clip.height <= 0)
            return;
        state.m_Clip.SetClipRect(clip);
    }
    else
        state.m_Clip.SetClipRect(visible);

    if (generator != nullptr)
        DrawText(state, *generator, layout.textRect, textColor);
    if (image != nullptr && layout.imageRect.width > 0 && layout.imageRect.height > 0)
        DrawGUITexture(state, layout.imageRect, image, RectOffset(), imageColor);
    // Puts the wider clip back, so that whatever draws next isn't cut to this control's content.
    if (narrowed)
        state.m_Clip.SetClipRect(visible);
}

void GUIStyle::DrawText(GUIState& state, TextMeshGenerator& generator, const Rectf& textRect,
                        const ColorRGBA& color) const
{
    GfxDevice* device = GetGfxDevice();
    Material* material = GetGUITextMaterial();
    Mesh* mesh = generator.GetMesh();
    Font* font = GetCurrentFont();
    // An empty mesh leaves before the clip is prepared or the shared text material is touched.
    if (device == nullptr || material == nullptr || mesh == nullptr || font == nullptr || mesh->GetVertexCount() == 0 ||
        !PrepareClippedDraw(state))
        return;
    // Looked up once, on the first draw, and reused after that.
    static const FastPropertyName s_Color = PropertyName("_Color");
    static const FastPropertyName s_MainTex = PropertyName("_MainTex");
    material->SetColor(s_Color, color);
    material->SetTexture(s_MainTex, PPtr<Texture>(font->GetMainTextureID()).Dereference());

    // Taken before the view and world matrices are replaced below, and kept in scope until the
    // mesh has been drawn.
    SavedDeviceMatrices saved(*device);
    // The position goes into the view matrix and not into the vertices, so one cached mesh can be
    // drawn at any place.
    const Vector2f offset = generator.GetTextOffset(textRect);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(offset.x, offset.y, 0));
    device->SetViewMatrix(view);
    device->SetWorldMatrix(Matrix4x4f::identity);
    DrawTextMesh(*device, *material, *mesh);
}

// Needs a current event in the state, since the mouse position is read from it without a null
// check.
void GUIStyle::DrawWithControlID(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t controlID,
                                 bool on) const
{
    const NativeInputEvent& event = *state.m_CurrentEvent;
    const int32_t hotControl = state.m_Shared->hotControl;
    const bool mouseInRect = GUIRectContains(rect, event.mousePositionX, event.mousePositionY);
    bool isHover = false;
    if (mouseInRect && state.m_Clip.IsMouseInsideClip())
    {
        // Set even when another control is hot: the mouse is over this control all the same,
        // although it won't show hover.
        state.m_MouseUsed = true;
        // While some control is hot, only that one can show hover, so dragging from one button
        // across another doesn't light the second.
        isHover = controlID == hotControl || hotControl == 0;
    }
    const bool isActive = controlID == hotControl && mouseInRect && state.m_Enabled;
    const bool hasKeyboardFocus = controlID == state.m_KeyboardControl && state.m_Enabled;
    Draw(state, rect, content, isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle::DrawCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index,
                          const ColorRGBA& color) const
{
    // Position queries include the clip offset, so it is subtracted again for drawing. The cursor
    // is drawn under whatever clip rectangle is in force.
    if (!state.m_Enabled)
        return;
    const Vector2f position = GetCursorPixelPosition(state, rect, content, index);
    DrawGUIRect(state, Rectf{position.x - m_ClipOffset.x, position.y - m_ClipOffset.y, 1, GetLineHeight()},
                color * state.m_Color);
}

Rectf GUIStyle::GetTextCursorRect(const GUIState& state, const Rectf& drawRect, const GUIContent& content,
                                  int32_t index) const
{
    const Vector2f position = GetCursorPixelPosition(state, drawRect, content, index) - m_ClipOffset;
    Rectf cursor{position.x, position.y, 1, GetLineHeight()};
    // After the last character at the right edge the cursor would fall outside the control.
    if (index == int32_t(content.text.size()) && cursor.x >= drawRect.x + drawRect.width)
        cursor.x -= 1;
    return cursor;
}

// The order is background, then selection or cursor, then content, so that the text stays readable
// on top of the highlight. Without keyboard focus, or while disabled, the middle step is skipped
// and the positions and colours passed for it have no effect.
void GUIStyle::DrawWithTextSelection(GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover,
                                     bool isActive, bool on, bool hasKeyboardFocus, bool drawSelectionAsComposition,
                                     int32_t firstPos, int32_t lastPos, const ColorRGBA& cursorColor,
                                     const ColorRGBA& selectionColor) const
{
    const Rectf drawRect{Round(rect.x), Round(rect.y), Round(m_FixedWidth != 0 ? m_FixedWidth : rect.width),
                         Round(m_FixedHeight != 0 ? m_FixedHeight : rect.height)};
    const GUIStyleState& styleState = GetStyleState(state, isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(state, drawRect, styleState);
    if (hasKeyboardFocus && state.m_Enabled)
    {
        const Rectf visible = state.m_Clip.GetVisibleRect();
        Rectf contentRect = m_Offsets[kPadding].Remove(drawRect);
        if (m_TextClipping == 1)
        {
            contentRect = Intersect(contentRect, visible);
            contentRect.x += m_ContentOffset.x + m_ClipOffset.x;
            contentRect.y += m_ContentOffset.y + m_ClipOffset.y;
            state.m_Clip.SetClipRect(contentRect);
        }
        else
            state.m_Clip.SetClipRect(visible);
        if (drawSelectionAsComposition)
        {
            // The underline takes the text's own colour, while the cursor and the selection use
            // the colours passed in, tinted only by the GUI colour.
            const ColorRGBA underline = styleState.textColor * state.m_Color * state.m_ContentColor;
            DrawCompositionUnderline(state, contentRect, content, firstPos, lastPos, underline);
            // During composition the cursor stands at lastPos, in addition to the underline.
            DrawGUIRect(state, GetTextCursorRect(state, drawRect, content, lastPos), cursorColor * state.m_Color);
        }
        else if (firstPos == lastPos)
            DrawGUIRect(state, GetTextCursorRect(state, drawRect, content, lastPos), cursorColor * state.m_Color);
        else
            DrawSelection(state, contentRect, content, firstPos, lastPos, selectionColor * state.m_Color);
        state.m_Clip.SetClipRect(visible);
    }
    DrawContent(state, drawRect, content, styleState);
}

// The two ends may come in either order, since they are sorted by index first. A selection over
// several lines becomes up to three rectangles: the first line out to the right edge, a full-width
// block, and the last line from the left edge.
void GUIStyle::DrawSelection(GUIState& state, const Rectf& contentRect, const GUIContent& content, int32_t first,
                             int32_t last, const ColorRGBA& color) const
{
    const float lineHeight = GetLineHeight();
    Vector2f a = GetCursorPixelPosition(state, contentRect, content, std::min(first, last)) - m_ClipOffset;
    Vector2f b = GetCursorPixelPosition(state, contentRect, content, std::max(first, last)) - m_ClipOffset;
    const float left = contentRect.x, right = contentRect.x + contentRect.width;
    if (a.y == b.y)
    {
        // The extra unit makes the highlight cover the position of the end cursor too.
        DrawGUIRect(state, Rectf{a.x, a.y, b.x - a.x + 1, lineHeight}, color);
        return;
    }
    DrawGUIRect(state, Rectf{a.x, a.y, right - a.x, lineHeight}, color);
    // Covers the lines between the first and the last. With line height 10, a.y = 0 and b.y = 30
    // it spans 10 to 30; when the two lines are adjacent its height is 0.
    DrawGUIRect(state, Rectf{left, a.y + lineHeight, contentRect.width, b.y - a.y - lineHeight}, color);
    // A selection that ends right at the start of a line has nothing to highlight there, so the
    // one-unit sliver is left out.
    if (b.x != left)
        DrawGUIRect(state, Rectf{left, b.y, b.x - left + 1, lineHeight}, color);
}

// Unlike DrawSelection this doesn't sort its ends: first must not come after last.
void GUIStyle::DrawCompositionUnderline(GUIState& state, const Rectf& contentRect, const GUIContent& content,
                                        int32_t first, int32_t last, const ColorRGBA& color) const
{
    const float lineHeight = GetLineHeight();
    // Three percent of the line height, but at least 1 so small text keeps a visible line. For
    // height 100 the thickness is 3 and the line starts 95 - 3 = 92 below the top of its row.
    const float thickness = std::max(0.03f * lineHeight, 1.0f);
    const Vector2f start = GetCursorPixelPosition(state, contentRect, content, first) - m_ClipOffset;
    const Vector2f end = GetCursorPixelPosition(state, contentRect, content, last) - m_ClipOffset;
    const float right = contentRect.x + contentRect.width + 1;
    float x = start.x;
    // Underlines each full row up to the one that holds the end. Only the first row begins at the
    // start position; x then goes back to the left edge. Rows step by the rounded-up line height:
    // with 14.5, start 0 and end 30, the loop draws at 0 and 15 and the line after it draws at 30.
    for (float y = start.y; y < end.y; y += std::ceil(lineHeight), x = contentRect.x)
        DrawGUIRect(state, Rectf{x, y + 0.95f * lineHeight - thickness, right - x, thickness}, color);
    DrawGUIRect(state, Rectf{x, end.y + 0.95f * lineHeight - thickness, end.x + 1 - x, thickness}, color);
}

// ---- Measuring -------------------------------------------------------------------------------------

Vector2f GUIStyle::GetCursorPixelPosition(const GUIState& state, const Rectf& rect, const GUIContent& content,
                                          int32_t index) const
{
    const Rectf contentRect = m_Offsets[kPadding].Remove(rect);
    TextMeshGenerator* generator = GetTextMeshGenerator(state, contentRect, content, GetMeasuringColor(state));
    // Without a mesh the result is a plain zero, with no rectangle position or offsets added.
    if (generator == nullptr)
        return Vector2f(0, 0);
    return generator->GetCursorPosition(contentRect, index) + m_ContentOffset + m_ClipOffset;
}

// The reverse of GetCursorPixelPosition: it lays out with the same padding and colour and takes
// off the offsets that one adds, so point must be in the same space as its results.
int32_t GUIStyle::GetCursorStringIndex(const GUIState& state, const Rectf& rect, const GUIContent& content,
                                       const Vector2f& point) const
{
    const Rectf contentRect = m_Offsets[kPadding].Remove(rect);
    TextMeshGenerator* generator = GetTextMeshGenerator(state, contentRect, content, GetMeasuringColor(state));
    if (generator == nullptr)
        return 0;
    return generator->GetCursorIndexAtPosition(contentRect, point - (m_ContentOffset + m_ClipOffset));
}

Vector2f GUIStyle::CalcSize(const GUIState& state, const GUIContent& content) const
{
    // With both sizes fixed the content can't matter, so no text is laid out.
    if (m_FixedWidth != 0 && m_FixedHeight != 0)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    Vector2f text(0, 0);
    if (!content.text.empty() && m_ImagePosition != kImageOnly)
        if (TextMeshGenerator* generator =
                GetTextMeshGenerator(state, Rectf{0, 0, 0, 0}, content, GetMeasuringColor(state)))
            text = Vector2f(generator->GetTextBounds().width, generator->GetTextBounds().height);
    const Vector2f image = m_ImagePosition != kTextOnly ? ImageSize(content.GetImage()) : Vector2f(0, 0);

    Vector2f size = text;
    if (m_ImagePosition == kImageLeft)
        size = Vector2f(text.x + image.x, std::max(text.y, image.y));
    else if (m_ImagePosition == kImageAbove)
        size = Vector2f(std::max(text.x, image.x), text.y + image.y);
    else if (m_ImagePosition == kImageOnly)
        size = image;
    // Content with neither text nor image still gets one line of height, so an empty text field
    // doesn't collapse.
    if (content.text.empty() && image.x == 0 && m_ImagePosition != kImageOnly)
        size.y = GetLineHeight();
    const RectOffset& padding = m_Offsets[kPadding];
    // A fixed size replaces the padded one and gets no padding on top. Text 30 by 12 beside a 16
    // by 16 image, with 4 of padding on every side, gives 30 + 16 + 8 = 54 by 16 + 8 = 24.
    return Vector2f(m_FixedWidth != 0 ? m_FixedWidth : size.x + float(padding.GetHorizontal()),
                    m_FixedHeight != 0 ? m_FixedHeight : size.y + float(padding.GetVertical()));
}

float GUIStyle::CalcHeight(const GUIState& state, const GUIContent& content, float width) const
{
    if (m_FixedHeight != 0)
        return m_FixedHeight;
    float text = 0;
    if (!content.text.empty())
        if (TextMeshGenerator* generator =
                GetTextMeshGenerator(state, Rectf{0, 0, width, 1000}, content, GetMeasuringColor(state)))
            text = generator->GetTextBounds().height;
    // The image counts at its full height here, not scaled to the width.
    const float image = ImageSize(content.GetImage()).y;
    float height = text;
    if (m_ImagePosition == kImageLeft)
        height = std::max(text, image);
    else if (m_ImagePosition == kImageAbove)
        height = text + image;
    else if (m_ImagePosition == kImageOnly)
        height = image;
    return height + float(m_Offsets[kPadding].GetVertical());
}

// Example for a word-wrapped image-left style with text 120 wide, an image 20 wide and 8 of
// horizontal padding: the minimum is 32 + 20 + 8 = 60 and the maximum 120 + 20 + 8 = 148. A fixed
// width sets both ends and gets no padding.
void GUIStyle::CalcMinMaxWidth(const GUIState& state, const GUIContent& content, float& minWidth, float& maxWidth) const
{
    if (m_FixedWidth != 0)
    {
        minWidth = maxWidth = m_FixedWidth;
        return;
    }
    float text = 0;
    if (!content.text.empty())
    {
        // Unwrapped and white; the size and style apply only to the style's own font.
        const bool ownFont = m_Font != 0;
        if (TextMeshGenerator* generator = TextMeshGenerator::Get(
                reinterpret_cast<const uint16_t*>(content.text.data()), int(content.text.size()), GetCurrentFont(),
                m_Alignment, kTextAlignmentOfAnchor, m_RichText, true, PackedColorRGBA(255, 255, 255, 255),
                ownFont ? m_FontSize : 0, ownFont ? m_FontStyle : 0, 0.0f, kTabSize, 1.0f, state.m_PixelsPerPoint))
            text = generator->GetTextBounds().width;
    }
    // Text narrower than the wrapping limit keeps its own width as the minimum, so the minimum
    // never exceeds the maximum.
    minWidth = m_WordWrap ? std::min(text, kMinWrappedWidth) : text;
    maxWidth = text;
    // An image-only style drops the text width altogether, while a text-only style matches none of
    // the cases and ignores the image.
    if (const float image = ImageSize(content.GetImage()).x; image > 0)
    {
        if (m_ImagePosition == kImageOnly)
            minWidth = maxWidth = image;
        else if (m_ImagePosition == kImageAbove)
        {
            minWidth = std::max(minWidth, image);
            maxWidth = std::max(maxWidth, image);
        }
        else if (m_ImagePosition == kImageLeft)
        {
            minWidth += image;
            maxWidth += image;
        }
    }
    const float padding = float(m_Offsets[kPadding].GetHorizontal());
    minWidth += padding;
    maxWidth += padding;
}

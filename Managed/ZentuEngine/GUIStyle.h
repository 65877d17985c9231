#pragma once
// ZentuEngine.GUIStyle, GUIStyleState and RectOffset: the managed faces of a native style record and
// of its pieces (Runtime/IMGUI/GUIStyle.h). A style owns its record. A state or offset made by its own
// constructor owns a record too; one handed out by a style borrows the piece inside the style's record
// and holds the style, so the record outlives every wrapper of its pieces. The drawing and measuring
// members pack their arguments for the native style code. Natives: Runtime/IMGUI/GUIStyleInternalCalls.h.
//
// Main thread; the finalizers free only their own records.
#include <cstdint>

#include "Managed/ZentuEngine/Color.h"
#include "Managed/ZentuEngine/Geometry.h"
#include "Managed/ZentuEngine/Text.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

struct GUIStyle;

namespace ZentuEngine
{
class Font;
class GUIContent;
class GUIStyle;
class Texture;

class GUIStyleState : public System::Object
{
    ZM_CLASS(GUIStyleState, System::Object)
public:
    void* m_Ptr;
    GUIStyle* m_SourceStyle;
    Texture* m_Background;

    void ctor();
    // Borrows the state at record inside source's record.
    void ctor(GUIStyle* source, void* record);
    void Finalize() override;

    Texture* get_background() { return m_Background; }
    void set_background(Texture* value);
    Color get_textColor();
    void set_textColor(Color value);
};

class RectOffset : public System::Object
{
    ZM_CLASS(RectOffset, System::Object)
public:
    void* m_Ptr;
    GUIStyle* m_SourceStyle;

    void ctor();
    void ctor(GUIStyle* source, void* record);
    void Finalize() override;

    int32_t get_left();
    void set_left(int32_t value);
    int32_t get_right();
    void set_right(int32_t value);
    int32_t get_top();
    void set_top(int32_t value);
    int32_t get_bottom();
    void set_bottom(int32_t value);
    int32_t get_horizontal();
    int32_t get_vertical();
    // x + left, y + top, width - left - right, height - top - bottom.
    Rect Remove(Rect rect);
    System::String* ToString() override;
};

class GUIStyle : public System::Object
{
    ZM_CLASS(GUIStyle, System::Object)
public:
    void* m_Ptr;
    GUIStyleState* m_Normal;
    GUIStyleState* m_Hover;
    GUIStyleState* m_Active;
    GUIStyleState* m_Focused;
    GUIStyleState* m_OnNormal;
    GUIStyleState* m_OnHover;
    GUIStyleState* m_OnActive;
    GUIStyleState* m_OnFocused;
    RectOffset* m_Border;
    RectOffset* m_Padding;
    RectOffset* m_Margin;
    RectOffset* m_Overflow;
    // Keeps the font alive while the record uses it.
    Font* m_FontInternal;

    static GUIStyle* s_None;
    static bool showKeyboardFocus;

    static void StaticInit();
    void ctor();
    void Finalize() override;

    // The record the internal calls take in place of the style.
    ::GUIStyle* GetNativeStyle() { return static_cast<::GUIStyle*>(m_Ptr); }
    static GUIStyle* GetNone();
    static void SetDefaultFont(Font* font);

    System::String* get_name();
    void set_name(System::String* value);
    GUIStyleState* GetNormal();
    GUIStyleState* GetHover();
    RectOffset* GetBorder();
    RectOffset* GetMargin();
    RectOffset* GetPadding();
    Font* get_font();
    void set_font(Font* value);
    int32_t get_fontSize();
    void set_fontSize(int32_t value);
    int32_t get_imagePosition();
    TextAnchor get_alignment();
    void set_alignment(TextAnchor value);
    bool get_wordWrap();
    Vector2 get_contentOffset();
    void set_contentOffset(Vector2 value);
    void set_Internal_clipOffset(Vector2 value);
    float get_fixedWidth();
    float get_fixedHeight();
    bool get_stretchWidth();
    void set_stretchWidth(bool value);
    bool get_stretchHeight();
    void set_stretchHeight(bool value);
    // The native line height rounded to a whole number, halves to the even neighbour.
    float get_lineHeight();
    bool get_isHeightDependantOnWidth();

    void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    // A null content logs an error and draws nothing.
    void Draw(Rect position, GUIContent* content, int32_t controlID, bool on);
    void Draw(Rect position, GUIContent* content, int32_t controlID) { Draw(position, content, controlID, false); }
    // Repaint events only; blinking with the current skin's settings.
    void DrawCursor(Rect position, GUIContent* content, int32_t controlID, int32_t character);
    void DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID, int32_t firstSelectedCharacter,
                               int32_t lastSelectedCharacter, bool drawSelectionAsComposition);
    void DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID, int32_t firstSelectedCharacter,
                               int32_t lastSelectedCharacter)
    {
        DrawWithTextSelection(position, content, controlID, firstSelectedCharacter, lastSelectedCharacter, false);
    }
    Vector2 CalcSize(GUIContent* content);
    float CalcHeight(GUIContent* content, float width);
    void CalcMinMaxWidth(GUIContent* content, float* minWidth, float* maxWidth);
    Vector2 GetCursorPixelPosition(Rect position, GUIContent* content, int32_t cursorStringIndex);
    int32_t GetCursorStringIndex(Rect position, GUIContent* content, Vector2 cursorPixelPosition);
    System::String* ToString() override;

private:
    GUIStyleState* StateWrapper(GUIStyleState*& field, int32_t index);
    RectOffset* OffsetWrapper(RectOffset*& field, int32_t index);
    static Color CursorColor();
};
} // namespace ZentuEngine

#pragma once
// ZentuEngine.GUISkin: the styles the immediate-mode GUI draws with, one font, twenty built-in style
// slots, any number of custom styles and the text-editing settings (GUISettings). A cache from style
// name (letter case ignored) to style is built on the first lookup or when the skin is applied, and
// rebuilt whole by every setter. A name the cache lacks answers the shared error style (red text)
// with a warning, so a missing style shows on screen instead of failing; empty slots (a skin read
// from data with styles missing) are filled with plain styles when the cache is built.
//
// Main thread.
#include <cstdint>

#include "Managed/ZentuEngine/Color.h"
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Dictionary.h"

namespace ZentuEngine
{
class Font;

class GUISettings : public System::Object
{
    ZM_CLASS(GUISettings, System::Object)
public:
    bool m_DoubleClickSelectsWord;
    bool m_TripleClickSelectsLine;
    Color m_CursorColor;
    // Seconds per blink cycle; a negative value means the engine's default.
    float m_CursorFlashSpeed;
    Color m_SelectionColor;

    void ctor();
    bool get_doubleClickSelectsWord() { return m_DoubleClickSelectsWord; }
    bool get_tripleClickSelectsLine() { return m_TripleClickSelectsLine; }
    Color get_cursorColor() { return m_CursorColor; }
    float get_cursorFlashSpeed();
    Color get_selectionColor() { return m_SelectionColor; }
};

// The slots in the order the cache registers them, with their fixed cache names. The scrollbars find
// their thumb and arrow buttons by their own name followed by the suffixes in GUI.h, so those names
// are the scrollbars' names with the suffixes.
// clang-format off
#define ZENTU_GUISKIN_SLOTS(X) \
    X(Box, "box") \
    X(Button, "button") \
    X(Toggle, "toggle") \
    X(Label, "label") \
    X(Window, "window") \
    X(TextField, "textfield") \
    X(TextArea, "textarea") \
    X(HorizontalSlider, "horizontalslider") \
    X(HorizontalSliderThumb, "horizontalsliderthumb") \
    X(VerticalSlider, "verticalslider") \
    X(VerticalSliderThumb, "verticalsliderthumb") \
    X(HorizontalScrollbar, "horizontalscrollbar") \
    X(HorizontalScrollbarThumb, "horizontalscrollbar-thumb") \
    X(HorizontalScrollbarLeftButton, "horizontalscrollbar-left") \
    X(HorizontalScrollbarRightButton, "horizontalscrollbar-right") \
    X(VerticalScrollbar, "verticalscrollbar") \
    X(VerticalScrollbarThumb, "verticalscrollbar-thumb") \
    X(VerticalScrollbarUpButton, "verticalscrollbar-up") \
    X(VerticalScrollbarDownButton, "verticalscrollbar-down") \
    X(ScrollView, "scrollview")
// clang-format on

class GUISkin : public ScriptableObject
{
    ZM_CLASS(GUISkin, ScriptableObject)
public:
    using StyleCache = System::Collections::Generic::Dictionary<System::String*, GUIStyle*>;

    Font* m_Font;
    GUIStyle* m_Box;
    GUIStyle* m_Button;
    GUIStyle* m_Toggle;
    GUIStyle* m_Label;
    GUIStyle* m_TextField;
    GUIStyle* m_TextArea;
    GUIStyle* m_Window;
    GUIStyle* m_HorizontalSlider;
    GUIStyle* m_HorizontalSliderThumb;
    GUIStyle* m_VerticalSlider;
    GUIStyle* m_VerticalSliderThumb;
    GUIStyle* m_HorizontalScrollbar;
    GUIStyle* m_HorizontalScrollbarThumb;
    GUIStyle* m_HorizontalScrollbarLeftButton;
    GUIStyle* m_HorizontalScrollbarRightButton;
    GUIStyle* m_VerticalScrollbar;
    GUIStyle* m_VerticalScrollbarThumb;
    GUIStyle* m_VerticalScrollbarUpButton;
    GUIStyle* m_VerticalScrollbarDownButton;
    GUIStyle* m_ScrollView;
    zm::Array<GUIStyle*>* m_CustomStyles;
    GUISettings* m_Settings;
    // Keys are the names lowered invariantly.
    StyleCache* m_Styles;

    static GUIStyle* ms_Error;
    static GUISkin* current;

    void ctor();
    void OnEnable() { Apply(); }

    Font* get_font() { return m_Font; }
    void set_font(Font* value);
#define ZENTU_GUISKIN_SLOT_ACCESSORS(Name, cacheName)                                                        \
    GUIStyle* Get##Name##Style() { return m_##Name; }                                                        \
    void Set##Name##Style(GUIStyle* value)                                                                   \
    {                                                                                                        \
        m_##Name = value;                                                                                    \
        Apply();                                                                                             \
    }
    ZENTU_GUISKIN_SLOTS(ZENTU_GUISKIN_SLOT_ACCESSORS)
#undef ZENTU_GUISKIN_SLOT_ACCESSORS
    zm::Array<GUIStyle*>* get_customStyles() { return m_CustomStyles; }
    void set_customStyles(zm::Array<GUIStyle*>* value);
    GUISettings* get_settings() { return m_Settings; }

    void Apply();
    // The named style, or null; an error is logged when the skin's engine object is gone.
    GUIStyle* FindStyle(System::String* styleName);
    // The named style, or the error style with a warning naming the style, the skin and the event.
    GUIStyle* GetStyle(System::String* styleName);
    void MakeCurrent();
    // The cache's styles, building the cache first when there is none.
    zm::Array<GUIStyle*>* GetStyles();
    static GUIStyle* GetErrorStyle();

private:
    void BuildStyleCache();
};
} // namespace ZentuEngine

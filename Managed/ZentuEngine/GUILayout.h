#pragma once
// ZentuEngine.GUILayout: the laid-out controls and the layout options. Each control asks
// GUILayoutUtility for its rectangle (recording an entry on the layout event) and draws or reacts
// there through the plain controls of GUI. Areas open a free group placed at a screen rectangle.
//
// Main thread, inside GUI passes.
#include <cstdint>

#include "Managed/ZentuEngine/GUILayoutEntry.h"
#include "Managed/ZentuEngine/Vector.h"

namespace ZentuEngine
{
class GUIContent;
class WindowFunction;

class GUILayout : public System::Object
{
    ZM_CLASS(GUILayout, System::Object)
public:
    static void LabelText(System::String* text, GUILayoutOptions* options);
    static void LabelTextWithStyle(System::String* text, GUIStyle* style, GUILayoutOptions* options);
    static void DoLabel(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static bool ButtonText(System::String* text, GUILayoutOptions* options);
    static bool DoButton(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static bool ToggleText(bool value, System::String* text, GUILayoutOptions* options);
    static bool DoToggle(bool value, GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static float HorizontalScrollbar(float value, float size, float leftValue, float rightValue,
                                     GUILayoutOptions* options);
    static float HorizontalScrollbarWithStyle(float value, float size, float leftValue, float rightValue,
                                              GUIStyle* style, GUILayoutOptions* options);
    // Pixels along the current group's stacking axis; nothing across it.
    static void Space(float pixels);
    static void BeginArea(Rect screenRect);
    static void BeginAreaWithStyle(Rect screenRect, GUIContent* content, GUIStyle* style);
    static void EndArea();
    // A scroll view filling the room the layout gives it, its content laid out at full size inside;
    // the skin's scrollbar and scroll-view styles.
    static Vector2 BeginScrollView(Vector2 scrollPosition, GUILayoutOptions* options);
    static Vector2 BeginScrollViewFull(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                       GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar,
                                       GUIStyle* background, GUILayoutOptions* options);
    static void EndScrollView();
    static GUILayoutOption* WidthOption(float width);
    static GUILayoutOption* HeightOption(float height);
    // A window sized by its laid-out contents: at least the rectangle's size, more when its
    // contents need it. Otherwise as GUI.Window.
    static Rect WindowText(int32_t id, Rect clientRect, WindowFunction* function, System::String* text);
    static Rect WindowWithStyle(int32_t id, Rect clientRect, WindowFunction* function, GUIContent* title,
                                GUIStyle* style);
};
} // namespace ZentuEngine

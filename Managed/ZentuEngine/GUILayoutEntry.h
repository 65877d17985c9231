#pragma once
// ZentuEngine.GUILayoutEntry and GUILayoutOption: one recorded item of automatic layout and one size
// constraint a script passes with a laid-out control. On the layout event every laid-out control adds
// an entry with its size range and style; the layout run gives each entry a rectangle that the later
// events of the same frame read back. Groups and the word-wrapping entry (GUILayoutGroup.h) override
// the virtual operations.
//
// Main thread, inside GUI passes.
#include <cstdint>

#include "Managed/ZentuEngine/Geometry.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class GUIStyle;
class RectOffset;

class GUILayoutOption : public System::Object
{
    ZM_CLASS(GUILayoutOption, System::Object)
public:
    // Kinds 0-7 constrain an entry (fixed, minimum and maximum sizes, stretch flags); 13 is a group's
    // spacing.
    enum Type : int32_t
    {
        fixedWidth = 0,
        fixedHeight = 1,
        minWidth = 2,
        maxWidth = 3,
        minHeight = 4,
        maxHeight = 5,
        stretchWidth = 6,
        stretchHeight = 7,
        spacing = 13,
    };

    int32_t type;
    System::Object* value;

    void Construct(int32_t newType, System::Object* newValue);
};

using GUILayoutOptions = zm::Array<GUILayoutOption*>;

class GUILayoutEntry : public System::Object
{
    ZM_CLASS(GUILayoutEntry, System::Object)
public:
    float minWidth;
    float maxWidth;
    float minHeight;
    float maxHeight;
    Rect rect;
    int32_t stretchWidth;
    int32_t stretchHeight;
    GUIStyle* m_Style;

    // Handed out on the layout and used events, where no real rectangle exists yet.
    static Rect kDummyRect;
    // Steps of indentation of the text form, raised by groups while they write their children.
    static int32_t indent;

    static void StaticInit();
    // A missing style becomes the none style.
    void ConstructWithStyle(float newMinWidth, float newMaxWidth, float newMinHeight, float newMaxHeight,
                            GUIStyle* newStyle);
    // The style is taken as given: a missing one fails with a null reference.
    void ConstructWithOptions(float newMinWidth, float newMaxWidth, float newMinHeight, float newMaxHeight,
                              GUIStyle* newStyle, GUILayoutOptions* options);

    GUIStyle* GetStyle() { return m_Style; }
    void SetStyle(GUIStyle* value);

    virtual RectOffset* GetMargin();
    virtual void CalcWidth() {}
    virtual void CalcHeight() {}
    virtual void SetHorizontal(float x, float width);
    virtual void SetVertical(float y, float height);
    virtual void ApplyStyleSettings(GUIStyle* style);
    virtual void ApplyOptions(GUILayoutOptions* options);
    System::String* ToString() override;

protected:
    // The entry's own line of the text form, without indentation.
    std::string Describe();
    static std::string Indentation();
};
} // namespace ZentuEngine

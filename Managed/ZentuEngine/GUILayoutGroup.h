#pragma once
// ZentuEngine.GUILayoutGroup and GUIWordWrapEntry. A group holds the entries recorded on the layout
// event and stacks them vertically or horizontally: CalcWidth/CalcHeight gather the children's size
// ranges (neighbouring margins overlap, the larger wins), SetHorizontal/SetVertical hand the children
// their rectangles, sharing spare room among stretching children. The later events of the frame walk
// the children again through the cursor (GetNext), in the order they were recorded. A word-wrap entry
// is a control whose height follows the width it was given.
//
// Main thread, inside GUI passes.
#include <cstdint>

#include "Managed/ZentuEngine/GUILayoutEntry.h"
#include "Platform/ManagedRuntime/List.h"

namespace ZentuEngine
{
class GUIContent;

class GUILayoutGroup : public GUILayoutEntry
{
    ZM_CLASS(GUILayoutGroup, GUILayoutEntry)
public:
    System::Collections::Generic::List<GUILayoutEntry*>* entries;
    bool isVertical;
    bool resetCoords;
    float spacing;
    bool isWindow;
    int32_t windowID;
    int32_t m_Cursor;
    int32_t m_StretchableCountX;
    int32_t m_StretchableCountY;
    // Set by height options: CalcWidth keeps the style's padding even without a style; width options
    // set the other flag for CalcHeight.
    bool m_UserSpecifiedWidth;
    bool m_UserSpecifiedHeight;
    float m_ChildMinWidth;
    float m_ChildMaxWidth;
    float m_ChildMinHeight;
    float m_ChildMaxHeight;
    RectOffset* m_Margin;

    void Construct();
    // Back to the state Construct leaves, keeping the child list and margin objects: how a layout
    // cache makes last layout event's groups again instead of new ones.
    virtual void Reconstruct();

    RectOffset* GetMargin() override { return m_Margin; }
    void ApplyStyleSettings(GUIStyle* style) override;
    void ApplyOptions(GUILayoutOptions* options) override;
    void ResetCursor() { m_Cursor = 0; }
    // ArgumentException past the last child.
    GUILayoutEntry* GetNext();
    // The rectangle of the child handed out last; the dummy rectangle and a logged error when there
    // is none.
    Rect GetLast();
    void Add(GUILayoutEntry* entry);
    void CalcWidth() override;
    void CalcHeight() override;
    void SetHorizontal(float x, float width) override;
    void SetVertical(float y, float height) override;
    System::String* ToString() override;

private:
    struct Extents
    {
        float childMin, childMax;
        int32_t nearMin, farMin, stretchable;
    };
    // The children's extents along the axis they are stacked on, margins between them overlapping.
    Extents StackedExtents(bool widths);
    // The children's extents across the stacking axis.
    Extents SideBySideExtents(bool widths);
    void FinishCalc(bool widths, const Extents& extents);
    void Distribute(bool horizontal, float position, float size);
    void PlaceAcross(bool horizontal, float position, float size);
};

class GUIWordWrapEntry : public GUILayoutEntry
{
    ZM_CLASS(GUIWordWrapEntry, GUILayoutEntry)
public:
    GUIContent* m_Content;
    float m_ForcedMinHeight;
    float m_ForcedMaxHeight;

    void Construct(GUIStyle* style, GUIContent* content, GUILayoutOptions* options);
    void CalcWidth() override;
    void CalcHeight() override;
};
} // namespace ZentuEngine

#pragma once
// ZentuEngine.GUILayoutScrollGroup: a vertical group that may be larger than the room it is given.
// Its own size range asks for at most 32 units on a scrolling axis, so a scroll view fits where it is
// put; the children are laid out at their full calculated size (the client size), and the group
// records which scrollbars that needs. GUILayout.BeginScrollView shows the client area through a
// scroll view of the group's rectangle.
//
// Main thread, inside GUI passes.
#include "Managed/ZentuEngine/GUILayoutGroup.h"

namespace ZentuEngine
{
class GUILayoutScrollGroup : public GUILayoutGroup
{
    ZM_CLASS(GUILayoutScrollGroup, GUILayoutGroup)
public:
    float calcMinWidth;
    float calcMaxWidth;
    float calcMinHeight;
    float calcMaxHeight;
    float clientWidth;
    float clientHeight;
    bool allowHorizontalScroll;
    bool allowVerticalScroll;
    bool needsHorizontalScrollbar;
    bool needsVerticalScrollbar;
    GUIStyle* horizontalScrollbar;
    GUIStyle* verticalScrollbar;

    void Construct();
    void Reconstruct() override;

    void CalcWidth() override;
    void SetHorizontal(float x, float width) override;
    void CalcHeight() override;
    void SetVertical(float y, float height) override;

private:
    // The group's size on one axis after the children's, capped for scrolling and the kept sizes
    // restored.
    void FinishScrollingCalc(bool widths, float keptMin, float keptMax);
};
} // namespace ZentuEngine

/*
 * Lays out a vertical group that can outgrow its place by swapping size ranges around the base
 * class's measuring and placing. CalcWidth, SetHorizontal, CalcHeight and SetVertical must run in
 * that order, as each reads what an earlier one left. The calc fields hold the children's full
 * range, while the inherited minimum and maximum hold what the group asks of its parent. A
 * horizontal bar found necessary in SetHorizontal adds to the height in CalcHeight and takes from
 * it in SetVertical.
 */
#include "Managed/ZentuEngine/GUILayoutScrollGroup.h"

#include <algorithm>

#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// A scroll view asks for no more than this on a scrolling axis; the rest is scrolled to.
constexpr float kScrollingMinSize = 32.0f;

// The left margin is the gap beside the bar: 15 wide with a margin of 1 takes 16.
float ScrollbarWidth(GUIStyle* vertical)
{
    return vertical->get_fixedWidth() + float(vertical->GetMargin()->get_left());
}

float ScrollbarHeight(GUIStyle* horizontal)
{
    return horizontal->get_fixedHeight() + float(horizontal->GetMargin()->get_top());
}
} // namespace

void GUILayoutScrollGroup::Construct()
{
    ZM_FRAME();
    GUILayoutGroup::Construct();
}

void GUILayoutScrollGroup::Reconstruct()
{
    // A spare still carries the bar flags and client size of its last use, so they are cleared
    // here.
    ZM_FRAME();
    GUILayoutGroup::Reconstruct();
    calcMinWidth = calcMaxWidth = calcMinHeight = calcMaxHeight = 0.0f;
    clientWidth = clientHeight = 0.0f;
    allowHorizontalScroll = allowVerticalScroll = true;
    needsHorizontalScrollbar = needsVerticalScrollbar = false;
    horizontalScrollbar = verticalScrollbar = GUIStyle::GetNone();
}

void GUILayoutScrollGroup::FinishScrollingCalc(bool widths, float keptMin, float keptMax)
{
    // Zero in a kept size means none was set: children needing 200 make the group ask for 32, but
    // a kept minimum of 150 makes it ask for 150.
    float& minSize = widths ? minWidth : minHeight;
    float& maxSize = widths ? maxWidth : maxHeight;
    int32_t& stretch = widths ? stretchWidth : stretchHeight;
    minSize = std::min(minSize, kScrollingMinSize);
    if (keptMin != 0.0f)
        minSize = keptMin;
    if (keptMax != 0.0f)
    {
        maxSize = keptMax;
        stretch = 0;
    }
}

void GUILayoutScrollGroup::CalcWidth()
{
    ZM_FRAME();
    const float keptMin = minWidth;
    const float keptMax = maxWidth;
    if (allowHorizontalScroll)
        minWidth = maxWidth = 0.0f;
    GUILayoutGroup::CalcWidth();
    calcMinWidth = minWidth;
    calcMaxWidth = maxWidth;
    if (allowHorizontalScroll)
        FinishScrollingCalc(true, keptMin, keptMax);
}

void GUILayoutScrollGroup::SetHorizontal(float x, float width)
{
    ZM_FRAME();
    float client = width;
    if (needsVerticalScrollbar)
        client -= ScrollbarWidth(verticalScrollbar);
    // At width 300 with a 16 wide vertical bar the client gets 284; children needing 400 turn the
    // horizontal bar on and get 400, while the rectangle stays 300.
    needsHorizontalScrollbar = allowHorizontalScroll && client < calcMinWidth;
    if (needsHorizontalScrollbar)
        client = calcMinWidth;
    if (allowHorizontalScroll)
    {
        minWidth = calcMinWidth;
        maxWidth = calcMaxWidth;
    }
    GUILayoutGroup::SetHorizontal(x, client);
    rect.m_Width = width;
    clientWidth = client;
}

void GUILayoutScrollGroup::CalcHeight()
{
    ZM_FRAME();
    const float keptMin = minHeight;
    const float keptMax = maxHeight;
    if (allowVerticalScroll)
        minHeight = maxHeight = 0.0f;
    GUILayoutGroup::CalcHeight();
    // Taken before the bar is added, because SetVertical compares it with a height that already
    // has the bar taken off.
    calcMinHeight = minHeight;
    calcMaxHeight = maxHeight;
    if (needsHorizontalScrollbar)
    {
        const float bar = ScrollbarHeight(horizontalScrollbar);
        minHeight += bar;
        maxHeight += bar;
    }
    if (allowVerticalScroll)
        FinishScrollingCalc(false, keptMin, keptMax);
}

void GUILayoutScrollGroup::SetVertical(float y, float height)
{
    ZM_FRAME();
    float client = height;
    if (needsHorizontalScrollbar)
        client -= ScrollbarHeight(horizontalScrollbar);
    if (!allowVerticalScroll || client >= calcMinHeight)
    {
        if (allowVerticalScroll)
        {
            minHeight = calcMinHeight;
            maxHeight = calcMaxHeight;
        }
        GUILayoutGroup::SetVertical(y, client);
        rect.m_Height = height;
        clientHeight = client;
        return;
    }
    if (!needsHorizontalScrollbar && !needsVerticalScrollbar)
    {
        // The vertical bar takes its width from the children: lay them out across again, narrower.
        needsVerticalScrollbar = true;
        // Heights can follow the width, so CalcHeight runs again after the narrower pass. In a 300
        // wide group a 16 wide bar leaves the children 284, or 290 if that is their minimum.
        const float keptWidth = rect.m_Width;
        clientWidth = std::max(keptWidth - ScrollbarWidth(verticalScrollbar), calcMinWidth);
        GUILayoutGroup::SetHorizontal(rect.m_XMin, clientWidth);
        CalcHeight();
        rect.m_Width = keptWidth;
    }
    // The children's range stands in only while they are placed. The rectangle then keeps the
    // height given, so clientHeight exceeds the visible part.
    const float keptMin = minHeight;
    const float keptMax = maxHeight;
    minHeight = calcMinHeight;
    maxHeight = calcMaxHeight;
    GUILayoutGroup::SetVertical(y, calcMinHeight);
    minHeight = keptMin;
    maxHeight = keptMax;
    rect.m_Height = height;
    clientHeight = calcMinHeight;
}

ZM_BEGIN_CLASS(GUILayoutScrollGroup, ZentuEngineImage, "ZentuEngine", "GUILayoutScrollGroup")
    ZM_FIELD(calcMinWidth, zm::FieldAttr::Assembly)
    ZM_FIELD(calcMaxWidth, zm::FieldAttr::Assembly)
    ZM_FIELD(calcMinHeight, zm::FieldAttr::Assembly)
    ZM_FIELD(calcMaxHeight, zm::FieldAttr::Assembly)
    ZM_FIELD(clientWidth, zm::FieldAttr::Assembly)
    ZM_FIELD(clientHeight, zm::FieldAttr::Assembly)
    ZM_FIELD(allowHorizontalScroll, zm::FieldAttr::Assembly)
    ZM_FIELD(allowVerticalScroll, zm::FieldAttr::Assembly)
    ZM_FIELD(needsHorizontalScrollbar, zm::FieldAttr::Assembly)
    ZM_FIELD(needsVerticalScrollbar, zm::FieldAttr::Assembly)
    ZM_FIELD(horizontalScrollbar, zm::FieldAttr::Assembly)
    ZM_FIELD(verticalScrollbar, zm::FieldAttr::Assembly)
    ZM_CTOR(Construct)
    ZM_METHOD(CalcWidth, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(SetHorizontal, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(CalcHeight, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(SetVertical, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()
} // namespace ZentuEngine

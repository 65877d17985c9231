/*
 * Lays out nested groups in passes that depend on each other: CalcWidth, SetHorizontal,
 * CalcHeight, then SetVertical. The Calc passes work upwards, merging the children's size ranges,
 * margins and stretch counts into the group's own; the Set passes work downwards, dividing the
 * size a group receives among its children. Totals saved by a Calc pass are what Distribute reads
 * on the same axis. Heights come last because wrapped text needs its final width first. Most
 * helpers take a flag for the axis, so one body serves both directions. Outside the layout run, a
 * cursor hands the entries back in the order they were added.
 */
#include "Managed/ZentuEngine/GUILayoutGroup.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUILayoutUtility.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/Mathf.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// One axis of an entry: widths with left and right margins, or heights with top and bottom.
float MinOf(GUILayoutEntry* entry, bool widths)
{
    return widths ? entry->minWidth : entry->minHeight;
}
float MaxOf(GUILayoutEntry* entry, bool widths)
{
    return widths ? entry->maxWidth : entry->maxHeight;
}
int32_t StretchOf(GUILayoutEntry* entry, bool widths)
{
    return widths ? entry->stretchWidth : entry->stretchHeight;
}
int32_t NearOf(RectOffset* offset, bool widths)
{
    return widths ? offset->get_left() : offset->get_top();
}
int32_t FarOf(RectOffset* offset, bool widths)
{
    return widths ? offset->get_right() : offset->get_bottom();
}
// The setters are virtual, so giving a nested group its size here also places that group's
// children.
void SetAlong(GUILayoutEntry* entry, bool horizontal, float position, float size)
{
    if (horizontal)
        entry->SetHorizontal(position, size);
    else
        entry->SetVertical(position, size);
}
// A spacer is known by the identity of its style object. An entry with an equal but separate style
// would count as a normal control, with margins and spacing.
bool IsSpacer(GUILayoutEntry* entry)
{
    return entry->GetStyle() == GUILayoutUtility::GetSpaceStyle();
}
} // namespace

// The list and the margin must exist before Reconstruct, which clears the list and, by way of
// ConstructWithStyle, writes into the margin. Later calls of Reconstruct reuse both objects.
void GUILayoutGroup::Construct()
{
    ZM_FRAME();
    auto* children = zm::New<System::Collections::Generic::List<GUILayoutEntry*>>();
    children->ctor();
    entries = children;
    RectOffset* margin = zm::New<RectOffset>();
    margin->ctor();
    m_Margin = margin;
    Reconstruct();
}

void GUILayoutGroup::Reconstruct()
{
    ZM_FRAME();
    entries->Clear();
    rect = {};
    isVertical = true;
    resetCoords = false;
    spacing = 0.0f;
    isWindow = false;
    windowID = -1;
    m_Cursor = 0;
    // These counts, and the child sizes below, hold until CalcWidth and CalcHeight replace them.
    // In an empty group they remain, since both return early, but Distribute then has no children
    // to apply them to.
    m_StretchableCountX = m_StretchableCountY = 100;
    m_UserSpecifiedWidth = m_UserSpecifiedHeight = false;
    m_ChildMinWidth = m_ChildMaxWidth = m_ChildMinHeight = m_ChildMaxHeight = 100.0f;
    // Resets the inherited sizes, style and stretch counts, and through ApplyStyleSettings the
    // margin. It does not touch the rectangle, which is why that is cleared above.
    ConstructWithStyle(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::GetNone());
}

// Copies the four numbers instead of keeping the style's object, because FinishCalc overwrites the
// margin of an unstyled group and must not change the style along with it.
void GUILayoutGroup::ApplyStyleSettings(GUIStyle* style)
{
    ZM_FRAME();
    GUILayoutEntry::ApplyStyleSettings(style);
    RectOffset* margin = style->GetMargin();
    m_Margin->set_left(margin->get_left());
    m_Margin->set_right(margin->get_right());
    m_Margin->set_top(margin->get_top());
    m_Margin->set_bottom(margin->get_bottom());
}

void GUILayoutGroup::ApplyOptions(GUILayoutOptions* options)
{
    ZM_FRAME();
    if (options == nullptr)
        return;
    GUILayoutEntry::ApplyOptions(options);
    for (int32_t i = 0; i < options->Length(); ++i)
    {
        GUILayoutOption* option = zm::NotNull((*options)[i]);
        switch (option->type)
        {
        case GUILayoutOption::fixedWidth:
        case GUILayoutOption::minWidth:
        case GUILayoutOption::maxWidth:
            m_UserSpecifiedHeight = true;
            break;
        case GUILayoutOption::fixedHeight:
        case GUILayoutOption::minHeight:
        case GUILayoutOption::maxHeight:
            m_UserSpecifiedWidth = true;
            break;
        // Spacing is boxed as an int32_t, unlike the sizes, which are floats.
        case GUILayoutOption::spacing:
            spacing = float(zm::Unbox<int32_t>(option->value));
            break;
        default:
            break;
        }
    }
}

// Hands out entries in the order they were added, so the cursor must be back at 0 when an event
// begins. It moves on success alone: in a group of 3, the fourth call raises the exception and
// leaves the cursor at 3.
GUILayoutEntry* GUILayoutGroup::GetNext()
{
    ZM_FRAME();
    const int32_t count = entries->get_Count();
    if (m_Cursor < count)
        return entries->get_Item(m_Cursor++);
    zm::RaiseException("System", "ArgumentException",
                       "Getting control %d's position in a group with only %d controls when doing event type %d. "
                       "A GUI method must make the same layout calls on every event of a frame.",
                       m_Cursor, count, int32_t(Event::GetCurrent()->get_rawType()));
}

// Reads the entry handed out last without moving the cursor: after two calls of GetNext the cursor
// is 2 and the entry is number 1. Misuse is logged and answered with the dummy rectangle, where
// GetNext would raise an exception.
Rect GUILayoutGroup::GetLast()
{
    ZM_FRAME();
    const int32_t count = entries->get_Count();
    if (m_Cursor == 0)
    {
        Debug::LogError(zm::NewString("GetLast was called before any control of the group was handed out."));
        return kDummyRect;
    }
    if (m_Cursor <= count)
        return entries->get_Item(m_Cursor - 1)->rect;
    const std::string text = "Getting control " + std::to_string(m_Cursor) + "'s position in a group with only " +
                             std::to_string(count) + " controls when doing event type " +
                             std::to_string(int32_t(Event::GetCurrent()->get_type()));
    Debug::LogError(zm::NewString(text.c_str()));
    return kDummyRect;
}

void GUILayoutGroup::Add(GUILayoutEntry* entry)
{
    ZM_FRAME();
    entries->Add(entry);
}

// Adds up the children along the stacking axis. Neighbouring margins overlap, so the larger one
// makes the gap. Two children of minimum 50 with margins of 4 and a spacing of 2 give 52 + 56 - 2
// = 106, with the outer margins of 4 reported apart in nearMin and farMin.
GUILayoutGroup::Extents GUILayoutGroup::StackedExtents(bool widths)
{
    Extents extents{0.0f, 0.0f, 0, 0, 0};
    int32_t lastMargin = 0;
    bool firstNonSpacer = true;
    for (int32_t i = 0; i < entries->get_Count(); ++i)
    {
        GUILayoutEntry* child = entries->get_Item(i);
        RectOffset* margin = child->GetMargin();
        // The near margin is taken from the first child, even if that is a spacer. The far one
        // comes from the last child that is not a spacer.
        if (i == 0)
            extents.nearMin = NearOf(margin, widths);
        // A spacer adds its bare size and leaves lastMargin alone, so the margins of the controls
        // on either side still overlap across it: margins of 4 around a space of 10 make a gap of
        // 14.
        if (IsSpacer(child))
        {
            extents.childMin += MinOf(child, widths);
            extents.childMax += MaxOf(child, widths);
        }
        else
        {
            const int32_t gap = firstNonSpacer ? 0 : std::max(lastMargin, NearOf(margin, widths));
            extents.childMin += MinOf(child, widths) + spacing + float(gap);
            extents.childMax += MaxOf(child, widths) + spacing + float(gap);
            lastMargin = FarOf(margin, widths);
            firstNonSpacer = false;
        }
        extents.stretchable += StretchOf(child, widths);
    }
    // Each normal child added one spacing, which is one more than the number of gaps between them.
    extents.childMin -= spacing;
    extents.childMax -= spacing;
    extents.farMin = lastMargin;
    return extents;
}

// Finds the room needed across the stacking axis, where the largest child decides. For widths of
// 100 with margins of 4 and 80 with margins of 10, the sums are 108 and 100. The smallest margins,
// 4 and 4, then come off again, which leaves 100.
GUILayoutGroup::Extents GUILayoutGroup::SideBySideExtents(bool widths)
{
    Extents extents{0.0f, 0.0f, 0, 0, 0};
    bool firstNonSpacer = true;
    for (int32_t i = 0; i < entries->get_Count(); ++i)
    {
        GUILayoutEntry* child = entries->get_Item(i);
        RectOffset* margin = child->GetMargin();
        // Counted before spacers are skipped, so a spacer's stretch count across the axis still
        // reaches the group.
        extents.stretchable += StretchOf(child, widths);
        if (IsSpacer(child))
            continue;
        const int32_t nearMargin = NearOf(margin, widths);
        const int32_t farMargin = FarOf(margin, widths);
        // The first normal child sets the value outright, because the initial 0 would otherwise
        // win every comparison with a positive margin.
        extents.nearMin = firstNonSpacer ? nearMargin : std::min(extents.nearMin, nearMargin);
        extents.farMin = firstNonSpacer ? farMargin : std::min(extents.farMin, farMargin);
        firstNonSpacer = false;
        // Across the stack, widths include the children's margins; heights do not.
        const float margins = widths ? float(nearMargin + farMargin) : 0.0f;
        extents.childMin = std::max(extents.childMin, MinOf(child, widths) + margins);
        extents.childMax = std::max(extents.childMax, MaxOf(child, widths) + margins);
    }
    // FinishCalc puts these outer margins back, as padding or as the group's own margin, so
    // leaving them in would count them twice.
    if (widths)
    {
        extents.childMin -= float(extents.nearMin + extents.farMin);
        extents.childMax -= float(extents.nearMin + extents.farMin);
    }
    return extents;
}

// Turns the children's totals into the group's own range on one axis. In order of strength, the
// style's fixed size comes first, then the minimum the contents need, then a maximum given by
// options.
void GUILayoutGroup::FinishCalc(bool widths, const Extents& extents)
{
    GUIStyle* style = GetStyle();
    RectOffset* padding = style->GetPadding();
    const bool userSpecified = widths ? m_UserSpecifiedWidth : m_UserSpecifiedHeight;
    int32_t nearPad = 0;
    int32_t farPad = 0;
    if (style != GUIStyle::GetNone() || userSpecified)
    {
        // Padding and the children's outer margins overlap instead of adding up: a padding of 6
        // and a margin of 4 give 6.
        nearPad = std::max(NearOf(padding, widths), extents.nearMin);
        farPad = std::max(FarOf(padding, widths), extents.farMin);
    }
    else if (widths)
    {
        // Without a style the children's outer margins become the group's own.
        m_Margin->set_left(extents.nearMin);
        m_Margin->set_right(extents.farMin);
    }
    else
    {
        m_Margin->set_top(extents.nearMin);
        m_Margin->set_bottom(extents.farMin);
    }
    float& minSize = widths ? minWidth : minHeight;
    float& maxSize = widths ? maxWidth : maxHeight;
    int32_t& stretch = widths ? stretchWidth : stretchHeight;
    const float pads = float(nearPad + farPad);
    minSize = std::max(minSize, extents.childMin + pads);
    // Here 0 means that no maximum was given. The result goes into the same field, so a second
    // calculation without a Reconstruct in between would take a nonzero result for a given maximum
    // and clear the stretch count.
    if (maxSize == 0.0f)
    {
        const bool styleStretches = widths ? style->get_stretchWidth() : style->get_stretchHeight();
        // Adds to the count already set by the style or the options, so the group's weight grows
        // with the number of stretching children.
        stretch += extents.stretchable + (styleStretches ? 1 : 0);
        maxSize = extents.childMax + pads;
    }
    else
    {
        stretch = 0;
    }
    // Contents win over a maximum that is too small: a maximum of 100 with a needed 130 makes both
    // limits 130.
    maxSize = std::max(maxSize, minSize);
    const float fixedSize = widths ? style->get_fixedWidth() : style->get_fixedHeight();
    if (fixedSize != 0.0f)
    {
        minSize = maxSize = fixedSize;
        stretch = 0;
    }
}

void GUILayoutGroup::CalcWidth()
{
    ZM_FRAME();
    // With no children the group is as wide as its padding. This also replaces any width set by
    // options.
    if (entries->get_Count() == 0)
    {
        minWidth = maxWidth = float(GetStyle()->GetPadding()->get_horizontal());
        return;
    }
    // Children go first, because a nested group's range is known only after its own calculation.
    for (int32_t i = 0; i < entries->get_Count(); ++i)
        entries->get_Item(i)->CalcWidth();
    // A vertical group stacks heights, so its widths lie across the stack and the widest child
    // decides; a horizontal group adds its widths up.
    const Extents extents = isVertical ? SideBySideExtents(true) : StackedExtents(true);
    m_ChildMinWidth = extents.childMin;
    m_ChildMaxWidth = extents.childMax;
    m_StretchableCountX = extents.stretchable;
    FinishCalc(true, extents);
}

// Must run after SetHorizontal, since a word-wrapping child measures its text at the width it was
// given there.
void GUILayoutGroup::CalcHeight()
{
    ZM_FRAME();
    if (entries->get_Count() == 0)
    {
        minHeight = maxHeight = float(GetStyle()->GetPadding()->get_vertical());
        return;
    }
    for (int32_t i = 0; i < entries->get_Count(); ++i)
        entries->get_Item(i)->CalcHeight();
    const Extents extents = isVertical ? StackedExtents(false) : SideBySideExtents(false);
    m_ChildMinHeight = extents.childMin;
    m_ChildMaxHeight = extents.childMax;
    m_StretchableCountY = extents.stretchable;
    FinishCalc(false, extents);
}

// Children side by side across the axis: each gets the whole size less its margins or the padding.
void GUILayoutGroup::PlaceAcross(bool horizontal, float position, float size)
{
    GUIStyle* style = GetStyle();
    RectOffset* padding = style->GetPadding();
    const bool plain = style == GUIStyle::GetNone();
    // An unstyled group has passed its children's outer margins on to m_Margin. This widens the
    // area by that margin so that each child's own can be taken off instead. With a group margin
    // of 4, position 14 and size 100, the base is 10 and 108; a child with margins of 10 then gets
    // position 20 and size 88.
    const float basePosition = position - float(NearOf(m_Margin, horizontal));
    const float baseSize = size + float(NearOf(m_Margin, horizontal) + FarOf(m_Margin, horizontal));
    for (int32_t i = 0; i < entries->get_Count(); ++i)
    {
        GUILayoutEntry* child = entries->get_Item(i);
        RectOffset* margin = child->GetMargin();
        float childPosition;
        float childSize;
        if (plain)
        {
            childPosition = basePosition + float(NearOf(margin, horizontal));
            childSize = baseSize - float(NearOf(margin, horizontal) + FarOf(margin, horizontal));
        }
        else
        {
            // Margin and padding overlap here as in FinishCalc, but child by child, so one with a
            // wide margin is set in further than the others.
            const int32_t nearSide = std::max(NearOf(margin, horizontal), NearOf(padding, horizontal));
            const int32_t farSide = std::max(FarOf(margin, horizontal), FarOf(padding, horizontal));
            childPosition = position + float(nearSide);
            childSize = size - float(farSide) - float(nearSide);
        }
        // A child that does not stretch is held to its own range, and its minimum may reach past
        // the group's edge. A stretching child takes the full size, whatever its maximum.
        if (StretchOf(child, horizontal) == 0)
            childSize = Mathf::Clamp(childSize, MinOf(child, horizontal), MaxOf(child, horizontal));
        SetAlong(child, horizontal, childPosition, childSize);
    }
}

// Children stacked along the axis: each between its minimum and maximum by the same fraction, spare
// room shared by the stretching ones. Positions round halves to even; the running position does not.
void GUILayoutGroup::Distribute(bool horizontal, float position, float size)
{
    GUIStyle* style = GetStyle();
    const int32_t count = entries->get_Count();
    // An unstyled group needs no inset, because its outer margins already lie outside the
    // rectangle it was given.
    if (style != GUIStyle::GetNone())
    {
        RectOffset* padding = style->GetPadding();
        int32_t nearSide = NearOf(padding, horizontal);
        int32_t farSide = FarOf(padding, horizontal);
        if (count > 0)
        {
            // Uses the same larger-of-two rule as FinishCalc, so the room taken off here matches
            // the room that was added there.
            nearSide = std::max(nearSide, NearOf(entries->get_Item(0)->GetMargin(), horizontal));
            farSide = std::max(farSide, FarOf(entries->get_Item(count - 1)->GetMargin(), horizontal));
        }
        position += float(nearSide);
        size -= float(farSide + nearSide);
    }
    const float childMin = horizontal ? m_ChildMinWidth : m_ChildMinHeight;
    const float childMax = horizontal ? m_ChildMaxWidth : m_ChildMaxHeight;
    const int32_t stretchable = horizontal ? m_StretchableCountX : m_StretchableCountY;
    const float cell = size - spacing * float(count - 1);
    // The fraction of the way from smallest to largest. Without spacing, totals of 100 and 200 in
    // a cell of 150 give 0.5, and a child ranging from 40 to 80 gets 60. Equal totals would divide
    // by zero, and 0 serves as well there.
    const float t = childMin == childMax ? 0.0f : Mathf::Clamp01((cell - childMin) / (childMax - childMin));
    // Room beyond the largest total is split by stretch count: a cell of 300 with a total of 200
    // and a count of 2 gives 50 for each unit.
    const float perStretch = cell > childMax && stretchable > 0 ? (cell - childMax) / float(stretchable) : 0.0f;
    int32_t lastMargin = 0;
    bool firstNonSpacer = true;
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutEntry* child = entries->get_Item(i);
        float childSize = MinOf(child, horizontal) + (MaxOf(child, horizontal) - MinOf(child, horizontal)) * t;
        // Follows the margin rule of StackedExtents, spacers included. The two must change
        // together, or the children would no longer fill the calculated size.
        if (!IsSpacer(child))
        {
            RectOffset* margin = child->GetMargin();
            position += float(firstNonSpacer ? 0 : std::max(lastMargin, NearOf(margin, horizontal)));
            lastMargin = FarOf(margin, horizontal);
            firstNonSpacer = false;
        }
        childSize += perStretch * float(StretchOf(child, horizontal));
        // Only the values handed to the child are rounded. The running position keeps its fraction
        // so that errors do not build up: children of 33.4 without gaps start at 0, 33 and 67, not
        // at 0, 33 and 66.
        SetAlong(child, horizontal, std::nearbyint(position), std::nearbyint(childSize));
        position += childSize + spacing;
    }
}

void GUILayoutGroup::SetHorizontal(float x, float width)
{
    ZM_FRAME();
    GUILayoutEntry::SetHorizontal(x, width);
    // The group's own rectangle has already stored the real position; from here on 0 affects the
    // children alone.
    if (resetCoords)
        x = 0.0f;
    if (isVertical)
        PlaceAcross(true, x, width);
    else
        Distribute(true, x, width);
}

// Mirrors SetHorizontal with the roles swapped: a vertical group now distributes along its stack,
// using the child heights saved by CalcHeight.
void GUILayoutGroup::SetVertical(float y, float height)
{
    ZM_FRAME();
    GUILayoutEntry::SetVertical(y, height);
    if (entries->get_Count() == 0)
        return;
    if (resetCoords)
        y = 0.0f;
    if (isVertical)
        Distribute(false, y, height);
    else
        PlaceAcross(false, y, height);
}

System::String* GUILayoutGroup::ToString()
{
    ZM_FRAME();
    std::string text = Indentation() + Describe() + " [child min height " + std::to_string(m_ChildMinHeight) + "] {\n";
    // The static indent is how children learn their depth, so it must be lowered by the same
    // amount before returning. The closing brace is written first and so lines up with the
    // children.
    indent += 4;
    for (int32_t i = 0; i < entries->get_Count(); ++i)
        text += zm::ToUTF8(entries->get_Item(i)->ToString()) + "\n";
    text += Indentation() + "}";
    indent -= 4;
    return zm::NewString(text.c_str());
}

void GUIWordWrapEntry::Construct(GUIStyle* style, GUIContent* content, GUILayoutOptions* options)
{
    ZM_FRAME();
    // Sizes of 0 mark what is still to be measured; the options applied below may replace them.
    ConstructWithStyle(0.0f, 0.0f, 0.0f, 0.0f, style);
    if (m_Content == nullptr)
    {
        GUIContent* copy = zm::New<GUIContent>();
        copy->ConstructCopy(content);
        m_Content = copy;
    }
    else
    {
        // A recycled entry copies into the content it already owns, without the empty texts the copy
        // constructor would make first.
        zm::NotNull(content);
        m_Content->m_Text = content->m_Text;
        m_Content->m_Image = content->m_Image;
        m_Content->m_Tooltip = content->m_Tooltip;
    }
    ApplyOptions(options);
    // CalcHeight overwrites minHeight and maxHeight, so the heights set by options are kept apart.
    // They must be read after ApplyOptions, and 0 means that the text decides.
    m_ForcedMinHeight = minHeight;
    m_ForcedMaxHeight = maxHeight;
}

// Measures just the limits that are still 0. With a maximum of 200 from options, the minimum comes
// from the content and the maximum stays at 200. If both are set, no measuring is done.
void GUIWordWrapEntry::CalcWidth()
{
    ZM_FRAME();
    if (minWidth != 0.0f && maxWidth != 0.0f)
        return;
    float contentMin = 0.0f;
    float contentMax = 0.0f;
    GetStyle()->CalcMinMaxWidth(m_Content, &contentMin, &contentMax);
    if (minWidth == 0.0f)
        minWidth = contentMin;
    if (maxWidth == 0.0f)
        maxWidth = contentMax;
}

// Measures the text at the width SetHorizontal stored. It tests the kept heights, not the current
// ones, so a new width leads to a new measurement. A kept minimum of 40 and a text height of 60
// give a range of 40 to 60.
void GUIWordWrapEntry::CalcHeight()
{
    ZM_FRAME();
    if (m_ForcedMinHeight != 0.0f && m_ForcedMaxHeight != 0.0f)
        return;
    const float height = GetStyle()->CalcHeight(m_Content, rect.GetWidth());
    minHeight = m_ForcedMinHeight != 0.0f ? m_ForcedMinHeight : height;
    maxHeight = m_ForcedMaxHeight != 0.0f ? m_ForcedMaxHeight : height;
}

// Reconstruct and the axis helpers such as FinishCalc and Distribute are left out of this table,
// which lists the fields, the constructor, the cursor methods and the overrides of GUILayoutEntry.
ZM_BEGIN_CLASS(GUILayoutGroup, ZentuEngineImage, "ZentuEngine", "GUILayoutGroup")
    ZM_FIELD(entries, zm::FieldAttr::Public)
    ZM_FIELD(isVertical, zm::FieldAttr::Public)
    ZM_FIELD(resetCoords, zm::FieldAttr::Public)
    ZM_FIELD(spacing, zm::FieldAttr::Public)
    ZM_FIELD(isWindow, zm::FieldAttr::Public)
    ZM_FIELD(windowID, zm::FieldAttr::Public)
    ZM_FIELD(m_Cursor, zm::FieldAttr::Private)
    ZM_FIELD(m_StretchableCountX, zm::FieldAttr::Family)
    ZM_FIELD(m_StretchableCountY, zm::FieldAttr::Family)
    ZM_FIELD(m_UserSpecifiedWidth, zm::FieldAttr::Family)
    ZM_FIELD(m_UserSpecifiedHeight, zm::FieldAttr::Family)
    ZM_FIELD(m_ChildMinWidth, zm::FieldAttr::Family)
    ZM_FIELD(m_ChildMaxWidth, zm::FieldAttr::Family)
    ZM_FIELD(m_ChildMinHeight, zm::FieldAttr::Family)
    ZM_FIELD(m_ChildMaxHeight, zm::FieldAttr::Family)
    ZM_FIELD(m_Margin, zm::FieldAttr::Private)
    ZM_CTOR(Construct)
    ZM_METHOD(GetMargin, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(ApplyStyleSettings, zm::MethodAttr::Family | zm::MethodAttr::Virtual)
    ZM_METHOD(ApplyOptions, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(ResetCursor, zm::MethodAttr::Public)
    ZM_METHOD(GetNext, zm::MethodAttr::Public)
    ZM_METHOD(GetLast, zm::MethodAttr::Public)
    ZM_METHOD(Add, zm::MethodAttr::Public)
    ZM_METHOD(CalcWidth, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(CalcHeight, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(SetHorizontal, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(SetVertical, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GUIWordWrapEntry, ZentuEngineImage, "ZentuEngine", "GUIWordWrapEntry")
    ZM_TYPE_ATTRIBUTES(zm::TypeAttr::Sealed)
    ZM_FIELD(m_Content, zm::FieldAttr::Private)
    ZM_FIELD(m_ForcedMinHeight, zm::FieldAttr::Private)
    ZM_FIELD(m_ForcedMaxHeight, zm::FieldAttr::Private)
    ZM_CTOR(Construct)
    ZM_METHOD(CalcWidth, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(CalcHeight, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()
} // namespace ZentuEngine

/*
 * Keeps the size range, stretch counts, style and rectangle of one layout item, and applies the
 * rules by which styles and options change them. Construction goes from sizes to style to options,
 * so each step can override the one before. Size calculation is empty in the base entry and
 * placement merely stores the result, which leaves the real work to the overrides in groups and
 * word-wrapping entries. The static indent is shared by the text form of nested entries.
 */
#include "Managed/ZentuEngine/GUILayoutEntry.h"

#include <cstdio>
#include <string>

#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
// The value stays boxed until ApplyOptions reads it, so a value that does not fit its kind shows
// up there and not here.
void GUILayoutOption::Construct(int32_t newType, System::Object* newValue)
{
    type = newType;
    value = newValue;
}

Rect GUILayoutEntry::kDummyRect;
int32_t GUILayoutEntry::indent;

void GUILayoutEntry::StaticInit()
{
    kDummyRect = {0.0f, 0.0f, 1.0f, 1.0f};
    indent = 0;
}

// Reaches the virtual ApplyStyleSettings through SetStyle, so a subclass must already own whatever
// its override writes to. GUILayoutGroup creates its margin object before coming here for that
// reason.
void GUILayoutEntry::ConstructWithStyle(float newMinWidth, float newMaxWidth, float newMinHeight, float newMaxHeight,
                                        GUIStyle* newStyle)
{
    ZM_FRAME();
    zm::EnsureClassConstructed(StaticClass());
    m_Style = GUIStyle::GetNone();
    minWidth = newMinWidth;
    maxWidth = newMaxWidth;
    minHeight = newMinHeight;
    maxHeight = newMaxHeight;
    SetStyle(newStyle != nullptr ? newStyle : GUIStyle::GetNone());
}

void GUILayoutEntry::ConstructWithOptions(float newMinWidth, float newMaxWidth, float newMinHeight,
                                          float newMaxHeight, GUIStyle* newStyle, GUILayoutOptions* options)
{
    ZM_FRAME();
    zm::EnsureClassConstructed(StaticClass());
    m_Style = GUIStyle::GetNone();
    minWidth = newMinWidth;
    maxWidth = newMaxWidth;
    minHeight = newMinHeight;
    maxHeight = newMaxHeight;
    SetStyle(newStyle);
    // Options come after the style so that they win: a stretching style sets stretchWidth to 1,
    // and a fixed width of 120 then sets it to 0 and both widths to 120.
    ApplyOptions(options);
}

// Recalculates both stretch counts from the style, so stretch settings from options applied
// earlier are lost, while the sizes stay.
void GUILayoutEntry::SetStyle(GUIStyle* value)
{
    m_Style = value;
    ApplyStyleSettings(value);
}

RectOffset* GUILayoutEntry::GetMargin()
{
    ZM_FRAME();
    return zm::NotNull(m_Style)->GetMargin();
}

// Sets just the horizontal half of the rectangle. The axes are separate because a word-wrapping
// entry needs its final width before its height can be calculated.
void GUILayoutEntry::SetHorizontal(float x, float width)
{
    rect.SetX(x);
    rect.SetWidth(width);
}

void GUILayoutEntry::SetVertical(float y, float height)
{
    rect.SetY(y);
    rect.SetHeight(height);
}

// A fixed size in the style beats its stretch flag on the same axis: fixedWidth 80 with stretching
// on gives stretchWidth 0, while fixedWidth 0 with stretching on gives 1.
void GUILayoutEntry::ApplyStyleSettings(GUIStyle* style)
{
    ZM_FRAME();
    zm::NotNull(style);
    stretchWidth = style->get_fixedWidth() == 0.0f && style->get_stretchWidth() ? 1 : 0;
    stretchHeight = style->get_fixedHeight() == 0.0f && style->get_stretchHeight() ? 1 : 0;
    m_Style = style;
}

// Options take effect in array order, and a later one wins a conflict. Starting from sizes of 0,
// minWidth 200 followed by maxWidth 150 leaves both at 150; the reverse order leaves both at 200.
void GUILayoutEntry::ApplyOptions(GUILayoutOptions* options)
{
    ZM_FRAME();
    // A null array means no options, but a null element inside the array fails in the loop.
    if (options == nullptr)
        return;
    for (int32_t i = 0; i < options->Length(); ++i)
    {
        GUILayoutOption* option = zm::NotNull((*options)[i]);
        switch (option->type)
        {
        case GUILayoutOption::fixedWidth:
            minWidth = maxWidth = zm::Unbox<float>(option->value);
            stretchWidth = 0;
            break;
        case GUILayoutOption::fixedHeight:
            minHeight = maxHeight = zm::Unbox<float>(option->value);
            stretchHeight = 0;
            break;
        // Raises the maximum when needed: with both widths at 0, a minimum of 50 sets both to 50.
        // The stretch count is left alone, unlike with a maximum.
        case GUILayoutOption::minWidth:
            minWidth = zm::Unbox<float>(option->value);
            if (minWidth > maxWidth)
                maxWidth = minWidth;
            break;
        case GUILayoutOption::maxWidth:
            maxWidth = zm::Unbox<float>(option->value);
            if (maxWidth < minWidth)
                minWidth = maxWidth;
            // Distribute adds the stretch share on top of the maximum, so a count left on would
            // let the entry outgrow its limit.
            stretchWidth = 0;
            break;
        case GUILayoutOption::minHeight:
            minHeight = zm::Unbox<float>(option->value);
            if (minHeight > maxHeight)
                maxHeight = minHeight;
            break;
        case GUILayoutOption::maxHeight:
            maxHeight = zm::Unbox<float>(option->value);
            if (maxHeight < minHeight)
                minHeight = maxHeight;
            stretchHeight = 0;
            break;
        // This is a weight rather than a flag: an entry with 2 gets twice the spare room of an
        // entry with 1.
        case GUILayoutOption::stretchWidth:
            stretchWidth = zm::Unbox<int32_t>(option->value);
            break;
        case GUILayoutOption::stretchHeight:
            stretchHeight = zm::Unbox<int32_t>(option->value);
            break;
        // The spacing kind ends up here, since it has a meaning for groups alone; GUILayoutGroup
        // handles it in its own loop.
        default:
            break;
        }
    }
    // A maximum of 0 means "no maximum" and is left alone.
    if (maxWidth != 0.0f && maxWidth < minWidth)
        maxWidth = minWidth;
    if (maxHeight != 0.0f && maxHeight < minHeight)
        maxHeight = minHeight;
}

std::string GUILayoutEntry::Indentation()
{
    // A negative count is taken as 0, because converting it to size_t would ask for an enormous
    // string.
    return std::string(size_t(indent > 0 ? indent : 0), ' ');
}

// Gives a line such as "box GUILayoutEntry: x 0-100, y 0-20   w 50-100+   h 20-20", where a plus
// sign marks an axis that stretches.
std::string GUILayoutEntry::Describe()
{
    char text[512];
    const std::string styleName = m_Style != nullptr ? zm::ToUTF8(m_Style->get_name()) : "<no style>";
    int length = std::snprintf(text, sizeof text, "%s %s: x %g-%g, y %g-%g   w %g-%g%s   h %g-%g%s",
                               styleName.c_str(), GetClass()->name, rect.GetXMin(), rect.GetXMax(), rect.GetYMin(),
                               rect.GetYMax(), minWidth, maxWidth, stretchWidth ? "+" : "", minHeight, maxHeight,
                               stretchHeight ? "+" : "");
    // snprintf returns the length the whole text would have had. A result of 600 means that 511
    // characters were stored, so the length is capped to stay within the buffer.
    return std::string(text, size_t(length < int(sizeof text) ? length : int(sizeof text) - 1));
}

System::String* GUILayoutEntry::ToString()
{
    ZM_FRAME();
    zm::EnsureClassConstructed(StaticClass());
    return zm::NewString((Indentation() + Describe()).c_str());
}

// The operations that groups and word-wrapping entries override carry the Virtual flag here as
// well. SetStyle does not, as it reaches overrides through ApplyStyleSettings.
ZM_BEGIN_CLASS(GUILayoutOption, ZentuEngineImage, "ZentuEngine", "GUILayoutOption")
    ZM_TYPE_ATTRIBUTES(zm::TypeAttr::Sealed)
    ZM_FIELD(type, zm::FieldAttr::Assembly)
    ZM_FIELD(value, zm::FieldAttr::Assembly)
    ZM_CTOR(Construct)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GUILayoutEntry, ZentuEngineImage, "ZentuEngine", "GUILayoutEntry")
    ZM_FIELD(minWidth, zm::FieldAttr::Public)
    ZM_FIELD(maxWidth, zm::FieldAttr::Public)
    ZM_FIELD(minHeight, zm::FieldAttr::Public)
    ZM_FIELD(maxHeight, zm::FieldAttr::Public)
    ZM_FIELD(rect, zm::FieldAttr::Public)
    ZM_FIELD(stretchWidth, zm::FieldAttr::Public)
    ZM_FIELD(stretchHeight, zm::FieldAttr::Public)
    ZM_FIELD(m_Style, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(kDummyRect, zm::FieldAttr::Assembly)
    ZM_STATIC_FIELD(indent, zm::FieldAttr::Family)
    ZM_CCTOR(StaticInit)
    ZM_CTOR(ConstructWithStyle)
    ZM_CTOR(ConstructWithOptions)
    ZM_METHOD_AS(GetStyle, "get_style", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(SetStyle, "set_style", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(GetMargin, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(CalcWidth, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(CalcHeight, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(SetHorizontal, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(SetVertical, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(ApplyStyleSettings, zm::MethodAttr::Family | zm::MethodAttr::Virtual)
    ZM_METHOD(ApplyOptions, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()
} // namespace ZentuEngine

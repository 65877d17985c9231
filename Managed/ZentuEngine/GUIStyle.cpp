/*
 * Carries managed style, state and offset objects over to native style records through internal
 * calls. Property accessors mostly pass the wrapper itself, while drawing and measuring pass the
 * record pointer taken from m_Ptr, often with arguments packed into a zeroed struct. State and
 * offset wrappers are made on first request, cached in the style's fields and pointed at pieces
 * inside its record. A null m_SourceStyle is what tells a state's or offset's finalizer that the
 * record is its own to free. The tables at the end make the classes known to the managed runtime.
 */
#include "Managed/ZentuEngine/GUIStyle.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/GUI.h"
#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUISkin.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Managed/ZentuEngine/Mathf.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Managed/ZentuEngine/Time.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/IMGUI/GUIStyleInternalCalls.h"

// Outside the managed namespace, where the lists' GUIStyle is the native record.
namespace
{
// Each internal call used below goes through a slot declared from these three lists, so a new
// native has to be in its list before ZM_INTERNAL_CALL can name it.
ZENTU_GUISTYLE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_GUISTYLESTATE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_RECTOFFSET_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

namespace ZentuEngine
{
namespace
{

// Many internal calls receive only the wrapper and have to reach the record through it, so m_Ptr
// must stay the first field after the object header. Putting another field ahead of it in any of
// the three classes stops the build here.
static_assert(offsetof(GUIStyle, m_Ptr) == zm::kObjectHeaderSize);
static_assert(offsetof(GUIStyleState, m_Ptr) == zm::kObjectHeaderSize);
static_assert(offsetof(RectOffset, m_Ptr) == zm::kObjectHeaderSize);

// The native record's order of its offsets, which is not the order of the wrapper fields.
enum RectOffsetIndex : int32_t
{
    // Margin is 1 and padding is 2 here, while GUIStyle declares m_Padding ahead of m_Margin. An
    // index counted from the wrapper fields would swap the two.
    kBorderIndex = 0,
    kMarginIndex = 1,
    kPaddingIndex = 2,
    kOverflowIndex = 3,
};

// The record's fields from the position: the rest of each record is the callers' own.
template <class Arguments> void FillPosition(Arguments& arguments, ::GUIStyle* style, const Rect& position)
{
    // Both callers zero the struct before this call, so a field they leave unset reads as 0. The
    // rectangle is copied by value and the struct keeps no pointer to the caller's position.
    arguments.style = style;
    arguments.rect = *Engine(position);
}
} // namespace

// ---- GUIStyleState ---------------------------------------------------------------------------------

void GUIStyleState::ctor()
{
    ZM_FRAME();
    // This constructor does not set m_SourceStyle, and the finalizer takes a null there to mean
    // that the record belongs to this object.
    ZM_INTERNAL_CALL(GUIStyleState_Init)(this);
}

void GUIStyleState::ctor(GUIStyle* source, void* record)
{
    ZM_FRAME();
    m_SourceStyle = source;
    m_Ptr = record;
    // The internal call is handed this object, so m_Ptr has to be set before it. The result is
    // stored because get_background answers from the field alone and would otherwise not see a
    // texture already in the style's record.
    m_Background = static_cast<Texture*>(ZM_INTERNAL_CALL(GUIStyleState_GetBackgroundInternal)(this));
}

void GUIStyleState::Finalize()
{
    // Works like a finally block: the base finalizer runs whether or not the cleanup throws a
    // managed exception, and the exception then travels on to the caller.
    try
    {
        // A borrowed m_Ptr points into the middle of the style's record. Cleaning it up here would
        // release memory that the style still uses and later frees itself.
        if (m_SourceStyle == nullptr)
            ZM_INTERNAL_CALL(GUIStyleState_Cleanup)(this);
    }
    catch (const zm::ManagedException&)
    {
        System::Object::Finalize();
        throw;
    }
    System::Object::Finalize();
}

void GUIStyleState::set_background(Texture* value)
{
    ZM_FRAME();
    // The record is changed first. If the call throws, m_Background still holds the old texture;
    // once it succeeds the field must follow, since the getter never asks the record.
    ZM_INTERNAL_CALL(GUIStyleState_SetBackgroundInternal)(this, value);
    m_Background = value;
}

Color GUIStyleState::get_textColor()
{
    ZM_FRAME();
    // The native side writes its answer straight into this local through the pointer that Engine
    // gives, so the managed and native colours must share one layout.
    Color value{};
    ZM_INTERNAL_CALL(GUIStyleState_INTERNAL_get_textColor)(this, Engine(value));
    return value;
}

void GUIStyleState::set_textColor(Color value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIStyleState_INTERNAL_set_textColor)(this, Engine(value));
}

// ---- RectOffset ------------------------------------------------------------------------------------

void RectOffset::ctor()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(RectOffset_Init)(this);
}

void RectOffset::ctor(GUIStyle* source, void* record)
{
    // Unlike a borrowed state, there is nothing to fetch in advance: no side is cached in the
    // wrapper, and each read goes to the record.
    m_SourceStyle = source;
    m_Ptr = record;
}

void RectOffset::Finalize()
{
    try
    {
        // The same ownership rule as for GUIStyleState: an offset with a source style leaves its
        // record alone, and the style's own cleanup deals with it.
        if (m_SourceStyle == nullptr)
            ZM_INTERNAL_CALL(RectOffset_Cleanup)(this);
    }
    catch (const zm::ManagedException&)
    {
        System::Object::Finalize();
        throw;
    }
    System::Object::Finalize();
}

// These accessors work directly on the record. Setting a side on the offset returned by
// GUIStyle::GetPadding therefore changes that style at once, with no step to write it back.
int32_t RectOffset::get_left() { return ZM_INTERNAL_CALL(RectOffset_get_left)(this); }
void RectOffset::set_left(int32_t value) { ZM_INTERNAL_CALL(RectOffset_set_left)(this, value); }
int32_t RectOffset::get_right() { return ZM_INTERNAL_CALL(RectOffset_get_right)(this); }
void RectOffset::set_right(int32_t value) { ZM_INTERNAL_CALL(RectOffset_set_right)(this, value); }
int32_t RectOffset::get_top() { return ZM_INTERNAL_CALL(RectOffset_get_top)(this); }
void RectOffset::set_top(int32_t value) { ZM_INTERNAL_CALL(RectOffset_set_top)(this, value); }
int32_t RectOffset::get_bottom() { return ZM_INTERNAL_CALL(RectOffset_get_bottom)(this); }
void RectOffset::set_bottom(int32_t value) { ZM_INTERNAL_CALL(RectOffset_set_bottom)(this, value); }
int32_t RectOffset::get_horizontal() { return ZM_INTERNAL_CALL(RectOffset_get_horizontal)(this); }
int32_t RectOffset::get_vertical() { return ZM_INTERNAL_CALL(RectOffset_get_vertical)(this); }

Rect RectOffset::Remove(Rect rect)
{
    ZM_FRAME();
    // With left 4, right 6, top 2 and bottom 3, the rectangle (10, 20, 100, 50) becomes (14, 22,
    // 90, 45). The native result is a separate value, so the caller's rectangle stays as it was.
    const Rectf removed = ZM_INTERNAL_CALL(RectOffset_INTERNAL_CALL_Remove)(this, Engine(rect));
    return {removed.x, removed.y, removed.width, removed.height};
}

System::String* RectOffset::ToString()
{
    ZM_FRAME();
    // The sides are printed as left, right, top, bottom: 1, 2, 3 and 4 in that order give
    // "RectOffset (l:1 r:2 t:3 b:4)".
    const std::string text = "RectOffset (l:" + std::to_string(get_left()) + " r:" + std::to_string(get_right()) +
                             " t:" + std::to_string(get_top()) + " b:" + std::to_string(get_bottom()) + ")";
    return zm::NewString(text.c_str());
}

// ---- GUIStyle --------------------------------------------------------------------------------------

GUIStyle* GUIStyle::s_None;
bool GUIStyle::showKeyboardFocus;

void GUIStyle::StaticInit()
{
    // The static itself has no initializer, so it is false until the class constructor has run.
    showKeyboardFocus = true;
}

void GUIStyle::ctor()
{
    ZM_FRAME();
    // Only the record is made here. The state and offset wrappers wait for the first getter that
    // needs them.
    ZM_INTERNAL_CALL(GUIStyle_Init)(this);
}

void GUIStyle::Finalize()
{
    try
    {
        // There is no ownership test as in the other two finalizers, because a style has no
        // borrowing constructor and its record is always its own.
        ZM_INTERNAL_CALL(GUIStyle_Cleanup)(this);
    }
    catch (const zm::ManagedException&)
    {
        System::Object::Finalize();
        throw;
    }
    System::Object::Finalize();
}

GUIStyle* GUIStyle::GetNone()
{
    ZM_FRAME();
    // The static members are read below, so the class constructor has to have run by this point.
    zm::EnsureClassConstructed(StaticClass());
    if (s_None == nullptr)
    {
        // zm::New only makes the object, and the constructor is a separate call. The static is set
        // after it, so a constructor that throws leaves s_None null and the next call tries again.
        // All callers share the one instance, and a change made to it shows everywhere.
        GUIStyle* none = zm::New<GUIStyle>();
        none->ctor();
        s_None = none;
    }
    return s_None;
}

void GUIStyle::SetDefaultFont(Font* font)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIStyle_SetDefaultFont)(font);
}

System::String* GUIStyle::get_name()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GUIStyle_get_name)(this);
}

void GUIStyle::set_name(System::String* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIStyle_set_name)(this, value);
}

GUIStyleState* GUIStyle::StateWrapper(GUIStyleState*& field, int32_t index)
{
    // The field is taken by reference so that the new wrapper can be stored in it. The first
    // GetHover asks for index 1 and fills m_Hover; later calls return the same object and ignore
    // the index. Field and index must therefore always be passed as a matching pair.
    if (field == nullptr)
    {
        GUIStyleState* state = zm::New<GUIStyleState>();
        state->ctor(this, ZM_INTERNAL_CALL(GUIStyle_GetStyleStatePtr)(this, index));
        field = state;
    }
    return field;
}

RectOffset* GUIStyle::OffsetWrapper(RectOffset*& field, int32_t index)
{
    // Cached in the same way as the states, but the index must be a RectOffsetIndex value. The
    // field is assigned only after the constructor returns, so a failure leaves it null and not
    // half built.
    if (field == nullptr)
    {
        RectOffset* offset = zm::New<RectOffset>();
        offset->ctor(this, ZM_INTERNAL_CALL(GUIStyle_GetRectOffsetPtr)(this, index));
        field = offset;
    }
    return field;
}

GUIStyleState* GUIStyle::GetNormal()
{
    ZM_FRAME();
    return StateWrapper(m_Normal, 0);
}

GUIStyleState* GUIStyle::GetHover()
{
    ZM_FRAME();
    return StateWrapper(m_Hover, 1);
}

RectOffset* GUIStyle::GetBorder()
{
    ZM_FRAME();
    return OffsetWrapper(m_Border, kBorderIndex);
}

RectOffset* GUIStyle::GetMargin()
{
    ZM_FRAME();
    return OffsetWrapper(m_Margin, kMarginIndex);
}

RectOffset* GUIStyle::GetPadding()
{
    ZM_FRAME();
    return OffsetWrapper(m_Padding, kPaddingIndex);
}

Font* GUIStyle::get_font()
{
    ZM_FRAME();
    // The answer comes from the record and not from m_FontInternal, which serves only to hold a
    // reference.
    return static_cast<Font*>(ZM_INTERNAL_CALL(GUIStyle_GetFontInternal)(this));
}

void GUIStyle::set_font(Font* value)
{
    ZM_FRAME();
    // The record switches to the new font before the reference to the old one is dropped. In the
    // opposite order, a throwing call would leave the record using a font that this style no
    // longer holds.
    ZM_INTERNAL_CALL(GUIStyle_SetFontInternal)(this, value);
    m_FontInternal = value;
}

int32_t GUIStyle::get_fontSize() { return ZM_INTERNAL_CALL(GUIStyle_get_fontSize)(this); }
void GUIStyle::set_fontSize(int32_t value) { ZM_INTERNAL_CALL(GUIStyle_set_fontSize)(this, value); }
int32_t GUIStyle::get_imagePosition() { return ZM_INTERNAL_CALL(GUIStyle_get_imagePosition)(this); }
// The anchor crosses as a plain integer with no range check, so the values of TextAnchor must keep
// the native numbering.
TextAnchor GUIStyle::get_alignment() { return TextAnchor(ZM_INTERNAL_CALL(GUIStyle_get_alignment)(this)); }
void GUIStyle::set_alignment(TextAnchor value) { ZM_INTERNAL_CALL(GUIStyle_set_alignment)(this, int32_t(value)); }
bool GUIStyle::get_wordWrap() { return ZM_INTERNAL_CALL(GUIStyle_get_wordWrap)(this); }

Vector2 GUIStyle::get_contentOffset()
{
    ZM_FRAME();
    Vector2 value{};
    ZM_INTERNAL_CALL(GUIStyle_INTERNAL_get_contentOffset)(this, Engine(value));
    return value;
}

void GUIStyle::set_contentOffset(Vector2 value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIStyle_INTERNAL_set_contentOffset)(this, Engine(value));
}

void GUIStyle::set_Internal_clipOffset(Vector2 value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIStyle_INTERNAL_set_Internal_clipOffset)(this, Engine(value));
}

float GUIStyle::get_fixedWidth() { return ZM_INTERNAL_CALL(GUIStyle_get_fixedWidth)(this); }
float GUIStyle::get_fixedHeight() { return ZM_INTERNAL_CALL(GUIStyle_get_fixedHeight)(this); }
bool GUIStyle::get_stretchWidth() { return ZM_INTERNAL_CALL(GUIStyle_get_stretchWidth)(this); }
void GUIStyle::set_stretchWidth(bool value) { ZM_INTERNAL_CALL(GUIStyle_set_stretchWidth)(this, value); }
bool GUIStyle::get_stretchHeight() { return ZM_INTERNAL_CALL(GUIStyle_get_stretchHeight)(this); }
void GUIStyle::set_stretchHeight(bool value) { ZM_INTERNAL_CALL(GUIStyle_set_stretchHeight)(this, value); }

float GUIStyle::get_lineHeight()
{
    ZM_FRAME();
    // This call takes the record and not the wrapper, so the object is checked before m_Ptr is
    // read from it. A native height of 14.5 gives 14, and 15.5 gives 16.
    return Mathf::Round(ZM_INTERNAL_CALL(GUIStyle_Internal_GetLineHeight)(zm::NotNull(this)->GetNativeStyle()));
}

bool GUIStyle::get_isHeightDependantOnWidth()
{
    ZM_FRAME();
    // All three conditions must hold. A fixed height of 20 answers false whatever the wrapping,
    // and with a fixed height of 0 the text must wrap and the image position must differ from 2.
    return get_fixedHeight() == 0.0f && get_wordWrap() && get_imagePosition() != 2;
}

void GUIStyle::Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    ZM_FRAME();
    Internal_DrawArguments arguments{};
    // The struct lives on this stack frame and is passed by address, so it is valid only until the
    // internal call returns.
    FillPosition(arguments, GetNativeStyle(), position);
    arguments.isHover = isHover ? 1 : 0;
    arguments.isActive = isActive ? 1 : 0;
    arguments.on = on ? 1 : 0;
    arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
    // This overload has no content parameter and passes the shared empty content, so the caller's
    // four flags alone choose the look.
    ZM_INTERNAL_CALL(GUIStyle_Internal_Draw)(GUIContent::None(), &arguments);
}

void GUIStyle::Draw(Rect position, GUIContent* content, int32_t controlID, bool on)
{
    ZM_FRAME();
    // Tested before the native call, which is given the content as it stands. The error is logged
    // and the method returns normally, so the rest of the GUI pass goes on.
    if (content == nullptr)
    {
        Debug::LogError(zm::NewString("Style draw was given a null content; use GUIContent.none for nothing."));
        return;
    }
    ZM_INTERNAL_CALL(GUIStyle_INTERNAL_CALL_Internal_Draw2)(GetNativeStyle(), Engine(position), content, controlID, on);
}

Color GUIStyle::CursorColor()
{
    GUISettings* settings = GUI::GetSkin()->get_settings();
    const float speed = settings->get_cursorFlashSpeed();
    // Time is counted from the native flash offset, so moving that offset restarts the blink. With
    // a speed of 1, t = 3.25 leaves 0.25 and shows the cursor, while t = 3.75 leaves 0.75 and
    // hides it. A speed of 0 is tested first, which avoids the division and gives a steady cursor.
    // A negative t leaves a zero or negative fraction and also shows it.
    const float t = Time::get_realtimeSinceStartup() - ZM_INTERNAL_CALL(GUIStyle_Internal_GetCursorFlashOffset)();
    // fmod keeps the sign of t, as the blink's phase does.
    if (speed == 0.0f || std::fmod(t, speed) / speed < 0.5f)
        return settings->get_cursorColor();
    // The hidden half of the blink is a fully transparent colour, so callers can draw in the same
    // way in both halves.
    return {0.0f, 0.0f, 0.0f, 0.0f};
}

void GUIStyle::DrawCursor(Rect position, GUIContent* content, int32_t controlID, int32_t character)
{
    ZM_FRAME();
    (void)controlID;
    // Other events return before the skin and the clock are consulted. The control ID has no
    // effect on the result.
    if (Event::GetCurrent()->get_type() != EventType::Repaint)
        return;
    const Color color = CursorColor();
    ZM_INTERNAL_CALL(GUIStyle_INTERNAL_CALL_Internal_DrawCursor)(GetNativeStyle(), Engine(position), content, character,
                                                                Engine(color));
}

void GUIStyle::DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID,
                                     int32_t firstSelectedCharacter, int32_t lastSelectedCharacter,
                                     bool drawSelectionAsComposition)
{
    ZM_FRAME();
    Internal_DrawWithTextSelectionArguments arguments{};
    FillPosition(arguments, GetNativeStyle(), position);
    // The two ends are passed in the order given, with no swap when the first is greater than the
    // last.
    arguments.firstPos = firstSelectedCharacter;
    arguments.lastPos = lastSelectedCharacter;
    // The colour follows the same blink rule as DrawCursor. CursorColor returns a temporary, so
    // its value is copied within this statement; a kept pointer from Engine would outlive it.
    arguments.cursorColor = *Engine(CursorColor());
    arguments.selectionColor = *Engine(GUI::GetSkin()->get_settings()->get_selectionColor());
    // The flags are worked out here from the current event and the control IDs, not by the caller.
    // If control 7 is both hot and holds the keyboard while showKeyboardFocus is false, isActive
    // is 1 and hasKeyboardFocus is 0.
    arguments.isHover = position.ContainsPoint(Event::GetCurrent()->get_mousePosition()) ? 1 : 0;
    arguments.isActive = controlID == GUIUtility::GetHotControl() ? 1 : 0;
    arguments.on = 0;
    arguments.hasKeyboardFocus = controlID == GUIUtility::get_keyboardControl() && showKeyboardFocus ? 1 : 0;
    arguments.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
    ZM_INTERNAL_CALL(GUIStyle_Internal_DrawWithTextSelection)(content, &arguments);
}

Vector2 GUIStyle::CalcSize(GUIContent* content)
{
    ZM_FRAME();
    Vector2 size{};
    // Passes the native record, so m_Ptr must already be set; the size comes back through the
    // local.
    ZM_INTERNAL_CALL(GUIStyle_Internal_CalcSize)(GetNativeStyle(), content, Engine(size));
    return size;
}

float GUIStyle::CalcHeight(GUIContent* content, float width)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GUIStyle_Internal_CalcHeight)(GetNativeStyle(), content, width);
}

void GUIStyle::CalcMinMaxWidth(GUIContent* content, float* minWidth, float* maxWidth)
{
    ZM_FRAME();
    // Both results are written straight into the caller's floats. The pointers are not checked
    // here.
    ZM_INTERNAL_CALL(GUIStyle_Internal_CalcMinMaxWidth)(GetNativeStyle(), content, minWidth, maxWidth);
}

Vector2 GUIStyle::GetCursorPixelPosition(Rect position, GUIContent* content, int32_t cursorStringIndex)
{
    ZM_FRAME();
    Vector2 result{};
    // Turns a character index into a point, which is returned through the local.
    // GetCursorStringIndex goes the other way.
    ZM_INTERNAL_CALL(GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition)(GetNativeStyle(), Engine(position), content,
                                                                            cursorStringIndex, Engine(result));
    return result;
}

int32_t GUIStyle::GetCursorStringIndex(Rect position, GUIContent* content, Vector2 cursorPixelPosition)
{
    ZM_FRAME();
    // The index depends on the layout of the content inside the rectangle, so pass the same
    // position and content as were used for drawing; otherwise the point is matched against a
    // different layout.
    return ZM_INTERNAL_CALL(GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex)(GetNativeStyle(), Engine(position), content,
                                                                                 Engine(cursorPixelPosition));
}

System::String* GUIStyle::ToString()
{
    ZM_FRAME();
    // A style named button gives "GUIStyle 'button'". The name is converted to UTF-8 for joining
    // and back into a managed string at the end.
    return zm::NewString(("GUIStyle '" + zm::ToUTF8(get_name()) + "'").c_str());
}

using DefaultCtor = void();
using BorrowingCtor = void(GUIStyle*, void*);
using DrawWithFlags = void(Rect, bool, bool, bool, bool);
using DrawWithControlID = void(Rect, GUIContent*, int32_t, bool);
using DrawSelection = void(Rect, GUIContent*, int32_t, int32_t, int32_t, bool);

// The aliases above choose one overload where a bare ctor or Draw would be ambiguous, so changing
// such a signature means changing its alias too. Getters written as GetNone or GetNormal are
// registered under their get_ names. Members without an entry, such as
// get_isHeightDependantOnWidth and the three-argument Draw, are not registered by these tables.
// The ZM_CCTOR entry names StaticInit as the class constructor, which GetNone relies on.
ZM_BEGIN_CLASS(GUIStyleState, ZentuEngineImage, "ZentuEngine", "GUIStyleState")
    ZM_SERIALIZABLE()
    ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
    ZM_FIELD(m_SourceStyle, zm::FieldAttr::Private)
    ZM_FIELD(m_Background, zm::FieldAttr::Private)
    ZM_CTOR_OVERLOAD(ctor, DefaultCtor)
    ZM_CTOR_OVERLOAD(ctor, BorrowingCtor)
    ZM_PROPERTY(background, zm::MethodAttr::Public)
    ZM_PROPERTY(textColor, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(RectOffset, ZentuEngineImage, "ZentuEngine", "RectOffset")
    ZM_SERIALIZABLE()
    ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
    ZM_FIELD(m_SourceStyle, zm::FieldAttr::Private)
    ZM_CTOR_OVERLOAD(ctor, DefaultCtor)
    ZM_CTOR_OVERLOAD(ctor, BorrowingCtor)
    ZM_PROPERTY(left, zm::MethodAttr::Public)
    ZM_PROPERTY(right, zm::MethodAttr::Public)
    ZM_PROPERTY(top, zm::MethodAttr::Public)
    ZM_PROPERTY(bottom, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(horizontal, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(vertical, zm::MethodAttr::Public)
    ZM_METHOD(Remove, zm::MethodAttr::Public)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GUIStyle, ZentuEngineImage, "ZentuEngine", "GUIStyle")
    ZM_SERIALIZABLE()
    ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
    ZM_FIELD(m_Normal, zm::FieldAttr::Private)
    ZM_FIELD(m_Hover, zm::FieldAttr::Private)
    ZM_FIELD(m_Active, zm::FieldAttr::Private)
    ZM_FIELD(m_Focused, zm::FieldAttr::Private)
    ZM_FIELD(m_OnNormal, zm::FieldAttr::Private)
    ZM_FIELD(m_OnHover, zm::FieldAttr::Private)
    ZM_FIELD(m_OnActive, zm::FieldAttr::Private)
    ZM_FIELD(m_OnFocused, zm::FieldAttr::Private)
    ZM_FIELD(m_Border, zm::FieldAttr::Private)
    ZM_FIELD(m_Padding, zm::FieldAttr::Private)
    ZM_FIELD(m_Margin, zm::FieldAttr::Private)
    ZM_FIELD(m_Overflow, zm::FieldAttr::Private)
    ZM_FIELD(m_FontInternal, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_None, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(showKeyboardFocus, zm::FieldAttr::Assembly)
    ZM_CCTOR(StaticInit)
    ZM_CTOR(ctor)
    ZM_METHOD_AS(GetNone, "get_none", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_PROPERTY(name, zm::MethodAttr::Public)
    ZM_METHOD_AS(GetNormal, "get_normal", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(GetHover, "get_hover", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(GetBorder, "get_border", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(GetMargin, "get_margin", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(GetPadding, "get_padding", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_PROPERTY(font, zm::MethodAttr::Public)
    ZM_PROPERTY(fontSize, zm::MethodAttr::Public)
    ZM_PROPERTY(alignment, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(wordWrap, zm::MethodAttr::Public)
    ZM_PROPERTY(contentOffset, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(fixedWidth, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(fixedHeight, zm::MethodAttr::Public)
    ZM_PROPERTY(stretchWidth, zm::MethodAttr::Public)
    ZM_PROPERTY(stretchHeight, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(lineHeight, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(imagePosition, zm::MethodAttr::Public)
    ZM_METHOD(set_Internal_clipOffset, zm::MethodAttr::Assembly | zm::MethodAttr::SpecialName)
    ZM_METHOD(SetDefaultFont, zm::MethodAttr::Assembly)
    ZM_METHOD_OVERLOAD(Draw, DrawWithFlags, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Draw, DrawWithControlID, zm::MethodAttr::Public)
    ZM_METHOD(DrawCursor, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(DrawWithTextSelection, DrawSelection, zm::MethodAttr::Public)
    ZM_METHOD(CalcSize, zm::MethodAttr::Public)
    ZM_METHOD(CalcHeight, zm::MethodAttr::Public)
    ZM_METHOD(CalcMinMaxWidth, zm::MethodAttr::Public)
    ZM_METHOD(GetCursorPixelPosition, zm::MethodAttr::Public)
    ZM_METHOD(GetCursorStringIndex, zm::MethodAttr::Public)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()
} // namespace ZentuEngine

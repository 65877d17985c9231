/*
 * Turns a skin's style slots and custom styles into one name-to-style map and answers style
 * lookups from it. The setters store their value and go through Apply, which rebuilds the map,
 * while FindStyle and GetStyles build it only when there is none yet. GetStyle adds the fallback
 * on top of FindStyle: a warning and the error style. The current skin and the error style are
 * static, so all skins share them. Changing an element of the custom array or renaming a style in
 * place does not touch the map; Apply has to run before lookups see it.
 */
#include "Managed/ZentuEngine/GUISkin.h"

#include <string>

#include "Managed/ZentuEngine/Attributes.h"
#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/GUICaseMapping.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/Text.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/IMGUI/GUIInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Declares the call slots through which this file reaches the engine; get_cursorFlashSpeed goes
// through one of them.
ZENTU_GUISETTINGS_INTERNAL_CALLS(ZM_DECLARE_SLOT)

std::string EventTypeText()
{
    // There may be no current event when a script looks up a style, so the warning text needs a
    // wording for that case too.
    Event* current = Event::GetCurrent();
    if (current == nullptr)
        return "no event";
    return EventTypeName(current->get_type());
}
} // namespace

// ---- GUISettings -----------------------------------------------------------------------------------

void GUISettings::ctor()
{
    m_DoubleClickSelectsWord = true;
    m_TripleClickSelectsLine = true;
    m_CursorColor = {1.0f, 1.0f, 1.0f, 1.0f};
    // Negative marks the speed as not set, so get_cursorFlashSpeed asks the engine until a value
    // of zero or more is stored.
    m_CursorFlashSpeed = -1.0f;
    m_SelectionColor = {0.5f, 0.5f, 1.0f, 1.0f};
}

// Zero counts as a set value and is returned as it is; only a negative field goes to the engine,
// and the answer is not stored, so each read asks again.
float GUISettings::get_cursorFlashSpeed()
{
    ZM_FRAME();
    if (m_CursorFlashSpeed >= 0.0f)
        return m_CursorFlashSpeed;
    return ZM_INTERNAL_CALL(GUISettings_Internal_GetCursorFlashSpeed)();
}

// ---- GUISkin ---------------------------------------------------------------------------------------

GUIStyle* GUISkin::ms_Error;
// Written only by MakeCurrent here; set_font compares against it to decide whether the GUI's
// default font must follow.
GUISkin* GUISkin::current;

// Leaves m_Styles alone, so the map is first built by OnEnable, a setter or a lookup.
void GUISkin::ctor()
{
    ZM_FRAME();
    GUISettings* settings = zm::New<GUISettings>();
    settings->ctor();
    m_Settings = settings;
    ScriptableObject::ctor();
    // One empty element rather than a null array: Apply then has nothing to log, and
    // BuildStyleCache skips the null element.
    m_CustomStyles = zm::Array<GUIStyle*>::New(1);
}

void GUISkin::set_font(Font* value)
{
    ZM_FRAME();
    m_Font = value;
    // The default font belongs to the whole GUI, so a skin that is not current must not change it;
    // its font is handed over later by MakeCurrent.
    if (Object::Equal(current, this))
        GUIStyle::SetDefaultFont(m_Font);
    Apply();
}

void GUISkin::set_customStyles(zm::Array<GUIStyle*>* value)
{
    ZM_FRAME();
    m_CustomStyles = value;
    Apply();
}

// A null custom array is only logged, not refused: the build still runs and registers the built-in
// slots.
void GUISkin::Apply()
{
    ZM_FRAME();
    if (m_CustomStyles == nullptr)
        Debug::Log(zm::NewString("The skin has no custom styles; its cache holds its built-in styles only."));
    BuildStyleCache();
}

// Works in a fixed order: fill empty slots, register the slots, add the custom styles, then store
// the map. Custom styles come last, so one named "Button" takes over the key "button" in lookups,
// while m_Button and GetButtonStyle still give the slot's own style. Among custom styles whose
// names differ only in case, the last one wins.
void GUISkin::BuildStyleCache()
{
// Writes the field directly, because the slot's setter calls Apply and would start another rebuild
// inside this one. The new style stays in the slot, so later builds reuse it.
#define ZENTU_GUISKIN_FILL_SLOT(Name, cacheName)                                                             \
    if (m_##Name == nullptr)                                                                                 \
    {                                                                                                        \
        GUIStyle* style = zm::New<GUIStyle>();                                                               \
        style->ctor();                                                                                       \
        m_##Name = style;                                                                                    \
    }
    ZENTU_GUISKIN_SLOTS(ZENTU_GUISKIN_FILL_SLOT)
#undef ZENTU_GUISKIN_FILL_SLOT

    StyleCache* styles = zm::New<StyleCache>();
    styles->ctor();
// The slot dictates the style's name, whatever it was before. A style object placed in both Box
// and Button is found under both keys but ends up named "button", the later slot's name. The fixed
// names are already lower case and need no lowering here.
#define ZENTU_GUISKIN_REGISTER_SLOT(Name, cacheName)                                                         \
    {                                                                                                        \
        System::String* name = zm::NewString(cacheName);                                                     \
        styles->set_Item(name, m_##Name);                                                                    \
        m_##Name->set_name(name);                                                                            \
    }
    ZENTU_GUISKIN_SLOTS(ZENTU_GUISKIN_REGISTER_SLOT)
#undef ZENTU_GUISKIN_REGISTER_SLOT

    if (m_CustomStyles != nullptr)
        for (int32_t i = 0; i < m_CustomStyles->Length(); ++i)
            if (GUIStyle* style = m_CustomStyles->Data()[i])
                styles->set_Item(ToLowerInvariant(zm::NotNull(style->get_name())), style);
    // Stored only once filled, so m_Styles never points at a half-built map.
    m_Styles = styles;

    // The error style is shared by all skins, so every build sets the same look on it again, which
    // also undoes changes a script made to these two properties.
    GUIStyle* error = GetErrorStyle();
    error->set_stretchHeight(true);
    error->GetNormal()->set_textColor({1.0f, 0.0f, 0.0f, 1.0f});
}

GUIStyle* GUISkin::FindStyle(System::String* styleName)
{
    ZM_FRAME();
    // Object's own equality is needed here: the managed object can still exist after its engine
    // side is destroyed, and a plain pointer test would not notice.
    if (Object::Equal(this, nullptr))
    {
        Debug::LogError(zm::NewString("A style was looked up in a skin that has been destroyed."));
        return nullptr;
    }
    if (m_Styles == nullptr)
        BuildStyleCache();
    // Stays null when the name is missing, which is how GetStyle recognises a miss. The name is
    // lowered just as the custom keys were, so "MyStyle" and "mystyle" find the same entry.
    GUIStyle* style = nullptr;
    m_Styles->TryGetValue(ToLowerInvariant(zm::NotNull(styleName)), style);
    return style;
}

// Never caches a miss, so a GUI that asks for a missing name logs a warning on every call.
GUIStyle* GUISkin::GetStyle(System::String* styleName)
{
    ZM_FRAME();
    if (GUIStyle* style = FindStyle(styleName))
        return style;
    const std::string message = "The style '" + zm::ToUTF8(styleName) + "' is not in the skin '" +
                                zm::ToUTF8(get_name()) + "' (event " + EventTypeText() + ").";
    Debug::LogWarning(zm::NewString(message.c_str()));
    return GetErrorStyle();
}

// The font is passed on even if it did not change, since the previously current skin may have set
// another one.
void GUISkin::MakeCurrent()
{
    ZM_FRAME();
    current = this;
    GUIStyle::SetDefaultFont(m_Font);
}

zm::Array<GUIStyle*>* GUISkin::GetStyles()
{
    ZM_FRAME();
    if (m_Styles == nullptr)
        BuildStyleCache();
    // The cache only ever adds or replaces, so its first count entries are all in use.
    const int32_t count = m_Styles->get_Count();
    // A fresh array on each call, so callers can reorder it without harming the map. The twenty
    // slots come first in registration order, then custom styles with new names: three of those
    // give 23 elements, while a custom "Box" replaces element 0 and adds none.
    zm::Array<GUIStyle*>* styles = zm::Array<GUIStyle*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        styles->Data()[i] = m_Styles->_values->Data()[i];
    return styles;
}

// Created on first use and kept. It is plain until a BuildStyleCache call colours it.
GUIStyle* GUISkin::GetErrorStyle()
{
    if (ms_Error == nullptr)
    {
        GUIStyle* error = zm::New<GUIStyle>();
        error->ctor();
        ms_Error = error;
    }
    return ms_Error;
}

// The tables give the runtime the fields and methods by name. In the skin's table m_Styles carries
// no SerializeField mark, unlike the fields it is derived from, because BuildStyleCache can make
// it again.
ZM_BEGIN_CLASS(GUISettings, ZentuEngineImage, "ZentuEngine", "GUISettings")
    ZM_SERIALIZABLE()
    ZM_FIELD(m_DoubleClickSelectsWord, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_TripleClickSelectsLine, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_CursorColor, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_CursorFlashSpeed, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_SelectionColor, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(doubleClickSelectsWord, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(tripleClickSelectsLine, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(cursorColor, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(cursorFlashSpeed, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(selectionColor, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GUISkin, ZentuEngineImage, "ZentuEngine", "GUISkin")
    ZM_SERIALIZABLE()
    ZM_FIELD(m_Font, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_Box, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_Button, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_Toggle, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_Label, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_TextField, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_TextArea, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_Window, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_HorizontalSlider, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_HorizontalSliderThumb, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_VerticalSlider, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_VerticalSliderThumb, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_HorizontalScrollbar, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_HorizontalScrollbarThumb, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_HorizontalScrollbarLeftButton, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_HorizontalScrollbarRightButton, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_VerticalScrollbar, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_VerticalScrollbarThumb, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_VerticalScrollbarUpButton, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_VerticalScrollbarDownButton, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_ScrollView, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_CustomStyles, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_Settings, zm::FieldAttr::Private)
    ZM_MEMBER_ATTRIBUTE(SerializeField)
    ZM_FIELD(m_Styles, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(ms_Error, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(current, zm::FieldAttr::Assembly)
    ZM_CTOR(ctor)
    ZM_METHOD(OnEnable, zm::MethodAttr::Assembly)
    ZM_PROPERTY(font, zm::MethodAttr::Public)
#define ZENTU_GUISKIN_REGISTER_ACCESSORS(Name, cacheName)                                                    \
    ZM_METHOD(Get##Name##Style, zm::MethodAttr::Public)                                                      \
    ZM_METHOD(Set##Name##Style, zm::MethodAttr::Public)
    ZENTU_GUISKIN_SLOTS(ZENTU_GUISKIN_REGISTER_ACCESSORS)
#undef ZENTU_GUISKIN_REGISTER_ACCESSORS
    ZM_PROPERTY(customStyles, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(settings, zm::MethodAttr::Public)
    ZM_METHOD(Apply, zm::MethodAttr::Assembly)
    ZM_METHOD(FindStyle, zm::MethodAttr::Public)
    ZM_METHOD(GetStyle, zm::MethodAttr::Public)
    ZM_METHOD(MakeCurrent, zm::MethodAttr::Assembly)
    ZM_METHOD(GetStyles, zm::MethodAttr::Public)
    ZM_METHOD(GetErrorStyle, zm::MethodAttr::Assembly)
ZM_END_CLASS()
} // namespace ZentuEngine

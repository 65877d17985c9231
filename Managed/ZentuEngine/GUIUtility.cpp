/*
 * Opens and closes one GUI pass and forwards GUI state queries to native code. BeginGUI records
 * the skin mode and instance id in statics that GetDefaultSkin and EndGUI read later, so one pass
 * must end before the next overwrites them. EndGUI finishes the layout work and then leaves the
 * native pass, while EndGUIFromException leaves it without any layout work when GUI code threw to
 * quit. Control state objects are kept in a managed dictionary keyed by control id; the remaining
 * accessors convert their arguments and call a native slot.
 */
#include "Managed/ZentuEngine/GUIUtility.h"

#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/GUI.h"
#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUILayoutUtility.h"
#include "Managed/ZentuEngine/GUISkin.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/IMGUI/GUIInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// The two lists expand to one slot for each native function they name; ZM_INTERNAL_CALL further
// down can use a name only if it is in one of these lists.
ZENTU_GUIUTILITY_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_GUICLIP_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

// GetDefaultSkin passes this mode to native code, so the skin it answers depends on the latest
// BeginGUI.
int32_t GUIUtility::s_SkinMode;
int32_t GUIUtility::s_OriginalID;
System::Collections::Generic::Dictionary<int32_t, System::Object*>* GUIUtility::s_StateCache;

void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t layoutKind)
{
    ZM_FRAME();
    // Both values are stored before any other work, so a default-skin lookup made from here on
    // already uses the mode of this pass.
    s_SkinMode = skinMode;
    s_OriginalID = instanceID;
    GUI::SetSkin(nullptr);
    // Kind 0 sets up no layout here, yet EndGUI still selects the layout cache of this instance
    // whatever the kind.
    if (layoutKind != 0)
    {
        GUILayoutUtility::SelectLayoutCache(instanceID, false);
        GUILayoutUtility::Begin(instanceID);
    }
    // Cleared at the start, so a change reported by an earlier pass is not seen as a change in
    // this one.
    GUI::set_changed(false);
}

// Internal_ExitGUI runs on both ways out, after normal completion and before a managed exception
// travels on; without the second call a failing layout would leave the native pass open.
void GUIUtility::EndGUI(int32_t layoutKind)
{
    ZM_FRAME();
    try
    {
        // Sizes are computed on the layout event alone; other events skip this step, and so does
        // kind 0, which matches neither branch.
        if (Event::GetCurrent()->get_type() == EventType::Layout)
        {
            if (layoutKind == 1)
                GUILayoutUtility::Layout();
            else if (layoutKind == 2)
                GUILayoutUtility::LayoutFullScreen();
        }
        // GUI code may have selected another cache during the pass, so the one BeginGUI recorded
        // is selected again.
        GUILayoutUtility::SelectLayoutCache(s_OriginalID, false);
        GUIContent::ClearStaticCache();
    }
    catch (const zm::ManagedException&)
    {
        Internal_ExitGUI();
        throw;
    }
    Internal_ExitGUI();
}

bool GUIUtility::IsExitGUIException(System::Exception* exception)
{
    // Null answers false, which lets EndGUIFromException hand over an inner exception without
    // checking that there is one.
    return exception != nullptr && zm::IsSubclassOf(exception->GetClass(), GUIExitException::StaticClass());
}

bool GUIUtility::EndGUIFromException(System::Exception* exception)
{
    ZM_FRAME();
    if (exception == nullptr)
        return false;
    // With a false answer nothing has been closed: Internal_ExitGUI runs just for the exceptions
    // recognised here.
    if (!IsExitGUIException(exception) && !IsExitGUIException(exception->get_InnerException()))
        return false;
    Internal_ExitGUI();
    return true;
}

void GUIUtility::CheckInsideGUIPass()
{
    ZM_FRAME();
    if (Internal_GetGUIDepth() <= 0)
        zm::RaiseException("System", "ArgumentException",
                           "GUI controls and skins can only be used while a GUI method runs.");
}

GUISkin* GUIUtility::GetDefaultSkin()
{
    ZM_FRAME();
    return static_cast<GUISkin*>(ZM_INTERNAL_CALL(GUIUtility_Internal_GetDefaultSkin)(s_SkinMode));
}

int32_t GUIUtility::GetControlID(int32_t hint, FocusType focus)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GUIUtility_GetControlID)(hint, int32_t(focus));
}

int32_t GUIUtility::GetControlIDForRect(FocusType focus, Rect position)
{
    return GetControlIDWithHintForRect(0, focus, position);
}

int32_t GUIUtility::GetControlIDWithHintForRect(int32_t hint, FocusType focus, Rect position)
{
    ZM_FRAME();
    // Engine() turns the managed rectangle into the form the native call takes; the clip functions
    // below do the same for vectors and the matrix.
    return ZM_INTERNAL_CALL(GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2)(hint, int32_t(focus),
                                                                                  Engine(position));
}

// An id can be reused by a control of another kind. If id 12 holds a TextFieldEditor and is then
// asked for with a different type, a new object of that type takes its place and the editor's
// state is gone.
System::Object* GUIUtility::GetControlStateObject(System::Type* type, int32_t controlID)
{
    ZM_FRAME();
    zm::ClassRecord* klass = zm::ClassOfTypeObject(zm::NotNull(type));
    if (s_StateCache == nullptr)
    {
        // The dictionary goes into the static field after its constructor has run, so the field
        // never holds an unconstructed one.
        auto* cache = zm::New<System::Collections::Generic::Dictionary<int32_t, System::Object*>>();
        cache->ctor();
        s_StateCache = cache;
    }
    System::Object* state = nullptr;
    // The classes must be identical, so an object of a derived class is replaced too. The template
    // overload casts the result without a check and relies on this comparison.
    if (s_StateCache->TryGetValue(controlID, state) && state != nullptr && state->GetClass() == klass)
        return state;
    state = zm::NewObject(klass);
    System::Exception* exception = nullptr;
    zm::RunDefaultConstructor(state, &exception);
    // Raised before the store, so a failed constructor leaves the earlier entry for this id as it
    // was.
    if (exception != nullptr)
        zm::Raise(exception);
    s_StateCache->set_Item(controlID, state);
    return state;
}

int32_t GUIUtility::GetHotControl()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GUIUtility_Internal_GetHotControl)();
}

void GUIUtility::SetHotControl(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIUtility_Internal_SetHotControl)(value);
}

int32_t GUIUtility::get_keyboardControl()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GUIUtility_get_keyboardControl)();
}

void GUIUtility::set_keyboardControl(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIUtility_set_keyboardControl)(value);
}

System::String* GUIUtility::get_systemCopyBuffer()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GUIUtility_get_systemCopyBuffer)();
}

void GUIUtility::set_systemCopyBuffer(System::String* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIUtility_set_systemCopyBuffer)(value);
}

float GUIUtility::GetPixelsPerPoint()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GUIUtility_Internal_GetPixelsPerPoint)();
}

void GUIUtility::set_mouseUsed(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIUtility_set_mouseUsed)(value);
}

void GUIUtility::set_textFieldInput(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIUtility_set_textFieldInput)(value);
}

int32_t GUIUtility::Internal_GetGUIDepth()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GUIUtility_Internal_GetGUIDepth)();
}

void GUIUtility::Internal_ExitGUI()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIUtility_Internal_ExitGUI)();
}

void GUIClip::Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIClip_INTERNAL_CALL_Push)(Engine(screenRect), Engine(scrollOffset), Engine(renderOffset),
                                                 resetOffset);
}

void GUIClip::Pop()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIClip_Pop)();
}

void GUIClip::SetMatrix(Matrix4x4 matrix)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIClip_INTERNAL_CALL_SetMatrix)(Engine(matrix));
}

using GetControlStateObjectByType = System::Object*(System::Type*, int32_t);

// Registration ties the C++ functions to their managed names. The hot control and pixels-per-point
// accessors are registered under property names that differ from the C++ ones, and the alias above
// selects the non-template overload of GetControlStateObject.
ZM_DEFINE_ENUM(FocusType, ZentuEngineImage, "ZentuEngine", "FocusType")

ZM_BEGIN_CLASS(GUIExitException, ZentuEngineImage, "ZentuEngine", "GUIExitException")
    ZM_TYPE_ATTRIBUTES(zm::TypeAttr::Sealed)
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GUIUtility, ZentuEngineImage, "ZentuEngine", "GUIUtility")
    ZM_STATIC_FIELD(s_SkinMode, zm::FieldAttr::Assembly)
    ZM_STATIC_FIELD(s_OriginalID, zm::FieldAttr::Assembly)
    ZM_STATIC_FIELD(s_StateCache, zm::FieldAttr::Private)
    ZM_METHOD(BeginGUI, zm::MethodAttr::Private)
    ZM_METHOD(EndGUI, zm::MethodAttr::Private)
    ZM_METHOD(EndGUIFromException, zm::MethodAttr::Private)
    ZM_METHOD(CheckInsideGUIPass, zm::MethodAttr::Assembly)
    ZM_METHOD(GetDefaultSkin, zm::MethodAttr::Assembly)
    ZM_METHOD(GetControlID, zm::MethodAttr::Public)
    ZM_METHOD(GetControlIDForRect, zm::MethodAttr::Public)
    ZM_METHOD(GetControlIDWithHintForRect, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(GetControlStateObject, GetControlStateObjectByType, zm::MethodAttr::Public)
    ZM_METHOD_AS(GetHotControl, "get_hotControl", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(SetHotControl, "set_hotControl", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_PROPERTY(keyboardControl, zm::MethodAttr::Public)
    ZM_PROPERTY(systemCopyBuffer, zm::MethodAttr::Public)
    ZM_METHOD_AS(GetPixelsPerPoint, "get_pixelsPerPoint", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(set_mouseUsed, zm::MethodAttr::Assembly | zm::MethodAttr::SpecialName)
    ZM_METHOD(set_textFieldInput, zm::MethodAttr::Assembly | zm::MethodAttr::SpecialName)
    ZM_METHOD(Internal_GetGUIDepth, zm::MethodAttr::Private)
    ZM_METHOD(Internal_ExitGUI, zm::MethodAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GUIClip, ZentuEngineImage, "ZentuEngine", "GUIClip")
    ZM_METHOD(Push, zm::MethodAttr::Assembly)
    ZM_METHOD(Pop, zm::MethodAttr::Assembly)
    ZM_METHOD(SetMatrix, zm::MethodAttr::Assembly)
ZM_END_CLASS()
} // namespace ZentuEngine

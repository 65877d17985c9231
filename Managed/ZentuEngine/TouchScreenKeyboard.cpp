/*
 * Opens the on-screen keyboard for scripts and passes its text and state to and from the engine.
 * Open allocates the managed object and runs its constructor, which packs the options into a
 * record and has the engine create the keyboard; the instance accessors then pass the object
 * itself, and the engine finds its keyboard through the handle stored there. The finalizer gives
 * the keyboard back, so a script must keep its reference for as long as it needs the keyboard.
 */
#include "Managed/ZentuEngine/TouchScreenKeyboard.h"

#include <cstddef>

#include "Managed/ZentuEngine/Application.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Platform/TouchInputInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_TOUCH_INPUT_INTERNAL_CALLS(ZM_DECLARE_SLOT)

static_assert(sizeof(TouchScreenKeyboard_InternalConstructorHelperArguments) == sizeof(TouchScreenKeyboardArguments));
// The handle must stay the first field, directly behind the object header; a field placed before
// it, or a virtual base that shifts it, stops the build here.
static_assert(offsetof(TouchScreenKeyboard, nativeHandle) == zm::kObjectHeaderSize);
} // namespace

void TouchScreenKeyboard::ctor(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                               bool multiline, bool secure, bool alert, System::String* textPlaceholder)
{
    ZM_FRAME();
    // Starts zeroed; the flags are then widened from bool to whole 32-bit words holding 1 or 0,
    // the form the engine's record uses.
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments{};
    arguments.keyboardType = uint32_t(keyboardType);
    arguments.autocorrection = autocorrection ? 1u : 0u;
    arguments.multiline = multiline ? 1u : 0u;
    arguments.secure = secure ? 1u : 0u;
    arguments.alert = alert ? 1u : 0u;
    // The engine reads the managed record as its own struct. The assertion above compares only the
    // total sizes, so the order of the five words must be kept equal in both by hand.
    ZM_INTERNAL_CALL(TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper)(
        this, reinterpret_cast<TouchScreenKeyboardArguments*>(&arguments), text, textPlaceholder);
}

// C++ has no finally, so the base finalizer is called on both paths: in the handler before the
// same exception is raised again, and after a normal release.
void TouchScreenKeyboard::Finalize()
{
    try
    {
        ZM_INTERNAL_CALL(TouchScreenKeyboard_Destroy)(this);
    }
    catch (const zm::ManagedException&)
    {
        System::Object::Finalize();
        throw;
    }
    System::Object::Finalize();
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline, bool secure, bool alert,
                                               System::String* textPlaceholder)
{
    ZM_FRAME();
    // Allocation and construction are separate steps; no keyboard is requested until ctor runs.
    TouchScreenKeyboard* keyboard = zm::New<TouchScreenKeyboard>();
    keyboard->ctor(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
    return keyboard;
}

// Leaves alert off and passes an empty placeholder string rather than null.
TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline, bool secure)
{
    return Open(text, keyboardType, autocorrection, multiline, secure, false, zm::NewString(""));
}

// As above, with secure off as well.
TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline)
{
    return Open(text, keyboardType, autocorrection, multiline, false, false, zm::NewString(""));
}

bool TouchScreenKeyboard::get_isSupported()
{
    ZM_FRAME();
    return IsSupportedOn(Application::get_platform());
}

// A plain membership test on platform numbers: 11 gives true, 12 gives false. Taking the number as
// an argument lets a caller ask about a platform other than the running one.
bool TouchScreenKeyboard::IsSupportedOn(int32_t platform)
{
    for (const int32_t supported : {8, 11, 21, 22, 23, 26, 30})
        if (platform == supported)
            return true;
    return false;
}

System::String* TouchScreenKeyboard::get_text()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(TouchScreenKeyboard_get_text)(this);
}

void TouchScreenKeyboard::set_text(System::String* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(TouchScreenKeyboard_set_text)(this, value);
}

// Static, so it hands the engine no keyboard object and the setting is not tied to one instance.
void TouchScreenKeyboard::set_hideInput(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(TouchScreenKeyboard_set_hideInput)(value);
}

bool TouchScreenKeyboard::get_active()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(TouchScreenKeyboard_get_active)(this);
}

void TouchScreenKeyboard::set_active(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(TouchScreenKeyboard_set_active)(this, value);
}

bool TouchScreenKeyboard::get_done()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(TouchScreenKeyboard_get_done)(this);
}

bool TouchScreenKeyboard::get_wasCanceled()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(TouchScreenKeyboard_get_wasCanceled)(this);
}

// hideInput has a setter but no getter, so it is registered as a method marked SpecialName instead
// of through a property macro.
ZM_DEFINE_ENUM(TouchScreenKeyboardType, ZentuEngineImage, "ZentuEngine", "TouchScreenKeyboardType")

ZM_BEGIN_VALUE_TYPE(TouchScreenKeyboard_InternalConstructorHelperArguments, ZentuEngineImage, "ZentuEngine",
                    "TouchScreenKeyboard_InternalConstructorHelperArguments")
    ZM_FIELD(keyboardType, zm::FieldAttr::Public)
    ZM_FIELD(autocorrection, zm::FieldAttr::Public)
    ZM_FIELD(multiline, zm::FieldAttr::Public)
    ZM_FIELD(secure, zm::FieldAttr::Public)
    ZM_FIELD(alert, zm::FieldAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(TouchScreenKeyboard, ZentuEngineImage, "ZentuEngine", "TouchScreenKeyboard")
    ZM_FIELD(nativeHandle, zm::FieldAttr::Assembly)
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(isSupported, zm::MethodAttr::Public)
    ZM_PROPERTY(text, zm::MethodAttr::Public)
    ZM_METHOD(set_hideInput, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_PROPERTY(active, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(done, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(wasCanceled, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

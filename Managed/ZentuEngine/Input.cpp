/*
 * Answers script questions about keys, buttons, axes, the mouse and text composition by passing
 * each to an engine slot. The methods keep no state of their own here. Key queries and the members
 * that exchange vectors first make sure that the class's static constructor has run; the rest go
 * straight to their slot. Plain values travel as arguments and results, while vectors are
 * exchanged through a view of a local variable.
 */
#include "Managed/ZentuEngine/Input.h"

#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/PlayerInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_INPUT_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

// Triggers the static constructor that the class table registers through ZM_CCTOR. Methods that
// use this call it before their slot, so that class setup is done by the time the engine is asked.
void Input::EnsureConstructed()
{
    zm::EnsureClassConstructed(StaticClass());
}

bool Input::GetKey(int32_t key)
{
    ZM_FRAME();
    EnsureConstructed();
    return ZM_INTERNAL_CALL(Input_GetKeyInt)(key);
}

// Looks the key up by name through a slot of its own; the name is not turned into a key code here.
bool Input::GetKey(System::String* name)
{
    ZM_FRAME();
    EnsureConstructed();
    return ZM_INTERNAL_CALL(Input_GetKeyString)(name);
}

bool Input::GetKeyDown(int32_t key)
{
    ZM_FRAME();
    EnsureConstructed();
    return ZM_INTERNAL_CALL(Input_GetKeyDownInt)(key);
}

bool Input::GetKeyUp(int32_t key)
{
    ZM_FRAME();
    EnsureConstructed();
    return ZM_INTERNAL_CALL(Input_GetKeyUpInt)(key);
}

// Goes to the slot without EnsureConstructed, as the other button and axis queries do, so this
// body does not itself trigger the static constructor.
bool Input::GetButton(System::String* buttonName)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Input_GetButton)(buttonName);
}

bool Input::GetButtonDown(System::String* buttonName)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Input_GetButtonDown)(buttonName);
}

bool Input::GetMouseButton(int32_t button)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Input_GetMouseButton)(button);
}

bool Input::GetMouseButtonDown(int32_t button)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Input_GetMouseButtonDown)(button);
}

bool Input::GetMouseButtonUp(int32_t button)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Input_GetMouseButtonUp)(button);
}

float Input::GetAxis(System::String* axisName)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Input_GetAxis)(axisName);
}

float Input::GetAxisRaw(System::String* axisName)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Input_GetAxisRaw)(axisName);
}

Vector3 Input::get_mousePosition()
{
    ZM_FRAME();
    EnsureConstructed();
    // Starts at zero, so the result is defined even if the slot writes nothing.
    Vector3 value{};
    // The slot returns the position through its argument. Engine(value) has to refer to the local
    // itself, since a converted copy would leave the returned vector at zero.
    ZM_INTERNAL_CALL(Input_INTERNAL_get_mousePosition)(Engine(value));
    return value;
}

Vector2 Input::get_mouseScrollDelta()
{
    ZM_FRAME();
    EnsureConstructed();
    Vector2 value{};
    // Same pattern as get_mousePosition, with a two-component vector: zero it, let the engine fill
    // it, return it.
    ZM_INTERNAL_CALL(Input_INTERNAL_get_mouseScrollDelta)(Engine(value));
    return value;
}

bool Input::get_mousePresent()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Input_get_mousePresent)();
}

void Input::ResetInputAxes()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Input_ResetInputAxes)();
}

System::String* Input::get_compositionString()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Input_get_compositionString)();
}

void Input::set_imeCompositionMode(IMECompositionMode value)
{
    ZM_FRAME();
    // The slot takes the mode as a plain integer, so the enum's numeric values must agree with
    // those the engine expects.
    ZM_INTERNAL_CALL(Input_set_imeCompositionMode)(int32_t(value));
}

void Input::set_compositionCursorPos(Vector2 value)
{
    ZM_FRAME();
    EnsureConstructed();
    // Here the vector travels the other way: the engine reads the position from this method's own
    // by-value parameter, which lives until the call returns.
    ZM_INTERNAL_CALL(Input_INTERNAL_set_compositionCursorPos)(Engine(value));
}

// Signatures of overloads, named for the registration macros.
using GetKeyByCode = bool(int32_t);
using GetKeyByName = bool(System::String*);

// Registers the enum that set_imeCompositionMode takes. In the class table below, GetKey is the
// one method listed with signatures, because it exists both by code and by name; the other names
// have a single form and need none.
ZM_DEFINE_ENUM(IMECompositionMode, ZentuEngineImage, "ZentuEngine", "IMECompositionMode")

ZM_BEGIN_CLASS(Input, ZentuEngineImage, "ZentuEngine", "Input")
    ZM_CCTOR(StaticConstructor)
    ZM_STATIC_METHOD_OVERLOAD(GetKey, GetKeyByCode, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(GetKey, GetKeyByName, zm::MethodAttr::Public)
    ZM_METHOD(GetKeyDown, zm::MethodAttr::Public)
    ZM_METHOD(GetKeyUp, zm::MethodAttr::Public)
    ZM_METHOD(GetButton, zm::MethodAttr::Public)
    ZM_METHOD(GetButtonDown, zm::MethodAttr::Public)
    ZM_METHOD(GetMouseButton, zm::MethodAttr::Public)
    ZM_METHOD(GetMouseButtonDown, zm::MethodAttr::Public)
    ZM_METHOD(GetMouseButtonUp, zm::MethodAttr::Public)
    ZM_METHOD(GetAxis, zm::MethodAttr::Public)
    ZM_METHOD(GetAxisRaw, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(mousePosition, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(mouseScrollDelta, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(mousePresent, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(touchSupported, zm::MethodAttr::Public)
    ZM_METHOD(ResetInputAxes, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(compositionString, zm::MethodAttr::Public)
    ZM_METHOD(set_imeCompositionMode, zm::MethodAttr::Public)
    ZM_METHOD(set_compositionCursorPos, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

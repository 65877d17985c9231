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

bool Input::GetKey(int32_t key)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Input_GetKeyInt)(key);
}

bool Input::GetKeyDown(int32_t key)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Input_GetKeyDownInt)(key);
}

bool Input::GetKeyUp(int32_t key)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Input_GetKeyUpInt)(key);
}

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
    Vector3 value;
    ZM_INTERNAL_CALL(Input_INTERNAL_get_mousePosition)(Engine(value));
    return value;
}

ZM_BEGIN_CLASS(Input, ZentuEngineImage, "ZentuEngine", "Input")
    ZM_METHOD(GetKey, zm::MethodAttr::Public)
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
ZM_END_CLASS()
} // namespace ZentuEngine

#pragma once
// ZentuEngine.Input: keys, buttons, axes and the mouse as scripts read them, through the input
// manager's internal calls (PlayerInternalCalls.h). Key codes are the KeyCode numbers.
#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class Input : public System::Object
{
    ZM_CLASS(Input, System::Object)
public:
    static bool GetKey(int32_t key);
    static bool GetKeyDown(int32_t key);
    static bool GetKeyUp(int32_t key);
    static bool GetButton(System::String* buttonName);
    static bool GetButtonDown(System::String* buttonName);
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    static float GetAxis(System::String* axisName);
    static float GetAxisRaw(System::String* axisName);
    static Vector3 get_mousePosition();
};
} // namespace ZentuEngine

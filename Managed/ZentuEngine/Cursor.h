#pragma once
// ZentuEngine.Cursor: the pointer's visibility and lock as scripts set them, forwarded to the screen
// manager through the immediate-mode GUI's internal calls (GUIInternalCalls.h). On touch devices there
// is no pointer: the screen manager keeps the values and nothing shows. Main thread.
#include <cstdint>

#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
// Whether the pointer is free, held at the centre of the view, or kept inside the window.
enum class CursorLockMode : int32_t
{
    None = 0,
    Locked = 1,
    Confined = 2,
};
ZM_DECLARE_ENUM(CursorLockMode);

class Cursor : public System::Object
{
    ZM_CLASS(Cursor, System::Object)
public:
    static bool get_visible();
    static void set_visible(bool value);
    static void set_lockState(CursorLockMode value);
};
} // namespace ZentuEngine

/*
 * Forwards the pointer's visibility and lock mode to the engine, keeping no copy here, so reading
 * the visibility asks the engine each time.
 */
#include "Managed/ZentuEngine/Cursor.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/IMGUI/GUIInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_CURSOR_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

bool Cursor::get_visible()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Cursor_get_visible)();
}

void Cursor::set_visible(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Cursor_set_visible)(value);
}

void Cursor::set_lockState(CursorLockMode value)
{
    ZM_FRAME();
    // The mode crosses as its integer value, Locked as 1 and Confined as 2, with no range check on
    // this side.
    ZM_INTERNAL_CALL(Cursor_set_lockState)(int32_t(value));
}

ZM_DEFINE_ENUM(CursorLockMode, ZentuEngineImage, "ZentuEngine", "CursorLockMode")

ZM_BEGIN_CLASS(Cursor, ZentuEngineImage, "ZentuEngine", "Cursor")
    ZM_PROPERTY(visible, zm::MethodAttr::Public)
    ZM_METHOD(set_lockState, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

/*
 * Passes calls between the managed Display and the display manager, in both directions, and keeps
 * no display state of its own. The natives resolve their handle through ScreenOf and forward to
 * the App* functions, while RecreateManagedDisplayList copies screen handles into a managed array
 * and invokes the managed method with it. One macro list yields both the declarations and the
 * registration table, so a native added there appears in both.
 */
#include "Classes/Zentu/DisplayNatives.h"

#include <cstring>

#include "Classes/Zentu/DisplayManager.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"

ZENTU_DISPLAY_INTERNAL_CALLS(ZM_DECLARE_NATIVE)

namespace
{
const void* ScreenOf(const void* nativeDisplay)
{
    if (nativeDisplay != nullptr)
        return nativeDisplay;
    // With no manager or no main display the result stays null, which the App* functions treat as
    // an unregistered handle.
    DisplayManager* manager = DisplayManager::Instance();
    DisplayConnection* main = manager != nullptr ? manager->mainDisplay() : nullptr;
    return main != nullptr ? main->screen() : nullptr;
}

const InternalCallEntry kDisplayInternalCalls[] = {ZENTU_DISPLAY_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void Display_GetRenderingExtImpl(void* nativeDisplay, int32_t* width, int32_t* height)
{
    AppGetDisplaySystemSize(ScreenOf(nativeDisplay), width, height);
}

void Display_GetSystemExtImpl(void* nativeDisplay, int32_t* width, int32_t* height)
{
    AppGetDisplaySystemSize(ScreenOf(nativeDisplay), width, height);
}

void Display_GetRenderingBuffersImpl(void* nativeDisplay, DisplayRenderBuffer* color, DisplayRenderBuffer* depth)
{
    RenderSurfaceBase* colorSurface = nullptr;
    RenderSurfaceBase* depthSurface = nullptr;
    AppGetDisplayRenderBuffers(ScreenOf(nativeDisplay), &colorSurface, &depthSurface);
    // Only bufferPtr is written; reserved keeps the caller's value.
    color->bufferPtr = colorSurface;
    depth->bufferPtr = depthSurface;
}

void Display_ActivateDisplayImpl(void*, int32_t, int32_t, int32_t)
{
    // Every connected screen is driven from its connection on; there is nothing to switch on.
}

void Display_SetParamsImpl(void*, int32_t, int32_t, int32_t, int32_t)
{
    // Screens keep the size and place the platform gives them.
}

void Display_SetRenderingResolutionImpl(void* nativeDisplay, int32_t width, int32_t height)
{
    AppRequestRenderingResolution(ScreenOf(nativeDisplay), width, height);
}

int32_t Display_RelativeMouseAtImpl(int32_t, int32_t, int32_t* rx, int32_t* ry)
{
    *rx = 0;
    *ry = 0;
    return 0;
}

void RegisterDisplayNatives()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterModuleInternalCalls(kDisplayInternalCalls, sizeof(kDisplayInternalCalls) / sizeof(kDisplayInternalCalls[0]));
}

void RecreateManagedDisplayList(void* const* handles, int count)
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    // An empty method reference stands for a missing scripting manager too, so the one test below
    // covers both cases.
    ScriptingMethodRef method = manager != nullptr ? manager->GetCommonClasses().display_RecreateDisplayList
                                                   : ScriptingMethodRef();
    if (!method)
        return;
    System::Array* list = zm::NewArrayOfClass(zm::ArrayClassOf(zm::ClassOf<void*>()), count);
    // Elements start right after the array header: two 8-byte handles copy 16 bytes there. With a
    // count of 0 the copy is skipped, so handles may be null, and the managed method still
    // receives an empty array.
    if (count > 0)
        std::memcpy(reinterpret_cast<char*>(list) + zm::kArrayHeaderSize, handles, sizeof(void*) * size_t(count));
    ScriptingInvocation invocation(method);
    invocation.AddArrayArgument(list);
    invocation.InvokeDiscardingException();
}

#pragma once
// The natives of the managed Display (keys in ZENTU_DISPLAY_INTERNAL_CALLS) over the display manager,
// and the hand-over of the platform's display list to the managed Display list.
//
// A display is named by its screen handle; the handle zero of the default main display, which scripts
// hold before the platform first reports its screens, answers as the main screen. On this platform a
// display renders at its surface size, Activate and SetParams do nothing and the mouse is always at
// (0, 0) of display 0.
//
// Main thread. Registration once per process, before any script runs (DisplayManager::Initialize).
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"

// The managed display record's buffer handle pair, as the natives fill it.
struct DisplayRenderBuffer
{
    int64_t reserved;
    void* bufferPtr;
};

// clang-format off
#define ZENTU_DISPLAY_INTERNAL_CALLS(X) \
    X(Display_GetRenderingExtImpl, "ZentuEngine.Display::GetRenderingExtImpl", void, (void* nativeDisplay, int32_t* width, int32_t* height)) \
    X(Display_GetSystemExtImpl, "ZentuEngine.Display::GetSystemExtImpl", void, (void* nativeDisplay, int32_t* width, int32_t* height)) \
    X(Display_GetRenderingBuffersImpl, "ZentuEngine.Display::GetRenderingBuffersImpl", void, (void* nativeDisplay, DisplayRenderBuffer* color, DisplayRenderBuffer* depth)) \
    X(Display_ActivateDisplayImpl, "ZentuEngine.Display::ActivateDisplayImpl", void, (void* nativeDisplay, int32_t width, int32_t height, int32_t refreshRate)) \
    X(Display_SetParamsImpl, "ZentuEngine.Display::SetParamsImpl", void, (void* nativeDisplay, int32_t width, int32_t height, int32_t x, int32_t y)) \
    X(Display_SetRenderingResolutionImpl, "ZentuEngine.Display::SetRenderingResolutionImpl", void, (void* nativeDisplay, int32_t width, int32_t height)) \
    X(Display_RelativeMouseAtImpl, "ZentuEngine.Display::RelativeMouseAtImpl", int32_t, (int32_t x, int32_t y, int32_t* rx, int32_t* ry))
// clang-format on

// Registers the display natives; later calls do nothing.
void RegisterDisplayNatives();

// Display.RecreateDisplayList with the handles (main screen first), through the scripting bridge;
// nothing while the managed runtime has no such method. A managed exception is logged.
void RecreateManagedDisplayList(void* const* handles, int count);

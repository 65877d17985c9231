/*
 * Keeps the one pair of callback lists, built on first use, and runs release before recreate when
 * asked.
 */
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"

GfxDeviceResourceCallbacks& GetGfxDeviceResourceCallbacks()
{
    static GfxDeviceResourceCallbacks s_Callbacks;
    return s_Callbacks;
}

void RunGfxDeviceResourceCallbacks()
{
    GfxDeviceResourceCallbacks& callbacks = GetGfxDeviceResourceCallbacks();
    callbacks.releaseResources.Invoke();
    callbacks.recreateResources.Invoke();
}

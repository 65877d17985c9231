/*
 * Passes a plugin event id on to the current graphics device.
 */
#include "Runtime/GfxDevice/PluginEvents.h"

#include "Runtime/GfxDevice/GfxDevice.h"

void IssuePluginEvent(int eventID)
{
    if (GfxDevice* device = GetGfxDevice())
        device->IssuePluginEventToAll(eventID);
}

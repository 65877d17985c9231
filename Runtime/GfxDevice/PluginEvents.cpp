#include "Runtime/GfxDevice/PluginEvents.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/ModuleInterfaces.h"

void IssuePluginEvent(int eventID)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    for (int index = 0; const NativePlugin* plugin = GetNativePlugin(index); ++index)
    {
        if (plugin->renderEvent == nullptr)
            continue;
        const GfxPluginState saved = device->SaveStateForPlugin();
        plugin->renderEvent(device, eventID);
        device->RestoreStateAfterPlugin(saved);
    }
}

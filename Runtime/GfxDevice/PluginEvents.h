#pragma once
// Render events of native plugins, as scripts issue them. Main thread.

// For every plugin with a render-event function, in list order, the device that talks to the GPU
// brackets the plugin's call (GfxDevice::IssuePluginEventToAll); nothing without a device.
void IssuePluginEvent(int eventID);

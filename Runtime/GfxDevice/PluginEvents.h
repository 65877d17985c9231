#pragma once
// Render events of native plugins. Main thread (or the device's thread once rendering is threaded).

// For every plugin with a render-event function, in list order, the device saves its state, the plugin
// runs with the device and the event, and the device restores the state. Nothing happens without a
// device or without plugins.
void IssuePluginEvent(int eventID);

#pragma once
// Until the OpenGL ES and Metal devices register their creators, the shell registers the device
// without a rendering backend for both families, so that the graphics start succeeds and frames run.
// Remove the call in main when the real backends register themselves: it would replace them.
void RegisterInterimGfxDevices();

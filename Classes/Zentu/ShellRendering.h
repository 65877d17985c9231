#pragma once
// The shell's rendering entry points that the engine side calls (the application controller's
// rendering part answers them through the one controller of the process).
//
// Main thread only.

// Inside InitApplicationGraphics, once the graphics device exists.
void AppNotifyGfxInited();
// From the graphics device's present, once per presented frame.
void AppNotifyPresent();
// The selected rendering interface: 0 none, 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal.
int ZentuSelectedRenderingAPI();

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

// Registers the display natives; later calls do nothing.
void RegisterDisplayNatives();

// Display.RecreateDisplayList with the handles (main screen first), through the scripting bridge;
// nothing while the managed runtime has no such method. A managed exception is logged.
void RecreateManagedDisplayList(void* const* handles, int count);

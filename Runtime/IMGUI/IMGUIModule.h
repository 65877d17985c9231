#pragma once
// The immediate-mode GUI module: its entry in the player's module list (RegisterIMGUIModule: the
// natives of the managed GUI classes and the module's initialiser and cleanup) and the module object
// that runs one receiver's GUI call (IMGUIModule::DoGUI).
//
// Main thread only.
#include "Runtime/Player/IIMGUI.h"

class IMGUIModule : public IIMGUI
{
public:
    // Begins a GUI call for the current event (fresh clip stack, colours and flags), runs the managed
    // GUI's BeginGUI and the receiver's GUI method with its windows around it, then EndGUI; an exception ends the call early and
    // is logged against the receiver unless it was the GUI's own exit. True when the event was used.
    bool DoGUI(GUIReceiver& receiver, int32_t layoutKind, int32_t skinMode) override;
    void AddGUIReceiver(GUIReceiver& receiver) override;
};

// Registers the natives and the initialiser and cleanup below (which module start-up runs). Called
// once at engine start-up, before any script runs.
void RegisterIMGUIModule();
// Registers Graphics.DrawTexture, the GUI's texture draw, apart from the GUI classes: programs that
// test the managed GUI without drawing put their own in its place.
void RegisterGUIGraphicsNatives();
// The initialiser installs the module, the GUI manager, the GUI's operations and the player-loop
// hooks of the input and repaint passes; the cleanup removes them.
void InitializeIMGUIModule();
void CleanupIMGUIModule();

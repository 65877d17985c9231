#pragma once
// IIMGUI: the immediate-mode GUI module (IMGUIModule): the script GUI calls.
// The core only tests the registered pointer for null (ModuleInterfaces.h); script components whose
// script has a GUI method register as receivers and are called back through DoGUI.
#include <cstdint>

class GUIReceiver;

class IIMGUI
{
public:
    virtual ~IIMGUI() = default;

    // Runs the receiver's GUI method once for the GUI's current event, inside a GUI call (fresh clip
    // stack, colours and flags). True when the event was used.
    virtual bool DoGUI(GUIReceiver& receiver, int32_t layoutKind, int32_t skinMode) = 0;
    // Appends the receiver to the GUI's receiver list (it leaves the list when its node is unlinked).
    virtual void AddGUIReceiver(GUIReceiver& receiver) = 0;
};

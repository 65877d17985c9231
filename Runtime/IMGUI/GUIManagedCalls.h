#pragma once
// The managed GUI methods that the native GUI calls by name: the master event, the begin and end of a
// receiver's GUI code, the GUI's own exit exception and the scene's mouse-moved flag. Each does
// nothing (or answers its default) while the scripting runtime or the method is missing.
//
// Main thread only.
#include <cstdint>

namespace System
{
class Exception;
class Object;
} // namespace System
struct NativeInputEvent;

// Event.current follows the pass's event.
void CallMakeMasterEventCurrent(NativeInputEvent& event);
// A mouse the GUI used must not also reach the scene's mouse handlers as a move.
void CallSetMouseMoved();
// GUIUtility.BeginGUI; the exception it threw, or null.
System::Exception* CallBeginGUI(int32_t skinMode, int32_t ownerInstanceID, int32_t layoutKind);
void CallEndGUI(int32_t layoutKind, int32_t ownerInstanceID);
// True when the exception was the GUI's own exit and has been dealt with.
bool CallEndGUIFromException(System::Exception* exception);
// GUI.CallWindowDelegate: runs a window's function (with its layout when the function lays out); the
// exception it threw, or null.
System::Exception* CallWindowDelegate(System::Object* function, int32_t windowID, System::Object* skin, bool forceRect,
                                      float width, float height, System::Object* style);

#pragma once
// InputTimeline: the OS events of a headless run, read from a text file, one event a line:
//
//   @<frame> <kind> <arguments>
//
// <frame> is the display-link tick (0 is the first tick after the engine started) before which the
// event is delivered. Blank lines and lines starting with '#' are skipped. Kinds and arguments:
//
//   touch began|moved|stationary|ended|cancelled ID X Y   a finger (view points, origin top left)
//   accel X Y Z                          one accelerometer sample, in g
//   axis JOYSTICK AXIS VALUE             a game-controller axis (JOYSTICK from 1, VALUE -1..1)
//   button NAME 1|0                      a game-controller button pressed or released; NAME is the
//                                        engine's key name with '-' for spaces: joystick-1-button-0
//   rotate ORIENTATION                   the device turned: 1 portrait, 2 upside down, 3 and 4 landscape
//   resize WIDTH HEIGHT                  the view's new size in points
//   resign | become | background | foreground | terminate | memwarning   the application life cycle
//   key TEXT                             text typed on the keyboard (the rest of the line)
//   keypress return|escape               the keyboard's return key, or escape (cancels the keyboard)
//   keypress left|right|up|down|home|end|pageup|pagedown|insert|delete|backspace
//                                        a navigation or deletion key, as a GUI key event
//   pad-connect extended|standard INDEX  a game controller of that profile connects at INDEX (0-15)
//   pad-disconnect INDEX                 the controller at INDEX goes away (later ones move down)
//   pad ELEMENT INDEX VALUE              a controller element: left-x left-y right-x right-y dpad-x
//                                        dpad-y (-1..1, y up), up right down left a b x y l1 r1 l2
//                                        r2 (0..1; pressed above 0), pause (VALUE ignored)
//   screen-connect WIDTH HEIGHT          an external screen appeared; screen-disconnect INDEX
//   notification local|remote TEXT       a local or remote notification with its message
//   openurl URL [SOURCE]                 the application is asked to open a URL
//   gameservice TEXT                     a game-service event (authentication, completion, ...)
//   ad banner-loaded|banner-clicked|banner-failed|interstitial-loaded
//   quit                                 the user closes the application (terminate, then exit)
//
// The file is outside input: an unknown kind, a bad number or a wrong argument count is logged with
// its line number and the line is skipped; reading never aborts. Events keep their file order
// within a frame; frames may appear in any order.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Host/HostEvent.h"

namespace host
{
class InputTimeline
{
public:
    // Reads the lines; answers the number of lines skipped (each logged with fileName and its number).
    int Parse(const std::string& contents, const std::string& fileName);
    // False when the file cannot be read (logged); bad lines are skipped as in Parse.
    bool Load(const std::string& path);

    // The events of one frame, in file order. Each call hands out the frame's events once.
    std::vector<HostEvent> TakeEventsForFrame(int64_t frame);
    bool HasEventsAfter(int64_t frame) const;
    const std::vector<HostEvent>& Events() const { return m_Events; }

private:
    std::vector<HostEvent> m_Events; // sorted by frame, stable
    size_t m_Next = 0;
};
} // namespace host

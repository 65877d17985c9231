#pragma once
// WindowHost: the host in an SDL2 window. The window has the profile's screen size in points, and
// the main display the same size in pixels (one pixel a point, whatever the profile's scale): an
// image that Present copies into the window (the display surface seam, HostDisplaySurface, is where
// a GL context plugs in instead).
//
// OS events become the application's: the mouse (left button) and SDL fingers are touches, focus
// gives active and inactive, minimising and restoring give background and foreground, closing the
// window terminates, SDL game controllers connect and disconnect as extended-profile controllers
// whose sticks, triggers, buttons, directional pad and start (pause) arrive as controller elements,
// the system keyboard is SDL's text input (typed text, Return and Escape while it is active), and
// the arrow keys tilt the device (an accelerometer sample every refresh while one is held) since a
// desktop has no accelerometer. Refreshes come from the real clock at 60 Hz.
//
// Create fails (null, with a reason) when SDL has no video device, e.g. without a display.
// Main thread only; one WindowHost per process (SDL's video state is global).
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/Host.h"

namespace host
{
class WindowHost : public Host
{
public:
    static std::unique_ptr<WindowHost> Create(const DeviceProfile& profile, std::string& error);
    ~WindowHost() override;

    bool IsHeadless() const override { return false; }
    double Now() const override;
    void SetTextInputActive(bool active) override;
    // The native window (an SDL_Window), for the GL context that plugs in here.
    void* NativeWindow() const { return m_SdlWindow; }

protected:
    void WaitForRefresh(HostApplication& application) override;
    void LaunchURL(const std::string& url) override;

private:
    WindowHost(const DeviceProfile& profile, void* window, std::unique_ptr<HostDisplaySurface> display);
    void HandleSdlEvent(HostApplication& application, const void* sdlEvent);
    void Touch(HostApplication& application, const char* phase, double id, double x, double y);
    // The place of an SDL joystick instance among the connected controllers; -1 for none.
    int ControllerIndex(int instanceId) const;

    void* m_SdlWindow;
    double m_Start;
    double m_NextRefresh;
    bool m_Active = true;
    bool m_MouseDown = false;
    std::vector<int> m_ControllerIds; // SDL joystick instances of the connected controllers, in order
};
} // namespace host

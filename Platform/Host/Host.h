#pragma once
// Host: our stand-in for what the phone's OS gives the application shell: the application's life
// cycle, the main run loop with its main queue, a display link, the screen, window and view records,
// the main display's surface, the notification centre and the device profile. One interface, two
// back ends: HeadlessHost (virtual clock, events from an input timeline) and WindowHost (an SDL2
// window). The shell implements HostApplication, the application delegate.
//
// Run drives everything on the calling (main) thread:
//
//   DidFinishLaunching        then "ApplicationDidFinishLaunching" is posted
//   DidBecomeActive           the application is in front ("ApplicationDidBecomeActive")
//   loop, one pass per screen refresh (60 Hz, virtual or real):
//     main queue drained      tasks queued before the pass began
//     OS events delivered     life cycle, input (HostApplication::HandleEvent)
//     local notifications     the scheduled ones whose time has come (DidReceiveLocalNotification)
//     display-link tick       when a link exists, is not paused and the refresh is its interval's
//   WillTerminate             on a quit, a closed window, the tick limit or Terminate
//
// Exit(status) ends the loop after the current step without the terminate call (start-up failures,
// a script's quit after its own cleanup); Run answers the status. Terminate runs WillTerminate, then
// ends with status 0.
//
// Main thread only, except MainQueue::Async.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/DisplaySurface.h"
#include "Platform/Host/HostEvent.h"
#include "Platform/Host/HostRecords.h"
#include "Platform/Host/MainQueue.h"
#include "Platform/Host/NotificationCenter.h"
#include "Platform/Host/PlatformDictionary.h"

namespace host
{
class Host;

// Names of the life-cycle notifications the host posts on its centre after each delegate call.
extern const char* const kApplicationDidFinishLaunchingNotification;
extern const char* const kApplicationDidBecomeActiveNotification;
extern const char* const kApplicationWillResignActiveNotification;
extern const char* const kApplicationDidEnterBackgroundNotification;
extern const char* const kApplicationWillEnterForegroundNotification;
extern const char* const kApplicationWillTerminateNotification;

class HostApplication
{
public:
    virtual ~HostApplication() = default;
    virtual void DidFinishLaunching(Host& host, const PlatformDictionary& launchOptions) = 0;
    virtual void DidBecomeActive() = 0;
    virtual void WillResignActive() = 0;
    virtual void DidEnterBackground() = 0;
    virtual void WillEnterForeground() = 0;
    virtual void WillTerminate() = 0;
    virtual void DidReceiveMemoryWarning() = 0;
    // Everything else the OS delivers: touches, motion, controllers, rotation, keyboard, screens,
    // notifications, URLs, game-service and ad events.
    virtual void HandleEvent(const HostEvent& event) = 0;
    // A local notification the application scheduled (Host::ScheduleLocalNotification) is due.
    virtual void DidReceiveLocalNotification(const PlatformDictionary&) {}
};

class Host
{
public:
    virtual ~Host();

    int Run(HostApplication& application);
    void Exit(int status);
    void Terminate();
    bool IsExiting() const { return m_Exiting; }

    MainQueue& Main() { return m_MainQueue; }
    NotificationCenter& Notifications() { return NotificationCenter::Default(); }
    const DeviceProfile& Profile() const { return m_Profile; }
    const HostScreen& MainScreen() const { return m_Screen; }
    HostWindow& Window() { return m_Window; }
    HostView& View() { return m_View; }
    HostDisplaySurface& MainDisplay() { return *m_Display; }
    virtual bool IsHeadless() const = 0;

    // The display link: tick is called on the refreshes that are a multiple of the interval (1 to
    // 60), never while paused. One link per host; creating it again replaces the callback.
    void CreateDisplayLink(std::function<void()> tick, int frameInterval);
    bool HasDisplayLink() const { return bool(m_Tick); }
    void SetDisplayLinkInterval(int frameInterval);
    int DisplayLinkInterval() const { return m_FrameInterval; }
    void SetDisplayLinkPaused(bool paused) { m_LinkPaused = paused; }
    bool IsDisplayLinkPaused() const { return m_LinkPaused; }
    // Ticks delivered so far; the timeline's frame numbers count these.
    int64_t TickCount() const { return m_Ticks; }
    // Stop (terminate) after this many ticks; 0 means never.
    void SetTickLimit(int64_t ticks) { m_TickLimit = ticks; }

    // Seams where the rendering back ends plug in. A rendering context for OpenGL ES 2 or 3 on the
    // main display; the surface without a context takes any version. The Metal device exists when
    // the profile says so.
    virtual bool CreateRenderingContext(int glesMajorVersion);
    virtual bool HasMetalDevice() const { return m_Profile.metalAvailable; }

    // Asks the platform to open a URL in the user's browser or mail program. Only http, https and
    // mailto URLs are accepted (anything else is refused with a log line and false); each accepted
    // URL is recorded. The window back end hands it to xdg-open as one argument (no shell); the
    // headless back end opens nothing.
    bool OpenURL(const std::string& url);
    const std::vector<std::string>& OpenedURLs() const { return m_OpenedURLs; }

    // The system keyboard: while text input is active the platform delivers typed text (kKeyboardText)
    // and the return and escape keys (kKeyboardKey). The window back end starts SDL's text input; the
    // headless back end only records the state (its text comes from the timeline).
    virtual void SetTextInputActive(bool active) { m_TextInputActive = active; }
    bool IsTextInputActive() const { return m_TextInputActive; }

    // Local notifications: each is delivered once, on the first pass of the run loop whose clock has
    // reached its fire time, after that pass's OS events; due ones go in fire-time order (the order
    // they were scheduled in for equal times). A run that ends forgets the ones not yet due.
    void ScheduleLocalNotification(const PlatformDictionary& notification, double fireTime);
    void CancelAllLocalNotifications() { m_ScheduledNotifications.clear(); }
    size_t ScheduledLocalNotificationCount() const { return m_ScheduledNotifications.size(); }

    // The host's monotonic clock in seconds: virtual (headless, advanced one refresh per pass) or
    // real (window).
    virtual double Now() const = 0;

    static constexpr double kRefreshInterval = 1.0 / 60.0;

protected:
    Host(const DeviceProfile& profile, std::unique_ptr<HostDisplaySurface> display);

    // Waits for the next refresh and delivers the OS events that arrived (calling the application's
    // life-cycle methods through the Deliver helpers). The tick index the events belong to is
    // TickCount().
    virtual void WaitForRefresh(HostApplication& application) = 0;
    // Opens an accepted URL; the headless back end does nothing.
    virtual void LaunchURL(const std::string&) {}

    // The life-cycle steps with their notifications, for the back ends.
    void DeliverResignActive(HostApplication& application);
    void DeliverBecomeActive(HostApplication& application);
    void DeliverEnterBackground(HostApplication& application);
    void DeliverEnterForeground(HostApplication& application);

    DeviceProfile m_Profile;
    HostScreen m_Screen;
    HostWindow m_Window;
    HostView m_View;
    std::unique_ptr<HostDisplaySurface> m_Display;
    bool m_TextInputActive = false;

private:
    void DeliverTerminate(HostApplication& application);
    void DeliverDueLocalNotifications(HostApplication& application);

    struct ScheduledNotification
    {
        double fireTime;
        PlatformDictionary notification;
    };
    std::vector<ScheduledNotification> m_ScheduledNotifications; // in fire-time order

    MainQueue m_MainQueue;
    std::vector<std::string> m_OpenedURLs;
    std::function<void()> m_Tick;
    int m_FrameInterval = 1;
    bool m_LinkPaused = false;
    int64_t m_Refreshes = 0;
    int64_t m_Ticks = 0;
    int64_t m_TickLimit = 0;
    bool m_Exiting = false;
    bool m_TerminateRequested = false;
    int m_ExitStatus = 0;
};
} // namespace host

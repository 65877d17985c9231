/*
 * Drives an application from launch to termination on the calling thread and keeps the state its
 * back ends share. Run repeats one pass per refresh: the queue is drained, the back end waits and
 * delivers its events, due notifications go out, and the display link may tick. Exit and Terminate
 * only set flags, which Run tests between these steps, so the step that called them finishes
 * first. The Deliver helpers call the application before posting the matching notification, so
 * observers see an application that has already reacted.
 */
#include "Platform/Host/Host.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "Runtime/Core/Utilities/Logging.h"

namespace host
{
const char* const kApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunching";
const char* const kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActive";
const char* const kApplicationWillResignActiveNotification = "ApplicationWillResignActive";
const char* const kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackground";
const char* const kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForeground";
const char* const kApplicationWillTerminateNotification = "ApplicationWillTerminate";

Host::Host(const DeviceProfile& profile, std::unique_ptr<HostDisplaySurface> display)
    : m_Profile(profile), m_Display(std::move(display))
{
    m_Screen.widthPoints = profile.screenWidthPoints;
    m_Screen.heightPoints = profile.screenHeightPoints;
    m_Screen.scale = profile.scale;
    m_Screen.dpi = profile.dpi;
    m_Window.widthPoints = m_Screen.widthPoints;
    m_Window.heightPoints = m_Screen.heightPoints;
    // The pixel size comes from the surface itself, not from points times scale, so a surface
    // passed in with its own size is described correctly. It is read through m_Display because the
    // parameter has been moved from, and it must not be null.
    m_View.widthPixels = m_Display->Width();
    m_View.heightPixels = m_Display->Height();
    m_View.contentScale = profile.scale;
}

Host::~Host() = default;

int Host::Run(HostApplication& application)
{
    application.DidFinishLaunching(*this, PlatformDictionary());
    // An Exit during launch, such as a failed start-up, returns here, before the application is
    // told it became active.
    if (m_Exiting)
        return m_ExitStatus;
    Notifications().Post(kApplicationDidFinishLaunchingNotification, this);
    DeliverBecomeActive(application);
    while (!m_Exiting)
    {
        m_MainQueue.Drain();
        if (m_Exiting)
            break;
        // Tested at the top of a pass, so with a limit of 3 the third tick runs in full and the
        // queue is drained once more before termination.
        if (m_TerminateRequested || (m_TickLimit > 0 && m_Ticks >= m_TickLimit))
        {
            DeliverTerminate(application);
            break;
        }
        WaitForRefresh(application);
        // Uses continue rather than break: a terminate request has to reach the check at the top
        // of the loop, which calls WillTerminate, while an exit fails the loop condition.
        if (m_Exiting || m_TerminateRequested)
            continue;
        DeliverDueLocalNotifications(application);
        if (m_Exiting || m_TerminateRequested)
            continue;
        // The count advances even when the link is paused or absent. With an interval of 2,
        // refreshes 0, 2 and 4 tick.
        const bool onInterval = (m_Refreshes++ % m_FrameInterval) == 0;
        if (m_Tick && !m_LinkPaused && onInterval)
        {
            // Counted before the callback, so TickCount() is 1 inside the first tick but still 0
            // while the events preceding it are delivered.
            ++m_Ticks;
            m_Tick();
        }
    }
    m_MainQueue.Clear();
    return m_ExitStatus;
}

void Host::ScheduleLocalNotification(const PlatformDictionary& notification, double fireTime)
{
    // upper_bound places equal times after those present: adding 2.0 to 1.0, 2.0, 5.0 inserts
    // before 5.0.
    auto later = std::upper_bound(
        m_ScheduledNotifications.begin(), m_ScheduledNotifications.end(), fireTime,
        [](double time, const ScheduledNotification& scheduled) { return time < scheduled.fireTime; });
    m_ScheduledNotifications.insert(later, ScheduledNotification{fireTime, notification});
}

void Host::DeliverDueLocalNotifications(HostApplication& application)
{
    const double now = Now();
    auto due = m_ScheduledNotifications.begin();
    while (due != m_ScheduledNotifications.end() && due->fireTime <= now)
        ++due;
    // Taken out first: a delivery may schedule another notification.
    std::vector<ScheduledNotification> delivered(std::make_move_iterator(m_ScheduledNotifications.begin()),
                                                 std::make_move_iterator(due));
    m_ScheduledNotifications.erase(m_ScheduledNotifications.begin(), due);
    for (const ScheduledNotification& scheduled : delivered)
        application.DidReceiveLocalNotification(scheduled.notification);
}

void Host::Exit(int status)
{
    // The first status wins; later calls change nothing.
    if (m_Exiting)
        return;
    m_Exiting = true;
    m_ExitStatus = status;
}

void Host::Terminate()
{
    m_TerminateRequested = true;
}

void Host::CreateDisplayLink(std::function<void()> tick, int frameInterval)
{
    m_Tick = std::move(tick);
    SetDisplayLinkInterval(frameInterval);
    m_LinkPaused = false;
    m_Refreshes = 0;
}

void Host::SetDisplayLinkInterval(int frameInterval)
{
    // Run divides by this value, so 0 must become 1.
    m_FrameInterval = std::clamp(frameInterval, 1, 60);
}

bool Host::CreateRenderingContext(int glesMajorVersion)
{
    return glesMajorVersion == 2 || glesMajorVersion == 3;
}

bool Host::OpenURL(const std::string& url)
{
    // Without a colon find gives npos, and the min makes the whole string the scheme; the colon
    // test below then refuses it.
    std::string scheme = url.substr(0, std::min(url.find(':'), url.size()));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool control = std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    if (url.find(':') == std::string::npos || control || (scheme != "http" && scheme != "https" && scheme != "mailto"))
    {
        PrintErrorToConsole("Refusing to open \"%s\": only http, https and mailto addresses are opened\n", url.c_str());
        return false;
    }
    m_OpenedURLs.push_back(url);
    LaunchURL(url);
    return true;
}

void Host::DeliverResignActive(HostApplication& application)
{
    application.WillResignActive();
    Notifications().Post(kApplicationWillResignActiveNotification, this);
}

void Host::DeliverBecomeActive(HostApplication& application)
{
    application.DidBecomeActive();
    Notifications().Post(kApplicationDidBecomeActiveNotification, this);
}

void Host::DeliverEnterBackground(HostApplication& application)
{
    application.DidEnterBackground();
    Notifications().Post(kApplicationDidEnterBackgroundNotification, this);
}

void Host::DeliverEnterForeground(HostApplication& application)
{
    application.WillEnterForeground();
    Notifications().Post(kApplicationWillEnterForegroundNotification, this);
}

void Host::DeliverTerminate(HostApplication& application)
{
    application.WillTerminate();
    Notifications().Post(kApplicationWillTerminateNotification, this);
    // If WillTerminate called Exit itself, its status is kept.
    Exit(m_Exiting ? m_ExitStatus : 0);
}
} // namespace host

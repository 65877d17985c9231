/*
 * Runs the application without a window, fed by a prepared input timeline. Each WaitForRefresh
 * moves a virtual clock on by one interval, sleeps only when real-time pacing is on, and takes the
 * events due at the current tick. Deliver turns life-cycle events into the matching host calls and
 * passes the remaining kinds to the application.
 */
#include "Platform/Host/HeadlessHost.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace host
{
namespace
{
double RealSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<HostDisplaySurface> DefaultDisplay(const DeviceProfile& profile,
                                                   std::unique_ptr<HostDisplaySurface> display)
{
    if (display)
        return display;
    int width = 0, height = 0;
    ProfileScreenPixels(profile, width, height);
    return std::make_unique<CpuDisplaySurface>(width, height);
}
} // namespace

void ProfileScreenPixels(const DeviceProfile& profile, int& width, int& height)
{
    // Rounds to the nearest pixel: 320.25 points at scale 2 are 640.5 and give 641.
    width = int(std::lround(profile.screenWidthPoints * profile.scale));
    height = int(std::lround(profile.screenHeightPoints * profile.scale));
}

HeadlessHost::HeadlessHost(const DeviceProfile& profile, InputTimeline timeline, bool paceRealTime,
                           std::unique_ptr<HostDisplaySurface> display)
    : Host(profile, DefaultDisplay(profile, std::move(display))), m_Timeline(std::move(timeline)),
      m_PaceRealTime(paceRealTime)
{
    m_Window.visible = true;
    m_Window.key = true;
}

void HeadlessHost::WaitForRefresh(HostApplication& application)
{
    m_Clock += kRefreshInterval;
    if (m_PaceRealTime)
    {
        if (m_RealStart < 0)
            m_RealStart = RealSeconds();
        // Measured from the start rather than from the last frame, so sleep errors do not add up.
        // With the clock at 2.0 and 2.3 seconds gone, wait is -0.3 and the frame runs at once.
        const double wait = m_RealStart + m_Clock - RealSeconds();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    // Timeline frames count display-link ticks: nothing is delivered before the engine runs frames.
    if (!HasDisplayLink())
        return;
    for (const HostEvent& event : m_Timeline.TakeEventsForFrame(TickCount()))
    {
        Deliver(application, event);
        // An event may end the run; the rest of this tick's events are not delivered then.
        if (IsExiting())
            return;
    }
}

void HeadlessHost::Deliver(HostApplication& application, const HostEvent& event)
{
    switch (event.kind)
    {
    case HostEventKind::kResignActive:
        DeliverResignActive(application);
        break;
    case HostEventKind::kBecomeActive:
        DeliverBecomeActive(application);
        break;
    case HostEventKind::kEnterBackground:
        DeliverEnterBackground(application);
        break;
    case HostEventKind::kEnterForeground:
        DeliverEnterForeground(application);
        break;
    case HostEventKind::kTerminate:
    case HostEventKind::kQuit:
        Terminate();
        break;
    case HostEventKind::kMemoryWarning:
        application.DidReceiveMemoryWarning();
        break;
    default:
        application.HandleEvent(event);
        break;
    }
}
} // namespace host

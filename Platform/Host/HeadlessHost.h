#pragma once
// HeadlessHost: the host without a window. The screen refreshes on a virtual clock (one pass of the
// run loop is one refresh of 1/60 s), optionally paced to real time; every OS event comes from an
// input timeline, delivered before the display-link tick it names. The main display is the surface
// given at creation (a CPU image until a GL surface is plugged in), sized to the profile's screen in
// pixels.
//
// Main thread only.
#include <memory>

#include "Platform/Host/Host.h"
#include "Platform/Host/InputTimeline.h"

namespace host
{
class HeadlessHost : public Host
{
public:
    // display null: a CpuDisplaySurface of the profile's screen size in pixels.
    HeadlessHost(const DeviceProfile& profile, InputTimeline timeline, bool paceRealTime,
                 std::unique_ptr<HostDisplaySurface> display = nullptr);

    bool IsHeadless() const override { return true; }
    double Now() const override { return m_Clock; }

protected:
    void WaitForRefresh(HostApplication& application) override;

private:
    void Deliver(HostApplication& application, const HostEvent& event);

    InputTimeline m_Timeline;
    bool m_PaceRealTime;
    double m_Clock = 0.0;
    double m_RealStart = -1.0;
};

// The display surface size of a profile: its screen in pixels, portrait.
void ProfileScreenPixels(const DeviceProfile& profile, int& width, int& height);
} // namespace host

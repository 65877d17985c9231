// The application shell's cost per frame over the bare player loop, on the sample bundle the build
// writes beside the player (build/<config>/Classes/Data; its first scene holds three idle objects).
//
//   BM_BarePlayerLoop   the peer: PlayerLoop once per frame, as a loop without a shell runs it
//   BM_ShellFrame       the controller's frame: surface current and cleared, platform input,
//                       PlayerLoop, the present through the shell into the main display
//   BM_ShellTick        a whole display-link tick: the tick pauses the link and queues the frame,
//                       the main queue runs it, the link resumes
// Each runs 10,000 frames at a fixed frame time of 20 ms, headless, on the device without a rendering
// backend, with a main display of 64 x 48 pixels, so that the shell's own work shows.
//
//   BM_DisplayClearAndPresent  what the CPU display costs per frame at the default profile's size
//                       (750 x 1334): the clear and the present, until a GL surface replaces it
//
//   BM_WindowTickJitter the window back end's display link at 60 Hz (real clock): the mean interval
//                       between ticks and how far they stray from 1/60 s, over 240 ticks
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Classes/ZentuAppController.h"
#include "Classes/Zentu/EngineEntryPoints.h"
#include "Classes/Zentu/InterimGfxDevice.h"
#include "Classes/Zentu/PlayerOptions.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/WindowHost.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
double s_Clock;
constexpr int kFrames = 10000;

class BenchmarkController : public ZentuAppController
{
public:
    using ZentuAppController::ZentuAppController;

protected:
    void WillRunFrame() override { s_Clock += 0.02; }
};

// Hands everything to the controller but the terminate: the engine stays up for the benchmarks.
class KeepRunning : public host::HostApplication
{
public:
    explicit KeepRunning(ZentuAppController& controller) : m_Controller(controller) {}
    void DidFinishLaunching(host::Host& host, const host::PlatformDictionary& options) override
    {
        m_Controller.DidFinishLaunching(host, options);
    }
    void DidBecomeActive() override { m_Controller.DidBecomeActive(); }
    void WillResignActive() override { m_Controller.WillResignActive(); }
    void DidEnterBackground() override {}
    void WillEnterForeground() override {}
    void WillTerminate() override {}
    void DidReceiveMemoryWarning() override {}
    void HandleEvent(const host::HostEvent&) override {}

private:
    ZentuAppController& m_Controller;
};

host::DeviceProfile SmallDisplayProfile()
{
    host::DeviceProfile profile;
    profile.screenWidthPoints = 64;
    profile.screenHeightPoints = 48;
    profile.scale = 1.0f;
    return profile;
}

struct Shell
{
    host::HeadlessHost host{SmallDisplayProfile(), host::InputTimeline(), false};
    BenchmarkController controller{Settings()};
    KeepRunning driver{controller};
    bool started = false;

    static ShellRunSettings Settings()
    {
        ShellRunSettings settings;
        // The benchmark program lives in Benchmarks/Classes of the build; the bundle in Classes.
        settings.bundleFolder = ProgramFolder() + "/../../Classes";
        return settings;
    }
};

Shell* StartedShell()
{
    static Shell* shell = [] {
        const char* arguments[] = {"ShellBenchmarks"};
        ParseEngineCommandLine(1, arguments);
        SetTimeManagerClock([] { return s_Clock; });
        RegisterInterimGfxDevices();
        auto* s = new Shell();
        s->host.SetTickLimit(1);
        s->started = s->host.Run(s->driver) == 0 && ShellStarted;
        return s;
    }();
    return shell;
}

void BM_BarePlayerLoop(benchmark::State& state)
{
    Shell* shell = StartedShell();
    if (!shell->started)
    {
        state.SkipWithError("the sample bundle did not start (build the sample-bundle target)");
        return;
    }
    for (auto _ : state)
    {
        s_Clock += 0.02;
        PlayerLoop(false, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BarePlayerLoop)->Iterations(kFrames);

void BM_ShellFrame(benchmark::State& state)
{
    Shell* shell = StartedShell();
    if (!shell->started)
    {
        state.SkipWithError("the sample bundle did not start (build the sample-bundle target)");
        return;
    }
    for (auto _ : state)
    {
        shell->controller.repaint();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShellFrame)->Iterations(kFrames);

void BM_ShellTick(benchmark::State& state)
{
    Shell* shell = StartedShell();
    if (!shell->started)
    {
        state.SkipWithError("the sample bundle did not start (build the sample-bundle target)");
        return;
    }
    const int64_t before = shell->controller.FrameStatistics().frames;
    for (auto _ : state)
    {
        shell->controller.repaintDisplayLink();
        shell->host.Main().Drain();
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(shell->controller.FrameStatistics().frames - before), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShellTick)->Iterations(kFrames)->UseRealTime();

void BM_DisplayClearAndPresent(benchmark::State& state)
{
    host::DeviceProfile profile;
    int width = 0, height = 0;
    host::ProfileScreenPixels(profile, width, height);
    host::CpuDisplaySurface display(width, height);
    for (auto _ : state)
    {
        display.Clear(0.0f, 0.0f, 0.0f, 1.0f);
        display.Present();
        benchmark::DoNotOptimize(display.BackBuffer().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DisplayClearAndPresent)->Iterations(kFrames);

// Records the real time of each tick and stops after enough of them.
class TickRecorder : public host::HostApplication
{
public:
    std::vector<double> times;
    void DidFinishLaunching(host::Host& host, const host::PlatformDictionary&) override { m_Host = &host; }
    void DidBecomeActive() override
    {
        if (!m_Host->HasDisplayLink())
            m_Host->CreateDisplayLink([this] { times.push_back(m_Host->Now()); }, 1);
    }
    void WillResignActive() override {}
    void DidEnterBackground() override {}
    void WillEnterForeground() override {}
    void WillTerminate() override {}
    void DidReceiveMemoryWarning() override {}
    void HandleEvent(const host::HostEvent&) override {}

private:
    host::Host* m_Host = nullptr;
};

void BM_WindowTickJitter(benchmark::State& state)
{
    std::string error;
    host::DeviceProfile profile;
    profile.screenWidthPoints = 160;
    profile.screenHeightPoints = 120;
    profile.scale = 1.0f;
    std::unique_ptr<host::WindowHost> window = host::WindowHost::Create(profile, error);
    if (!window)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    TickRecorder recorder;
    for (auto _ : state)
    {
        recorder.times.clear();
        window->SetTickLimit(window->TickCount() + 240);
        window->Run(recorder);
    }
    std::vector<double> intervals;
    for (size_t i = 1; i < recorder.times.size(); ++i)
        intervals.push_back(recorder.times[i] - recorder.times[i - 1]);
    double mean = 0, worst = 0, squares = 0;
    for (double interval : intervals)
        mean += interval / double(intervals.size());
    for (double interval : intervals)
    {
        squares += (interval - 1.0 / 60.0) * (interval - 1.0 / 60.0) / double(intervals.size());
        worst = std::max(worst, std::fabs(interval - 1.0 / 60.0));
    }
    state.counters["mean_interval_ms"] = mean * 1e3;
    state.counters["rms_jitter_ms"] = std::sqrt(squares) * 1e3;
    state.counters["worst_jitter_ms"] = worst * 1e3;
}
BENCHMARK(BM_WindowTickJitter)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

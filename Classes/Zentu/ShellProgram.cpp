/*
 * Runs the player from command line to exit status. Options and device profile are settled first,
 * then the shell, the audio requests, the game clock and the graphics devices are set up, and only
 * then is a host created to run the controller. With a fixed frame time, the controller and
 * ReadFixedClock share a file-level clock, which the controller steps before each frame. Shutdown
 * goes in layers: the controller, the host, the clock hook, then the runtime.
 */
#include "Classes/Zentu/ShellProgram.h"

#include <csignal>
#include <cstdio>
#include <memory>

#include "Classes/ZentuAppController.h"
#include "Classes/Zentu/CameraCapture.h"
#include "Classes/Zentu/EngineEntryPoints.h"
#include "Classes/Zentu/InterimGfxDevice.h"
#include "Classes/Zentu/PlayerOptions.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/GLDisplaySurface.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/WindowHost.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Platform/PlayerGameService.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"

namespace
{
// The game clock of a run with a fixed frame time: it moves only when a frame starts.
double s_FixedClock;
// Seconds per frame, copied from the options before the run; 0 leaves the fixed clock standing and
// the time manager on its usual clock.
double s_FixedFrameTime;

// Handed to the time manager as its clock. Reads within one frame agree, because the value changes
// only in WillRunFrame.
double ReadFixedClock()
{
    return s_FixedClock;
}

// The profile file is loaded before the single settings are applied, so a setting overrides the
// file, and a later setting is applied over an earlier one. The first failure stops the rest and
// is the one printed.
bool BuildProfile(const PlayerOptions& options, host::DeviceProfile& profile)
{
    std::string error;
    bool ok = options.profilePath.empty() || host::LoadDeviceProfile(options.profilePath, profile, error);
    for (size_t i = 0; ok && i < options.deviceSettings.size(); ++i)
        ok = host::ApplyDeviceProfileSetting(options.deviceSettings[i], profile, error);
    if (!ok)
        std::fprintf(stderr, "zentu-player: %s\n", error.c_str());
    return ok;
}

// Answers null when the window cannot be opened or the timeline cannot be loaded; the caller then
// ends with status 1.
std::unique_ptr<host::Host> CreateHost(const PlayerOptions& options, const host::DeviceProfile& profile)
{
    if (options.window)
    {
        std::string error;
        std::unique_ptr<host::WindowHost> window = host::WindowHost::Create(profile, error);
        if (!window)
            std::fprintf(stderr, "zentu-player: %s\n", error.c_str());
        return window;
    }
    host::InputTimeline timeline;
    if (!options.timelinePath.empty() && !timeline.Load(options.timelinePath))
        return nullptr;
    int width = 0, height = 0;
    host::ProfileScreenPixels(profile, width, height);
    // The third argument is true only without a fixed frame time, that is, when the run goes by
    // real time.
    return std::make_unique<host::HeadlessHost>(profile, std::move(timeline), options.fixedFrameTime <= 0.0,
                                                host::CreateHeadlessDisplaySurface(width, height));
}

// Seconds become microseconds: 0.5 s over 100 frames prints a mean of 5000.00 us. A run without
// frames prints 0 instead of dividing by zero.
void PrintFrameStatistics(const ShellFrameStatistics& statistics)
{
    const double frames = double(statistics.frames);
    PrintToConsole("Frames: %lld\n", (long long)statistics.frames);
    PrintToConsole("Time per frame: %.2f us (mean), %.2f us (worst)\n",
                   frames > 0 ? statistics.totalSeconds * 1e6 / frames : 0.0, statistics.worstSeconds * 1e6);
}

// A missing time manager counts as no overflow, so this can be asked when the engine did not get
// far enough to have one.
bool GameClockOverflowed()
{
    TimeManager* time = static_cast<TimeManager*>(GetManagerInSlotOrNull(kTimeManagerSlot));
    return time && time->HasClockOverflowed();
}

// The controller of the program: with a fixed frame time the game clock advances by exactly that
// before every frame, and a clock that can no longer advance ends the run.
class ProgramController : public ZentuAppController
{
public:
    using ZentuAppController::ZentuAppController;

protected:
    // The step comes before the frame, so with 0.02 the first frame reads 0.02 and the second
    // 0.04.
    void WillRunFrame() override
    {
        if (s_FixedFrameTime > 0.0)
            s_FixedClock += s_FixedFrameTime;
    }
    bool ShouldEndAfterFrame() override { return GameClockOverflowed(); }
};
} // namespace

void RegisterManagedModules() {}

int RunShellProgram(int argc, const char* const* argv)
{
    PlayerOptions options;
    std::string error;
    if (!ParsePlayerOptions(argc - 1, argv + 1, options, error))
    {
        std::fprintf(stderr, "zentu-player: %s\n%s", error.c_str(), PlayerUsage());
        return 2;
    }
    if (options.showHelp)
    {
        std::fputs(PlayerUsage(), stdout);
        return 0;
    }
    host::DeviceProfile profile;
    if (!BuildProfile(options, profile))
        return 2;
    SetCameraDevicePath(options.cameraDevice);

    InitApplicationShell(profile);
    StartPlayerGameService(profile.gameServiceAvailable, profile.osVersion.c_str());
    ParseEngineCommandLine(argc, argv);
    RegisterManagedModules();
    std::fprintf(stderr, "-> registered mono modules %p\n", static_cast<const void*>(PlayerUsage()));
    // Writing to a closed pipe or socket then fails with an error the writer can handle, instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    RequestAudioOutput(options.headless ? zsound::kOutputNull : zsound::kOutputDefault);
    RequestAudioWavOutput(options.audioWavPath.c_str());
    s_FixedFrameTime = options.fixedFrameTime;
    // Tests may run the program several times in one process, so the clock has to start from zero
    // again.
    s_FixedClock = 0.0;
    if (options.fixedFrameTime > 0.0)
        SetTimeManagerClock(&ReadFixedClock);
    RegisterInterimGfxDevices();
    RegisterGfxDeviceGLES();
    RegisterMetalGfxDevice();
    RegisterThreadedGfxDeviceClient();
    RequestThreadedGfxDevice(options.threadedRendering);

    // Declared outside the controller's block, so the host outlives the controller it runs.
    std::unique_ptr<host::Host> host = CreateHost(options, profile);
    if (!host)
        return 1;
    host->SetTickLimit(options.frameLimit);

    ShellRunSettings settings;
    settings.bundleFolder = options.bundleFolder;
    // Requests are stored by frame: two for the same frame leave only the later file.
    for (const ScreenshotRequest& request : options.screenshots)
        settings.screenshots[request.frame] = request.file;
    int status = 0;
    {
        ProgramController controller(settings);
        status = host->Run(controller);
        StopPlayerGameService();
        // A failed start-up ends the process as it stands: the engine is half built, and nothing of
        // it needs an orderly shutdown.
        if (status == 1 && !GameClockOverflowed())
            return 1;
        // The statistics belong to the controller and have to be printed before its block ends.
        PrintFrameStatistics(controller.FrameStatistics());
        CleanupApplication();
    }
    // Asked before RuntimeCleanup, because without a time manager the answer would be false. An
    // overflow turns the exit status into 1 whatever the host returned.
    const bool overflowed = GameClockOverflowed();
    host.reset();
    SetTimeManagerClock(nullptr);
    RuntimeCleanup();
    return overflowed ? 1 : status;
}

#include "Classes/Zentu/HeadlessPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// The game clock of a run with a fixed frame time: it moves only between frames.
double s_FixedClock;

double ReadFixedClock()
{
    return s_FixedClock;
}

typedef std::chrono::steady_clock Clock;

// The game's quit request, kept by the input manager.
bool QuitRequested()
{
    InputManager* input = static_cast<InputManager*>(GetManagerInSlotOrNull(kInputManagerSlot));
    return input && input->GetShouldQuit();
}

// One display-link tick: the frame itself and the screenshot protocol around it.
void RunFrame()
{
    const bool screenshot = HasPendingScreenshotRequest();
    PlayerLoop(false, true);
    if (screenshot)
        WritePendingScreenshot();
}

bool StartPlayer(const PlayerOptions& options)
{
    const EngineString dataFolder = JoinPath(options.bundleFolder, "Data");
    PrintToConsole("Player data folder: %s\n", dataFolder.c_str());
    if (!PlayerInitEngineNoGraphics(dataFolder.c_str(), options.bundleFolder.c_str()))
        return false;
    SetGfxDevice(CreateNullGfxDevice());
    PrintToConsole("Graphics device: none (headless)\n");
    if (!PlayerInitEngineGraphics())
    {
        PrintToConsole("   %s\n", "gfx intialization failed");
        return false;
    }
    PlayerFinishStartup();
    return true;
}

// The game clock can no longer advance: the time manager has said why.
bool ClockOverflowed()
{
    TimeManager* time = static_cast<TimeManager*>(GetManagerInSlotOrNull(kTimeManagerSlot));
    return time && time->HasClockOverflowed();
}

// Runs frames until the game asks to quit, the limit is reached or the clock overflows; answers the
// number run.
long RunFrames(const PlayerOptions& options)
{
    long frames = 0;
    Clock::time_point nextTick = Clock::now();
    while (options.frameLimit == 0 || frames < options.frameLimit)
    {
        if (options.fixedFrameTime > 0.0)
            s_FixedClock += options.fixedFrameTime;
        else
        {
            nextTick += std::chrono::microseconds(1000000 / GetTargetFrameRate());
            std::this_thread::sleep_until(nextTick);
        }
        RunFrame();
        ++frames;
        if (QuitRequested() || ClockOverflowed())
            break;
    }
    return frames;
}
} // namespace

int GetTargetFrameRate()
{
    const int target = GetApplicationTargetFrameRate();
    return target <= 0 ? 30 : std::clamp(target, 30, 60);
}

int RunHeadlessPlayer(const PlayerOptions& options)
{
    RuntimeInitialize();
    if (options.fixedFrameTime > 0.0)
    {
        s_FixedClock = 0.0;
        SetTimeManagerClock(&ReadFixedClock);
    }
    // A failed start-up ends the process as it stands: the engine is half built, and nothing of it
    // needs an orderly shutdown.
    if (!StartPlayer(options))
        return 1;

    const Clock::time_point start = Clock::now();
    const long frames = RunFrames(options);
    const bool clockOverflowed = ClockOverflowed();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    PrintToConsole("Frames: %ld\n", frames);
    PrintToConsole("Time per frame: %.2f us\n", frames > 0 ? seconds * 1e6 / double(frames) : 0.0);

    // The game asked to quit, or the run is over: either way the player goes, whatever scripts say.
    PlayerCleanup(true);
    SetGfxDevice(nullptr);
    SetTimeManagerClock(nullptr);
    RuntimeCleanup();
    return clockOverflowed ? 1 : 0;
}

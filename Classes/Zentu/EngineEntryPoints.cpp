/*
 * Starts, steps and stops the engine on behalf of the application shell. Start-up runs in order:
 * command line, engine without graphics, graphics, then FinishEngineStartup; after that
 * RunPlayerLoopOnce carries each frame until a quit request makes it run the cleanup itself. One
 * flag, s_EngineStarted, ties start and shutdown together, so cleanup takes effect once per
 * successful start. The other functions relay input, pause and focus to engine services or read
 * settings, and those that need a settings object or the input manager cope with its absence.
 */
#include "Classes/Zentu/EngineEntryPoints.h"

#include <algorithm>

#include "Classes/Zentu/GameControllers.h"
#include "Classes/Zentu/MPVideoContext.h"
#include "Classes/Zentu/MotionSensors.h"
#include "Classes/Zentu/ShellRendering.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Platform/MotionInput.h"
#include "Runtime/Platform/PlayerPrefs.h"
#include "Runtime/Platform/SystemFonts.h"
#include "Runtime/Platform/TouchInput.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyCodes.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Text/FontEngine.h"

namespace
{
// Set when InitApplicationNoGraphics has got through all its steps and cleared by
// CleanupApplication, so false means either not started yet or already shut down.
bool s_EngineStarted;

void PrintStartupFailure(const char* what)
{
    PrintToConsole("   %s\n", what);
}

// A missing input manager counts as no quit request.
bool QuitRequested()
{
    InputManager* input = static_cast<InputManager*>(GetManagerInSlotOrNull(kInputManagerSlot));
    return input && input->GetShouldQuit();
}
} // namespace

void ParseEngineCommandLine(int argc, const char* const* argv)
{
    RuntimeInitialize();
    StoreCommandLine(argc, argv);
}

bool StartManagedRuntime(const char* managedFolder)
{
    const char* const arguments[] = {""};
    return InitializeScriptingRuntime(managedFolder, managedFolder, 1, arguments) != 0;
}

bool InitApplicationNoGraphics(const char* bundlePath)
{
    // These strings own the text behind the c_str() pointers below, so they have to outlive those
    // calls. A bundle path of "App" gives "App/Data" and "App/Data/Managed".
    const EngineString dataFolder = JoinPath(bundlePath, "Data");
    const EngineString managedFolder = JoinPath(dataFolder, "Managed");
    if (!StartManagedRuntime(managedFolder.c_str()))
    {
        PrintStartupFailure("Zentu managed runtime intialization failed");
        return false;
    }
    PrintToConsole("Player data folder: %s\n", dataFolder.c_str());
    // The font system asks the platform's system fonts, which substitute no look-alike for a family
    // that is not installed: such a name falls back through the font system's own list.
    SetInstalledFontSource({&ListSystemFonts, &FindSystemFont});
    if (!PlayerInitEngineNoGraphics(dataFolder.c_str(), bundlePath))
    {
        PrintStartupFailure("engine intialization failed");
        return false;
    }
    s_EngineStarted = true;
    return true;
}

// A failure here leaves s_EngineStarted as the earlier step set it, so CleanupApplication can
// still shut down what that step started.
bool InitApplicationGraphics()
{
    if (!InitializeGfxDevice())
    {
        PrintStartupFailure("gfx device intialization failed");
        return false;
    }
    AppNotifyGfxInited();
    if (!PlayerInitEngineGraphics())
    {
        PrintStartupFailure("gfx intialization failed");
        return false;
    }
    return true;
}

void FinishEngineStartup()
{
    PlayerFinishStartup();
    if (GfxDevice* device = GetGfxDevice())
        device->BeginFrameStats();
}

void CleanupApplication()
{
    if (!s_EngineStarted)
        return;
    // Cleared before the shutdown calls, so a nested CleanupApplication from one of them returns
    // at once.
    s_EngineStarted = false;
    ShutdownPlatformInput();
    PlayerCleanup(true);
    // The device pointer goes last, so that PlayerCleanup runs while the device is still set.
    SetGfxDevice(nullptr);
}

bool IsApplicationCleanedUp()
{
    return !s_EngineStarted;
}

bool RunPlayerLoopOnce(bool flag)
{
    PlayerLoop(flag, !flag);
    // The request is looked at after the loop returns, so the frame in which a script asked to
    // quit is finished first.
    if (!QuitRequested())
        return false;
    CleanupApplication();
    return true;
}

bool PlayerLoopFromDisplayLink()
{
    return RunPlayerLoopOnce(false);
}

void UpdatePlatformInput()
{
    // Every state but running stops the refresh, while IsPlayerPaused tests for one paused state
    // only. The controller poll hangs on AgeTouchTable, so a pause press waits in its flag until
    // the player runs again.
    if (GetPlayerPause() != kPlayerRunning)
        return;
    AppUpdateMotionData();
    AgeTouchTable();
}

void InitPlatformInput()
{
    InitTouchInput();
    ResetAccelerationState();
    // AgeTouchTable ends in this hook; without it the controllers would not be polled from here.
    SetTouchAgeingTailHook(&AppUpdateGameControllers);
}

void ShutdownPlatformInput()
{
    ClearTouchTable();
    ResetAccelerationState();
}

int GetAccelerometerFrequency()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings ? settings->accelerometerFrequency : 0;
}

int GetTargetResolutionSetting()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings ? settings->targetResolution : 0;
}

bool IsPlayerPaused()
{
    return GetPlayerPause() == kPlayerPausedInactive;
}

void SetPlayerPaused(bool paused)
{
    SetPlayerPause(paused ? kPlayerPausedInactive : kPlayerRunning);
    PlayerPrefs::Sync();
}

void SetApplicationFocus(bool focused)
{
    SendApplicationFocus(focused);
}

void StopMoviePlayback()
{
    AppFinishMovie();
}

void SetJoystickAxis(int joystick, int axis, float value)
{
    if (InputManager* input = static_cast<InputManager*>(GetManagerInSlotOrNull(kInputManagerSlot)))
        input->SetJoystickAxis(joystick, axis, value);
}

void SetJoystickButton(int keyCode, bool held)
{
    if (InputManager* input = static_cast<InputManager*>(GetManagerInSlotOrNull(kInputManagerSlot)))
        input->SetKeyState(KeyCode(keyCode), held);
}

int KeyCodeForName(const char* name)
{
    return int(StringToKeyCode(name));
}

int SelectRenderingAPIFromList(const std::vector<int32_t>& graphicsAPIs, int maximum, int* output)
{
    int count = 0;
    // A negative maximum is raised to 0 before the conversion to size_t, where -1 would turn into
    // a huge count. The output needs room for at most `maximum` values.
    const size_t examined = std::min(size_t(std::max(maximum, 0)), graphicsAPIs.size());
    for (size_t i = 0; i < examined; ++i)
    {
        // With the list {16, 99, 8} and a maximum of 2, 16 writes Metal, 99 writes nothing but
        // takes the second place, and 8 is not reached, so the count is 1. A repeated id is
        // written again.
        switch (graphicsAPIs[i])
        {
        case 16:
            output[count++] = kRenderingAPIMetal;
            break;
        case 11:
            output[count++] = kRenderingAPIOpenGLES3;
            break;
        case 8:
            output[count++] = kRenderingAPIOpenGLES2;
            break;
        default:
            break;
        }
    }
    // The fallback needs a maximum above 0, since a caller passing 0 may offer no room for even
    // one value.
    if (count == 0 && maximum > 0)
        output[count++] = kRenderingAPIOpenGLES2;
    return count;
}

int SelectRenderingAPIFromSettings(int maximum, int* output)
{
    // Without build settings the list stays empty, which leads to the OpenGL ES 2 fallback.
    std::vector<int32_t> list;
    if (BuildSettings* settings = GetBuildSettingsOrNull())
        list.assign(settings->m_GraphicsAPIs.begin(), settings->m_GraphicsAPIs.end());
    return SelectRenderingAPIFromList(list, maximum, output);
}

int TargetFrameRateFromScriptRate(int scriptRate)
{
    // A rate of -1 gives 30, 45 stays 45 and 120 gives 60.
    if (scriptRate <= 0)
        return 30;
    return std::min(scriptRate, 60);
}

int GetTargetFrameRate()
{
    return TargetFrameRateFromScriptRate(GetApplicationTargetFrameRate());
}

int GetTargetAntiAliasing()
{
    QualitySettings* quality = GetQualitySettingsOrNull();
    // The test for an empty list comes before GetCurrent, which needs a level to pick from. A
    // stored count of 8 is answered as 4.
    if (quality == nullptr || quality->GetQualitySettings().empty())
        return 0;
    return std::clamp(int(quality->GetCurrent().antiAliasing), 0, 4);
}

int GetAppInBackgroundBehavior()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings ? settings->iosAppInBackgroundBehavior : 0;
}

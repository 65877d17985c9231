/*
 * Runs one frame of the player and keeps its pause state, target frame rate and timing statistics.
 * PlayerLoop updates time, pumps loading, input and platform events, then goes through
 * RunFixedSteps, RunUpdatePasses, PrepareForRendering, the drawing and FinishFrame, in that order.
 * Managers are looked up where they are needed and skipped when absent, and modules join in
 * through the callback slots. Timed blocks add into one shared statistics record, which
 * PlayerPresentFrame zeroes after the device's present.
 */
#include "Runtime/PlayerLoop/PlayerLoop.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include <cmath>
#include <ctime>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Memory/AllocatorRouter.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PluginMessageQueue.h"
#include "Runtime/Platform/PlatformPlayerServices.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/GUIEventManager.h"
#include "Runtime/Player/IAudio.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Serialization/WebStream.h"
#include "Runtime/Network/Web/WebTransferPump.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
FrameTimingStats s_FrameTimingStats;
bool s_PlayerLoopRunning;
int s_PlayerPause = kPlayerRunning;
int s_TargetFrameRate = -1;

// The frame's temporary render textures live this many frames unused before they are released.
constexpr int kTempRenderTextureFrames = 15;
// A time scale this close to 0 counts as stopped.
constexpr float kTimeScaleZero = 0.000001f;

// Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005. The
// monotonic clock does not jump when the wall clock is set, so the unsigned subtraction in
// TimedBlock cannot go below zero.
uint64_t MonotonicTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// Adds the duration of its scope to one field of the frame timing statistics.
class TimedBlock
{
public:
    explicit TimedBlock(uint64_t& field) : m_Field(field), m_Start(MonotonicTicks()) {}
    // Adds instead of assigning because several blocks of a frame share one field: delayedCallTime
    // collects the startup, fixed, update and late-update calls.
    ~TimedBlock() { m_Field += MonotonicTicks() - m_Start; }
    TimedBlock(const TimedBlock&) = delete;
    TimedBlock& operator=(const TimedBlock&) = delete;

private:
    uint64_t& m_Field;
    uint64_t m_Start;
};

// Clears the recursion guard on every return of the call that set it. Only the outer call creates
// one: a refused nested call must leave the guard set for the frame that is still running.
class RecursionGuardOwner
{
public:
    RecursionGuardOwner() { s_PlayerLoopRunning = true; }
    ~RecursionGuardOwner() { s_PlayerLoopRunning = false; }
    RecursionGuardOwner(const RecursionGuardOwner&) = delete;
    RecursionGuardOwner& operator=(const RecursionGuardOwner&) = delete;
};

// The cast is unchecked, so the slot must hold a TimeManager or nothing. Null is a normal answer
// and each caller here tests for it.
TimeManager* FindTimeManager()
{
    return static_cast<TimeManager*>(GetManagerInSlotOrNull(kTimeManagerSlot));
}

// Null until the global managers are loaded.
InputManager* FindInputManager()
{
    return static_cast<InputManager*>(GetManagerInSlotOrNull(kInputManagerSlot));
}

bool TextFieldInput()
{
    InputManager* input = FindInputManager();
    return input && input->GetTextFieldInput();
}

// The mask names the point of the frame being served: startup, fixed step, update (once after the
// updates and again after the late updates) or end of frame. Without a delayed call manager
// nothing happens.
void UpdateDelayedCalls(int modeMask)
{
    if (GameManager* manager = GetManagerInSlotOrNull(kDelayedCallManagerSlot))
        static_cast<DelayedCallManager*>(manager)->Update(modeMask);
}

// Asked afresh at each use, so a device lost partway through PrepareForRendering stops just the
// steps after that point.
bool DeviceIsValid()
{
    GfxDevice* device = GetGfxDevice();
    return device && device->IsValidState();
}

// Catches fixed updates and physics up with the game time: each true answer of StepFixedTime is
// one step. Two true answers followed by false give a fixedStepCount of 2; no time manager gives
// 0.
void RunFixedSteps(bool playing)
{
    const PlayerLoopCallbacks& slots = GetPlayerLoopCallbacks();
    FrameTimingStats& stats = s_FrameTimingStats;
    TimeManager* time = FindTimeManager();
    uint32_t step = 0;
    while (time && time->StepFixedTime())
    {
        // Outside play mode the steps are still taken from the time manager and counted, but no
        // game code runs for them.
        if (!playing)
        {
            ++step;
            continue;
        }
        CallPlayerLoopCallback(slots.directorAdvanceFixedPlayStates);
        if (step == 0)
            CallPlayerLoopCallback(slots.physicsBeforeFixedSteps);
        if (IAudio* audio = GetAudioInterface())
            audio->FixedUpdate();
        {
            // Scripts come before animation and physics, so what they set in a fixed update is
            // seen by the physics step of the same pass.
            TimedBlock timed(stats.fixedBehaviourTime);
            GetFixedBehaviourManager().Update();
            CallPlayerLoopCallback(slots.directorStage0);
        }
        {
            TimedBlock timed(stats.animationTime);
            CallPlayerLoopCallback(slots.legacyAnimationUpdate);
        }
        {
            TimedBlock timed(stats.physicsTime);
            CallPlayerLoopCallback(slots.physicsFixedStep);
            CallPlayerLoopCallback(slots.physics2DFixedStep);
        }
        CallPlayerLoopCallback(slots.directorStage1);
        {
            TimedBlock timed(stats.delayedCallTime);
            UpdateDelayedCalls(kRunFixedFrameRate);
        }
        ++step;
    }
    // Assigned, not added: the count describes the last frame even while the times accumulate over
    // several frames without a present.
    stats.fixedStepCount = step;
}

// Steps 13 to 21: input-driven GUI events, the update and late-update passes with their slots.
void RunUpdatePasses(bool playing)
{
    const PlayerLoopCallbacks& slots = GetPlayerLoopCallbacks();
    FrameTimingStats& stats = s_FrameTimingStats;

    CallPlayerLoopCallback(slots.imguiProcessEvents);
    BuildSettings* buildSettings = GetBuildSettingsOrNull();
    if (playing && buildSettings && buildSettings->usesOnMouseEvents)
        InvokeSendMouseEvents(1);
    CallPlayerLoopCallback(slots.afterMouseEvents);
    CallPlayerLoopCallback(slots.treeWindUpdate);
    {
        TimedBlock timed(stats.behaviourTime);
        GetBehaviourManager().Update();
        CallPlayerLoopCallback(slots.directorStage2);
    }
    {
        TimedBlock timed(stats.delayedCallTime);
        UpdateDelayedCalls(kRunDynamicFrameRate);
    }
    CallPlayerLoopCallback(slots.afterUpdateCoroutines);
    // Animation sits between the updates and the late updates, so a late update can adjust the
    // pose of this same frame.
    if (playing)
    {
        {
            TimedBlock timed(stats.animationTime);
            CallPlayerLoopCallback(slots.directorStage3);
            CallPlayerLoopCallback(slots.legacyAnimationUpdate);
            CallPlayerLoopCallback(slots.directorStage4);
        }
        CallNetworkManagersUpdate();
        InvokeNetworkStaticUpdate();
    }
    // Opens the particle update that particlesEndUpdate closes in PrepareForRendering; the late
    // updates run in between.
    CallPlayerLoopCallback(slots.particlesBeginUpdate);
    {
        TimedBlock timed(stats.behaviourTime);
        GetLateBehaviourManager().Update();
        // PlayerLoop already called this slot near the start of the frame; the second layout takes
        // in what the updates and late updates changed.
        CallPlayerLoopCallback(slots.canvasScreenLayout);
        CallPlayerLoopCallback(slots.canvasCameraLayout);
        CallPlayerLoopCallback(slots.canvasWillRender);
        CallPlayerLoopCallback(slots.afterLateUpdateA);
        CallPlayerLoopCallback(slots.afterLateUpdateB);
        CallPlayerLoopCallback(slots.directorStage5);
    }
    {
        TimedBlock timed(stats.delayedCallTime);
        UpdateDelayedCalls(kRunDynamicFrameRate);
    }
}

// Steps 22 to 28: audio, particles, renderer preparation, skinning, plugin messages, canvases.
void PrepareForRendering(bool render)
{
    const PlayerLoopCallbacks& slots = GetPlayerLoopCallbacks();
    IAudio* audio = GetAudioInterface();
    if (audio)
        audio->Update();
    CallPlayerLoopCallback(slots.legacyParticlesUpdate);
    if (render && DeviceIsValid())
        CallPlayerLoopCallback(slots.physicsLateFrame);
    CallPlayerLoopCallback(slots.particlesEndUpdate);

    if (SubstanceSystem* substances = GetSubstanceSystem())
        substances->Update(0);
    UpdateRenderersBeforeRendering();
    CallPlayerLoopCallback(slots.globalIlluminationUpdate);
    {
        TimedBlock timed(s_FrameTimingStats.skinningTime);
        if (render && DeviceIsValid())
            SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kRenderPass, nullptr);
    }
    DrainPluginMessageQueue(GetPluginMessageQueue());
    GetUpdateManager().Update();
    if (render && DeviceIsValid())
    {
        if (audio)
            audio->EndOfFrameUpdate();
        CallPlayerLoopCallback(slots.directorStage6);
    }
    CallPlayerLoopCallback(slots.canvasPrepareWorldSpace);
    ExecuteMainThreadJobs();
    CallPlayerLoopCallback(slots.canvasPrepareCameraSpace);
}

// Closes a frame whether or not it was drawn; the early returns of PlayerLoop skip it. The
// argument is the text field state from before the update passes: false before and true now resets
// the input, true both times leaves it alone.
void FinishFrame(bool textFieldInputBefore)
{
    RendererScene::ClearIntermediateRenderers();
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->ApplyPendingResolution();
    InputManager* input = FindInputManager();
    if (input)
        input->InputEndFrame();
    GetGUIEventManager().Clear();
    ProcessShaderReleaseQueues();
    // A text field took the keyboard during this frame: what the keys did meanwhile is not game input.
    if (input && input->GetTextFieldInput() && !textFieldInputBefore)
        input->ResetInputState();

    GetAllocatorRouter().FrameMaintenance(false);
    DispatchOneGameCenterCallback();
    if (GfxDevice* device = GetGfxDevice())
    {
        device->EndDynamicVBOFrame();
        device->ResetFrameStats();
    }
}
} // namespace

// Hands out the live record, not a copy, so a reader must take its values before
// PlayerPresentFrame zeroes them.
FrameTimingStats& GetFrameTimingStats()
{
    return s_FrameTimingStats;
}

bool IsPlayerLoopRunning()
{
    return s_PlayerLoopRunning;
}

// Time, loading and input come before the fixed steps and updates, which come before the drawing
// that shows their results. A nested call or a device that cannot be recovered ends the frame
// early. Batch mode skips the mouse check and the drawing even when render is true.
void PlayerLoop(bool batchMode, bool render)
{
    ZENTU_ASSERT_MAIN_THREAD();
    const PlayerLoopCallbacks& slots = GetPlayerLoopCallbacks();
    TimeManager* time = FindTimeManager();
    if (time)
        time->Update();
    CallPlayerLoopCallback(slots.postTimeUpdateA);
    CallPlayerLoopCallback(slots.postTimeUpdateB);

    if (s_PlayerLoopRunning)
    {
        ErrorString("PlayerLoop called recursively!");
        return;
    }
    RecursionGuardOwner guard;
    CallPlayerLoopCallback(slots.loopEntered);

    GfxDevice* device = GetGfxDevice();
    // Recovery gets one attempt here. If it reports success the frame goes on, and later steps
    // that need the device test it again; if it fails, the return comes before any update pass, so
    // the game does not advance undrawn.
    if (device && !device->IsValidState() && !device->HandleInvalidState())
    {
        LogString("Skipped frame because GfxDevice is in invalid state (device lost)");
        return;
    }
    CallPlayerLoopCallback(slots.deviceFrameChecked);

    if (!batchMode)
        IsMousePositionInScreen();

    // Read once and handed down, so the fixed, interpolation and update steps of one frame agree
    // even if a script changes the state midway.
    const bool playing = ApplicationIsPlaying();
    // The transfers first, so the web streams they feed advance in the same frame.
    PumpWebTransfers();
    UpdateAllWebStreams();
    UpdatePreloading();

    if (render)
        RendererScene::ProcessPendingNodes();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseUnusedTextures(kTempRenderTextureFrames);
    CallPlayerLoopCallback(slots.textCacheCleanup);
    CallPlayerLoopCallback(slots.canvasScreenLayout);

    if (InputManager* input = FindInputManager(); playing && input)
        input->ProcessInput();
    {
        TimedBlock timed(s_FrameTimingStats.delayedCallTime);
        UpdateDelayedCalls(kRunStartupFrame);
    }
    // The absolute value makes the test symmetric around 0: a scale of 0.0000005 counts as
    // stopped, 0.001 does not.
    if (time && std::fabs(time->GetTimeScale()) <= kTimeScaleZero)
        CallPlayerLoopCallback(slots.physicsTimeScaleZero);

    DeliverPlatformEvents();
    PlayerServices::RunMainThreadTasks();
    CallPlayerLoopCallback(slots.directorAdvancePlayStates);

    RunFixedSteps(playing);
    if (playing)
    {
        CallPlayerLoopCallback(slots.physicsInterpolation);
        CallPlayerLoopCallback(slots.physics2DInterpolation);
    }

    // Must be taken before the update passes, where a script or a GUI event can give a text field
    // the focus; FinishFrame compares it with the state at the end.
    const bool textFieldInputBefore = TextFieldInput();
    RunUpdatePasses(playing);
    PrepareForRendering(render);

    if (render && !batchMode)
    {
        TimedBlock timed(s_FrameTimingStats.renderTime);
        // False leaves the device frame open, so the end-of-frame callbacks still run inside it,
        // before EndFrame and the present.
        RenderAndPresent(false);
        RunEndOfFrameCallbacks();
        if (GfxDevice* frameDevice = GetGfxDevice())
            frameDevice->EndFrame();
        PlayerPresentFrame();
    }
    else
        DiscardFrameRenderers();
    FinishFrame(textFieldInputBefore);
}

void RenderAndPresent(bool presentNow)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // A successful recovery is not taken at its word: the device is tested again and the loop
    // repeats until it is valid or recovery fails. On failure the frame's renderers are discarded
    // undrawn.
    while (!device->IsValidState())
    {
        if (!device->HandleInvalidState())
        {
            LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            DiscardFrameRenderers();
            return;
        }
    }
    RenderOffscreenCameras();
    RenderOnscreenCameras();
    // The cameras may already have opened the device frame. Opening it here covers a frame in
    // which none did, so the overlays have one to draw into.
    if (!device->IsInsideFrame())
        device->BeginFrame();
    CallPlayerLoopCallback(GetPlayerLoopCallbacks().canvasRenderOverlay);
    RenderOverlayGUI();
    device->EndAllGeometryJobs();
    if (presentNow)
    {
        device->EndFrame();
        PlayerPresentFrame();
    }
}

void RenderOverlayGUI()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // The GUI is drawn without sRGB conversion on write; the former setting is put back so that
    // later drawing is not affected.
    const bool sRGBWrite = device->GetSRGBWrite();
    device->SetSRGBWrite(false);
    CallPlayerLoopCallback(GetPlayerLoopCallbacks().imguiRepaint);
    device->SetSRGBWrite(sRGBWrite);
}

void PlayerPresentFrame()
{
    if (GfxDevice* device = GetGfxDevice())
        device->PresentFrame();
    // Happens without a device too. A timed block still open around this call writes into the
    // fresh record when it closes, so the renderTime of a PlayerLoop frame is handed out with the
    // next present.
    s_FrameTimingStats = FrameTimingStats();
}

void RunEndOfFrameCallbacks()
{
    UpdateDelayedCalls(kEndOfFrame);
    CallPlayerLoopCallback(GetPlayerLoopCallbacks().endOfFrame);
}

// From 1 to 2 the change goes through, from 2 to 1 it is ignored, and 0 ends either pause. When
// the build settings are missing the state stays as it was, so the same request made later is not
// mistaken for a repeat.
void SetPlayerPause(int state)
{
    if (state == s_PlayerPause || (state == kPlayerPaused && s_PlayerPause == kPlayerPausedInactive))
        return;
    if (!HasManagerInSlot(kBuildSettingsSlot))
        return;
    if (IAudio* audio = GetAudioInterface())
        audio->SetPause(state != kPlayerRunning);
    if (TimeManager* time = FindTimeManager())
        time->ResetFrameTimeAfterPause();
    ScreenManager* screen = GetScreenManagerPtr();
    if (state == kPlayerPausedInactive && screen)
    {
        screen->SetCursorInsideWindow(false);
        screen->SetAllowCursorLock(false);
    }
    s_PlayerPause = state;
}

int GetPlayerPause()
{
    return s_PlayerPause;
}

void SetPlayerPauseDirect(int state)
{
    s_PlayerPause = state;
}

void SetApplicationTargetFrameRate(int framesPerSecond)
{
    s_TargetFrameRate = framesPerSecond;
    AppNotifyFramerateChange(framesPerSecond);
}

int GetApplicationTargetFrameRate()
{
    return s_TargetFrameRate;
}

void SendApplicationFocus(bool focused)
{
    BuildSettings* buildSettings = GetBuildSettingsOrNull();
    // Returning before the static below is initialised matters: a call made before the settings
    // are loaded does not fix the answer for the run.
    if (buildSettings == nullptr)
        return;
    // Builds up to 2.6.1f3 never received the message; the answer is kept for the run.
    static const bool s_SendsFocus = buildSettings->GetNumericVersion() > VersionStringToNumber("2.6.1f3");
    if (!s_SendsFocus)
        return;
    MessageData data = MessageData::FromBool(focused);
    SendMessageToAllGameObjects(kOnApplicationFocus, data);
}

// The edges count as inside: with a width of 1920, x = 1920 is in and 1920.5 is out. If either
// manager is missing, the screen manager is told nothing and keeps its former answer.
void IsMousePositionInScreen()
{
    InputManager* input = FindInputManager();
    ScreenManager* screen = GetScreenManagerPtr();
    if (input == nullptr || screen == nullptr)
        return;
    const InputManager::Vector2 position = input->m_MousePos;
    const bool inside = position.x >= 0.0f && position.y >= 0.0f && position.x <= float(screen->GetWidth()) &&
                        position.y <= float(screen->GetHeight());
    screen->SetCursorInsideWindow(inside);
}

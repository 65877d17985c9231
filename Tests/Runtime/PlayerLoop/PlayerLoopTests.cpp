/*
 * Drives whole frames through PlayerLoop and checks which steps run, in what order and under what
 * conditions. Callback slots, device, audio module, behaviours and delayed calls all append a name
 * to the shared s_Log, which the tests compare whole, count in or search. The fixture gives the
 * time manager a clock that reads s_Now, so a test lets time pass by adding to s_Now before its
 * next frame. Log, clock, slots, device and managers are process-wide: the fixture puts them in
 * place before a test, and a test that fills the slots does so before it replaces single ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/HeadlessScreenManager.h"
#include "Runtime/Player/IAudio.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyCodes.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Everything the recording module, device, audio module, behaviours and delayed calls saw, in order.
std::vector<std::string> s_Log;

// One list takes the entries of every source, which is what makes the order between, say, a device
// call and a callback slot checkable.
void Record(const std::string& what)
{
    s_Log.push_back(what);
}

// Every slot of PlayerLoopCallbacks, so the recording module can fill them all.
#define ZENTU_PLAYER_LOOP_SLOTS(X)                                                                             \
    X(postTimeUpdateA) X(postTimeUpdateB) X(loopEntered) X(deviceFrameChecked) X(textCacheCleanup)           \
    X(canvasScreenLayout) X(physicsTimeScaleZero) X(directorAdvancePlayStates)                               \
    X(directorAdvanceFixedPlayStates) X(physicsBeforeFixedSteps) X(directorStage0) X(legacyAnimationUpdate)  \
    X(physicsFixedStep) X(physics2DFixedStep) X(directorStage1) X(physicsInterpolation)                      \
    X(physics2DInterpolation) X(imguiProcessEvents) X(afterMouseEvents) X(treeWindUpdate) X(directorStage2)  \
    X(afterUpdateCoroutines) X(directorStage3) X(directorStage4) X(particlesBeginUpdate)                     \
    X(canvasCameraLayout) X(canvasWillRender) X(afterLateUpdateA) X(afterLateUpdateB) X(directorStage5)      \
    X(legacyParticlesUpdate) X(physicsLateFrame) X(particlesEndUpdate) X(globalIlluminationUpdate)           \
    X(directorStage6) X(canvasPrepareWorldSpace) X(canvasPrepareCameraSpace) X(canvasRenderOverlay)          \
    X(imguiRepaint) X(endOfFrame)

// Overwrites all slots, so a test that wants its own callback in one of them must assign it after
// this call.
void FillEverySlot()
{
    PlayerLoopCallbacks& slots = GetPlayerLoopCallbacks();
// The # operator turns the slot's name into the logged text: endOfFrame becomes slots.endOfFrame =
// [] { Record("endOfFrame"); }. The expected lists below therefore use the member names exactly.
#define ZENTU_FILL_SLOT(name) slots.name = [] { Record(#name); };
    ZENTU_PLAYER_LOOP_SLOTS(ZENTU_FILL_SLOT)
#undef ZENTU_FILL_SLOT
}

// Guards the slot list against drifting from the struct. A listed name that the struct lacks
// already fails to compile in FillEverySlot; a member that the list lacks shows up here, as a size
// difference. This works as long as the struct holds nothing but PlayerLoopCallback members.
TEST(PlayerLoopCallbacks, TheRecordHasExactlyTheNamedSlots)
{
// Every listed name expands to +1, so the constant below becomes 0 +1 +1 and so on, 40 for the
// present list.
#define ZENTU_COUNT_SLOT(name) +1
    constexpr int kSlots = 0 ZENTU_PLAYER_LOOP_SLOTS(ZENTU_COUNT_SLOT);
#undef ZENTU_COUNT_SLOT
    EXPECT_EQ(sizeof(PlayerLoopCallback) * kSlots, sizeof(PlayerLoopCallbacks));
}

// Logs each call with its argument, so that a pause and a resume can be told apart in s_Log.
class RecordingAudio : public IAudio
{
public:
    void FixedUpdate() override { Record("audio.FixedUpdate"); }
    void Update() override { Record("audio.Update"); }
    void EndOfFrameUpdate() override { Record("audio.EndOfFrameUpdate"); }
    void SetPause(bool paused) override { Record(paused ? "audio.SetPause(true)" : "audio.SetPause(false)"); }
    void OnApplicationQuit() override { Record("audio.OnApplicationQuit"); }
    void OnSceneChange() override { Record("audio.OnSceneChange"); }
};

// Logs the frame calls and then passes them on to GfxDevice, so the presented-frame count and the
// sRGB state still work as usual. The two flags script a device loss: m_Valid is what the loop
// sees when it asks, m_Recovers decides whether handling the loss succeeds.
class RecordingDevice : public GfxDevice
{
public:
    bool IsValidState() override { return m_Valid; }
    bool HandleInvalidState() override
    {
        Record("device.HandleInvalidState");
        // The outcome becomes the new state: a failed recovery leaves the device invalid, so the
        // next frame asks again, while a successful one makes later IsValidState calls return
        // true.
        m_Valid = m_Recovers;
        return m_Recovers;
    }
    void BeginFrame() override
    {
        Record("device.BeginFrame");
        GfxDevice::BeginFrame();
    }
    void EndFrame() override
    {
        Record("device.EndFrame");
        GfxDevice::EndFrame();
    }
    void PresentFrame() override
    {
        Record("device.PresentFrame");
        // Copied before the base class presents, because presenting a frame zeroes the timings and
        // the count could not be read after PlayerLoop returns.
        m_FixedStepsAtPresent = GetFrameTimingStats().fixedStepCount;
        GfxDevice::PresentFrame();
    }
    void SetSRGBWrite(bool enable) override
    {
        Record(enable ? "device.SRGB(true)" : "device.SRGB(false)");
        GfxDevice::SetSRGBWrite(enable);
    }

    bool m_Valid = true;
    bool m_Recovers = true;
    uint32_t m_FixedStepsAtPresent = 0;
};

// The time that the time manager's clock returns. It lives outside the fixture so that the clock
// lambda can read it without capturing anything.
double s_Now;

class PlayerLoopTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        s_Log.clear();
        s_Now = 50.0;
        // Installed before the time manager is produced and reset, so that any time it reads comes
        // from s_Now and not from the real clock.
        SetTimeManagerClock([] { return s_Now; });
        m_Time = static_cast<TimeManager*>(ProduceObject(kClassTimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->Awake(kAwakeDefault);
        m_DelayedCalls = static_cast<DelayedCallManager*>(
            ProduceObject(kClassDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInSlot(kTimeManagerSlot, m_Time);
        SetManagerInSlot(kDelayedCallManagerSlot, m_DelayedCalls);
        m_Device = ZentuNew<RecordingDevice>(kMemGfxDevice);
        SetGfxDevice(m_Device);
        SetAudioInterface(&m_Audio);
        // Comes last, when clock and manager slots are in place, so that each test's first
        // PlayerLoop call is the first frame after a reset, the one that runs exactly one fixed
        // step.
        m_Time->ResetTime(true);
    }
    void TearDown() override
    {
        // Empties all slots, since the callbacks of one test would otherwise run in the frames of
        // the next.
        GetPlayerLoopCallbacks() = PlayerLoopCallbacks{};
        // m_Audio is a member of the fixture and is destroyed with it, so the global pointer must
        // be cleared first.
        SetAudioInterface(nullptr);
        SetGfxDevice(nullptr);
        SetManagerInSlot(kBuildSettingsSlot, nullptr);
        SetPlayerPauseDirect(kPlayerRunning);
        DeleteObject(m_DelayedCalls);
        DeleteObject(m_Time);
        SetTimeManagerClock(nullptr);
        // Batch frames do not present and so leave their step count behind; clearing it keeps that
        // count out of the next test.
        GetFrameTimingStats() = FrameTimingStats{};
        BehaviourTest::TearDown();
    }

    // Delayed calls of each pass kind, due at once, recorded under their mode.
    void ScheduleRecordedCall(int mode, const char* name)
    {
        // The name travels as a bare pointer in userData and is read only when the call fires, so
        // pass a literal or another string that outlives the frame. The time manager merely lends
        // its instance ID as the call's object; the callback ignores that object.
        m_DelayedCalls->Schedule([](Object*, void* userData) { Record(static_cast<const char*>(userData)); },
                                 m_Time->GetInstanceID(), const_cast<char*>(name), nullptr, mode, -1.0f, 0.0f);
    }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_DelayedCalls = nullptr;
    RecordingDevice* m_Device = nullptr;
    RecordingAudio m_Audio;
};

// Pins the complete order of a rendering frame. A step added to the loop, removed or moved makes
// the comparison fail, and the expected list has to be changed along with it.
TEST_F(PlayerLoopTest, FirstFrameRunsEveryStepInOrderWithOneFixedStep)
{
    FillEverySlot();
    GameObject& gameObject = NewGameObject("Player");
    TestBehaviour& behaviour = AddBehaviour(gameObject, "behaviour");
    behaviour.m_OnCall = [this](TestBehaviour&, const char* what) {
        Record(what);
        // Scheduled by the late update, a call runs in the delayed-call pass that follows it.
        if (std::string(what) == "LateUpdate")
            ScheduleRecordedCall(kRunDynamicFrameRate, "delayed.AfterLateUpdate");
    };
    // The mode, not the order of scheduling, decides where each call lands: before the director's
    // play states, at the end of the fixed step, after Update, and at the end of the frame once
    // the GUI is drawn.
    ScheduleRecordedCall(kRunStartupFrame, "delayed.StartupFrame");
    ScheduleRecordedCall(kRunFixedFrameRate, "delayed.FixedStep");
    ScheduleRecordedCall(kRunDynamicFrameRate, "delayed.AfterUpdate");
    ScheduleRecordedCall(kEndOfFrame, "delayed.EndOfFrame");

    // The arguments false, true ask for a rendering frame; the batch frames in the other tests
    // pass true, false.
    PlayerLoop(false, true);

    // Two slots appear twice on purpose. canvasScreenLayout runs at the start of the frame and
    // again after LateUpdate, and legacyAnimationUpdate runs in the fixed step and again after
    // directorStage3. Both sRGB entries read false because writes were already off before the GUI
    // turned them off, so restoring the old state also sets false.
    const std::vector<std::string> expected = {
        "postTimeUpdateA", "postTimeUpdateB", "loopEntered", "deviceFrameChecked", "textCacheCleanup",
        "canvasScreenLayout", "delayed.StartupFrame", "directorAdvancePlayStates",
        // The one fixed step of the first frame after a reset.
        "directorAdvanceFixedPlayStates", "physicsBeforeFixedSteps", "audio.FixedUpdate", "FixedUpdate",
        "directorStage0", "legacyAnimationUpdate", "physicsFixedStep", "physics2DFixedStep", "directorStage1",
        "delayed.FixedStep",
        "physicsInterpolation", "physics2DInterpolation", "imguiProcessEvents", "afterMouseEvents",
        "treeWindUpdate", "Update", "directorStage2", "delayed.AfterUpdate", "afterUpdateCoroutines",
        "directorStage3", "legacyAnimationUpdate", "directorStage4", "particlesBeginUpdate", "LateUpdate",
        "canvasScreenLayout", "canvasCameraLayout", "canvasWillRender", "afterLateUpdateA", "afterLateUpdateB",
        "directorStage5", "delayed.AfterLateUpdate", "audio.Update", "legacyParticlesUpdate", "physicsLateFrame",
        "particlesEndUpdate", "globalIlluminationUpdate", "audio.EndOfFrameUpdate", "directorStage6",
        "canvasPrepareWorldSpace", "canvasPrepareCameraSpace",
        // Rendering: the overlay GUI draws with sRGB writes off and the old state comes back.
        "device.BeginFrame", "canvasRenderOverlay", "device.SRGB(false)", "imguiRepaint", "device.SRGB(false)",
        "delayed.EndOfFrame", "endOfFrame", "device.EndFrame", "device.PresentFrame"};
    EXPECT_EQ(expected, s_Log);
    EXPECT_FALSE(IsPlayerLoopRunning());
    // The device took this count on entry to PresentFrame, so the step was still on record when
    // the frame was presented.
    EXPECT_EQ(1u, m_Device->m_FixedStepsAtPresent);
    EXPECT_EQ(1u, m_Device->GetPresentedFrameCount());
}

TEST_F(PlayerLoopTest, BatchModeRunsTheFrameWithoutRenderingAndKeepsTheTimings)
{
    FillEverySlot();
    PlayerLoop(true, false);
    for (const char* drawing : {"physicsLateFrame", "audio.EndOfFrameUpdate", "directorStage6",
                                "canvasRenderOverlay", "imguiRepaint", "endOfFrame", "device.PresentFrame"})
        EXPECT_EQ(0, std::count(s_Log.begin(), s_Log.end(), drawing)) << drawing;
    // This slot comes after physicsLateFrame, which is left out, so a batch frame skips chosen
    // steps and does not just stop early.
    EXPECT_EQ(1, std::count(s_Log.begin(), s_Log.end(), "particlesEndUpdate"));
    // Not presented, so not zeroed.
    EXPECT_EQ(1u, GetFrameTimingStats().fixedStepCount);
    // The base class keeps this count, so it confirms the missing present independently of the
    // log.
    EXPECT_EQ(0u, m_Device->GetPresentedFrameCount());
}

TEST_F(PlayerLoopTest, TimeScaleZeroRunsItsSlotAndNoFixedSteps)
{
    FillEverySlot();
    // Uses up the one fixed step that the first frame after a reset runs, so that the frame under
    // test has only the clock and the time scale to go by.
    PlayerLoop(true, false);
    m_Time->SetTimeScale(0.0f);
    s_Log.clear();
    // 0.5 is as long as 25 steps of 0.02, so the absence of steps comes from the time scale and
    // not from too little time passing.
    s_Now += 0.5;
    PlayerLoop(true, false);
    EXPECT_EQ(1, std::count(s_Log.begin(), s_Log.end(), "physicsTimeScaleZero"));
    EXPECT_EQ(0, std::count(s_Log.begin(), s_Log.end(), "physicsFixedStep"));
    // The first frame was not presented and left the count at 1, so reading 0 shows that the count
    // starts afresh in each frame.
    EXPECT_EQ(0u, GetFrameTimingStats().fixedStepCount);
}

TEST_F(PlayerLoopTest, LaterFramesRunTheDueFixedStepsWithTheBeforeStepsSlotOnce)
{
    FillEverySlot();
    PlayerLoop(true, false);
    PlayerLoop(true, false); // the second frame advances by the fixed amount: one more step
    s_Log.clear();
    s_Now += 0.1;            // five steps of 0.02 are due
    PlayerLoop(true, false);
    // The two frames before ran one step each and were not presented; 5 and not 7 shows that the
    // count belongs to this frame alone.
    EXPECT_EQ(5u, GetFrameTimingStats().fixedStepCount);
    EXPECT_EQ(5, std::count(s_Log.begin(), s_Log.end(), "physicsFixedStep"));
    EXPECT_EQ(1, std::count(s_Log.begin(), s_Log.end(), "physicsBeforeFixedSteps"));
    // Five calls come from the fixed steps and one from the part of the frame that runs once,
    // after Update.
    EXPECT_EQ(5 + 1, std::count(s_Log.begin(), s_Log.end(), "legacyAnimationUpdate"));
}

// A nested frame started from inside a frame is refused, and the outer frame keeps its guard set
// until it finishes: another nested attempt later in the same frame is refused too.
TEST_F(PlayerLoopTest, NestedCallIsRefusedAndTheOuterFrameKeepsItsGuard)
{
    // Must precede the two assignments below, which it would otherwise overwrite.
    FillEverySlot();
    GetPlayerLoopCallbacks().directorStage2 = [] {
        Record("directorStage2");
        PlayerLoop(false, true);
        // Recorded after the nested call has returned, so it shows whether the refused call
        // cleared a guard that belongs to the outer frame.
        Record(IsPlayerLoopRunning() ? "guard still set" : "guard cleared");
    };
    GetPlayerLoopCallbacks().directorStage5 = [] {
        Record("directorStage5");
        PlayerLoop(false, true);
    };
    ConsoleCapture console;
    PlayerLoop(false, true);

    // The refused calls advance time and run the post-time slots, nothing else.
    auto at = std::find(s_Log.begin(), s_Log.end(), "directorStage2");
    // An assertion and not an expectation, because the iterator is dereferenced below and must not
    // be the end of the log.
    ASSERT_NE(s_Log.end(), at);
    EXPECT_EQ("postTimeUpdateA", *(at + 1));
    EXPECT_EQ("postTimeUpdateB", *(at + 2));
    EXPECT_EQ("guard still set", *(at + 3));
    EXPECT_EQ("afterUpdateCoroutines", *(at + 4));
    // The second nested attempt is refused as well, and the outer frame still presents.
    EXPECT_EQ(2u, [&] {
        size_t count = 0;
        // Each search starts one character after the last match, so every message is counted once.
        // Two are expected, one from directorStage2 and one from directorStage5.
        for (size_t at = console.Text().find("PlayerLoop called recursively!"); at != std::string::npos;
             at = console.Text().find("PlayerLoop called recursively!", at + 1))
            ++count;
        return count;
    }());
    EXPECT_EQ("device.PresentFrame", s_Log.back());
    EXPECT_FALSE(IsPlayerLoopRunning());

    // The next frame runs normally.
    GetPlayerLoopCallbacks().directorStage2 = nullptr;
    // Both slots are emptied, since either one would start another nested frame; the loop passes
    // over an empty slot.
    GetPlayerLoopCallbacks().directorStage5 = nullptr;
    s_Log.clear();
    PlayerLoop(false, true);
    EXPECT_EQ("device.PresentFrame", s_Log.back());
}

TEST_F(PlayerLoopTest, LostDeviceSkipsTheFrameAfterTheTimeUpdate)
{
    FillEverySlot();
    m_Device->m_Valid = false;
    m_Device->m_Recovers = false;
    ConsoleCapture console;
    PlayerLoop(false, true);
    // Time is updated before the device is checked, so the time slots and loopEntered still run.
    // The failed recovery then ends the frame before deviceFrameChecked.
    EXPECT_EQ((std::vector<std::string>{"postTimeUpdateA", "postTimeUpdateB", "loopEntered",
                                        "device.HandleInvalidState"}),
              s_Log);
    EXPECT_NE(std::string::npos,
              console.Text().find("Skipped frame because GfxDevice is in invalid state (device lost)"));
    // The early return has to clear the guard as well, or each later frame would be refused as a
    // recursive call.
    EXPECT_FALSE(IsPlayerLoopRunning());

    // The next tick tries again, and a device that comes back renders the frame.
    m_Device->m_Recovers = true;
    // m_Valid is still false from the failed attempt, which is why this frame goes through
    // HandleInvalidState again.
    s_Log.clear();
    PlayerLoop(false, true);
    // Index 3 follows the two time slots and loopEntered, the same place as in the skipped frame;
    // the difference is that the frame now goes on.
    EXPECT_EQ("device.HandleInvalidState", s_Log[3]);
    EXPECT_EQ("deviceFrameChecked", s_Log[4]);
    EXPECT_EQ("device.PresentFrame", s_Log.back());
}

TEST_F(PlayerLoopTest, RenderingOnALostDeviceLogsAndDiscardsTheFrameRenderers)
{
    ASSERT_NE(nullptr, GetRendererScenePtr());
    RendererScene& scene = GetRendererScene();
    const int handle = scene.AddNode(nullptr, 0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    // While the scene is locked, a removal is only noted down. Unlocking does not carry it out, so
    // one removal is still pending when rendering is attempted.
    scene.LockForCulling(true);
    scene.RemoveRenderer(handle);
    scene.LockForCulling(false);
    ASSERT_EQ(1, scene.GetPendingRemovalCount());
    m_Device->m_Valid = false;
    m_Device->m_Recovers = false;
    ConsoleCapture console;
    // Called directly, because PlayerLoop would notice the lost device first and never reach the
    // check made for rendering.
    RenderAndPresent(false);
    EXPECT_NE(std::string::npos,
              console.Text().find("Skipped rendering frame because GfxDevice is in invalid state (device lost)"));
    EXPECT_EQ(0, scene.GetPendingRemovalCount()) << "a skipped frame leaves no deferred removal behind";
    // The node itself is gone too, so the pending removal was carried out and not merely dropped
    // from the list.
    EXPECT_EQ(0, scene.GetNodeCount());
}

// The requests run in sequence on one process-wide state, so each case starts from the state the
// case before it left, and reordering the table changes what is expected.
TEST_F(PlayerLoopTest, PauseReachesAudioAndTimeOnlyWithBuildSettings)
{
    // Without build settings nothing happens.
    SetPlayerPause(kPlayerPausedInactive);
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_TRUE(s_Log.empty());

    // The build settings' presence is all the pause code asks of them.
    Object* buildSettings = ProduceObject(kClassBuildSettings, 0, kMemBaseObject, kCreateObjectDefault);
    buildSettings->Reset();
    SetManagerInSlot(kBuildSettingsSlot, static_cast<GameManager*>(buildSettings));
    struct PauseCase
    {
        int request;
        int expectedState;
        const char* expectedAudio; // null: no call
    };
    const PauseCase cases[] = {
        {kPlayerPausedInactive, kPlayerPausedInactive, "audio.SetPause(true)"},
        {kPlayerPausedInactive, kPlayerPausedInactive, nullptr}, // unchanged
        {kPlayerPaused, kPlayerPausedInactive, nullptr},         // 1 does not replace 2
        {kPlayerRunning, kPlayerRunning, "audio.SetPause(false)"},
        {kPlayerPaused, kPlayerPaused, "audio.SetPause(true)"},
    };
    for (const PauseCase& c : cases)
    {
        s_Log.clear();
        SetPlayerPause(c.request);
        EXPECT_EQ(c.expectedState, GetPlayerPause()) << c.request;
        // An exact comparison: a null expectedAudio demands an empty log, so a repeated or refused
        // request must not reach the audio module at all.
        EXPECT_EQ(c.expectedAudio ? std::vector<std::string>{c.expectedAudio} : std::vector<std::string>{}, s_Log)
            << c.request;
    }

    // The time spent paused does not become frame time: the next frame advances by the fixed amount.
    PlayerLoop(true, false);
    // The last case left the player paused, so the call below is a real change of state and not a
    // repeated request.
    const double before = m_Time->GetFrameTime();
    SetPlayerPause(kPlayerRunning);
    s_Now += 30.0;
    PlayerLoop(true, false);
    // The clock has moved on by 30 since the last frame, yet frame time may grow by only 0.02.
    EXPECT_NEAR(0.02, m_Time->GetFrameTime() - before, 1e-6);
    SetManagerInSlot(kBuildSettingsSlot, nullptr);
    DeleteObject(buildSettings);
}

// The input manager's frame: processed before the fixed steps, its per-frame state forgotten after
// rendering, and everything reset once when a text field takes the keyboard during a frame.
class PlayerLoopInputTest : public PlayerLoopTest
{
protected:
    void SetUp() override
    {
        PlayerLoopTest::SetUp();
        s_Input = static_cast<InputManager*>(ProduceObject(kClassInputManager, 0, kMemBaseObject, kCreateObjectDefault));
        s_Input->Reset();
        SetManagerInSlot(kInputManagerSlot, s_Input);
        CreateScreenManager();
    }
    void TearDown() override
    {
        DestroyScreenManager();
        SetManagerInSlot(kInputManagerSlot, nullptr);
        DeleteObject(s_Input);
        s_Input = nullptr;
        PlayerLoopTest::TearDown();
    }

    // Static because the slot callbacks capture nothing and could not reach a member of the
    // fixture. It is set in SetUp and cleared in TearDown, so it is valid only while a test runs.
    static inline InputManager* s_Input = nullptr;
};

TEST_F(PlayerLoopInputTest, KeysGoingDownAreSeenDuringTheFrameAndForgottenAfterIt)
{
    const KeyCode space = StringToKeyCode("space");
    s_Input->SetKeyState(space, true);
    // Static for the same reason, and therefore set to false explicitly: a repeated run in one
    // process would otherwise start with the last result.
    static bool s_DownDuringUpdate;
    s_DownDuringUpdate = false;
    GetPlayerLoopCallbacks().directorStage2 = [] { s_DownDuringUpdate = s_Input->GetKeyDown(StringToKeyCode("space")); };
    PlayerLoop(false, true);
    EXPECT_TRUE(s_DownDuringUpdate);
    // Going down is a matter of one frame and is forgotten with it, while GetKey below reports a
    // key that is still held.
    EXPECT_FALSE(s_Input->GetKeyDown(space));
    EXPECT_TRUE(s_Input->GetKey(space));
}

// What triggers the reset is the change from unfocused to focused. The callback sets the flag in
// both frames, but only in the first is that a change, so a key pressed before the second frame
// survives it.
TEST_F(PlayerLoopInputTest, TextFieldFocusResetsTheInputOnlyInTheFrameItArrives)
{
    const KeyCode space = StringToKeyCode("space");
    GetPlayerLoopCallbacks().directorStage2 = [] { s_Input->SetTextFieldInput(true); };
    s_Input->SetKeyState(space, true);
    PlayerLoop(false, true);
    EXPECT_FALSE(s_Input->GetKey(space));

    // Still focused in the next frame: nothing is reset again.
    s_Input->SetKeyState(space, true);
    PlayerLoop(false, true);
    EXPECT_TRUE(s_Input->GetKey(space));
}

// The borders belong to the screen: 0 and the full width or height count as inside, and half a
// unit beyond any of the four sides counts as outside.
TEST_F(PlayerLoopInputTest, TheCursorIsInsideOnlyWithinTheScreen)
{
    struct MouseCase
    {
        float x, y;
        bool inside;
    };
    const int width = GetScreenManager().GetWidth();
    const int height = GetScreenManager().GetHeight();
    const MouseCase cases[] = {{0, 0, true},
                               {float(width), float(height), true},
                               {-0.5f, 10, false},
                               {10, -0.5f, false},
                               {float(width) + 0.5f, 10, false},
                               {10, float(height) + 0.5f, false}};
    for (const MouseCase& c : cases)
    {
        s_Input->m_MousePos = {c.x, c.y};
        PlayerLoop(false, true);
        EXPECT_EQ(c.inside, GetScreenManager().GetCursorInsideWindow()) << c.x << ", " << c.y;
    }
    // Batch runs have no cursor to place.
    s_Input->m_MousePos = {-5, -5};
    // A rendering frame would turn this to false for a cursor at -5, -5, so finding it still true
    // shows that the batch frame left the flag alone.
    GetScreenManager().SetCursorInsideWindow(true);
    PlayerLoop(true, false);
    EXPECT_TRUE(GetScreenManager().GetCursorInsideWindow());
}

TEST_F(PlayerLoopTest, TargetFrameRateStartsUnsetAndKeepsWhatScriptsAsk)
{
    EXPECT_EQ(-1, GetApplicationTargetFrameRate());
    SetApplicationTargetFrameRate(45);
    EXPECT_EQ(45, GetApplicationTargetFrameRate());
    // The rate is kept for the whole process and this test expects to find -1 at its start, so it
    // is put back for whatever runs next.
    SetApplicationTargetFrameRate(-1);
}
} // namespace

// The application controller driving a real engine on a built bundle, in this process, on the headless
// host: the first activations, resigning and becoming active with the pause that writes the
// preferences, the pause that stops frames, and a script's quit. The program's start-up is under
// test, so this executable has a main of its own that starts nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/ZentuAppController.h"
#include "Classes/Zentu/DeferredShellEvents.h"
#include "Classes/Zentu/EngineEntryPoints.h"
#include "Classes/Zentu/InterimGfxDevice.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/HeadlessHost.h"
#include "Runtime/Mono/InternalCalls/ScriptingPlayerServices.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Platform/MotionInput.h"
#include "Runtime/Platform/TouchInput.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyCodes.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
double s_Clock;
std::vector<std::string>* s_Log;
const ZentuAppController* s_Controller;

// The scripting bridge's part: the managed method a deferred event calls, noted with the frame count.
void RecordShellEvent(const char* nameSpace, const char* className, const char* methodName)
{
    s_Log->push_back(std::string("invoked ") + nameSpace + "." + className + "." + methodName +
                     " frames=" + std::to_string(s_Controller->FrameStatistics().frames));
}

// Advances a fixed clock before every frame and asks to quit in the display-link frame quitAtFrame.
class TestController : public ZentuAppController
{
public:
    using ZentuAppController::ZentuAppController;
    int64_t quitAtFrame = 0;

protected:
    void WillRunFrame() override
    {
        s_Clock += 0.02;
        if (FrameStatistics().frames + 1 == quitAtFrame)
            static_cast<InputManager*>(GetManagerInSlotOrNull(kInputManagerSlot))->SetShouldQuit(true);
    }
};

// Stands between the host and the controller: adds the activations and resignations the timeline
// cannot give (before the engine started) and records the state after each event.
class Driver : public host::HostApplication
{
public:
    explicit Driver(TestController& controller) : m_Controller(controller) {}

    void DidFinishLaunching(host::Host& host, const host::PlatformDictionary& options) override
    {
        m_Host = &host;
        m_Controller.DidFinishLaunching(host, options);
        // Resigning before the engine started only marks the application inactive.
        m_Controller.WillResignActive();
        Record("early resign");
    }
    void DidBecomeActive() override
    {
        m_Controller.DidBecomeActive();
        if (!m_Activated)
        {
            // Active twice before the engine started (a system alert came and went): one start.
            m_Activated = true;
            m_Controller.WillResignActive();
            m_Controller.DidBecomeActive();
        }
        Record("active");
    }
    void WillResignActive() override
    {
        m_Controller.WillResignActive();
        Record("resign");
    }
    void DidEnterBackground() override { m_Controller.DidEnterBackground(); }
    void WillEnterForeground() override { m_Controller.WillEnterForeground(); }
    void WillTerminate() override
    {
        m_Controller.WillTerminate();
        Record("terminate");
    }
    void DidReceiveMemoryWarning() override { m_Controller.DidReceiveMemoryWarning(); }
    void HandleEvent(const host::HostEvent& event) override
    {
        // A script pausing the player: "key pause" in the timeline.
        if (event.kind == host::HostEventKind::kKeyboardText && event.text == "pause")
        {
            m_Controller.setPaused(true);
            Record("pause");
            return;
        }
        // A script setting the target frame rate re-times the display link ("key rate20"): the natives'
        // service table was installed by the engine's start-up.
        if (event.kind == host::HostEventKind::kKeyboardText && event.text == "rate20")
        {
            SetTargetFrameRateForScript(20);
            log.push_back("interval=" + std::to_string(m_Host->DisplayLinkInterval()));
            return;
        }
        // A script opening a URL reaches the host ("key openurl").
        if (event.kind == host::HostEventKind::kKeyboardText && event.text == "openurl")
        {
            OpenURLForScript("https://example.org/zentu");
            for (const std::string& url : m_Host->OpenedURLs())
                log.push_back("opened " + url);
            return;
        }
        // The player setting that keeps the game running while inactive ("key keep-running").
        if (event.kind == host::HostEventKind::kKeyboardText && event.text == "keep-running")
        {
            GetPlayerSettings().iosAppInBackgroundBehavior = 2;
            return;
        }
        // What the platform input of the frame before reached: the touch table, the game controllers
        // and the accelerometer ("key probe").
        if (event.kind == host::HostEventKind::kKeyboardText && event.text == "probe")
        {
            const InputManager& input = *static_cast<InputManager*>(GetManagerInSlotOrNull(kInputManagerSlot));
            Touch touch{};
            if (GetFrameTouchCount() > 0)
                GetFrameTouch(0, touch);
            const Vector3Sample acceleration = GetLastAcceleration();
            log.push_back("probe touches=" + std::to_string(GetFrameTouchCount()) + " phase=" +
                          std::to_string(touch.phase) + " x=" + std::to_string(int(touch.positionX)) +
                          " a=" + std::to_string(input.GetKey(StringToKeyCode("joystick 1 button 14"))) +
                          " accel-y=" + std::to_string(int(acceleration.y)));
            // The stored scripting manager names the managed UI library, and the player carries it.
            const ScriptingManager* scripting = GetScriptingManagerOrNull();
            log.push_back(std::string("ui class found=") +
                          std::to_string(scripting != nullptr &&
                                         scripting->FindClassInAssemblies("ZentuEngine.UI.dll", "ZentuEngine.UI",
                                                                          "UIEventDispatch") != nullptr));
            return;
        }
        m_Controller.HandleEvent(event);
        if (event.kind == host::HostEventKind::kControllerButton)
        {
            const InputManager& input = *static_cast<InputManager*>(GetManagerInSlotOrNull(kInputManagerSlot));
            log.push_back("button held=" + std::to_string(input.GetKey(StringToKeyCode("joystick 1 button 0"))));
        }
    }

    // "<what> started=S inactive=I paused=P snapshot=N frames=F"
    std::vector<std::string> log;

private:
    void Record(const char* what)
    {
        log.push_back(std::string(what) + " started=" + std::to_string(ShellStarted) +
                      " inactive=" + std::to_string(ShellInactive) + " paused=" +
                      std::to_string(IsPlayerPaused()) + " snapshot=" + std::to_string(m_Controller.HasSnapshotView()) +
                      " frames=" + std::to_string(m_Controller.FrameStatistics().frames));
    }

    TestController& m_Controller;
    host::Host* m_Host = nullptr;
    bool m_Activated = false;
};

TEST(ShellRun, LifeCyclePauseAndQuitOnABuiltBundle)
{
    const std::filesystem::path bundle =
        std::filesystem::temp_directory_path() / ("zentu-shell-run-" + std::to_string(getpid()));
    std::filesystem::remove_all(bundle);
    const std::string build = std::filesystem::absolute(ZENTU_DATA_BUILDER_PROGRAM).string() + " " +
                              (bundle / "Data").string() + " >/dev/null";
    ASSERT_EQ(0, std::system(build.c_str()));
    setenv("XDG_DATA_HOME", (bundle / "home").c_str(), 1);

    const char* arguments[] = {"zentu-player"};
    ParseEngineCommandLine(1, arguments);
    SetTimeManagerClock([] { return s_Clock; });
    RegisterInterimGfxDevices();
    SetOSVersionFlags("8.2");

    host::InputTimeline timeline;
    timeline.Parse("@1 touch began 1 32 24\n@1 accel 0 1 -1\n@1 pad-connect extended 0\n@1 pad a 0 1\n@2 key probe\n"
                   "@2 resign\n@4 become\n@5 button joystick-1-button-0 1\n@5 ad banner-loaded\n@5 key rate20\n@5 key openurl\n@6 key pause\n@8 resign\n@9 become\n"
                   "@10 key keep-running\n@10 resign\n@11 become\n", "shell.timeline");
    host::DeviceProfile profile;
    profile.screenWidthPoints = 64;
    profile.screenHeightPoints = 48;
    profile.scale = 1.0f;
    host::HeadlessHost host(profile, std::move(timeline), false);
    host.SetTickLimit(40);

    ShellRunSettings settings;
    settings.bundleFolder = bundle.string();
    TestController controller(settings);
    controller.quitAtFrame = 7;
    Driver driver(controller);
    s_Log = &driver.log;
    s_Controller = &controller;
    SetShellEventInvoker(&RecordShellEvent);
    int status = -1;
    EXPECT_NO_THROW(status = host.Run(driver)) << "startZentu ran once";
    EXPECT_EQ(0, status);

    // Ticks 1 and 2 run frames; inactive for 3 and 4; 5 and 6 run; paused (state 2) for 7 and 8, and
    // inactive for 9; 10 runs; inactive without a pause for 11 (the setting keeps the game running);
    // 12 and 13 run, and the script quits in the seventh frame.
    const std::vector<std::string> expected = {
        "early resign started=0 inactive=1 paused=0 snapshot=0 frames=0",
        "active started=0 inactive=0 paused=0 snapshot=0 frames=0",
        // The engine start gave the scripts the display list; the first frame tells them.
        "invoked ZentuEngine.Display.FireDisplaysUpdated frames=0",
        // The finger at the middle of the 64-point view is at the middle of the engine's screen, which
        // is the 64 × 48 surface; the controller's A arrived, and the tilt towards the portrait top
        // reads as sideways on a surface wider than high, which the screen turned to landscape.
        "probe touches=1 phase=0 x=32 a=1 accel-y=0",
        "ui class found=1",
        "resign started=1 inactive=1 paused=1 snapshot=1 frames=2",
        "active started=1 inactive=0 paused=0 snapshot=0 frames=2",
        "button held=1",
        "interval=3",
        "opened https://example.org/zentu",
        // Delivered by the player loop of the next frame (the fourth), not by the event.
        "invoked ZentuEngine.iOS.ADBannerView.FireBannerWasLoaded frames=3",
        "pause started=1 inactive=0 paused=1 snapshot=0 frames=4",
        "resign started=1 inactive=1 paused=1 snapshot=1 frames=4",
        "active started=1 inactive=0 paused=0 snapshot=0 frames=4",
        "resign started=1 inactive=1 paused=0 snapshot=0 frames=5",
        "active started=1 inactive=0 paused=0 snapshot=0 frames=5",
    };
    EXPECT_EQ(expected, driver.log);
    EXPECT_EQ(7, controller.FrameStatistics().frames);
    EXPECT_EQ(13, host.TickCount());
    EXPECT_TRUE(IsApplicationCleanedUp()) << "the quit cleaned the engine up, without a terminate";
    // The pause wrote the player preferences.
    EXPECT_TRUE(std::filesystem::exists(bundle / "home" / "zentu" / "PlayerPreferences.db"));

    SetShellEventInvoker(nullptr);
    SetTimeManagerClock(nullptr);
    RuntimeCleanup();
    ResetShellState();
    std::filesystem::remove_all(bundle);
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#pragma once
// ZentuAppController: the application delegate. The host calls it for every life-cycle event of the
// application; it turns them into calls on the engine entry points (Zentu/EngineEntryPoints.h), runs
// the frame loop from the display link, posts the listener notifications and records the deferred
// shell events. One controller per process (the engine reaches it through the App* functions).
//
// Launch (DidFinishLaunching): "-> applicationDidFinishLaunching()", launch-option notifications
// queued, the engine started without graphics, the rendering interface selected, the window, view
// and main display made, preStartZentu, the remote advertising settings. The first activation
// schedules startZentu on the next pass of the main run loop: the graphics device, the display list,
// the first scene, the first frames (one unpresented, one presented), the display link, and focus.
// Start-up failures end the run with status 1 ("   %s\n" lines); a script's quit ends it with 0
// after the engine's cleanup.
//
// The rendering part (ZentuAppControllerRendering.cpp) chooses the interface, creates the display
// link and runs the frames: every tick pauses the link and queues one frame on the main queue; the
// frame runs unless the application is inactive, and stops before PlayerLoop in pause state 2.
//
// Subclasses customise through the virtual hooks (preStartZentu, shouldAttachRenderDelegate).
// Main thread only.
#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Zentu/LifeCycleNotifications.h"
#include "Platform/Host/Host.h"

class MetalDisplayShell;
class HostTouchTracker;
class ZentuViewHandling;

struct ShellRunSettings
{
    std::string bundleFolder;
    std::map<int64_t, std::string> screenshots; // display-link frame -> PNG file
    // Addresses of the remote advertising settings, in order of preference; empty by default, so
    // nothing is fetched.
    std::vector<std::string> onlineSettingListURLs = {"", "", ""};
};

// Frame statistics of the display-link frames: count, mean and worst wall time of RunShellFrame.
struct ShellFrameStatistics
{
    int64_t frames = 0;
    double totalSeconds = 0.0;
    double worstSeconds = 0.0;
};

class ZentuAppController : public host::HostApplication
{
public:
    explicit ZentuAppController(const ShellRunSettings& settings);
    ~ZentuAppController() override;

    // Application delegate (Host).
    void DidFinishLaunching(host::Host& host, const host::PlatformDictionary& launchOptions) override;
    void DidBecomeActive() override;
    void WillResignActive() override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    void WillTerminate() override;
    void DidReceiveMemoryWarning() override;
    void HandleEvent(const host::HostEvent& event) override;
    void DidReceiveLocalNotification(const host::PlatformDictionary& notification) override
    {
        didReceiveLocalNotification(notification);
    }
    // Always 30: portrait, upside down and both landscapes; the view controllers decide the rest.
    unsigned supportedInterfaceOrientations() const { return 30; }

    // Notifications and URLs from the system: each posts to the listeners first.
    void didReceiveLocalNotification(const host::PlatformDictionary& notification);
    void didReceiveRemoteNotification(const host::PlatformDictionary& payload);
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    bool openURL(const std::string& url, const std::string& sourceApplication,
                 const host::PlatformDictionary* annotation);

    void startZentu();
    virtual void preStartZentu() {}
    virtual void shouldAttachRenderDelegate() {}
    // The remote advertising settings: fetched at launch and on every return to the foreground.
    void getOnlineSetting();
    // A dictionary from an address; null for anything that is not a property-list dictionary.
    bool getDictionaryWithUrlStr(const std::string& address, host::PlatformDictionary& out);

    // ZentuInterface.
    bool paused() const;
    void setPaused(bool paused);

    // Rendering.
    void selectRenderingAPI();
    int renderingAPI() const;
    void createDisplayLink();
    void repaintDisplayLink();
    void repaint();
    void RunShellFrame();
    void showGameUI();
    void callbackGfxInited();
    void AppInitMainDisplayRendering();
    void callbackPresent();
    void callbackFramerateChange(int framesPerSecond);

    // The view handling (engine view, view controllers, orientation); made at launch.
    ZentuViewHandling* viewHandling() const { return m_Views.get(); }
    // createUI: the root controller, the splash screen and the loading indicator.
    void createUI();
    // The main display's surface rebuilt for the engine view (size, rotation, quality changes).
    void recreateMainDisplaySurface();

    host::Host& GetHost() { return *m_Host; }
    const ShellFrameStatistics& FrameStatistics() const { return m_Statistics; }
    bool HasSnapshotView() const { return !m_SnapshotView.empty(); }
    RenderPluginDelegate* renderDelegate = nullptr; // not owned; a subclass sets it

    // The process's controller (null outside Host::Run's span of a controller's life).
    static ZentuAppController* Current();

protected:
    // Around every frame the shell runs: before it, and after it whether the run must end (status 1).
    virtual void WillRunFrame() {}
    virtual bool ShouldEndAfterFrame() { return false; }

private:
    void TakeScreenshotIfRequested();
    // The views, the keyboard, the sensors and the controllers, made at launch and dropped with the
    // controller (ZentuAppControllerViewHandling.cpp).
    void SetUpViews();
    void TearDownViews();
    // Touches, motion, rotation, resizing, keyboard and game-controller events; false for others.
    bool HandleInputEvent(const host::HostEvent& event);
    // The pixels of the frame presented last, RGBA8, top row first.
    bool ReadPresentedPixels(std::vector<uint8_t>& rgba, int& width, int& height) const;

    host::Host* m_Host = nullptr;
    ShellRunSettings m_Settings;
    std::vector<uint8_t> m_SnapshotView; // the root view's image while inactive
    int m_SelectedAPI = 0;
    // The Metal device's display when Metal is the rendering interface; the device reaches it through
    // SetMetalShell.
    std::unique_ptr<MetalDisplayShell> m_MetalShell;
    bool m_InDisplayLinkFrame = false;
    bool m_OwnsDisplayManager = false; // the display manager lives as long as the controller that made it
    ShellFrameStatistics m_Statistics;
    std::unique_ptr<ZentuViewHandling> m_Views;
    std::unique_ptr<HostTouchTracker> m_Touches;
};

// The native side of the scripts' Application.OpenURL: the host opens it (see Host::OpenURL); the
// result is not reported back.
void AppOpenURL(const char* url);

// The "system log" of the host: where console text goes when standard output is not a file.
int LogToSystemLog(int level, const char* format, va_list arguments);
// The shell's own set-up, first thing in main: the uncaught-exception handler, the OS version flags,
// the console hook.
void InitApplicationShell(const host::DeviceProfile& profile);
void InstallUncaughtExceptionHandler();

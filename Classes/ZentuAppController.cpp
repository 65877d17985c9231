/*
 * Drives the engine from the host's life-cycle calls. DidFinishLaunching brings it up without
 * graphics and builds the window, views and main display; the first DidBecomeActive then queues
 * startZentu, which adds graphics, input and the display link. Later activations and deactivations
 * switch focus and pause, while HandleEvent sends the remaining host events to the engine, the
 * listeners and the notification queues. The engine calls back through plain functions that find
 * the controller in s_Current, and the flags ShellStarted, StartScheduled and ShellInactive order
 * the steps.
 */
#include "Classes/ZentuAppController.h"
#include "Classes/UI/HostTouchTracker.h"
#include "Classes/UI/ZentuViewHandling.h"
#include "Classes/Zentu/DisplayManager.h"

#include "Runtime/GfxDevice/Metal/MetalDisplayShell.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Classes/Zentu/DeferredShellEvents.h"
#include "Classes/Zentu/EngineEntryPoints.h"
#include "Classes/Zentu/LocalNotificationScheduling.h"
#include "Classes/Zentu/MotionSensors.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Ads/AdOverlay.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Platform/DeviceSettings.h"
#include "Runtime/Platform/NotificationQueues.h"
#include "Runtime/Platform/PlatformPlayerServices.h"
#include "Runtime/Platform/PlayerGameService.h"
#include "Runtime/Platform/ScreenManagerIPhone.h"

namespace
{
// Set by the constructor and cleared by the destructor of the same controller. The plain functions
// below test it for null, as they can be called when there is no controller.
ZentuAppController* s_Current;

void ShellFramerateChanged(int framesPerSecond)
{
    if (s_Current)
        s_Current->callbackFramerateChange(framesPerSecond);
}
// The handler that was in place before ours; it runs after our report has been written.
std::terminate_handler s_PreviousTerminateHandler;

// Life-cycle lines go to standard output at once, so they keep their place among the console lines.
void PrintLifeCycleLine(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string ExceptionTypeName(const std::type_info* type)
{
    // A terminate call without an active exception has no type to name.
    if (type == nullptr)
        return "unknown";
    int status = 0;
    // Turns a name such as St13runtime_error into std::runtime_error. The result is allocated with
    // malloc, hence the free below once the text is copied; on failure the raw name is used.
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : type->name();
    std::free(name);
    return text;
}

// Runs as the terminate handler: it writes the exception's type, its message and the call stack to
// standard error, then hands over to the previous handler. It must not return.
void HandleUncaughtException()
{
    std::string reason = "(no message)";
    if (std::exception_ptr current = std::current_exception())
    {
        try
        {
            // An exception_ptr gives no access to its object, so the exception is thrown again to
            // read its message. One not derived from std::exception keeps the default text.
            std::rethrow_exception(current);
        }
        catch (const std::exception& exception)
        {
            reason = exception.what();
        }
        catch (...)
        {
        }
    }
    void* frames[64];
    const int count = backtrace(frames, 64);
    std::fprintf(stderr, "Uncaught exception: %s: %s\n", ExceptionTypeName(abi::__cxa_current_exception_type()).c_str(),
                 reason.c_str());
    // Writes straight to the descriptor without allocating memory, which matters if the heap is
    // what failed.
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    if (s_PreviousTerminateHandler)
        s_PreviousTerminateHandler();
    // Reached when there was no previous handler or when it returned.
    std::abort();
}
} // namespace

void AppOpenURL(const char* url)
{
    // GetHost dereferences the host pointer that DidFinishLaunching sets, so URLs can be opened
    // only from launch on.
    if (ZentuAppController* controller = ZentuAppController::Current(); controller && url)
        controller->GetHost().OpenURL(url);
}

int LogToSystemLog(int, const char* format, va_list arguments)
{
    std::vfprintf(stderr, format, arguments);
    return 0; // taken: the console stream does not print it again
}

void InstallUncaughtExceptionHandler()
{
    std::terminate_handler previous = std::set_terminate(&HandleUncaughtException);
    // On a second installation set_terminate returns our own handler. Storing that would make
    // HandleUncaughtException call itself without end and lose the real predecessor.
    if (previous != &HandleUncaughtException)
        s_PreviousTerminateHandler = previous;
}

void InitApplicationShell(const host::DeviceProfile& profile)
{
    InstallUncaughtExceptionHandler();
    SetOSVersionFlags(profile.osVersion.c_str());
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // Console text belongs in a file when standard output is one; otherwise in the system log.
    if (std::ftell(stdout) < 0)
        SetConsolePrintHook(&LogToSystemLog);
}

ZentuAppController::ZentuAppController(const ShellRunSettings& settings) : m_Settings(settings)
{
    s_Current = this;
    // The player loop delivers the deferred shell events and reports the scripts' frame rate here;
    // the scripts' URLs are opened by the host.
    SetPlatformShellHooks(PlatformShellHooks{&DispatchShellEvents, &ShellFramerateChanged, &AppOpenURL});
    // The screen follows this shell's drawing surface.
    SetScreenManagerFactory(&CreateScreenManagerIPhone);
}

ZentuAppController::~ZentuAppController()
{
    // If a newer controller has taken over, the hooks and the factory now serve that one and must
    // stay.
    if (s_Current == this)
    {
        s_Current = nullptr;
        SetPlatformShellHooks(PlatformShellHooks{});
        SetScreenManagerFactory(nullptr);
    }
    // The senders point to this object since launch, so they are withdrawn before it goes.
    SetNotificationSenders(nullptr, nullptr);
    // The host pointer is null when the launch never ran, and then no notification host was set by
    // this controller.
    if (m_Host != nullptr)
        SetLocalNotificationHost(nullptr);
    TearDownViews();
    if (m_OwnsDisplayManager)
        DisplayManager::Destroy();
}

ZentuAppController* ZentuAppController::Current()
{
    return s_Current;
}

// Stores the host first, since the later steps and AppOpenURL work through it. The engine must
// start without graphics before the interface is chosen and the views are made; if that fails, the
// run ends with status 1 and none of the later steps happen.
void ZentuAppController::DidFinishLaunching(host::Host& host, const host::PlatformDictionary& launchOptions)
{
    m_Host = &host;
    PrintLifeCycleLine("-> applicationDidFinishLaunching()");
    RegisterLocalNotificationNatives();
    SetLocalNotificationHost(&host);
    SetDeviceModel(host.Profile().model);
    ResetScreenState();
    // A notification the application was launched with is queued for the scripts; no listener hears
    // of it.
    host::PlatformDictionary launchNotification;
    if (launchOptions.GetDictionary("localNotification", launchNotification))
        QueueLocalNotification(launchNotification);
    if (launchOptions.GetDictionary("remoteNotification", launchNotification))
        QueueRemoteNotification(launchNotification);

    if (!InitApplicationNoGraphics(m_Settings.bundleFolder.c_str()))
    {
        host.Exit(1);
        return;
    }
    selectRenderingAPI();
    renderingAPI(); // a launch without a usable interface ends here
    SetNotificationSenders(this, this);
    host.Window().visible = true;
    host.Window().key = true;
    // A display manager that already exists is used as it is. Only one made here is marked as
    // owned, and only that one is destroyed with the controller.
    if (DisplayManager::Instance() == nullptr)
    {
        DisplayManager::Initialize(host);
        m_OwnsDisplayManager = true;
    }
    DisplayManager::Instance()->mainDisplay()->createWithWindowAndView(&host.Window(), &host.View());
    SetUpViews();
    createUI();
    preStartZentu();
    getOnlineSetting();
}

// Serves both the first activation, which queues the engine's start, and later ones, which undo
// what WillResignActive did.
void ZentuAppController::DidBecomeActive()
{
    PrintLifeCycleLine("-> applicationDidBecomeActive()");
    m_SnapshotView.clear();
    if (ShellStarted)
    {
        // Under the background behaviours that keep running the player was not paused, so scripts
        // get no resume notification and only the focus comes back.
        if (IsPlayerPaused())
        {
            SetPlayerPaused(false);
            NotifyApplicationDidBecomeActive();
        }
        SetApplicationFocus(true);
    }
    else if (!StartScheduled)
    {
        // Set at once, so a second activation that arrives before the queued start has run does
        // not queue another.
        StartScheduled = true;
        m_Host->Main().Async([this] { startZentu(); });
    }
    // The queued start runs on a later pass of the main loop, so the shell already counts as
    // active by then.
    ShellInactive = false;
}

// Before the start has finished only ShellInactive changes. Afterwards movies stop and focus is
// lost in every case, while the notification, the last frame, the pause and the snapshot depend on
// the background behaviour.
void ZentuAppController::WillResignActive()
{
    PrintLifeCycleLine("-> applicationWillResignActive()");
    if (ShellStarted)
    {
        StopMoviePlayback();
        SetApplicationFocus(false);
        // 0 and 1 pause; 2 and negative values (as unsigned numbers, above 1) keep running.
        if (unsigned(GetAppInBackgroundBehavior()) <= 1u)
        {
            NotifyApplicationWillResignActive();
            // The notification goes out and one more frame runs while the player is still
            // unpaused, so scripts can react before everything stops.
            repaint();
            // A script may quit in that frame: the engine is gone then, and nothing is left to pause.
            if (m_Host->IsExiting())
            {
                // This early return skips the assignment at the end, so the flag is set here too.
                ShellInactive = true;
                return;
            }
            SetPlayerPaused(true);
            // Read after the last frame, so it holds the picture the user saw last;
            // DidBecomeActive drops it.
            if (IsOS8OrLater)
                m_Host->MainDisplay().ReadPixels(m_SnapshotView);
        }
    }
    ShellInactive = true;
}

void ZentuAppController::DidEnterBackground()
{
    PrintLifeCycleLine("-> applicationDidEnterBackground()");
}

void ZentuAppController::WillEnterForeground()
{
    PrintLifeCycleLine("-> applicationWillEnterForeground()");
    getOnlineSetting();
}

void ZentuAppController::WillTerminate()
{
    PrintLifeCycleLine("-> applicationWillTerminate()");
    // The notification host is withdrawn before the engine is cleaned up.
    SetLocalNotificationHost(nullptr);
    CleanupApplication();
}

void ZentuAppController::DidReceiveMemoryWarning()
{
    PrintLifeCycleLine("WARNING -> applicationDidReceiveMemoryWarning()");
}

void ZentuAppController::HandleEvent(const host::HostEvent& event)
{
    // Input gets the first look at each event; the switch sees only what HandleInputEvent did not
    // take.
    if (HandleInputEvent(event))
        return;
    switch (event.kind)
    {
    case host::HostEventKind::kNotification:
    {
        // A local notification carries its message as its alert body; a push payload carries it in
        // its system part.
        host::PlatformDictionary payload;
        // Any word other than "local" is treated as a push notification.
        if (event.word == "local")
        {
            payload.SetString("alertBody", event.text);
            didReceiveLocalNotification(payload);
        }
        else
        {
            host::PlatformDictionary aps;
            aps.SetString("alert", event.text);
            payload.SetDictionary("aps", aps);
            didReceiveRemoteNotification(payload);
        }
        break;
    }
    case host::HostEventKind::kOpenURL:
        // The second text is the source application; openURL leaves it out when it is empty. Host
        // events carry no annotation.
        openURL(event.text, event.text2, nullptr);
        break;
    case host::HostEventKind::kScreenConnect:
        // Without a display manager the event is dropped; this can be so when the launch failed
        // before making one.
        if (DisplayManager* displays = DisplayManager::Instance())
            displays->screenDidConnect(int(event.numbers[0]), int(event.numbers[1]));
        break;
    case host::HostEventKind::kScreenDisconnect:
        if (DisplayManager* displays = DisplayManager::Instance())
            if (!displays->screenDidDisconnect(int(event.numbers[0])))
                PrintErrorToConsole("screen-disconnect: no external screen %d\n", int(event.numbers[0]));
        break;
    case host::HostEventKind::kAd:
        // The live advertisements take the event and report it; with none, it is reported directly.
        if (ads::DeliverTimelineAdEvent(event.word))
            break;
        // The scripts get the same notices as from a live advertisement. Other words are ignored.
        if (event.word == "banner-loaded")
            NotifyBannerWasLoaded();
        else if (event.word == "banner-clicked")
            NotifyBannerWasClicked();
        else if (event.word == "banner-failed")
            NotifyBannerFailedToLoad();
        else if (event.word == "interstitial-loaded")
            NotifyInterstitialWasLoaded();
        break;
    case host::HostEventKind::kControllerAxis:
        SetJoystickAxis(int(event.numbers[0]), int(event.numbers[1]), float(event.numbers[2]));
        break;
    case host::HostEventKind::kControllerButton:
    {
        // Names are engine key names, with '-' for the spaces a timeline word cannot hold.
        std::string name = event.word;
        // For example, left-shift becomes left shift before the key code is looked up. Any value
        // other than 0 counts as pressed.
        std::replace(name.begin(), name.end(), '-', ' ');
        SetJoystickButton(KeyCodeForName(name.c_str()), event.numbers[0] != 0);
        break;
    }
    case host::HostEventKind::kGameService:
        ApplyPlayerGameServiceEvent(event.text.c_str());
        break;
    case host::HostEventKind::kResize:
        // Reached only if HandleInputEvent has not taken the resize. Fractions of a point are cut
        // off by the conversion.
        m_Host->Window().widthPoints = int(event.numbers[0]);
        m_Host->Window().heightPoints = int(event.numbers[1]);
        break;
    default:
        // Touches, motion, keys and controllers were taken by HandleInputEvent above.
        break;
    }
}

void ZentuAppController::didReceiveLocalNotification(const host::PlatformDictionary& notification)
{
    // Listeners are called with a pointer to the caller's dictionary. Launch notifications skip
    // this method and go straight to the queue, so listeners do not see them.
    PostAppDelegateNotification(kZentuDidReceiveLocalNotification, &notification);
    QueueLocalNotification(notification);
}

void ZentuAppController::didReceiveRemoteNotification(const host::PlatformDictionary& payload)
{
    PostAppDelegateNotification(kZentuDidReceiveRemoteNotification, &payload);
    QueueRemoteNotification(payload);
}

void ZentuAppController::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token)
{
    host::PlatformDictionary info;
    // Listeners get the token wrapped in a dictionary, while the engine is given the raw bytes.
    info.SetData("deviceToken", token);
    PostAppDelegateNotification(kZentuDidRegisterForRemoteNotificationsWithDeviceToken, &info);
    SetRemoteNotificationDeviceToken(token);
}

void ZentuAppController::didFailToRegisterForRemoteNotificationsWithError(const std::string& error)
{
    host::PlatformDictionary info;
    info.SetString("error", error);
    PostAppDelegateNotification(kZentuDidFailToRegisterForRemoteNotificationsWithError, &info);
    SetRemoteNotificationError(error);
}

bool ZentuAppController::openURL(const std::string& url, const std::string& sourceApplication,
                                 const host::PlatformDictionary* annotation)
{
    host::PlatformDictionary info;
    info.SetString("url", url);
    // An absent source or annotation leaves its key out altogether, so listeners have to test for
    // the key.
    if (!sourceApplication.empty())
        info.SetString("sourceApplication", sourceApplication);
    if (annotation)
        info.SetDictionary("annotation", *annotation);
    PostAppDelegateNotification(kZentuOnOpenURL, &info);
    // The answer is the same whether or not a listener acted on the address.
    return true;
}

// Completes the start that DidFinishLaunching began, and may run only once. Graphics come first
// because the display list and the first frames need the device; a failure there ends the run with
// status 1.
void ZentuAppController::startZentu()
{
    if (ShellStarted)
        throw ShellAssertionFailure("[ZentuAppController startZentu:] called after Zentu has been initialized");
    if (!InitApplicationGraphics())
    {
        m_Host->Exit(1);
        return;
    }
    // Relies on the display manager made in DidFinishLaunching; there is no null test here.
    DisplayManager::Instance()->updateDisplayListInZentu();
    InitPlatformInput();
    AppStartMotionUpdates(GetAccelerometerFrequency());
    FinishEngineStartup();
    showGameUI();
    // A script may quit during the first frames. No display link may then be created, as it would
    // drive an engine that is ending.
    if (m_Host->IsExiting())
        return;
    createDisplayLink();
    SetApplicationFocus(true);
}

// Looks up the settings in two stages: up to three list addresses are asked, then the first list
// that answered supplies the address of the settings themselves. Runs at launch and again from
// WillEnterForeground.
void ZentuAppController::getOnlineSetting()
{
    // Choosing between a literal and a string yields a temporary copy, which the reference keeps
    // alive to the end of the method.
    const std::string& first = m_Settings.onlineSettingListURLs.empty() ? "" : m_Settings.onlineSettingListURLs[0];
    PrintLogToConsole("%s\n", first.empty() ? "(null)" : first.c_str());
    host::PlatformDictionary lists[3];
    bool found[3] = {};
    // The size test comes first, so a list shorter than three is not read past its end; entries
    // after the third are not asked.
    for (size_t i = 0; i < 3; ++i)
        found[i] = i < m_Settings.onlineSettingListURLs.size() &&
                   getDictionaryWithUrlStr(m_Settings.onlineSettingListURLs[i], lists[i]);
    const host::PlatformDictionary* chosen = nullptr;
    // Preference follows position: if the second and third addresses answered, the second is
    // taken.
    for (size_t i = 0; i < 3 && chosen == nullptr; ++i)
        if (found[i])
            chosen = &lists[i];
    host::PlatformDictionary settings;
    // The text "(null)" stands in both for no list and for a list without the key, so the lookup
    // below still gets a string.
    const std::string address = chosen ? chosen->GetString("74", "(null)") : "(null)";
    if (!getDictionaryWithUrlStr(address, settings))
    {
        PrintLogToConsole("Distionery not set...\n");
        return;
    }
    // An advertising package to hand the account identifiers to is not part of this player.
    PrintLogToConsole("Advertising settings received: %zu entries\n", settings.Count());
}

bool ZentuAppController::getDictionaryWithUrlStr(const std::string&, host::PlatformDictionary&)
{
    // Addresses come from configuration only, and the player has no web-request service yet: every
    // address answers nothing, as an unreachable one does.
    return false;
}

// The engine holds the pause state and no copy is kept here, so this also reflects pauses made by
// the banner and the interstitial.
bool ZentuAppController::paused() const
{
    return IsPlayerPaused();
}

void ZentuAppController::setPaused(bool paused)
{
    SetPlayerPaused(paused);
}

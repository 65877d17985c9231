// The application shell's own decisions: the rendering-interface choice, frame rates and display-link
// intervals, the deferred shell events and the listener notifications.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Classes/ZentuAppController.h"
#include "Classes/Zentu/DeferredShellEvents.h"
#include "Classes/Zentu/EngineEntryPoints.h"
#include "Classes/Zentu/LifeCycleNotifications.h"
#include "Classes/Zentu/ShellRendering.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/HeadlessHost.h"

namespace
{
// The cases together fix the mapping: 16 becomes 4, 11 becomes 3 and 8 becomes 2. Other numbers,
// such as 5 and 17, are dropped without leaving a gap, and a list that yields nothing gives the
// single candidate 2.
TEST(RenderingAPISelection, BuildListGivesTheCandidatesInItsOrder)
{
    struct Case
    {
        std::vector<int32_t> list;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{16, 11}, {4, 3}},
        {{}, {2}},
        {{17, 4}, {2}},
        {{8, 11, 16}, {2, 3, 4}},
        {{5, 5, 5, 16}, {2}}, // the fourth entry is never examined
        {{11, 5, 8, 16}, {3, 2}},
    };
    for (const Case& c : cases)
    {
        // The array holds exactly the limit passed, and only the first count elements are
        // compared, so a wrong count fails a case just as a wrong order does.
        int output[3] = {};
        const int count = SelectRenderingAPIFromList(c.list, 3, output);
        EXPECT_EQ(c.expected, std::vector<int>(output, output + count)) << c.list.size();
    }
}

TEST(RenderingAPISelection, MetalNeedsOS8AndADeviceElseTheNextCandidateIsTaken)
{
    struct Case
    {
        const char* osVersion;
        bool metalDevice;
        std::vector<int> candidates;
        int expected;
    };
    // Candidates are tried from the left and the first usable one wins. The result 0 means that
    // none could be used, as for {4} alone on 7.1.
    const Case cases[] = {
        {"8.2", true, {4, 3}, 4},
        {"8.2", false, {4, 2}, 2}, // no device: OpenGL ES 2
        {"7.1", true, {4}, 0},     // Metal skipped on OS 7, nothing else named
        {"7.1", true, {4, 3}, 3},
        {"6.1", false, {3, 2}, 2}, // OpenGL ES 3 needs OS 7
    };
    for (const Case& c : cases)
    {
        host::DeviceProfile profile;
        profile.osVersion = c.osVersion;
        profile.metalAvailable = c.metalDevice;
        profile.screenWidthPoints = profile.screenHeightPoints = 4;
        host::HeadlessHost host(profile, host::InputTimeline(), false);
        // The version goes to the shell's flags as well as into the host's profile, so that both
        // describe the same device in each case.
        SetOSVersionFlags(c.osVersion);
        EXPECT_EQ(c.expected, ChooseRenderingAPI(c.candidates.data(), int(c.candidates.size()), host))
            << c.osVersion << " metal " << c.metalDevice;
    }
    // The last case leaves the flags at 6.1, which later tests in this process would otherwise
    // inherit.
    ResetShellState();
}

TEST(FrameRate, TargetRateAndDisplayLinkIntervals)
{
    // Zero and -1 both select the default of 30, and rates above 60 are cut to 60, so 120 gives
    // 60.
    const std::pair<int, int> targets[] = {{0, 30}, {-1, 30}, {10, 10}, {120, 60}, {60, 60}, {1, 1}};
    for (auto [script, target] : targets)
        EXPECT_EQ(target, TargetFrameRateFromScriptRate(script)) << script;

    // Created from the target rate: a rate never set (30) gives 2.
    const std::pair<int, int> created[] = {{30, 2}, {60, 1}, {31, 1}, {21, 2}, {20, 3}, {16, 3}, {1, 60}};
    // The intervals are 60 / rate rounded down: 31 gives 1 (from 1.93), 21 gives 2 (from 2.86) and
    // 16 gives 3 (from 3.75).
    for (auto [rate, interval] : created)
        EXPECT_EQ(interval, DisplayLinkFrameInterval(rate)) << rate;
    // A changed rate follows the same division but never goes below 1: 61 and 240 would round down
    // to 0, and 0 and -5 have no meaningful quotient.
    const std::pair<int, int> changed[] = {{20, 3}, {10, 6}, {45, 1}, {25, 2}, {61, 1}, {240, 1}, {0, 1}, {-5, 1}};
    for (auto [rate, interval] : changed)
        EXPECT_EQ(interval, FrameRateChangeInterval(rate)) << rate;
}

// Filled in call order. It is a global because the invoker is a plain function without a context
// argument, so a test has to clear it before reading.
std::vector<std::string> s_Invoked;
void RecordInvocation(const char* nameSpace, const char* className, const char* methodName)
{
    s_Invoked.push_back(std::string(nameSpace) + "." + className + "." + methodName);
}

// The events are raised in a different order from the expected one, and the banner twice, which
// shows that each event is a flag and not a queue entry.
TEST(DeferredShellEvents, RaisedFlagsAreDeliveredOnceInTableOrder)
{
    // Flags are process-wide, so one left raised by earlier code would show up in this test's
    // first dispatch.
    ResetShellEvents();
    s_Invoked.clear();
    SetShellEventInvoker(&RecordInvocation);
    NotifyInterstitialWasLoaded();
    NotifyBannerWasLoaded();
    NotifyBannerWasLoaded();
    NotifyDisplayListChanged();
    // This resign and become pair adds no call to the expected list.
    NotifyApplicationWillResignActive();
    NotifyApplicationDidBecomeActive();
    DispatchShellEvents();
    const std::vector<std::string> expected = {"ZentuEngine.Display.FireDisplaysUpdated",
                                               "ZentuEngine.iOS.ADBannerView.FireBannerWasLoaded",
                                               "ZentuEngine.iOS.ADInterstitialAd.FireInterstitialWasLoaded"};
    EXPECT_EQ(expected, s_Invoked);
    s_Invoked.clear();
    DispatchShellEvents();
    EXPECT_TRUE(s_Invoked.empty()) << "delivered once";

    // Without a scripting bridge the flags are still cleared.
    SetShellEventInvoker(nullptr);
    // Raised while no invoker is set, so the next dispatch drops it. The recorder installed
    // afterwards must find nothing left to deliver.
    NotifyBannerWasClicked();
    DispatchShellEvents();
    SetShellEventInvoker(&RecordInvocation);
    DispatchShellEvents();
    EXPECT_TRUE(s_Invoked.empty());
    SetShellEventInvoker(nullptr);
}

// The mask from AnsweredMethods, not the override alone, tells the registration what this listener
// wants to hear.
class AppearListener : public ZentuViewControllerListener
{
public:
    unsigned AnsweredMethods() const override { return kViewDidAppear; }
    void viewDidAppear(const host::HostNotification& n) override { received.push_back(n.name); }
    std::vector<std::string> received;
};

TEST(LifeCycleNotifications, AListenerHearsOnlyWhatItAnswers)
{
    AppearListener listener;
    const size_t before = host::NotificationCenter::Default().ObserverCount();
    // The listener is a local registered by address, so it has to be unregistered before the test
    // returns.
    RegisterViewControllerListener(&listener);
    EXPECT_EQ(before + 1, host::NotificationCenter::Default().ObserverCount());
    for (const char* name : {kZentuViewWillAppear, kZentuViewDidAppear, kZentuViewDidDisappear})
        PostViewControllerNotification(name);
    EXPECT_EQ((std::vector<std::string>{"kZentuViewDidAppear"}), listener.received);
    UnregisterViewControllerListener(&listener);
    EXPECT_EQ(before, host::NotificationCenter::Default().ObserverCount());
    // Posted again after unregistering: the count of received notifications must stay at the 1
    // from before.
    PostViewControllerNotification(kZentuViewDidAppear);
    EXPECT_EQ(1u, listener.received.size());
}

// Answers one call the array makes directly, onFrameResolved, and one that arrives as a
// notification, willResignActive, so the two routes can be counted apart.
class ResolvedPlugin : public RenderPluginDelegate
{
public:
    unsigned AnsweredMethods() const override { return kOnFrameResolved | kWillResignActive; }
    void onFrameResolved() override { ++frames; }
    void willResignActive(const host::HostNotification&) override { ++resigns; }
    int frames = 0;
    int resigns = 0;
};

TEST(LifeCycleNotifications, ArrayDelegateSubscribesItselfAndForwardsToWhoAnswers)
{
    RenderPluginArrayDelegate empty;
    // Counted after the delegate is constructed, so that the increase checked below comes from
    // mainDisplayInited alone.
    const size_t before = host::NotificationCenter::Default().ObserverCount();
    empty.mainDisplayInited(nullptr);
    EXPECT_GT(host::NotificationCenter::Default().ObserverCount(), before) << "subscribed with an empty array";

    ResolvedPlugin plugin;
    RenderPluginArrayDelegate array;
    // The array has to be filled before mainDisplayInited, because that call is passed on to the
    // plug-ins and makes them subscribe too. The array keeps plain pointers and does not own them.
    array.delegateArray = {&plugin};
    array.mainDisplayInited(nullptr);
    array.onFrameResolved();
    host::NotificationCenter::Default().Post(host::kApplicationWillResignActiveNotification, nullptr);
    // One, not two: onFrameResolved was called on the array itself, so the plug-in's own
    // subscription has no part in it.
    EXPECT_EQ(1, plugin.frames);
    // The plug-in hears it twice: through the array, and subscribed itself by mainDisplayInited.
    EXPECT_EQ(2, plugin.resigns);
    // The subscriptions stay for the life of the process; these objects do not, so they leave.
    host::NotificationCenter::Default().RemoveObserver(&empty);
    host::NotificationCenter::Default().RemoveObserver(&array);
    host::NotificationCenter::Default().RemoveObserver(static_cast<LifeCycleListener*>(&plugin));
}
} // namespace

namespace
{
TEST(UncaughtException, EndsTheProcessWithItsTypeMessageAndABacktrace)
{
    // The threadsafe style runs the test program again for the child instead of only forking. The
    // handler is installed inside the death statement, so it replaces nothing in the parent
    // process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            InstallUncaughtExceptionHandler();
            // Thrown where nothing catches it (the test framework catches what the test body throws).
            std::thread([] { throw std::runtime_error("the shell broke"); }).join();
        },
        "Uncaught exception: std::runtime_error: the shell broke\n.*");
}
} // namespace

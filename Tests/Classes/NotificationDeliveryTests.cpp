// The shell hands what the system says about notifications to the engine's queues, and a headless
// timeline's notification events arrive the same way; a notification scripts schedule comes back
// through the host's delivery at its time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Classes/Zentu/LocalNotificationScheduling.h"
#include "Classes/ZentuAppController.h"
#include "Platform/Host/HeadlessHost.h"
#include "Runtime/Platform/NotificationQueues.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Only the kind, the word and the text are set. The word says which sort of notification it is,
// "local" or "remote" in the calls below.
host::HostEvent NotificationEvent(const char* kind, const char* text)
{
    host::HostEvent event;
    event.kind = host::HostEventKind::kNotification;
    event.word = kind;
    event.text = text;
    return event;
}

TEST(NotificationDelivery, TimelineAndSystemCallbacksFillTheQueues)
{
    // The stores are reached through free functions and not through the controller, so entries
    // left by another test in the same process would break the counts of 1 below.
    ClearNotificationStores();
    ShellRunSettings settings;
    ZentuAppController controller(settings);

    // Two ways in are exercised: timeline events pass through HandleEvent, which has to pick the
    // queue from the event's word, while the device token and the registration error come by
    // direct callbacks.
    controller.HandleEvent(NotificationEvent("local", "Lives refilled"));
    controller.HandleEvent(NotificationEvent("remote", "A friend joined"));
    controller.didRegisterForRemoteNotificationsWithDeviceToken({0xab, 0xcd});
    controller.didFailToRegisterForRemoteNotificationsWithError("");

    // An assertion that ends the test, because the next line reads element 0. The same holds for
    // the remote queue.
    ASSERT_EQ(1u, GetLocalNotificationQueue().size());
    EXPECT_EQ("Lives refilled", GetLocalNotificationQueue()[0]->GetString("alertBody"));
    ASSERT_EQ(1u, GetRemoteNotificationQueue().size());
    EXPECT_EQ("A friend joined", GetRemoteNotificationQueue()[0]->alertBody);
    EXPECT_FALSE(GetRemoteNotificationQueue()[0]->userInfo.has_value());
    EXPECT_EQ((std::vector<uint8_t>{0xab, 0xcd}), GetRemoteNotificationDeviceToken());
    EXPECT_EQ("unknown error", GetRemoteNotificationError());
    ClearNotificationStores();
}
// Runs the host's loop without starting the engine: local notifications go to the controller as the
// host hands them to it in a real run, and each tick notes the clock and the queue's length.
class SchedulingApplication : public host::HostApplication
{
public:
    // The controller is held by reference and must outlive this object; the test declares it
    // first, so it is destroyed last.
    explicit SchedulingApplication(ZentuAppController& controller) : m_Controller(controller) {}
    void DidFinishLaunching(host::Host& host, const host::PlatformDictionary&) override
    {
        // The callback captures this object and the host by reference, so both have to live until
        // Run returns.
        host.CreateDisplayLink([this, &host] { queuedAt.push_back({host.Now(), GetLocalNotificationQueue().size()}); },
                               1);
    }
    void DidBecomeActive() override {}
    void WillResignActive() override {}
    void DidEnterBackground() override {}
    void WillEnterForeground() override {}
    void WillTerminate() override {}
    void DidReceiveMemoryWarning() override {}
    void HandleEvent(const host::HostEvent&) override {}
    void DidReceiveLocalNotification(const host::PlatformDictionary& notification) override
    {
        m_Controller.DidReceiveLocalNotification(notification);
    }

    // One entry for each tick: the host's clock, then the length of the local queue at that
    // moment.
    std::vector<std::pair<double, size_t>> queuedAt;

private:
    ZentuAppController& m_Controller;
};

TEST(NotificationDelivery, ScheduledNotificationIsQueuedAtItsTime)
{
    ClearNotificationStores();
    ShellRunSettings settings;
    ZentuAppController controller(settings);
    host::HeadlessHost host(host::DeviceProfile(), host::InputTimeline(), false);
    // The limit is what ends Run. The clock has to reach 0.3 within these 40 ticks, or the queue
    // would still be empty at the check after the run.
    host.SetTickLimit(40);
    // This must come before scheduling: with a null host the request is refused, as the "no host"
    // case in the next test shows.
    SetLocalNotificationHost(&host);
    ASSERT_TRUE(AppScheduleLocalNotification("Lives refilled", 0.3));
    SchedulingApplication application(controller);
    EXPECT_EQ(0, host.Run(application));
    // The host is a local variable, so the pointer to it is cleared before the test returns.
    SetLocalNotificationHost(nullptr);

    ASSERT_EQ(1u, GetLocalNotificationQueue().size());
    EXPECT_EQ("Lives refilled", GetLocalNotificationQueue()[0]->GetString("alertBody"));
    // A tick at 0.25 expects 0 and one at 0.3 expects 1, so a notification due exactly at a tick
    // has to be delivered before that tick's callback.
    for (const auto& [time, queued] : application.queuedAt)
        EXPECT_EQ(time >= 0.3 ? 1u : 0u, queued) << time;
    ClearNotificationStores();
}

TEST(NotificationDelivery, SchedulingRefusesWhatCannotBeDelivered)
{
    // This host never runs, so accepted notifications stay in its schedule and only their number
    // is checked.
    host::HeadlessHost host(host::DeviceProfile(), host::InputTimeline(), false);
    struct Case
    {
        host::Host* host;
        std::string message;
        double delay;
        const char* reason; // null: scheduled
    };
    // The two long messages straddle the limit: exactly the maximum is accepted, one byte more is
    // refused. A negative delay is accepted too.
    const Case cases[] = {
        {&host, "due at once", -5.0, nullptr},
        {&host, std::string(kMaxLocalNotificationMessageBytes, 'x'), 1.0, nullptr},
        {nullptr, "no host", 1.0, "no application is running"},
        {&host, "not a number", std::nan(""), "not a finite number"},
        {&host, "never", std::numeric_limits<double>::infinity(), "not a finite number"},
        {&host, std::string(kMaxLocalNotificationMessageBytes + 1, 'x'), 1.0, "longer than 4096 bytes"},
    };
    for (const Case& test : cases)
    {
        SetLocalNotificationHost(test.host);
        // The cases share one host, so each is measured against the count before it: the first two
        // raise it by one each, and the refused ones leave it alone.
        const size_t before = host.ScheduledLocalNotificationCount();
        // A new capture for each case keeps one case's message from satisfying the next.
        ConsoleCapture console;
        EXPECT_EQ(test.reason == nullptr, AppScheduleLocalNotification(test.message, test.delay)) << test.delay;
        EXPECT_EQ(before + (test.reason == nullptr ? 1 : 0), host.ScheduledLocalNotificationCount());
        const std::string expected = test.reason != nullptr ? test.reason : "";
        EXPECT_EQ(expected.empty(), console.Text().empty()) << console.Text();
        EXPECT_NE(std::string::npos, console.Text().find(expected)) << console.Text();
    }
    SetLocalNotificationHost(nullptr);
}
} // namespace

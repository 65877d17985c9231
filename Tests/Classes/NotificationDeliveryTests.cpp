// The shell hands what the system says about notifications to the engine's queues, and a headless
// timeline's notification events arrive the same way.
#include <gtest/gtest.h>

#include "Classes/ZentuAppController.h"
#include "Runtime/Platform/NotificationQueues.h"

namespace
{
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
    ClearNotificationStores();
    ShellRunSettings settings;
    ZentuAppController controller(settings);

    controller.HandleEvent(NotificationEvent("local", "Lives refilled"));
    controller.HandleEvent(NotificationEvent("remote", "A friend joined"));
    controller.didRegisterForRemoteNotificationsWithDeviceToken({0xab, 0xcd});
    controller.didFailToRegisterForRemoteNotificationsWithError("");

    ASSERT_EQ(1u, GetLocalNotificationQueue().size());
    EXPECT_EQ("Lives refilled", GetLocalNotificationQueue()[0]->GetString("alertBody"));
    ASSERT_EQ(1u, GetRemoteNotificationQueue().size());
    EXPECT_EQ("A friend joined", GetRemoteNotificationQueue()[0]->alertBody);
    EXPECT_FALSE(GetRemoteNotificationQueue()[0]->userInfo.has_value());
    EXPECT_EQ((std::vector<uint8_t>{0xab, 0xcd}), GetRemoteNotificationDeviceToken());
    EXPECT_EQ("unknown error", GetRemoteNotificationError());
    ClearNotificationStores();
}
} // namespace

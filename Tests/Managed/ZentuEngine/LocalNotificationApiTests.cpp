// A script's local notification reaches the shell's scheduling native with its message and delay, and
// the script sees the shell's answer; the class is found by its managed name.
#include <string>

#include <gtest/gtest.h>

#include "Classes/Zentu/LocalNotificationScheduling.h"
#include "Managed/ZentuEngine/LocalNotification.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

namespace
{
struct ScheduleRequest
{
    std::string message;
    double delaySeconds = -1.0;
    int calls = 0;
};
ScheduleRequest s_Scheduled;
bool s_ShellAccepts = true;

// Stands in for the shell's native, which this program does not link.
bool RecordScheduleRequest(System::String* message, double delaySeconds)
{
    s_Scheduled.message = message != nullptr ? Text(message) : "<null>";
    s_Scheduled.delaySeconds = delaySeconds;
    ++s_Scheduled.calls;
    return s_ShellAccepts;
}

TEST(LocalNotificationApi, ScheduleHandsMessageAndDelayToTheShell)
{
    static const bool registered = zm::AddInternalCallWithoutParameters(
        "ZentuEngine.iOS.LocalNotification::ScheduleImpl", reinterpret_cast<const void*>(&RecordScheduleRequest));
    ASSERT_TRUE(registered);
    ASSERT_EQ(ZentuEngine::iOS::LocalNotification::StaticClass(),
              zm::FindClass(&ZentuEngineImage, "ZentuEngine.iOS", "LocalNotification"));

    auto* notification = zm::New<ZentuEngine::iOS::LocalNotification>();
    notification->ctor();
    EXPECT_TRUE(notification->Schedule());
    EXPECT_EQ("<null>", s_Scheduled.message);
    EXPECT_EQ(0.0, s_Scheduled.delaySeconds);

    notification->message = zm::NewString("Lives refilled");
    notification->delaySeconds = 90.5;
    s_ShellAccepts = false;
    EXPECT_FALSE(notification->Schedule());
    EXPECT_EQ("Lives refilled", s_Scheduled.message);
    EXPECT_EQ(90.5, s_Scheduled.delaySeconds);
    EXPECT_EQ(2, s_Scheduled.calls);
    s_ShellAccepts = true;
}
} // namespace

/*
 * Checks a scripted notification's message and delay, then hands it to the host's scheduler with
 * an absolute due time. Scripts enter through LocalNotification_ScheduleImpl, which converts the
 * managed string and forwards to AppScheduleLocalNotification. That call refuses everything until
 * SetLocalNotificationHost has supplied a host.
 */
#include "Classes/Zentu/LocalNotificationScheduling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Mono/ScriptingAPI.h"

ZENTU_LOCAL_NOTIFICATION_INTERNAL_CALLS(ZM_DECLARE_NATIVE)

namespace
{
host::Host* s_NotificationHost = nullptr;

const InternalCallEntry kLocalNotificationInternalCalls[] = {
    ZENTU_LOCAL_NOTIFICATION_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void SetLocalNotificationHost(host::Host* host)
{
    s_NotificationHost = host;
}

bool AppScheduleLocalNotification(const std::string& message, double delaySeconds)
{
    const char* refusal = nullptr;
    if (s_NotificationHost == nullptr)
        refusal = "no application is running";
    else if (!std::isfinite(delaySeconds))
        refusal = "its delay is not a finite number of seconds";
    else if (message.size() > kMaxLocalNotificationMessageBytes)
        refusal = "its message is longer than 4096 bytes";
    if (refusal != nullptr)
    {
        ErrorString((std::string("The local notification is not scheduled: ") + refusal).c_str());
        return false;
    }
    host::PlatformDictionary notification;
    notification.SetString("alertBody", message);
    // The finite check above has to come first, because std::max(NaN, 0.0) returns the NaN. A
    // delay of -5 at host time 100 gives a due time of 100.
    s_NotificationHost->ScheduleLocalNotification(notification, s_NotificationHost->Now() + std::max(delaySeconds, 0.0));
    return true;
}

bool LocalNotification_ScheduleImpl(System::String* message, double delaySeconds)
{
    // Passing c_str() builds a new std::string that ends at the first zero byte, so the length
    // limit counts only the bytes before it.
    return AppScheduleLocalNotification(ScriptingStringArgumentToUTF8(message).c_str(), delaySeconds);
}

void RegisterLocalNotificationNatives()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterModuleInternalCalls(kLocalNotificationInternalCalls,
                                sizeof(kLocalNotificationInternalCalls) / sizeof(kLocalNotificationInternalCalls[0]));
}

#pragma once
// Local notifications that scripts schedule. The managed LocalNotification's native
// (ZENTU_LOCAL_NOTIFICATION_INTERNAL_CALLS) hands the message and its delay to the host's scheduler;
// when its time comes the host delivers it to the application delegate, which posts and queues it as
// every local notification it receives (ZentuAppController::didReceiveLocalNotification).
//
// Main thread. The application controller names its host at launch and forgets it at termination.
#include <cstdint>
#include <string>

#include "Platform/Host/Host.h"
#include "Platform/ManagedRuntime/InternalCalls.h"

namespace System
{
class String;
}

// clang-format off
#define ZENTU_LOCAL_NOTIFICATION_INTERNAL_CALLS(X) \
    X(LocalNotification_ScheduleImpl, "ZentuEngine.iOS.LocalNotification::ScheduleImpl", bool, (System::String* message, double delaySeconds))
// clang-format on

// The longest message a notification carries, in UTF-8 bytes (as for a push payload's texts).
constexpr size_t kMaxLocalNotificationMessageBytes = 4096;

// The host whose scheduler takes the notifications; null forgets it.
void SetLocalNotificationHost(host::Host* host);

// Schedules a notification with the message as its alert body, delaySeconds from now on the host's
// clock (a delay below 0 is due at once). False, with one log line, without a host, for a delay that is
// not a number or infinite, and for a message longer than kMaxLocalNotificationMessageBytes.
bool AppScheduleLocalNotification(const std::string& message, double delaySeconds);

// Registers the natives; later calls do nothing.
void RegisterLocalNotificationNatives();

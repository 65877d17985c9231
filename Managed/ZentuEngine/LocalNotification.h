#pragma once
// ZentuEngine.iOS.LocalNotification: a notification a script schedules for later. Schedule hands the
// message and the delay to the application shell, whose host delivers it when the delay has passed;
// it then arrives as every local notification the application receives (the engine's local
// notification queue and the "kZentuDidReceiveLocalNotification" listeners).
//
// Main thread. The native comes from the application shell, which registers it at launch.
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine::iOS
{
class LocalNotification : public System::Object
{
    ZM_CLASS(LocalNotification, System::Object)
public:
    // The text the notification shows (its alert body); empty when null.
    System::String* message;
    // Seconds from the call to Schedule until delivery; 0 or less is due at once.
    double delaySeconds;

    void ctor();
    // False when the shell refused it (logged): no running application, a delay that is not a
    // finite number, a message longer than 4096 UTF-8 bytes.
    bool Schedule();
};
} // namespace ZentuEngine::iOS

/*
 * Holds a notification's text and delay as public fields and passes them to the application shell
 * when Schedule is called.
 */
#include "Managed/ZentuEngine/LocalNotification.h"

#include "Classes/Zentu/LocalNotificationScheduling.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine::iOS
{
namespace
{
ZENTU_LOCAL_NOTIFICATION_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

void LocalNotification::ctor()
{
    message = nullptr;
    delaySeconds = 0.0;
}

bool LocalNotification::Schedule()
{
    ZM_FRAME();
    // Both fields are read at this moment, so whatever was assigned since ctor is what the shell
    // receives.
    return ZM_INTERNAL_CALL(LocalNotification_ScheduleImpl)(message, delaySeconds);
}

ZM_BEGIN_CLASS(LocalNotification, ZentuEngineImage, "ZentuEngine.iOS", "LocalNotification")
    ZM_FIELD(message, zm::FieldAttr::Public)
    ZM_FIELD(delaySeconds, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
    ZM_METHOD(Schedule, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine::iOS

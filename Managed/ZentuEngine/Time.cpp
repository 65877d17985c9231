/*
 * Exposes the engine's clock to scripts as static properties that keep no state here: each read
 * asks the engine again and each write goes straight to it.
 */
#include "Managed/ZentuEngine/Time.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/PlayerInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Declares the slots that the ZM_INTERNAL_CALL names below refer to.
ZENTU_TIME_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

int32_t Time::get_frameCount()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Time_get_frameCount)();
}

float Time::get_deltaTime()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Time_get_deltaTime)();
}

float Time::get_fixedDeltaTime()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Time_get_fixedDeltaTime)();
}

// The value reaches the engine unchanged; no range is checked here, so zero or a negative step is
// the engine's to handle.
void Time::set_fixedDeltaTime(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Time_set_fixedDeltaTime)(value);
}

float Time::get_fixedTime()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Time_get_fixedTime)();
}

float Time::get_realtimeSinceStartup()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Time_get_realtimeSinceStartup)();
}

float Time::get_time()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Time_get_time)();
}

float Time::get_timeScale()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Time_get_timeScale)();
}

// Also passed on unchecked. A script that wants to restore the old scale must read get_timeScale
// before it writes.
void Time::set_timeScale(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Time_set_timeScale)(value);
}

float Time::get_timeSinceLevelLoad()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Time_get_timeSinceLevelLoad)();
}

float Time::get_unscaledDeltaTime()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Time_get_unscaledDeltaTime)();
}

float Time::get_unscaledTime()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Time_get_unscaledTime)();
}

// ZM_PROPERTY registers a getter and a setter, ZM_PROPERTY_GET a getter alone, so scripts can
// write only fixedDeltaTime and timeScale. Making another value writable needs both a setter above
// and the other macro here.
ZM_BEGIN_CLASS(Time, ZentuEngineImage, "ZentuEngine", "Time")
    ZM_PROPERTY_GET(frameCount, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(deltaTime, zm::MethodAttr::Public)
    ZM_PROPERTY(fixedDeltaTime, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(fixedTime, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(realtimeSinceStartup, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(time, zm::MethodAttr::Public)
    ZM_PROPERTY(timeScale, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(timeSinceLevelLoad, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(unscaledDeltaTime, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(unscaledTime, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

#pragma once
// ZentuEngine.Time: the frame clock as scripts read it. Static properties over the time manager's
// values through their internal calls (PlayerInternalCalls.h).
#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
class Time : public System::Object
{
    ZM_CLASS(Time, System::Object)
public:
    static int32_t get_frameCount();
    static float get_deltaTime();
    static float get_fixedDeltaTime();
    static void set_fixedDeltaTime(float value);
    static float get_fixedTime();
    static float get_realtimeSinceStartup();
    static float get_time();
    static float get_timeScale();
    static void set_timeScale(float value);
    static float get_timeSinceLevelLoad();
    static float get_unscaledDeltaTime();
    static float get_unscaledTime();
};
} // namespace ZentuEngine

#pragma once
// ZentuEngine.Random: the scripts' random numbers, from the engine's generator through its internal
// calls (PlayerInternalCalls.h). Range(int, int) excludes max; Range(float, float) includes both ends.
#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
class Random : public System::Object
{
    ZM_CLASS(Random, System::Object)
public:
    static float Range(float min, float max);
    static int32_t Range(int32_t min, int32_t max);
    static float get_value();
    static Vector3 get_insideUnitSphere();
    static Quaternion get_rotation();
};
} // namespace ZentuEngine

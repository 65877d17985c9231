/*
 * Forwards the scripts' random requests to the engine's generator, one internal call per member,
 * and holds no seed or state of its own.
 */
#include "Managed/ZentuEngine/Random.h"

#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/PlayerInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_RANDOM_INTERNAL_CALLS(ZM_DECLARE_SLOT)

using FloatRange = float(float, float);
using IntRange = int32_t(int32_t, int32_t);
} // namespace

// Chosen for float arguments; in C++ a mixed call such as Range(0, 1.0f) matches neither overload
// better and does not compile.
float Random::Range(float min, float max)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Random_Range)(min, max);
}

// Range(0, 3) can give 0, 1 or 2.
int32_t Random::Range(int32_t min, int32_t max)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Random_RandomRangeInt)(min, max);
}

float Random::get_value()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Random_get_value)();
}

Vector3 Random::get_insideUnitSphere()
{
    ZM_FRAME();
    Vector3 value;
    // The native writes the vector into the local, which is then returned by value.
    ZM_INTERNAL_CALL(Random_INTERNAL_get_insideUnitSphere)(Engine(value));
    return value;
}

Quaternion Random::get_rotation()
{
    ZM_FRAME();
    Quaternion value;
    ZM_INTERNAL_CALL(Random_INTERNAL_get_rotation)(Engine(value));
    return value;
}

// Range is registered twice, so the FloatRange and IntRange types pick the overload; a changed
// signature needs its alias changed too.
ZM_BEGIN_CLASS(Random, ZentuEngineImage, "ZentuEngine", "Random")
    ZM_STATIC_METHOD_OVERLOAD(Range, FloatRange, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(Range, IntRange, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(value, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(insideUnitSphere, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(rotation, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

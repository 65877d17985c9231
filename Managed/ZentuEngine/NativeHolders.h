#pragma once
// Managed classes that are no engine objects but own one native record through their first field
// (byte 16): an animation curve's keys, a gradient's keys. Their constructors make the record and
// their finalizers free it (finalizers run on the main thread); script-field serialization creates
// them through the default constructor when a field holds null and fills their records. Natives:
// Runtime/Animation/AnimatorInternalCalls.h (curves), Runtime/Camera/RenderingValueInternalCalls.h
// (gradients).
#include <cstddef>

#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
class AnimationCurve : public System::Object
{
    ZM_CLASS(AnimationCurve, System::Object)
public:
    void* m_Ptr;

    // The keys are copied and sorted by time.
    void ctor(zm::Array<Keyframe>* keys);
    void ctor();
    // Frees the native curve, then runs the base finalizer even when that raised.
    void Finalize() override;
    // NullReferenceException "GetRef" once the native curve is gone.
    float Evaluate(float time);
};

class Gradient : public System::Object
{
    ZM_CLASS(Gradient, System::Object)
public:
    void* m_Ptr;

    // A white, opaque gradient.
    void ctor();
    void Finalize() override;
};

static_assert(offsetof(AnimationCurve, m_Ptr) == 16);
static_assert(offsetof(Gradient, m_Ptr) == 16);
} // namespace ZentuEngine

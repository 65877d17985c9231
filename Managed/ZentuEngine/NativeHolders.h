#pragma once
// Managed classes that are no engine objects but own one native record through their first field
// (byte 16): an animation curve's keys, a gradient's keys. Script-field serialization creates them
// when a field holds null and fills their records; the natives that make, read and free the records
// arrive with the curve and gradient API.
#include <cstddef>

#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
class AnimationCurve : public System::Object
{
    ZM_CLASS(AnimationCurve, System::Object)
public:
    void* m_Ptr;
};

class Gradient : public System::Object
{
    ZM_CLASS(Gradient, System::Object)
public:
    void* m_Ptr;
};

static_assert(offsetof(AnimationCurve, m_Ptr) == 16);
static_assert(offsetof(Gradient, m_Ptr) == 16);
} // namespace ZentuEngine

/*
 * Ties the lifetime of a native curve or gradient to a managed object: the constructor has the
 * engine make the record, the finalizer has it freed. Between the two, Evaluate asks the engine
 * and computes nothing here. Both finalizers share one helper, so they treat a failing release
 * alike.
 */
#include "Managed/ZentuEngine/NativeHolders.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Animation/AnimatorInternalCalls.h"
#include "Runtime/Camera/RenderingValueInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_ANIMATION_CURVE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_RENDERING_VALUE_INTERNAL_CALLS(ZM_DECLARE_SLOT)

// The release, then the base finalizer whatever the release raised; what it raised goes on after.
template <class Release> void FinalizeHolder(System::Object& holder, Release release)
{
    // Only managed exceptions are caught; the bare throw below passes on the same exception once
    // the base finalizer has run.
    try
    {
        release();
    }
    catch (const zm::ManagedException&)
    {
        // The qualified name calls the base version directly; a virtual call would re-enter the
        // derived Finalize and never end.
        holder.System::Object::Finalize();
        throw;
    }
    holder.System::Object::Finalize();
}
} // namespace

void AnimationCurve::ctor(zm::Array<Keyframe>* keys)
{
    ZM_FRAME();
    // Null keys go through as null, which is also how the default constructor asks for an empty
    // curve.
    ZM_INTERNAL_CALL(AnimationCurve_Init)(this, keys ? keys->AsArray() : nullptr);
}

void AnimationCurve::ctor()
{
    ctor(nullptr);
}

void AnimationCurve::Finalize()
{
    FinalizeHolder(*this, [this] { ZM_INTERNAL_CALL(AnimationCurve_Cleanup)(this); });
}

float AnimationCurve::Evaluate(float time)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(AnimationCurve_Evaluate)(this, time);
}

void Gradient::ctor()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Gradient_Init)(this);
}

void Gradient::Finalize()
{
    FinalizeHolder(*this, [this] { ZM_INTERNAL_CALL(Gradient_Cleanup)(this); });
}

using CurveFromKeys = void(zm::Array<Keyframe>*);
using EmptyCurve = void();

// Registering m_Ptr makes the field known to the runtime; its place as first field is fixed by the
// assertions in the header.
ZM_BEGIN_CLASS(AnimationCurve, ZentuEngineImage, "ZentuEngine", "AnimationCurve")
    ZM_SERIALIZABLE()
    ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
    ZM_CTOR_OVERLOAD(ctor, CurveFromKeys)
    ZM_CTOR_OVERLOAD(ctor, EmptyCurve)
    ZM_METHOD(Evaluate, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Gradient, ZentuEngineImage, "ZentuEngine", "Gradient")
    ZM_SERIALIZABLE()
    ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
    ZM_CTOR(ctor)
ZM_END_CLASS()
} // namespace ZentuEngine

/*
 * Calls on an Animator become engine calls here: each method opens a runtime frame with ZM_FRAME
 * and forwards its arguments to a native through an internal-call slot, with the animator itself
 * first for the instance methods. Trigger names travel as strings, while playing by name hashes
 * the text with StringToHash and then takes the hash overload of Play. The registrations at the
 * end describe the classes and the skeleton value types to the managed runtime.
 */
#include "Managed/ZentuEngine/Animator.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Animation/AnimatorInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Applies ZM_DECLARE_SLOT to the animator's list of natives; the anonymous namespace keeps the
// resulting names local to this translation unit.
ZENTU_ANIMATOR_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

int32_t Animator::StringToHash(System::String* name)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Animator_StringToHash)(name);
}

void Animator::SetTrigger(System::String* name)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Animator_SetTriggerString)(this, name);
}

void Animator::ResetTrigger(System::String* name)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Animator_ResetTriggerString)(this, name);
}

// The name overloads in the header end here: Play(name) arrives as Play(StringToHash(name), -1,
// negative infinity).
void Animator::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Animator_Play)(this, stateNameHash, layer, normalizedTime);
}

// The native's result is converted with CheckedCast, not with a plain static_cast.
RuntimeAnimatorController* Animator::get_runtimeAnimatorController()
{
    ZM_FRAME();
    return CheckedCast<RuntimeAnimatorController>(ZM_INTERNAL_CALL(Animator_get_runtimeAnimatorController)(this));
}

// Members are listed by their C++ names, so a rename in the header has to be carried over here.
ZM_BEGIN_CLASS(RuntimeAnimatorController, ZentuEngineImage, "ZentuEngine", "RuntimeAnimatorController")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Animator, ZentuEngineImage, "ZentuEngine", "Animator")
    ZM_CTOR(ctor)
    ZM_METHOD(StringToHash, zm::MethodAttr::Public | zm::MethodAttr::Static)
    ZM_METHOD(SetTrigger, zm::MethodAttr::Public)
    ZM_METHOD(ResetTrigger, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(runtimeAnimatorController, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(SkeletonBone, ZentuEngineImage, "ZentuEngine", "SkeletonBone")
    ZM_FIELD(m_Name, zm::FieldAttr::Public)
    ZM_FIELD(m_Position, zm::FieldAttr::Public)
    ZM_FIELD(m_Rotation, zm::FieldAttr::Public)
    ZM_FIELD(m_Scale, zm::FieldAttr::Public)
    ZM_FIELD(m_Flags, zm::FieldAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(HumanBoneRange, ZentuEngineImage, "ZentuEngine", "HumanBoneRange")
    ZM_FIELD(m_Lower, zm::FieldAttr::Public)
    ZM_FIELD(m_Upper, zm::FieldAttr::Public)
    ZM_FIELD(m_Middle, zm::FieldAttr::Public)
    ZM_FIELD(m_Length, zm::FieldAttr::Public)
    ZM_FIELD(m_UsesDefaults, zm::FieldAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(HumanBone, ZentuEngineImage, "ZentuEngine", "HumanBone")
    ZM_FIELD(m_SkeletonName, zm::FieldAttr::Private)
    ZM_FIELD(m_BodyPartName, zm::FieldAttr::Private)
    ZM_FIELD(m_Range, zm::FieldAttr::Public)
    ZM_PROPERTY(skeletonName, zm::MethodAttr::Public)
    ZM_PROPERTY(bodyPartName, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

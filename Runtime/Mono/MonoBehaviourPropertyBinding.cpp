/*
 * Lets a float animation curve switch a script behaviour on and off by translating between the
 * curve's number and the enabled flag. Registration creates the single binding and hands it to the
 * animation module; cleanup withdraws and frees it. Both work on the same two static pointers, and
 * cleanup resets them, so a later registration starts afresh.
 */
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Player/IAnimation.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
MonoBehaviourPropertyBinding* s_Binding;
IAnimation* s_RegisteredWith;

// Curves are sampled floats: anything this close to 0 means disabled.
constexpr float kEnabledThreshold = 0.001f;
} // namespace

float MonoBehaviourPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    return static_cast<Behaviour*>(bound.targetObject)->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    // Tested on both sides of zero: -0.5 enables just as 0.5 does, while 0.0005 disables.
    static_cast<Behaviour*>(bound.targetObject)->SetEnabled(value > kEnabledThreshold || value < -kEnabledThreshold);
}

bool MonoBehaviourPropertyBinding::GenerateBinding(const char* attribute, bool isObjectReferenceCurve,
                                                   uint32_t& key) const
{
    // Set even when the answer is false, so the caller does not read an unset key.
    key = 0;
    return !isObjectReferenceCurve && std::strcmp(attribute, "m_Enabled") == 0;
}

int MonoBehaviourPropertyBinding::BindValue(uint32_t, BoundCurve&) const
{
    return kBoundBoolValue;
}

void RegisterMonoBehaviourPropertyBinding()
{
    IAnimation* animation = GetAnimationInterface();
    // Without an animation module nothing is created, so a later call can still succeed.
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = ZentuNew<MonoBehaviourPropertyBinding>(kMemMono);
    // Kept so that cleanup can tell whether the current module is the one that knows the binding.
    s_RegisteredWith = animation;
    animation->RegisterCustomBinding(kClassMonoBehaviour, kMonoBehaviourEnabledBinding, s_Binding);
}

void CleanupMonoBehaviourPropertyBinding()
{
    if (s_Binding == nullptr)
        return;
    // The module may hold on to the binding until told otherwise: it is unregistered before it goes.
    if (GetAnimationInterface() == s_RegisteredWith && s_RegisteredWith != nullptr)
        s_RegisteredWith->UnregisterCustomBinding(kClassMonoBehaviour, kMonoBehaviourEnabledBinding);
    ZentuDelete(s_Binding, kMemMono);
    s_Binding = nullptr;
    s_RegisteredWith = nullptr;
}

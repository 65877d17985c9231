/*
 * Carries script calls on animators and animation curves over to native code. Animator calls
 * resolve the managed object and then go through a table of function pointers, which must be
 * installed first; without it they raise. Curve calls work on a native curve whose pointer sits in
 * the managed object: Init fills that slot, Evaluate reads it and Cleanup empties it.
 */
#include "Runtime/Animation/AnimatorInternalCalls.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace
{
AnimatorScriptingOperations s_Operations;
bool s_HasOperations = false;

Object& AnimatorOf(System::Object* self)
{
    Object& animator = ScriptingObjectToNative<Object>(self);
    // The table holds only null pointers while nothing is installed, so a native must pass through
    // here before it calls through the table.
    if (!s_HasOperations)
        RaiseNullReferenceException(self);
    return animator;
}

// Keys without a time (NaN) sort after all others, so that a script's bad key never breaks the
// ordering the sort relies on.
bool KeyTimeBefore(const Keyframe& a, const Keyframe& b)
{
    // A plain < is false both ways against NaN, which would make NaN equal to every time and break
    // the ordering. Times 2, NaN, 1 sort to 1, 2, NaN.
    if (std::isnan(a.time) || std::isnan(b.time))
        return !std::isnan(a.time) && std::isnan(b.time);
    return a.time < b.time;
}
} // namespace

void SetAnimatorScriptingOperations(const AnimatorScriptingOperations* operations)
{
    s_HasOperations = operations != nullptr;
    s_Operations = operations != nullptr ? *operations : AnimatorScriptingOperations{};
}

int32_t Animator_StringToHash(System::String* name)
{
    if (name == nullptr)
        return 0;
    const EngineString text = ScriptingStringToUTF8(name);
    // A CRC above 0x7FFFFFFF reaches the script as a negative number.
    return int32_t(Crc32Finish(Crc32Update(Crc32Begin(), text.c_str(), text.size())));
}

void Animator_SetTriggerString(System::Object* self, System::String* name)
{
    // Resolved before the name is converted, so that a raise finds no UTF-8 copy waiting to be
    // released.
    Object& animator = AnimatorOf(self);
    s_Operations.setTrigger(animator, ScriptingStringToUTF8(name).c_str());
}

void Animator_ResetTriggerString(System::Object* self, System::String* name)
{
    Object& animator = AnimatorOf(self);
    s_Operations.resetTrigger(animator, ScriptingStringToUTF8(name).c_str());
}

void Animator_Play(System::Object* self, int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    s_Operations.play(AnimatorOf(self), stateNameHash, layer, normalizedTime);
}

System::Object* Animator_get_runtimeAnimatorController(System::Object* self)
{
    return s_Operations.getRuntimeAnimatorController(AnimatorOf(self));
}

void AnimationCurve_Init(System::Object* self, System::Array* keys)
{
    auto* curve = ZentuNew<AnimationCurveTpl<float>>(kMemAnimation);
    if (const int count = GetScriptingArrayLength(keys); count > 0)
    {
        // The managed Keyframe is the native key field for field.
        const auto* first = static_cast<const Keyframe*>(ScriptingArrayElementAddress(keys, 0, sizeof(Keyframe)));
        dynamic_array<Keyframe> sorted(size_t(count), kMemTempAlloc);
        std::copy(first, first + count, sorted.begin());
        // Stable, so keys with equal times keep the order the script gave them.
        std::stable_sort(sorted.begin(), sorted.end(), &KeyTimeBefore);
        curve->Assign(sorted.begin(), sorted.end());
    }
    ScriptingHolderSlot<AnimationCurveTpl<float>>(self) = curve;
}

void AnimationCurve_Cleanup(System::Object* self)
{
    // A reference to the managed field itself, so clearing it below makes a second Cleanup return
    // early.
    AnimationCurveTpl<float>*& curve = ScriptingHolderSlot<AnimationCurveTpl<float>>(self);
    if (curve == nullptr)
        return;
    ZentuDelete(curve, kMemAnimation);
    curve = nullptr;
}

float AnimationCurve_Evaluate(System::Object* self, float time)
{
    return ScriptingHolderGetRef<AnimationCurveTpl<float>>(self).Evaluate(time);
}

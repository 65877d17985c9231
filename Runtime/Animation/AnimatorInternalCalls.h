#pragma once
// The natives of the managed ZentuEngine.Animator and ZentuEngine.AnimationCurve, with their keys in
// ZENTU_ANIMATOR_INTERNAL_CALLS and ZENTU_ANIMATION_CURVE_INTERNAL_CALLS; RegisterAnimationModule
// registers them.
//
// The animator's state machine reaches them through AnimatorScriptingOperations, installed by the
// animator when it is registered: the natives own the argument rules (a missing animator raises the
// managed NullReferenceException), the animator owns what triggers and plays do. StringToHash needs no
// animator. The curve natives own the native curve behind a managed AnimationCurve (its first field).
//
// Main thread (scripts). A managed exception unwinds through them, so they hold nothing that needs
// releasing across a raise.
#include <cstdint>

namespace System
{
class Array;
class Object;
class String;
} // namespace System
class Object;

struct AnimatorScriptingOperations
{
    // name is UTF-8 and lives for the call. Unknown or mistyped parameters are logged by the animator.
    void (*setTrigger)(Object& animator, const char* name);
    void (*resetTrigger)(Object& animator, const char* name);
    // layer -1: the layer that holds the state; normalizedTime -infinity: from the start unless the
    // layer is in that state already.
    void (*play)(Object& animator, int32_t stateNameHash, int32_t layer, float normalizedTime);
    System::Object* (*getRuntimeAnimatorController)(Object& animator);
};
// Installs the operations (copied); null removes them, and every animator then counts as missing.
void SetAnimatorScriptingOperations(const AnimatorScriptingOperations* operations);

// CRC-32 of the UTF-8 text; 0 for null and for the empty string.
int32_t Animator_StringToHash(System::String* name);
void Animator_SetTriggerString(System::Object* self, System::String* name);
void Animator_ResetTriggerString(System::Object* self, System::String* name);
void Animator_Play(System::Object* self, int32_t stateNameHash, int32_t layer, float normalizedTime);
System::Object* Animator_get_runtimeAnimatorController(System::Object* self);

// A new native curve in the holder: the keys copied and sorted by time (none for a null array).
void AnimationCurve_Init(System::Object* self, System::Array* keys);
// Frees the holder's curve and clears the field; nothing for a null field.
void AnimationCurve_Cleanup(System::Object* self);
// A curve that is gone raises NullReferenceException "GetRef".
float AnimationCurve_Evaluate(System::Object* self, float time);

#define ZENTU_ANIMATOR_INTERNAL_CALLS(X)                                                                               \
    X(Animator_StringToHash, "ZentuEngine.Animator::StringToHash", int32_t, (System::String * name))                   \
    X(Animator_SetTriggerString, "ZentuEngine.Animator::SetTriggerString", void,                                       \
      (System::Object * self, System::String * name))                                                                  \
    X(Animator_ResetTriggerString, "ZentuEngine.Animator::ResetTriggerString", void,                                   \
      (System::Object * self, System::String * name))                                                                  \
    X(Animator_Play, "ZentuEngine.Animator::Play", void,                                                               \
      (System::Object * self, int32_t stateNameHash, int32_t layer, float normalizedTime))                             \
    X(Animator_get_runtimeAnimatorController, "ZentuEngine.Animator::get_runtimeAnimatorController",                   \
      System::Object*, (System::Object * self))

#define ZENTU_ANIMATION_CURVE_INTERNAL_CALLS(X)                                                                        \
    X(AnimationCurve_Init, "ZentuEngine.AnimationCurve::Init", void, (System::Object * self, System::Array * keys))    \
    X(AnimationCurve_Cleanup, "ZentuEngine.AnimationCurve::Cleanup", void, (System::Object * self))                    \
    X(AnimationCurve_Evaluate, "ZentuEngine.AnimationCurve::Evaluate", float, (System::Object * self, float time))

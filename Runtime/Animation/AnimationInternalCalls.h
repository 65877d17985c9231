/*
 * Declares the C++ functions behind the scripting side's Animation and AnimationState methods and
 * lists them again in an X-macro. Each native takes its managed receiver as self and exchanges
 * managed values as System::Object or System::String pointers. AnimationModule.cpp expands the
 * list into an array of table entries and registers that array, so a declaration here reaches
 * scripts only through its entry in the list. GetAnimationStatePeer is not in the list: it takes a
 * native state and serves C++ callers.
 */
#pragma once
// The natives of the managed legacy animation API: ZentuEngine.Animation (engine-object receiver) and
// ZentuEngine.AnimationState (a native-pointer holder that refers to a state its component owns), with
// their keys in ZENTU_ANIMATION_INTERNAL_CALLS; RegisterAnimationModule registers them.
//
// Main thread (scripts). A managed exception unwinds through them, so they hold nothing that needs
// releasing across a raise.
#include <cstdint>

namespace System
{
// Forward declarations are enough, since the signatures below use these types only through
// pointers; including this header pulls in no scripting headers.
class Object;
class String;
} // namespace System
class AnimationState;

// The state's single managed AnimationState, created on first request; null for no state, and while
// the engine assembly has no such class.
System::Object* GetAnimationStatePeer(AnimationState* state);

System::Object* Animation_get_clip(System::Object* self);
// The clip comes as a plain System::Object pointer, so the signature does not express which
// managed class it has to be.
void Animation_set_clip(System::Object* self, System::Object* clip);
// The C++ names follow the keys: class, underscore, method. The key
// "ZentuEngine.Animation::INTERNAL_CALL_Stop" therefore gives Animation_INTERNAL_CALL_Stop, with
// the prefix kept as part of the method name.
void Animation_INTERNAL_CALL_Stop(System::Object* self);
bool Animation_get_isPlaying(System::Object* self);
// The mode is a bare int32_t, here and in the other natives that take one, so the C++ type does
// not limit it to a named set of values.
bool Animation_Play(System::Object* self, System::String* animation, int32_t mode);
void Animation_CrossFade(System::Object* self, System::String* animation, float fadeLength, int32_t mode);
System::Object* Animation_PlayQueued(System::Object* self, System::String* animation, int32_t queue, int32_t mode);
bool Animation_PlayDefaultAnimation(System::Object* self, int32_t mode);
System::Object* Animation_GetState(System::Object* self, System::String* name);
// An index outside the states raises ZentuException "Animation State out of bounds!".
System::Object* Animation_GetStateAtIndex(System::Object* self, int32_t index);
// Gives the bound for Animation_GetStateAtIndex: with 3 states the indices 0, 1 and 2 are inside,
// and 3 raises.
int32_t Animation_GetStateCount(System::Object* self);
void Animation_set_cullingType(System::Object* self, int32_t type);

// From here on self is the AnimationState holder and not the component. Both kinds of receiver
// have the same C++ type, so the compiler does not catch one passed for the other.
void AnimationState_set_wrapMode(System::Object* self, int32_t mode);
void AnimationState_set_time(System::Object* self, float time);
float AnimationState_get_normalizedTime(System::Object* self);
void AnimationState_set_speed(System::Object* self, float speed);
float AnimationState_get_length(System::Object* self);
System::Object* AnimationState_get_clip(System::Object* self);
System::String* AnimationState_get_name(System::Object* self);

// Each entry gives X the function, its managed key, the return type and the parameter list. The
// parameter list stands in its own parentheses so that its commas do not split it into several
// macro arguments. Return type and parameters have to repeat the declaration above exactly; a new
// native needs both the declaration and an entry here.
#define ZENTU_ANIMATION_INTERNAL_CALLS(X)                                                                              \
    X(Animation_get_clip, "ZentuEngine.Animation::get_clip", System::Object*, (System::Object * self))                \
    X(Animation_set_clip, "ZentuEngine.Animation::set_clip", void, (System::Object * self, System::Object * clip))    \
    X(Animation_INTERNAL_CALL_Stop, "ZentuEngine.Animation::INTERNAL_CALL_Stop", void, (System::Object * self))       \
    X(Animation_get_isPlaying, "ZentuEngine.Animation::get_isPlaying", bool, (System::Object * self))                 \
    X(Animation_Play, "ZentuEngine.Animation::Play", bool,                                                            \
      (System::Object * self, System::String * animation, int32_t mode))                                               \
    X(Animation_CrossFade, "ZentuEngine.Animation::CrossFade", void,                                                  \
      (System::Object * self, System::String * animation, float fadeLength, int32_t mode))                             \
    X(Animation_PlayQueued, "ZentuEngine.Animation::PlayQueued", System::Object*,                                     \
      (System::Object * self, System::String * animation, int32_t queue, int32_t mode))                                \
    X(Animation_PlayDefaultAnimation, "ZentuEngine.Animation::PlayDefaultAnimation", bool,                            \
      (System::Object * self, int32_t mode))                                                                           \
    X(Animation_GetState, "ZentuEngine.Animation::GetState", System::Object*,                                         \
      (System::Object * self, System::String * name))                                                                  \
    X(Animation_GetStateAtIndex, "ZentuEngine.Animation::GetStateAtIndex", System::Object*,                           \
      (System::Object * self, int32_t index))                                                                          \
    X(Animation_GetStateCount, "ZentuEngine.Animation::GetStateCount", int32_t, (System::Object * self))              \
    X(Animation_set_cullingType, "ZentuEngine.Animation::set_cullingType", void,                                      \
      (System::Object * self, int32_t type))                                                                           \
    X(AnimationState_set_wrapMode, "ZentuEngine.AnimationState::set_wrapMode", void,                                  \
      (System::Object * self, int32_t mode))                                                                           \
    X(AnimationState_set_time, "ZentuEngine.AnimationState::set_time", void, (System::Object * self, float time))     \
    X(AnimationState_get_normalizedTime, "ZentuEngine.AnimationState::get_normalizedTime", float,                     \
      (System::Object * self))                                                                                         \
    X(AnimationState_set_speed, "ZentuEngine.AnimationState::set_speed", void, (System::Object * self, float speed))  \
    X(AnimationState_get_length, "ZentuEngine.AnimationState::get_length", float, (System::Object * self))            \
    X(AnimationState_get_clip, "ZentuEngine.AnimationState::get_clip", System::Object*, (System::Object * self))      \
    X(AnimationState_get_name, "ZentuEngine.AnimationState::get_name", System::String*, (System::Object * self))

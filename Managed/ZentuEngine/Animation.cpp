/*
 * Forwards the managed animation API to native code and reads the records that the animation
 * systems fill in. Methods of AnimationState and Animation pass their arguments to a native slot,
 * with enums as plain int32_t, and cast returned objects to the managed class. Enumeration stays
 * on this side: GetEnumerator makes an AnimationEnumerator, which steps an index through
 * GetStateCount and GetStateAtIndex. The animator records are compared by name hash alone, and an
 * AnimationEvent uses its source field to tell which system's data it carries.
 */
#include "Managed/ZentuEngine/Animation.h"

#include <bit>

#include "Managed/ZentuEngine/Animator.h"
#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Declares one slot for each entry of the shared list, so a native used below through
// ZM_INTERNAL_CALL has to be in that list.
ZENTU_ANIMATION_INTERNAL_CALLS(ZM_DECLARE_SLOT)

// The animation systems copy their records into the event unchanged.
static_assert(sizeof(ZentuEngine::AnimatorStateInfo) == sizeof(::AnimatorStateInfo));
// Equal size does not prove equal field order, so a reordering on either side has to be matched by
// hand on the other.
static_assert(sizeof(ZentuEngine::AnimatorClipInfo) == sizeof(::AnimatorClipInfo));
// Four 4-byte fields take 16 bytes, the bool and its padding take 4, and the flags word takes 4,
// which makes 24.
static_assert(sizeof(AnimatorTransitionInfo) == 24);

// Only logs; the calling getter carries on and returns its field.
void LogWrongEventSource(const char* member, const char* system)
{
    Debug::LogError(zm::NewString((std::string("AnimationEvent.") + member + " is only available for events fired by " +
                                   system + ".")
                                      .c_str()));
}

// The single-precision hash: the bits, both zeros alike.
int32_t HashOf(float value)
{
    // 0.0f and -0.0f compare equal but differ in the sign bit, so without this case equal times
    // would hash differently. Other values give their bits: 1.0f gives 0x3F800000, which is
    // 1065353216.
    return value == 0.0f ? 0 : std::bit_cast<int32_t>(value);
}
} // namespace

void AnimationState::set_wrapMode(WrapMode value)
{
    ZM_FRAME();
    // The value is not checked on this side; WrapMode names no values of its own, so whatever
    // number the caller holds goes down.
    ZM_INTERNAL_CALL(AnimationState_set_wrapMode)(this, int32_t(value));
}

void AnimationState::set_time(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(AnimationState_set_time)(this, value);
}

void AnimationState::set_speed(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(AnimationState_set_speed)(this, value);
}

float AnimationState::get_normalizedTime()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(AnimationState_get_normalizedTime)(this);
}

float AnimationState::get_length()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(AnimationState_get_length)(this);
}

AnimationClip* AnimationState::get_clip()
{
    ZM_FRAME();
    // The native result is narrowed to the clip class here; get_name needs no such cast because
    // its slot already returns a string.
    return CheckedCast<AnimationClip>(ZM_INTERNAL_CALL(AnimationState_get_clip)(this));
}

System::String* AnimationState::get_name()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(AnimationState_get_name)(this);
}

void AnimationEnumerator::ctor(Animation* outer)
{
    m_Outer = outer;
    // The walk starts one before the first state, so MoveNext has to be called before get_Current.
    // Reset returns to the same position.
    m_CurrentIndex = -1;
}

System::Object* AnimationEnumerator::get_Current()
{
    ZM_FRAME();
    // The state is fetched anew on each read and not cached by MoveNext. Before the first MoveNext
    // the index is -1, and after the last it is the count or more; both are out of bounds for
    // GetStateAtIndex.
    return zm::NotNull(m_Outer)->GetStateAtIndex(m_CurrentIndex);
}

bool AnimationEnumerator::MoveNext()
{
    ZM_FRAME();
    const int32_t count = zm::NotNull(m_Outer)->GetStateCount();
    // The index moves even when the walk is over. With two states the calls give index 0 and true,
    // 1 and true, then 2 and false; one more call moves to 3, so a state added at index 2 after
    // the end is passed over.
    ++m_CurrentIndex;
    return m_CurrentIndex < count;
}

AnimationClip* Animation::get_clip()
{
    ZM_FRAME();
    return CheckedCast<AnimationClip>(ZM_INTERNAL_CALL(Animation_get_clip)(this));
}

void Animation::set_clip(AnimationClip* value)
{
    ZM_FRAME();
    // The value is handed on as it is, null included; this side does not test it.
    ZM_INTERNAL_CALL(Animation_set_clip)(this, value);
}

void Animation::Stop()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Animation_INTERNAL_CALL_Stop)(this);
}

bool Animation::get_isPlaying()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Animation_get_isPlaying)(this);
}

AnimationState* Animation::get_Item(System::String* name)
{
    ZM_FRAME();
    // A lookup that finds nothing comes back as null through the cast, so callers have to test the
    // result before using the state.
    return CheckedCast<AnimationState>(ZM_INTERNAL_CALL(Animation_GetState)(this, name));
}

bool Animation::Play(PlayMode mode)
{
    ZM_FRAME();
    // Uses a different slot from the named overload, as there is no animation name to pass; the
    // native side picks the default one.
    return ZM_INTERNAL_CALL(Animation_PlayDefaultAnimation)(this, int32_t(mode));
}

bool Animation::Play(System::String* animation, PlayMode mode)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Animation_Play)(this, animation, int32_t(mode));
}

void Animation::CrossFade(System::String* animation, float fadeLength, PlayMode mode)
{
    ZM_FRAME();
    // The fade length is not clamped or checked here. The shorter overloads end up in this one
    // with 0.3 and StopSameLayer as their defaults.
    ZM_INTERNAL_CALL(Animation_CrossFade)(this, animation, fadeLength, int32_t(mode));
}

AnimationState* Animation::PlayQueued(System::String* animation, QueueMode queue, PlayMode mode)
{
    ZM_FRAME();
    // Unlike Play, this hands back a state object, which the caller can use to adjust the queued
    // playback.
    return CheckedCast<AnimationState>(
        ZM_INTERNAL_CALL(Animation_PlayQueued)(this, animation, int32_t(queue), int32_t(mode)));
}

System::Object* Animation::GetEnumerator()
{
    ZM_FRAME();
    AnimationEnumerator* enumerator = zm::New<AnimationEnumerator>();
    // zm::New does not take the constructor's arguments, so ctor must follow at once; it sets the
    // owner and the -1 start index that MoveNext depends on.
    enumerator->ctor(this);
    return enumerator;
}

void Animation::set_cullingType(AnimationCullingType value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Animation_set_cullingType)(this, int32_t(value));
}

AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    ZM_FRAME();
    // No range test happens on this side; the index reaches the native call unchanged, including
    // the enumerator's -1.
    return CheckedCast<AnimationState>(ZM_INTERNAL_CALL(Animation_GetStateAtIndex)(this, index));
}

int32_t Animation::GetStateCount()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Animation_GetStateCount)(this);
}

bool AnimatorStateInfo::IsName(System::String* name) const
{
    ZM_FRAME();
    const int32_t hash = Animator::StringToHash(name);
    // The name is hashed once and may match any of the three stored forms. No text is compared, so
    // two names with the same hash cannot be told apart.
    return hash == m_StateHash || hash == m_FullPathHash || hash == m_LayerStateHash;
}

bool AnimatorStateInfo::IsTag(System::String* tag) const
{
    ZM_FRAME();
    return Animator::StringToHash(tag) == m_TagHash;
}

bool AnimatorTransitionInfo::IsName(System::String* name) const
{
    ZM_FRAME();
    // The user name hash is left out on purpose of this test: a name that matches only
    // m_UserNameHash gives false here and true from IsUserName.
    return Animator::StringToHash(name) == m_NameHash || Animator::StringToHash(name) == m_FullPathHash;
}

bool AnimatorTransitionInfo::IsUserName(System::String* name) const
{
    ZM_FRAME();
    return Animator::StringToHash(name) == m_UserNameHash;
}

void AnimationEvent::ctor()
{
    time = 0.0f;
    // Empty strings rather than null keep GetHashCode usable on a new event, since it raises on a
    // null functionName.
    functionName = zm::NewString("");
    stringParameter = zm::NewString("");
    objectReferenceParameter = nullptr;
    floatParameter = 0.0f;
    intParameter = 0;
    messageOptions = 0;
    // With no source set, both isFired getters answer false and each of the three source-bound
    // getters logs an error, until an animation system or other code sets the field.
    source = kSourceNone;
    stateSender = nullptr;
}

AnimationState* AnimationEvent::get_animationState()
{
    ZM_FRAME();
    // Any source but the legacy one is reported, kSourceNone included. An event that did not come
    // from the legacy system and had no sender set returns the null from ctor.
    if (source != kSourceLegacy)
        LogWrongEventSource("animationState", "the legacy Animation component");
    return stateSender;
}

AnimatorStateInfo AnimationEvent::get_animatorStateInfo()
{
    ZM_FRAME();
    // The record is returned by value, so changing the result does not alter the event.
    if (source != kSourceAnimator)
        LogWrongEventSource("animatorStateInfo", "an Animator");
    return animatorStateInfo;
}

AnimatorClipInfo AnimationEvent::get_animatorClipInfo()
{
    ZM_FRAME();
    if (source != kSourceAnimator)
        LogWrongEventSource("animatorClipInfo", "an Animator");
    return animatorClipInfo;
}

int32_t AnimationEvent::GetHashCode()
{
    // Only the function name and time count, so events that differ just in their parameters share
    // a hash. Setting either field later changes it, which matters for an event used as a key. At
    // time 0 the result is 33 times the name's hash.
    return 33 * zm::NotNull(functionName)->GetHashCode() + HashOf(time);
}

// The tables from here on describe the types to the managed runtime, and they do not list every
// C++ member: AnimationState has its getters there but not set_time, set_speed or set_wrapMode.
// AnimationEnumerator is registered as Enumerator, nested in Animation. The field names of
// AnimationEvent must stay in step with the animation systems, which fill them by name.
ZM_DEFINE_ENUM(PlayMode, ZentuEngineImage, "ZentuEngine", "PlayMode")
ZM_DEFINE_ENUM(QueueMode, ZentuEngineImage, "ZentuEngine", "QueueMode")
ZM_DEFINE_ENUM(AnimationCullingType, ZentuEngineImage, "ZentuEngine", "AnimationCullingType")
ZM_DEFINE_ENUM(WrapMode, ZentuEngineImage, "ZentuEngine", "WrapMode")

ZM_BEGIN_CLASS(Motion, ZentuEngineImage, "ZentuEngine", "Motion")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(AnimationClip, ZentuEngineImage, "ZentuEngine", "AnimationClip")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(AnimationState, ZentuEngineImage, "ZentuEngine", "AnimationState")
    ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
    ZM_PROPERTY_GET(normalizedTime, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(length, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(clip, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(name, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(AnimationEnumerator, ZentuEngineImage, "ZentuEngine", "Enumerator")
    ZM_NESTED_IN(Animation)
    ZM_IMPLEMENTS(System::Collections::IEnumerator)
    ZM_FIELD(m_Outer, zm::FieldAttr::Private)
    ZM_FIELD(m_CurrentIndex, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(get_Current, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(MoveNext, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Reset, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Animation, ZentuEngineImage, "ZentuEngine", "Animation")
    ZM_CTOR(ctor)
    ZM_PROPERTY(clip, zm::MethodAttr::Public)
    ZM_METHOD(Stop, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isPlaying, zm::MethodAttr::Public)
    ZM_METHOD(GetEnumerator, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(AnimatorStateInfo, ZentuEngineImage, "ZentuEngine", "AnimatorStateInfo")
    ZM_FIELD(m_StateHash, zm::FieldAttr::Private)
    ZM_FIELD(m_FullPathHash, zm::FieldAttr::Private)
    ZM_FIELD(m_LayerStateHash, zm::FieldAttr::Private)
    ZM_FIELD(m_NormalizedTime, zm::FieldAttr::Private)
    ZM_FIELD(m_Length, zm::FieldAttr::Private)
    ZM_FIELD(m_Speed, zm::FieldAttr::Private)
    ZM_FIELD(m_SpeedScale, zm::FieldAttr::Private)
    ZM_FIELD(m_TagHash, zm::FieldAttr::Private)
    ZM_FIELD(m_Loop, zm::FieldAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(AnimatorTransitionInfo, ZentuEngineImage, "ZentuEngine", "AnimatorTransitionInfo")
    ZM_FIELD(m_FullPathHash, zm::FieldAttr::Private)
    ZM_FIELD(m_UserNameHash, zm::FieldAttr::Private)
    ZM_FIELD(m_NameHash, zm::FieldAttr::Private)
    ZM_FIELD(m_NormalizedTime, zm::FieldAttr::Private)
    ZM_FIELD(m_FromAnyState, zm::FieldAttr::Private)
    ZM_FIELD(m_Flags, zm::FieldAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(AnimatorClipInfo, ZentuEngineImage, "ZentuEngine", "AnimatorClipInfo")
    ZM_FIELD(m_ClipInstanceID, zm::FieldAttr::Private)
    ZM_FIELD(m_Weight, zm::FieldAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(AnimationEvent, ZentuEngineImage, "ZentuEngine", "AnimationEvent")
    ZM_FIELD(time, zm::FieldAttr::Assembly)
    ZM_FIELD(functionName, zm::FieldAttr::Assembly)
    ZM_FIELD(stringParameter, zm::FieldAttr::Assembly)
    ZM_FIELD(objectReferenceParameter, zm::FieldAttr::Assembly)
    ZM_FIELD(floatParameter, zm::FieldAttr::Assembly)
    ZM_FIELD(intParameter, zm::FieldAttr::Assembly)
    ZM_FIELD(messageOptions, zm::FieldAttr::Assembly)
    ZM_FIELD(source, zm::FieldAttr::Assembly)
    ZM_FIELD(stateSender, zm::FieldAttr::Assembly)
    ZM_FIELD(animatorStateInfo, zm::FieldAttr::Assembly)
    ZM_FIELD(animatorClipInfo, zm::FieldAttr::Assembly)
    ZM_CTOR(ctor)
    ZM_PROPERTY(data, zm::MethodAttr::Public)
    ZM_PROPERTY(stringParameter, zm::MethodAttr::Public)
    ZM_PROPERTY(floatParameter, zm::MethodAttr::Public)
    ZM_PROPERTY(intParameter, zm::MethodAttr::Public)
    ZM_PROPERTY(objectReferenceParameter, zm::MethodAttr::Public)
    ZM_PROPERTY(functionName, zm::MethodAttr::Public)
    ZM_PROPERTY(time, zm::MethodAttr::Public)
    ZM_PROPERTY(messageOptions, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isFiredByLegacy, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isFiredByAnimator, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(animationState, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(animatorStateInfo, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(animatorClipInfo, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

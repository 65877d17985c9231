#pragma once
// The managed legacy animation API: ZentuEngine.Animation (play, cross-fade, queue and walk its
// states), AnimationState (a peer holding the address of a state its component owns), the clip
// classes, and the AnimationEvent record the animation systems hand to event handlers. Natives:
// Runtime/Animation/AnimationInternalCalls.h.
//
// Main thread. Members through a null reference raise NullReferenceException; a state whose native
// state is gone raises it with "GetRef" from the native side.
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/ValueTypes.h"

namespace ZentuEngine
{
// 0 stops the other states of the same layer; other values go to the component unchanged.
enum class PlayMode : int32_t
{
    StopSameLayer = 0,
};
ZM_DECLARE_ENUM(PlayMode);

// 0 starts the queued state once the others have completed; other values go through unchanged.
enum class QueueMode : int32_t
{
    CompleteOthers = 0,
};
ZM_DECLARE_ENUM(QueueMode);

// The values are the animation component's, passed through unchanged.
enum class AnimationCullingType : int32_t
{
};
ZM_DECLARE_ENUM(AnimationCullingType);

// The values are the animation component's, passed through unchanged.
enum class WrapMode : int32_t
{
};
ZM_DECLARE_ENUM(WrapMode);

class Motion : public Object
{
    ZM_CLASS(Motion, Object)
public:
    void ctor() { Object::ctor(); }
};

class AnimationClip : public Motion
{
    ZM_CLASS(AnimationClip, Motion)
public:
    void ctor() { Motion::ctor(); }
};

class AnimationState : public System::Object
{
    ZM_CLASS(AnimationState, System::Object)
public:
    void* m_Ptr;

    void set_wrapMode(WrapMode value);
    void set_time(float value);
    void set_speed(float value);
    float get_normalizedTime();
    float get_length();
    AnimationClip* get_clip();
    System::String* get_name();
};

class Animation;

// Walks an animation's states by index; the count is read again on every step, so a state added
// during the walk is seen.
class AnimationEnumerator : public System::Object
{
    ZM_CLASS(AnimationEnumerator, System::Object)
public:
    Animation* m_Outer;
    int32_t m_CurrentIndex;

    void ctor(Animation* outer);
    System::Object* get_Current();
    bool MoveNext();
    void Reset() { m_CurrentIndex = -1; }
};

class Animation : public Behaviour
{
    ZM_CLASS(Animation, Behaviour)
public:
    static constexpr float kDefaultFadeLength = 0.3f;

    void ctor() { Behaviour::ctor(); }
    AnimationClip* get_clip();
    void set_clip(AnimationClip* value);
    void Stop();
    bool get_isPlaying();
    // Null when the component has no state of that name.
    AnimationState* get_Item(System::String* name);
    bool Play() { return Play(PlayMode::StopSameLayer); }
    bool Play(PlayMode mode);
    bool Play(System::String* animation, PlayMode mode);
    void CrossFade(System::String* animation, float fadeLength, PlayMode mode);
    void CrossFade(System::String* animation, float fadeLength) { CrossFade(animation, fadeLength, PlayMode::StopSameLayer); }
    void CrossFade(System::String* animation) { CrossFade(animation, kDefaultFadeLength, PlayMode::StopSameLayer); }
    AnimationState* PlayQueued(System::String* animation, QueueMode queue, PlayMode mode);
    AnimationState* PlayQueued(System::String* animation)
    {
        return PlayQueued(animation, QueueMode::CompleteOthers, PlayMode::StopSameLayer);
    }
    System::Object* GetEnumerator();
    void set_cullingType(AnimationCullingType value);

    // The enumerator's steps; ZentuException "Animation State out of bounds!" outside [0, count).
    AnimationState* GetStateAtIndex(int32_t index);
    int32_t GetStateCount();
};

// The state of an animator that fired an event: three state-name hashes, times and the tag. The
// animator fills it; this side only reads it.
struct AnimatorStateInfo
{
    ZM_VALUE_TYPE(AnimatorStateInfo, true)
    int32_t m_StateHash;
    int32_t m_FullPathHash;
    int32_t m_LayerStateHash;
    float m_NormalizedTime;
    float m_Length;
    float m_Speed;
    float m_SpeedScale;
    int32_t m_TagHash;
    int32_t m_Loop;

    int32_t get_stateHash() const { return m_StateHash; }
    int32_t get_fullPathHash() const { return m_FullPathHash; }
    int32_t get_layerStateHash() const { return m_LayerStateHash; }
    float get_normalizedTime() const { return m_NormalizedTime; }
    float get_length() const { return m_Length; }
    float get_speed() const { return m_Speed; }
    float get_speedScale() const { return m_SpeedScale; }
    int32_t get_tagHash() const { return m_TagHash; }
    bool get_loop() const { return m_Loop != 0; }
    // The name's hash against each of the three state-name hashes.
    bool IsName(System::String* name) const;
    bool IsTag(System::String* tag) const;
};

// A transition of an animator: three name hashes, its progress, a flag and a flags word.
struct AnimatorTransitionInfo
{
    ZM_VALUE_TYPE(AnimatorTransitionInfo, true)
    int32_t m_FullPathHash;
    int32_t m_UserNameHash;
    int32_t m_NameHash;
    float m_NormalizedTime;
    bool m_FromAnyState;
    int32_t m_Flags;

    int32_t get_fullPathHash() const { return m_FullPathHash; }
    int32_t get_userNameHash() const { return m_UserNameHash; }
    int32_t get_nameHash() const { return m_NameHash; }
    float get_normalizedTime() const { return m_NormalizedTime; }
    bool get_fromAnyState() const { return m_FromAnyState; }
    bool get_flagBit1() const { return (m_Flags & 2) != 0; }
    bool get_flagBit2() const { return (m_Flags & 4) != 0; }
    // Against the third, then the first name hash.
    bool IsName(System::String* name) const;
    bool IsUserName(System::String* name) const;
};

// The clip that fired an animator event, passed through unchanged.
struct AnimatorClipInfo
{
    ZM_VALUE_TYPE(AnimatorClipInfo, true)
    int32_t m_ClipInstanceID;
    float m_Weight;
};

// Handed to the script method named by functionName when an event of a clip fires. The animation
// systems fill the fields by name.
class AnimationEvent : public System::Object
{
    ZM_CLASS(AnimationEvent, System::Object)
public:
    static constexpr int32_t kSourceNone = 0;
    static constexpr int32_t kSourceLegacy = 1;
    static constexpr int32_t kSourceAnimator = 2;

    float time;
    System::String* functionName;
    System::String* stringParameter;
    Object* objectReferenceParameter;
    float floatParameter;
    int32_t intParameter;
    int32_t messageOptions;
    int32_t source;
    AnimationState* stateSender;
    AnimatorStateInfo animatorStateInfo;
    AnimatorClipInfo animatorClipInfo;

    void ctor();
    System::String* get_data() { return stringParameter; }
    void set_data(System::String* value) { stringParameter = value; }
    System::String* get_stringParameter() { return stringParameter; }
    void set_stringParameter(System::String* value) { stringParameter = value; }
    float get_floatParameter() { return floatParameter; }
    void set_floatParameter(float value) { floatParameter = value; }
    int32_t get_intParameter() { return intParameter; }
    void set_intParameter(int32_t value) { intParameter = value; }
    Object* get_objectReferenceParameter() { return objectReferenceParameter; }
    void set_objectReferenceParameter(Object* value) { objectReferenceParameter = value; }
    System::String* get_functionName() { return functionName; }
    void set_functionName(System::String* value) { functionName = value; }
    float get_time() { return time; }
    void set_time(float value) { time = value; }
    int32_t get_messageOptions() { return messageOptions; }
    void set_messageOptions(int32_t value) { messageOptions = value; }
    bool get_isFiredByLegacy() { return source == kSourceLegacy; }
    bool get_isFiredByAnimator() { return source == kSourceAnimator; }
    // Each logs an error when the event came from the other system, and answers its field anyway.
    AnimationState* get_animationState();
    AnimatorStateInfo get_animatorStateInfo();
    AnimatorClipInfo get_animatorClipInfo();
    int32_t GetHashCode() override;
};
} // namespace ZentuEngine

#pragma once
// The managed ZentuEngine.Animator (triggers, playing a state by name or hash, its controller), the
// name hash its records and scripts share, and the skeleton description records. Natives:
// Runtime/Animation/AnimatorInternalCalls.h.
//
// Main thread. Unknown or mistyped trigger names are logged by the animator and change nothing.
#include <limits>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/ValueTypes.h"

namespace ZentuEngine
{
class RuntimeAnimatorController : public Object
{
    ZM_CLASS(RuntimeAnimatorController, Object)
public:
    void ctor() { Object::ctor(); }
};

class Animator : public Behaviour
{
    ZM_CLASS(Animator, Behaviour)
public:
    // The layer that holds the state.
    static constexpr int32_t kAnyLayer = -1;
    // From the start, unless the layer is in that state already.
    static constexpr float kFromStart = -std::numeric_limits<float>::infinity();

    void ctor() { Behaviour::ctor(); }
    // CRC-32 of the UTF-8 text; 0 for null and the empty string.
    static int32_t StringToHash(System::String* name);
    void SetTrigger(System::String* name);
    void ResetTrigger(System::String* name);
    void Play(System::String* stateName) { Play(stateName, kAnyLayer, kFromStart); }
    void Play(System::String* stateName, int32_t layer, float normalizedTime)
    {
        Play(StringToHash(stateName), layer, normalizedTime);
    }
    void Play(int32_t stateNameHash, int32_t layer, float normalizedTime);
    RuntimeAnimatorController* get_runtimeAnimatorController();
};

// One bone of a skeleton description: its name, pose and a word of flags.
struct SkeletonBone
{
    ZM_VALUE_TYPE(SkeletonBone, false)
    System::String* m_Name;
    Vector3 m_Position;
    Quaternion m_Rotation;
    Vector3 m_Scale;
    int32_t m_Flags;
};

// The joint range of a body bone, passed through unchanged.
struct HumanBoneRange
{
    ZM_VALUE_TYPE(HumanBoneRange, true)
    Vector3 m_Lower;
    Vector3 m_Upper;
    Vector3 m_Middle;
    float m_Length;
    int32_t m_UsesDefaults;
};

// Which skeleton bone plays which part of a body.
struct HumanBone
{
    ZM_VALUE_TYPE(HumanBone, false)
    System::String* m_SkeletonName;
    System::String* m_BodyPartName;
    HumanBoneRange m_Range;

    System::String* get_skeletonName() const { return m_SkeletonName; }
    void set_skeletonName(System::String* value) { m_SkeletonName = value; }
    System::String* get_bodyPartName() const { return m_BodyPartName; }
    void set_bodyPartName(System::String* value) { m_BodyPartName = value; }
};
} // namespace ZentuEngine

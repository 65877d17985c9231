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

struct SkeletonBone
{
    ZM_VALUE_TYPE(SkeletonBone, false)
    System::String* name;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    int32_t transformModified;
};

// Joint limits of a human bone, passed through unchanged.
struct HumanLimit
{
    ZM_VALUE_TYPE(HumanLimit, true)
    Vector3 m_Min;
    Vector3 m_Max;
    Vector3 m_Center;
    float m_AxisLength;
    int32_t m_UseDefaultValues;
};

struct HumanBone
{
    ZM_VALUE_TYPE(HumanBone, false)
    System::String* m_BoneName;
    System::String* m_HumanName;
    HumanLimit limit;

    System::String* get_boneName() const { return m_BoneName; }
    void set_boneName(System::String* value) { m_BoneName = value; }
    System::String* get_humanName() const { return m_HumanName; }
    void set_humanName(System::String* value) { m_HumanName = value; }
};
} // namespace ZentuEngine

#pragma once
// The human pose of the kinemot runtime: a humanoid pose in skeleton-independent terms (a body
// transform, a look-at target, four limb goals, two hand poses, 52 body muscles and 7 translation
// degrees of freedom). Clip evaluation, blending and IK carry it; a clip's muscle constant stores the
// pose difference over the clip as one. The name tables give the human bones, muscles and fingers
// their names, from which the human curve names are composed.
//
// A constructed pose is the initial pose: every transform identity, every weight, muscle and value 0,
// so a pose that nothing wrote drives no IK.
//
// Stored forms (no meta flags, no alignment points): "HumanGoal" m_X, m_WeightT, m_WeightR, m_HintT,
// m_HintWeightT; "HandPose" m_GrabX, m_DoFArray (staticvector of 20 floats), m_Override,
// m_CloseOpen, m_InOut, m_Grab; "HumanPose" m_RootX, m_LookAtPosition, m_LookAtWeight, m_GoalArray
// (staticvector of 4 goals), m_LeftHandPose, m_RightHandPose, m_DoFArray (52 floats), m_TDoFArray
// (7 float4).
#include <cstdint>

#include "Runtime/Animation/StaticVector.h"
#include "Runtime/Animation/Xform.h"

namespace kinemot
{
inline constexpr uint32_t kHumanBoneCount = 24;
inline constexpr uint32_t kHumanMuscleCount = 52;
inline constexpr uint32_t kHumanFingerCount = 5;
inline constexpr uint32_t kHumanPhalanxCount = 3;
inline constexpr uint32_t kHumanFingerMuscleCount = 4;
inline constexpr uint32_t kHandMuscleCount = kHumanFingerCount * kHumanFingerMuscleCount; // 20
inline constexpr uint32_t kHumanGoalCount = 4;
inline constexpr uint32_t kHumanTDoFCount = 7;

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float4 m_HintT;
    float m_HintWeightT = 0.0f;

    static const char* GetTypeString() { return "HumanGoal"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        transfer.Transfer(m_HintT, "m_HintT");
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }
};

struct HandPose
{
    xform m_GrabX;
    StaticVector<float, kHandMuscleCount> m_DoFArray{};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    static const char* GetTypeString() { return "HandPose"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        transfer.Transfer(m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }
};

struct HumanPose
{
    xform m_RootX;
    float4 m_LookAtPosition;
    float4 m_LookAtWeight;
    StaticVector<HumanGoal, kHumanGoalCount> m_GoalArray{};
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    StaticVector<float, kHumanMuscleCount> m_DoFArray{};
    StaticVector<float4, kHumanTDoFCount> m_TDoFArray{};

    static const char* GetTypeString() { return "HumanPose"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
        transfer.Transfer(m_GoalArray, "m_GoalArray");
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        transfer.Transfer(m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_TDoFArray, "m_TDoFArray");
    }
};

// Names by index; null for an index out of range.
const char* GetHumanBoneName(uint32_t bone);
const char* GetHumanMuscleName(uint32_t muscle);
const char* GetHumanFingerName(uint32_t finger);
const char* GetHumanPhalangeName(uint32_t phalanx);
const char* GetHumanFingerMuscleName(uint32_t fingerMuscle);
// The human bone of a translation degree of freedom 0-6, -1 for any other value.
int32_t GetTDoFBoneIndex(uint32_t tdof);
} // namespace kinemot

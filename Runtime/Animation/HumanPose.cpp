/*
 * Holds the fixed name tables of the human skeleton and answers lookups by index. The position in
 * a table is the identity of a bone, muscle or finger, and other tables are composed from these
 * texts in this order, so reordering or rewording an entry changes curve indices or name hashes.
 */
#include "Runtime/Animation/HumanPose.h"

namespace kinemot
{
namespace
{
// Indexed by human bone. The translation table below and the goal curves refer to these positions
// by number, for instance 5 for LeftFoot. A list with too few entries would still compile and
// leave null at its end.
const char* const kBoneNames[kHumanBoneCount] = {
    "Hips",         "LeftUpperLeg",  "RightUpperLeg", "LeftLowerLeg",  "RightLowerLeg", "LeftFoot",
    "RightFoot",    "Spine",         "Chest",         "Neck",          "Head",          "LeftShoulder",
    "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm",  "RightLowerArm", "LeftHand",
    "RightHand",    "LeftToes",      "RightToes",     "LeftEye",       "RightEye",      "Jaw"};

// Trunk, head, eyes and jaw take 0-17, the left leg 18-25, the right leg 26-33, the left arm 34-42
// and the right arm 43-51.
const char* const kMuscleNames[kHumanMuscleCount] = {
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
    "Chest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right",
    "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out",
    "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back",
    "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out", "Left Toes Up-Down",
    "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out",
    "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up",
    "Left Arm Front-Back", "Left Arm Twist In-Out", "Left Forearm Stretch", "Left Forearm Twist In-Out",
    "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up", "Right Shoulder Front-Back",
    "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out", "Right Forearm Stretch",
    "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out"};

const char* const kFingerNames[kHumanFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalanxNames[kHumanPhalanxCount] = {"Proximal", "Intermediate", "Distal"};
const char* const kFingerMuscleNames[kHumanFingerMuscleCount] = {"1 Stretched", "Spread", "2 Stretched",
                                                                 "3 Stretched"};
// Bone indices in translation order: Spine, Chest, Neck, LeftUpperLeg, RightUpperLeg,
// LeftShoulder, RightShoulder.
const int32_t kTDoFBones[kHumanTDoFCount] = {7, 8, 9, 1, 2, 11, 12};

template <uint32_t kCount>
const char* Lookup(const char* const (&names)[kCount], uint32_t index)
{
    // The bound is deduced from the array itself, so it cannot drift from the table. The index is
    // unsigned, so a negative value converted to it fails the same test.
    return index < kCount ? names[index] : nullptr;
}
} // namespace

const char* GetHumanBoneName(uint32_t bone)
{
    return Lookup(kBoneNames, bone);
}
const char* GetHumanMuscleName(uint32_t muscle)
{
    return Lookup(kMuscleNames, muscle);
}
const char* GetHumanFingerName(uint32_t finger)
{
    return Lookup(kFingerNames, finger);
}
const char* GetHumanPhalangeName(uint32_t phalanx)
{
    return Lookup(kPhalanxNames, phalanx);
}
const char* GetHumanFingerMuscleName(uint32_t fingerMuscle)
{
    return Lookup(kFingerMuscleNames, fingerMuscle);
}
int32_t GetTDoFBoneIndex(uint32_t tdof)
{
    return tdof < kHumanTDoFCount ? kTDoFBones[tdof] : -1;
}
} // namespace kinemot

// The human muscle and bone name lists and the finger name composition.
#include <gtest/gtest.h>

#include "Runtime/Animation/HumanNameTables.h"

TEST(HumanNameTablesTest, ListsHoldBodyThenLeftThenRightFingers)
{
    BuildHumanNameTables();
    const HumanNameList& muscles = *GetHumanMuscleNames();
    const HumanNameList& bones = *GetHumanBoneNames();
    ASSERT_EQ(kHumanMuscleNameCount, muscles.size());
    ASSERT_EQ(kHumanBoneNameCount, bones.size());
    // The indexes sit at the block edges: body 0 to 51, left fingers 52 to 71, right fingers 72 to
    // 91. A finger takes four entries, so the left index finger starts at 52 + 4 = 56.
    const std::pair<uint32_t, const char*> kMuscles[] = {
        {0, "Spine Front-Back"},         {51, "Right Hand In-Out"},        {52, "Left Thumb 1 Stretched"},
        {53, "Left Thumb Spread"},       {56, "Left Index 1 Stretched"},   {71, "Left Little 3 Stretched"},
        {72, "Right Thumb 1 Stretched"}, {91, "Right Little 3 Stretched"},
    };
    for (const auto& [index, name] : kMuscles)
        EXPECT_EQ(name, muscles[index]) << index;
    // Fingers take three bones here, 15 to a hand: 24 to 38 on the left, 39 to 53 on the right.
    const std::pair<uint32_t, const char*> kBones[] = {
        {0, "Hips"},
        {23, "Jaw"},
        {24, "Left Thumb Proximal"},
        {38, "Left Little Distal"},
        {39, "Right Thumb Proximal"},
        {53, "Right Little Distal"},
    };
    for (const auto& [index, name] : kBones)
        EXPECT_EQ(name, bones[index]) << index;

    // Building again replaces the lists with equal ones.
    BuildHumanNameTables();
    EXPECT_EQ(kHumanMuscleNameCount, GetHumanMuscleNames()->size());
    // The references taken at the top must not be used from here on.
    ReleaseHumanNameTables();
    EXPECT_EQ(nullptr, GetHumanMuscleNames());
    EXPECT_EQ(nullptr, GetHumanBoneNames());
}

TEST(HumanNameTablesTest, FingerIndexOutOfRangeYieldsOnlyTheSide)
{
    // 14 = 3 * 4 + 2 is the third muscle of the fourth finger, and 7 = 2 * 3 + 1 the second bone
    // of the third finger. A hand has 20 muscles and 15 bones, which makes 20 and 15 the first
    // indexes out of range.
    EXPECT_EQ("Right Ring 2 Stretched", MakeFingerMuscleName(14, false));
    EXPECT_EQ("Left Middle Intermediate", MakeFingerBoneName(7, true));
    EXPECT_EQ("Left ", MakeFingerMuscleName(20, true));
    EXPECT_EQ("Right ", MakeFingerBoneName(15, false));
}

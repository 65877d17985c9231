/*
 * Builds and owns two heap lists of display names. Each build fills a fresh list, the body names
 * first and then the left and right fingers, and only then swaps it in for the old one. The
 * getters hand out the current pointers, which a rebuild or release makes invalid.
 */
#include "Runtime/Animation/HumanNameTables.h"

#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Core/Memory/Memory.h"

namespace
{
HumanNameList* s_HumanMuscleNames = nullptr;
HumanNameList* s_HumanBoneNames = nullptr;

// Shared by finger muscles and finger bones, which differ in the parts per finger. With 4 muscles,
// index 6 on the left gives finger 1 and part 2, "Left Index 2 Stretched"; with 3 phalanges it
// gives finger 2 and part 0, "Left Middle Proximal".
EngineString MakeFingerName(uint32_t index, bool left, uint32_t partCount, const char* (*partName)(uint32_t))
{
    EngineString name(left ? "Left " : "Right ");
    if (index >= kinemot::kHumanFingerCount * partCount)
        return name;
    name += kinemot::GetHumanFingerName(index / partCount);
    name += ' ';
    name += partName(index % partCount);
    return name;
}

// Takes ownership of the fresh list and frees the old one; a null fresh list makes this a plain
// release.
void ReplaceList(HumanNameList*& list, HumanNameList* fresh)
{
    if (list != nullptr)
        ZentuDelete(list, kMemAnimation);
    list = fresh;
}

void BuildHumanMuscleNames()
{
    using namespace kinemot;
    HumanNameList* names = ZentuNew<HumanNameList>(kMemAnimation);
    names->reserve(kHumanMuscleNameCount);
    for (uint32_t muscle = 0; muscle < kHumanMuscleCount; ++muscle)
        names->emplace_back(GetHumanMuscleName(muscle));
    // Left before right: left finger muscles take 52-71, right ones 72-91.
    for (bool left : {true, false})
        for (uint32_t i = 0; i < kHandMuscleCount; ++i)
            names->push_back(MakeFingerMuscleName(i, left));
    ReplaceList(s_HumanMuscleNames, names);
}

void BuildHumanBoneNames()
{
    using namespace kinemot;
    HumanNameList* names = ZentuNew<HumanNameList>(kMemAnimation);
    names->reserve(kHumanBoneNameCount);
    for (uint32_t bone = 0; bone < kHumanBoneCount; ++bone)
        names->emplace_back(GetHumanBoneName(bone));
    for (bool left : {true, false})
        for (uint32_t i = 0; i < kHumanFingerCount * kHumanPhalanxCount; ++i)
            names->push_back(MakeFingerBoneName(i, left));
    ReplaceList(s_HumanBoneNames, names);
}
} // namespace

EngineString MakeFingerMuscleName(uint32_t index, bool left)
{
    return MakeFingerName(index, left, kinemot::kHumanFingerMuscleCount, &kinemot::GetHumanFingerMuscleName);
}

EngineString MakeFingerBoneName(uint32_t index, bool left)
{
    return MakeFingerName(index, left, kinemot::kHumanPhalanxCount, &kinemot::GetHumanPhalangeName);
}

void BuildHumanNameTables()
{
    BuildHumanMuscleNames();
    BuildHumanBoneNames();
}

void ReleaseHumanNameTables()
{
    ReplaceList(s_HumanMuscleNames, nullptr);
    ReplaceList(s_HumanBoneNames, nullptr);
}

const HumanNameList* GetHumanMuscleNames()
{
    return s_HumanMuscleNames;
}

const HumanNameList* GetHumanBoneNames()
{
    return s_HumanBoneNames;
}

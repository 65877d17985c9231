#pragma once
// The process-wide lists of the 92 human muscle names (52 body muscles, then 20 finger muscles per
// hand, "Left Thumb 1 Stretched" ...) and the 54 human bone names (24 body bones, then 15 finger
// bones per hand, "Left Thumb Proximal" ...), composed from the kinemot runtime's name tables. They
// exist between BuildHumanNameTables and ReleaseHumanNameTables (the animation module's start-up and
// shutdown); building again replaces them. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"

typedef std::vector<EngineString, stl_allocator<EngineString, kMemAnimation>> HumanNameList;

inline constexpr uint32_t kHumanMuscleNameCount = 92;
inline constexpr uint32_t kHumanBoneNameCount = 54;

void BuildHumanNameTables();
void ReleaseHumanNameTables();
// Null outside the tables' lifetime.
const HumanNameList* GetHumanMuscleNames();
const HumanNameList* GetHumanBoneNames();

// "Left " or "Right ", the finger, a blank and the muscle (index 0-19: finger index / 4, muscle
// index % 4) or the phalanx (index 0-14: finger index / 3, phalanx index % 3). An index out of range
// yields only the side prefix.
EngineString MakeFingerMuscleName(uint32_t index, bool left);
EngineString MakeFingerBoneName(uint32_t index, bool left);

#pragma once
// The 155 human curve names: the attributes under which humanoid and root-motion clips store their
// root, goal, muscle, finger and translation curves ("MotionT.x" ... "RootQ.w", "LeftFootT.x" ...,
// the 52 muscle names, "LeftHand.Thumb.1 Stretched" ..., "SpineTDOF.x" ... "RightShoulderTDOF.z").
// A clip constant's m_IndexArray has one entry per name in this order. The table is built once (the
// animator's class initialisation builds it; the first lookup does too, under a thread-safe guard) and
// read-only afterwards. Lookups scan the 155 hashes in sorted order.
#include <cstdint>

namespace kinemot
{
inline constexpr uint32_t kHumanCurveCount = 155;
// Positions of the first root-motion and root curves: "MotionT.x" 0, "RootT.x" 7.
inline constexpr uint32_t kMotionCurveStart = 0;
inline constexpr uint32_t kRootCurveStart = 7;
} // namespace kinemot

void BuildHumanCurveNameTable();
// The table position of the name with this CRC-32, -1 when no name has it.
int32_t FindHumanCurveIndex(uint32_t hash);
// The name at a position (below 155), null otherwise.
const char* GetHumanCurveName(uint32_t index);

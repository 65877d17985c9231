#pragma once
// Skeletons and skeleton poses of the kinemot runtime. A skeleton is the flat, parent-indexed node
// list of an animated hierarchy (node 0 the root, every parent before its children) with one path
// hash per node; a skeleton pose holds one transform per node. The avatar bindings create poses and
// find nodes by hash; the animator writes poses into value arrays. Records come from the caller's
// kinemot allocator and refer to their lists through offset pointers. One evaluation at a time per
// pose; skeletons are read-only constants.
#include <cstdint>

#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Animation/Xform.h"

namespace kinemot
{
struct SkeletonNode
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;
};

// The axes records of human retargeting; only the animator's human code looks inside.
struct Axes;

struct Skeleton
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<SkeletonNode> m_Node;
    OffsetPtr<uint32_t> m_ID; // CRC-32 of each node's path below the root
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;
};

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;
};

// One identity transform per node (16-byte aligned); a skeleton without nodes, or an allocator
// without storage, gives an empty pose. Null when not even the record could be allocated.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);

// Copies the first min(source count, destination count) transforms.
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);

// Index of the first node with the ID, -1 when none; the checked form also takes null.
int32_t FindValueIndex(const Skeleton& skeleton, uint32_t id);
int32_t FindValueIndexChecked(const Skeleton* skeleton, uint32_t id);

// For node i whose nodeValueIndices entry (three per node: position, rotation, scale value
// positions in the constant) is not -1, copies the node's part into the value array at the entry's
// list position. Entries of another type than expected, or beyond a list, are skipped.
void WriteSkeletonPoseToValueArray(const Skeleton& skeleton, const SkeletonPose& pose,
                                   const int32_t* nodeValueIndices, const ValueArrayConstant& constant,
                                   ValueArray& values);
} // namespace kinemot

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

// For i below count: destination transform map[i] takes source transform i. Entries outside either pose
// are skipped.
void SkeletonPoseCopyMapped(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                            const int32_t* map);

// map gets, for every node of a, the index of the first node of b with the same ID, -1 for none.
void BuildSkeletonIndexMap(int32_t* map, const Skeleton& a, const Skeleton& b);
// inverse gets bNodeCount entries: -1, then inverse[map[i]] = i for every node i of a that map sends into
// b (a later node of a wins).
void InvertSkeletonIndexMap(int32_t* inverse, const int32_t* map, const Skeleton& a, uint32_t bNodeCount);

// Local and global poses. A child's global transform is its parent's global transform composed with its
// local one: translation p.t + rotate(p.q, p.s * c.t), rotation normalise(p.q * c.q), scale p.s * c.s; the
// way back inverts each step. The skeleton comes from stored data: a node whose parent is not an earlier
// node counts as a root, and nodes outside either pose are left alone, so a damaged skeleton gives
// wrong transforms but never a read outside the poses or an endless walk. A chain's local and global pose
// may be the same record.
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
// The chain from node stop (or the root, when stop is not above node) down to node.
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                    int32_t node, int32_t stop);
void SkeletonPoseComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local,
                                            SkeletonPose& global, int32_t node, int32_t stop);
// The chain from node up to node stop (or the root), global to local.
void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                   int32_t node, int32_t stop);
void SkeletonPoseComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global,
                                           SkeletonPose& local, int32_t node, int32_t stop);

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

/*
 * Builds skeleton poses in allocator storage, copies them between skeletons, writes them into
 * typed value arrays and converts them between parent-relative (local) and accumulated (global)
 * transforms. The conversions rest on Compose and its inverse, and rely on a parent having a lower
 * index than its child. Whole poses are converted in one forward pass, while the chain functions
 * touch just the path from a node up to a stop node or the root. Poses and skeletons may differ in
 * size, so loops are bounded by the smaller count and lookups report a missing node as -1.
 */
#include "Runtime/Animation/SkeletonPose.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kinemot
{
// Null means that the pose itself could not be allocated. If just the transform storage fails, the
// caller still gets a pose, but one without transforms, which the functions below skip by testing
// m_X.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonPose), alignof(SkeletonPose));
    if (memory == nullptr)
        return nullptr;
    SkeletonPose* pose = new (memory) SkeletonPose();
    const uint32_t count = skeleton.m_Node.IsNull() ? 0 : skeleton.m_NodeCount;
    if (count == 0)
        return pose;
    void* transforms = allocator.Allocate(sizeof(xform) * count, 16);
    if (transforms == nullptr)
        return pose;
    xform* x = static_cast<xform*>(transforms);
    for (uint32_t i = 0; i < count; ++i)
        new (x + i) xform();
    // Count and pointer are set once every element is constructed, so a failed allocation never
    // leaves a count without storage behind it.
    pose->m_Count = count;
    pose->m_X.Set(x);
    return pose;
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    // The transforms go first, because their pointer is stored inside the pose. The allocator must
    // be the one that created the pose.
    if (!pose->m_X.IsNull())
        allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

// Linear search that returns the first match, so with duplicate IDs the lowest index wins.
int32_t FindValueIndex(const Skeleton& skeleton, uint32_t id)
{
    const uint32_t* ids = skeleton.m_ID.Get();
    for (uint32_t i = 0; ids != nullptr && i < skeleton.m_NodeCount; ++i)
        if (ids[i] == id)
            return int32_t(i);
    return -1;
}

int32_t FindValueIndexChecked(const Skeleton* skeleton, uint32_t id)
{
    return skeleton == nullptr ? -1 : FindValueIndex(*skeleton, id);
}

void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    if (source.m_X.IsNull() || destination.m_X.IsNull())
        return;
    // Just the common leading nodes are copied; further destination nodes keep their values.
    const uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X.Get()[i] = source.m_X.Get()[i];
}

namespace
{
// Goes through two indices: valueIndex picks an entry of the constant, and that entry's m_Index
// picks the slot in the list of its type. With valueIndex 7 and an entry of position type with
// m_Index 2, the part lands in position slot 2. A negative index, a type mismatch or a slot out of
// range leaves the list unchanged.
void WritePart(const float4& part, int32_t valueIndex, uint32_t expectedType, const ValueArrayConstant& constant,
               OffsetList<float4>& list)
{
    if (valueIndex < 0 || uint32_t(valueIndex) >= constant.m_Count || constant.m_ValueArray.IsNull())
        return;
    const ValueConstant& entry = constant.m_ValueArray.Get()[valueIndex];
    if (entry.m_Type != expectedType || entry.m_Index >= list.m_Count || list.m_Data.IsNull())
        return;
    list[entry.m_Index] = part;
}
} // namespace

void WriteSkeletonPoseToValueArray(const Skeleton& skeleton, const SkeletonPose& pose,
                                   const int32_t* nodeValueIndices, const ValueArrayConstant& constant,
                                   ValueArray& values)
{
    // nodeValueIndices holds three entries per node, in the order position, rotation, scale: node
    // 2 uses entries 6, 7 and 8. It must cover every node counted here.
    const uint32_t count = pose.m_X.IsNull() ? 0 : (pose.m_Count < skeleton.m_NodeCount ? pose.m_Count : skeleton.m_NodeCount);
    for (uint32_t i = 0; i < count; ++i)
    {
        const xform& x = pose.m_X.Get()[i];
        WritePart(x.t, nodeValueIndices[i * 3 + 0], kValueTypePosition, constant, values.m_PositionValues);
        WritePart(x.q, nodeValueIndices[i * 3 + 1], kValueTypeQuaternion, constant, values.m_QuaternionValues);
        WritePart(x.s, nodeValueIndices[i * 3 + 2], kValueTypeScale, constant, values.m_ScaleValues);
    }
}

// map is indexed by source node and holds destination nodes. Negative or out-of-range entries are
// skipped, so unmapped destination nodes keep their old transforms.
void SkeletonPoseCopyMapped(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                            const int32_t* map)
{
    if (source.m_X.IsNull() || destination.m_X.IsNull())
        return;
    for (uint32_t i = 0; i < count && i < source.m_Count; ++i)
        if (map[i] >= 0 && uint32_t(map[i]) < destination.m_Count)
            destination.m_X.Get()[map[i]] = source.m_X.Get()[i];
}

// map needs room for a.m_NodeCount entries. Each node of a costs a linear search through b, so the
// result is worth keeping rather than rebuilding often.
void BuildSkeletonIndexMap(int32_t* map, const Skeleton& a, const Skeleton& b)
{
    const uint32_t* ids = a.m_ID.Get();
    for (uint32_t i = 0; i < a.m_NodeCount; ++i)
        map[i] = ids != nullptr ? FindValueIndex(b, ids[i]) : -1;
}

// With three nodes on both sides, the map {1, -1, 0} inverts to {2, 0, -1}. When several nodes of
// a map to the same node of b, the last one wins.
void InvertSkeletonIndexMap(int32_t* inverse, const int32_t* map, const Skeleton& a, uint32_t bNodeCount)
{
    for (uint32_t i = 0; i < bNodeCount; ++i)
        inverse[i] = -1;
    for (uint32_t i = 0; i < a.m_NodeCount; ++i)
        if (map[i] >= 0 && uint32_t(map[i]) < bNodeCount)
            inverse[map[i]] = int32_t(i);
}

namespace
{
float4 Multiply(const float4& a, const float4& b)
{
    return float4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}

float4 Divide(const float4& a, const float4& b)
{
    return float4(a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w);
}

float4 Conjugate(const float4& q)
{
    return float4(-q.x, -q.y, -q.z, q.w);
}

// The Hamilton product a ⊗ b of (x, y, z, w) quaternions.
float4 QuaternionProduct(const float4& a, const float4& b)
{
    return float4(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// q must not be all zeros, since the length is divided by without a check.
float4 Normalise(const float4& q)
{
    const float scale = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return float4(q.x * scale, q.y * scale, q.z * scale, q.w * scale);
}

// v turned by the unit quaternion q: q ⊗ (v, 0) ⊗ conjugate(q). The result's w is 0.
float4 Rotate(const float4& q, const float4& v)
{
    const float4 turned = QuaternionProduct(QuaternionProduct(q, float4(v.x, v.y, v.z, 0.0f)), Conjugate(q));
    return float4(turned.x, turned.y, turned.z, 0.0f);
}

// The child's offset is scaled, then turned, then moved by the parent. For a parent at (1, 0, 0)
// with scale 2 and a 90 degree turn about z, a child at (1, 0, 0) becomes (2, 0, 0), then (0, 2,
// 0), and ends at (1, 2, 0). Scales multiply per component, so no shear is represented.
xform Compose(const xform& parent, const xform& child)
{
    xform global;
    const float4 offset = Rotate(parent.q, Multiply(parent.s, child.t));
    global.t = float4(parent.t.x + offset.x, parent.t.y + offset.y, parent.t.z + offset.z, 0.0f);
    global.q = Normalise(QuaternionProduct(parent.q, child.q));
    global.s = Multiply(parent.s, child.s);
    return global;
}

// Undoes Compose in reverse order: subtract the parent position, turn back, divide by the scale.
// The parent's scale components must be non-zero.
xform InverseCompose(const xform& parent, const xform& global)
{
    xform local;
    const float4 offset(global.t.x - parent.t.x, global.t.y - parent.t.y, global.t.z - parent.t.z, 0.0f);
    // The divisor's w is 1 so that the position's w stays 0 whatever the scale holds there.
    local.t = Divide(Rotate(Conjugate(parent.q), offset), float4(parent.s.x, parent.s.y, parent.s.z, 1.0f));
    local.q = Normalise(QuaternionProduct(Conjugate(parent.q), global.q));
    local.s = Divide(global.s, parent.s);
    return local;
}

// The node's parent when it is an earlier node of a skeleton with node entries, else -1 (a root).
int32_t ParentOf(const Skeleton& skeleton, int32_t node)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    if (nodes == nullptr || uint32_t(node) >= skeleton.m_NodeCount)
        return -1;
    const int32_t parent = nodes[node].m_ParentId;
    // Requiring parent < node makes every upward walk end, even on bad parent links, and lets a
    // forward pass find the parent already done.
    return parent >= 0 && parent < node ? parent : -1;
}

// Whether node lies in both poses.
bool InPoses(int32_t node, const SkeletonPose& a, const SkeletonPose& b)
{
    return node >= 0 && !a.m_X.IsNull() && !b.m_X.IsNull() && uint32_t(node) < a.m_Count &&
           uint32_t(node) < b.m_Count;
}

// Recurses up to stop or the root first, then composes on the way back down, so each parent is
// current before its child reads it. With parents 3 to 1 to 0 and stop 1, node 1 is composed onto
// the global already stored for node 0, then node 3 onto node 1. That stored global must therefore
// be valid. A stop that is not on the path, such as -1, runs to the root.
void GlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                 int32_t stop, bool rotationOnly)
{
    if (!InPoses(node, local, global))
        return;
    const xform& l = local.m_X.Get()[node];
    xform& g = global.m_X.Get()[node];
    const int32_t parent = ParentOf(skeleton, node);
    if (parent < 0)
    {
        // Rotation-only runs leave position and scale in the output as they were.
        if (rotationOnly)
            g.q = l.q;
        else
            g = l;
        return;
    }
    if (node != stop)
        GlobalChain(skeleton, local, global, parent, stop, rotationOnly);
    const xform& p = global.m_X.Get()[parent];
    if (rotationOnly)
        g.q = Normalise(QuaternionProduct(p.q, l.q));
    else
        g = Compose(p, l);
}

// Walks upward, so each node reads its parent's global before the parent is itself converted; this
// order also holds when both poses are the same object.
void LocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                int32_t stop, bool rotationOnly)
{
    for (; InPoses(node, global, local); node = ParentOf(skeleton, node))
    {
        const xform& g = global.m_X.Get()[node];
        xform& l = local.m_X.Get()[node];
        const int32_t parent = ParentOf(skeleton, node);
        if (parent < 0)
        {
            if (rotationOnly)
                l.q = g.q;
            else
                l = g;
            return;
        }
        const xform& p = global.m_X.Get()[parent];
        if (rotationOnly)
            l.q = Normalise(QuaternionProduct(Conjugate(p.q), g.q));
        else
            l = InverseCompose(p, g);
        // Tested after the conversion, so stop itself is converted too, using its parent's global.
        if (node == stop)
            return;
    }
}
} // namespace

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    if (local.m_X.IsNull() || global.m_X.IsNull())
        return;
    const uint32_t count = std::min({skeleton.m_NodeCount, local.m_Count, global.m_Count});
    const xform* l = local.m_X.Get();
    xform* g = global.m_X.Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = ParentOf(skeleton, int32_t(i));
        // The parent's global was finished earlier in this pass, because its index is lower.
        g[i] = parent < 0 ? l[i] : Compose(g[parent], l[i]);
    }
}

// Nodes off the path are not refreshed, so descendants of node keep globals computed from its
// former transform.
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                    int32_t node, int32_t stop)
{
    GlobalChain(skeleton, local, global, node, stop, false);
}

void SkeletonPoseComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local,
                                            SkeletonPose& global, int32_t node, int32_t stop)
{
    GlobalChain(skeleton, local, global, node, stop, true);
}

// The globals of the path and of stop's parent must be current, as they are read and not
// recomputed.
void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                   int32_t node, int32_t stop)
{
    LocalChain(skeleton, global, local, node, stop, false);
}

void SkeletonPoseComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global,
                                           SkeletonPose& local, int32_t node, int32_t stop)
{
    LocalChain(skeleton, global, local, node, stop, true);
}
} // namespace kinemot

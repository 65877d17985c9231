#include "Runtime/Animation/SkeletonPose.h"

#include <new>

namespace kinemot
{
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
    pose->m_Count = count;
    pose->m_X.Set(x);
    return pose;
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    if (!pose->m_X.IsNull())
        allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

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
    const uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X.Get()[i] = source.m_X.Get()[i];
}

namespace
{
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
    const uint32_t count = pose.m_X.IsNull() ? 0 : (pose.m_Count < skeleton.m_NodeCount ? pose.m_Count : skeleton.m_NodeCount);
    for (uint32_t i = 0; i < count; ++i)
    {
        const xform& x = pose.m_X.Get()[i];
        WritePart(x.t, nodeValueIndices[i * 3 + 0], kValueTypePosition, constant, values.m_PositionValues);
        WritePart(x.q, nodeValueIndices[i * 3 + 1], kValueTypeQuaternion, constant, values.m_QuaternionValues);
        WritePart(x.s, nodeValueIndices[i * 3 + 2], kValueTypeScale, constant, values.m_ScaleValues);
    }
}
} // namespace kinemot
